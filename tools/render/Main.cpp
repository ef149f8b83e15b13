// SPDX-FileCopyrightText: 2026 Tavo Audio
// SPDX-License-Identifier: GPL-3.0-or-later
// tavo-render: renders audio files through Tavo Kesto offline. See --help.

#include "Batch.h"
#include "DemoSignal.h"
#include "Render.h"

#include <juce_events/juce_events.h>

#include <atomic>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <iostream>
#if JUCE_WINDOWS
 #ifndef NOMINMAX
  #define NOMINMAX
 #endif
 #include <windows.h>
 #include <shellapi.h>
 #include <io.h>
 #define isatty _isatty
 #ifndef STDERR_FILENO
  #define STDERR_FILENO 2
 #endif
#else
 #include <unistd.h>
#endif

namespace
{
std::atomic<bool> interrupted { false };

extern "C" void onInterrupt (int) { interrupted.store (true); }

void printError (const juce::String& message)
{
    std::cerr << "tavo-render: error: " << message << std::endl;
}

// A one-line bar redrawn in place; only drawn when stderr is a terminal, so logs and pipes
// get no carriage-return clutter.
class ProgressBar
{
public:
    void update (double fraction)
    {
        const int percent = juce::jlimit (0, 100, (int) (fraction * 100.0));
        if (percent == lastPercent)
            return;
        lastPercent = percent;

        constexpr int width = 40;
        const int filled = percent * width / 100;
        std::string bar (size_t (filled), '#');
        bar.append (size_t (width - filled), '.');
        std::fprintf (stderr, "\rrendering [%s] %3d%%", bar.c_str(), percent);
        std::fflush (stderr);
        drawn = true;
    }

    void clear()
    {
        if (drawn)
            std::fprintf (stderr, "\r%60s\r", "");
        drawn = false;
    }

private:
    int lastPercent = -1;
    bool drawn = false;
};

// The batch's one line: files done, the share of all the audio, and the time left.
void drawBatchProgress (const tavo::render::BatchProgress& p)
{
    const int percent = juce::jlimit (0, 100, (int) (p.fraction * 100.0));
    constexpr int width = 30;
    std::string bar (size_t (percent * width / 100), '#');
    bar.append (size_t (width - percent * width / 100), '.');

    juce::String left = "--:--";
    if (p.secondsLeft >= 0.0)
    {
        const int s = (int) std::ceil (p.secondsLeft);
        left = juce::String (s / 60) + ":" + juce::String (s % 60).paddedLeft ('0', 2);
    }
    std::fprintf (stderr, "\rrendering [%s] %3d%%  %d/%d files  %s left ", bar.c_str(), percent, p.filesDone, p.files,
                  left.toRawUTF8());
    std::fflush (stderr);
}

void clearLine() { std::fprintf (stderr, "\r%78s\r", ""); }

int runBatchCommand (const tavo::render::CommandLine& commandLine)
{
    using namespace tavo::render;
    auto plan = planBatch (commandLine, &interrupted);
    if (plan.exitCode != exitSuccess)
    {
        printError (plan.error + (plan.exitCode == exitUsage ? " (see tavo-render --help)" : ""));
        return plan.exitCode;
    }

    const auto& options = commandLine.options;
    const bool showProgress = ! options.quiet && isatty (STDERR_FILENO);
    bool drawn = false;
    const auto exitCode = runBatch (plan, options, commandLine.jobs, [&] (const BatchProgress& p) {
        if (showProgress)
        {
            drawBatchProgress (p);
            drawn = true;
        }
    }, &interrupted);
    if (drawn)
        clearLine();

    // One line per failure on stderr for logs; the table on stdout says the same in context.
    int notRendered = 0;
    for (const auto& item : plan.items)
    {
        if (item.result.exitCode == exitSuccess)
            continue;
        if (! item.finished)
            ++notRendered;
        else
            printError (item.result.error.contains (item.input.getFullPathName())
                            ? item.result.error
                            : item.result.error + ": '" + item.input.getFullPathName() + "'");
    }
    if (interrupted.load())
        printError ("interrupted; " + juce::String (notRendered) + " file(s) not rendered, no partial file left");

    if (! options.quiet)
        std::cout << summaryTable (plan) << std::flush;
    return exitCode;
}
} // namespace

int main (int argc, char* argv[])
{
    using namespace tavo::render;

    const juce::ScopedJuceInitialiser_GUI juce;

    juce::StringArray arguments;
   #if JUCE_WINDOWS
    // Windows hands main() its arguments in the ANSI code page, which cannot spell every file
    // name: they are read again from the wide-character command line. What is printed is UTF-8,
    // as on the other systems, and the console is told so.
    juce::ignoreUnused (argc, argv);
    int wideCount = 0;
    if (auto** wide = CommandLineToArgvW (GetCommandLineW(), &wideCount))
    {
        for (int i = 1; i < wideCount; ++i)
            arguments.add (juce::String (juce::CharPointer_UTF16 (reinterpret_cast<const juce::CharPointer_UTF16::CharType*> (wide[i]))));
        LocalFree (wide);
    }
    SetConsoleOutputCP (CP_UTF8);
   #else
    for (int i = 1; i < argc; ++i)
        arguments.add (juce::CharPointer_UTF8 (argv[i]));
   #endif

    const auto commandLine = parseCommandLine (arguments);
    if (commandLine.exitCode != exitSuccess)
    {
        printError (commandLine.error + " (see tavo-render --help)");
        return commandLine.exitCode;
    }

    if (commandLine.action == CommandLine::Action::help)
    {
        std::cout << helpText();
        return exitSuccess;
    }

    if (commandLine.action == CommandLine::Action::makeDemo)
    {
        const auto error = writeDemoFile (commandLine.demoFile);
        if (error.isNotEmpty())
        {
            printError (error);
            return exitFailure;
        }
        if (! commandLine.options.quiet)
            std::cout << "tavo-render: wrote demo " << commandLine.demoFile.getFullPathName() << std::endl;
        return exitSuccess;
    }

    // Ctrl-C stops between two blocks, so the temporary file is removed on the way out. A
    // SIGINT that the parent shell told us to ignore (a background job) stays ignored.
    if (std::signal (SIGINT, onInterrupt) == SIG_IGN)
        std::signal (SIGINT, SIG_IGN);
    std::signal (SIGTERM, onInterrupt);

    if (commandLine.action == CommandLine::Action::batch)
        return runBatchCommand (commandLine);

    const auto& options = commandLine.options;
    ProgressBar bar;
    ProgressCallback progress;
    if (! options.quiet && isatty (STDERR_FILENO))
        progress = [&bar] (double fraction) { bar.update (fraction); };

    const auto result = render (options, progress, &interrupted);
    bar.clear();

    if (result.exitCode != exitSuccess)
    {
        printError (result.error);
        return result.exitCode;
    }

    if (result.clippedSamples > 0)
        std::cerr << "tavo-render: warning: " << result.clippedSamples
                  << " samples above full scale were clipped in the integer file; --float keeps them" << std::endl;

    for (const auto& note : result.notes)
        std::cerr << "tavo-render: note: " << note << std::endl;

    // Standard output may be the audio itself; then the summary goes with the notes.
    if (! options.quiet)
        (options.outputToStdout ? std::cerr : std::cout) << summaryLine (result) << std::endl;

    return exitSuccess;
}
