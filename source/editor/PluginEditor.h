// SPDX-FileCopyrightText: 2026 Tavo Audio
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

#include "CachedLayer.h"
#include "PluginProcessor.h"
#include "XErrorTrap.h"

// The plug-in window: a photographic rack unit with two trim knobs, two VU meters, the
// oversampling switch and a power lamp that doubles as the power switch. Everything is laid
// out on a fixed 1536 x 244 design canvas and scaled uniformly to the window.
//
// The X error trap is the first base: it is in place before the window exists and stays
// until the component's destructor has taken the window off the screen.
class TavoSchematicPluginAudioProcessorEditor : private tavo::XErrorTrap,
                                                public juce::AudioProcessorEditor,
                                                public juce::Timer,
                                                private juce::KeyListener,
                                                private juce::FocusChangeListener
{
public:
    // Draws the knobs, the switch and the (invisible) power button from the shared artwork,
    // degrading to atlas parts and finally to vectors when pictures are missing. The kind of
    // control is chosen by the slider's component name.
    class TavoLookAndFeel : public juce::LookAndFeel_V4
    {
    public:
        void drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour& backgroundColour,
                                   bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
        void drawButtonText (juce::Graphics& g, juce::TextButton& button,
                             bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
        void drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height, float sliderPosProportional,
                               float rotaryStartAngle, float rotaryEndAngle, juce::Slider& slider) override;
    };

    // A moving-needle meter. It has no ballistics of its own: the needle sits where `level`
    // says (0 = rest, 1 = full deflection; values outside pin the needle at an end).
    class VintageVuMeter : public juce::Component
    {
    public:
        explicit VintageVuMeter (const juce::String& captionText);
        ~VintageVuMeter() override;

        void paint (juce::Graphics& g) override;
        // Read-only for screen readers: the reading in dB VU, as the needle shows it.
        std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;

        // The face (everything under the needle) and the needle with what lies over it; the
        // editor draws the faces into its cached faceplate and the meter then adds the rest.
        void paintParts (juce::Graphics& g, bool withFace, bool withNeedle);
        // What the needle covers at a level, in the meter's coordinates.
        juce::Rectangle<int> needleArea (float forLevel) const;

        const juce::String caption;
        float level = 0.0f; // written by the editor's timer on the message thread, then repaint()

    private:
        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VintageVuMeter)
    };

    explicit TavoSchematicPluginAudioProcessorEditor (TavoSchematicPluginAudioProcessor& p);
    ~TavoSchematicPluginAudioProcessorEditor() override;

    void paint (juce::Graphics& g) override;
    void paintOverChildren (juce::Graphics& g) override;
    void lookAndFeelChanged() override;
    void resized() override;
    void timerCallback() override;
    void mouseDown (const juce::MouseEvent& e) override;

private:
    // Keys for the focused control; the editor listens to its four controls.
    using juce::AudioProcessorEditor::keyPressed;
    bool keyPressed (const juce::KeyPress& key, juce::Component* origin) override;

    void paintFaceplate (juce::Graphics& g);
    void keepProportionsInHost();
    void configureHardwareKnob (juce::Slider& knob);
    void repaintPowerLamp();

    void globalFocusChanged (juce::Component* focusedComponent) override;
    juce::Component* keyboardFocusedControl();
    juce::Rectangle<float> focusRingBounds (const juce::Component* control) const;
    void repaintFocusRing (const juce::Component* control);

    TavoSchematicPluginAudioProcessor& audioProcessor;

    // Declared before every control that uses it and destroyed after all of them.
    TavoLookAndFeel lookAndFeel;

    juce::Slider oversamplingSwitch;
    juce::TextButton powerButton;
    juce::Slider inputKnob;
    juce::Slider outputKnob;
    VintageVuMeter inputMeter { "INPUT" };
    VintageVuMeter outputMeter { "OUTPUT" };

    // Declared after the controls they drive, so they are destroyed first.
    std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment> inputAttachment;
    std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment> outputAttachment;
    std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment> oversamplingAttachment;
    std::unique_ptr<juce::AudioProcessorValueTreeState::ButtonAttachment> powerAttachment;

    // The faceplate with the meter faces; see paint().
    tavo::CachedLayer staticLayer;
    // Set while a paint pass has drawn the meter faces from staticLayer, until the meters
    // have been painted over it.
    bool meterFacesInLayer = false;

    bool initialRepaintDone = false;
    juce::Rectangle<int> lastSize; // as resized() last saw it
    juce::Component::SafePointer<juce::Component> controlWithFocusRing;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TavoSchematicPluginAudioProcessorEditor)
};
