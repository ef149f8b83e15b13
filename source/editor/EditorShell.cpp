// SPDX-FileCopyrightText: 2026 Tavo Audio
// SPDX-License-Identifier: GPL-3.0-or-later
// The editor shell: the window's controls, their attachments, size rules, keyboard and focus,
// layout on the design canvas, the meter timer and the cached picture of the faceplate.

#include "PluginEditor.h"

#include "EditorArtwork.h"
#include "EditorParts.h"
#include "JuceCompat.h"
#include <functional>
#include <iterator>
#include <optional>

#include <algorithm>
#include <cmath>

using namespace tavo::editorArtwork;
using namespace tavo::editorParts;

namespace
{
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

// The size nearest to `size` that the editor's limits and proportions allow, as a drag of the
// bottom right corner from `previous` would give it.
juce::Rectangle<int> constrainedSize (juce::ComponentBoundsConstrainer& constrainer, juce::Rectangle<int> size,
                                      juce::Rectangle<int> previous)
{
    constrainer.checkBounds (size, previous, { 0, 0, 1 << 20, 1 << 20 }, false, false, true, true);
    return size;
}

// Whole pixels hold the canvas proportions only to within a pixel or two: sizes this close to
// the constrained one are at the proportions already.
bool withinRounding (juce::Rectangle<int> constrained, juce::Rectangle<int> size)
{
    return std::abs (constrained.getWidth() - size.getWidth()) <= 2 && std::abs (constrained.getHeight() - size.getHeight()) <= 1;
}
} // namespace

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
    // Where the user resized the window before (this session, or the project's saved state),
    // it opens at that size, as it was where the window would take it on screen, and fitted by
    // the constrainer otherwise (a state edited by hand).
    if (const auto remembered = audioProcessor.getRememberedEditorSize(); remembered.x > 0)
    {
        const juce::Rectangle<int> wanted (remembered.x, remembered.y);
        const auto fitted = constrainedSize (*getConstrainer(), wanted, getLocalBounds());
        const auto size = withinRounding (fitted, wanted) ? wanted : fitted;
        setSize (size.getWidth(), size.getHeight());
    }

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

    // Only sizes the window takes on screen are the user's (or the host's on their behalf);
    // the opening size and sizes set before the window is shown are not remembered.
    if (getPeer() != nullptr)
        audioProcessor.rememberEditorSize (getWidth(), getHeight());

    keepProportionsInHost();
}

// Some hosts size the plug-in's view to their window without asking the plug-in's size
// constraint (Ardour 7.3's VST3 windows on Linux), so the editor gets whatever shape the user
// drags the window to and the faceplate sits in black bands. Then the editor asks for the
// nearest size at its proportions once the host's resize is over, and the host window follows,
// as it does where the host applies the constraint itself. Sizes set by code (the opening
// size) and editors that are not on screen keep the size they were given.
void TavoSchematicPluginAudioProcessorEditor::keepProportionsInHost()
{
    const auto previous = lastSize;
    lastSize = getLocalBounds();
    if (getPeer() == nullptr || ! isResizable()
        || audioProcessor.wrapperType == juce::AudioProcessor::wrapperType_Standalone)
        return;

    const auto wanted = constrainedSize (*getConstrainer(), getLocalBounds(), previous);
    if (withinRounding (wanted, getLocalBounds()))
        return;

    juce::Component::SafePointer<juce::Component> self (this);
    juce::MessageManager::callAsync ([self, wanted]
                                     {
                                         if (self != nullptr)
                                             self->setSize (wanted.getWidth(), wanted.getHeight());
                                     });
}

void TavoSchematicPluginAudioProcessorEditor::timerCallback()
{
    if (! initialRepaintDone)
    {
        initialRepaintDone = true;
        repaint();
    }

    // No ballistics here: the processor already smooths the levels. The threshold keeps a
    // steady signal from repainting the needles every tick; a reading below it is rest, so a
    // signal fading away puts the needle back on its peg exactly instead of a hair above it.
    const auto update = [] (VintageVuMeter& meter, float right, float left)
    {
        constexpr float threshold = 0.002f;
        auto reading = juce::jlimit (0.0f, 1.25f, std::max (right, left));
        if (reading < threshold)
            reading = 0.0f;

        if (! (std::abs (reading - meter.level) < threshold))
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
