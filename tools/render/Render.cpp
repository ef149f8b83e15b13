// SPDX-FileCopyrightText: 2026 Tavo Audio
// SPDX-License-Identifier: GPL-3.0-or-later
#include "Render.h"

#include "JuceCompat.h"
#include "PluginProcessor.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <string>
#include <utility>

namespace tavo::render
{
namespace
{
// Sample rates the processor is designed for. Outside this span the fixed top shelf and the
// coupling corners would sit beyond or near the Nyquist frequency and the design would not
// be the product's sound any more.
constexpr double minimumSampleRate = 8000.0;
constexpr double maximumSampleRate = 768000.0;

//==============================================================================
// Command-line values

// A number as typed: an optional "dB" suffix is accepted, anything else after the number is
// not (a lenient parse would turn "6,5" into 6 and render something the user did not ask).
std::optional<double> parseNumber (const juce::String& text)
{
    auto trimmed = text.trim();
    if (trimmed.endsWithIgnoreCase ("db"))
        trimmed = trimmed.dropLastCharacters (2).trimEnd();

    if (trimmed.isEmpty())
        return {};

    const std::string utf8 = trimmed.toStdString();
    char* end = nullptr;
    errno = 0;
    const double value = std::strtod (utf8.c_str(), &end);

    if (end != utf8.c_str() + utf8.size() || errno == ERANGE || ! std::isfinite (value))
        return {};

    return value;
}

std::optional<int> parseInteger (const juce::String& text)
{
    const std::string utf8 = text.trim().toStdString();
    if (utf8.empty())
        return {};

    char* end = nullptr;
    errno = 0;
    const long value = std::strtol (utf8.c_str(), &end, 10);

    if (end != utf8.c_str() + utf8.size() || errno == ERANGE || value < std::numeric_limits<int>::min()
        || value > std::numeric_limits<int>::max())
        return {};

    return (int) value;
}

juce::String signedNumber (double value)
{
    if (std::fpclassify (value) == FP_ZERO)
        return "0"; // never "-0"

    auto text = juce::String (value, 2);
    if (text.containsChar ('.'))
        text = text.trimCharactersAtEnd ("0").trimCharactersAtEnd (".");
    return value > 0.0 ? "+" + text : text;
}

juce::String quoted (const juce::File& file) { return "'" + file.getFullPathName() + "'"; }

//==============================================================================
// Audio files

void registerFormats (juce::AudioFormatManager& formats)
{
    formats.registerFormat (new juce::WavAudioFormat(), true);
    formats.registerFormat (new juce::AiffAudioFormat(), false);
#if JUCE_USE_FLAC
    formats.registerFormat (new juce::FlacAudioFormat(), false);
#endif
}

juce::String formatNames (juce::AudioFormatManager& formats)
{
    juce::StringArray names;
    for (int i = 0; i < formats.getNumKnownFormats(); ++i)
        names.add (formats.getKnownFormat (i)->getFormatName().upToFirstOccurrenceOf (" ", false, false));
    return names.joinIntoString (", ");
}

juce::String fileExtensions (juce::AudioFormatManager& formats)
{
    juce::StringArray extensions;
    for (int i = 0; i < formats.getNumKnownFormats(); ++i)
        extensions.addArray (formats.getKnownFormat (i)->getFileExtensions());
    return extensions.joinIntoString (", ");
}

bool isSameFile (const juce::File& a, const juce::File& b)
{
    // Both must exist for them to be one file. equivalent() sees through symbolic links,
    // "..", hard links and differently spelled paths.
    std::error_code ec;
    const bool same = std::filesystem::equivalent (a.getFullPathName().toStdString(),
                                                   b.getFullPathName().toStdString(), ec);
    return ! ec && same;
}

// Uncompressed files announce their length in the header. A file cut short (an interrupted
// copy or download) would otherwise read as silence past its end without any warning.
bool isTruncated (const juce::AudioFormatReader& reader, const juce::File& file)
{
    const bool uncompressed = reader.getFormatName() == "WAV file" || reader.getFormatName() == "AIFF file";
    if (! uncompressed || reader.bitsPerSample <= 0)
        return false;

    const auto dataBytes = (juce::int64) reader.lengthInSamples * (juce::int64) reader.numChannels
                           * (juce::int64) (reader.bitsPerSample / 8);
    return dataBytes > file.getSize();
}

//==============================================================================
// Levels

class LevelMeter
{
public:
    explicit LevelMeter (int numChannels) : peaks ((size_t) numChannels, 0.0f), sumsOfSquares ((size_t) numChannels, 0.0) {}

    void add (const juce::AudioBuffer<float>& buffer, int start, int numSamples)
    {
        for (size_t ch = 0; ch < peaks.size(); ++ch)
        {
            const float* data = buffer.getReadPointer ((int) ch, start);
            for (int i = 0; i < numSamples; ++i)
            {
                const float s = data[i];
                if (! std::isfinite (s))
                    continue;
                peaks[ch] = std::max (peaks[ch], std::abs (s));
                sumsOfSquares[ch] += (double) s * (double) s;
            }
        }
        count += numSamples;
    }

    std::vector<ChannelLevels> levels() const
    {
        std::vector<ChannelLevels> result;
        for (size_t ch = 0; ch < peaks.size(); ++ch)
        {
            const double rms = count > 0 ? std::sqrt (sumsOfSquares[ch] / (double) count) : 0.0;
            result.push_back ({ toDb (peaks[ch]), toDb (rms) });
        }
        return result;
    }

private:
    static double toDb (double amplitude)
    {
        return amplitude > 0.0 ? 20.0 * std::log10 (amplitude) : -std::numeric_limits<double>::infinity();
    }

    std::vector<float> peaks;
    std::vector<double> sumsOfSquares;
    juce::int64 count = 0;
};

//==============================================================================
// Parameters

using ParameterValue = std::pair<juce::RangedAudioParameter*, float>;

// Turns the command-line values into normalised parameter values through the parameters'
// own ranges and texts, the way a host's automation or a typed-in value would reach them.
bool collectParameterValues (TavoSchematicPluginAudioProcessor& processor, const Options& options,
                             std::vector<ParameterValue>& values, juce::String& error)
{
    const auto trim = [&] (const char* id, const char* option, const std::optional<double>& value) {
        if (! value.has_value())
            return true;

        auto* parameter = processor.parameterState.getParameter (id);
        jassert (parameter != nullptr);
        const auto& range = parameter->getNormalisableRange();

        if (*value < (double) range.start || *value > (double) range.end)
        {
            error = juce::String (option) + " " + signedNumber (*value) + " is out of range: allowed "
                    + signedNumber (range.start) + " to " + signedNumber (range.end) + " " + parameter->getLabel();
            return false;
        }

        values.emplace_back (parameter, parameter->convertTo0to1 ((float) *value));
        return true;
    };

    if (! trim ("input", "--input", options.inputDb) || ! trim ("output", "--output", options.outputDb))
        return false;

    if (options.oversampling.has_value())
    {
        auto* parameter = processor.parameterState.getParameter ("oversampling");
        auto* choice = dynamic_cast<juce::AudioParameterChoice*> (parameter);
        jassert (choice != nullptr);

        // The parameter's own text lookup would quietly map an unknown text to the first
        // choice, so match the name first (ignoring case: "off" and "2X" are clear enough).
        const int index = choice->choices.indexOf (options.oversampling->trim(), true);
        if (index < 0)
        {
            error = "--oversampling '" + *options.oversampling + "' is not a choice: allowed "
                    + choice->choices.joinIntoString (", ");
            return false;
        }

        values.emplace_back (parameter, parameter->getValueForText (choice->choices[index]));
    }

    if (options.power.has_value())
    {
        auto* parameter = processor.parameterState.getParameter ("power");
        const auto text = options.power->trim().toLowerCase();
        const juce::StringArray accepted { "on", "off", "yes", "no", "true", "false", "1", "0" };

        if (! accepted.contains (text))
        {
            error = "--power '" + *options.power + "' is not a choice: allowed on or off";
            return false;
        }

        values.emplace_back (parameter, parameter->getValueForText (text));
    }

    return true;
}

juce::String describeSettings (TavoSchematicPluginAudioProcessor& processor)
{
    const auto raw = [&] (const char* id) { return processor.parameterState.getRawParameterValue (id)->load(); };
    const auto text = [&] (const char* id) {
        return processor.parameterState.getParameter (id)->getCurrentValueAsText().toLowerCase();
    };

    return "input " + signedNumber (raw ("input")) + " dB, output " + signedNumber (raw ("output"))
           + " dB, oversampling " + processor.parameterState.getParameter ("oversampling")->getCurrentValueAsText()
           + ", power " + text ("power");
}

juce::String formatDb (double db)
{
    if (! std::isfinite (db))
        return "-inf";
    return juce::String (db, 1);
}

Result failure (Result result, int exitCode, const juce::String& error)
{
    result.exitCode = exitCode;
    result.error = error;
    return result;
}
} // namespace

//==============================================================================
CommandLine parseCommandLine (const juce::StringArray& arguments)
{
    CommandLine commandLine;
    auto& options = commandLine.options;
    juce::StringArray positional;

    const auto usageError = [&commandLine] (const juce::String& message) {
        commandLine.exitCode = exitUsage;
        commandLine.error = message;
        return commandLine;
    };

    bool onlyPositionalFromHere = false;

    for (int i = 0; i < arguments.size(); ++i)
    {
        const auto& argument = arguments[i];

        if (onlyPositionalFromHere || ! argument.startsWith ("-") || argument == "-")
        {
            positional.add (argument);
            continue;
        }

        if (argument == "--")
        {
            onlyPositionalFromHere = true;
            continue;
        }

        auto name = argument;
        std::optional<juce::String> inlineValue;
        if (argument.startsWith ("--") && argument.containsChar ('='))
        {
            name = argument.upToFirstOccurrenceOf ("=", false, false);
            inlineValue = argument.fromFirstOccurrenceOf ("=", false, false);
        }

        const auto isFlag = [&] (std::initializer_list<const char*> names) {
            for (const auto* n : names)
                if (name == n)
                    return true;
            return false;
        };

        if (isFlag ({ "--help", "-h", "--float", "--quiet", "-q", "--tail" }))
        {
            if (inlineValue.has_value())
                return usageError (name + " takes no value");

            if (name == "--help" || name == "-h")
            {
                commandLine.action = CommandLine::Action::help;
                return commandLine;
            }

            if (name == "--float")
                options.floatOutput = true;
            else if (name == "--tail")
                options.keepTail = true;
            else
                options.quiet = true;
            continue;
        }

        if (! isFlag ({ "--input", "--output", "--oversampling", "--power", "--block", "--state", "--make-demo" }))
            return usageError ("unknown option " + name);

        juce::String value;
        if (inlineValue.has_value())
            value = *inlineValue;
        else if (i + 1 < arguments.size())
            value = arguments[++i];
        else
            return usageError (name + " needs a value");

        if (value.trim().isEmpty())
            return usageError (name + " needs a value");

        if (name == "--input" || name == "--output")
        {
            const auto number = parseNumber (value);
            if (! number.has_value())
                return usageError (name + " '" + value + "' is not a number of dB");
            (name == "--input" ? options.inputDb : options.outputDb) = number;
        }
        else if (name == "--oversampling")
        {
            options.oversampling = value;
        }
        else if (name == "--power")
        {
            options.power = value;
        }
        else if (name == "--block")
        {
            const auto size = parseInteger (value);
            if (! size.has_value() || *size < 1 || *size > maximumBlockSize)
                return usageError ("--block '" + value + "' is out of range: allowed 1 to " + juce::String (maximumBlockSize)
                                   + " samples");
            options.blockSize = *size;
        }
        else if (name == "--state")
        {
            options.stateFile = juce::File::getCurrentWorkingDirectory().getChildFile (value);
        }
        else if (name == "--make-demo")
        {
            commandLine.action = CommandLine::Action::makeDemo;
            commandLine.demoFile = juce::File::getCurrentWorkingDirectory().getChildFile (value);
        }
    }

    if (commandLine.action == CommandLine::Action::makeDemo)
    {
        if (! positional.isEmpty())
            return usageError ("unexpected argument '" + positional[0] + "' with --make-demo");
        return commandLine;
    }

    if (positional.size() < 2)
        return usageError (positional.isEmpty() ? "missing INPUT and OUTPUT files" : "missing OUTPUT file");
    if (positional.size() > 2)
        return usageError ("unexpected argument '" + positional[2] + "'");

    const auto cwd = juce::File::getCurrentWorkingDirectory();
    options.inputFile = cwd.getChildFile (positional[0]);
    options.outputFile = cwd.getChildFile (positional[1]);
    return commandLine;
}

juce::String helpText()
{
    // The defaults come from the plug-in's parameters, so this text cannot drift from them.
    TavoSchematicPluginAudioProcessor processor;
    const auto defaultText = [&processor] (const char* id) {
        auto* parameter = processor.parameterState.getParameter (id);
        return parameter->getText (parameter->getDefaultValue(), 0);
    };
    const auto range = [&processor] (const char* id) {
        const auto& r = processor.parameterState.getParameter (id)->getNormalisableRange();
        return signedNumber (r.start) + ".." + signedNumber (r.end);
    };
    auto* oversampling = dynamic_cast<juce::AudioParameterChoice*> (processor.parameterState.getParameter ("oversampling"));

    juce::AudioFormatManager formats;
    registerFormats (formats);

    juce::String text;
    text << "Usage: tavo-render INPUT OUTPUT [options]\n"
         << "       tavo-render --make-demo FILE\n"
         << "\n"
         << "Renders an audio file through Tavo Kesto, offline, with the plug-in's own processing.\n"
         << "The output keeps the input's sample rate, channel count (mono or stereo) and length,\n"
         << "and lines up with it sample for sample: the oversampling latency is removed.\n"
         << "Files: " << formatNames (formats) << " (" << fileExtensions (formats) << ").\n"
         << "\n"
         << "Options (defaults are the plug-in's):\n"
         << "  --input DB           input trim, " << range ("input") << " dB (default " << defaultText ("input") << ")\n"
         << "  --output DB          output trim, " << range ("output") << " dB (default " << defaultText ("output") << ")\n"
         << "  --oversampling MODE  " << oversampling->choices.joinIntoString ("|") << " (default "
         << defaultText ("oversampling") << ")\n"
         << "  --power on|off       power switch; off passes the input through (default "
         << defaultText ("power").toLowerCase() << ")\n"
         << "  --state FILE         load a saved plug-in state first; options given here override it\n"
         << "                       (default: none)\n"
         << "  --block N            processing block size, 1.." << maximumBlockSize << " samples (default "
         << defaultBlockSize << ")\n"
         << "  --float              write 32-bit float WAV (default: 24-bit integer)\n"
         << "  --tail               append the plug-in's " << processor.getTailLengthSeconds()
         << " s tail (default: output as long as the input)\n"
         << "  --quiet, -q          no progress bar and no summary (default: progress bar when\n"
         << "                       stderr is a terminal, summary line on stdout)\n"
         << "  --make-demo FILE     write a short stereo 48 kHz demo (drums, bass, chords) and exit\n"
         << "  --help, -h           show this text\n"
         << "\n"
         << "Exit codes: 0 success, 1 file or processing error, 2 usage error.\n";
    return text;
}

//==============================================================================
Result render (const Options& options, const ProgressCallback& progress, const std::atomic<bool>* cancel)
{
    Result result;
    result.inputFile = options.inputFile;
    result.outputFile = options.outputFile;

    const auto& input = options.inputFile;
    const auto& output = options.outputFile;

    // Usage problems first, before any file is touched.
    if (options.blockSize < 1 || options.blockSize > maximumBlockSize)
        return failure (result, exitUsage, "block size " + juce::String (options.blockSize) + " is out of range: allowed 1 to "
                                               + juce::String (maximumBlockSize) + " samples");

    juce::AudioFormatManager formats;
    registerFormats (formats);

    if (output.isDirectory())
        return failure (result, exitUsage, "output is a folder, not a file name: " + quoted (output));

    auto* outputFormat = formats.findFormatForFileExtension (output.getFileExtension());
    if (outputFormat == nullptr)
        return failure (result, exitUsage,
                        (output.getFileExtension().isEmpty() ? "cannot tell the output file type without an extension"
                                                             : "cannot write '" + output.getFileExtension() + "' files")
                            + " (" + quoted (output) + "): use one of " + fileExtensions (formats));

    const int bitsPerSample = options.floatOutput ? 32 : 24;
    if (! outputFormat->getPossibleBitDepths().contains (bitsPerSample))
        return failure (result, exitUsage, outputFormat->getFormatName() + "s cannot hold " + juce::String (bitsPerSample)
                                               + "-bit samples: use a .wav output with --float");

    TavoSchematicPluginAudioProcessor processor;
    std::vector<ParameterValue> parameterValues;
    juce::String parameterError;
    if (! collectParameterValues (processor, options, parameterValues, parameterError))
        return failure (result, exitUsage, parameterError);

    // The input file.
    if (! input.exists())
        return failure (result, exitFailure, "input file not found: " + quoted (input));
    if (input.isDirectory())
        return failure (result, exitFailure, "input is a folder, not an audio file: " + quoted (input));

    // The output file.
    if (output.exists() && isSameFile (input, output))
        return failure (result, exitUsage, "the output would overwrite the input " + quoted (input) + ": choose another file");
    if (! output.getParentDirectory().isDirectory())
        return failure (result, exitFailure, "output folder does not exist: " + quoted (output.getParentDirectory()));

    // The saved state, then the options on top of it.
    if (options.stateFile != juce::File())
    {
        const auto& stateFile = options.stateFile;
        if (! stateFile.existsAsFile())
            return failure (result, exitFailure, "state file not found: " + quoted (stateFile));

        juce::MemoryBlock state;
        if (! stateFile.loadFileAsData (state))
            return failure (result, exitFailure, "cannot read state file " + quoted (stateFile));

        // The processor ignores an unusable state, as it must inside a host. Here the user
        // named the file, so say when it is not one of ours instead of rendering defaults.
        const auto xml = juce::AudioProcessor::getXmlFromBinary (state.getData(), (int) state.getSize());
        if (xml == nullptr || ! xml->hasTagName (processor.parameterState.state.getType()))
            return failure (result, exitFailure, "not a saved Tavo Kesto state: " + quoted (stateFile));

        processor.setStateInformation (state.getData(), (int) state.getSize());
    }

    for (const auto& [parameter, normalised] : parameterValues)
        parameter->setValueNotifyingHost (normalised);

    auto inputStream = input.createInputStream();
    if (inputStream == nullptr)
        return failure (result, exitFailure, "cannot open input file " + quoted (input));

    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (std::move (inputStream)));
    if (reader == nullptr)
        return failure (result, exitFailure, "not a supported audio file (" + formatNames (formats) + "), or it is damaged: "
                                                 + quoted (input));

    if (isTruncated (*reader, input))
        return failure (result, exitFailure, "input file is truncated: its header announces "
                                                 + juce::String (reader->lengthInSamples)
                                                 + " samples but the file holds fewer: " + quoted (input));

    const int numChannels = (int) reader->numChannels;
    const double sampleRate = reader->sampleRate;

    if (numChannels < 1 || numChannels > 2)
        return failure (result, exitFailure, "input has " + juce::String (numChannels)
                                                 + " channels; only mono and stereo files can be rendered: " + quoted (input));
    if (! (sampleRate >= minimumSampleRate && sampleRate <= maximumSampleRate))
        return failure (result, exitFailure, "input sample rate " + juce::String (sampleRate, 0) + " Hz is not supported (allowed "
                                                 + juce::String (minimumSampleRate, 0) + " to "
                                                 + juce::String (maximumSampleRate, 0) + " Hz): " + quoted (input));

    result.sampleRate = sampleRate;
    result.numChannels = numChannels;
    result.inputSamples = reader->lengthInSamples;

    // The processor as a host sets it up for an offline render: a bus layout matching the
    // file, then prepareToPlay, which also applies the oversampling choice and with it the
    // latency. The latency is read only after that.
    const auto channelSet = numChannels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (channelSet);
    layout.outputBuses.add (channelSet);
    if (! processor.setBusesLayout (layout))
        return failure (result, exitFailure, "the plug-in does not accept " + juce::String (numChannels) + "-channel audio");

    processor.setNonRealtime (true);
    processor.prepareToPlay (sampleRate, options.blockSize);

    // The processor delays everything it puts out by the latency it reports, the untouched
    // signal of the power-off state included; removing it lines the output up with the input.
    const int latency = processor.getLatencySamples();
    result.latencySamples = latency;
    result.settings = describeSettings (processor);

    const juce::int64 inputLength = reader->lengthInSamples;
    const juce::int64 tailLength = options.keepTail ? (juce::int64) std::ceil (processor.getTailLengthSeconds() * sampleRate) : 0;
    const juce::int64 outputLength = inputLength + tailLength;

    // Everything is written to a hidden file beside the target and renamed over it at the
    // end, so a failed or interrupted render never leaves a partial file under the real
    // name. The temporary file is deleted when this object goes away without a rename.
    const juce::TemporaryFile temporary (output, juce::TemporaryFile::useHiddenFile);

    auto fileStream = std::make_unique<juce::FileOutputStream> (temporary.getFile());
    if (fileStream->failedToOpen())
        return failure (result, exitFailure, "cannot write in " + quoted (output.getParentDirectory()) + ": "
                                                 + fileStream->getStatus().getErrorMessage());

    std::unique_ptr<juce::OutputStream> outputStream (std::move (fileStream));
    auto writer = tavo::createAudioWriter (*outputFormat, outputStream, sampleRate, numChannels, bitsPerSample);
    if (writer == nullptr)
        return failure (result, exitFailure, "cannot write " + outputFormat->getFormatName() + " at "
                                                 + juce::String (sampleRate, 0) + " Hz: " + quoted (output));

    const int blockSize = options.blockSize;
    juce::AudioBuffer<float> buffer (numChannels, blockSize);
    juce::MidiBuffer midi;
    LevelMeter inputMeter (numChannels), outputMeter (numChannels);

    juce::int64 readPosition = 0, written = 0;
    int samplesToDrop = latency;
    const auto startTime = juce::Time::getMillisecondCounterHiRes();

    while (written < outputLength)
    {
        if (cancel != nullptr && cancel->load())
            return failure (result, exitFailure, "interrupted; " + quoted (output) + " was not written");

        // The input, then zeros: they push the delayed end of the input (and the tail, when
        // asked for) out of the oversampler.
        const int fromFile = (int) std::min<juce::int64> (blockSize, inputLength - readPosition);
        if (fromFile > 0)
        {
            if (! reader->read (buffer.getArrayOfWritePointers(), numChannels, readPosition, fromFile))
                return failure (result, exitFailure, "read error in " + quoted (input));
            inputMeter.add (buffer, 0, fromFile);
            readPosition += fromFile;
        }
        if (fromFile < blockSize)
            buffer.clear (std::max (0, fromFile), blockSize - std::max (0, fromFile));

        processor.processBlock (buffer, midi);

        const int dropped = std::min (samplesToDrop, blockSize);
        samplesToDrop -= dropped;
        const int count = (int) std::min<juce::int64> (blockSize - dropped, outputLength - written);

        if (count > 0)
        {
            outputMeter.add (buffer, dropped, count);

            if (! options.floatOutput)
                for (int ch = 0; ch < numChannels; ++ch)
                {
                    const float* data = buffer.getReadPointer (ch, dropped);
                    for (int i = 0; i < count; ++i)
                        if (std::abs (data[i]) > 1.0f)
                            ++result.clippedSamples;
                }

            const float* channels[2] = { buffer.getReadPointer (0, dropped),
                                         numChannels > 1 ? buffer.getReadPointer (1, dropped) : nullptr };
            if (! writer->writeFromFloatArrays (channels, numChannels, count))
                return failure (result, exitFailure, "cannot write " + quoted (output) + " (is the disk full?)");
            written += count;
        }

        if (progress)
            progress ((double) written / (double) outputLength);
    }

    writer.reset(); // completes the header and closes the file

    // A header that could not be written leaves a file too short to hold what was written.
    const auto bytesPerSample = bitsPerSample / 8;
    const bool compressed = outputFormat->isCompressed();
    if (! compressed && temporary.getFile().getSize() < written * numChannels * bytesPerSample)
        return failure (result, exitFailure, "cannot write " + quoted (output) + " (is the disk full?)");

    if (! temporary.overwriteTargetFileWithTemporary())
        return failure (result, exitFailure, "cannot replace " + quoted (output));

    result.seconds = (juce::Time::getMillisecondCounterHiRes() - startTime) / 1000.0;
    result.outputSamples = written;
    result.inputLevels = inputMeter.levels();
    result.outputLevels = outputMeter.levels();
    result.realTimeFactor = result.seconds > 0.0 ? ((double) inputLength / sampleRate) / result.seconds : 0.0;
    result.exitCode = exitSuccess;
    return result;
}

juce::String summaryLine (const Result& result)
{
    const auto levels = [&result] (const std::vector<ChannelLevels>& channels) {
        juce::String text;
        for (size_t ch = 0; ch < channels.size(); ++ch)
        {
            const char* name = channels.size() == 1 ? "M" : (ch == 0 ? "L" : "R");
            text << (ch > 0 ? "  " : "") << name << " " << formatDb (channels[ch].peakDb) << " / "
                 << formatDb (channels[ch].rmsDb);
        }
        return text;
    };

    const double seconds = result.sampleRate > 0.0 ? (double) result.inputSamples / result.sampleRate : 0.0;

    juce::String line;
    line << result.outputFile.getFileName() << ": " << juce::String (seconds, 2) << " s "
         << (result.numChannels == 1 ? "mono" : "stereo") << " at " << juce::String (result.sampleRate, 0) << " Hz, "
         << result.settings << " | peak / RMS dBFS in " << levels (result.inputLevels) << " | out "
         << levels (result.outputLevels) << " | " << juce::String (result.realTimeFactor, 1) << "x real time";
    return line;
}
} // namespace tavo::render
