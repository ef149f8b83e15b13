// SPDX-FileCopyrightText: 2026 Tavo Audio
// SPDX-License-Identifier: GPL-3.0-or-later
#include "PluginEditor.h"

#include "BinaryData.h"
#include "CachedLayer.h"
#include "EditorArtwork.h"
#include "JuceCompat.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <iterator>
#include <optional>

using namespace tavo::editorArtwork;

//==============================================================================
// Shared artwork. One set per process: every editor (every plug-in instance) draws from the
// same decoded images, and they stay loaded after the editor that decoded them is gone.
// Each starts null; every painter checks its image and falls back when one is missing.
static juce::Image hardwarePartsSheet;
static juce::Image realisticBottomPanel;
static juce::Image realisticPilotLight;
static juce::Image realisticKnobLarge;
static juce::Image realisticSwitchFrequency;
static juce::Image realisticSwitchOversampling;
static juce::Image realisticVuMeter;
static juce::Image realisticVuMeterAlt;
static juce::Image realisticVuMeterReference;
static juce::Image tavoKnobBodyNoMarker;
static juce::Image capKnobImage;
static juce::Image chickenheadFilmstrip;
static juce::Image lampRingFilmstrip;

namespace
{
struct ArtworkSlot
{
    const char* resourceName;
    juce::Image& image;
};

// Looked up by name at run time, so a build without some (or any) of the pictures still
// links and simply draws the fallbacks.
ArtworkSlot artworkSlots[] = {
    { "hardwareparts_png", hardwarePartsSheet },
    { "realistic_bottom_panel_png", realisticBottomPanel },
    { "realistic_pilot_light_png", realisticPilotLight },
    { "realistic_knob_large_png", realisticKnobLarge },
    { "realistic_switch_frequency_png", realisticSwitchFrequency },
    { "realistic_switch_oversampling_png", realisticSwitchOversampling },
    { "realistic_vu_meter_png", realisticVuMeter },
    { "realistic_vu_meter_alt_png", realisticVuMeterAlt },
    { "realistic_vu_meter_reference_png", realisticVuMeterReference },
    { "tavo_knob_body_no_marker_png", tavoKnobBodyNoMarker },
    { "cap_knob_png", capKnobImage },
    { "chickenhead_filmstrip_png", chickenheadFilmstrip },
    { "lamp_ring_filmstrip_png", lampRingFilmstrip },
};

// Bumped by every change of a slot; see generation().
juce::uint32 artworkGeneration = 0;

ArtworkSlot* findSlot (const juce::String& resourceName)
{
    for (auto& slot : artworkSlots)
        if (resourceName == slot.resourceName)
            return &slot;

    return nullptr;
}

//==============================================================================
// Palette.
const juce::Colour hardwareInk { 0xff1a1916 };
const juce::Colour hardwareRed { 0xffc13825 };
const juce::Colour hardwareAmber { 0xffe6862a };
const juce::Colour accentGold { 0xffd9b057 };

// Every drawn pointer line except the vector knob's.
const juce::Colour pointerCream { 0xebeadda4 };

const juce::Colour faceplateBackground { 0xff040505 };
const juce::Colour captionTextColour { 0xd1cfc292 };
const juce::Colour captionShadow { 0xd1000000 };
const juce::Colour legendText { 0xe0cfc292 };
const juce::Colour legendShadow { 0xc7000000 };

//==============================================================================
// Geometry. The editor is drawn on a 1536 x 244 canvas. The child rectangles are kept in the
// coordinates of the full-rack drawing they were measured on, where this unit starts at y 557.
constexpr float designWidth = 1536.0f;
constexpr float designHeight = 244.0f;
constexpr float rackTop = 557.0f;

const juce::Rectangle<float> lowerRackInputKnobBounds { 106.0f, 618.0f, 102.0f, 102.0f };
const juce::Rectangle<float> lowerRackOutputKnobBounds { 1324.0f, 618.0f, 102.0f, 102.0f };
const juce::Rectangle<float> lowerRackInputVuBounds { 364.0f, 578.0f, 258.0f, 164.0f };
const juce::Rectangle<float> lowerRackOutputVuBounds { 908.0f, 578.0f, 258.0f, 164.0f };
const juce::Rectangle<float> lowerRackOversamplingBounds { 723.0f, 625.0f, 90.0f, 90.0f };
const juce::Rectangle<float> lowerRackPowerLampBounds { 274.0f, 659.0f, 24.0f, 31.0f };

juce::Rectangle<float> toCanvas (juce::Rectangle<float> rackBounds) noexcept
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

CanvasTransform canvasTransform (int width, int height) noexcept
{
    const auto w = (float) width;
    const auto h = (float) height;
    const auto s = std::min (w / designWidth, h / designHeight);
    return { s, (w - designWidth * s) / 2.0f, (h - designHeight * s) / 2.0f };
}

//==============================================================================
juce::Colour blackAlpha (juce::uint8 alpha) { return juce::Colours::black.withAlpha (alpha); }
juce::Colour whiteAlpha (juce::uint8 alpha) { return juce::Colours::white.withAlpha (alpha); }

// Shrinks a rectangle by t on every side; sizes never go below zero.
juce::Rectangle<float> inset (juce::Rectangle<float> r, float dx, float dy) noexcept
{
    return { r.getX() + dx, r.getY() + dy, std::max (r.getWidth() - 2.0f * dx, 0.0f),
             std::max (r.getHeight() - 2.0f * dy, 0.0f) };
}

juce::Rectangle<float> inset (juce::Rectangle<float> r, float t) noexcept { return inset (r, t, t); }

juce::Point<float> polar (juce::Point<float> centre, float distance, float angle) noexcept
{
    return { centre.x + distance * std::cos (angle), centre.y + distance * std::sin (angle) };
}

void drawPointerLine (juce::Graphics& g, juce::Point<float> centre, float inner, float outer, float angle,
                      float thickness, juce::Colour colour)
{
    g.setColour (colour);
    g.drawLine ({ polar (centre, inner, angle), polar (centre, outer, angle) }, thickness);
}

void drawImageStretched (juce::Graphics& g, const juce::Image& image, juce::Rectangle<int> area)
{
    if (image.isValid() && ! area.isEmpty())
        g.drawImageWithin (image, area.getX(), area.getY(), area.getWidth(), area.getHeight(),
                           juce::RectanglePlacement::stretchToFit);
}

void drawImageFittedUnscaled (juce::Graphics& g, const juce::Image& image, juce::Rectangle<int> area)
{
    if (image.isValid() && ! area.isEmpty())
        g.drawImageWithin (image, area.getX(), area.getY(), area.getWidth(), area.getHeight(),
                           juce::RectanglePlacement::centred | juce::RectanglePlacement::onlyReduceInSize);
}

// Paints over the white pointer printed in the lower-left sector of the cap image, so that
// only the drawn pointer line shows the value.
void drawCapMarkerMask (juce::Graphics& g, juce::Rectangle<float> knobBox, juce::Point<float> c, float r)
{
    const juce::Graphics::ScopedSaveState state (g);

    juce::Path clip;
    clip.addEllipse (inset (knobBox, 0.03f * r));
    g.reduceClipRegion (clip);

    juce::Path wedge;
    wedge.addPieSegment (c.x - 0.98f * r, c.y - 0.98f * r, 1.96f * r, 1.96f * r, 3.577925f, 4.2586036f, 0.36f / 0.98f);

    juce::ColourGradient shade (juce::Colour (0xff3a3835), c.x - 0.45f * r, c.y + 0.2f * r,
                                juce::Colour (0xff161616), c.x + 0.2f * r, c.y + 0.62f * r, true);
    shade.addColour (0.55, juce::Colour (0xff242424));
    g.setGradientFill (shade);
    g.fillPath (wedge);
}

void drawKnobShadows (juce::Graphics& g, juce::Rectangle<float> knobBox, float r)
{
    const auto c = knobBox.getCentre();
    const auto s = juce::Rectangle<float> (1.54f * r, 1.46f * r).withCentre (c).translated (0.05f * r, 0.08f * r);

    g.setColour (blackAlpha (0xb2));
    g.fillEllipse (s);
    g.setColour (blackAlpha (0xc7));
    g.fillEllipse (inset (s, 0.08f * r));
    g.setColour (blackAlpha (0xd1));
    g.fillEllipse (inset (knobBox, 0.04f * r));
    g.setColour (blackAlpha (0xe0));
    g.fillEllipse (inset (knobBox, 0.13f * r));
}

// Used for every rotary control once the large knob photograph is missing: the knob part of
// the parts sheet with a drawn pointer, or a complete vector knob.
void drawAtlasOrVectorKnob (juce::Graphics& g, int x, int y, int width, int height, float angle, juce::Slider& slider)
{
    const juce::Rectangle<float> area ((float) x + 4.0f, (float) y + 4.0f, (float) std::max (width - 8, 0),
                                       (float) std::max (height - 8, 0));
    const auto D = std::min (area.getWidth(), area.getHeight());
    const auto R = D / 2.0f;
    const auto c = area.getCentre();
    const juce::Rectangle<float> q (c.x - R, c.y - R, D, D);

    if (hardwarePartsSheet.isValid())
    {
        drawAtlasPart (g, { q.getX() - 0.3f * R, q.getY() - 0.3f * R, D + 0.6f * R, D + 0.6f * R }, { 44, 532, 166, 142 }, 1.0f);
        drawPointerLine (g, c, 0.13f * R, 0.78f * R, angle, std::max (0.04f * R, 2.0f), pointerCream);
        return;
    }

    g.setColour (blackAlpha (0x66));
    g.fillEllipse (q.getX() + 0.08f * R, q.getY() + 0.12f * R, D, D);

    const juce::Point<float> p (q.getX() + 0.02f * R, q.getY() + 0.02f * R);
    const auto D2 = std::max (D - 0.04f * R, 0.0f);
    g.setGradientFill (juce::ColourGradient (juce::Colour (0xff58564b), p, juce::Colour (0xff040505), p + juce::Point<float> (D2, D2), true));
    g.fillEllipse (p.x, p.y, D2, D2);
    g.setColour (blackAlpha (0xa6));
    g.drawEllipse (p.x, p.y, D2, D2, std::max (0.035f * R, 1.4f));

    // Knurling: dark and light dots alternating around the skirt, the first (dark) at 3 o'clock.
    const auto dot = 0.21f * R;
    for (int i = 0; i < 22; ++i)
    {
        const auto phi = (float) i * juce::MathConstants<float>::twoPi / 22.0f;
        const auto centre = polar (c, 0.79f * R, phi);
        g.setColour (i % 2 == 0 ? blackAlpha (0x57) : whiteAlpha (0x0e));
        g.fillEllipse (centre.x - dot / 2.0f, centre.y - dot / 2.0f, dot, dot);
    }

    const juce::Point<float> u (q.getX() + 0.18f * R, q.getY() + 0.18f * R);
    const auto D3 = std::max (D - 0.36f * R, 0.0f);
    g.setGradientFill (juce::ColourGradient (juce::Colour (0xff2c2b26), u, juce::Colour (0xff070808), u + juce::Point<float> (D3, D3), true));
    g.fillEllipse (u.x, u.y, D3, D3);
    g.setColour (blackAlpha (0x80));
    g.drawEllipse (u.x, u.y, D3, D3, std::max (0.025f * R, 1.0f));

    const auto e = std::max (D3 - 0.32f * R, 0.0f);
    g.setColour (whiteAlpha (0x09));
    g.fillEllipse (u.x + 0.16f * R, u.y + 0.16f * R, e, e);

    drawPointerLine (g, c, 0.12f * R, 0.82f * R, angle, std::max (0.045f * R, 2.0f),
                     slider.findColour (juce::Slider::thumbColourId).withAlpha ((juce::uint8) 0xeb));

    const auto w2 = std::max (D3 - 0.4f * R, 0.0f);
    const auto h2 = std::max (w2 - 0.55f * D3, 0.0f);
    g.setColour (whiteAlpha (0x1c));
    g.fillEllipse (u.x + 0.2f * R, u.y + 0.2f * R, w2, h2);

    const auto D4 = std::max (D2 - 0.16f * R, 0.0f);
    g.setColour (juce::Colour (0x33b88839));
    g.drawEllipse (q.getX() + 0.1f * R, q.getY() + 0.1f * R, D4, D4, std::max (0.018f * R, 1.0f));
}

//==============================================================================
// VU needle: shadow, red needle, pivot cap and its ring.
void drawVuNeedle (juce::Graphics& g, juce::Point<float> pivot, float length, float angle)
{
    const auto tip = polar (pivot, length, angle);
    const juce::Point<float> shadowOffset (1.0f, 1.0f);

    g.setColour (blackAlpha (0x3d));
    g.drawLine ({ pivot + shadowOffset, tip + shadowOffset }, 2.2f);
    g.setColour (hardwareRed.withAlpha ((juce::uint8) 0xeb));
    g.drawLine ({ pivot, tip }, 1.35f);
    g.setColour (juce::Colour (0xf5121212));
    g.fillEllipse (pivot.x - 4.5f, pivot.y - 4.5f, 9.0f, 9.0f);
    g.setColour (whiteAlpha (0x1a));
    g.drawEllipse (pivot.x - 4.0f, pivot.y - 4.0f, 8.0f, 8.0f, 0.7f);
}

// Needle travel as a proportion: readings above full scale pin the needle at the right end,
// negative (or nonsense) readings at rest.
float needleProportion (float level) noexcept
{
    if (! (level > 0.0f))
        return 0.0f;

    return std::min (level, 1.0f);
}

constexpr float faceNeedleStart = 3.6302848f, faceNeedleSpan = 1.9896755f;
constexpr float photoNeedleStart = 4.049164f, photoNeedleSpan = 1.5358896f;
constexpr float vectorNeedleStart = 3.7102847f, vectorNeedleSpan = 1.8296757f;

// Where the photographed meter (the fallback face) sits in a w x h meter: as large as fits,
// centred, at the photograph's proportions.
juce::Rectangle<float> vuPhotoArea (float w, float h)
{
    const auto& photo = realisticVuMeterReference;
    juce::Rectangle<float> area (0.01f * w, 0.01f * h, 0.98f * w, 0.98f * h);

    if (area.getWidth() > 0.0f && area.getHeight() > 0.0f && photo.getWidth() >= 1 && photo.getHeight() >= 1)
    {
        const auto scale = std::min (area.getWidth() / (float) photo.getWidth(), area.getHeight() / (float) photo.getHeight());
        area = juce::Rectangle<float> ((float) photo.getWidth() * scale, (float) photo.getHeight() * scale)
                   .withCentre (area.getCentre());
    }

    return area;
}

// Layout of the vector meter's paper face.
struct VuVectorFace
{
    juce::Rectangle<float> face;
    float band, ax, aw, top, bottom;
    juce::Point<float> pivot;
    float radius;
};

VuVectorFace vuVectorFace (float w, float h)
{
    VuVectorFace v;
    v.face = { 0.055f * w, 0.15f * h, std::max (0.89f * w, 0.0f), std::max (0.70f * h, 0.0f) };
    v.band = std::min (v.face.getHeight(), 0.16f * h);
    v.ax = v.face.getX() + 0.065f * w;
    v.aw = std::max (v.face.getWidth() - 0.13f * w, 0.0f);
    v.top = v.face.getY() + v.band;
    v.bottom = v.top + std::max (std::max (v.face.getHeight() - v.band, 0.0f) - 0.11f * h, 0.0f);
    // The pivot lies below the visible face, so only the upper part of the arc shows.
    v.pivot = { v.ax + 0.5f * v.aw, v.bottom + 0.28f * h };
    v.radius = 0.58f * v.aw;
    return v;
}

// The needle of a w x h meter at a travel (0...1), for whichever face the artwork at hand
// gives: it runs from `from` to `to` units out of the pivot. The meter draws it from here and
// the editor repaints the area it covers, so the two always agree.
struct VuNeedleLine
{
    juce::Point<float> pivot;
    float from, to, angle;
};

VuNeedleLine vuNeedleLine (float w, float h, float travel)
{
    if (realisticVuMeter.isValid())
    {
        const juce::Rectangle<float> bezel (0.02f * w, 0.05f * h, std::max (0.96f * w, 0.0f), std::max (0.90f * h, 0.0f));
        const auto window = inset (bezel, 0.055f * bezel.getWidth(), 0.09f * bezel.getHeight());
        // Reference points of the face artwork: pivot at (0.5, 0.9), needle 0.39 x 0.98 of the width.
        const juce::Point<float> pivot (window.getX() + 0.5f * window.getWidth(), window.getY() + 0.9f * window.getHeight());
        return { pivot, 0.0f, 0.39f * 0.98f * window.getWidth(), faceNeedleStart + travel * faceNeedleSpan };
    }

    if (realisticVuMeterReference.isValid())
    {
        const auto area = vuPhotoArea (w, h);
        const juce::Point<float> pivot (area.getX() + 0.5f * area.getWidth(), area.getY() + 0.78f * area.getHeight());
        return { pivot, 0.362f * 0.19f * area.getWidth(), 0.362f * 0.96f * area.getWidth(), photoNeedleStart + travel * photoNeedleSpan };
    }

    if (hardwarePartsSheet.isValid())
        return { { 0.5f * w, 0.9f * h }, 0.0f, 0.39f * 0.98f * w, faceNeedleStart + travel * faceNeedleSpan };

    const auto v = vuVectorFace (w, h);
    return { v.pivot, 0.0f, 0.98f * v.radius, vectorNeedleStart + travel * vectorNeedleSpan };
}

//==============================================================================
// Accessibility and keyboard.

// Title and description are what a screen reader announces; the order is the control's place
// on the faceplate from left to right. Screen readers walk every control in that order, the
// Tab key only those that take the keyboard focus (the meters do not).
void describe (juce::Component& c, const juce::String& title, const juce::String& description, int faceplateOrder)
{
    c.setTitle (title);
    c.setDescription (description);
    c.setExplicitFocusOrder (faceplateOrder);
}

// A control that can be operated from the keyboard. A click does not give it the focus: the
// focus ring then appears only for people who work from the keyboard, and a mouse user sees
// the faceplate exactly as it always was.
void takesKeyboardFocus (juce::Component& c)
{
    c.setWantsKeyboardFocus (true);
    c.setMouseClickGrabsKeyboardFocus (false);
}

// Key steps: fine trims on the arrows, larger moves on Page Up/Down. The switch moves one
// position per arrow press and two per page.
constexpr double trimArrowStepDb = 0.5;
constexpr double trimPageStepDb = 3.0;
constexpr double switchArrowStep = 1.0;
constexpr double switchPageStep = 2.0;

// Focus ring radii in canvas units: between each control's body and its printed scale or
// legend.
constexpr float trimFocusRingRadius = 47.0f;
constexpr float switchFocusRingRadius = 30.0f;
constexpr float lampFocusRingRadius = 22.0f;

// A thin ring in the legend's cream over its own engraved shadow, like the printed scale.
void drawFocusRing (juce::Graphics& g, juce::Rectangle<float> circle)
{
    g.setColour (legendShadow);
    g.drawEllipse (circle.translated (0.0f, 1.1f), 1.5f);
    g.setColour (legendText.withMultipliedAlpha (0.85f));
    g.drawEllipse (circle, 1.5f);
}

// The meter's reading as a screen reader gives it: whole dB VU over the printed scale (full
// deflection is 0 VU, the needle follows the linear level), and the pinned ends in words.
// Hyphen-minus as in the host's own parameter texts.
juce::String vuReadingText (float level)
{
    const auto db = level > 0.0f ? 20.0f * std::log10 (level) : -1000.0f;

    if (db < -20.0f)
        return "below -20 dB VU";

    if (juce::roundToInt (db) > 0)
        return "above 0 dB VU";

    return juce::String (juce::roundToInt (db)) + " dB VU";
}

void drawTextPair (juce::Graphics& g, const juce::String& text, juce::Rectangle<float> area, float height,
                   float tracking, float shadowDrop, juce::Colour shadow, juce::Colour colour)
{
    drawTrackedText (g, text, area.translated (0.0f, shadowDrop), height, juce::Justification::centred, shadow, tracking);
    drawTrackedText (g, text, area, height, juce::Justification::centred, colour, tracking);
}
} // namespace

//==============================================================================
namespace tavo::editorArtwork
{
const juce::StringArray& resourceNames()
{
    static const juce::StringArray names = []
    {
        juce::StringArray result;
        for (const auto& slot : artworkSlots)
            result.add (slot.resourceName);
        return result;
    }();
    return names;
}

void loadAll()
{
    ++artworkGeneration;

    for (auto& slot : artworkSlots)
    {
        int size = 0;
        const auto* data = BinaryData::getNamedResource (slot.resourceName, size);
        slot.image = (data != nullptr && size > 0) ? juce::ImageFileFormat::loadFrom (data, (size_t) size) : juce::Image();
    }
}

juce::Image getImage (const juce::String& resourceName)
{
    if (auto* slot = findSlot (resourceName))
        return slot->image;

    return {};
}

bool setImage (const juce::String& resourceName, const juce::Image& image)
{
    if (auto* slot = findSlot (resourceName))
    {
        slot->image = image;
        ++artworkGeneration;
        return true;
    }

    return false;
}

juce::uint32 generation() noexcept
{
    return artworkGeneration;
}

void drawRealisticAssetFitted (juce::Graphics& g, const juce::Image& image, juce::Rectangle<float> area, float opacity)
{
    if (! image.isValid())
        return;

    const juce::Graphics::ScopedSaveState state (g);
    g.setOpacity (opacity);
    drawImageFittedUnscaled (g, image, area.toNearestInt());
}

void drawAtlasPart (juce::Graphics& g, juce::Rectangle<float> area, juce::Rectangle<int> source, float opacity)
{
    if (! hardwarePartsSheet.isValid())
        return;

    const juce::Graphics::ScopedSaveState state (g);
    g.setOpacity (opacity);

    // A view on the sheet's pixels, not a copy.
    const auto part = hardwarePartsSheet.getClippedImage (source);

    if (part.isValid())
        drawImageStretched (g, part, area.toNearestInt());
}

void drawVuPivotMask (juce::Graphics& g, juce::Rectangle<float> r)
{
    const juce::Graphics::ScopedSaveState state (g);
    g.reduceClipRegion (r.toNearestInt());

    const auto ew = 0.22f * r.getWidth();
    const auto eh = 0.22f * r.getHeight();
    const juce::Rectangle<float> e (r.getCentreX() - ew / 2.0f, r.getBottom() - 0.34f * eh, ew, eh);

    g.setColour (juce::Colour (0xfa080808));
    g.fillEllipse (e);
    g.setColour (blackAlpha (0xb2));
    g.drawEllipse (e, 1.2f);
    g.setColour (whiteAlpha (0x14));
    g.drawEllipse (inset (e, 1.6f), 0.8f);
}

void drawFilmstripFrame (juce::Graphics& g, const juce::Image& strip, float proportion, juce::Rectangle<float> area)
{
    constexpr int numFrames = 128;

    if (! strip.isValid() || strip.getHeight() < numFrames)
        return;

    const auto frameHeight = strip.getHeight() / numFrames;
    const auto index = juce::jlimit (0, numFrames - 1, juce::roundToInt (proportion * (float) (numFrames - 1)));
    const auto frame = strip.getClippedImage ({ 0, index * frameHeight, strip.getWidth(), frameHeight });

    if (! frame.isValid())
        return;

    const juce::Graphics::ScopedSaveState state (g);
    g.setOpacity (1.0f);
    drawImageFittedUnscaled (g, frame, area.toNearestInt());
}

void drawTrackedText (juce::Graphics& g, const juce::String& text, juce::Rectangle<float> area, float fontHeight,
                      juce::Justification justification, juce::Colour colour, float tracking)
{
    if (text.isEmpty())
        return;

    const auto h = fontHeight;
    const auto advanceOf = [h] (juce::juce_wchar ch) { return (ch == ' ' ? 0.34f : 0.56f) * h; };

    float totalWidth = 0.0f;
    int numChars = 0;
    for (auto p = text.getCharPointer(); ! p.isEmpty();)
    {
        totalWidth += advanceOf (p.getAndAdvance());
        ++numChars;
    }
    totalWidth += tracking * (float) (numChars - 1);

    auto x = area.getX() + area.getWidth() / 2.0f - totalWidth / 2.0f;
    if (justification.testFlags (juce::Justification::left))
        x = area.getX();
    else if (justification.testFlags (juce::Justification::right))
        x = area.getRight() - totalWidth;

    const auto y = area.getY() + area.getHeight() / 2.0f - 0.58f * h;

    const juce::Graphics::ScopedSaveState state (g);
    g.setFont (tavo::makeFont (h, false));
    g.setColour (colour);

    for (auto p = text.getCharPointer(); ! p.isEmpty();)
    {
        const auto ch = p.getAndAdvance();
        const auto step = advanceOf (ch) + tracking;
        // The glyph sits at the left of its box, so the box width does not move it; it only has
        // to hold the whole glyph. JUCE 8 lays a line out with the box as its wrap width and
        // drops whatever wraps, JUCE 7 lets a glyph overhang by a pixel: a box as narrow as the
        // step lost the plus of "+18" (0.84 em wide) on JUCE 8. No glyph of the face is wider
        // than a whole font height.
        const auto boxWidth = step + h;
        g.drawText (juce::String::charToString (ch), juce::Rectangle<float> (x, y, boxWidth, 1.45f * h),
                    juce::Justification::centredLeft, false);
        x += step;
    }
}

void drawGainTrimScale (juce::Graphics& g, juce::Rectangle<float> area)
{
    const auto c = area.getCentre();
    const auto R = std::min (area.getWidth(), area.getHeight()) / 2.0f + 2.0f;

    for (int i = 0; i <= 10; ++i)
    {
        const auto a = (float) i / 10.0f * 4.1887903f + 2.6179938f;
        const auto p = polar (c, R, a);
        const auto d = (i == 0 || i == 5 || i == 10) ? 4.6f : 3.2f;

        g.setColour (juce::Colour (0x8c000000));
        g.fillEllipse (p.x - d / 2.0f, p.y - d / 2.0f + 1.0f, d, d);
        g.setColour (legendText);
        g.fillEllipse (p.x - d / 2.0f, p.y - d / 2.0f, d, d);
    }

    const auto label = [&g] (const char* text, juce::Rectangle<float> box)
    { drawTextPair (g, text, box, 12.0f, 0.9f, 1.1f, legendShadow, legendText); };

    label ("0", { c.x - 14.0f, c.y - R - 13.0f, 28.0f, 16.0f });
    label ("-18", { c.x - R - 20.0f, c.y + R - 14.0f, 40.0f, 16.0f });
    label ("+18", { c.x + R - 20.0f, c.y + R - 14.0f, 40.0f, 16.0f });
    label ("dB", { c.x - 14.0f, area.getBottom() - 9.0f, 28.0f, 16.0f });
}
} // namespace tavo::editorArtwork

//==============================================================================
void TavoSchematicPluginAudioProcessorEditor::TavoLookAndFeel::drawButtonBackground (juce::Graphics& g, juce::Button& button,
                                                                                    const juce::Colour&,
                                                                                    bool shouldDrawButtonAsHighlighted,
                                                                                    bool shouldDrawButtonAsDown)
{
    const juce::Rectangle<float> b (0.5f, 0.5f, (float) std::max (button.getWidth() - 1, 0),
                                    (float) std::max (button.getHeight() - 1, 0));

    auto base = button.findColour (juce::TextButton::buttonColourId);
    if (shouldDrawButtonAsDown)
        base = base.darker (0.18f);
    else if (shouldDrawButtonAsHighlighted)
        base = base.brighter (0.08f);

    g.setColour (base);
    g.fillRoundedRectangle (b, 5.0f);
    g.setColour (button.findColour (juce::TextButton::buttonOnColourId));
    g.drawRoundedRectangle (b, 5.0f, 1.0f);
}

void TavoSchematicPluginAudioProcessorEditor::TavoLookAndFeel::drawButtonText (juce::Graphics& g, juce::TextButton& button,
                                                                              bool, bool)
{
    g.setColour (button.findColour (button.getToggleState() ? juce::TextButton::textColourOnId
                                                            : juce::TextButton::textColourOffId));
    g.setFont (tavo::makeFont (8.2f, true));
    g.drawText (button.getButtonText(), button.getLocalBounds(), juce::Justification::centred, false);
}

void TavoSchematicPluginAudioProcessorEditor::TavoLookAndFeel::drawRotarySlider (juce::Graphics& g, int x, int y, int width,
                                                                                int height, float sliderPosProportional,
                                                                                float rotaryStartAngle, float rotaryEndAngle,
                                                                                juce::Slider& slider)
{
    // Any clip set below stays in force for the rest of this control only.
    const juce::Graphics::ScopedSaveState state (g);

    const auto angle = rotaryStartAngle + sliderPosProportional * (rotaryEndAngle - rotaryStartAngle);

    if (! realisticKnobLarge.isValid())
    {
        drawAtlasOrVectorKnob (g, x, y, width, height, angle, slider);
        return;
    }

    const bool isSwitch = slider.getName() == "oversampling-switch";

    const juce::Rectangle<float> b0 ((float) x + 1.0f, (float) y + 1.0f, (float) std::max (width - 2, 0),
                                     (float) std::max (height - 2, 0));
    const auto b1 = isSwitch ? inset (b0, 4.0f) : inset (b0, 0.085f * b0.getWidth(), 0.085f * b0.getHeight());
    // The photographed knobs sit slightly right of and below the centre of their box.
    const auto kb = isSwitch ? b1.translated (0.008f * b1.getWidth(), 0.010f * b1.getHeight())
                             : b1.translated (0.010f * b1.getWidth(), 0.018f * b1.getHeight());
    const auto r = std::min (kb.getWidth(), kb.getHeight()) / 2.0f;
    const auto c = kb.getCentre();

    if (isSwitch)
    {
        const auto d = 1.12f * r;
        const auto t = c - juce::Point<float> (d / 2.0f, d / 2.0f);

        g.setColour (blackAlpha (0x94));
        g.fillEllipse (t.x + 4.0f, t.y + 6.0f, d, d);
        g.setGradientFill (juce::ColourGradient (juce::Colour (0xff3e3d36), t, juce::Colour (0xff050606),
                                                 t + juce::Point<float> (d, d), true));
        g.fillEllipse (t.x, t.y, d, d);
        g.setColour (blackAlpha (0xc7));
        g.drawEllipse (t.x, t.y, d, d, 2.0f);

        const auto leverArea = juce::Rectangle<float> (r, 1.22f * r).withCentre (c);

        if (lampRingFilmstrip.isValid())
        {
            drawFilmstripFrame (g, lampRingFilmstrip, sliderPosProportional, leverArea);
            return;
        }

        const auto& lever = realisticSwitchFrequency.isValid() ? realisticSwitchFrequency : realisticSwitchOversampling;
        {
            // The lever is photographed pointing up; turn it onto the control angle.
            const juce::Graphics::ScopedSaveState rotated (g);
            g.addTransform (juce::AffineTransform::rotation (angle + juce::MathConstants<float>::halfPi, c.x, c.y));
            drawRealisticAssetFitted (g, lever, leverArea, 1.0f);
        }

        drawPointerLine (g, c, 0.04f * r, 0.70f * r, angle, std::max (0.035f * r, 2.0f), pointerCream);
        return;
    }

    if (lampRingFilmstrip.isValid())
    {
        drawFilmstripFrame (g, lampRingFilmstrip, sliderPosProportional, kb);
        return;
    }

    if (chickenheadFilmstrip.isValid())
    {
        drawFilmstripFrame (g, chickenheadFilmstrip, sliderPosProportional, kb);
        return;
    }

    const auto clipToKnob = [&]
    {
        juce::Path clip;
        clip.addEllipse (inset (kb, 0.03f * r));
        g.reduceClipRegion (clip);
    };

    if (capKnobImage.isValid())
    {
        clipToKnob();
        drawRealisticAssetFitted (g, capKnobImage, kb, 1.0f);
        drawCapMarkerMask (g, kb, c, r);
    }
    else if (tavoKnobBodyNoMarker.isValid())
    {
        clipToKnob();
        drawRealisticAssetFitted (g, tavoKnobBodyNoMarker, kb, 1.0f);
    }
    else
    {
        drawKnobShadows (g, kb, r);
    }

    // The body is drawn a second time so that its soft, half-transparent rim builds up to a
    // solid edge.
    if (capKnobImage.isValid())
    {
        drawRealisticAssetFitted (g, capKnobImage, kb, 1.0f);
        drawCapMarkerMask (g, kb, c, r);
    }
    else if (tavoKnobBodyNoMarker.isValid())
    {
        drawRealisticAssetFitted (g, tavoKnobBodyNoMarker, kb, 1.0f);
    }
    else
    {
        drawRealisticAssetFitted (g, realisticKnobLarge, kb, 1.0f);
    }

    drawPointerLine (g, c, 0.12f * r, 0.72f * r, angle, std::max (0.035f * r, 2.0f), pointerCream);
}

//==============================================================================
TavoSchematicPluginAudioProcessorEditor::VintageVuMeter::VintageVuMeter (const juce::String& captionText)
    : caption (captionText)
{
}

TavoSchematicPluginAudioProcessorEditor::VintageVuMeter::~VintageVuMeter() = default;

std::unique_ptr<juce::AccessibilityHandler> TavoSchematicPluginAudioProcessorEditor::VintageVuMeter::createAccessibilityHandler()
{
    // Read when asked, never announced on its own: a reading that changes thirty times a
    // second would drown everything else the screen reader says.
    struct Reading : juce::AccessibilityTextValueInterface
    {
        explicit Reading (const VintageVuMeter& m) : meter (m) {}
        bool isReadOnly() const override { return true; }
        juce::String getCurrentValueAsString() const override { return vuReadingText (meter.level); }
        void setValueAsString (const juce::String&) override {}
        const VintageVuMeter& meter;
    };

    // Toolkits without a level-meter role show a meter as a progress bar; so does JUCE here.
    return std::make_unique<juce::AccessibilityHandler> (*this, juce::AccessibilityRole::progressBar, juce::AccessibilityActions{},
                                                         juce::AccessibilityHandler::Interfaces { std::make_unique<Reading> (*this) });
}

void TavoSchematicPluginAudioProcessorEditor::VintageVuMeter::paint (juce::Graphics& g)
{
    // Inside the editor the face normally comes with the editor's cached faceplate, painted
    // just before; the meter then adds only what moves.
    const auto* editor = findParentComponentOfClass<TavoSchematicPluginAudioProcessorEditor>();
    paintParts (g, editor == nullptr || ! editor->meterFacesInLayer, true);
}

juce::Rectangle<int> TavoSchematicPluginAudioProcessorEditor::VintageVuMeter::needleArea (float forLevel) const
{
    const auto n = vuNeedleLine ((float) getWidth(), (float) getHeight(), needleProportion (forLevel));
    // The pivot cap is 9 units across and the shadow lies a unit off a 2.2 wide line; the
    // margin also takes the anti-aliased edge at any pixel scale.
    const juce::Rectangle<float> line (n.pivot, polar (n.pivot, n.to, n.angle));
    return line.expanded (6.0f).getSmallestIntegerContainer().getIntersection (getLocalBounds());
}

void TavoSchematicPluginAudioProcessorEditor::VintageVuMeter::paintParts (juce::Graphics& g, bool withFace, bool withNeedle)
{
    const auto w = (float) getWidth();
    const auto h = (float) getHeight();
    const auto needle = vuNeedleLine (w, h, needleProportion (level));

    if (realisticVuMeter.isValid())
    {
        const juce::Rectangle<float> bezel (0.02f * w, 0.05f * h, std::max (0.96f * w, 0.0f), std::max (0.90f * h, 0.0f));
        const auto k = 0.12f * bezel.getHeight();
        const auto window = inset (bezel, 0.055f * bezel.getWidth(), 0.09f * bezel.getHeight());

        if (withFace)
        {
            g.setColour (blackAlpha (0x7a));
            g.fillRoundedRectangle (bezel.translated (2.5f, 3.5f), 1.05f * k);

            g.setGradientFill (juce::ColourGradient (juce::Colour (0xff36322c), bezel.getTopLeft(),
                                                     juce::Colour (0xff080808), bezel.getBottomRight(), true));
            g.fillRoundedRectangle (bezel, k);
            g.setColour (whiteAlpha (0x14));
            g.drawRoundedRectangle (inset (bezel, 0.8f), k, 1.1f);

            const auto recess = inset (bezel, 0.016f * bezel.getWidth(), 0.028f * bezel.getHeight());
            g.setGradientFill (juce::ColourGradient (juce::Colour (0xff0f0e0d), recess.getTopLeft(),
                                                     juce::Colour (0xff020202), recess.getBottomRight(), true));
            g.fillRoundedRectangle (recess, 0.82f * k);

            const auto& face = (caption == "OUTPUT" && realisticVuMeterAlt.isValid()) ? realisticVuMeterAlt : realisticVuMeter;
            const juce::Graphics::ScopedSaveState state (g);
            g.setOpacity (1.0f);
            drawImageStretched (g, face, window.toNearestInt());
        }

        if (withNeedle)
        {
            drawVuNeedle (g, needle.pivot, needle.to, needle.angle);
            drawVuPivotMask (g, window);

            g.setColour (blackAlpha (0xad));
            g.drawRoundedRectangle (inset (bezel, 1.0f), k, 1.6f);
        }
        return;
    }

    if (realisticVuMeterReference.isValid())
    {
        const auto area = vuPhotoArea (w, h);

        if (withFace)
        {
            const juce::Graphics::ScopedSaveState state (g);
            g.setOpacity (1.0f);
            drawImageStretched (g, realisticVuMeterReference, area.toNearestInt());
        }

        if (withNeedle)
        {
            const juce::Graphics::ScopedSaveState state (g);
            g.reduceClipRegion (juce::roundToInt (area.getX() + 0.075f * area.getWidth()),
                                juce::roundToInt (area.getY() + 0.16f * area.getHeight()),
                                juce::roundToInt (0.85f * area.getWidth()),
                                juce::roundToInt (std::max (0.68f * area.getHeight() - 0.17f * area.getHeight(), 0.0f)));

            const auto from = polar (needle.pivot, needle.from, needle.angle);
            const auto to = polar (needle.pivot, needle.to, needle.angle);
            const juce::Point<float> shadowOffset (1.0f, 1.0f);

            g.setColour (blackAlpha (0x3d));
            g.drawLine ({ from + shadowOffset, to + shadowOffset }, 2.2f);
            g.setColour (hardwareRed.withAlpha ((juce::uint8) 0xeb));
            g.drawLine ({ from, to }, 1.35f);
        }
        return;
    }

    if (hardwarePartsSheet.isValid())
    {
        if (withFace)
            drawAtlasPart (g, { 0.0f, 0.0f, w, h }, { 762, 532, 280, 140 }, 1.0f);

        if (withNeedle)
        {
            drawVuNeedle (g, needle.pivot, needle.to, needle.angle);
            drawVuPivotMask (g, { 0.0f, 0.0f, w, h });
        }
        return;
    }

    // Vector meter.
    const auto k = 0.075f * h;
    const auto v = vuVectorFace (w, h);

    if (withFace)
    {
        g.setColour (blackAlpha (0x85));
        g.fillRoundedRectangle (4.0f, 5.0f, w, h, k);
        g.setGradientFill (juce::ColourGradient (juce::Colour (0xff323027), 0.0f, 0.0f, juce::Colour (0xff030404), w, h, true));
        g.fillRoundedRectangle (0.0f, 0.0f, w, h, k);
        g.setColour (blackAlpha (0xd1));
        g.drawRoundedRectangle (0.0f, 0.0f, w, h, k, 0.035f * h);

        const auto face = v.face;
        juce::ColourGradient paper (juce::Colour (0xffebdaa5), face.getCentreX(), face.getY(),
                                    juce::Colour (0xff8e764c), face.getCentreX(), face.getBottom(), false);
        paper.addColour (0.5, juce::Colour (0xffd2b87c));
        g.setGradientFill (paper);
        g.fillRoundedRectangle (face, 0.45f * k);
        g.setColour (blackAlpha (0x7a));
        g.drawRoundedRectangle (face, 0.45f * k, 1.3f);

        const auto ink = hardwareInk.withAlpha ((juce::uint8) 0xb8);
        g.setColour (ink);
        g.setFont (tavo::makeFont (0.085f * h, true));
        g.drawText (caption, juce::Rectangle<float> (face.getX(), face.getY(), face.getWidth(), v.band), juce::Justification::centred, true);

        for (int i = 0; i <= 10; ++i)
        {
            const bool major = (i == 0 || i == 5 || i == 10);
            const auto phi = faceNeedleStart + (float) i / 10.0f * faceNeedleSpan;
            g.drawLine ({ polar (v.pivot, v.radius - (major ? 7.0f : 4.0f), phi), polar (v.pivot, v.radius, phi) }, major ? 1.35f : 0.85f);
        }

        const auto scaleTop = v.top + 0.06f * h;
        g.setColour (hardwareInk.withAlpha ((juce::uint8) 0xd1));
        g.setFont (tavo::makeFont (0.095f * h, false));
        g.drawText ("-20     -10     -7    -5    -3    -1    0", juce::Rectangle<float> (v.ax, scaleTop, v.aw, std::max (v.bottom - scaleTop, 0.0f)),
                    juce::Justification::centredTop, true);

        const auto legendTop = v.top + 0.5f * h;
        g.setColour (hardwareRed.withAlpha ((juce::uint8) 0xc7));
        g.setFont (tavo::makeFont (0.18f * h, true));
        g.drawText ("VU", juce::Rectangle<float> (v.ax, legendTop, v.aw, std::max (v.bottom - legendTop, 0.0f)),
                    juce::Justification::centredTop, true);
    }

    if (withNeedle)
    {
        drawVuNeedle (g, needle.pivot, needle.to, needle.angle);
        drawVuPivotMask (g, { v.face.getX(), v.top, v.face.getWidth(), v.face.getHeight() - v.band });

        g.setColour (whiteAlpha (0x1c));
        g.fillRoundedRectangle (0.06f * w, 0.18f * h, std::max (0.88f * w, 0.0f), std::max (0.08f * h, 0.0f), 0.36f * k);
    }
}

//==============================================================================
TavoSchematicPluginAudioProcessorEditor::TavoSchematicPluginAudioProcessorEditor (TavoSchematicPluginAudioProcessor& p)
    : juce::AudioProcessorEditor (p), audioProcessor (p)
{
    loadAll();

    setResizable (true, true);
    setResizeLimits (960, 152, 1536, 244);
    // The opening size is set before the ratio is fixed and is deliberately not corrected to it:
    // the first resize by the host or the corner snaps to the canvas proportions.
    setSize (1224, 194);
    getConstrainer()->setFixedAspectRatio ((double) designWidth / (double) designHeight);

    // The knobs and the switch read their value with the host's own parameter text (the
    // attachments below install it), so the screen reader and the host always agree.
    configureHardwareKnob (inputKnob);
    inputKnob.setName ("primary-large-knob");
    describe (inputKnob, "Input", "Input trim in decibels, from -18 to +18: how hard the signal drives the tubes", 1);
    configureHardwareKnob (outputKnob);
    outputKnob.setName ("primary-large-knob");
    describe (outputKnob, "Output", "Output trim in decibels, from -18 to +18", 6);

    describe (inputMeter, "Input level", "VU meter of the signal going in", 3);
    describe (outputMeter, "Output level", "VU meter of the signal coming out", 5);

    oversamplingSwitch.setName ("oversampling-switch");
    oversamplingSwitch.setLookAndFeel (&lookAndFeel);
    oversamplingSwitch.setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
    oversamplingSwitch.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
    oversamplingSwitch.setRange (0.0, 4.0, 1.0);
    // 240 degrees of travel, 60 per position; the printed legend uses the same angles.
    oversamplingSwitch.setRotaryParameters (5.0f * juce::MathConstants<float>::pi / 6.0f,
                                            13.0f * juce::MathConstants<float>::pi / 6.0f, true);
    oversamplingSwitch.setSliderSnapsToMousePosition (false);
    oversamplingSwitch.setColour (juce::Slider::thumbColourId, juce::Colour (0xffe0d097));
    describe (oversamplingSwitch, "Oversampling", "Oversampling of the tube stages: off, 2x, 4x, 8x or 16x", 4);
    takesKeyboardFocus (oversamplingSwitch);

    // An invisible click target over the painted lamp; the lamp itself is part of the faceplate.
    powerButton.setButtonText ({});
    powerButton.setClickingTogglesState (true);
    powerButton.setLookAndFeel (&lookAndFeel);
    for (auto id : { juce::TextButton::buttonColourId, juce::TextButton::buttonOnColourId,
                     juce::TextButton::textColourOffId, juce::TextButton::textColourOnId })
        powerButton.setColour (id, juce::Colours::transparentBlack);
    // The lamp is larger than the button, whose own repaint would refresh only part of it.
    // Called for clicks and for automation alike (the attachment notifies synchronously on
    // the message thread); the button dies with the editor, so this never outlives it.
    powerButton.onClick = [this] { repaintPowerLamp(); };
    // A toggle (clicking toggles its state), so screen readers read it as on or off.
    describe (powerButton, "Power", "Switches the tube stages in or out; when off the sound passes unchanged", 2);
    takesKeyboardFocus (powerButton);

    for (juce::Component* control : { (juce::Component*) &inputKnob, (juce::Component*) &powerButton,
                                      (juce::Component*) &oversamplingSwitch, (juce::Component*) &outputKnob })
        control->addKeyListener (this);

    // The editor itself takes the focus when the window gets it, so that opening or clicking
    // the window shows no focus ring; Tab goes on from here into the controls.
    setWantsKeyboardFocus (true);
    addMouseListener (this, true);
    juce::Desktop::getInstance().addFocusChangeListener (this);

    addAndMakeVisible (inputKnob);
    addAndMakeVisible (outputKnob);
    addAndMakeVisible (inputMeter);
    addAndMakeVisible (outputMeter);
    addAndMakeVisible (oversamplingSwitch);
    addAndMakeVisible (powerButton);

    auto& state = audioProcessor.parameterState;
    inputAttachment = std::make_unique<juce::AudioProcessorValueTreeState::SliderAttachment> (state, "input", inputKnob);
    outputAttachment = std::make_unique<juce::AudioProcessorValueTreeState::SliderAttachment> (state, "output", outputKnob);
    oversamplingAttachment = std::make_unique<juce::AudioProcessorValueTreeState::SliderAttachment> (state, "oversampling", oversamplingSwitch);
    powerAttachment = std::make_unique<juce::AudioProcessorValueTreeState::ButtonAttachment> (state, "power", powerButton);

    startTimer (33);
}

TavoSchematicPluginAudioProcessorEditor::~TavoSchematicPluginAudioProcessorEditor()
{
    juce::Desktop::getInstance().removeFocusChangeListener (this);
    removeMouseListener (this);
    for (juce::Component* control : { (juce::Component*) &inputKnob, (juce::Component*) &powerButton,
                                      (juce::Component*) &oversamplingSwitch, (juce::Component*) &outputKnob })
        control->removeKeyListener (this);

    inputKnob.setLookAndFeel (nullptr);
    outputKnob.setLookAndFeel (nullptr);
    oversamplingSwitch.setLookAndFeel (nullptr);
    powerButton.setLookAndFeel (nullptr);
}

void TavoSchematicPluginAudioProcessorEditor::configureHardwareKnob (juce::Slider& knob)
{
    knob.setLookAndFeel (&lookAndFeel);
    knob.setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
    knob.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
    // 260 degrees of travel, from about 7:40 through 12 o'clock to about 4:20.
    knob.setRotaryParameters (7.0f * juce::MathConstants<float>::pi / 9.0f, 20.0f * juce::MathConstants<float>::pi / 9.0f, true);
    knob.setColour (juce::Slider::thumbColourId, juce::Colour (0xffe0d097));
    knob.setColour (juce::Slider::rotarySliderFillColourId, juce::Colour (0xffe0d097));
    knob.setColour (juce::Slider::rotarySliderOutlineColourId, juce::Colour (0xff0a0a09));
    takesKeyboardFocus (knob);
    addAndMakeVisible (knob);
}

void TavoSchematicPluginAudioProcessorEditor::repaintPowerLamp()
{
    const auto lamp = toCanvas (lowerRackPowerLampBounds).getCentre();
    // The largest lamp drawing is the vector lamp's glow, 60 units across.
    const juce::Rectangle<float> lampArea (lamp.x - 30.0f, lamp.y - 30.0f, 60.0f, 60.0f);
    repaint (canvasTransform (getWidth(), getHeight()).map (lampArea).getSmallestIntegerContainer().expanded (1));
}

//==============================================================================
// Keyboard operation of the focused control. Every change is wrapped in the same drag
// notification a mouse drag sends, so the attachment brackets it with a begin/end gesture
// and hosts record it like a move of the knob. (JUCE's own slider keys step by the
// parameter's 0.01 dB interval, without gestures and without Page/Home/End.)
bool TavoSchematicPluginAudioProcessorEditor::keyPressed (const juce::KeyPress& key, juce::Component* origin)
{
    if (key.getModifiers().isAnyModifierKeyDown())
        return false; // left to the host: shortcuts with modifiers are usually its own

    if (origin == &powerButton)
    {
        if (! (key.isKeyCode (juce::KeyPress::returnKey) || key.isKeyCode (juce::KeyPress::spaceKey)))
            return false;

        // Synchronous, like a click: the attachment sends the change as one complete gesture.
        powerButton.setToggleState (! powerButton.getToggleState(), juce::sendNotificationSync);
        return true;
    }

    juce::Slider* const sliders[] = { &inputKnob, &oversamplingSwitch, &outputKnob };
    auto* const slider = dynamic_cast<juce::Slider*> (origin);

    if (slider == nullptr || std::find (std::begin (sliders), std::end (sliders), slider) == std::end (sliders))
        return false;

    const bool isSwitch = slider == &oversamplingSwitch;
    const auto arrowStep = isSwitch ? switchArrowStep : trimArrowStepDb;
    const auto pageStep = isSwitch ? switchPageStep : trimPageStepDb;
    const auto value = slider->getValue();

    // KeyPress's key codes are not compile-time constants on every platform, hence no switch.
    const auto target = [&]() -> std::optional<double>
    {
        using K = juce::KeyPress;
        if (key.isKeyCode (K::upKey) || key.isKeyCode (K::rightKey))
            return value + arrowStep;
        if (key.isKeyCode (K::downKey) || key.isKeyCode (K::leftKey))
            return value - arrowStep;
        if (key.isKeyCode (K::pageUpKey))
            return value + pageStep;
        if (key.isKeyCode (K::pageDownKey))
            return value - pageStep;
        if (key.isKeyCode (K::homeKey))
            return slider->getMinimum();
        if (key.isKeyCode (K::endKey))
            return slider->getMaximum();
        return std::nullopt;
    }();

    if (! target.has_value())
        return false;

    const auto newValue = juce::jlimit (slider->getMinimum(), slider->getMaximum(), *target);

    if (std::not_equal_to<double>() (newValue, value))
    {
        const juce::Slider::ScopedDragNotification gesture (*slider);
        slider->setValue (newValue, juce::sendNotificationSync);
    }

    return true; // used even at an end, so the host does not act on the arrow as well
}

void TavoSchematicPluginAudioProcessorEditor::mouseDown (const juce::MouseEvent&)
{
    // Any click in the window (the editor listens to its children too) puts the focus back on
    // the editor itself, which hides the ring a keyboard user may have left on a control.
    if (isShowing())
        grabKeyboardFocus();
}

void TavoSchematicPluginAudioProcessorEditor::globalFocusChanged (juce::Component* focusedComponent)
{
    // Some format wrappers (the Audio Unit's) keep the focus on their own component around
    // the editor, from where Tab cannot reach the controls: take it over.
    if (focusedComponent != nullptr && focusedComponent != this && focusedComponent->isParentOf (this) && isShowing())
    {
        grabKeyboardFocus();
        return;
    }

    auto* const control = keyboardFocusedControl();

    if (control != controlWithFocusRing.getComponent())
    {
        repaintFocusRing (controlWithFocusRing.getComponent());
        repaintFocusRing (control);
        controlWithFocusRing = control;
    }
}

juce::Component* TavoSchematicPluginAudioProcessorEditor::keyboardFocusedControl()
{
    for (juce::Component* control : { (juce::Component*) &inputKnob, (juce::Component*) &powerButton,
                                      (juce::Component*) &oversamplingSwitch, (juce::Component*) &outputKnob })
        if (control->hasKeyboardFocus (false))
            return control;

    return nullptr;
}

// Canvas-space circle of a control's focus ring; empty for anything else.
juce::Rectangle<float> TavoSchematicPluginAudioProcessorEditor::focusRingBounds (const juce::Component* control) const
{
    const auto ring = [] (juce::Rectangle<float> rackBounds, float radius)
    {
        const auto centre = toCanvas (rackBounds).getCentre();
        return juce::Rectangle<float> (2.0f * radius, 2.0f * radius).withCentre (centre);
    };

    if (control == &inputKnob)
        return ring (lowerRackInputKnobBounds, trimFocusRingRadius);
    if (control == &outputKnob)
        return ring (lowerRackOutputKnobBounds, trimFocusRingRadius);
    if (control == &oversamplingSwitch)
        return ring (lowerRackOversamplingBounds, switchFocusRingRadius);
    if (control == &powerButton)
        return ring (lowerRackPowerLampBounds, lampFocusRingRadius);

    return {};
}

void TavoSchematicPluginAudioProcessorEditor::repaintFocusRing (const juce::Component* control)
{
    const auto ring = focusRingBounds (control);

    if (! ring.isEmpty())
        repaint (canvasTransform (getWidth(), getHeight()).map (ring.expanded (3.0f)).getSmallestIntegerContainer().expanded (1));
}

//==============================================================================
void TavoSchematicPluginAudioProcessorEditor::resized()
{
    const std::pair<juce::Component*, juce::Rectangle<float>> placements[] = {
        { &inputKnob, lowerRackInputKnobBounds },
        { &outputKnob, lowerRackOutputKnobBounds },
        { &inputMeter, lowerRackInputVuBounds },
        { &outputMeter, lowerRackOutputVuBounds },
        { &oversamplingSwitch, lowerRackOversamplingBounds },
        { &powerButton, lowerRackPowerLampBounds },
    };

    for (const auto& [child, bounds] : placements)
        child->setBounds (canvasTransform (getWidth(), getHeight()).map (toCanvas (bounds)).toNearestInt());
}

void TavoSchematicPluginAudioProcessorEditor::timerCallback()
{
    if (! initialRepaintDone)
    {
        initialRepaintDone = true;
        repaint();
    }

    // No ballistics here: the processor already smooths the levels. The threshold keeps a
    // steady signal from repainting the needles every tick.
    const auto update = [] (VintageVuMeter& meter, float right, float left)
    {
        const auto reading = juce::jlimit (0.0f, 1.25f, std::max (right, left));

        if (! (std::abs (reading - meter.level) < 0.002f))
        {
            // Only where the needle was and where it goes: the face under it is a cached picture.
            const auto before = meter.needleArea (meter.level);
            meter.level = reading;
            meter.repaint (before.getUnion (meter.needleArea (reading)));
        }
    };

    update (inputMeter, audioProcessor.inputLevelRight.load(), audioProcessor.inputLevelLeft.load());
    update (outputMeter, audioProcessor.outputLevelRight.load(), audioProcessor.outputLevelLeft.load());
}

//==============================================================================
void TavoSchematicPluginAudioProcessorEditor::paint (juce::Graphics& g)
{
    // The faceplate and the meter faces change only with the size, the pixel scale, the power
    // lamp and the artwork: they are drawn once into a picture at the screen's pixel density
    // and copied from there. The controls, the needles and the focus ring are drawn over it.
    auto key = tavo::mixKey (0, (juce::uint64) getWidth());
    key = tavo::mixKey (key, (juce::uint64) getHeight());
    key = tavo::mixKey (key, powerButton.getToggleState() ? 1 : 0);
    key = tavo::mixKey (key, tavo::editorArtwork::generation());

    meterFacesInLayer = staticLayer.draw (g, getWidth(), getHeight(), key, [this] (juce::Graphics& layer)
    {
        paintFaceplate (layer);

        // As JUCE paints a child: clipped to its bounds, with the origin at its corner.
        for (auto* meter : { &inputMeter, &outputMeter })
        {
            if (! meter->isVisible())
                continue;

            const juce::Graphics::ScopedSaveState state (layer);
            if (layer.reduceClipRegion (meter->getBounds()))
            {
                layer.setOrigin (meter->getPosition());
                meter->paintParts (layer, true, false);
            }
        }
    });

    if (! meterFacesInLayer)
        paintFaceplate (g);
}

void TavoSchematicPluginAudioProcessorEditor::lookAndFeelChanged()
{
    staticLayer.invalidate();
}

void TavoSchematicPluginAudioProcessorEditor::paintFaceplate (juce::Graphics& g)
{
    g.saveState();
    g.addTransform (canvasTransform (getWidth(), getHeight()).toAffine());

    // Frame.
    g.fillAll (faceplateBackground);
    g.setGradientFill (juce::ColourGradient (juce::Colour (0xff262724), 768.0f, 7.0f, juce::Colour (0xff030404), 768.0f, 237.0f, false));
    g.fillRoundedRectangle (7.0f, 7.0f, 1522.0f, 230.0f, 10.0f);
    g.setColour (juce::Colour (0xeb000000));
    g.drawRoundedRectangle (7.0f, 7.0f, 1522.0f, 230.0f, 10.0f, 3.0f);
    g.setColour (juce::Colour (0x14ffffff));
    g.drawRoundedRectangle (12.0f, 12.0f, 1512.0f, 220.0f, 8.0f, 1.2f);

    // Brushed panel; its height follows the artwork's proportions.
    float panelHeight = 205.0f;
    if (realisticBottomPanel.isValid())
    {
        panelHeight = 1510.0f * (float) realisticBottomPanel.getHeight() / (float) realisticBottomPanel.getWidth();
        const juce::Graphics::ScopedSaveState state (g);
        g.setOpacity (1.0f);
        g.drawImage (realisticBottomPanel, 13, 13, 1510, juce::roundToInt (panelHeight),
                     0, 0, realisticBottomPanel.getWidth(), realisticBottomPanel.getHeight());
    }
    else
    {
        g.setGradientFill (juce::ColourGradient (juce::Colour (0xff20221f), 768.0f, 13.0f, juce::Colour (0xff050606), 768.0f, 218.0f, false));
        g.fillRoundedRectangle (13.0f, 13.0f, 1510.0f, 205.0f, 4.0f);
    }

    g.setColour (juce::Colour (0xc7000000));
    g.drawRoundedRectangle (13.0f, 13.0f, 1510.0f, panelHeight, 4.0f, 1.7f);
    g.setColour (juce::Colour (0x0dffffff));
    g.drawLine (18.0f, 19.0f, 1518.0f, 19.0f, 1.0f);

    // Rack ears: the stretched panel shows its corner screws where the ears are; cover them
    // with plain brushed metal cut from the same picture.
    if (realisticBottomPanel.isValid())
    {
        struct Patch
        {
            int dx, dy, dw, dh, sx, sy, sw, sh;
        };
        static constexpr Patch patches[] = {
            { 15, 16, 66, 72, 110, 12, 66, 72 },    { 15, 156, 66, 72, 110, 44, 66, 72 },
            { 1448, 16, 66, 72, 770, 12, 66, 72 },  { 1448, 156, 66, 72, 770, 44, 66, 72 },
            { 17, 18, 62, 194, 88, 12, 62, 116 },   { 1450, 18, 62, 194, 760, 12, 62, 116 },
        };

        const juce::Graphics::ScopedSaveState state (g);
        g.setOpacity (1.0f);
        for (const auto& p : patches)
            g.drawImage (realisticBottomPanel, p.dx, p.dy, p.dw, p.dh, p.sx, p.sy, p.sw, p.sh);
    }

    // Bottom strip.
    g.setColour (juce::Colour (0xff090b0a));
    g.fillRoundedRectangle (13.0f, panelHeight + 15.0f, 1510.0f, 14.0f, 4.0f);
    g.setColour (juce::Colour (0x0fffffff));
    g.drawLine (21.0f, panelHeight + 15.0f, 1515.0f, panelHeight + 15.0f, 1.0f);

    // Scales and captions.
    drawGainTrimScale (g, toCanvas (lowerRackInputKnobBounds));
    drawGainTrimScale (g, toCanvas (lowerRackOutputKnobBounds));

    const auto caption = [&g] (const char* text, juce::Rectangle<float> area, float height, float tracking)
    { drawTextPair (g, text, area, height, tracking, 1.2f, captionShadow, captionTextColour); };

    caption ("INPUT", { 102.0f, 19.0f, 110.0f, 22.0f }, 16.5f, 5.0f);
    caption ("INPUT", { 456.0f, 13.0f, 86.0f, 18.0f }, 11.5f, 4.0f);
    caption ("OUTPUT", { 995.0f, 13.0f, 92.0f, 18.0f }, 11.5f, 4.0f);
    caption ("OUTPUT", { 1320.0f, 19.0f, 110.0f, 22.0f }, 16.5f, 5.0f);
    caption ("OVERSAMPLING", { 675.0f, 37.0f, 186.0f, 22.0f }, 16.0f, 5.0f);

    // Power lamp; the button over it is transparent, so this is what the user sees of it.
    const auto lamp = toCanvas (lowerRackPowerLampBounds).getCentre();
    const auto cx = lamp.x;
    const auto cy = lamp.y;
    const bool on = powerButton.getToggleState();

    if (realisticPilotLight.isValid())
    {
        {
            const juce::Graphics::ScopedSaveState state (g);
            g.setOpacity (on ? 1.0f : 0.38f);
            drawImageStretched (g, realisticPilotLight, { juce::roundToInt (cx - 19.0f), juce::roundToInt (cy - 19.0f), 38, 38 });
        }

        if (! on)
        {
            g.setColour (juce::Colour (0x7a000000));
            g.fillEllipse (cx - 14.0f, cy - 14.0f, 28.0f, 28.0f);
        }

        caption ("ON", { cx - 20.0f, cy + 22.0f, 40.0f, 18.0f }, 15.0f, 3.0f);
    }
    else if (hardwarePartsSheet.isValid())
    {
        drawAtlasPart (g, { cx - 19.0f, cy - 19.0f, 38.0f, 38.0f }, { 1392, 568, 84, 84 }, on ? 1.0f : 0.38f);
        caption ("ON", { cx - 20.0f, cy + 22.0f, 40.0f, 18.0f }, 15.0f, 3.0f);
    }
    else
    {
        g.setColour (juce::Colour (0xb8000000));
        g.fillEllipse (cx - 18.0f, cy - 18.0f, 36.0f, 36.0f);
        g.setColour (hardwareAmber.withAlpha ((juce::uint8) (on ? 0x33 : 0x0a)));
        g.fillEllipse (cx - 30.0f, cy - 30.0f, 60.0f, 60.0f);
        g.setColour (hardwareAmber.withAlpha ((juce::uint8) (on ? 0xd1 : 0x38)));
        g.fillRoundedRectangle (cx - 5.0f, cy - 13.0f, 10.0f, 26.0f, 5.0f);
        caption ("ON", { cx - 28.0f, cy + 30.0f, 56.0f, 22.0f }, 15.0f, 3.0f);
    }

    // Position legend of the oversampling switch, on the same angles as the switch itself.
    const auto switchCentre = toCanvas (lowerRackOversamplingBounds).getCentre();
    const char* const labels[] = { "OFF", "2x", "4x", "8x", "16x" };
    const float boxWidths[] = { 48.0f, 30.0f, 30.0f, 30.0f, 38.0f };

    for (int i = 0; i < 5; ++i)
    {
        const auto a = (float) i * 0.25f * 4.1887903f + 2.6179938f;
        const juce::Rectangle<float> box (switchCentre.x + 42.0f * std::cos (a) - boxWidths[i] / 2.0f,
                                          switchCentre.y + 42.0f * std::sin (a) - 8.0f, boxWidths[i], 16.0f);
        drawTextPair (g, labels[i], box, 12.5f, 1.0f, 1.0f, legendShadow, legendText);
    }

    drawTrackedText (g, "TAVO AUDIO   <>   HANDCRAFTED ANALOG CHARACTER", { 500.0f, panelHeight + 15.0f, 540.0f, 14.0f },
                     11.0f, juce::Justification::centred, accentGold.withAlpha ((juce::uint8) 0xc7), 6.1f);

    g.restoreState();
}

void TavoSchematicPluginAudioProcessorEditor::paintOverChildren (juce::Graphics& g)
{
    // The meters have been painted: what comes later (a meter painted on its own, say) must
    // not count on the faces of this pass.
    meterFacesInLayer = false;

    // Nothing at all is drawn while no control has the keyboard focus.
    const auto ring = focusRingBounds (keyboardFocusedControl());

    if (ring.isEmpty())
        return;

    g.addTransform (canvasTransform (getWidth(), getHeight()).toAffine());
    drawFocusRing (g, ring);
}
