// SPDX-FileCopyrightText: 2026 Tavo Audio
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <juce_graphics/juce_graphics.h>

// Internal to the editor's source unit: the shared artwork slots and the drawing helpers that
// the editor, its look-and-feel and its meters use. Declared here only so the tests and the
// snapshot tool can reach them; nothing else in the plug-in should include this header.
namespace tavo::editorArtwork
{
// Resource names of the embedded pictures, e.g. "cap_knob_png".
const juce::StringArray& resourceNames();

// Decodes every embedded picture into its shared slot, replacing what the slot held. A picture
// that is missing from the binary or fails to decode leaves its slot null.
void loadAll();

// The shared image of one slot (null if missing or unknown name).
juce::Image getImage (const juce::String& resourceName);

// Replaces one shared slot; a null image makes every painter take its fallback, which is how
// the tests simulate missing artwork. Returns false for an unknown name.
bool setImage (const juce::String& resourceName, const juce::Image& image);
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
