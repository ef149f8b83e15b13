// SPDX-FileCopyrightText: 2026 Tavo Audio
// SPDX-License-Identifier: GPL-3.0-or-later
// The window in a real window on the display the tests run on: the scale JUCE takes from the
// display, or the host's scale factor, reaches the paint, and the parts are drawn from the
// density it asks for. tests/editor-display/run.sh runs this on virtual displays at 1x and
// 2x, told their scale the ways Linux desktops tell it; TAVO_EXPECT_DISPLAY_SCALE then says
// what to expect.

#include "EditorTestSupport.h"
#include "JuceCompat.h"

#include <cstdlib>
#include <iostream>
#include <map>

namespace
{
using namespace editortest;

// Showing these windows moves the X focus, so they run only where nothing else runs on the
// same display at once: tests/editor-display/run.sh gives each case a display of its own
// (TAVO_ON_SCREEN_TESTS=1); ctest, which runs tests side by side on one display, skips them.
class EditorOnScreen : public EditorTest
{
protected:
    void SetUp() override
    {
        const auto* onScreen = std::getenv ("TAVO_ON_SCREEN_TESTS");
        if (onScreen == nullptr || juce::String (onScreen) != "1")
            GTEST_SKIP() << "run by tests/editor-display/run.sh";
        EditorTest::SetUp();
    }
};

#if JUCE_LINUX
// JUCE (7 and 8) takes a display's scale on Linux only in a standalone application; in a
// plug-in it reports 1 and leaves the scale to the host (the VST3 content scale), which
// reaches the editor as its scale factor. The test stands in for the
// Standalone while it looks at the display, so it sees what the app sees.
struct AsStandaloneApp
{
    AsStandaloneApp() : previous (juce::JUCEApplicationBase::createInstance)
    {
        juce::JUCEApplicationBase::createInstance = [] () -> juce::JUCEApplicationBase* { return nullptr; };
        refresh();
    }

    ~AsStandaloneApp()
    {
        juce::JUCEApplicationBase::createInstance = previous;
        refresh();
    }

    static void refresh() { const_cast<juce::Displays&> (juce::Desktop::getInstance().getDisplays()).refresh(); }

    juce::JUCEApplicationBase::CreateInstanceFunction previous;
};

// Puts the editor on screen, lets the peer paint it and returns the densest picture each part
// was drawn from.
std::map<juce::String, float> densitiesOnScreen (Editor& editor, double& paintedScale)
{
    std::map<juce::String, float> densities;
    tavo::editorArtwork::setDrawObserver ([&densities] (const char* name, float density, float)
                                          {
                                              auto& d = densities[name];
                                              d = std::max (d, density);
                                          });

    editor.addToDesktop (juce::ComponentPeer::windowIsTemporary);
    editor.setVisible (true);

    // The peer paints from the message loop when the display is ready for it.
    const auto deadline = juce::Time::getMillisecondCounter() + 10000;
    while (densities.count ("realistic_vu_meter_png") == 0 && juce::Time::getMillisecondCounter() < deadline)
    {
        if (! tavo::dispatchNextMessage())
            juce::Thread::sleep (2);
    }
    tavo::editorArtwork::setDrawObserver (nullptr);

    paintedScale = editor.getPeer() != nullptr ? editor.getPeer()->getPlatformScaleFactor() * (double) editor.getTransform().mat00 : 0.0;
    editor.removeFromDesktop();
    return densities;
}

// At the opening size the meter face covers 175 x 96 window pixels, the trim knobs 66: the
// catalogue pictures are dense enough at 1x, not at 2x; the panel needs its 2x picture even
// at 1x.
void expectDensitiesFor (double scale, std::map<juce::String, float>& densities)
{
    ASSERT_EQ (densities.count ("realistic_vu_meter_png"), 1u) << "the window was never painted";
    const bool dense = scale >= 1.5;
    EXPECT_FLOAT_EQ (densities["realistic_vu_meter_png"], dense ? 2.0f : 1.0f);
    EXPECT_FLOAT_EQ (densities["realistic_bottom_panel_png"], dense ? 4.0f : 2.0f);
    EXPECT_FLOAT_EQ (densities["lamp_ring_filmstrip_png"], dense ? 1.5625f : 1.0f);
}

TEST_F (EditorOnScreen, TheStandaloneDrawsFromTheDensityOfItsDisplay)
{
    const AsStandaloneApp standalone;
    const auto* display = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay();
    ASSERT_NE (display, nullptr);
    std::cout << "  display: scale " << display->scale << ", " << display->dpi << " dpi, " << display->totalArea.toString()
              << "\n";

    if (const auto* expected = std::getenv ("TAVO_EXPECT_DISPLAY_SCALE"); expected != nullptr && *expected != 0)
    {
        EXPECT_DOUBLE_EQ (display->scale, std::atof (expected));
    }

    TavoSchematicPluginAudioProcessor processor;
    Editor editor (processor);
    double painted = 0.0;
    auto densities = densitiesOnScreen (editor, painted);
    std::cout << "  window painted at scale " << painted << "\n";
    EXPECT_DOUBLE_EQ (painted, display->scale);
    expectDensitiesFor (painted, densities);
}

// What a host's scale does: JUCE's VST3 wrapper hands the host's content scale to the editor
// as its scale factor.
TEST_F (EditorOnScreen, AHostsScaleFactorPicksTheDensity)
{
    for (const auto hostScale : { 1.0f, 2.0f })
    {
        SCOPED_TRACE (hostScale);
        TavoSchematicPluginAudioProcessor processor;
        Editor editor (processor);
        editor.setScaleFactor (hostScale);
        double painted = 0.0;
        auto densities = densitiesOnScreen (editor, painted);
        expectDensitiesFor (painted, densities);
        EXPECT_DOUBLE_EQ (painted, (double) hostScale * juce::Desktop::getInstance().getDisplays().getPrimaryDisplay()->scale);
    }
}

// A host that sizes the view to its window without asking the size constraint (Ardour 7.3's
// VST3 windows) hands the editor any shape; on screen the editor then asks for the nearest
// size at its proportions, keeping the side the host changed more. Off screen, a size set by
// code stays.
TEST_F (EditorOnScreen, AnOffProportionSizeFromTheHostIsCorrectedOnScreen)
{
    TavoSchematicPluginAudioProcessor processor;
    Editor editor (processor);
    editor.setSize (1374, 214);
    tavo::dispatchNextMessage();
    EXPECT_EQ (editor.getBounds().getWidth(), 1374) << "off screen the size stays as set";
    EXPECT_EQ (processor.getRememberedEditorSize(), juce::Point<int> (0, 0)) << "and is not remembered";

    editor.setSize (1224, 194);
    editor.addToDesktop (juce::ComponentPeer::windowIsTemporary);
    editor.setVisible (true);

    const struct
    {
        int width, height, expectedWidth, expectedHeight;
    } cases[] = {
        { 1374, 214, 1374, 218 }, // wider: the height follows
        { 1374, 240, 1511, 240 }, // taller: the width follows
        { 1284, 204, 1284, 204 }, // at the proportions already
        { 1700, 300, 1536, 244 }, // beyond the largest size
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.width) + "x" + juce::String (c.height));
        editor.setSize (c.width, c.height);
        const auto deadline = juce::Time::getMillisecondCounter() + 2000;
        while (editor.getHeight() != c.expectedHeight || editor.getWidth() != c.expectedWidth)
        {
            if (juce::Time::getMillisecondCounter() > deadline)
                break;
            if (! tavo::dispatchNextMessage())
                juce::Thread::sleep (2);
        }
        EXPECT_EQ (editor.getWidth(), c.expectedWidth);
        EXPECT_EQ (editor.getHeight(), c.expectedHeight);
        // The size the window settled at on screen is the one the project keeps.
        EXPECT_EQ (processor.getRememberedEditorSize(), juce::Point<int> (c.expectedWidth, c.expectedHeight));
    }
    editor.removeFromDesktop();
}
#endif
} // namespace
