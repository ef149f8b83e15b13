// SPDX-FileCopyrightText: 2026 Tavo Audio
// SPDX-License-Identifier: GPL-3.0-or-later
// The hardware widgets: how the look-and-feel draws knobs, the switch and the power button
// with every amount of artwork, and how the VU meter draws its faces and needle.

#include "EditorTestSupport.h"

namespace
{
using namespace editortest;
using namespace tavo::editorArtwork;

const juce::Colour cream { 0xffeadda4 };

// A disc of one colour on a transparent square.
juce::Image disc (int size, juce::Colour colour)
{
    juce::Image image (juce::Image::ARGB, size, size, true, juce::SoftwareImageType());
    juce::Graphics g (image);
    g.setColour (colour);
    g.fillEllipse (0.0f, 0.0f, (float) size, (float) size);
    return image;
}

juce::Point<float> along (juce::Point<float> c, float distance, float angle)
{
    return { c.x + distance * std::cos (angle), c.y + distance * std::sin (angle) };
}

// The rotary controls at full size: knobs 102 x 102, switch 90 x 90.
class HardwareLookAndFeel : public EditorTest
{
protected:
    void SetUp() override
    {
        EditorTest::SetUp();
        editor = std::make_unique<Editor> (processor);
        editor->setSize (1536, 244);
        children = std::make_unique<EditorChildren> (*editor);
        ASSERT_TRUE (children->complete());

        // A transparent photograph keeps the image-based drawing selected without drawing anything.
        setImage ("realistic_knob_large_png", juce::Image (juce::Image::ARGB, 169, 154, true, juce::SoftwareImageType()));
    }

    void TearDown() override
    {
        children.reset();
        editor.reset();
        EditorTest::TearDown();
    }

    juce::Image renderKnob (float dB)
    {
        automate (processor, "input", dB);
        return render (*children->inputKnob);
    }

    juce::Image renderSwitch (int position)
    {
        automate (processor, "oversampling", (float) position);
        return render (*children->oversamplingSwitch);
    }

    TavoSchematicPluginAudioProcessor processor;
    std::unique_ptr<Editor> editor;
    std::unique_ptr<EditorChildren> children;

    // Knob box of a 102 x 102 knob: 83 x 83 at (10.33, 10.99); r 41.5.
    const juce::Point<float> knobCentre { 51.83f, 52.494f };
    const float knobRadius = 41.5f;
    // Knob box of the 90 x 90 switch: 80 x 80 at (5.64, 5.8); r 40.
    const juce::Point<float> switchCentre { 45.64f, 45.8f };
    const float switchRadius = 40.0f;

    static constexpr float knobStart = 2.4434609f, knobTravel = 6.981317f - 2.4434609f;
};

TEST_F (HardwareLookAndFeel, TrimKnobShowsTheMatchingStripFrameFillingItsKnobBox)
{
    setImage ("lamp_ring_filmstrip_png", numberedStrip (128));

    for (const auto& [dB, frame] : { std::pair<float, int> { -18.0f, 0 }, { 0.0f, 64 }, { 18.0f, 127 } })
    {
        const auto image = renderKnob (dB);
        EXPECT_EQ (frameIndexOf (image.getPixelAt (51, 52)), frame) << dB << " dB";
        EXPECT_EQ (inkBounds (image), juce::Rectangle<int> (10, 11, 83, 83)) << "scaled by 83/128 into the knob box";
        EXPECT_FALSE (hasColourNear (image, along (knobCentre, 0.45f * knobRadius, -juce::MathConstants<float>::halfPi), cream, 20))
            << "no pointer line over a strip frame";
    }

    // Without the lamp-ring strip, the chicken-head strip takes its place.
    setImage ("lamp_ring_filmstrip_png", {});
    setImage ("chickenhead_filmstrip_png", numberedStrip (64));
    EXPECT_EQ (frameIndexOf (renderKnob (9.0f).getPixelAt (51, 52)), 95);
}

TEST_F (HardwareLookAndFeel, SwitchShowsFramesOverItsDarkBaseDisc)
{
    setImage ("lamp_ring_filmstrip_png", numberedStrip (128));

    const int expectedFrames[] = { 0, 32, 64, 95, 127 };
    for (int position = 0; position < 5; ++position)
    {
        const auto image = renderSwitch (position);
        EXPECT_EQ (frameIndexOf (image.getPixelAt (45, 45)), expectedFrames[position]) << "position " << position;
        // The frame is fitted into the 40 x 48.8 lever area: a 40 x 40 square at (26, 25.5).
        EXPECT_EQ (inkBounds (image).getIntersection ({ 0, 0, 90, 20 }).getHeight(), 0);
        // Around it the base disc (diameter 1.12 r) shows dark.
        const auto rim = image.getPixelAt (juce::roundToInt (switchCentre.x - 21.0f), juce::roundToInt (switchCentre.y));
        EXPECT_GT (rim.getAlpha(), 200);
        EXPECT_LT (brightness (rim), 70.0f);
    }
}

TEST_F (HardwareLookAndFeel, KnobFallsBackToPhotographsWithADrawnPointer)
{
    removeArtwork ({ "lamp_ring_filmstrip_png", "chickenhead_filmstrip_png" });
    const auto top = -juce::MathConstants<float>::halfPi;

    // The cap photograph: its printed pointer (lower-left sector) is painted over and the
    // cream line shows the value instead.
    setImage ("cap_knob_png", disc (98, juce::Colours::white));
    {
        const auto image = renderKnob (0.0f);
        EXPECT_TRUE (hasColourNear (image, along (knobCentre, 0.45f * knobRadius, top), cream, 24));
        const auto wedge = image.getPixelAt (juce::roundToInt (knobCentre.x - 0.7f * 0.7071f * knobRadius),
                                             juce::roundToInt (knobCentre.y + 0.7f * 0.7071f * knobRadius));
        EXPECT_LT (brightness (wedge), 80.0f) << "the printed pointer sector is covered";
        EXPECT_GT (brightness (image.getPixelAt (juce::roundToInt (knobCentre.x + 0.5f * knobRadius), juce::roundToInt (knobCentre.y))), 200.0f);
        EXPECT_EQ (image.getPixelAt (11, 12).getAlpha(), 0) << "clipped to the knob's circle";
    }

    // The marker-less body: the pointer alone shows the value; at -18 dB it points down-left.
    setImage ("cap_knob_png", {});
    setImage ("tavo_knob_body_no_marker_png", solidImage (1536, 1024, juce::Colour (0xff505050)));
    {
        const auto image = renderKnob (-18.0f);
        const auto pointer = along (knobCentre, 0.45f * knobRadius, knobStart);
        EXPECT_LT (pointer.x, knobCentre.x);
        EXPECT_GT (pointer.y, knobCentre.y);
        EXPECT_TRUE (hasColourNear (image, pointer, cream, 24));
        EXPECT_FALSE (hasColourNear (image, along (knobCentre, 0.45f * knobRadius, top), cream, 40));
    }

    // Neither: the drawn shadows under the (here empty) large-knob photograph, and the pointer.
    setImage ("tavo_knob_body_no_marker_png", {});
    {
        const auto image = renderKnob (9.0f);
        const auto angle = knobStart + 0.75f * knobTravel;
        EXPECT_TRUE (hasColourNear (image, along (knobCentre, 0.45f * knobRadius, angle), cream, 24));
        const auto shadow = image.getPixelAt (juce::roundToInt (knobCentre.x - 0.5f * knobRadius), juce::roundToInt (knobCentre.y));
        EXPECT_GT (shadow.getAlpha(), 200);
        EXPECT_LT (brightness (shadow), 20.0f);
    }
}

TEST_F (HardwareLookAndFeel, WithoutTheKnobPhotographEveryControlUsesTheAtlasThenVectors)
{
    removeArtwork ({ "realistic_knob_large_png" });
    setImage ("hardwareparts_png", solidImage (1536, 1024, juce::Colour (0xff2050c0)));

    // Knob (and switch alike): the sheet's knob part spills 0.3 R beyond the area on each side.
    for (auto* control : { children->inputKnob, children->oversamplingSwitch })
    {
        const auto image = render (*control);
        EXPECT_EQ (image.getPixelAt (2, 2).getARGB(), 0xff2050c0u) << control->getName();
        const auto c = control->getLocalBounds().toFloat().getCentre();
        const auto up = juce::Point<float> (c.x, c.y - 0.45f * (float) (control->getWidth() - 8) / 2.0f);
        EXPECT_TRUE (hasColourNear (image, up, cream, 24)) << control->getName(); // both at mid travel
    }

    // Vector knob: pointer in the thumb colour, 22 knurl dots, the first (dark) one at 3 o'clock.
    removeArtwork ({ "hardwareparts_png" });
    const auto image = renderKnob (0.0f);
    const juce::Point<float> c (51.0f, 51.0f);
    const float R = 47.0f;
    EXPECT_TRUE (hasColourNear (image, along (c, 0.45f * R, -juce::MathConstants<float>::halfPi), juce::Colour (0xffd3c38e), 24));
    // The cap covers the dots' inner halves; their outer rims show between 0.82 R and 0.9 R.
    const auto darkDot = image.getPixelAt (juce::roundToInt (c.x + 0.86f * R), juce::roundToInt (c.y));
    const auto lightDot = along (c, 0.86f * R, juce::MathConstants<float>::twoPi / 22.0f);
    EXPECT_LT (brightness (darkDot) + 3.0f, brightness (image.getPixelAt (juce::roundToInt (lightDot.x), juce::roundToInt (lightDot.y))));

    const auto sw = renderSwitch (2);
    EXPECT_TRUE (hasColourNear (sw, along ({ 45.0f, 45.0f }, 0.45f * 41.0f, -juce::MathConstants<float>::halfPi), juce::Colour (0xffd3c38e), 24));
}

TEST_F (HardwareLookAndFeel, SwitchLeverTurnsToThePositionAngle)
{
    removeArtwork ({ "lamp_ring_filmstrip_png", "realistic_switch_oversampling_png" });
    // A lever photographed pointing up: a red bar in the upper half of a transparent picture.
    juce::Image lever (juce::Image::ARGB, 95, 142, true, juce::SoftwareImageType());
    lever.clear ({ 40, 0, 15, 71 }, juce::Colours::red);
    setImage ("realistic_switch_frequency_png", lever);

    const auto upper = along (switchCentre, 0.3f * 48.8f, -juce::MathConstants<float>::halfPi);
    const auto lowerRight = along (switchCentre, 0.3f * 48.8f, juce::MathConstants<float>::pi / 6.0f); // 390 degrees

    // The cream pointer line runs along the middle of the lever, so look beside it.
    const auto middle = renderSwitch (2);
    EXPECT_TRUE (hasRedNear (middle, upper, 2));
    EXPECT_FALSE (hasRedNear (middle, lowerRight, 2));

    const auto last = renderSwitch (4);
    EXPECT_TRUE (hasRedNear (last, lowerRight, 2));
    EXPECT_FALSE (hasRedNear (last, upper, 2));
    EXPECT_TRUE (hasColourNear (last, along (switchCentre, 0.4f * switchRadius, juce::MathConstants<float>::pi / 6.0f), cream, 24));

    // The second lever serves when the first is missing; with neither, the pointer remains.
    setImage ("realistic_switch_oversampling_png", lever.rescaled (98, 151));
    setImage ("realistic_switch_frequency_png", {});
    EXPECT_TRUE (hasRedNear (renderSwitch (2), upper, 2));

    setImage ("realistic_switch_oversampling_png", {});
    const auto bare = renderSwitch (2);
    EXPECT_FALSE (hasRedNear (bare, upper, 2));
    EXPECT_TRUE (hasColourNear (bare, along (switchCentre, 0.4f * switchRadius, -juce::MathConstants<float>::halfPi), cream, 24));
}

TEST_F (HardwareLookAndFeel, PowerButtonIsInvisibleInEveryState)
{
    auto& button = *children->powerButton;
    for (const bool on : { false, true })
    {
        automate (processor, "power", on ? 1.0f : 0.0f);
        for (const auto state : { juce::Button::buttonNormal, juce::Button::buttonOver, juce::Button::buttonDown })
        {
            button.setState (state);
            EXPECT_TRUE (isTransparent (render (button))) << "state " << (int) state << ", power " << on;
        }
    }
    button.setState (juce::Button::buttonNormal);
}

//==============================================================================
class VuMeter : public EditorTest
{
protected:
    void SetUp() override
    {
        EditorTest::SetUp();
        setImage ("realistic_vu_meter_png", solidImage (269, 151, grey));
        setImage ("realistic_vu_meter_alt_png", solidImage (270, 151, blue));
        meter.setSize (258, 164);
        outputMeter.setSize (258, 164);
    }

    juce::Image renderAt (Editor::VintageVuMeter& m, float level)
    {
        m.level = level;
        return render (m);
    }

    static bool samePixels (const juce::Image& a, const juce::Image& b)
    {
        for (int y = 0; y < a.getHeight(); ++y)
            for (int x = 0; x < a.getWidth(); ++x)
                if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                    return false;
        return true;
    }

    const juce::Colour grey { 0xff808080 }, blue { 0xff2040c0 };
    Editor::VintageVuMeter meter { "INPUT" };
    Editor::VintageVuMeter outputMeter { "OUTPUT" };
};

TEST_F (VuMeter, NeedleSweepsThePrintedArcOfTheFace)
{
    // Window (18.78, 21.48, 220.44, 121.03), pivot (129.0, 130.41), needle 84.25 long.
    const juce::Point<float> pivot { 129.0f, 130.41f };
    const std::pair<float, juce::Point<float>> tips[] = { { 0.0f, { 54.6f, 90.9f } },
                                                          { 0.5f, { 121.7f, 46.5f } },
                                                          { 1.0f, { 195.4f, 78.5f } } };

    for (const auto& [level, tip] : tips)
    {
        const auto image = renderAt (meter, level);
        SCOPED_TRACE (level);
        EXPECT_TRUE (hasRedNear (image, pivot + (tip - pivot) * 0.93f));
        EXPECT_TRUE (hasRedNear (image, pivot + (tip - pivot) * 0.5f));
        EXPECT_FALSE (hasRedNear (image, pivot + (tip - pivot) * 1.07f)) << "the needle ends at its tip";
    }

    // The face fills the window; the pivot cover darkens its bottom centre.
    const auto image = renderAt (meter, 0.5f);
    EXPECT_EQ (image.getPixelAt (30, 30), grey);
    EXPECT_LT (brightness (image.getPixelAt (129, 141)), 40.0f);
}

TEST_F (VuMeter, ReadingsOutsideTheScalePinTheNeedleAtItsEnds)
{
    EXPECT_TRUE (samePixels (renderAt (meter, 1.25f), renderAt (meter, 1.0f)));
    EXPECT_TRUE (samePixels (renderAt (meter, -0.3f), renderAt (meter, 0.0f)));
    EXPECT_FALSE (samePixels (renderAt (meter, 0.99f), renderAt (meter, 1.0f)));
}

TEST_F (VuMeter, OutputMeterUsesTheAlternativeFaceWhenItExists)
{
    EXPECT_EQ (renderAt (meter, 0).getPixelAt (40, 40), grey);
    EXPECT_EQ (renderAt (outputMeter, 0).getPixelAt (40, 40), blue);

    setImage ("realistic_vu_meter_alt_png", {});
    EXPECT_EQ (renderAt (outputMeter, 0).getPixelAt (40, 40), grey);

    // The alternative face alone is not a meter face.
    setImage ("realistic_vu_meter_alt_png", solidImage (270, 151, blue));
    setImage ("realistic_vu_meter_png", {});
    setImage ("realistic_vu_meter_reference_png", solidImage (1536, 1024, grey));
    EXPECT_EQ (renderAt (outputMeter, 0).getPixelAt (129, 20), grey);
}

TEST_F (VuMeter, FallsBackToThePhotographThenTheSheetThenVectors)
{
    setImage ("realistic_vu_meter_png", {});

    // Complete meter photograph, aspect-fitted: 241 x 161 centred, so the sides stay empty.
    setImage ("realistic_vu_meter_reference_png", solidImage (1536, 1024, grey));
    {
        const auto image = renderAt (meter, 0.5f);
        EXPECT_EQ (image.getPixelAt (5, 82).getAlpha(), 0);
        EXPECT_EQ (image.getPixelAt (12, 82), grey);
        // Pivot (129, 127); the needle runs from 16.6 to 83.8 units at 276 degrees.
        const juce::Point<float> pivot (129.0f, 127.0f);
        EXPECT_TRUE (hasRedNear (image, along (pivot, 50.0f, 4.049164f + 0.5f * 1.5358896f)));
    }

    // The meter part of the parts sheet, over the whole component, with the face's needle.
    setImage ("realistic_vu_meter_reference_png", {});
    setImage ("hardwareparts_png", solidImage (1536, 1024, grey));
    {
        const auto image = renderAt (meter, 0.5f);
        EXPECT_EQ (image.getPixelAt (1, 1), grey);
        EXPECT_TRUE (hasRedNear (image, along ({ 129.0f, 147.6f }, 0.8f * 98.6f, 3.6302848f + 0.5f * 1.9896755f)));
    }

    // Vectors: caption, ticks, scale text, "VU" and the needle on a paper face.
    setImage ("hardwareparts_png", {});
    {
        const auto image = renderAt (meter, 0.0f);
        const auto paper = image.getPixelAt (25, 60);
        EXPECT_GT (paper.getRed(), 180);
        EXPECT_GT (paper.getRed(), paper.getBlue() + 40);
        const auto inkPixels = [] (juce::Colour c) { return brightness (c) < 130 && c.getAlpha() > 200; };
        EXPECT_GT (countPixels (image, { 20, 26, 218, 24 }, inkPixels), 30) << "caption";
        EXPECT_GT (countPixels (image, { 31, 60, 196, 17 }, inkPixels), 60) << "scale text";
        EXPECT_GT (countPixels (image, { 110, 125, 40, 22 }, isReddish), 30) << "VU legend";
        EXPECT_FALSE (samePixels (image, renderAt (meter, 1.0f)));
    }
}
} // namespace
