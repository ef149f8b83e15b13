// SPDX-FileCopyrightText: 2026 Tavo Audio
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Offline rendering of audio files through the plug-in's own processor.
//
// The command-line program is a thin shell around this unit: it parses the arguments,
// calls render() and prints the result. Tests call the same functions in-process.

#include <juce_audio_formats/juce_audio_formats.h>

#include "InputFile.h"

#include <atomic>
#include <filesystem>
#include <functional>
#include <optional>
#include <vector>

namespace tavo::render
{
// Process exit codes.
enum ExitCode : int
{
    exitSuccess = 0,
    exitFailure = 1, // a file could not be read or written, or processing failed
    exitUsage = 2    // the command line asks for something that cannot be done
};

constexpr int defaultBlockSize = 512;
constexpr int maximumBlockSize = 65536;
constexpr int maximumJobs = 256;

struct Options
{
    juce::File inputFile;
    juce::File outputFile;
    bool inputFromStdin = false; // "-": a WAV or AIFF stream on standard input (inputFile unused)
    bool outputToStdout = false; // "-": a WAV stream on standard output (outputFile unused)

    // Parameter values as given on the command line; unset means "leave as it is", which is
    // the plug-in's default or the value from the state file. The texts are checked against
    // the parameters themselves when rendering, so the ranges live in one place.
    std::optional<double> inputDb;
    std::optional<double> outputDb;
    std::optional<juce::String> oversampling;
    std::optional<juce::String> power;

    juce::File stateFile; // a saved state block; File() when none
    int blockSize = defaultBlockSize;
    bool floatOutput = false; // 32-bit float, the same as bits = 32
    int bits = 0;             // 8, 16, 24 or 32 (float); 0 keeps the input's
    bool overwrite = true;    // replace an existing output (the batch asks for --overwrite)
    bool keepTail = false;    // append the plug-in's tail instead of ending with the input
    bool quiet = false;
};

struct CommandLine
{
    enum class Action
    {
        render, // INPUT OUTPUT
        batch,  // IN... -o DIR
        help,
        makeDemo
    };

    Action action = Action::render;
    Options options;
    juce::File demoFile;

    // The batch form: inputs (files or folders) as given, the output folder and how to run.
    juce::StringArray inputs;
    juce::File outputDir;
    bool recursive = false;
    int jobs = 0; // 0: one per core

    int exitCode = exitSuccess; // exitUsage when the arguments cannot be used
    juce::String error;
};

CommandLine parseCommandLine (const juce::StringArray& arguments);

// The file's path for the standard library: from UTF-8, so that on Windows, where a narrow
// path would be read in the ANSI code page, names outside it reach the wide-character APIs.
std::filesystem::path toPath (const juce::File& file);

// Usage text with every option and its default (the defaults are read from the plug-in).
juce::String helpText();

struct ChannelLevels
{
    double peakDb = 0.0; // dBFS; -infinity for silence
    double rmsDb = 0.0;
};

struct Result
{
    int exitCode = exitFailure;
    juce::String error; // one line, empty on success

    juce::File inputFile, outputFile;
    double sampleRate = 0.0;
    int numChannels = 0;
    juce::int64 inputSamples = 0;
    juce::int64 outputSamples = 0;
    int latencySamples = 0; // the delay removed from the head of the output
    int outputBits = 0;     // bits per sample written (32 is float)
    juce::int64 timeReference = -1; // the carried bext time reference, -1 without one
    juce::StringArray notes;        // metadata not carried and similar remarks, one line each
    bool sizesRepaired = false;     // the header's sizes were not filled in; read to the end of the input
    juce::String settings;  // the plug-in's parameter values as rendered, e.g. "input 0.0 dB, ..."

    std::vector<ChannelLevels> inputLevels, outputLevels;
    juce::int64 clippedSamples = 0; // samples beyond full scale clipped by an integer format
    double seconds = 0.0;           // wall-clock time of the render
    double realTimeFactor = 0.0;    // audio duration / wall-clock time
};

// Called with the fraction done (0..1) from the rendering thread.
using ProgressCallback = std::function<void (double)>;

// Renders options.inputFile into options.outputFile. Never throws; on any failure the output
// file is left as it was and no temporary file remains. Setting *cancel stops the render
// (it then fails with exitFailure).
Result render (const Options& options, const ProgressCallback& progress = {},
               const std::atomic<bool>* cancel = nullptr);

// One line: levels per channel in and out, settings and speed.
juce::String summaryLine (const Result& result);
} // namespace tavo::render
