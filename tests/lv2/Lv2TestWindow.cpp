// SPDX-FileCopyrightText: 2026 Tavo Audio
// SPDX-License-Identifier: GPL-3.0-or-later
#include "Lv2TestWindow.h"

#include <X11/Xlib.h>

namespace tavo::test
{
// Opens an X connection with one mapped window and later closes both; closing needs an earlier
// successful open.
bool openParentWindow (void*& display, unsigned long& window)
{
    auto* d = XOpenDisplay (nullptr);
    display = d;
    if (d == nullptr)
        return false;
    window = XCreateSimpleWindow (d, DefaultRootWindow (d), 0, 0, 1600, 300, 0, 0, 0);
    XMapWindow (d, window);
    // Waits until the server has handled the requests, so the window exists before another
    // connection uses it.
    XSync (d, False);
    return true;
}

void closeParentWindow (void* display, unsigned long window)
{
    auto* d = static_cast<Display*> (display);
    XDestroyWindow (d, window);
    XCloseDisplay (d);
}
} // namespace tavo::test
