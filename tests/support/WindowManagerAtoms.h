// SPDX-FileCopyrightText: 2026 Tavo Audio
// SPDX-License-Identifier: GPL-3.0-or-later
// Under a bare virtual X server (xvfb-run) no window manager has created the atoms JUCE's X11
// windows look up without creating them (window type, state, allowed actions...). JUCE then
// sets a property under atom 0, and the X server's error (BadAtom) ends the process. Creating
// those atoms first gives the server what a desktop would; it changes nothing where a window
// manager already runs. Used by the unit tests and by tavo-vst3-host, which open real windows.

#pragma once

#if defined(__linux__)
 #include <X11/Xlib.h>

namespace tavo::x11
{
// Opens a connection, creates the atoms and returns the connection, or nullptr without a
// display. Keep it open while windows are used: an X server without clients resets and forgets
// every atom created since it started.
inline Display* openDisplayWithWindowManagerAtoms()
{
    auto* display = XOpenDisplay (nullptr);
    if (display == nullptr)
        return nullptr;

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
    return display;
}
} // namespace tavo::x11
#endif
