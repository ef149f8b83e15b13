// SPDX-FileCopyrightText: 2026 Tavo Audio
// SPDX-License-Identifier: GPL-3.0-or-later
// The look-and-feel: the trim knobs and the oversampling switch from the lamp-ring strip,
// the knob photographs, the parts sheet or vectors, whichever the artwork at hand allows; the
// power button's flat drawing.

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
// Paints over the white pointer printed in the lower-left sector of the cap image, so that
// only the drawn pointer line shows the value.
void drawCapMarkerMask (juce::Graphics& g, juce::Rectangle<float> knobBox, juce::Point<float> c, float r)
{
    // Callers go on drawing after this returns, so the narrower clip set here has to end with the
    // function.
    const juce::Graphics::ScopedSaveState state (g);

    juce::Path clip;
    // The wedge's outer radius is 0.98 r; this ellipse, inset by the same 0.03 r as clipToKnob
    // uses, trims it so that no fill lands on the rim.
    clip.addEllipse (inset (knobBox, 0.03f * r));
    g.reduceClipRegion (clip);

    juce::Path wedge;
    // JUCE pie angles run clockwise from 12 o'clock, so the wedge covers about 205 to 244 degrees,
    // just left of the bottom. The last argument is the hole as a proportion of the outer size:
    // 0.36 / 0.98 of 0.98 r leaves everything within 0.36 r of the centre untouched.
    wedge.addPieSegment (c.x - 0.98f * r, c.y - 0.98f * r, 1.96f * r, 1.96f * r, 3.577925f, 4.2586036f, 0.36f / 0.98f);

    // The gradient is radial, with its light centre up and to the left of the masked sector, so
    // the patch darkens outwards like the cap around it instead of showing as a flat spot.
    juce::ColourGradient shade (juce::Colour (0xff3a3835), c.x - 0.45f * r, c.y + 0.2f * r,
                                juce::Colour (0xff161616), c.x + 0.2f * r, c.y + 0.62f * r, true);
    shade.addColour (0.55, juce::Colour (0xff242424));
    g.setGradientFill (shade);
    g.fillPath (wedge);
}

// Builds a dark bed from four translucent ellipses, each painted over the last so that the
// overlaps deepen towards the middle. It has to come before the knob photograph, which is laid on
// top.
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
    // A margin of 4 units goes all round, and the knob then takes the largest centred square: a
    // 108 x 88 control leaves 100 x 80, so D = 80 and R = 40. Sizes below 8 clamp to zero rather
    // than going negative.
    const juce::Rectangle<float> area ((float) x + 4.0f, (float) y + 4.0f, (float) std::max (width - 8, 0),
                                       (float) std::max (height - 8, 0));
    const auto D = std::min (area.getWidth(), area.getHeight());
    const auto R = D / 2.0f;
    const auto c = area.getCentre();
    const juce::Rectangle<float> q (c.x - R, c.y - R, D, D);

    if (hardwarePartsSheet.isValid())
    {
        // The destination is 2.6 R wide and high, 0.3 R past the square on each side. At R = 40
        // that is 104 units for an 80 unit knob.
        drawAtlasPart (g, { q.getX() - 0.3f * R, q.getY() - 0.3f * R, D + 0.6f * R, D + 0.6f * R }, { 44, 532, 166, 142 }, 1.0f);
        drawPointerLine (g, c, 0.13f * R, 0.78f * R, angle, std::max (0.04f * R, 2.0f), pointerCream);
        return;
    }

    g.setColour (blackAlpha (0x66));
    g.fillEllipse (q.getX() + 0.08f * R, q.getY() + 0.12f * R, D, D);

    const juce::Point<float> p (q.getX() + 0.02f * R, q.getY() + 0.02f * R);
    const auto D2 = std::max (D - 0.04f * R, 0.0f);
    // The radial gradient starts at the top-left corner of the ellipse's box and ends at the
    // opposite corner, which makes the light seem to fall from the upper left. The cap below is
    // shaded the same way.
    g.setGradientFill (juce::ColourGradient (juce::Colour (0xff58564b), p, juce::Colour (0xff040505), p + juce::Point<float> (D2, D2), true));
    g.fillEllipse (p.x, p.y, D2, D2);
    g.setColour (blackAlpha (0xa6));
    g.drawEllipse (p.x, p.y, D2, D2, std::max (0.035f * R, 1.4f));

    // Knurling: dark and light dots alternating around the skirt, the first (dark) at 3 o'clock.
    const auto dot = 0.21f * R;
    // The count has to stay even for the alternation to close: dot 21 is light and sits next to
    // the dark dot 0.
    for (int i = 0; i < 22; ++i)
    {
        const auto phi = (float) i * juce::MathConstants<float>::twoPi / 22.0f;
        const auto centre = polar (c, 0.79f * R, phi);
        g.setColour (i % 2 == 0 ? blackAlpha (0x57) : whiteAlpha (0x0e));
        g.fillEllipse (centre.x - dot / 2.0f, centre.y - dot / 2.0f, dot, dot);
    }

    // The cap is centred with a radius of 0.82 R and must follow the dots. They span 0.685 R to
    // 0.895 R, so it hides their inner part and leaves a knurled edge.
    const juce::Point<float> u (q.getX() + 0.18f * R, q.getY() + 0.18f * R);
    const auto D3 = std::max (D - 0.36f * R, 0.0f);
    g.setGradientFill (juce::ColourGradient (juce::Colour (0xff2c2b26), u, juce::Colour (0xff070808), u + juce::Point<float> (D3, D3), true));
    g.fillEllipse (u.x, u.y, D3, D3);
    g.setColour (blackAlpha (0x80));
    g.drawEllipse (u.x, u.y, D3, D3, std::max (0.025f * R, 1.0f));

    const auto e = std::max (D3 - 0.32f * R, 0.0f);
    g.setColour (whiteAlpha (0x09));
    g.fillEllipse (u.x + 0.16f * R, u.y + 0.16f * R, e, e);

    // The pointer ends exactly at the cap's edge, 0.82 R. It is drawn before the gloss below,
    // which therefore lies over it when it points upwards.
    drawPointerLine (g, c, 0.12f * R, 0.82f * R, angle, std::max (0.045f * R, 2.0f),
                     slider.findColour (juce::Slider::thumbColourId).withAlpha ((juce::uint8) 0xeb));

    // With D3 = 1.64 R the gloss comes out 1.24 R wide and about 0.34 R high, a flat ellipse
    // confined to the upper half of the cap.
    const auto w2 = std::max (D3 - 0.4f * R, 0.0f);
    const auto h2 = std::max (w2 - 0.55f * D3, 0.0f);
    g.setColour (whiteAlpha (0x1c));
    g.fillEllipse (u.x + 0.2f * R, u.y + 0.2f * R, w2, h2);

    // This thin ring has a radius of 0.9 R, just outside the dots and inside the body's edge at
    // 0.98 R.
    const auto D4 = std::max (D2 - 0.16f * R, 0.0f);
    g.setColour (juce::Colour (0x33b88839));
    g.drawEllipse (q.getX() + 0.1f * R, q.getY() + 0.1f * R, D4, D4, std::max (0.018f * R, 1.0f));
}

} // namespace

//==============================================================================
void TavoSchematicPluginAudioProcessorEditor::TavoLookAndFeel::drawButtonBackground (juce::Graphics& g, juce::Button& button,
                                                                                    const juce::Colour&,
                                                                                    bool shouldDrawButtonAsHighlighted,
                                                                                    bool shouldDrawButtonAsDown)
{
    // The half-unit offset centres the 1 unit outline between pixel edges: on a 40 unit wide
    // button it covers exactly 0 to 40, with nothing cut off.
    const juce::Rectangle<float> b (0.5f, 0.5f, (float) std::max (button.getWidth() - 1, 0),
                                    (float) std::max (button.getHeight() - 1, 0));

    // The fill comes from the button's own colour, not from the colour passed in, so toggling does
    // not change it. Pressed is tested first because a pressed button is normally highlighted too.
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
    // The toggle state shows only in this text colour; the background is drawn alike for on and
    // off.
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

    // Linear from start to end, so position 0.5 lies midway. The angle counts clockwise from 3
    // o'clock, as the lever's rotation below relies on.
    const auto angle = rotaryStartAngle + sliderPosProportional * (rotaryEndAngle - rotaryStartAngle);

    // This one picture decides for the whole control: without it, not even a loaded filmstrip is
    // tried.
    if (! realisticKnobLarge.isValid())
    {
        drawAtlasOrVectorKnob (g, x, y, width, height, angle, slider);
        return;
    }

    // A slider with any other name is drawn as a knob, so this text must match the name the switch
    // is given.
    const bool isSwitch = slider.getName() == "oversampling-switch";

    const juce::Rectangle<float> b0 ((float) x + 1.0f, (float) y + 1.0f, (float) std::max (width - 2, 0),
                                     (float) std::max (height - 2, 0));
    // The switch keeps a fixed margin, while the knob's margin grows with its box.
    const auto b1 = isSwitch ? inset (b0, 4.0f) : inset (b0, 0.085f * b0.getWidth(), 0.085f * b0.getHeight());
    // The photographed knobs sit slightly right of and below the centre of their box.
    const auto kb = isSwitch ? b1.translated (0.008f * b1.getWidth(), 0.010f * b1.getHeight())
                             : b1.translated (0.010f * b1.getWidth(), 0.018f * b1.getHeight());
    const auto r = std::min (kb.getWidth(), kb.getHeight()) / 2.0f;
    const auto c = kb.getCentre();

    if (isSwitch)
    {
        // This is a diameter, so the disc reaches only 0.56 r from the centre; the lever area and
        // the pointer extend slightly beyond it.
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
            // The frame is picked by position, not angle, and no pointer is added: the strip
            // itself has to show the setting.
            drawFilmstripFrame (g, lampRingFilmstrip, sliderPosProportional, leverArea);
            return;
        }

        const auto& lever = realisticSwitchFrequency.isValid() ? realisticSwitchFrequency : realisticSwitchOversampling;
        {
            // The lever is photographed pointing up; turn it onto the control angle.
            const juce::Graphics::ScopedSaveState rotated (g);
            // At -90 degrees (up) the turn is zero; at 0 degrees (3 o'clock) it is a quarter turn
            // clockwise.
            g.addTransform (juce::AffineTransform::rotation (angle + juce::MathConstants<float>::halfPi, c.x, c.y));
            drawRealisticAssetFitted (g, lever, leverArea, 1.0f);
        }

        // Drawn after the rotated state has ended, because the line takes the angle itself and
        // would otherwise be turned twice.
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

    // Deliberately saves no state of its own: the clip must outlast the call and also hold for the
    // second body pass and the pointer.
    const auto clipToKnob = [&]
    {
        juce::Path clip;
        clip.addEllipse (inset (kb, 0.03f * r));
        g.reduceClipRegion (clip);
    };

    // These tests and their order must match the second chain below, since this one sets the clip
    // and underlay for the picture drawn there.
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
        // A rim pixel of 50 % opacity reaches 75 % after two passes.
        drawRealisticAssetFitted (g, capKnobImage, kb, 1.0f);
        // The second pass brings the printed pointer back, so the mask has to be repeated.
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

    // Drawn last so that neither the body nor the mask covers it. The 2 unit minimum width applies
    // until r passes about 57.
    drawPointerLine (g, c, 0.12f * r, 0.72f * r, angle, std::max (0.035f * r, 2.0f), pointerCream);
}
