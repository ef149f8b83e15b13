// SPDX-FileCopyrightText: 2026 Tavo Audio
// SPDX-License-Identifier: GPL-3.0-or-later
// tavo-measure: runs measurement signals through the plug-in's own processor.
//
//   tavo-measure JOBS.json RESULTS.json
//
// The measurement sheet (tools/measure/sheet/make_sheet.py) writes the test signals as raw
// mono float32 files and lists what to do with each in JOBS.json:
//
//   { "jobs": [ { "name": "thd-1000-in+0", "input": "in/tone.f32", "output": "out/x.f32",
//                 "sampleRate": 48000, "block": 512, "inputDb": 0, "outputDb": 0,
//                 "oversampling": "4x", "power": true,
//                 "powerEvents": [ { "at": 24000, "power": false } ] }, ... ] }
//
// Relative paths are taken from JOBS.json's folder; everything but name, input and output
// is optional and defaults to the plug-in's own defaults (block: 512). Each job gets a fresh
// processor, set up the way a host sets one up for an offline render, with the parameters
// set before prepareToPlay so they apply from the first sample. A power event switches the
// power parameter at that input sample: the block is split there, as a host splits its
// blocks at automation points.
//
// The output file holds the processor's raw output, not shifted: the input followed by
// `latency` samples of silence goes in, so the output is `latency` samples longer than the
// input and output[n + latency] lines up with input[n]. RESULTS.json lists, for each job,
// the latency the processor reported and the settings it ran with.
//
// Exit codes: 0 success, 1 a job failed (file or parameter), 2 usage error.

#include "PluginProcessor.h"

#include <juce_events/juce_events.h>

#include <algorithm>
#include <cstdio>
#include <iostream>
#include <vector>

namespace
{
struct PowerEvent
{
    juce::int64 at = 0;
    bool on = true;
};

struct Job
{
    juce::String name;
    juce::File input, output;
    double sampleRate = 48000.0;
    int blockSize = 512;
    juce::var inputDb, outputDb, oversampling, power; // void: the plug-in's default
    std::vector<PowerEvent> powerEvents;
};

struct Failure
{
    juce::String message;
};

juce::File fileProperty (const juce::var& job, const char* key, const juce::File& base)
{
    const auto text = job.getProperty (key, {}).toString();
    if (text.isEmpty())
        throw Failure { juce::String ("a job has no '") + key + "'" };
    return base.getChildFile (text);
}

std::vector<Job> readJobs (const juce::File& file)
{
    juce::var root;
    const auto parsed = juce::JSON::parse (file.loadFileAsString(), root);
    if (parsed.failed())
        throw Failure { "cannot read " + file.getFullPathName() + ": " + parsed.getErrorMessage() };

    const auto* list = root.getProperty ("jobs", {}).getArray();
    if (list == nullptr)
        throw Failure { file.getFullPathName() + " has no \"jobs\" list" };

    const auto base = file.getParentDirectory();
    std::vector<Job> jobs;
    for (const auto& entry : *list)
    {
        Job job;
        job.name = entry.getProperty ("name", {}).toString();
        if (job.name.isEmpty())
            throw Failure { "a job has no name" };
        job.input = fileProperty (entry, "input", base);
        job.output = fileProperty (entry, "output", base);
        job.sampleRate = (double) entry.getProperty ("sampleRate", 48000.0);
        job.blockSize = (int) entry.getProperty ("block", 512);
        job.inputDb = entry.getProperty ("inputDb", {});
        job.outputDb = entry.getProperty ("outputDb", {});
        job.oversampling = entry.getProperty ("oversampling", {});
        job.power = entry.getProperty ("power", {});

        if (! (job.sampleRate >= 8000.0 && job.sampleRate <= 768000.0) || job.blockSize < 1 || job.blockSize > 65536)
            throw Failure { job.name + ": sample rate or block size out of range" };

        if (const auto* events = entry.getProperty ("powerEvents", {}).getArray())
            for (const auto& event : *events)
                job.powerEvents.push_back ({ (juce::int64) event.getProperty ("at", 0), (bool) event.getProperty ("power", true) });

        std::sort (job.powerEvents.begin(), job.powerEvents.end(),
                   [] (const PowerEvent& a, const PowerEvent& b) { return a.at < b.at; });
        jobs.push_back (std::move (job));
    }
    return jobs;
}

// Sets a parameter the way a host's automation reaches it: through its own range.
void setParameter (TavoSchematicPluginAudioProcessor& processor, const Job& job, const char* id, const juce::var& value)
{
    if (value.isVoid())
        return;

    auto* parameter = processor.parameterState.getParameter (id);
    jassert (parameter != nullptr);

    if (auto* choice = dynamic_cast<juce::AudioParameterChoice*> (parameter))
    {
        const int index = choice->choices.indexOf (value.toString(), true);
        if (index < 0)
            throw Failure { job.name + ": '" + value.toString() + "' is not a choice of " + id };
        parameter->setValueNotifyingHost (parameter->convertTo0to1 ((float) index));
        return;
    }

    if (dynamic_cast<juce::AudioParameterBool*> (parameter) != nullptr)
    {
        parameter->setValueNotifyingHost ((bool) value ? 1.0f : 0.0f);
        return;
    }

    const auto& range = parameter->getNormalisableRange();
    const auto number = (float) (double) value;
    if (number < range.start || number > range.end)
        throw Failure { job.name + ": " + id + " " + juce::String (number) + " is out of range" };
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (number));
}

juce::var runJob (const Job& job)
{
    juce::MemoryBlock data;
    if (! job.input.loadFileAsData (data) || data.getSize() % sizeof (float) != 0)
        throw Failure { job.name + ": cannot read " + job.input.getFullPathName() };

    const auto inputLength = (juce::int64) (data.getSize() / sizeof (float));
    const auto* input = static_cast<const float*> (data.getData());

    TavoSchematicPluginAudioProcessor processor;
    setParameter (processor, job, "input", job.inputDb);
    setParameter (processor, job, "output", job.outputDb);
    setParameter (processor, job, "oversampling", job.oversampling);
    setParameter (processor, job, "power", job.power);

    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (juce::AudioChannelSet::mono());
    layout.outputBuses.add (juce::AudioChannelSet::mono());
    if (! processor.setBusesLayout (layout))
        throw Failure { job.name + ": the plug-in refuses a mono layout" };

    processor.setNonRealtime (true);
    processor.prepareToPlay (job.sampleRate, job.blockSize);
    const int latency = processor.getLatencySamples();

    auto* power = processor.parameterState.getParameter ("power");
    const auto settings = "input " + processor.parameterState.getParameter ("input")->getCurrentValueAsText()
                          + ", output " + processor.parameterState.getParameter ("output")->getCurrentValueAsText()
                          + ", oversampling " + processor.parameterState.getParameter ("oversampling")->getCurrentValueAsText()
                          + ", power " + power->getCurrentValueAsText();

    const juce::int64 total = inputLength + latency;
    std::vector<float> output ((size_t) total);
    juce::AudioBuffer<float> buffer (1, job.blockSize);
    juce::MidiBuffer midi;
    size_t nextEvent = 0;

    const auto started = juce::Time::getMillisecondCounterHiRes();
    for (juce::int64 position = 0; position < total;)
    {
        while (nextEvent < job.powerEvents.size() && job.powerEvents[nextEvent].at <= position)
            power->setValueNotifyingHost (job.powerEvents[nextEvent++].on ? 1.0f : 0.0f);

        auto length = std::min<juce::int64> (job.blockSize, total - position);
        if (nextEvent < job.powerEvents.size())
            length = std::min (length, job.powerEvents[nextEvent].at - position);

        const int n = (int) length;
        float* samples = buffer.getWritePointer (0);
        const int fromInput = (int) juce::jlimit<juce::int64> (0, n, inputLength - position);
        std::copy (input + position, input + position + fromInput, samples);
        std::fill (samples + fromInput, samples + n, 0.0f);

        float* channels[] = { samples };
        juce::AudioBuffer<float> block (channels, 1, n);
        processor.processBlock (block, midi);

        std::copy (samples, samples + n, output.data() + position);
        position += n;
    }
    const double seconds = (juce::Time::getMillisecondCounterHiRes() - started) / 1000.0;

    job.output.getParentDirectory().createDirectory();
    job.output.deleteFile();
    juce::FileOutputStream stream (job.output);
    if (stream.failedToOpen() || ! stream.write (output.data(), output.size() * sizeof (float)))
        throw Failure { job.name + ": cannot write " + job.output.getFullPathName() };

    auto* result = new juce::DynamicObject();
    result->setProperty ("name", job.name);
    result->setProperty ("latency", latency);
    result->setProperty ("sampleRate", job.sampleRate);
    result->setProperty ("oversamplingFactor",
                         TavoSchematicPluginAudioProcessor::oversamplingFactorForIndex (processor.currentOversamplingIndex));
    result->setProperty ("settings", settings);
    result->setProperty ("inputSamples", (juce::int64) inputLength);
    result->setProperty ("outputSamples", (juce::int64) total);
    result->setProperty ("seconds", seconds);
    return juce::var (result);
}
} // namespace

int main (int argc, char* argv[])
{
    const juce::ScopedJuceInitialiser_GUI juce;

    if (argc != 3 || juce::String (argv[1]).startsWith ("-"))
    {
        std::cerr << "Usage: tavo-measure JOBS.json RESULTS.json\n"
                     "Runs raw mono float32 signals through Tavo Kesto's processor as JOBS.json lists them\n"
                     "and writes the latency and settings of each job to RESULTS.json (see Main.cpp).\n";
        return 2;
    }

    const auto cwd = juce::File::getCurrentWorkingDirectory();
    try
    {
        const auto jobs = readJobs (cwd.getChildFile (juce::CharPointer_UTF8 (argv[1])));
        juce::Array<juce::var> results;
        for (const auto& job : jobs)
            results.add (runJob (job));

        auto* root = new juce::DynamicObject();
        root->setProperty ("results", results);
        const auto resultsFile = cwd.getChildFile (juce::CharPointer_UTF8 (argv[2]));
        if (! resultsFile.replaceWithText (juce::JSON::toString (juce::var (root))))
            throw Failure { "cannot write " + resultsFile.getFullPathName() };
    }
    catch (const Failure& failure)
    {
        std::cerr << "tavo-measure: error: " << failure.message << std::endl;
        return 1;
    }
    return 0;
}
