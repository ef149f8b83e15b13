// SPDX-FileCopyrightText: 2026 Tavo Audio
// SPDX-License-Identifier: GPL-3.0-or-later
// The window for screen readers and the keyboard: what each control says, the Tab order, the
// keys on each control with their host gestures, and the focus ring that only keyboard focus
// shows.

#include "EditorTestSupport.h"
#include "JuceCompat.h"

#include <map>
#include <string>

namespace
{
using namespace editortest;

// Puts the plugin editor in a desktop window and drives it as a keyboard or screen reader user
// would: keys go in through the window's peer, and the tests check accessibility handlers,
// parameter values, focus, rendered pixels and repaint areas. The fixture gives each test its own
// processor, window and editor, with the focus on the editor. Window events and repaints can
// arrive as messages, so tests call deliverPendingMessages before checking what depends on them.
// On Linux it dispatches until nothing is left or 1000 calls are made; elsewhere it does nothing.
void deliverPendingMessages()
{
#if JUCE_LINUX
    for (int i = 0; i < 1000 && tavo::dispatchNextMessage(); ++i)
    {
    }
#endif
}

// The editor inside a window of its own, as a format wrapper holds it. Accessibility handlers
// and keyboard focus exist only for components in a window.
class EditorAccessibility : public EditorTest
{
protected:
    // The order matters: the children are looked up in a finished editor, and the holder must be
    // on the desktop before it can take the focus. A failed ASSERT here skips the test body, but
    // TearDown still runs.
    void SetUp() override
    {
        EditorTest::SetUp();
        editor = std::make_unique<Editor> (processor);
        children = std::make_unique<EditorChildren> (*editor);
        ASSERT_TRUE (children->complete());

        holder.setSize (editor->getWidth(), editor->getHeight());
        // The holder does not own the editor; the unique_ptr does, and TearDown destroys it.
        holder.addAndMakeVisible (*editor);
        holder.addToDesktop (juce::ComponentPeer::windowIsTemporary);
        holder.setVisible (true);
        // The holder does not want the focus itself, so JUCE passes it on to the editor inside,
        // which the check below relies on.
        holder.grabKeyboardFocus();
        deliverPendingMessages();

        ASSERT_TRUE (editor->hasKeyboardFocus (false)) << "the display gave the test window no keyboard focus";
    }

    // Undoes SetUp in reverse: the child pointers go before the editor they point into, and the
    // window closes before its content is destroyed. The last pump runs what is still queued while
    // the processor exists.
    void TearDown() override
    {
        children.reset();
        // False when SetUp stopped before the window was made.
        if (holder.isOnDesktop())
            holder.removeFromDesktop();
        editor.reset();
        deliverPendingMessages();
        EditorTest::TearDown();
    }

    // Enters where a native key event would, so JUCE offers the key to the focused component, then
    // its parents, and handles Tab itself. The result tells whether the key was used; false also
    // means that the holder has no window.
    bool press (const juce::KeyPress& key)
    {
        auto* peer = holder.getPeer();
        return peer != nullptr && peer->handleKeyPress (key);
    }

    // A missing handler or value gives a marker text, so the comparison fails with a readable
    // message instead of a null dereference.
    static juce::String valueText (juce::Component& c)
    {
        auto* handler = c.getAccessibilityHandler();
        if (handler == nullptr || handler->getValueInterface() == nullptr)
            return "<no value>";
        return handler->getValueInterface()->getCurrentValueAsString();
    }

    // Declared before the editor, so it is destroyed after it even if TearDown did not get that
    // far.
    TavoSchematicPluginAudioProcessor processor;
    juce::Component holder;
    std::unique_ptr<Editor> editor;
    std::unique_ptr<EditorChildren> children;
};

//==============================================================================
TEST_F (EditorAccessibility, EveryControlHasItsTitleDescriptionAndValueText)
{
    automate (processor, "input", 6.0f);
    automate (processor, "output", -4.5f);
    // The value is a choice index, not a factor: 4 is the entry that reads "16x".
    automate (processor, "oversampling", 4.0f);
    automate (processor, "power", 0.0f);
    children->inputMeter->level = 0.5f;  // -6 dB
    children->outputMeter->level = 0.05f; // -26 dB

    // readOnly concerns the accessibility value only. Power can be switched, yet its value is
    // read-only; its on/off state is checked separately as a toggle below.
    struct Case
    {
        juce::Component* control;
        const char* title;
        juce::AccessibilityRole role;
        const char* value;
        bool readOnly;
    };

    // The knobs and the switch read exactly the host's text for their parameter.
    const Case cases[] = {
        { children->inputKnob, "Input", juce::AccessibilityRole::slider, "6.0 dB", false },
        { children->powerButton, "Power", juce::AccessibilityRole::button, "Off", true },
        { children->inputMeter, "Input level", juce::AccessibilityRole::progressBar, "-6 dB VU", true },
        { children->oversamplingSwitch, "Oversampling", juce::AccessibilityRole::slider, "16x", false },
        { children->outputMeter, "Output level", juce::AccessibilityRole::progressBar, "below -20 dB VU", true },
        { children->outputKnob, "Output", juce::AccessibilityRole::slider, "-4.5 dB", false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.title);
        auto* handler = c.control->getAccessibilityHandler();
        ASSERT_NE (handler, nullptr);
        EXPECT_EQ (handler->getTitle(), c.title);
        EXPECT_FALSE (handler->getDescription().isEmpty());
        EXPECT_EQ (handler->getRole(), c.role);
        ASSERT_NE (handler->getValueInterface(), nullptr);
        EXPECT_EQ (handler->getValueInterface()->isReadOnly(), c.readOnly);
        EXPECT_EQ (valueText (*c.control), c.value);
    }

    // The table pins the wording; these two pin the source, so a change to the parameter's text
    // must reach the control as well.
    EXPECT_EQ (valueText (*children->inputKnob), parameter (processor, "input").getCurrentValueAsText());
    EXPECT_EQ (valueText (*children->oversamplingSwitch), parameter (processor, "oversampling").getCurrentValueAsText());

    // The power lamp is a toggle: checkable, and checked while on.
    auto* power = children->powerButton->getAccessibilityHandler();
    EXPECT_TRUE (power->getCurrentState().isCheckable());
    EXPECT_FALSE (power->getCurrentState().isChecked());
    // The handler fetched before the change is asked again, so its state has to follow the
    // parameter and not be a copy from when it was made.
    automate (processor, "power", 1.0f);
    EXPECT_TRUE (power->getCurrentState().isChecked());
    EXPECT_EQ (valueText (*children->powerButton), "On");

    // The meters do not take a value from a screen reader.
    children->inputMeter->getAccessibilityHandler()->getValueInterface()->setValueAsString ("0");
    EXPECT_FLOAT_EQ (children->inputMeter->level, 0.5f);
}

TEST_F (EditorAccessibility, MeterReadingsFollowTheScaleAndNameItsPinnedEnds)
{
    // Levels are linear and read as 20 * log10 (level), rounded to whole dB. 0.099 is -20.09 dB
    // and falls below the scale, while 0.1 is exactly its end. 1.03 is +0.26 dB and still rounds
    // to 0, but 1.25 is +1.9 dB and reads as above. A negative level has no logarithm and reads
    // like silence.
    const std::pair<float, const char*> cases[] = {
        { 0.0f, "below -20 dB VU" }, { 0.099f, "below -20 dB VU" }, { 0.1f, "-20 dB VU" },
        { 0.316f, "-10 dB VU" },     { 0.98f, "0 dB VU" },          { 1.0f, "0 dB VU" },
        { 1.03f, "0 dB VU" },        { 1.25f, "above 0 dB VU" },    { -0.5f, "below -20 dB VU" },
    };

    for (const auto& [level, text] : cases)
    {
        children->outputMeter->level = level;
        EXPECT_EQ (valueText (*children->outputMeter), text) << level;
    }
}

TEST_F (EditorAccessibility, TabAndShiftTabFollowTheFaceplateAndScreenReadersReadTheMetersInPlace)
{
    // The meters are left out because Tab skips them. The editor comes last because Tab from the
    // output knob returns to it, which closes the circle.
    const std::vector<juce::Component*> tabOrder = { children->inputKnob, children->powerButton,
                                                     children->oversamplingSwitch, children->outputKnob,
                                                     editor.get() };
    ASSERT_TRUE (editor->hasKeyboardFocus (false)); // where the focus lands when the window gets it

    for (auto* expected : tabOrder)
    {
        press (juce::KeyPress (juce::KeyPress::tabKey));
        EXPECT_TRUE (expected->hasKeyboardFocus (false)) << "Tab should reach " << expected->getTitle();
    }

    // The focus is now on the editor, the last entry, so the walk back starts one before it:
    // Output, Oversampling, Power, Input.
    for (auto it = std::next (tabOrder.rbegin()); it != tabOrder.rend(); ++it)
    {
        press (juce::KeyPress (juce::KeyPress::tabKey, juce::ModifierKeys::shiftModifier, 0));
        EXPECT_TRUE ((*it)->hasKeyboardFocus (false)) << "Shift-Tab should reach " << (*it)->getTitle();
    }

    // Screen readers walk every control, the meters included, left to right.
    juce::StringArray readingOrder;
    // FocusTraverser, unlike the keyboard traverser, also returns components that do not want
    // keyboard focus, which is how the meters get in. Untitled components are left out of the
    // comparison.
    for (auto* c : juce::FocusTraverser().getAllComponents (editor.get()))
        if (c->getTitle().isNotEmpty())
            readingOrder.add (c->getTitle());
    EXPECT_EQ (readingOrder.joinIntoString ("|"), "Input|Power|Input level|Oversampling|Output level|Output");

    EXPECT_FALSE (children->inputMeter->getWantsKeyboardFocus());
    EXPECT_FALSE (children->outputMeter->getWantsKeyboardFocus());
}

TEST_F (EditorAccessibility, FocusLeftOnAWrapperAroundTheEditorMovesToTheEditor)
{
    // As a format wrapper that takes the focus itself does.
    holder.setWantsKeyboardFocus (true);
    holder.grabKeyboardFocus();
    // The holder still has the focus at this point; the editor gets it only when the pending
    // messages are delivered.
    ASSERT_TRUE (holder.hasKeyboardFocus (false));
    deliverPendingMessages();
    EXPECT_TRUE (editor->hasKeyboardFocus (false));

    press (juce::KeyPress (juce::KeyPress::tabKey));
    EXPECT_TRUE (children->inputKnob->hasKeyboardFocus (false));
}

//==============================================================================
struct GestureLog : juce::AudioProcessorParameter::Listener
{
    explicit GestureLog (juce::AudioProcessorParameter& p) : param (p) { param.addListener (this); }
    ~GestureLog() override { param.removeListener (this); }

    void parameterValueChanged (int, float) override { events += "v"; }
    void parameterGestureChanged (int, bool starting) override { events += starting ? "[" : "]"; }

    juce::AudioProcessorParameter& param;
    std::string events;
};

TEST_F (EditorAccessibility, KeysStepEachControlAndSendEveryChangeAsAGesture)
{
    using K = juce::KeyPress;

    struct Case
    {
        const char* id;
        float start;
        int key;
        float expected;
    };

    // Arrows move a knob by 0.5 dB and the page keys by 3 dB, without snapping to a grid: 1.2 + 3
    // gives 4.2. Results stop at the ends: 17 + 3 would be 20 and becomes 18, and -17.8 - 0.5
    // becomes -18. The switch moves by 1 or 2 positions between 0 and 4, so page up from 3 gives
    // 4.
    const Case cases[] = {
        { "input", 0.0f, K::upKey, 0.5f },          { "input", 0.0f, K::rightKey, 0.5f },
        { "input", 0.0f, K::downKey, -0.5f },       { "input", 0.0f, K::leftKey, -0.5f },
        { "input", 1.2f, K::pageUpKey, 4.2f },      { "input", 1.2f, K::pageDownKey, -1.8f },
        { "input", 5.0f, K::homeKey, -18.0f },      { "input", 5.0f, K::endKey, 18.0f },
        { "input", 17.0f, K::pageUpKey, 18.0f },    { "output", -17.8f, K::downKey, -18.0f },
        { "output", 0.0f, K::upKey, 0.5f },         { "output", 0.0f, K::pageDownKey, -3.0f },
        { "oversampling", 2.0f, K::upKey, 3.0f },   { "oversampling", 2.0f, K::leftKey, 1.0f },
        { "oversampling", 1.0f, K::pageUpKey, 3.0f }, { "oversampling", 3.0f, K::pageUpKey, 4.0f },
        { "oversampling", 2.0f, K::pageDownKey, 0.0f }, { "oversampling", 2.0f, K::homeKey, 0.0f },
        { "oversampling", 2.0f, K::endKey, 4.0f },
        { "power", 1.0f, K::returnKey, 0.0f },      { "power", 0.0f, K::spaceKey, 1.0f },
    };

    // Keyed by std::string so that the ids compare by content; at() throws for an id that is not
    // listed.
    const std::map<std::string, juce::Component*> controls = { { "input", children->inputKnob },
                                                               { "output", children->outputKnob },
                                                               { "oversampling", children->oversamplingSwitch },
                                                               { "power", children->powerButton } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.id) + " from " + juce::String (c.start) + ", key " + juce::String (c.key));
        automate (processor, c.id, c.start);
        auto* control = controls.at (c.id);
        control->grabKeyboardFocus();
        ASSERT_TRUE (control->hasKeyboardFocus (false));

        // Created after the start value is set, so the log holds only what the key causes.
        GestureLog log (parameter (processor, c.id));
        EXPECT_TRUE (press (K (c.key)));
        EXPECT_NEAR (valueOf (processor, c.id), c.expected, 1.0e-4f);
        // Exactly one change inside one gesture: a second "v" or a missing bracket fails.
        EXPECT_EQ (log.events, "[v]");
    }
}

TEST_F (EditorAccessibility, KeysThatChangeNothingSendNothing)
{
    using K = juce::KeyPress;

    automate (processor, "input", 18.0f);
    children->inputKnob->grabKeyboardFocus();
    // The knob already stands at its maximum, so the up and end keys below have nowhere to go and
    // must not even open an empty gesture.
    GestureLog log (parameter (processor, "input"));

    EXPECT_TRUE (press (K (K::upKey)));  // at the end: used, so the host does not scroll
    EXPECT_TRUE (press (K (K::endKey)));
    EXPECT_FALSE (press (K (K::downKey, juce::ModifierKeys::commandModifier, 0))); // the host's
    // Return and space work the power button but mean nothing to a knob, so they must be reported
    // as unused.
    EXPECT_FALSE (press (K (K::returnKey)));
    EXPECT_FALSE (press (K (K::spaceKey)));
    EXPECT_EQ (log.events, "");
    EXPECT_FLOAT_EQ (valueOf (processor, "input"), 18.0f);

    // Keys reach a control only while it has the focus: on the editor itself they are the host's.
    editor->grabKeyboardFocus();
    EXPECT_FALSE (press (K (K::spaceKey)));
    EXPECT_FALSE (press (K (K::downKey)));
    EXPECT_EQ (log.events, "");
}

//==============================================================================
TEST_F (EditorAccessibility, FocusRingShowsOnlyWhileAControlHasTheKeyboardFocus)
{
    editor->setSize (1536, 244);
    // The baseline is drawn with the focus on the editor, where SetUp left it, so no control has
    // its ring.
    const auto unfocused = render (*editor);

    // Approximate pixel areas of the rings at full size (the canvas maps 1:1 here).
    const std::pair<juce::Component*, juce::Rectangle<int>> rings[] = {
        { children->inputKnob, { 157 - 51, 112 - 51, 102, 102 } },
        { children->powerButton, { 286 - 26, 117 - 26, 52, 52 } },
        { children->oversamplingSwitch, { 768 - 34, 113 - 34, 68, 68 } },
        { children->outputKnob, { 1375 - 51, 112 - 51, 102, 102 } },
    };

    for (const auto& [control, area] : rings)
    {
        SCOPED_TRACE (control->getTitle());
        control->grabKeyboardFocus();
        const auto focused = render (*editor);

        int changed = 0, changedOutside = 0;
        for (int y = 0; y < focused.getHeight(); ++y)
            for (int x = 0; x < focused.getWidth(); ++x)
                if (focused.getPixelAt (x, y) != unfocused.getPixelAt (x, y))
                {
                    ++changed;
                    changedOutside += area.contains (x, y) ? 0 : 1;
                }

        EXPECT_GT (changed, 100);
        // The focus moves straight from one control to the next, so this also fails if the
        // previous control's ring is still drawn.
        EXPECT_EQ (changedOutside, 0);
    }

    // Back on the editor (as after a click): the window is exactly as before.
    editor->grabKeyboardFocus();
    const auto after = render (*editor);
    int differing = 0;
    for (int y = 0; y < after.getHeight(); ++y)
        for (int x = 0; x < after.getWidth(); ++x)
            differing += after.getPixelAt (x, y) != unfocused.getPixelAt (x, y) ? 1 : 0;
    EXPECT_EQ (differing, 0);
}

TEST_F (EditorAccessibility, MovingTheFocusRepaintsTheRingsItLeavesAndReaches)
{
    editor->setSize (1536, 244);
    children->inputKnob->grabKeyboardFocus();
    // Delivers the repaints from focusing the knob before the recorder starts, so that it sees
    // only those the Tab causes.
    deliverPendingMessages();

    ScopedRepaintRecorder recorder (*editor);
    press (juce::KeyPress (juce::KeyPress::tabKey));
    ASSERT_TRUE (children->powerButton->hasKeyboardFocus (false));
    deliverPendingMessages();

    // The whole ring of each, not only the control's own bounds (the lamp's ring is larger
    // than its button).
    EXPECT_TRUE (recorder.areas.containsRectangle ({ 286 - 24, 117 - 24, 48, 48 })) << recorder.areas.getBounds().toString();
    EXPECT_TRUE (recorder.areas.containsRectangle ({ 157 - 48, 112 - 48, 96, 96 })) << recorder.areas.getBounds().toString();
}
} // namespace
