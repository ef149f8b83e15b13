// SPDX-FileCopyrightText: 2026 Tavo Audio
// SPDX-License-Identifier: GPL-3.0-or-later
#include "Render.h"

#include "FlacFile.h"
#include "JuceCompat.h"
#include "PluginProcessor.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <string>
#include <thread>
#include <utility>

#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#if JUCE_WINDOWS
 #ifndef NOMINMAX
  #define NOMINMAX
 #endif
 #include <windows.h>
 #include <io.h>
#endif
#include <unistd.h> // MinGW-w64 has it too, for read, write and isatty on the standard streams

namespace tavo::render
{
namespace
{
// Sample rates the processor is designed for (the input check holds files to them). Outside
// this span the fixed top shelf and the coupling corners would sit beyond or near the Nyquist
// frequency and the design would not be the product's sound any more.
constexpr double minimumSampleRate = minimumInputSampleRate;
constexpr double maximumSampleRate = maximumInputSampleRate;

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

// FLAC is ours (FlacFile.h), not one of JUCE's formats: listed after them.
juce::String fileExtensions (juce::AudioFormatManager& formats)
{
    juce::StringArray extensions;
    for (int i = 0; i < formats.getNumKnownFormats(); ++i)
        extensions.addArray (formats.getKnownFormat (i)->getFileExtensions());
    extensions.add (".flac");
    return extensions.joinIntoString (", ");
}

bool isSameFile (const juce::File& a, const juce::File& b)
{
    // Both must exist for them to be one file. equivalent() sees through symbolic links,
    // "..", hard links and differently spelled paths.
    std::error_code ec;
    const bool same = std::filesystem::equivalent (toPath (a), toPath (b), ec);
    return ! ec && same;
}

//==============================================================================
// Metadata carried into WAV outputs
//
// JUCE's WAV writer writes its header at the start and again, with the same length, when it
// closes. It takes a bext chunk only as parsed text fields (which would lose the UMID, the
// loudness values and the version) and no iXML of ours. So we ask it for a bext chunk of just
// the size our raw chunks need (its coding-history text sets the size) and, once the file is
// complete, write the input's raw bext and iXML chunks over that space.

using CarriedChunks = std::vector<std::pair<const char*, const juce::MemoryBlock*>>;

constexpr juce::int64 bextFixedBytes = 603; // JUCE's bext record, with the history's terminating zero

juce::int64 chunkRegionSize (const CarriedChunks& chunks)
{
    juce::int64 bytes = 0;
    for (const auto& chunk : chunks)
        bytes += 8 + (juce::int64) chunk.second->getSize() + (juce::int64) (chunk.second->getSize() & 1);
    return bytes;
}

// The size of the bext contents JUCE is asked for: a multiple of 4 (JUCE rounds to one) that
// either holds our chunks exactly or leaves room for a JUNK chunk after them.
juce::int64 reservedContentsSize (juce::int64 needed)
{
    if ((needed - 8) % 4 == 0 && needed - 8 >= bextFixedBytes + 1)
        return needed - 8;
    return (std::max<juce::int64> (bextFixedBytes + 1, needed) + 3) & ~(juce::int64) 3;
}

juce::StringPairArray reserveHeaderSpace (juce::int64 needed)
{
    juce::StringPairArray metadata;
    metadata.set (juce::WavAudioFormat::bwavDescription, "reserved");
    metadata.set (juce::WavAudioFormat::bwavCodingHistory,
                  juce::String::repeatedString ("x", (int) (reservedContentsSize (needed) - bextFixedBytes)));
    return metadata;
}

bool writeCarriedChunks (const juce::File& file, const CarriedChunks& chunks, juce::int64 needed)
{
    const juce::int64 reserved = reservedContentsSize (needed);
    juce::int64 start = -1;
    {
        juce::FileInputStream in (file);
        if (! in.openedOk())
            return false;
        for (const auto& chunk : listWavChunks (in))
            if (chunk.id == "bext" && chunk.size == reserved)
                start = chunk.offset - 8;
    }
    if (start < 0)
        return false;

    juce::FileOutputStream out (file);
    if (! out.openedOk() || ! out.setPosition (start))
        return false;

    for (const auto& [id, data] : chunks)
    {
        out.write (id, 4);
        out.writeInt ((int) data->getSize());
        out.write (data->getData(), data->getSize());
        if ((data->getSize() & 1) != 0)
            out.writeByte (0);
    }
    const juce::int64 rest = 8 + reserved - needed;
    if (rest > 0)
    {
        jassert (rest >= 8);
        out.write ("JUNK", 4);
        out.writeInt ((int) (rest - 8));
        out.writeRepeatedByte (0, (size_t) (rest - 8));
    }
    out.flush();
    return out.getStatus().wasOk();
}

// Puts the finished temporary file in place unless something is already there; the check and
// the move are one step, so a file that appears meanwhile is not replaced either: a hard link
// on POSIX systems, a rename that refuses an existing target on Windows.
// Returns an error message, empty on success.
juce::String moveWithoutReplacing (const juce::File& temporary, const juce::File& target)
{
   #if JUCE_WINDOWS
    // MoveFileExW without MOVEFILE_REPLACE_EXISTING: one rename on the volume, refused when
    // the target exists (the temporary file sits beside the target, so never a copy).
    if (MoveFileExW (temporary.getFullPathName().toWideCharPointer(), target.getFullPathName().toWideCharPointer(), 0))
        return {};
    const auto error = GetLastError();
    if (error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS)
        return "output exists, not replaced (use --overwrite): " + quoted (target);
    return "cannot write " + quoted (target);
   #else
    const auto from = temporary.getFullPathName().toStdString();
    const auto to = target.getFullPathName().toStdString();

    if (::link (from.c_str(), to.c_str()) == 0)
    {
        ::unlink (from.c_str());
        return {};
    }
    if (errno == EEXIST)
        return "output exists, not replaced (use --overwrite): " + quoted (target);

    // A file system without hard links: check, then rename.
    if (target.exists())
        return "output exists, not replaced (use --overwrite): " + quoted (target);
    if (! temporary.moveFileTo (target))
        return "cannot write " + quoted (target);
    return {};
   #endif
}

//==============================================================================
// Standard output as JUCE's writer sees it. Nothing is written until the writer's first
// header is complete (releaseHeader), so its sizes can be replaced by placeholders first.
// When standard output is a regular file (not opened for appending) the writer may go back
// and write the exact header at the end, as into any file; a pipe cannot, and keeps them.
class StandardOutputStream : public juce::OutputStream
{
public:
    explicit StandardOutputStream (bool& failedFlag) : failed (failedFlag)
    {
#if JUCE_WINDOWS
        // Windows' C runtime opens the standard streams in text mode, which would turn every
        // 0x0A byte of the samples into 0x0D 0x0A. Appending cannot be told there.
        ::_setmode (STDOUT_FILENO, _O_BINARY);
        const int flags = 0;
#else
        const int flags = ::fcntl (STDOUT_FILENO, F_GETFL);
#endif
        struct stat info {};
        const auto here = seekStandardOutput (0, SEEK_CUR);
        seekable = ::fstat (STDOUT_FILENO, &info) == 0 && S_ISREG (info.st_mode) && here >= 0 && flags >= 0
                   && (flags & O_APPEND) == 0;
        base = seekable ? here : 0;
    }

    ~StandardOutputStream() override
    {
        flush();
        if (seekable && position != end)
            seekStandardOutput (base + end, SEEK_SET); // after the data, for whatever follows
    }

    // 64-bit offsets on every platform (off_t is 32 bits on 64-bit Windows).
    static juce::int64 seekStandardOutput (juce::int64 offset, int whence)
    {
#if JUCE_WINDOWS
        return (juce::int64) ::_lseeki64 (STDOUT_FILENO, offset, whence);
#else
        return (juce::int64) ::lseek (STDOUT_FILENO, (off_t) offset, whence);
#endif
    }

    // Writes the held header with the sizes a streaming writer leaves: a data size of
    // 0x7ffff000, the one sox writes and reads as "to the end" without a warning (whatever the
    // frame size), and the RIFF size to match.
    bool releaseHeader()
    {
        auto& h = pending;
        const size_t n = h.size();
        if (holding && n >= 20 && std::memcmp (h.data(), "RIFF", 4) == 0 && std::memcmp (h.data() + n - 8, "data", 4) == 0)
        {
            const juce::uint32 dataSize = 0x7ffff000u;
            const auto put = [&h] (size_t at, juce::uint32 v) {
                for (int i = 0; i < 4; ++i)
                    h[at + (size_t) i] = (char) (v >> (8 * i));
            };
            put (n - 4, dataSize);
            put (4, dataSize + (juce::uint32) (n - 8));
        }
        holding = false;
        const bool ok = writeOut (pending.data(), pending.size());
        pending.clear();
        pending.shrink_to_fit();
        return ok;
    }

    void flush() override
    {
        if (! buffer.empty())
        {
            writeOut (buffer.data(), buffer.size());
            buffer.clear();
        }
    }

    bool setPosition (juce::int64 newPosition) override
    {
        if (newPosition == position)
            return true;
        if (! seekable || holding)
            return false;
        flush();
        if (seekStandardOutput (base + newPosition, SEEK_SET) < 0)
            return false;
        position = newPosition;
        return true;
    }

    juce::int64 getPosition() override { return position; }

    bool write (const void* data, size_t numBytes) override
    {
        const auto* bytes = static_cast<const char*> (data);
        position += (juce::int64) numBytes;
        end = std::max (end, position);
        if (holding)
        {
            pending.insert (pending.end(), bytes, bytes + numBytes);
            return true;
        }
        if (buffer.size() + numBytes > bufferSize)
            flush();
        if (numBytes >= bufferSize)
            return writeOut (bytes, numBytes);
        buffer.insert (buffer.end(), bytes, bytes + numBytes);
        return ! failed;
    }

private:
    bool writeOut (const char* data, size_t numBytes)
    {
        while (numBytes > 0 && ! failed)
        {
            const auto done = ::write (STDOUT_FILENO, data, numBytes);
            if (done < 0 && errno == EINTR)
                continue;
            if (done <= 0)
                failed = true;
            else
            {
                data += done;
                numBytes -= (size_t) done;
            }
        }
        return ! failed;
    }

    static constexpr size_t bufferSize = 1 << 16;
    bool& failed;
    bool seekable = false, holding = true;
    juce::int64 base = 0, position = 0, end = 0;
    std::vector<char> pending, buffer;
};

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
    bool batch = false, overwrite = false;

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

        // -j4 as well as -j 4.
        if (argument.length() > 2 && (argument.startsWith ("-j") || argument.startsWith ("-o")) && ! argument.startsWith ("--"))
        {
            name = argument.substring (0, 2);
            inlineValue = argument.substring (2);
        }

        if (isFlag ({ "--help", "-h", "--float", "--quiet", "-q", "--tail", "--overwrite", "--recursive", "-r" }))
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
            else if (name == "--overwrite")
                overwrite = true;
            else if (name == "--recursive" || name == "-r")
                commandLine.recursive = true;
            else if (name == "--tail")
                options.keepTail = true;
            else
                options.quiet = true;
            continue;
        }

        if (! isFlag ({ "--input", "--output", "--oversampling", "--power", "--block", "--state", "--make-demo", "--bits",
                        "-o", "--output-dir", "-j", "--jobs" }))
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
        else if (name == "--bits")
        {
            const auto bits = parseInteger (value);
            if (! bits.has_value() || (*bits != 8 && *bits != 16 && *bits != 24 && *bits != 32))
                return usageError ("--bits '" + value + "' is not a choice: allowed 8, 16, 24 or 32 (float)");
            options.bits = *bits;
        }
        else if (name == "-o" || name == "--output-dir")
        {
            if (value == "-")
                return usageError (name + " -: a batch writes files into a folder, not to standard output");
            commandLine.outputDir = juce::File::getCurrentWorkingDirectory().getChildFile (value);
            batch = true;
        }
        else if (name == "-j" || name == "--jobs")
        {
            const auto jobs = parseInteger (value);
            if (! jobs.has_value() || *jobs < 1 || *jobs > maximumJobs)
                return usageError (name + " '" + value + "' is out of range: allowed 1 to " + juce::String (maximumJobs));
            commandLine.jobs = *jobs;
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

    if (batch)
    {
        if (positional.isEmpty())
            return usageError ("missing INPUT files or folders");
        if (positional.contains ("-"))
            return usageError ("'-' (standard input) cannot be part of a batch: give files or folders, or render the stream "
                               "on its own with tavo-render - OUTPUT");
        commandLine.action = CommandLine::Action::batch;
        commandLine.inputs = positional;
        options.overwrite = overwrite;
        return commandLine;
    }
    if (commandLine.recursive || commandLine.jobs != 0)
        return usageError (juce::String (commandLine.recursive ? "--recursive" : "--jobs") + " needs an output folder (-o DIR)");

    if (positional.size() < 2)
        return usageError (positional.isEmpty() ? "missing INPUT and OUTPUT files" : "missing OUTPUT file");
    if (positional.size() > 2)
        return usageError ("unexpected argument '" + positional[2] + "' (several inputs need an output folder: -o DIR)");

    // "-" is standard input or output (a file of that name is ./-).
    const auto cwd = juce::File::getCurrentWorkingDirectory();
    options.inputFromStdin = positional[0] == "-";
    options.outputToStdout = positional[1] == "-";
    if (! options.inputFromStdin)
        options.inputFile = cwd.getChildFile (positional[0]);
    if (! options.outputToStdout)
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
         << "       tavo-render [options] IN... -o DIR\n"
         << "       tavo-render --make-demo FILE\n"
         << "\n"
         << "Renders audio files through Tavo Kesto, offline, with the plug-in's own processing.\n"
         << "The output keeps the input's sample rate, channel count (mono or stereo), length and\n"
         << "sample format, and lines up with it sample for sample: the oversampling latency is removed.\n"
         << "Files: " << formatNames (formats) << " (" << fileExtensions (formats) << ", .aifc; also RF64).\n"
         << "Read: integer samples of 8 to 32 bits (20-bit ...), 32 and 64-bit float, mu-law and A-law;\n"
         << "big-endian WAV (RIFX); FLAC of 8 to 32 bits. 64-bit float is rendered in 32-bit float,\n"
         << "mu-law and A-law written as 16-bit.\n"
         << "FLAC: an OUTPUT named .flac is written as FLAC at the input's depth (8, 16 or 24 bits;\n"
         << "float and 32-bit input as 24-bit; --float is refused, FLAC holds integers). A damaged FLAC\n"
         << "input (a frame failing its CRC, a truncated stream, samples not matching the MD5\n"
         << "signature) is refused, never rendered with a gap.\n"
         << "\n"
         << "Pipelines: INPUT - reads a WAV, AIFF or FLAC stream from standard input, OUTPUT - writes a\n"
         << "WAV stream to standard output (notes and the summary then go to stderr), e.g.\n"
         << "  sox in.mp3 -t wav - | tavo-render - - --oversampling 4x | sox -t wav - out.ogg\n"
         << "\n"
         << "Batch: IN are files and folders (a folder means the audio files in it); each output is\n"
         << "written to DIR under its input's name, several files at once. An existing output is kept\n"
         << "unless --overwrite is given; names that two inputs would share are refused before\n"
         << "anything is rendered. A table at the end gives each file's duration, peaks and result.\n"
         << "\n"
         << "Metadata: a WAV output carries the input's bext chunk (broadcast wave: time reference,\n"
         << "description, originator, UMID, loudness, coding history) and its iXML chunk byte for byte;\n"
         << "a FLAC output carries a FLAC input's Vorbis comments (title, artist, ...).\n"
         << "Not carried: every other chunk (LIST/INFO, cue, smpl, inst, axml, ID3, ...) or FLAC block\n"
         << "(picture, cue sheet), and nothing into an AIFF output; they are skipped unread, and the\n"
         << "run says which were left out.\n"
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
         << "  --float              write 32-bit float WAV, the same as --bits 32 (not for FLAC)\n"
         << "  --bits 8|16|24|32    sample format of the output; 32 is float (default: the input's;\n"
         << "                       32-bit integer input becomes float, AIFF keeps at most 24)\n"
         << "  -o, --output-dir DIR batch: write the outputs here (created when missing)\n"
         << "  -r, --recursive      batch: search folders' subfolders too; outputs keep the subpaths\n"
         << "  -j, --jobs N         batch: files rendered at once, 1.." << maximumJobs << " (default: one per core, "
         << juce::String ((int) std::max (1u, std::thread::hardware_concurrency())) << " here)\n"
         << "  --overwrite          batch: replace outputs that exist (INPUT OUTPUT always replaces)\n"
         << "  --tail               append the plug-in's " << processor.getTailLengthSeconds()
         << " s tail (default: output as long as the input)\n"
         << "  --quiet, -q          no progress bar and no summary (default: progress bar when\n"
         << "                       stderr is a terminal, summary line on stdout)\n"
         << "  --make-demo FILE     write a short stereo 48 kHz demo (drums, bass, chords) and exit\n"
         << "  --help, -h           show this text\n"
         << "\n"
         << "\n"
         << "Every input is checked by tavo-render itself before it is decoded: chunk sizes within the\n"
         << "file, channels, bits, rate and format; a damaged or hostile file ends with one line saying\n"
         << "why. Header sizes that were never filled in (0, 0xFFFFFFFF, or past the end of a file that\n"
         << "was cut off) are repaired: the samples are read to the end of the file and a note says so.\n"
         << "Outputs are written to a hidden temporary file beside the target and renamed when\n"
         << "complete, so Ctrl-C, SIGTERM or a full disk leave no partial file behind.\n"
         << "\n"
         << "Exit codes: 0 every file rendered, 1 a file could not be read, processed or written (in a\n"
         << "batch the others are still rendered), 2 usage error.\n";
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
    const bool fromStdin = options.inputFromStdin, toStdout = options.outputToStdout;
    const juce::String inputName = fromStdin ? juce::String ("standard input") : quoted (input);
    const juce::String outputName = toStdout ? juce::String ("standard output") : quoted (output);

    // Usage problems first, before any file is touched.
    if (options.blockSize < 1 || options.blockSize > maximumBlockSize)
        return failure (result, exitUsage, "block size " + juce::String (options.blockSize) + " is out of range: allowed 1 to "
                                               + juce::String (maximumBlockSize) + " samples");

    juce::AudioFormatManager formats;
    registerFormats (formats);

    if (! toStdout && output.isDirectory())
        return failure (result, exitUsage, "output is a folder, not a file name: " + quoted (output));
    if (toStdout && ::isatty (STDOUT_FILENO) != 0)
        return failure (result, exitUsage, "standard output is a terminal: send it into a file or a pipe (tavo-render IN - > OUT.wav)");
    if (fromStdin && ::isatty (STDIN_FILENO) != 0)
        return failure (result, exitUsage, "standard input is a terminal: pipe a WAV, AIFF or FLAC stream into it (... | tavo-render - OUT)");

    // JUCE's AIFF format does not list ".aifc"; its writer's plain AIFF is what such a name gets.
    // Standard output always gets a WAV stream. FLAC is written by our own writer.
    const bool flacOutput = ! toStdout && output.hasFileExtension ("flac");
    auto* outputFormat = flacOutput ? nullptr
                                    : formats.findFormatForFileExtension (toStdout ? juce::String (".wav")
                                                                          : output.hasFileExtension ("aifc") ? juce::String (".aiff")
                                                                                                             : output.getFileExtension());
    if (outputFormat == nullptr && ! flacOutput)
        return failure (result, exitUsage,
                        (output.getFileExtension().isEmpty() ? "cannot tell the output file type without an extension"
                                                             : "cannot write '" + output.getFileExtension() + "' files")
                            + " (" + quoted (output) + "): use one of " + fileExtensions (formats));
    const juce::String outputFormatName = flacOutput ? juce::String ("FLAC file") : outputFormat->getFormatName();
    const auto possibleBits = flacOutput ? FlacWriter::possibleBitDepths() : outputFormat->getPossibleBitDepths();

    const int askedBits = options.floatOutput ? 32 : options.bits;
    if (askedBits == 32 && flacOutput)
        return failure (result, exitUsage, juce::String (options.floatOutput ? "--float" : "--bits 32")
                                               + ": FLAC holds integer samples only (8, 16 or 24 bits); write a .wav for float ("
                                               + quoted (output) + ")");
    if (askedBits != 0 && ! possibleBits.contains (askedBits))
        return failure (result, exitUsage, outputFormatName + "s cannot hold " + juce::String (askedBits)
                                               + "-bit samples: use a .wav output with --float");

    TavoSchematicPluginAudioProcessor processor;
    std::vector<ParameterValue> parameterValues;
    juce::String parameterError;
    if (! collectParameterValues (processor, options, parameterValues, parameterError))
        return failure (result, exitUsage, parameterError);

    // The input file.
    if (! fromStdin && ! input.exists())
        return failure (result, exitFailure, "input file not found: " + quoted (input));
    if (! fromStdin && input.isDirectory())
        return failure (result, exitFailure, "input is a folder, not an audio file: " + quoted (input));

    // The output file.
    if (! toStdout)
    {
        if (! fromStdin && output.exists() && isSameFile (input, output))
            return failure (result, exitUsage, "the output would overwrite the input " + quoted (input) + ": choose another file");
        if (! output.getParentDirectory().isDirectory())
            return failure (result, exitFailure, "output folder does not exist: " + quoted (output.getParentDirectory()));
        if (! options.overwrite && output.exists())
            return failure (result, exitFailure, "output exists, not replaced (use --overwrite): " + quoted (output));
    }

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

    // Our own check of the whole header first; JUCE's reader only ever sees what passed it.
    // A stream is checked and read through one forward-only stream; a file is opened twice.
    InputCheck check;
    std::unique_ptr<juce::InputStream> samplesStream;
    if (fromStdin)
    {
#if JUCE_WINDOWS
        ::_setmode (STDIN_FILENO, _O_BINARY); // as for standard output: no text-mode translation
#endif
        samplesStream = std::make_unique<SequentialInputStream> (STDIN_FILENO);
        check = checkInput (*samplesStream);
    }
    else
    {
        auto checkStream = input.createInputStream();
        if (checkStream == nullptr)
            return failure (result, exitFailure, "cannot open input file " + quoted (input));
        check = checkInput (*checkStream);
        samplesStream = input.createInputStream();
    }
    if (! check.ok())
        return failure (result, exitFailure, check.error + ": " + inputName);

    CheckedReader reader (std::move (samplesStream), check);
    if (reader == nullptr)
        return failure (result, exitFailure, "cannot read the samples of " + inputName);

    // The check has already held the channels and the rate to what the processor renders.
    const int numChannels = (int) reader->numChannels;
    const double sampleRate = reader->sampleRate;
    jassert (numChannels >= 1 && numChannels <= 2 && sampleRate >= minimumSampleRate && sampleRate <= maximumSampleRate);

    // The input's own sample format unless one was asked for: float stays float, integers keep
    // their width where the output format has it.
    int bitsPerSample = askedBits;
    if (bitsPerSample == 0)
    {
        bitsPerSample = check.outputBits;
        if (! possibleBits.contains (bitsPerSample))
        {
            result.notes.add (outputFormatName + " cannot hold " + juce::String (bitsPerSample)
                              + (bitsPerSample == 32 ? "-bit float" : "-bit") + " samples; written as 24-bit");
            bitsPerSample = 24;
        }
    }
    result.outputBits = bitsPerSample;

    // Metadata: bext and iXML go into a WAV output byte for byte; the rest is not carried.
    const bool wavOutput = dynamic_cast<juce::WavAudioFormat*> (outputFormat) != nullptr;
    // A FLAC input's Vorbis comments (title, artist, ...) go into a FLAC output as they are.
    if (! check.vorbisComment.isEmpty() && ! flacOutput)
        result.notes.add ("Vorbis comments not carried: " + outputFormatName + " cannot hold them");
    std::vector<std::pair<const char*, const juce::MemoryBlock*>> carried;
    if (! check.bext.isEmpty())
        carried.emplace_back ("bext", &check.bext);
    if (! check.ixml.isEmpty())
        carried.emplace_back ("iXML", &check.ixml);
    if (! carried.empty() && ! wavOutput)
    {
        result.notes.add ("bext/iXML not carried: " + outputFormatName + " cannot hold them");
        carried.clear();
    }
    if (! carried.empty() && toStdout)
    {
        // They are written over the header once the file is complete, which a stream cannot do.
        result.notes.add ("bext/iXML not carried: a stream on standard output cannot hold them");
        carried.clear();
    }
    result.notes.addArray (check.notes);
    result.timeReference = carried.empty() ? -1 : bextTimeReference (check.bext);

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

    // For a stream this is the most it may hold; its end shows when a read comes back short.
    const juce::int64 inputLength = reader->lengthInSamples;
    const juce::int64 tailLength = options.keepTail ? (juce::int64) std::ceil (processor.getTailLengthSeconds() * sampleRate) : 0;
    juce::int64 outputLength = inputLength + tailLength;
    bool inputEnded = false;

    // Everything is written to a hidden file beside the target and renamed over it at the
    // end, so a failed or interrupted render never leaves a partial file under the real
    // name. The temporary file is deleted when this object goes away without a rename.
    // Standard output is written as the render goes.
    std::unique_ptr<juce::TemporaryFile> temporary;
    std::unique_ptr<juce::OutputStream> outputStream;
    StandardOutputStream* stdoutStream = nullptr; // owned by the writer
    bool stdoutFailed = false;
    if (toStdout)
    {
        auto stream = std::make_unique<StandardOutputStream> (stdoutFailed);
        stdoutStream = stream.get();
        outputStream = std::move (stream);
    }
    else
    {
        temporary = std::make_unique<juce::TemporaryFile> (output, juce::TemporaryFile::useHiddenFile);
        auto fileStream = std::make_unique<juce::FileOutputStream> (temporary->getFile());
        if (fileStream->failedToOpen())
            return failure (result, exitFailure, "cannot write in " + quoted (output.getParentDirectory()) + ": "
                                                     + fileStream->getStatus().getErrorMessage());
        outputStream = std::move (fileStream);
    }

    const juce::int64 carriedBytes = chunkRegionSize (carried);
    std::unique_ptr<juce::AudioFormatWriter> writer;
    FlacWriter* flacWriter = nullptr; // owned by writer
    if (flacOutput)
    {
        auto flac = std::make_unique<FlacWriter> (std::move (outputStream), sampleRate, numChannels, bitsPerSample, check.vorbisComment);
        if (flac->droppedComments() > 0)
            result.notes.add (juce::String (flac->droppedComments()) + " Vorbis comment(s) not carried: not NAME=value");
        flacWriter = flac.get();
        writer = std::move (flac);
    }
    else
    {
        writer = tavo::createAudioWriter (*outputFormat, outputStream, sampleRate, numChannels, bitsPerSample,
                                          carried.empty() ? juce::StringPairArray() : reserveHeaderSpace (carriedBytes));
    }
    if (writer == nullptr || (flacWriter != nullptr && ! flacWriter->ok()))
        return failure (result, exitFailure, "cannot write " + outputFormatName + " at "
                                                 + juce::String (sampleRate, 0) + " Hz: " + outputName);

    // The header JUCE wrote says "no samples yet"; a stream that cannot go back to fix it is
    // given the sizes a streaming writer leaves instead, which readers take as "to the end".
    if (stdoutStream != nullptr && ! stdoutStream->releaseHeader())
        return failure (result, exitFailure, "cannot write " + outputName);

    const int blockSize = options.blockSize;
    juce::AudioBuffer<float> buffer (numChannels, blockSize);
    juce::MidiBuffer midi;
    LevelMeter inputMeter (numChannels), outputMeter (numChannels);

    juce::int64 readPosition = 0, written = 0;
    int samplesToDrop = latency;
    const auto startTime = juce::Time::getMillisecondCounterHiRes();

    while (! inputEnded || written < outputLength)
    {
        if (cancel != nullptr && cancel->load())
            return failure (result, exitFailure, "interrupted; " + outputName + " was not " + (toStdout ? "completed" : "written"));

        // The input, then zeros: they push the delayed end of the input (and the tail, when
        // asked for) out of the oversampler. A stream that ends early ends the input there,
        // in whole frames, exactly as a file of that length would.
        int fromFile = inputEnded ? 0 : (int) std::min<juce::int64> (blockSize, inputLength - readPosition);
        if (fromFile > 0)
        {
            if (! reader->read (buffer.getArrayOfWritePointers(), numChannels, readPosition, fromFile))
            {
                if (reader.error().isNotEmpty())
                    return failure (result, exitFailure, reader.error() + ": " + inputName);
                return failure (result, exitFailure, "read error in " + inputName + (check.streamed ? "" : " (did it shrink while being read?)"));
            }
            if (reader.hitShortRead())
            {
                if (! check.streamed && ! check.lengthUnknown)
                    return failure (result, exitFailure, "read error in " + inputName + " (did it shrink while being read?)");
                fromFile = (int) juce::jlimit<juce::int64> (0, fromFile, reader.framesDelivered() - readPosition);
                inputEnded = true;
            }
            inputMeter.add (buffer, 0, fromFile);
            readPosition += fromFile;
        }
        if (fromFile < blockSize)
            buffer.clear (std::max (0, fromFile), blockSize - std::max (0, fromFile));
        if (readPosition >= inputLength)
            inputEnded = true;
        if (inputEnded)
            outputLength = readPosition + tailLength;

        processor.processBlock (buffer, midi);

        const int dropped = std::min (samplesToDrop, blockSize);
        samplesToDrop -= dropped;
        const int count = (int) std::min<juce::int64> (blockSize - dropped, outputLength - written);

        if (count > 0)
        {
            outputMeter.add (buffer, dropped, count);

            if (bitsPerSample != 32)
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
                return failure (result, exitFailure, "cannot write " + outputName + (toStdout ? "" : " (is the disk full?)"));
            written += count;
        }

        // A stream's length is known only at its end.
        if (progress && ! check.streamed && ! check.lengthUnknown)
            progress ((double) written / (double) outputLength);
    }

    // FLAC: the rest of the stream decoded and its MD5 signature checked before anything is
    // put in place.
    if (const auto error = reader.finish(); error.isNotEmpty())
        return failure (result, exitFailure, error + ": " + inputName);

    if (flacWriter != nullptr && ! flacWriter->finish())
        return failure (result, exitFailure, "cannot write " + outputName + (toStdout ? "" : " (is the disk full?)"));
    writer.reset(); // completes the header and closes the file

    if (toStdout)
    {
        if (stdoutFailed)
            return failure (result, exitFailure, "cannot write " + outputName);
    }
    else
    {
        // A header that could not be written leaves a file too short to hold what was written.
        const auto bytesPerSample = bitsPerSample / 8;
        const bool compressed = flacOutput || outputFormat->isCompressed();
        if (! compressed && temporary->getFile().getSize() < written * numChannels * bytesPerSample)
            return failure (result, exitFailure, "cannot write " + quoted (output) + " (is the disk full?)");

        if (! carried.empty() && ! writeCarriedChunks (temporary->getFile(), carried, carriedBytes))
            return failure (result, exitFailure, "cannot write the metadata into " + quoted (output) + " (is the disk full?)");

        if (cancel != nullptr && cancel->load())
            return failure (result, exitFailure, "interrupted; " + quoted (output) + " was not written");

        if (options.overwrite)
        {
            if (! temporary->overwriteTargetFileWithTemporary())
                return failure (result, exitFailure, "cannot replace " + quoted (output));
        }
        else
        {
            const auto moved = moveWithoutReplacing (temporary->getFile(), output);
            if (moved.isNotEmpty())
                return failure (result, exitFailure, moved);
        }
    }

    // What had to be guessed or rounded, said once the samples are read.
    // (FLAC without a length is valid as it is: its frames say where it ends.)
    if (check.sizesRepaired || (check.streamed && check.container != Container::flac && readPosition != check.announcedFrames))
    {
        result.sizesRepaired = true;
        result.notes.add ("header sizes not filled in: read " + juce::String (readPosition) + " frames to the end of the file");
    }
    if (reader.lostPrecision())
        result.notes.add ("64-bit float samples rendered in 32-bit float: some lost precision in the rounding");

    result.seconds = (juce::Time::getMillisecondCounterHiRes() - startTime) / 1000.0;
    result.outputSamples = written;
    result.inputLevels = inputMeter.levels();
    result.outputLevels = outputMeter.levels();
    // What was read: a stream's length (or a FLAC file's without one) is known only now.
    result.inputSamples = readPosition;
    result.realTimeFactor = result.seconds > 0.0 ? ((double) readPosition / sampleRate) / result.seconds : 0.0;
    result.exitCode = exitSuccess;
    return result;
}

std::filesystem::path toPath (const juce::File& file)
{
    return std::filesystem::u8path (file.getFullPathName().toStdString());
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
    line << (result.outputFile == juce::File() ? juce::String ("standard output") : result.outputFile.getFileName()) << ": " << juce::String (seconds, 2) << " s "
         << (result.numChannels == 1 ? "mono" : "stereo") << " at " << juce::String (result.sampleRate, 0) << " Hz, "
         << result.settings << " | peak / RMS dBFS in " << levels (result.inputLevels) << " | out "
         << levels (result.outputLevels) << " | " << juce::String (result.realTimeFactor, 1) << "x real time";
    return line;
}
} // namespace tavo::render
