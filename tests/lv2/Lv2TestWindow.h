// SPDX-FileCopyrightText: 2026 Tavo Audio
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The host's side of the LV2 window for the tests: a parent X window, the host features
// (resize, touch, instance access, idle) and a record of what the window wrote and touched.

#include "Lv2TestHost.h"
#include "lv2/Lv2Ui.h"

#include <lv2/instance-access/instance-access.h>
#include <lv2/options/options.h>
#include <lv2/ui/ui.h>

#include <algorithm>
#include <vector>

namespace tavo::test
{
// A mapped 1600 x 300 top-level X window to put the plug-in's window in (Lv2TestWindow.cpp:
// Xlib's macros stay out of the test sources). False without an X display.
bool openParentWindow (void*& display, unsigned long& window);
void closeParentWindow (void* display, unsigned long window);

class TestWindowHost
{
public:
    // Opens the window for `plugin` (with instance access) inside a new parent window; does
    // nothing without an X display (check isOpen()). `windowOptions` are the host's options
    // for the window (ui:scaleFactor), ended by an option with key 0; none if null.
    explicit TestWindowHost (Lv2Instance& plugin, const LV2_Options_Option* windowOptions = nullptr)
    {
        if (! openParentWindow (display, parent))
            return;

        parentFeature = { LV2_UI__parent, (void*) (uintptr_t) parent };
        resizeFeature = { LV2_UI__resize, &resize };
        touchFeature = { LV2_UI__touch, &touch };
        instanceFeature = { LV2_INSTANCE_ACCESS_URI, plugin.handle };
        mapFeature = { LV2_URID__map, &plugin.host.urids.feature };
        idleFeature = { LV2_UI__idleInterface, nullptr };
        optionsFeature = { LV2_OPTIONS__options, const_cast<LV2_Options_Option*> (windowOptions) };
        features = { &parentFeature, &resizeFeature, &touchFeature, &instanceFeature, &mapFeature, &idleFeature };
        if (windowOptions != nullptr)
            features.push_back (&optionsFeature);
        features.push_back (nullptr);

        const auto& d = descriptor();
        ui = d.instantiate (&d, tavo::lv2::pluginUri, "/nowhere/", &TestWindowHost::write, this, &widget, features.data());
        idleInterface = static_cast<const LV2UI_Idle_Interface*> (d.extension_data (LV2_UI__idleInterface));
        resizeInterface = static_cast<const LV2UI_Resize*> (d.extension_data (LV2_UI__resize));
        optionsInterface = static_cast<const LV2_Options_Interface*> (d.extension_data (LV2_OPTIONS__interface));
    }

    ~TestWindowHost()
    {
        if (ui != nullptr)
            descriptor().cleanup (ui);
        if (display != nullptr)
            closeParentWindow (display, parent);
    }

    static const LV2UI_Descriptor& descriptor() { return tavo::lv2::uiDescriptor(); }
    bool isOpen() const { return ui != nullptr; }
    bool hasDisplay() const { return display != nullptr; }

    void idle (int times = 1)
    {
        for (int i = 0; i < times; ++i)
            idleResults.push_back (idleInterface->idle (ui));
    }

    void portEvent (uint32_t port, float value) { descriptor().port_event (ui, port, sizeof (float), 0, &value); }

    bool wrote (uint32_t port, float value) const
    {
        return std::find (writes.begin(), writes.end(), std::make_pair (port, value)) != writes.end();
    }

    LV2UI_Handle ui = nullptr;
    LV2UI_Widget widget = nullptr;
    const LV2UI_Idle_Interface* idleInterface = nullptr;
    const LV2UI_Resize* resizeInterface = nullptr;
    const LV2_Options_Interface* optionsInterface = nullptr;

    std::vector<std::pair<uint32_t, float>> writes;
    std::vector<std::pair<uint32_t, bool>> touches;
    std::vector<int> idleResults;
    int width = 0, height = 0;
    int badWrites = 0;

private:
    static void write (LV2UI_Controller c, uint32_t port, uint32_t size, uint32_t format, const void* buffer)
    {
        auto* self = static_cast<TestWindowHost*> (c);
        if (size != sizeof (float) || format != 0 || buffer == nullptr)
        {
            ++self->badWrites;
            return;
        }
        self->writes.emplace_back (port, *static_cast<const float*> (buffer));
    }

    void* display = nullptr;
    unsigned long parent = 0;
    LV2UI_Resize resize { this, [] (LV2UI_Feature_Handle h, int w, int hgt) {
                             static_cast<TestWindowHost*> (h)->width = w;
                             static_cast<TestWindowHost*> (h)->height = hgt;
                             return 0;
                         } };
    LV2UI_Touch touch { this, [] (LV2UI_Feature_Handle h, uint32_t port, bool grabbed) {
                           static_cast<TestWindowHost*> (h)->touches.emplace_back (port, grabbed);
                       } };
    LV2_Feature parentFeature {}, resizeFeature {}, touchFeature {}, instanceFeature {}, mapFeature {}, idleFeature {}, optionsFeature {};
    std::vector<const LV2_Feature*> features;
};
} // namespace tavo::test
