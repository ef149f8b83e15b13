// SPDX-FileCopyrightText: 2026 Tavo Audio
// SPDX-License-Identifier: GPL-3.0-or-later
// The VU meter: bezel, face, needle and pivot cover, for each kind of face the artwork
// allows, and what a screen reader reads of it.

#include "PluginEditor.h"

#include "EditorArtwork.h"
#include "EditorParts.h"
#include "JuceCompat.h"

#include <algorithm>
#include <cmath>

using namespace tavo::editorArtwork;
using namespace tavo::editorParts;

namespace
{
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
} // namespace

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
