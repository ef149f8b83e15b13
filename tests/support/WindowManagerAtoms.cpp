// SPDX-FileCopyrightText: 2026 Tavo Audio
// SPDX-License-Identifier: GPL-3.0-or-later
// Tests that put the editor in a real window run under a bare virtual X server (xvfb-run),
// where no window manager has created the atoms JUCE's X11 windows look up without creating
// them (window type, state, allowed actions...). JUCE then sets a property under atom 0, and
// the X server's error ends the process. Creating those atoms first, once for the whole test
// program, gives the server what a desktop would; it changes nothing where a window manager
// already runs.

#include <gtest/gtest.h>

#if defined(__linux__)
 #include <X11/Xlib.h>

namespace
{
struct WindowManagerAtoms : ::testing::Environment
{
    void SetUp() override
    {
        display = XOpenDisplay (nullptr);
        if (display == nullptr)
            return;

        for (const char* name : { "WM_PROTOCOLS", "WM_TAKE_FOCUS", "WM_DELETE_WINDOW", "WM_CHANGE_STATE", "WM_STATE",
                                  "_NET_WM_PING", "_NET_WM_PID", "_NET_WM_ICON", "_NET_WM_USER_TIME", "_NET_ACTIVE_WINDOW",
                                  "_NET_WM_WINDOW_TYPE", "_NET_WM_WINDOW_TYPE_NORMAL", "_NET_WM_WINDOW_TYPE_COMBO",
                                  "_NET_WM_STATE", "_NET_WM_STATE_HIDDEN", "_NET_WM_STATE_FULLSCREEN",
                                  "_NET_WM_STATE_ABOVE", "_NET_WM_STATE_SKIP_TASKBAR", "_NET_WM_STATE_MAXIMIZED_HORZ",
                                  "_NET_WM_STATE_MAXIMIZED_VERT", "_NET_FRAME_EXTENTS", "_NET_WORKAREA", "_MOTIF_WM_HINTS",
                                  "_NET_WM_ALLOWED_ACTIONS", "_NET_WM_ACTION_RESIZE", "_NET_WM_ACTION_FULLSCREEN",
                                  "_NET_WM_ACTION_MINIMIZE", "_NET_WM_ACTION_CLOSE", "UTF8_STRING", "XdndAware",
                                  "_XEMBED", "_XEMBED_INFO", "CLIPBOARD", "TARGETS" })
            XInternAtom (display, name, False);
        XSync (display, False);
    }

    // The connection stays open for the whole run: an X server without clients resets and
    // forgets every atom created since it started.
    void TearDown() override
    {
        if (display != nullptr)
            XCloseDisplay (display);
        display = nullptr;
    }

    Display* display = nullptr;
};

[[maybe_unused]] auto* const windowManagerAtoms = ::testing::AddGlobalTestEnvironment (new WindowManagerAtoms);
} // namespace
#endif
