// SPDX-FileCopyrightText: 2026 Tavo Audio
// SPDX-License-Identifier: GPL-3.0-or-later
// The faceplate: frame, brushed panel, rack ears, printed scales and captions, the power lamp
// and the oversampling legend, all on the design canvas.

#include "PluginEditor.h"

#include "EditorArtwork.h"
#include "EditorParts.h"
#include "JuceCompat.h"

#include <algorithm>
#include <cmath>

using namespace tavo::editorArtwork;
using namespace tavo::editorParts;

namespace tavo::editorParts
{
void drawTextPair (juce::Graphics& g, const juce::String& text, juce::Rectangle<float> area, float height,
                   float tracking, float shadowDrop, juce::Colour shadow, juce::Colour colour)
{
    drawTrackedText (g, text, area.translated (0.0f, shadowDrop), height, juce::Justification::centred, shadow, tracking);
    drawTrackedText (g, text, area, height, juce::Justification::centred, colour, tracking);
}
} // namespace tavo::editorParts

namespace tavo::editorArtwork
{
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
        drawImageRegion (g, realisticBottomPanel, 13, 13, 1510, juce::roundToInt (panelHeight),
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
            drawImageRegion (g, realisticBottomPanel, p.dx, p.dy, p.dw, p.dh, p.sx, p.sy, p.sw, p.sh);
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
