// SPDX-FileCopyrightText: 2026 Tavo Audio
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// What the window's units share and nothing else includes: the shared artwork slots, the
// palette, the design canvas and its child rectangles, and the small drawing helpers.

#include <juce_graphics/juce_graphics.h>

#include <algorithm>
#include <cmath>

namespace tavo::editorArtwork
{
//==============================================================================
// Shared artwork. One set per process: every editor (every plug-in instance) draws from the
// same pictures, and they stay loaded after the editor that loaded them is gone. Each starts
// null; every painter checks its image and falls back when one is missing. A slot holds the
// catalogue picture; the pixels are decoded when something first draws it (or reads them).
extern juce::Image hardwarePartsSheet;
extern juce::Image realisticBottomPanel;
extern juce::Image realisticPilotLight;
extern juce::Image realisticKnobLarge;
extern juce::Image realisticSwitchFrequency;
extern juce::Image realisticSwitchOversampling;
extern juce::Image realisticVuMeter;
extern juce::Image realisticVuMeterAlt;
extern juce::Image realisticVuMeterReference;
extern juce::Image tavoKnobBodyNoMarker;
extern juce::Image capKnobImage;
extern juce::Image chickenheadFilmstrip;
extern juce::Image lampRingFilmstrip;

//==============================================================================
// Drawing a picture from the densest-enough source. `source` is a rectangle of a catalogue
// picture (in its own pixels) and `transform` maps that rectangle, with its corner at 0, 0,
// into g's user space. When the picture is a slot's embedded catalogue picture and the
// context covers each of its pixels with more device pixels than it has, the rectangle is
// drawn from the smallest denser version that covers them (or the densest there is); the
// geometry is exactly that of the catalogue picture either way.
void drawPicturePart (juce::Graphics& g, const juce::Image& picture, juce::Rectangle<int> source,
                      const juce::AffineTransform& transform);

// The whole picture stretched over a whole-pixel area.
void drawImageStretched (juce::Graphics& g, const juce::Image& image, juce::Rectangle<int> area);
// The whole picture centred in a whole-pixel area at its proportions, never enlarged.
void drawImageFittedUnscaled (juce::Graphics& g, const juce::Image& image, juce::Rectangle<int> area);
// A rectangle of the picture onto another, as juce::Graphics::drawImage with source and
// destination rectangles.
void drawImageRegion (juce::Graphics& g, const juce::Image& image, int dx, int dy, int dw, int dh, int sx, int sy,
                      int sw, int sh);
} // namespace tavo::editorArtwork

namespace tavo::editorParts
{
//==============================================================================
// Palette.
inline const juce::Colour hardwareInk { 0xff1a1916 };
inline const juce::Colour hardwareRed { 0xffc13825 };
inline const juce::Colour hardwareAmber { 0xffe6862a };
inline const juce::Colour accentGold { 0xffd9b057 };

// Every drawn pointer line except the vector knob's.
inline const juce::Colour pointerCream { 0xebeadda4 };

inline const juce::Colour faceplateBackground { 0xff040505 };
inline const juce::Colour captionTextColour { 0xd1cfc292 };
inline const juce::Colour captionShadow { 0xd1000000 };
inline const juce::Colour legendText { 0xe0cfc292 };
inline const juce::Colour legendShadow { 0xc7000000 };

//==============================================================================
// Geometry. The editor is drawn on a 1536 x 244 canvas. The child rectangles are kept in the
// coordinates of the full-rack drawing they were measured on, where this unit starts at y 557.
constexpr float designWidth = 1536.0f;
constexpr float designHeight = 244.0f;
constexpr float rackTop = 557.0f;

inline const juce::Rectangle<float> lowerRackInputKnobBounds { 106.0f, 618.0f, 102.0f, 102.0f };
inline const juce::Rectangle<float> lowerRackOutputKnobBounds { 1324.0f, 618.0f, 102.0f, 102.0f };
inline const juce::Rectangle<float> lowerRackInputVuBounds { 364.0f, 578.0f, 258.0f, 164.0f };
inline const juce::Rectangle<float> lowerRackOutputVuBounds { 908.0f, 578.0f, 258.0f, 164.0f };
inline const juce::Rectangle<float> lowerRackOversamplingBounds { 723.0f, 625.0f, 90.0f, 90.0f };
inline const juce::Rectangle<float> lowerRackPowerLampBounds { 274.0f, 659.0f, 24.0f, 31.0f };

inline juce::Rectangle<float> toCanvas (juce::Rectangle<float> rackBounds) noexcept
{
    return rackBounds.withY (rackBounds.getY() - rackTop);
}

// Uniform scale with centring: the canvas is shown as large as fits, with empty bands on two
// sides when the window's proportions differ. Everything is single precision on purpose, so
// that the rounding of child bounds is reproducible.
struct CanvasTransform
{
    float scale, x0, y0;

    juce::Rectangle<float> map (juce::Rectangle<float> r) const noexcept
    {
        return { r.getX() * scale + x0, r.getY() * scale + y0, r.getWidth() * scale, r.getHeight() * scale };
    }

    juce::AffineTransform toAffine() const noexcept { return juce::AffineTransform::scale (scale).translated (x0, y0); }
};

inline CanvasTransform canvasTransform (int width, int height) noexcept
{
    const auto w = (float) width;
    const auto h = (float) height;
    const auto s = std::min (w / designWidth, h / designHeight);
    return { s, (w - designWidth * s) / 2.0f, (h - designHeight * s) / 2.0f };
}

inline juce::Colour blackAlpha (juce::uint8 alpha) { return juce::Colours::black.withAlpha (alpha); }
inline juce::Colour whiteAlpha (juce::uint8 alpha) { return juce::Colours::white.withAlpha (alpha); }

// Shrinks a rectangle by t on every side; sizes never go below zero.
inline juce::Rectangle<float> inset (juce::Rectangle<float> r, float dx, float dy) noexcept
{
    return { r.getX() + dx, r.getY() + dy, std::max (r.getWidth() - 2.0f * dx, 0.0f),
             std::max (r.getHeight() - 2.0f * dy, 0.0f) };
}

inline juce::Rectangle<float> inset (juce::Rectangle<float> r, float t) noexcept { return inset (r, t, t); }

inline juce::Point<float> polar (juce::Point<float> centre, float distance, float angle) noexcept
{
    return { centre.x + distance * std::cos (angle), centre.y + distance * std::sin (angle) };
}

inline void drawPointerLine (juce::Graphics& g, juce::Point<float> centre, float inner, float outer, float angle,
                      float thickness, juce::Colour colour)
{
    g.setColour (colour);
    g.drawLine ({ polar (centre, inner, angle), polar (centre, outer, angle) }, thickness);
}

// A pair of letter-spaced texts: an engraved shadow a little lower, then the text itself.
void drawTextPair (juce::Graphics& g, const juce::String& text, juce::Rectangle<float> area, float height,
                   float tracking, float shadowDrop, juce::Colour shadow, juce::Colour colour);
} // namespace tavo::editorParts
