// SPDX-FileCopyrightText: 2026 Tavo Audio
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Everything that differs between the JUCE versions this product builds against: Debian's
// JUCE 7.0.5 (the Linux packages, the README's commands) and JUCE 8 (tested: 8.0.12; the
// macOS builds and the Audio Unit). The rest of the code calls these helpers and carries no
// version checks of its own.

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_graphics/juce_graphics.h>

#include <memory>
#include <unordered_map>

#if JUCE_MAJOR_VERSION >= 8 && JUCE_LINUX
namespace juce::detail
{
// JUCE's Linux message-loop step (defined in juce_events, internal since JUCE 8).
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce::detail
#elif JUCE_LINUX
namespace juce
{
// JUCE's Linux message-loop step (defined in juce_events).
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce
#endif

namespace tavo
{
// Whether the framework stretches the outlines of small glyphs (under 25 px) so that baseline,
// x-height and cap height land on whole pixels. JUCE 7 does; JUCE 8 draws the outlines as
// they are, so the same text has slightly different anti-aliased edges. The window's
// reference pictures were made with JUCE 7, and the tests compare text strictly only there.
inline constexpr bool frameworkHintsSmallGlyphs = JUCE_MAJOR_VERSION < 8;

// The default sans-serif face at a height and style ("Plain" or "Bold").
//
// JUCE 8 builds fonts from FontOptions and deprecates the old constructors; JUCE 7 has only
// the latter. FontOptions defaults to JUCE 8's "portable" metrics, which take the face's
// ascent and descent from HarfBuzz instead of from the platform, so the same height gives a
// differently sized em on some faces. The window's lettering is laid out for the platform
// metrics that JUCE 7 uses, so JUCE 8 asks for those ("legacy") too.
inline juce::Font makeFont (float height, bool bold)
{
#if JUCE_MAJOR_VERSION >= 8
    return juce::Font (juce::FontOptions (height, bold ? juce::Font::bold : juce::Font::plain)
                           .withStyle (bold ? "Bold" : "Plain")
                           .withMetricsKind (juce::TypefaceMetricsKind::legacy));
#else
    return juce::Font (height, bold ? juce::Font::bold : juce::Font::plain);
#endif
}

// A writer for `format` on `stream`, with the given metadata (none by default) and the default quality. On success the
// writer owns the stream and `stream` is empty; on failure it returns nullptr and the stream
// stays with the caller. JUCE 8 (from the release that added AudioFormatWriterOptions) takes
// the settings as options and deprecates the raw-pointer call that JUCE 7 has.
inline std::unique_ptr<juce::AudioFormatWriter> createAudioWriter (juce::AudioFormat& format,
                                                                   std::unique_ptr<juce::OutputStream>& stream,
                                                                   double sampleRate, int numChannels, int bitsPerSample,
                                                                   const juce::StringPairArray& metadata = {})
{
#if __has_include(<juce_audio_formats/format/juce_AudioFormatWriterOptions.h>)
    // JUCE 8.0.9 and later (every release with the options) take the metadata as a map.
    std::unordered_map<juce::String, juce::String> metadataValues;
    for (int i = 0; i < metadata.size(); ++i)
        metadataValues[metadata.getAllKeys()[i]] = metadata.getAllValues()[i];

    return format.createWriterFor (stream, juce::AudioFormatWriterOptions {}
                                               .withSampleRate (sampleRate)
                                               .withNumChannels (numChannels)
                                               .withBitsPerSample (bitsPerSample)
                                               .withMetadataValues (metadataValues));
#else
    std::unique_ptr<juce::AudioFormatWriter> writer (
        format.createWriterFor (stream.get(), sampleRate, (unsigned int) numChannels, bitsPerSample, metadata, 0));
    if (writer != nullptr)
        stream.release(); // now owned by the writer
    return writer;
#endif
}

// The pixel data behind an image: JUCE 7 hands out a plain pointer, JUCE 8 a reference-counted one.
inline juce::ImagePixelData* pixelDataOf (const juce::Image& image)
{
#if JUCE_MAJOR_VERSION >= 8
    return image.getPixelData().get();
#else
    return image.getPixelData();
#endif
}

#if JUCE_LINUX
// Runs one step of the message loop: delivers the next pending message, or returns false at
// once when there is none. Tests use it to let asynchronous updates arrive on the main thread.
inline bool dispatchNextMessage()
{
#if JUCE_MAJOR_VERSION >= 8
    return juce::detail::dispatchNextMessageOnSystemQueue (true);
#else
    return juce::dispatchNextMessageOnSystemQueue (true);
#endif
}
#endif
} // namespace tavo
