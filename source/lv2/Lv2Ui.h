// SPDX-FileCopyrightText: 2026 Tavo Audio
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The LV2 window: the plug-in's own editor, embedded in the window the host gives
// (ui:parent), driven by the host's idle calls.
//
// The editor works on a processor of its own that never processes audio: its parameters
// mirror the host's control ports (port events move the knobs, a moved knob goes to the host
// through the port's write function, with touch gestures where the host offers them), and
// its level values mirror the meter ports. So the window needs nothing from the plug-in
// instance and works the same when the host runs it in another process. Where the host
// offers instance access, the window also watches the instance for restored states and
// writes their values to the host's ports, so the host's controls and automation learn them.
//
// JUCE's message loop runs in the host's idle callback, on the host's window thread.

#include <lv2/ui/ui.h>

namespace tavo::lv2
{
const LV2UI_Descriptor& uiDescriptor();
} // namespace tavo::lv2
