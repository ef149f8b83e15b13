// SPDX-FileCopyrightText: 2026 Tavo Audio
// SPDX-License-Identifier: GPL-3.0-or-later
// The X error trap of a plug-in's windows (see XErrorTrap.h). Xlib is reached through JUCE's
// own table of its functions, loaded at run time, so the plug-in links no X library.

#include "XErrorTrap.h"

#if defined(__linux__)
 // JUCE's X window system and its table of Xlib functions, with the X headers they need.
 #define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
 #include <juce_gui_basics/juce_gui_basics.h>

 #include <atomic>
 #include <dlfcn.h>

namespace
{
// Written on the message thread; read by the handler on whatever thread meets an error.
std::atomic<::Display*> juceDisplay { nullptr };
std::atomic<XErrorHandler> previousHandler { nullptr };

// Message thread only.
int traps = 0;
bool installed = false;

// A host handler installed after ours may hand errors back to ours, which would hand them to
// it again; the second visit ends the round.
thread_local bool handing = false;

int handleXError (::Display* display, XErrorEvent* event)
{
    if (display == juceDisplay.load() || handing)
        return 0;

    const auto previous = previousHandler.load();
    if (previous == nullptr)
        return 0;

    handing = true;
    const auto result = previous (display, event);
    handing = false;
    return result;
}

// Keeps this library loaded until the process ends, so a handler that someone else may still
// call is never unmapped.
void keepLibraryLoaded()
{
    Dl_info info {};
    if (dladdr (&traps, &info) != 0 && info.dli_fname != nullptr)
        dlopen (info.dli_fname, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
}

void install()
{
    if (juce::JUCEApplicationBase::isStandaloneApp())
        return;

    auto* display = juce::XWindowSystem::getInstance()->getDisplay();
    if (display == nullptr)
        return;

    juceDisplay = display;
    const auto previous = juce::X11Symbols::getInstance()->xSetErrorHandler (handleXError);
    // Ours may still be current from an earlier time (see remove()); it must not become its own
    // previous handler.
    if (previous != handleXError)
        previousHandler = previous;
    installed = true;
}

void remove()
{
    if (! installed)
        return;
    installed = false;

    auto* x = juce::X11Symbols::getInstance();
    // Errors of the requests made so far arrive now, while ours still drops them.
    x->xSync (juceDisplay.load(), False);

    const auto current = x->xSetErrorHandler (previousHandler.load());
    if (current != handleXError)
    {
        // The host's own handler came after ours and stays; ours goes on working behind it.
        x->xSetErrorHandler (current);
        keepLibraryLoaded();
    }
}
} // namespace

namespace tavo
{
XErrorTrap::XErrorTrap()
{
    if (traps++ == 0)
        install();
}

XErrorTrap::~XErrorTrap()
{
    if (--traps == 0)
        remove();
}

void* XErrorTrap::trappedDisplay()
{
    return installed ? juceDisplay.load() : nullptr;
}
} // namespace tavo
#else
namespace tavo
{
// Elsewhere the plug-in's windows have no X connection to guard. Defined here rather than
// inline, so this unit is linked (and enrolled in the build's checks) on every platform.
XErrorTrap::XErrorTrap() = default;
XErrorTrap::~XErrorTrap() = default;
void* XErrorTrap::trappedDisplay() { return nullptr; }
} // namespace tavo
#endif
