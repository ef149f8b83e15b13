// SPDX-FileCopyrightText: 2026 Tavo Audio
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Shared helpers of the editor tests: JUCE's GUI runtime, off-screen rendering, synthetic
// artwork, simulated mouse gestures and a recorder of repaint requests.

#include <gtest/gtest.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include "EditorArtwork.h"
#include "PluginEditor.h"
#include "PluginProcessor.h"

#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace editortest
{
using Editor = TavoSchematicPluginAudioProcessorEditor;

// JUCE's GUI runtime for the whole test programme, with the main thread as the message
// thread. It is shut down by the test framework before main() returns: shutting it down
// from a static destructor would run after some of JUCE's own statics are gone.
class GuiRuntimeEnvironment : public ::testing::Environment
{
public:
    void SetUp() override { runtime = std::make_unique<juce::ScopedJuceInitialiser_GUI>(); }
    void TearDown() override { runtime.reset(); }

private:
    std::unique_ptr<juce::ScopedJuceInitialiser_GUI> runtime;
};

inline ::testing::Environment* const guiRuntimeEnvironment = ::testing::AddGlobalTestEnvironment (new GuiRuntimeEnvironment);

// Base fixture: GUI runtime up, and every shared artwork slot holding the embedded picture
// at the start of each test, whatever earlier tests removed or replaced. The pictures are
// decoded once per process, when first drawn; putting them back costs nothing.
class EditorTest : public ::testing::Test
{
protected:
    void SetUp() override { tavo::editorArtwork::loadAll(); }

    static void removeArtwork (std::initializer_list<const char*> names)
    {
        for (auto* name : names)
            ASSERT_TRUE (tavo::editorArtwork::setImage (name, {})) << name;
    }

    static void removeAllArtwork()
    {
        for (const auto& name : tavo::editorArtwork::resourceNames())
            tavo::editorArtwork::setImage (name, {});
    }
};

inline juce::Image render (juce::Component& component)
{
    return component.createComponentSnapshot (component.getLocalBounds(), true, 1.0f);
}

inline juce::Image solidImage (int width, int height, juce::Colour colour, bool withAlpha = false)
{
    juce::Image image (withAlpha ? juce::Image::ARGB : juce::Image::RGB, width, height, true, juce::SoftwareImageType());
    image.clear (image.getBounds(), colour);
    return image;
}

// A 128-frame strip whose frame i is a solid square with red = 2 i, so a pixel tells the frame.
inline juce::Image numberedStrip (int frameSize)
{
    juce::Image strip (juce::Image::RGB, frameSize, frameSize * 128, true, juce::SoftwareImageType());
    for (int i = 0; i < 128; ++i)
        strip.clear ({ 0, i * frameSize, frameSize, frameSize }, juce::Colour ((juce::uint8) (2 * i), 90, 160));
    return strip;
}

inline int frameIndexOf (juce::Colour c) { return juce::roundToInt (c.getRed() / 2.0f); }

inline bool isTransparent (const juce::Image& image)
{
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (image.getPixelAt (x, y).getAlpha() != 0)
                return false;
    return true;
}

// Bounds of all pixels with any alpha.
inline juce::Rectangle<int> inkBounds (const juce::Image& image)
{
    juce::Rectangle<int> bounds;
    bool any = false;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (image.getPixelAt (x, y).getAlpha() != 0)
            {
                const juce::Rectangle<int> px (x, y, 1, 1);
                bounds = any ? bounds.getUnion (px) : px;
                any = true;
            }
    return bounds;
}

inline float brightness (juce::Colour c) { return (c.getRed() + c.getGreen() + c.getBlue()) / 3.0f; }

// Mean brightness of a rectangle of an image.
inline float meanBrightness (const juce::Image& image, juce::Rectangle<int> area)
{
    double sum = 0;
    int n = 0;
    area = area.getIntersection (image.getBounds());
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x, ++n)
            sum += brightness (image.getPixelAt (x, y));
    return n > 0 ? (float) (sum / n) : 0.0f;
}

// Number of pixels in an area for which the predicate holds.
inline int countPixels (const juce::Image& image, juce::Rectangle<int> area, const std::function<bool (juce::Colour)>& pred)
{
    int n = 0;
    area = area.getIntersection (image.getBounds());
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            n += pred (image.getPixelAt (x, y)) ? 1 : 0;
    return n;
}

// True if some pixel within `radius` of p is close to the colour (anti-aliased lines cover
// a pixel only partly, so look at the neighbourhood).
inline bool hasColourNear (const juce::Image& image, juce::Point<float> p, juce::Colour colour, int tolerance, int radius = 1)
{
    const auto cx = juce::roundToInt (p.x), cy = juce::roundToInt (p.y);
    for (int y = cy - radius; y <= cy + radius; ++y)
        for (int x = cx - radius; x <= cx + radius; ++x)
        {
            if (! image.getBounds().contains (x, y))
                continue;
            const auto c = image.getPixelAt (x, y);
            if (std::abs (c.getRed() - colour.getRed()) <= tolerance && std::abs (c.getGreen() - colour.getGreen()) <= tolerance
                && std::abs (c.getBlue() - colour.getBlue()) <= tolerance)
                return true;
        }
    return false;
}

inline bool isReddish (juce::Colour c) { return c.getRed() > 120 && c.getRed() > c.getGreen() + 60 && c.getRed() > c.getBlue() + 60; }

inline bool hasRedNear (const juce::Image& image, juce::Point<float> p, int radius = 1)
{
    for (int y = juce::roundToInt (p.y) - radius; y <= juce::roundToInt (p.y) + radius; ++y)
        for (int x = juce::roundToInt (p.x) - radius; x <= juce::roundToInt (p.x) + radius; ++x)
            if (image.getBounds().contains (x, y) && isReddish (image.getPixelAt (x, y)))
                return true;
    return false;
}

//==============================================================================
// Mouse gestures delivered straight to a component, as its peer would deliver them.
inline juce::MouseEvent mouseEventAt (juce::Component& c, juce::Point<float> position, juce::Point<float> downPosition,
                                      int numberOfClicks, bool wasDragged)
{
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), position,
                             juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier),
                             juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                             juce::MouseInputSource::defaultRotation, juce::MouseInputSource::defaultTiltX,
                             juce::MouseInputSource::defaultTiltY, &c, &c, now, downPosition, now, numberOfClicks, wasDragged);
}

inline void drag (juce::Component& c, juce::Point<float> delta)
{
    const auto start = c.getLocalBounds().getCentre().toFloat();
    c.mouseDown (mouseEventAt (c, start, start, 1, false));
    c.mouseDrag (mouseEventAt (c, start + delta * 0.5f, start, 1, true));
    c.mouseDrag (mouseEventAt (c, start + delta, start, 1, true));
    c.mouseUp (mouseEventAt (c, start + delta, start, 1, true));
}

inline void doubleClick (juce::Component& c)
{
    const auto p = c.getLocalBounds().getCentre().toFloat();
    c.mouseDown (mouseEventAt (c, p, p, 1, false));
    c.mouseUp (mouseEventAt (c, p, p, 1, false));
    // As JUCE delivers it: the double-click follows the second mouse-up.
    c.mouseDown (mouseEventAt (c, p, p, 2, false));
    c.mouseUp (mouseEventAt (c, p, p, 2, false));
    c.mouseDoubleClick (mouseEventAt (c, p, p, 2, false));
}

inline void click (juce::Component& c)
{
    const auto p = c.getLocalBounds().getCentre().toFloat();
    c.mouseDown (mouseEventAt (c, p, p, 1, false));
    c.mouseUp (mouseEventAt (c, p, p, 1, false));
}

//==============================================================================
// Records every repaint request that reaches a component, its children's included, without
// a window: JUCE hands invalidated areas to a component's cached image before its peer.
class ScopedRepaintRecorder
{
public:
    explicit ScopedRepaintRecorder (juce::Component& c) : component (c)
    {
        component.setCachedComponentImage (new Recorder (*this));
        areas.clear(); // installing it repaints the component once
    }

    ~ScopedRepaintRecorder() { component.setCachedComponentImage (nullptr); }

    juce::RectangleList<int> areas;

private:
    struct Recorder : juce::CachedComponentImage
    {
        explicit Recorder (ScopedRepaintRecorder& o) : owner (o) {}
        void paint (juce::Graphics&) override {}
        bool invalidateAll() override
        {
            owner.areas.add (owner.component.getLocalBounds());
            return true;
        }
        bool invalidate (const juce::Rectangle<int>& area) override
        {
            owner.areas.add (area);
            return true;
        }
        void releaseResources() override {}
        ScopedRepaintRecorder& owner;
    };

    juce::Component& component;
};

//==============================================================================
// The editor's children in their fixed back-to-front order.
struct EditorChildren
{
    explicit EditorChildren (Editor& e)
        : inputKnob (dynamic_cast<juce::Slider*> (e.getChildComponent (0))),
          outputKnob (dynamic_cast<juce::Slider*> (e.getChildComponent (1))),
          inputMeter (dynamic_cast<Editor::VintageVuMeter*> (e.getChildComponent (2))),
          outputMeter (dynamic_cast<Editor::VintageVuMeter*> (e.getChildComponent (3))),
          oversamplingSwitch (dynamic_cast<juce::Slider*> (e.getChildComponent (4))),
          powerButton (dynamic_cast<juce::TextButton*> (e.getChildComponent (5)))
    {
    }

    bool complete() const
    {
        return inputKnob && outputKnob && inputMeter && outputMeter && oversamplingSwitch && powerButton;
    }

    juce::Slider* inputKnob;
    juce::Slider* outputKnob;
    Editor::VintageVuMeter* inputMeter;
    Editor::VintageVuMeter* outputMeter;
    juce::Slider* oversamplingSwitch;
    juce::TextButton* powerButton;
};

inline juce::RangedAudioParameter& parameter (TavoSchematicPluginAudioProcessor& p, const char* id)
{
    auto* param = p.parameterState.getParameter (id);
    EXPECT_NE (param, nullptr) << id;
    return *param;
}

// Sets a parameter in its own units, as host automation does.
inline void automate (TavoSchematicPluginAudioProcessor& p, const char* id, float value)
{
    auto& param = parameter (p, id);
    param.setValueNotifyingHost (param.convertTo0to1 (value));
}

inline float valueOf (TavoSchematicPluginAudioProcessor& p, const char* id)
{
    return p.parameterState.getRawParameterValue (id)->load();
}
} // namespace editortest
