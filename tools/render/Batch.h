// SPDX-FileCopyrightText: 2026 Tavo Audio
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The batch form, `tavo-render [options] IN... -o DIR`: many files with the same settings,
// rendered in parallel, each into DIR under its own name.
//
// A batch is planned completely before anything is rendered: folders are expanded, every
// input gets its output name, every header is checked, and names that two inputs would share
// are refused. Then workers (one per core by default) take the files one at a time; a file
// that fails does not stop the others.

#include "Render.h"

#include <atomic>
#include <functional>
#include <vector>

namespace tavo::render
{
struct BatchItem
{
    juce::File input, output;
    juce::String displayName;   // the input as the table shows it
    juce::int64 weight = 0;     // sample frames, for the overall progress
    double seconds = 0.0;       // duration of the input, from its header
    Result result;
    bool finished = false;      // rendered or failed (false: never started)
};

struct BatchPlan
{
    std::vector<BatchItem> items;
    int exitCode = exitSuccess; // exitUsage when the batch must not start
    juce::String error;
};

// Audio files by extension, as a folder is searched.
bool hasAudioExtension (const juce::File& file);

// Expands the inputs, names the outputs and refuses collisions. Creates DIR when missing.
// Setting *cancel cuts the reading of the headers short (the batch then renders nothing).
BatchPlan planBatch (const CommandLine& commandLine, const std::atomic<bool>* cancel = nullptr);

struct BatchProgress
{
    int filesDone = 0, files = 0;
    double fraction = 0.0;    // of all the audio, 0..1
    double secondsLeft = -1;  // -1 while unknown
};

// Renders the plan's items on `jobs` workers (0: one per core). `progress` is called from
// the calling thread about five times a second. Returns exitSuccess when every file rendered,
// exitFailure otherwise.
int runBatch (BatchPlan& plan, const Options& options, int jobs,
              const std::function<void (const BatchProgress&)>& progress = {},
              const std::atomic<bool>* cancel = nullptr);

// The table printed at the end: file, duration, peak in and out, result.
juce::String summaryTable (const BatchPlan& plan);
} // namespace tavo::render
