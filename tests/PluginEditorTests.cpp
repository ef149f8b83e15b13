// SPDX-FileCopyrightText: 2026 Tavo Audio
// SPDX-License-Identifier: GPL-3.0-or-later
// The plug-in window: children and their placement, size rules, mouse gestures on the
// controls, the power lamp, the meter timer, the painted faceplate and the editor's lifetime.

#include "EditorTestSupport.h"
#include "JuceCompat.h"

#include <atomic>
#include <thread>

namespace
{
using namespace editortest;

// The lamp's place when the window is 1536 x 244 and the canvas scale is 1. It spans x 267 to 305
// and y 98 to 136, while the power button at { 274, 102, 24, 31 } covers only its middle, so the
// rim of the lamp shows what is painted or repainted beyond the button.
const juce::Rectangle<int> lampPixelsAtFullSize { 267, 98, 38, 38 };

// A warm disc on a transparent square, standing in for the pilot lamp photograph.
juce::Image syntheticPilotLight()
{
    // Created cleared, so the corners outside the disc stay transparent. The software image type
    // keeps the pixels in ordinary memory rather than in a native graphics surface.
    juce::Image image (juce::Image::ARGB, 81, 81, true, juce::SoftwareImageType());
    juce::Graphics g (image);
    g.setColour (juce::Colour (0xffffb040));
    g.fillEllipse (0.0f, 0.0f, 81.0f, 81.0f);
    return image;
}

// Delivers the asynchronous updates that parameter changes from other threads post to the
// message thread.
void pumpMessages (int milliseconds)
{
#if JUCE_LINUX
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) milliseconds;
    // Runs for the full time given, even when the queue is empty: a call that dispatches nothing
    // sleeps for a millisecond and tries again, so updates posted late in the interval still
    // arrive.
    while (juce::Time::getMillisecondCounter() < end)
        if (! tavo::dispatchNextMessage())
            juce::Thread::sleep (1);
#else
    // Does nothing on other platforms. The one test that relies on pumping skips itself there.
    juce::ignoreUnused (milliseconds);
#endif
}

// Gives each test its own processor with one open editor. The editor refers to the processor, so
// the processor is declared first and outlives it, and the pointers in children lead into the
// editor and must not be followed once a test has reset it.
class PluginEditor : public EditorTest
{
protected:
    void SetUp() override
    {
        EditorTest::SetUp();
        editor = std::make_unique<Editor> (processor);
        children = std::make_unique<EditorChildren> (*editor);
        // A fatal failure here keeps the test body from running, so the tests can follow the child
        // pointers without checking them again. TearDown still runs.
        ASSERT_TRUE (children->complete()) << "children are not in the expected order or of the expected types";
    }

    void TearDown() override
    {
        children.reset();
        editor.reset();
        EditorTest::TearDown();
    }

    TavoSchematicPluginAudioProcessor processor;
    std::unique_ptr<Editor> editor;
    std::unique_ptr<EditorChildren> children;
};

//==============================================================================
TEST_F (PluginEditor, ChildrenHaveTheirNamesAndTheResizeCornerStaysOnTop)
{
    EXPECT_EQ (children->inputKnob->getName(), "primary-large-knob");
    EXPECT_EQ (children->outputKnob->getName(), "primary-large-knob");
    EXPECT_EQ (children->oversamplingSwitch->getName(), "oversampling-switch");
    EXPECT_EQ (children->powerButton->getName(), "");
    EXPECT_EQ (children->powerButton->getButtonText(), "");
    EXPECT_EQ (children->inputMeter->caption, "INPUT");
    EXPECT_EQ (children->outputMeter->caption, "OUTPUT");

    // JUCE keeps children in drawing order, so the last index is the front. A component added
    // after the corner would cover it and take its mouse events.
    auto* topmost = editor->getChildComponent (editor->getNumChildComponents() - 1);
    EXPECT_NE (dynamic_cast<juce::ResizableCornerComponent*> (topmost), nullptr);
    EXPECT_TRUE (topmost->isVisible());
}

struct PlacementCase
{
    int width, height;
    // In the cases below, 0 and 1 are the knobs, 2 and 3 the meters, 4 the oversampling switch and
    // 5 the power button. A case may list only some of them.
    std::vector<std::pair<int, juce::Rectangle<int>>> expected; // child index -> bounds
};

TEST_F (PluginEditor, ChildrenSitOnTheCanvasAtEveryWindowSize)
{
    // The scale is the smaller of width / 1536 and height / 244, and the space left over is split
    // evenly. At 1224 x 194 it is 194 / 244 = 0.795, the canvas is 1221.2 wide and its left margin
    // 1.4, so the input knob's x is 106 * 0.795 + 1.4 = 85.7, rounded to 86. At 1536 x 194 the
    // scale is the same but the margin is 157.4, which moves the knob to 242.
    const PlacementCase cases[] = {
        { 1536, 244, { { 0, { 106, 61, 102, 102 } }, { 1, { 1324, 61, 102, 102 } }, { 2, { 364, 21, 258, 164 } },
                       { 3, { 908, 21, 258, 164 } }, { 4, { 723, 68, 90, 90 } }, { 5, { 274, 102, 24, 31 } } } },
        // The opening size. The knobs' top edge is exactly 48.5 and rounds to the even 48.
        { 1224, 194, { { 0, { 86, 48, 81, 81 } }, { 1, { 1054, 48, 81, 81 } }, { 2, { 291, 17, 205, 130 } },
                       { 3, { 723, 17, 205, 130 } }, { 4, { 576, 54, 72, 72 } }, { 5, { 219, 81, 19, 25 } } } },
        { 960, 152, { { 0, { 68, 38, 64, 64 } }, { 4, { 452, 42, 56, 56 } }, { 5, { 172, 64, 15, 19 } } } },
        // Proportions not held: the canvas is centred horizontally.
        { 1536, 194, { { 0, { 242, 48, 81, 81 } } } },
    };

    for (const auto& c : cases)
    {
        // One editor goes through the sizes in turn, so a placement that depended on the previous
        // size would show. setSize does not consult the constrainer, which is why the last case
        // can leave the fixed proportions.
        editor->setSize (c.width, c.height);
        for (const auto& [index, bounds] : c.expected)
            EXPECT_EQ (editor->getChildComponent (index)->getBounds(), bounds)
                << "child " << index << " at " << c.width << " x " << c.height;
    }
}

TEST_F (PluginEditor, OpensAtItsOpeningSizeAndResizesOnlyWithinLimitsAtTheCanvasRatio)
{
    EXPECT_EQ (editor->getWidth(), 1224);
    EXPECT_EQ (editor->getHeight(), 194);
    EXPECT_TRUE (editor->isResizable());

    auto* constrainer = editor->getConstrainer();
    ASSERT_NE (constrainer, nullptr);
    EXPECT_EQ (constrainer->getMinimumWidth(), 960);
    EXPECT_EQ (constrainer->getMinimumHeight(), 152);
    EXPECT_EQ (constrainer->getMaximumWidth(), 1536);
    EXPECT_EQ (constrainer->getMaximumHeight(), 244);
    EXPECT_DOUBLE_EQ (constrainer->getFixedAspectRatio(), 1536.0 / 244.0);

    // One request beyond both maxima, one below both minima, and three with acceptable widths
    // whose heights do not match the canvas ratio.
    const juce::Rectangle<int> requests[] = { { 0, 0, 4000, 900 }, { 0, 0, 100, 40 }, { 0, 0, 1300, 230 },
                                              { 0, 0, 1000, 244 }, { 0, 0, 1536, 160 } };
    for (const auto& request : requests)
    {
        // When both sides change, the constrainer compares the current proportions with the
        // requested ones to decide which side gives way. Starting from the opening size makes each
        // result independent of the request before it.
        editor->setSize (1224, 194);
        editor->setBoundsConstrained (request);
        const auto w = editor->getWidth(), h = editor->getHeight();
        SCOPED_TRACE (request.toString() + " -> " + juce::String (w) + " x " + juce::String (h));
        EXPECT_GE (w, 960);
        EXPECT_LE (w, 1536);
        EXPECT_GE (h, 152);
        EXPECT_LE (h, 244);
        // The tolerance is the width that one pixel of height stands for, about 6.3, because both
        // sides are whole pixels. At 960 x 152 the exact width would be 956.9, so 960 is 3.1 off
        // and passes.
        EXPECT_NEAR ((double) w, h * 1536.0 / 244.0, 1536.0 / 244.0);
    }

    // The loop accepts anything between the limits; these two requests must land exactly on the
    // largest and the smallest window.
    editor->setBoundsConstrained ({ 0, 0, 4000, 900 });
    EXPECT_EQ (editor->getBounds(), juce::Rectangle<int> (0, 0, 1536, 244));
    editor->setBoundsConstrained ({ 0, 0, 100, 40 });
    EXPECT_EQ (editor->getBounds(), juce::Rectangle<int> (0, 0, 960, 152));
}

TEST_F (PluginEditor, OpensAtTheSizeTheUserLeftWithinTheLimitsAndProportions)
{
    // Off screen, sizes set by code are not the user's: nothing is remembered.
    editor->setSize (1374, 218);
    // A point of (0, 0) means that no size is remembered. 1374 x 218 lies within the limits and
    // proportions, so it is the way the size was set, not the size itself, that keeps it from
    // being stored.
    EXPECT_EQ (processor.getRememberedEditorSize(), juce::Point<int> (0, 0));

    const struct
    {
        juce::Point<int> remembered, expected;
    } cases[] = {
        { { 1444, 229 }, { 1444, 229 } },
        { { 1536, 244 }, { 1536, 244 } },
        { { 5000, 1000 }, { 1536, 244 } }, // larger than the window can be
        { { 100, 10 }, { 960, 152 } },     // smaller
        { { 1444, 150 }, { 1444, 229 } },  // off the proportions: the width holds
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.remembered.toString());
        TavoSchematicPluginAudioProcessor p;
        p.rememberEditorSize (c.remembered.x, c.remembered.y);
        // The size has to be remembered before this line, since the editor takes it up while it is
        // constructed. For 1444 x 150 the width is kept and the height follows as 1444 * 244 /
        // 1536 = 229.4, rounded to 229.
        Editor reopened (p);
        EXPECT_EQ (juce::Point<int> (reopened.getWidth(), reopened.getHeight()), c.expected);
    }
}

//==============================================================================
TEST_F (PluginEditor, KnobsAndSwitchIncreaseWhenDraggedUpOrRight)
{
    editor->setSize (1536, 244);

    // For the knobs, 50 of 250 pixels is a fifth of the 36 dB range, hence 7.2 dB. For the switch,
    // 63 pixels is 63 / 250 * 4 = 1.008 positions, which snaps to one whole step. Dragging by 400
    // or 300 pixels runs past the end of the range and has to stop there.
    struct DragCase
    {
        const char* id;
        juce::Slider* control;
        juce::Point<float> delta;
        float expected; // the default is 0 dB for the knobs and position 2 for the switch
    };

    // The framework maps 250 pixels of drag to the whole range.
    const DragCase cases[] = {
        { "input", children->inputKnob, { 0, -50 }, 7.2f },          { "input", children->inputKnob, { 50, 0 }, 7.2f },
        { "input", children->inputKnob, { 0, 50 }, -7.2f },          { "input", children->inputKnob, { -50, 0 }, -7.2f },
        { "output", children->outputKnob, { 0, -50 }, 7.2f },        { "output", children->outputKnob, { -50, 0 }, -7.2f },
        { "output", children->outputKnob, { 0, -400 }, 18.0f },      { "oversampling", children->oversamplingSwitch, { 0, -63 }, 3.0f },
        { "oversampling", children->oversamplingSwitch, { 63, 0 }, 3.0f }, { "oversampling", children->oversamplingSwitch, { 0, 63 }, 1.0f },
        { "oversampling", children->oversamplingSwitch, { -63, 0 }, 1.0f }, { "oversampling", children->oversamplingSwitch, { 0, 300 }, 0.0f },
    };

    for (const auto& c : cases)
    {
        auto& param = parameter (processor, c.id);
        // A drag is relative to the value at mouse down, so each case starts again from the
        // default. The call is made on the message thread, where the attached control follows at
        // once.
        param.setValueNotifyingHost (param.getDefaultValue());

        drag (*c.control, c.delta);
        // The tolerance is just above the trims' step of 0.01 dB, so a result one step away still
        // passes.
        EXPECT_NEAR (valueOf (processor, c.id), c.expected, 0.011f) << c.id << " dragged by " << c.delta.toString();
        EXPECT_NEAR ((float) c.control->getValue(), c.expected, 0.011f);
    }
}

TEST_F (PluginEditor, DoubleClickReturnsEachControlToItsDefault)
{
    automate (processor, "input", 12.5f);
    automate (processor, "output", -9.0f);
    automate (processor, "oversampling", 4.0f);
    // Shows that the knob has followed the automation. Otherwise it might already stand at its
    // default and the double click would prove nothing.
    ASSERT_FLOAT_EQ ((float) children->inputKnob->getValue(), 12.5f);

    doubleClick (*children->inputKnob);
    doubleClick (*children->outputKnob);
    doubleClick (*children->oversamplingSwitch);

    EXPECT_FLOAT_EQ (valueOf (processor, "input"), 0.0f);
    EXPECT_FLOAT_EQ (valueOf (processor, "output"), 0.0f);
    EXPECT_FLOAT_EQ (valueOf (processor, "oversampling"), 2.0f);
}

TEST_F (PluginEditor, OversamplingSwitchHasExactlyFiveWholePositions)
{
    auto& sw = *children->oversamplingSwitch;
    EXPECT_EQ (sw.getMinimum(), 0.0);
    EXPECT_EQ (sw.getMaximum(), 4.0);
    EXPECT_EQ (sw.getInterval(), 1.0);

    // Sweep the whole travel in small steps: only the five whole positions ever appear.
    automate (processor, "oversampling", 0.0f);
    // A set keeps each distinct value once, so the final comparison fails both for a value between
    // positions and for a position that was never reached.
    std::set<float> seen;
    const auto start = sw.getLocalBounds().getCentre().toFloat();
    sw.mouseDown (mouseEventAt (sw, start, start, 1, false));
    // Seven pixels is 7 / 250 * 4 = 0.11 of a position, so each position is visited by several
    // events and an unsnapped value would be caught. The last event, at 294 pixels, lies beyond
    // the 250 that cover the range, so the top position is reached as well.
    for (int dy = 0; dy <= 300; dy += 7)
    {
        // The press position stays fixed while the pointer moves. The slider measures the whole
        // distance from the press, so the part of a step lost to snapping in one event is not lost
        // for the next.
        sw.mouseDrag (mouseEventAt (sw, start - juce::Point<float> (0, (float) dy), start, 1, true));
        seen.insert (valueOf (processor, "oversampling"));
    }
    sw.mouseUp (mouseEventAt (sw, start - juce::Point<float> (0, 300), start, 1, true));

    EXPECT_EQ (seen, (std::set<float> { 0.0f, 1.0f, 2.0f, 3.0f, 4.0f }));
}

//==============================================================================
TEST_F (PluginEditor, ClickingThePowerButtonTogglesPower)
{
    ASSERT_FLOAT_EQ (valueOf (processor, "power"), 1.0f);

    click (*children->powerButton);
    EXPECT_FLOAT_EQ (valueOf (processor, "power"), 0.0f);
    EXPECT_FALSE (children->powerButton->getToggleState());

    click (*children->powerButton);
    EXPECT_FLOAT_EQ (valueOf (processor, "power"), 1.0f);
    EXPECT_TRUE (children->powerButton->getToggleState());
}

TEST_F (PluginEditor, PowerAutomationRedrawsTheWholeLampWithoutAClick)
{
    // Constructing an editor reloads the shared artwork, so a substitute image must be set after
    // SetUp has built the editor, not before.
    tavo::editorArtwork::setImage ("realistic_pilot_light_png", syntheticPilotLight());
    editor->setSize (1536, 244);
    // JUCE drops repaint requests of an invisible component, so without this the recorder would
    // have nothing to collect.
    editor->setVisible (true);

    // The centre (286, 117) lies under the button. The other probe, three pixels below the lamp's
    // top edge, is at y 101, just above the button's top edge at 102, so it changes only if the
    // lamp itself is drawn differently.
    const auto lampCentre = lampPixelsAtFullSize.getCentre();
    const auto lit = render (*editor);

    juce::RectangleList<int> repainted;
    {
        ScopedRepaintRecorder recorder (*editor);
        automate (processor, "power", 0.0f);
        // Copied out before the recorder goes away. Both renders happen outside its scope, so the
        // list holds only what the power change caused.
        repainted = recorder.areas;
    }

    EXPECT_FALSE (children->powerButton->getToggleState());
    // The recorded areas together must cover the full 38 x 38 square. A button that repainted only
    // itself would leave a rim showing the old state.
    EXPECT_TRUE (repainted.containsRectangle (lampPixelsAtFullSize)) << repainted.getBounds().toString();

    const auto dark = render (*editor);
    EXPECT_GT (meanBrightness (lit, lampPixelsAtFullSize), meanBrightness (dark, lampPixelsAtFullSize) + 60.0f);
    // The whole lamp changes, not just the part under the 24 x 31 button.
    EXPECT_GT (brightness (lit.getPixelAt (lampCentre.x, lampPixelsAtFullSize.getY() + 3)),
               brightness (dark.getPixelAt (lampCentre.x, lampPixelsAtFullSize.getY() + 3)) + 40.0f);
    EXPECT_GT (brightness (lit.getPixelAt (lampCentre.x, lampCentre.y)),
               brightness (dark.getPixelAt (lampCentre.x, lampCentre.y)) + 100.0f);
}

TEST_F (PluginEditor, LampFollowsPowerInEveryFallback)
{
    editor->setSize (1536, 244);
    const auto lampCentre = lampPixelsAtFullSize.getCentre();

    // Sets power through the parameter and renders afresh on each call, so the two calls in a
    // comparison differ only in the power state.
    const auto centreBrightness = [&] (bool on)
    {
        automate (processor, "power", on ? 1.0f : 0.0f);
        return brightness (render (*editor).getPixelAt (lampCentre.x, lampCentre.y));
    };

    // Parts sheet only: the lamp part at full or 38 % opacity.
    removeArtwork ({ "realistic_pilot_light_png" });
    // The sheet is a single flat colour, so it does not matter which part of it is cut out for the
    // lamp; a difference in brightness can come only from how strongly it is drawn.
    tavo::editorArtwork::setImage ("hardwareparts_png", solidImage (1536, 1024, juce::Colour (0xfff0c060)));
    EXPECT_GT (centreBrightness (true), centreBrightness (false) + 80.0f);

    // Vector lamp: an amber filament that is bright only when on.
    removeArtwork ({ "hardwareparts_png" });
    // The removals add up: the photograph went before the previous step and the parts sheet goes
    // here, which leaves only the drawn lamp.
    EXPECT_GT (centreBrightness (true), centreBrightness (false) + 60.0f);
}

//==============================================================================
TEST_F (PluginEditor, TimerRepaintsOnceAtStartAndThenOnlyMetersThatMoved)
{
    editor->setSize (1536, 244);
    editor->setVisible (true);

    {
        ScopedRepaintRecorder recorder (*editor);
        // Called directly, so the test does not depend on a running timer. This first call also
        // uses up the one full repaint, which would otherwise hide what the single steps below
        // repaint.
        editor->timerCallback();
        EXPECT_TRUE (recorder.areas.containsRectangle (editor->getLocalBounds()));
    }
    {
        ScopedRepaintRecorder recorder (*editor);
        editor->timerCallback();
        EXPECT_TRUE (recorder.areas.isEmpty()) << "steady levels must not repaint";
    }

    struct Step
    {
        float left, right, expectedLevel;
        bool repaints;
    };

    // The order matters, since each step is compared with the level the previous one left. 0.0035
    // is only 0.0015 away from 0.002 and is ignored, whereas 0.0015 rests the needle although it
    // is just 0.0005 away, because a reading below the threshold counts as 0.
    const Step steps[] = {
        { 0.0015f, 0.0f, 0.0f, false }, // below the 0.002 threshold
        { 0.002f, 0.0f, 0.002f, true },
        { 0.0035f, 0.0f, 0.002f, false },
        { 0.0015f, 0.0f, 0.0f, true }, // faded below it: back at rest
        { 0.002f, 0.0f, 0.002f, true },
        { 3.0f, 0.0f, 1.25f, true }, // clamped
        { 0.2f, 0.7f, 0.7f, true },  // the louder channel
        { 0.9f, 0.1f, 0.9f, true },
        { -0.5f, -0.2f, 0.0f, true }, // negative readings rest the needle
    };

    for (const bool output : { false, true })
    {
        // References to the processor's own fields, so the assignments in the loop are what the
        // editor reads at its next timer callback.
        auto& left = output ? processor.outputLevelLeft : processor.inputLevelLeft;
        auto& right = output ? processor.outputLevelRight : processor.inputLevelRight;
        auto* meter = output ? children->outputMeter : children->inputMeter;
        auto* other = output ? children->inputMeter : children->outputMeter;

        for (const auto& step : steps)
        {
            left = step.left;
            right = step.right;
            // A new recorder for each step, so that areas from an earlier step cannot count for
            // this one.
            ScopedRepaintRecorder recorder (*editor);
            editor->timerCallback();

            SCOPED_TRACE (juce::String (output ? "output " : "input ") + juce::String (step.left) + ", " + juce::String (step.right));
            EXPECT_FLOAT_EQ (meter->level, step.expectedLevel);
            // Only what the needle covers, inside its own meter.
            EXPECT_EQ (! recorder.areas.isEmpty(), step.repaints);
            if (step.repaints)
            {
                EXPECT_TRUE (meter->getBounds().contains (recorder.areas.getBounds())) << recorder.areas.getBounds().toString();
            }
            // Holds for steps with and without a repaint: moving one needle must leave the other
            // meter alone.
            EXPECT_FALSE (recorder.areas.intersects (other->getBounds()));
        }

        // Silences this side before the other one is tested, so any repaint recorded there belongs
        // to the meter under test.
        left = 0.0f;
        right = 0.0f;
        editor->timerCallback();
    }
}

//==============================================================================
TEST_F (PluginEditor, EveryConstructionReloadsTheSharedArtwork)
{
    // The width of 3 serves as a mark: an entry that still has it after the next construction was
    // not reloaded.
    const auto placeholder = solidImage (3, 3, juce::Colours::red);
    for (const auto& name : tavo::editorArtwork::resourceNames())
        tavo::editorArtwork::setImage (name, placeholder);

    // The artwork belongs to no single editor. This second one replaces the images while the
    // fixture's editor is still open and drawing from the same set.
    Editor second (processor);

    for (const auto& name : tavo::editorArtwork::resourceNames())
        EXPECT_NE (tavo::editorArtwork::getImage (name).getWidth(), 3) << name;
}

TEST_F (PluginEditor, ReopenedEditorShowsCurrentValuesAndNeedlesAtRest)
{
    automate (processor, "input", -6.5f);
    automate (processor, "oversampling", 1.0f);
    automate (processor, "power", 0.0f);
    // The level stays at 0.8 in the processor after the first editor has shown it and closed. The
    // reopened editor must still start at 0, because its meters take the level only from its own
    // timer callback, which never runs here.
    processor.inputLevelLeft = 0.8f;
    editor->timerCallback();
    editor.reset();

    Editor reopened (processor);
    // The fixture's children still point into the editor just destroyed, so the new editor needs
    // its own lookup.
    EditorChildren c (reopened);
    ASSERT_TRUE (c.complete());
    EXPECT_FLOAT_EQ ((float) c.inputKnob->getValue(), -6.5f);
    EXPECT_FLOAT_EQ ((float) c.oversamplingSwitch->getValue(), 1.0f);
    EXPECT_FALSE (c.powerButton->getToggleState());
    EXPECT_FLOAT_EQ (c.inputMeter->level, 0.0f);
}

//==============================================================================
// The faceplate.

TEST_F (PluginEditor, FaceplateIsCompleteWithoutAnyArtwork)
{
    removeAllArtwork();
    editor->setSize (1536, 244);
    const auto image = render (*editor);

    // Compares channel by channel. The channel values are promoted to int before the subtraction,
    // so a negative difference does not wrap around.
    const auto near = [] (juce::Colour a, juce::Colour b, int tolerance)
    {
        return std::abs (a.getRed() - b.getRed()) <= tolerance && std::abs (a.getGreen() - b.getGreen()) <= tolerance
            && std::abs (a.getBlue() - b.getBlue()) <= tolerance;
    };

    // Outside the frame, the gradient panel (205 high), the strip starting at y 220.
    EXPECT_TRUE (near (image.getPixelAt (768, 2), juce::Colour (0xff040505), 1));
    // The colour is worked out at the pixel's centre: y 120 becomes 120.5, which is (120.5 - 13) /
    // 205 = 0.52 of the way down a panel that starts at y 13, or roughly (18, 19, 18).
    EXPECT_TRUE (near (image.getPixelAt (40, 120), juce::Colour (0xff20221f).interpolatedWith (juce::Colour (0xff050606), (120.5f - 13.0f) / 205.0f), 3));
    EXPECT_TRUE (near (image.getPixelAt (300, 226), juce::Colour (0xff090b0a), 1));

    // Asks for bright pixels with clearly more red than blue, so neutral greys and white
    // highlights do not count. The totals below are minimums that prove ink in the right place,
    // not exact letter shapes.
    const auto cream = [] (juce::Colour c) { return c.getRed() > 140 && c.getRed() > c.getBlue() + 25; };
    // Captions, scale labels, switch legend and brand line are printed.
    EXPECT_GT (countPixels (image, { 102, 19, 110, 24 }, cream), 30) << "INPUT over the knob";
    EXPECT_GT (countPixels (image, { 675, 37, 186, 24 }, cream), 60) << "OVERSAMPLING";
    EXPECT_GT (countPixels (image, { 84, 151, 40, 17 }, cream), 5) << "-18";
    // The signs of the trim scales, each in its own character cell. Thin strokes are drawn
    // fainter than the cream of the larger glyphs, so any legend-coloured ink counts here.
    const auto ink = [] (juce::Colour c) { return c.getRed() > 90 && c.getRed() > c.getBlue() + 15; };
    EXPECT_GT (countPixels (image, { 93, 151, 8, 17 }, ink), 0) << "minus of -18";
    EXPECT_GT (countPixels (image, { 199, 151, 8, 17 }, ink), 5) << "plus of +18";
    EXPECT_GT (countPixels (image, { 1417, 151, 8, 17 }, ink), 5) << "plus of +18 at the output";
    EXPECT_GT (countPixels (image, { 500, 220, 540, 14 }, cream), 60) << "brand line";

    // The eleven scale dots around the input knob, centre (157, 112), radius 53.
    for (int i = 0; i <= 10; ++i)
    {
        // The angles run from 150 to 390 degrees, a sweep of 240, with y pointing down. Dot 0 is
        // at the lower left near (111, 138), dot 5 straight above the centre at (157, 59) and dot
        // 10 at the lower right near (203, 138).
        const auto a = (float) i / 10.0f * 4.1887903f + 2.6179938f;
        const juce::Point<float> dot (157.0f + 53.0f * std::cos (a), 112.0f + 53.0f * std::sin (a));
        // Searches the 3 x 3 pixels around the rounded position, so a dot may be off by one pixel.
        EXPECT_GT (countPixels (image, juce::Rectangle<int> (1, 1).withCentre (dot.roundToInt()).expanded (1), cream), 0) << "dot " << i;
    }

    // Vector lamp with its amber glow (power is on by default).
    const auto glow = image.getPixelAt (286 + 24, 117);
    EXPECT_GT (glow.getRed(), glow.getBlue() + 10);

    // Vector knobs with a pointer at 12 o'clock (0 dB), vector meters with their paper face.
    EXPECT_GT (brightness (image.getPixelAt (157, 89)), 150.0f);
    EXPECT_GT (brightness (image.getPixelAt (1375, 89)), 150.0f);
    // The left edges of the two meters; 21 is their top, so the same spot of the face is probed in
    // both.
    for (const int meterX : { 364, 908 })
    {
        const auto paper = image.getPixelAt (meterX + 25, 21 + 60);
        EXPECT_TRUE (cream (paper)) << paper.toDisplayString (true);
    }
}

TEST_F (PluginEditor, BandsOutsideTheCanvasShowTheBackground)
{
    // Taller than the constrainer allows, but setSize does not ask it. The canvas covers y 28 to
    // 272, so the probes at 5, 24 and 296 lie in the bands.
    editor->setSize (1536, 300); // canvas scale 1, 28 pixels above and below
    const auto image = render (*editor);
    for (const auto& p : { juce::Point<int> (768, 5), juce::Point<int> (40, 24), juce::Point<int> (768, 296) })
        EXPECT_EQ (image.getPixelAt (p.x, p.y).getARGB(), 0xff040505u) << p.toString();

    // The canvas now spans x 82 to 1618. The point (40, 120) showed the panel at the normal width
    // and must show plain background here.
    editor->setSize (1700, 244); // 82 pixels left and right
    const auto wide = render (*editor);
    EXPECT_EQ (wide.getPixelAt (40, 120).getARGB(), 0xff040505u);
    EXPECT_EQ (wide.getPixelAt (1660, 120).getARGB(), 0xff040505u);
}

TEST_F (PluginEditor, FaceplateScalesWithTheChildrenAtTheOpeningSize)
{
    // The same picture at 194/244: the lamp drawn by paint() stays under the power button.
    tavo::editorArtwork::setImage ("realistic_pilot_light_png", solidImage (81, 81, juce::Colour (0xffffb040), true));
    // No setSize comes first: the editor still has its opening size, where rounding could make the
    // painted lamp and the button drift apart.
    const auto image = render (*editor);
    const auto button = children->powerButton->getBounds();
    const auto warm = [] (juce::Colour c) { return c.getRed() > 200 && c.getGreen() > 120 && c.getBlue() < 120; };
    // Every pixel of the button must be warm, 19 x 25 = 475 of them. This also fails if the button
    // paints anything of its own over the lamp.
    EXPECT_EQ (countPixels (image, button, warm), button.getWidth() * button.getHeight());
}

//==============================================================================
TEST_F (PluginEditor, ClosingWhileTheHostAutomatesFromAnotherThreadIsSafe)
{
#if ! JUCE_LINUX
    GTEST_SKIP() << "needs a way to run the message loop from the test";
#endif
    // Closes the fixture's editor, so that only the editors opened below listen to the host
    // thread.
    editor.reset();
    children.reset();

    const char* ids[] = { "input", "output", "oversampling", "power" };
    std::atomic<bool> stop { false };
    // Written by the host thread and read after join, when it holds the last value of each
    // parameter.
    std::array<std::atomic<float>, 4> lastSet {};

    std::thread host ([&]
    {
        // The fixed seed repeats the same values in each run; how they interleave with the editors
        // still varies.
        juce::Random random (42);
        while (! stop)
        {
            for (size_t i = 0; i < 4; ++i)
            {
                auto& param = parameter (processor, ids[i]);
                param.setValueNotifyingHost (random.nextFloat());
                // Reads the value back instead of keeping the random number, because the parameter
                // snaps to its steps, for example to one of five positions for oversampling.
                lastSet[i] = param.getValue();
            }
            std::this_thread::sleep_for (std::chrono::microseconds (200));
        }
    });

    for (int round = 0; round < 12; ++round)
    {
        auto e = std::make_unique<Editor> (processor);
        e->setSize (1224, 194);
        pumpMessages (15);
        auto snapshot = render (*e);
        e.reset();
        // Pumps after the editor is gone, so an update still queued for it would be delivered now
        // and reveal a callback into a destroyed object.
        pumpMessages (5);
    }

    // One more editor that stays open while automation stops: its controls settle on the
    // host's final values and never write anything back.
    Editor last (processor);
    EditorChildren c (last);
    stop = true;
    // Joining first settles the final values; the pumping after it then brings the controls up to
    // date. In the reverse order a late change could still be on its way during the checks.
    host.join();
    pumpMessages (50);

    for (size_t i = 0; i < 4; ++i)
        EXPECT_FLOAT_EQ (parameter (processor, ids[i]).getValue(), lastSet[i].load()) << ids[i];

    EXPECT_FLOAT_EQ ((float) c.inputKnob->getValue(), valueOf (processor, "input"));
    EXPECT_FLOAT_EQ ((float) c.outputKnob->getValue(), valueOf (processor, "output"));
    EXPECT_FLOAT_EQ ((float) c.oversamplingSwitch->getValue(), valueOf (processor, "oversampling"));
    EXPECT_EQ (c.powerButton->getToggleState(), valueOf (processor, "power") >= 0.5f);
}
} // namespace
