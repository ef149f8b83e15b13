// SPDX-FileCopyrightText: 2026 Tavo Audio
// SPDX-License-Identifier: GPL-3.0-or-later
// X errors on JUCE's display connection while the window exists stay in the plug-in; every
// other connection's errors still reach the host's handler, which is back in charge once the
// last window is gone. The host here is a handler that records what reaches it (GTK's would end
// the process), installed the way a toolkit installs its own.

#include "EditorTestSupport.h"
#include "XErrorTrap.h"

#if defined(__linux__)
 #include <X11/Xlib.h>

 #include <vector>

namespace
{
using namespace editortest;

struct Reached
{
    Display* display;
    int errorCode;
    int requestCode;
};

std::vector<Reached> reachedHost;
std::vector<Reached> reachedLateHost;

int hostHandler (Display* display, XErrorEvent* event)
{
    reachedHost.push_back ({ display, event->error_code, event->request_code });
    return 0;
}

int lateHostHandler (Display* display, XErrorEvent* event)
{
    reachedLateHost.push_back ({ display, event->error_code, event->request_code });
    return 0;
}

// Requests about a window that no longer exists, as a plug-in's window meets them when the
// host has just destroyed the window holding it: each fails with BadWindow (or BadMatch).
using Provoke = void (*) (Display*, Window);
const std::pair<const char*, Provoke> failingRequests[] = {
    { "XQueryTree", [] (Display* d, Window w)
      {
          Window root = 0, parent = 0, *children = nullptr;
          unsigned int count = 0;
          if (XQueryTree (d, w, &root, &parent, &children, &count) != 0 && children != nullptr)
              XFree (children);
      } },
    { "XSetInputFocus", [] (Display* d, Window w) { XSetInputFocus (d, w, RevertToParent, CurrentTime); } },
    { "XGetWindowAttributes", [] (Display* d, Window w)
      {
          XWindowAttributes attributes {};
          XGetWindowAttributes (d, w, &attributes);
      } },
    { "XMapWindow", [] (Display* d, Window w) { XMapWindow (d, w); } },
};

// Runs one failing request on `display` about a window it has just destroyed, and waits for
// the server's answer (XSync delivers the error to the handler).
void provoke (Display* display, Provoke request)
{
    const auto window = XCreateSimpleWindow (display, DefaultRootWindow (display), 0, 0, 10, 10, 0, 0, 0);
    XDestroyWindow (display, window);
    request (display, window);
    XSync (display, False);
}

class XErrorTrapTest : public EditorTest
{
protected:
    void SetUp() override
    {
        other = XOpenDisplay (nullptr);
        if (other == nullptr)
            GTEST_SKIP() << "no X display";
        EditorTest::SetUp();
        reachedHost.clear();
        reachedLateHost.clear();
        hostsOwn = XSetErrorHandler (hostHandler);
    }

    void TearDown() override
    {
        if (other == nullptr)
            return;
        XSetErrorHandler (hostsOwn);
        XCloseDisplay (other);
    }

    Display* other = nullptr; // a connection of the host's own
    XErrorHandler hostsOwn = nullptr;
};

TEST_F (XErrorTrapTest, ErrorsOnJucesConnectionStayInThePlugInWhileAWindowExists)
{
    TavoSchematicPluginAudioProcessor processor;
    auto first = std::make_unique<Editor> (processor);
    auto* juce = static_cast<Display*> (tavo::XErrorTrap::trappedDisplay());
    ASSERT_NE (juce, nullptr) << "the window's trap is not in place";
    ASSERT_NE (juce, other);

    for (const auto& [name, request] : failingRequests)
    {
        SCOPED_TRACE (name);
        reachedHost.clear();
        provoke (juce, request);
        EXPECT_TRUE (reachedHost.empty()) << "an error on JUCE's connection reached the host";

        provoke (other, request);
        ASSERT_EQ (reachedHost.size(), 1u) << "an error on the host's connection did not reach its handler";
        EXPECT_EQ (reachedHost[0].display, other);
        EXPECT_TRUE (reachedHost[0].errorCode == BadWindow || reachedHost[0].errorCode == BadMatch);
    }

    // A second window, then the first closed: the trap stays while one is open.
    auto second = std::make_unique<Editor> (processor);
    first.reset();
    reachedHost.clear();
    provoke (juce, failingRequests[0].second);
    EXPECT_TRUE (reachedHost.empty());

    // The last window closed: the host's handler is the current one again, for every connection.
    second.reset();
    EXPECT_EQ (tavo::XErrorTrap::trappedDisplay(), nullptr);
    provoke (juce, failingRequests[0].second);
    provoke (other, failingRequests[0].second);
    ASSERT_EQ (reachedHost.size(), 2u);
    EXPECT_EQ (reachedHost[0].display, juce);
    EXPECT_EQ (reachedHost[1].display, other);
    EXPECT_EQ (reachedHost[0].requestCode, 15); // X_QueryTree
}

TEST_F (XErrorTrapTest, AHandlerTheHostInstallsAfterTheWindowOpenedStaysWhenItCloses)
{
    TavoSchematicPluginAudioProcessor processor;
    auto editor = std::make_unique<Editor> (processor);
    auto* juce = static_cast<Display*> (tavo::XErrorTrap::trappedDisplay());
    ASSERT_NE (juce, nullptr);

    // The host's second handler, installed over ours, and one that hands errors on to the
    // handler it replaced (ours): JUCE's errors still stop there, the host's go through.
    const auto ours = XSetErrorHandler (lateHostHandler);
    editor.reset();
    EXPECT_EQ (XSetErrorHandler (lateHostHandler), lateHostHandler) << "closing the window replaced the host's handler";

    provoke (other, failingRequests[0].second);
    EXPECT_EQ (reachedLateHost.size(), 1u);

    // Handed on by the host: ours, still loaded, drops JUCE's and passes the host's own on.
    XErrorEvent event {};
    event.type = 0;
    event.error_code = BadWindow;
    event.display = juce;
    EXPECT_EQ (ours (juce, &event), 0);
    event.display = other;
    ours (other, &event);
    ASSERT_EQ (reachedHost.size(), 1u);
    EXPECT_EQ (reachedHost[0].display, other);
    EXPECT_TRUE (reachedLateHost.size() == 1u);
}
} // namespace
#endif
