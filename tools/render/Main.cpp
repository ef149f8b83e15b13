// SPDX-FileCopyrightText: 2026 Tavo Audio
// SPDX-License-Identifier: GPL-3.0-or-later
// tavo-render: renders audio files through Tavo Kesto offline. See --help.

#include "DemoSignal.h"
#include "Render.h"

#include <juce_events/juce_events.h>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <iostream>
#include <unistd.h>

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
} // namespace

int main (int argc, char* argv[])
{
    using namespace tavo::render;

    const juce::ScopedJuceInitialiser_GUI juce;

    juce::StringArray arguments;
    for (int i = 1; i < argc; ++i)
        arguments.add (juce::CharPointer_UTF8 (argv[i]));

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

    if (! options.quiet)
        std::cout << summaryLine (result) << std::endl;

    return exitSuccess;
}
