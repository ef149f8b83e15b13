// SPDX-FileCopyrightText: 2026 Tavo Audio
// SPDX-License-Identifier: GPL-3.0-or-later
#include "Batch.h"

#include "InputFile.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <filesystem>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

namespace tavo::render
{
namespace
{
// Turns a list of files and folders into a plan of input and output pairs, renders the pairs on
// several threads and sums up the outcome as a text table. planBatch has to come first, runBatch
// then fills in each item's result, and summaryTable reads the finished plan. The item list is the
// state they share: it must not grow or shrink while workers run, since each worker holds a
// reference into it. Items are handed out by an atomic counter, while the calling thread waits,
// reports progress and joins the workers.
juce::String quoted (const juce::File& file) { return "'" + file.getFullPathName() + "'"; }

juce::String shownName (const juce::File& file)
{
    const auto cwd = juce::File::getCurrentWorkingDirectory();
    return file.isAChildOf (cwd) ? file.getRelativePathFrom (cwd) : file.getFullPathName();
}

// Weight and seconds stay at 0 here; planBatch fills them in later from the header, if it can be
// read.
BatchItem makeItem (const juce::File& input, const juce::File& output)
{
    BatchItem item;
    item.input = input;
    item.output = output;
    item.displayName = shownName (input);
    return item;
}

// Goes by the leading dot alone, not by a file attribute.
bool isHidden (const juce::File& file) { return file.getFileName().startsWithChar ('.'); }

// The audio files of a folder, sorted by name; subfolders too when recursive (never the
// output folder, which may sit inside it).
void collectFolder (const juce::File& root, const juce::File& folder, bool recursive, const juce::File& outputDir,
                    std::vector<std::pair<juce::File, juce::String>>& found)
{
    // Searched one level at a time rather than by JUCE's recursive search, so that hidden folders,
    // links and the output folder can be left out before anything below them is visited.
    auto children = folder.findChildFiles (juce::File::findFilesAndDirectories, false);
    // Natural order puts "take2" before "take10". Sorting also makes the plan independent of the
    // order in which the file system lists its entries.
    std::sort (children.begin(), children.end(),
               [] (const juce::File& a, const juce::File& b) { return a.getFileName().compareNatural (b.getFileName()) < 0; });

    for (const auto& child : children)
    {
        if (isHidden (child))
            continue;
        if (child.isDirectory())
        {
            // Without the output folder test, the results of an earlier run would become inputs of
            // this one. Links are not followed because one that points to a folder above itself
            // would make the recursion endless.
            if (recursive && child != outputDir && ! child.isSymbolicLink())
                collectFolder (root, child, recursive, outputDir, found);
        }
        else if (hasAudioExtension (child))
        {
            // The path is relative to root, not to the current folder, so subfolders reappear
            // below the output folder and "a/kick.wav" does not collide with "b/kick.wav".
            found.emplace_back (child, child.getRelativePathFrom (root));
        }
    }
}

// 125.5 seconds gives 2 minutes and a rest of 5.5, padded to four characters: "2:05.5".
juce::String minutesAndSeconds (double seconds)
{
    // Written as a negation so that NaN, which fails every comparison, gives a dash as well.
    if (! (seconds >= 0.0))
        return "-";
    const int minutes = (int) (seconds / 60.0);
    const double rest = seconds - 60.0 * minutes;
    return juce::String (minutes) + ":" + juce::String (rest, 1).paddedLeft ('0', 4);
}

// The loudest channel counts: peaks of -3.2 and -1.0 dB give "-1.0". When every channel is at
// minus infinity, the start value survives and "-inf" is shown.
juce::String peakText (const std::vector<ChannelLevels>& levels)
{
    if (levels.empty())
        return "-";
    double peak = -std::numeric_limits<double>::infinity();
    for (const auto& level : levels)
        peak = std::max (peak, level.peakDb);
    return std::isfinite (peak) ? juce::String (peak, 1) : juce::String ("-inf");
}
} // namespace

bool hasAudioExtension (const juce::File& file)
{
    // JUCE compares extensions without case, so "KICK.WAV" matches too. The message in planBatch
    // for an empty plan repeats this list and has to change with it.
    return file.hasFileExtension ("wav;bwf;aif;aiff;aifc;flac");
}

//==============================================================================
BatchPlan planBatch (const CommandLine& commandLine, const std::atomic<bool>* cancel)
{
    BatchPlan plan;
    // Every refusal goes through here. Emptying the items leaves nothing to render in a refused
    // plan; messages that quote an item are already built by then, as they are arguments of the
    // call.
    const auto usage = [&plan] (const juce::String& message) {
        plan.exitCode = exitUsage;
        plan.error = message;
        plan.items.clear();
        return plan;
    };

    const auto& dir = commandLine.outputDir;
    if (dir.existsAsFile())
        return usage ("the output folder is a file: " + quoted (dir));

    const auto cwd = juce::File::getCurrentWorkingDirectory();
    for (const auto& argument : commandLine.inputs)
    {
        // An absolute argument is returned as it is; a relative one is resolved against the
        // working directory.
        const auto input = cwd.getChildFile (argument);
        if (input.isDirectory())
        {
            std::vector<std::pair<juce::File, juce::String>> found;
            collectFolder (input, input, commandLine.recursive, dir, found);
            for (const auto& [file, relative] : found)
                plan.items.push_back (makeItem (file, dir.getChildFile (relative)));
        }
        else
        {
            // Missing or unreadable files stay in the plan: they fail on their own, the others render.
            plan.items.push_back (makeItem (input, dir.getChildFile (input.getFileName())));
        }
    }

    if (plan.items.empty())
        return usage ("no audio files (" + juce::String ("wav, bwf, aif, aiff, aifc, flac") + ") in the inputs given");

    // Two inputs, one output name: refused before anything is written. Compared without case,
    // since the output folder may be on a file system that does not tell case apart.
    std::map<juce::String, size_t> outputs;
    for (size_t i = 0; i < plan.items.size(); ++i)
    {
        const auto& item = plan.items[i];
        const auto key = item.output.getFullPathName().toLowerCase();
        // emplace leaves an existing entry alone and returns it, so it->second is the index of the
        // earlier item and the message can name both. The same file given twice is caught here
        // too.
        const auto [it, added] = outputs.emplace (key, i);
        if (! added)
            return usage ("'" + plan.items[it->second].displayName + "' and '" + item.displayName
                          + "' would both be written to " + quoted (item.output));

        std::error_code ec;
        // Comparing paths misses links, so an output that exists is also compared as a file system
        // object. The overload with an error code does not throw; a failed comparison counts as
        // different files.
        if (item.output == item.input
            || (item.output.exists() && std::filesystem::equivalent (toPath (item.output), toPath (item.input), ec)
                && ! ec))
            return usage ("the output " + quoted (item.output) + " would overwrite its input: choose another folder");
    }

    // Each output keeps its input's format, and FLAC holds no float: said once, before anything
    // renders, rather than as a failure of every FLAC file in the table.
    if (commandLine.options.floatOutput || commandLine.options.bits == 32)
        for (const auto& item : plan.items)
            if (item.output.hasFileExtension ("flac"))
                return usage (juce::String (commandLine.options.floatOutput ? "--float" : "--bits 32") + ": '" + item.displayName
                              + "' would be written as FLAC, which holds integer samples only (8, 16 or 24 bits)");

    // Comes after all the refusals above, so that a refused batch leaves no new folder behind.
    if (! dir.isDirectory() && ! dir.createDirectory())
        return usage ("cannot create the output folder " + quoted (dir));

    // Durations from the headers, for the progress and the table (the render checks again).
    for (auto& item : plan.items)
    {
        if (cancel != nullptr && cancel->load())
            break;
        if (auto stream = item.input.createInputStream())
        {
            const auto check = checkInput (*stream);
            if (check.ok() && ! check.lengthUnknown)
            {
                // 2,646,000 frames at 44,100 Hz are 60 seconds. An input that cannot be opened,
                // fails its check or has no known length keeps a weight of 0.
                item.weight = check.numFrames;
                item.seconds = (double) check.numFrames / check.sampleRate;
            }
        }
    }

    return plan;
}

//==============================================================================
int runBatch (BatchPlan& plan, const Options& options, int jobs, const std::function<void (const BatchProgress&)>& progress,
              const std::atomic<bool>* cancel)
{
    const size_t count = plan.items.size();
    // No more workers than files: 8 jobs for 3 files start 3 threads. hardware_concurrency may
    // return 0 when it cannot tell, hence the minimum of 1.
    const int workers = (int) std::min<size_t> (count, jobs > 0 ? (size_t) jobs : (size_t) std::max (1u, std::thread::hardware_concurrency()));

    // One slot for each item, written by the worker that renders it and read by the progress loop.
    // An array is used because atomics cannot be moved, as a growing vector would require.
    std::unique_ptr<std::atomic<double>[]> fractions (new std::atomic<double>[count]);
    for (size_t i = 0; i < count; ++i)
        fractions[i] = 0.0;

    std::atomic<size_t> next { 0 };
    std::atomic<int> filesDone { 0 };
    std::mutex mutex;
    std::condition_variable changed;
    int running = workers;

    const auto work = [&] {
        for (;;)
        {
            // The atomic increment gives each index to one worker alone, so items need no lock.
            // Numbers at or beyond count tell a worker to stop.
            const size_t i = next++;
            if (i >= count || (cancel != nullptr && cancel->load()))
                break;

            auto& item = plan.items[i];
            auto itemOptions = options;
            itemOptions.inputFile = item.input;
            itemOptions.outputFile = item.output;

            // Needed for files from recursive searches, whose outputs lie in subfolders that
            // planBatch has not created.
            if (! item.output.getParentDirectory().isDirectory())
                item.output.getParentDirectory().createDirectory();

            item.result = render (itemOptions, [&fractions, i] (double f) { fractions[i] = f; }, cancel);
            // A success counts even if the cancel came just before it returned. A failure while
            // cancel is set is taken as an interruption, and its message is replaced after the
            // join.
            item.finished = item.result.exitCode == exitSuccess || ! (cancel != nullptr && cancel->load());
            // A failed file counts as complete too; otherwise the overall fraction could not reach
            // 1.
            fractions[i] = 1.0;
            ++filesDone;
        }
        // The waiting thread tests running under the same mutex, so the decrement cannot slip in
        // between its test and its sleep.
        const std::lock_guard<std::mutex> lock (mutex);
        --running;
        changed.notify_all();
    };

    std::vector<std::thread> threads;
    for (int w = 0; w < workers; ++w)
        threads.emplace_back (work);

    // Can be read while workers run: they write to result and finished, never to weight.
    juce::int64 totalWeight = 0;
    for (const auto& item : plan.items)
        totalWeight += item.weight;

    const auto start = std::chrono::steady_clock::now();
    for (;;)
    {
        {
            std::unique_lock<std::mutex> lock (mutex);
            // Wakes after 200 ms or when the last worker leaves. That case breaks out before the
            // callback, so a batch that ends within the first wait reports no progress at all.
            changed.wait_for (lock, std::chrono::milliseconds (200), [&running] { return running == 0; });
            if (running == 0)
                break;
        }
        if (progress)
        {
            BatchProgress p;
            p.files = (int) count;
            p.filesDone = filesDone.load();
            // Weights of 300 and 100 at fractions 0.5 and 1.0 give 250 / 400 = 0.625. If no length
            // is known, each file counts as 1.
            double weighted = 0.0;
            for (size_t i = 0; i < count; ++i)
                weighted += (double) (totalWeight > 0 ? plan.items[i].weight : 1) * fractions[i].load();
            p.fraction = std::clamp (weighted / (double) (totalWeight > 0 ? totalWeight : (juce::int64) count), 0.0, 1.0);
            const double elapsed = std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
            // Assumes the pace so far continues: 30 seconds spent at 0.25 leave 30 * 0.75 / 0.25 =
            // 90. Very early values are withheld because they would swing widely.
            if (p.fraction > 0.01 && elapsed > 1.0)
                p.secondsLeft = elapsed * (1.0 - p.fraction) / p.fraction;
            progress (p);
        }
    }
    // The results are plain data, so they may be read only after the join. The workers also use
    // this function's locals by reference, which must outlive them.
    for (auto& thread : threads)
        thread.join();

    bool allRendered = true;
    for (auto& item : plan.items)
    {
        if (! item.finished)
        {
            item.result.exitCode = exitFailure;
            item.result.error = "not rendered: interrupted";
        }
        allRendered = allRendered && item.result.exitCode == exitSuccess;
    }
    return allRendered ? exitSuccess : exitFailure;
}

//==============================================================================
juce::String summaryTable (const BatchPlan& plan)
{
    std::vector<juce::StringArray> rows;
    rows.push_back ({ "File", "Duration", "Peak in", "Peak out", "Result" });

    int rendered = 0;
    for (const auto& item : plan.items)
    {
        const auto& r = item.result;
        juce::String outcome;
        if (r.exitCode == exitSuccess)
        {
            ++rendered;
            outcome = r.sizesRepaired ? "rendered (sizes repaired)" : "ok";
            if (r.clippedSamples > 0)
                outcome << ", " << juce::String (r.clippedSamples) << " samples clipped (--float keeps them)";
        }
        else
        {
            // The file is named in the first column already.
            outcome = "FAILED: " + r.error.upToLastOccurrenceOf (": " + quoted (item.input), false, false);
        }
        rows.push_back ({ item.displayName, item.weight > 0 || r.exitCode == exitSuccess ? minutesAndSeconds (item.seconds) : "-",
                          r.exitCode == exitSuccess ? peakText (r.inputLevels) : "-",
                          r.exitCode == exitSuccess ? peakText (r.outputLevels) : "-", outcome });
    }

    // The fifth width stays 0: the result column comes last and is printed without padding.
    std::vector<int> widths (5, 0);
    for (const auto& row : rows)
        for (int c = 0; c < 4; ++c)
            widths[(size_t) c] = std::max (widths[(size_t) c], row[c].length());

    juce::String text;
    for (const auto& row : rows)
    {
        for (int c = 0; c < 4; ++c)
            text << (c == 0 ? row[c].paddedRight (' ', widths[0]) : row[c].paddedLeft (' ', widths[(size_t) c])) << "  ";
        text << row[4] << "\n";
    }
    text << juce::String (rendered) << " of " << juce::String ((int) plan.items.size()) << " files rendered";
    if (rendered < (int) plan.items.size())
        text << ", " << juce::String ((int) plan.items.size() - rendered) << " failed";
    text << "\n";

    for (const auto& item : plan.items)
        for (const auto& note : item.result.notes)
            text << "note: " << item.displayName << ": " << note << "\n";
    return text;
}
} // namespace tavo::render
