// SPDX-FileCopyrightText: 2026 Tavo Audio
// SPDX-License-Identifier: GPL-3.0-or-later
// The LV2 window in a host's window: it opens the editor inside the parent the host gives,
// tells the host its size, follows the host's ports, writes the knobs the user moves to the
// host (with touch gestures), and hands a restored state's values to the host.

#include "Lv2TestHost.h"
#include "lv2/Lv2Ui.h"

#include <juce_gui_basics/juce_gui_basics.h>
#include <lv2/instance-access/instance-access.h>
#include <lv2/ui/ui.h>

#include <gtest/gtest.h>

#if defined(__linux__)
 #include <X11/Xlib.h>
#endif

using namespace tavo::test;
namespace lv2 = tavo::lv2;

namespace
{
struct HostSide
{
    std::vector<std::pair<uint32_t, float>> writes;
    std::vector<std::pair<uint32_t, bool>> touches;
    int width = 0, height = 0;

    bool wrote (uint32_t port, float value) const
    {
        return std::find (writes.begin(), writes.end(), std::make_pair (port, value)) != writes.end();
    }
};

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

#if defined(__linux__)
TEST (Lv2Ui, OpensInTheHostsWindowAndTalksThroughThePorts)
{
    juce::ScopedJuceInitialiser_GUI gui;
    Display* display = XOpenDisplay (nullptr);
    if (display == nullptr)
        GTEST_SKIP() << "needs an X display (xvfb-run)";
    const Window parent = XCreateSimpleWindow (display, DefaultRootWindow (display), 0, 0, 1600, 300, 0, 0, 0);
    XMapWindow (display, parent);
    XSync (display, False);

    TestHost host;
    Lv2Instance plugin (host);
    plugin.run (64);

    HostSide side;
    LV2UI_Resize resize { &side, [] (LV2UI_Feature_Handle h, int w, int hgt) {
                             static_cast<HostSide*> (h)->width = w;
                             static_cast<HostSide*> (h)->height = hgt;
                             return 0;
                         } };
    LV2UI_Touch touch { &side, [] (LV2UI_Feature_Handle h, uint32_t port, bool grabbed) {
                           static_cast<HostSide*> (h)->touches.emplace_back (port, grabbed);
                       } };
    const LV2_Feature parentFeature { LV2_UI__parent, (void*) (uintptr_t) parent };
    const LV2_Feature resizeFeature { LV2_UI__resize, &resize };
    const LV2_Feature touchFeature { LV2_UI__touch, &touch };
    const LV2_Feature instanceFeature { LV2_INSTANCE_ACCESS_URI, plugin.handle };
    const LV2_Feature mapFeature { LV2_URID__map, &host.urids.feature };
    const LV2_Feature idleFeature { LV2_UI__idleInterface, nullptr };
    const LV2_Feature* features[] = { &parentFeature, &resizeFeature, &touchFeature, &instanceFeature, &mapFeature, &idleFeature, nullptr };

    const auto& d = lv2::uiDescriptor();
    const auto write = [] (LV2UI_Controller c, uint32_t port, uint32_t size, uint32_t format, const void* buffer) {
        ASSERT_EQ (size, sizeof (float));
        ASSERT_EQ (format, 0u);
        static_cast<HostSide*> (c)->writes.emplace_back (port, *static_cast<const float*> (buffer));
    };
    LV2UI_Widget widget = nullptr;
    auto* ui = d.instantiate (&d, lv2::pluginUri, "/nowhere/", write, &side, &widget, features);
    ASSERT_NE (ui, nullptr);
    ASSERT_NE (widget, nullptr);
    const auto* idle = static_cast<const LV2UI_Idle_Interface*> (d.extension_data (LV2_UI__idleInterface));
    const auto* hostResize = static_cast<const LV2UI_Resize*> (d.extension_data (LV2_UI__resize));
    ASSERT_NE (idle, nullptr);
    ASSERT_NE (hostResize, nullptr);
    const auto idleFor = [&] (int times) {
        for (int i = 0; i < times; ++i)
            EXPECT_EQ (idle->idle (ui), 0);
    };
    idleFor (5);

    // The editor, at its opening size, inside the host's window.
    EXPECT_EQ (side.width, 1224);
    EXPECT_EQ (side.height, 194);
    auto* window = windowOf (widget);
    ASSERT_NE (window, nullptr);
    auto* inputKnob = dynamic_cast<juce::Slider*> (findByTitle (*window, "Input"));
    auto* oversampling = dynamic_cast<juce::Slider*> (findByTitle (*window, "Oversampling"));
    ASSERT_NE (inputKnob, nullptr);
    ASSERT_NE (oversampling, nullptr);

    // The host moves controls (automation, its own sliders): the knobs follow, silently.
    const float six = 6.0f, four = 4.0f, notANumber = std::numeric_limits<float>::quiet_NaN();
    d.port_event (ui, lv2::port::input, sizeof (float), 0, &six);
    d.port_event (ui, lv2::port::oversampling, sizeof (float), 0, &four);
    d.port_event (ui, lv2::port::input, sizeof (float), 0, &notANumber);
    d.port_event (ui, lv2::port::meterInputLeft, sizeof (float), 0, &six);
    d.port_event (ui, 99, sizeof (float), 0, &six);
    idleFor (3);
    EXPECT_EQ (inputKnob->getValue(), 6.0);
    EXPECT_EQ (oversampling->getValue(), 4.0);
    EXPECT_TRUE (side.writes.empty());

    // The user turns a knob: the host hears the port's new value, inside a touch gesture.
    {
        const juce::Slider::ScopedDragNotification drag (*inputKnob); // as a mouse drag brackets it
        inputKnob->setValue (-3.0, juce::sendNotificationSync);
    }
    idleFor (3);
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
    idleFor (2);
    EXPECT_TRUE (side.wrote (lv2::port::output, 7.5f));
    EXPECT_TRUE (side.wrote (lv2::port::power, 0.0f));

    // The host resizes the window: the editor follows within its limits and proportions.
    EXPECT_EQ (hostResize->ui_resize (ui, 1536, 244), 0);
    idleFor (2);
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

    d.cleanup (ui);
    XDestroyWindow (display, parent);
    XCloseDisplay (display);
}
#endif
