// SPDX-FileCopyrightText: 2026 Tavo Audio
// SPDX-License-Identifier: GPL-3.0-or-later
// Tests that put the editor in a real window run under a bare virtual X server (xvfb-run): the
// window manager's atoms are created once for the whole test program (WindowManagerAtoms.h).

#include <gtest/gtest.h>

#if defined(__linux__)
 #include "WindowManagerAtoms.h"

namespace
{
struct WindowManagerAtoms : ::testing::Environment
{
    void SetUp() override { display = tavo::x11::openDisplayWithWindowManagerAtoms(); }

    // The connection stays open for the whole run (see the header).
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
