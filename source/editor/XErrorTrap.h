// SPDX-FileCopyrightText: 2026 Tavo Audio
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Keeps X errors on JUCE's own display connection away from the host while a window of the
// plug-in exists.
//
// Xlib has one error handler per process. A standalone JUCE app installs its own, which
// ignores errors; inside a plug-in JUCE installs none, so an error on its connection (asking
// about a window the host has just destroyed, focusing a window that is being unmapped) goes
// to whatever the host installed, and GTK's handler ends the host. While at least one trap
// exists, a handler of ours sits in front: errors on JUCE's connection are dropped, every
// other connection's errors go on to the handler that was there before.
//
// When the last trap goes, the errors JUCE's requests may still produce are collected first,
// then the previous handler is put back if ours is still the current one. If the host has
// installed another handler since (which may hand errors on to ours), that one stays, and
// the library is kept loaded for good so that the handler it may call never goes away.
//
// Does nothing off Linux, in a standalone app (JUCE's own handler is in place there) and
// without a display. Create and destroy traps on the message thread.
namespace tavo
{
class XErrorTrap
{
public:
    XErrorTrap();
    ~XErrorTrap();

    XErrorTrap (const XErrorTrap&) = delete;
    XErrorTrap& operator= (const XErrorTrap&) = delete;

    // JUCE's display connection (a ::Display*) while errors on it are dropped, else nullptr.
    static void* trappedDisplay();
};

} // namespace tavo
