// SPDX-FileCopyrightText: 2026 Tavo Audio
// SPDX-License-Identifier: GPL-3.0-or-later
// The LV2 window in a host's window: it opens the editor inside the parent the host gives,
// tells the host its size, follows the host's ports, writes the knobs the user moves to the
// host (with touch gestures), hands a restored state's values to the host, and takes the
// host's scale factor.

#include "Lv2TestWindow.h"
#include "editor/EditorArtwork.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

#include <lv2/atom/atom.h>

#include <algorithm>
#include <cstring>
#include <limits>

using namespace tavo::test;
namespace lv2 = tavo::lv2;

namespace
{
juce::Component* findByTitle (juce::Component& root, const juce::String& title)
{
    if (root.getTitle() == title)
        return &root;
    for (auto* child : root.getChildren())
        if (auto* found = findByTitle (*child, title))
            return found;
    return nullptr;
}

juce::Component* windowOf (LV2UI_Widget widget)
{
    auto& desktop = juce::Desktop::getInstance();
    for (int i = 0; i < desktop.getNumComponents(); ++i)
        if (auto* c = desktop.getComponent (i); c != nullptr && c->getWindowHandle() == widget)
            return c;
    return nullptr;
}
} // namespace

TEST (Lv2Ui, OpensInTheHostsWindowAndTalksThroughThePorts)
{
    juce::ScopedJuceInitialiser_GUI gui;
    TestHost host;
    Lv2Instance plugin (host);
    plugin.run (64);

    TestWindowHost side (plugin);
    if (! side.hasDisplay())
        GTEST_SKIP() << "needs an X display (xvfb-run)";
    ASSERT_TRUE (side.isOpen());
    ASSERT_NE (side.widget, nullptr);
    ASSERT_NE (side.idleInterface, nullptr);
    ASSERT_NE (side.resizeInterface, nullptr);
    side.idle (5);

    // The editor, at its opening size, inside the host's window.
    EXPECT_EQ (side.width, 1224);
    EXPECT_EQ (side.height, 194);
    auto* window = windowOf (side.widget);
    ASSERT_NE (window, nullptr);
    auto* inputKnob = dynamic_cast<juce::Slider*> (findByTitle (*window, "Input"));
    auto* oversampling = dynamic_cast<juce::Slider*> (findByTitle (*window, "Oversampling"));
    ASSERT_NE (inputKnob, nullptr);
    ASSERT_NE (oversampling, nullptr);

    // The host moves controls (automation, its own sliders): the knobs follow, silently.
    // Bad events (NaN, unknown port, wrong size) are ignored.
    side.portEvent (lv2::port::input, 6.0f);
    side.portEvent (lv2::port::oversampling, 4.0f);
    side.portEvent (lv2::port::input, std::numeric_limits<float>::quiet_NaN());
    side.portEvent (lv2::port::meterInputLeft, 6.0f);
    side.portEvent (99, 6.0f);
    const double wide = 1.0;
    TestWindowHost::descriptor().port_event (side.ui, lv2::port::output, sizeof wide, 0, &wide);
    side.idle (3);
    EXPECT_EQ (inputKnob->getValue(), 6.0);
    EXPECT_EQ (oversampling->getValue(), 4.0);
    EXPECT_TRUE (side.writes.empty());

    // The user turns a knob: the host hears the port's new value, inside a touch gesture.
    {
        const juce::Slider::ScopedDragNotification drag (*inputKnob); // as a mouse drag brackets it
        inputKnob->setValue (-3.0, juce::sendNotificationSync);
    }
    side.idle (3);
    EXPECT_TRUE (side.wrote (lv2::port::input, -3.0f));
    ASSERT_GE (side.touches.size(), 2u);
    EXPECT_EQ (side.touches.front(), std::make_pair (lv2::port::input, true));
    EXPECT_EQ (side.touches.back(), std::make_pair (lv2::port::input, false));

    // A state restored behind the host's ports: the window writes its values to the host.
    plugin.controls[lv2::port::output] = 7.5f;
    plugin.controls[lv2::port::power] = 0.0f;
    plugin.run (64);
    StateStore store;
    ASSERT_EQ (plugin.save (store), LV2_STATE_SUCCESS);
    plugin.controls[lv2::port::output] = 0.0f;
    plugin.run (64);
    side.writes.clear();
    ASSERT_EQ (plugin.restore (store), LV2_STATE_SUCCESS);
    side.idle (2);
    EXPECT_TRUE (side.wrote (lv2::port::output, 7.5f));
    EXPECT_TRUE (side.wrote (lv2::port::power, 0.0f));

    // The host resizes the window: the editor follows within its limits and proportions.
    EXPECT_EQ (side.resizeInterface->ui_resize (side.ui, 1536, 244), 0);
    side.idle (2);
    EXPECT_EQ (window->getWidth(), 1536);
    EXPECT_EQ (window->getHeight(), 244);

    // What the host shows: the whole rack panel, not the holder's black.
    const auto picture = window->createComponentSnapshot (window->getLocalBounds());
    int dark = 0;
    for (int y = 0; y < picture.getHeight(); y += 4)
        for (int x = 0; x < picture.getWidth(); x += 4)
            if (picture.getPixelAt (x, y).getBrightness() < 0.02f)
                ++dark;
    EXPECT_LT (dark, (picture.getWidth() / 4) * (picture.getHeight() / 4) / 4);
    if (const auto out = juce::SystemStats::getEnvironmentVariable ("TAVO_TEST_OUTPUT", {}); out.isNotEmpty())
    {
        const auto file = juce::File (out).getChildFile ("lv2-window.png");
        file.getParentDirectory().createDirectory();
        file.deleteFile();
        juce::FileOutputStream stream (file);
        juce::PNGImageFormat().writeImageToStream (picture, stream);
    }

    EXPECT_EQ (side.badWrites, 0);
    for (int result : side.idleResults)
        EXPECT_EQ (result, 0);
}

// The window's options as a host gives them: ui:scaleFactor of the given atom type and size.
struct ScaleOption
{
    const char* type;
    uint32_t size;
    double value;
};

struct WindowOptions
{
    WindowOptions (UridMap& urids, const ScaleOption& scale)
    {
        if (scale.size == sizeof (float))
        {
            const auto f = (float) scale.value;
            std::memcpy (value, &f, sizeof f);
        }
        else if (scale.size == sizeof (double))
        {
            std::memcpy (value, &scale.value, sizeof scale.value);
        }
        if (std::strcmp (scale.type, LV2_ATOM__Int) == 0)
        {
            const auto i = (int32_t) scale.value;
            std::memcpy (value, &i, sizeof i);
        }
        options[0] = { LV2_OPTIONS_INSTANCE, 0, urids.map (LV2_UI__scaleFactor), scale.size, urids.map (scale.type), value };
        options[1] = { LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr };
    }
    alignas (8) unsigned char value[8] {};
    LV2_Options_Option options[2] {};
};

// Worst enlargement of the window's pictures on the host's screen (device pixels per source
// pixel), while the window is drawn as the host shows it.
float worstEnlargement (juce::Component& window)
{
    float worst = 0.0f;
    tavo::editorArtwork::setDrawObserver ([&worst] (const char*, float, float upscale) { worst = std::max (worst, upscale); });
    window.createComponentSnapshot (window.getLocalBounds());
    tavo::editorArtwork::setDrawObserver (nullptr);
    if (worst <= 0.0f)
        ADD_FAILURE() << "no picture drawn";
    return worst;
}

// A host on a high-density desktop gives the window its scale (ui:scaleFactor): the window
// takes that many device pixels per unit of the editor's size, tells the host so, draws every
// part from pictures dense enough for it, and follows a new scale given through the options
// interface. A scale that is unusable (type, size, value) is ignored.
TEST (Lv2Ui, TakesTheHostsScaleFactor)
{
    juce::ScopedJuceInitialiser_GUI gui;
    TestHost host;
    Lv2Instance plugin (host);

    struct Case
    {
        ScaleOption scale;
        int width, height;
    };
    const Case cases[] = {
        { { LV2_ATOM__Float, 4, 2.0 }, 2448, 388 },
        { { LV2_ATOM__Double, 8, 1.5 }, 1836, 291 },
        { { LV2_ATOM__Int, 4, 3.0 }, 3672, 582 },
        { { LV2_ATOM__Float, 4, 1.0 }, 1224, 194 },
        { { LV2_ATOM__Float, 4, 0.0 }, 1224, 194 },
        { { LV2_ATOM__Float, 4, -2.0 }, 1224, 194 },
        { { LV2_ATOM__Float, 4, 100.0 }, 1224, 194 },
        { { LV2_ATOM__Float, 4, std::numeric_limits<double>::quiet_NaN() }, 1224, 194 },
        { { LV2_ATOM__Float, 8, 2.0 }, 1224, 194 },
        { { LV2_ATOM__String, 4, 2.0 }, 1224, 194 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.scale.type) + " of " + juce::String (c.scale.size) + " bytes, " + juce::String (c.scale.value));
        WindowOptions options (host.urids, c.scale);
        TestWindowHost side (plugin, options.options);
        if (! side.hasDisplay())
            GTEST_SKIP() << "needs an X display (xvfb-run)";
        ASSERT_TRUE (side.isOpen());
        side.idle (3);
        EXPECT_EQ (side.width, c.width);
        EXPECT_EQ (side.height, c.height);
        auto* window = windowOf (side.widget);
        ASSERT_NE (window, nullptr);
        EXPECT_EQ (window->getWidth(), c.width);
        EXPECT_LE (worstEnlargement (*window), 1.05f);
    }

    // Opened at 1x; the host then says 2x, as when the window moves to a denser display; then
    // resizes the window in its pixels, within the editor's limits and proportions.
    TestWindowHost side (plugin);
    if (! side.hasDisplay())
        GTEST_SKIP() << "needs an X display (xvfb-run)";
    ASSERT_NE (side.optionsInterface, nullptr);
    side.idle (3);
    ASSERT_EQ (side.width, 1224);
    WindowOptions twice (host.urids, { LV2_ATOM__Float, 4, 2.0 });
    EXPECT_EQ (side.optionsInterface->set (side.ui, twice.options), (uint32_t) LV2_OPTIONS_SUCCESS);
    side.idle (3);
    EXPECT_EQ (side.width, 2448);
    EXPECT_EQ (side.height, 388);
    auto* window = windowOf (side.widget);
    ASSERT_NE (window, nullptr);
    EXPECT_LE (worstEnlargement (*window), 1.05f);

    EXPECT_EQ (side.resizeInterface->ui_resize (side.ui, 3072, 488), 0);
    side.idle (2);
    EXPECT_EQ (window->getWidth(), 3072);
    EXPECT_EQ (window->getHeight(), 488);
    EXPECT_LE (worstEnlargement (*window), 1.05f);
    // Past the largest size: the window stays at the editor's largest, and the host is told.
    EXPECT_EQ (side.resizeInterface->ui_resize (side.ui, 4000, 636), 0);
    side.idle (2);
    EXPECT_EQ (window->getWidth(), 3072);
    EXPECT_EQ (side.width, 3072);
    EXPECT_EQ (side.height, 488);
}

TEST (Lv2Ui, RefusesWithoutAParentWindow)
{
    juce::ScopedJuceInitialiser_GUI gui;
    const auto& d = lv2::uiDescriptor();
    const LV2_Feature* none[] = { nullptr };
    LV2UI_Widget widget = nullptr;
    EXPECT_EQ (d.instantiate (&d, lv2::pluginUri, "/nowhere/", nullptr, nullptr, &widget, none), nullptr);
}
