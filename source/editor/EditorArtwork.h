// SPDX-FileCopyrightText: 2026 Tavo Audio
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <juce_graphics/juce_graphics.h>

#include <functional>
#include <vector>

// The window's shared artwork and the drawing helpers its parts use. Declared here so the
// tests and the snapshot tool can reach them; nothing else in the plug-in should include it.
namespace tavo::editorArtwork
{
// Resource names of the embedded pictures, e.g. "cap_knob_png".
const juce::StringArray& resourceNames();

// Puts every embedded picture into its shared slot, replacing what the slot held. A picture
// that is missing from the binary or is not a PNG leaves its slot null. The pixels are
// decoded once per process, when something first draws the picture.
void loadAll();

// The shared image of one slot (null if missing or unknown name).
juce::Image getImage (const juce::String& resourceName);

// Replaces one shared slot; a null image makes every painter take its fallback, which is how
// the tests simulate missing artwork. Returns false for an unknown name.
bool setImage (const juce::String& resourceName, const juce::Image& image);
// The denser versions embedded beside the catalogue pictures: which picture each stands for
// and its density (pixels per catalogue pixel, each way). Smallest density first per picture.
struct DenseVersion
{
    const char* catalogueName;
    const char* resourceName;
    float density;
};
const std::vector<DenseVersion>& denseVersions();

// The embedded denser version of that name, decoded when its pixels are first read (null if
// missing or unknown).
juce::Image getDenseImage (const juce::String& resourceName);

// Bytes of pixels decoded so far for the shared pictures (catalogue and denser versions).
size_t decodedPictureBytes();
// Forgets every decoded picture, so the next drawing decodes again: for measuring what a
// fresh process decodes. Images still held elsewhere keep their pixels.
void discardDecodedPictures();

// Called for every catalogue picture drawn: its resource name, the density it was drawn from
// (1 = the catalogue picture) and how much that picture is enlarged on the device (1 = one
// source pixel per device pixel). For the tests and the snapshot tool's report; message
// thread only, pass nullptr to stop.
using DrawObserver = std::function<void (const char* resourceName, float density, float upscale)>;
void setDrawObserver (DrawObserver observer);

// Counts every change of the shared slots (loadAll and setImage), so pictures drawn from the
// artwork can tell when they are out of date.
juce::uint32 generation() noexcept;

// Draws the whole image centred in the area (rounded to whole pixels), keeping its aspect
// ratio and never enlarging it.
void drawRealisticAssetFitted (juce::Graphics& g, const juce::Image& image, juce::Rectangle<float> area, float opacity);

// Draws one rectangle of the parts sheet stretched over the area rounded to whole pixels.
void drawAtlasPart (juce::Graphics& g, juce::Rectangle<float> area, juce::Rectangle<int> source, float opacity);

// The dark dome that covers the printed pivot at the bottom centre of a meter face.
void drawVuPivotMask (juce::Graphics& g, juce::Rectangle<float> area);

// Draws the frame of a 128-frame vertical strip that matches the proportion (0...1).
void drawFilmstripFrame (juce::Graphics& g, const juce::Image& strip, float proportion, juce::Rectangle<float> area);

// One line of letter-spaced text. Advances are fixed fractions of the height, so the width
// (and therefore the centring) never depends on the installed font.
void drawTrackedText (juce::Graphics& g, const juce::String& text, juce::Rectangle<float> area, float fontHeight,
                      juce::Justification justification, juce::Colour colour, float tracking);

// The printed dots and dB labels around a trim knob whose canvas rectangle is `area`.
void drawGainTrimScale (juce::Graphics& g, juce::Rectangle<float> area);
} // namespace tavo::editorArtwork
