// SPDX-FileCopyrightText: 2026 Tavo Audio
// SPDX-License-Identifier: GPL-3.0-or-later
// The window in a real window on the display the tests run on: the scale JUCE takes from the
// display reaches the paint, and the parts are drawn from the density it asks for.
// tests/editor-display/run.sh runs this on virtual displays at 1x and 2x, told their scale
// the ways Linux desktops tell it; TAVO_EXPECT_DISPLAY_SCALE then says what to expect.

#include "EditorTestSupport.h"
#include "JuceCompat.h"

#include <cstdlib>
#include <iostream>
#include <map>

namespace
{
using namespace editortest;

class EditorOnScreen : public EditorTest
{
};

#if JUCE_LINUX
TEST_F (EditorOnScreen, DrawsFromTheDensityOfItsDisplay)
{
    const auto* display = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay();
    ASSERT_NE (display, nullptr);
    std::cout << "  display: scale " << display->scale << ", " << display->dpi << " dpi, " << display->totalArea.toString()
              << "\n";

    if (const auto* expected = std::getenv ("TAVO_EXPECT_DISPLAY_SCALE"); expected != nullptr && *expected != 0)
    {
        EXPECT_DOUBLE_EQ (display->scale, std::atof (expected));
    }

    std::map<juce::String, float> densities;
    tavo::editorArtwork::setDrawObserver ([&densities] (const char* name, float density, float)
                                          {
                                              auto& d = densities[name];
                                              d = std::max (d, density);
                                          });

    TavoSchematicPluginAudioProcessor processor;
    Editor editor (processor);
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

    ASSERT_NE (editor.getPeer(), nullptr);
    const auto peerScale = editor.getPeer()->getPlatformScaleFactor();
    std::cout << "  window painted at scale " << peerScale << "\n";
    EXPECT_DOUBLE_EQ (peerScale, display->scale);
    ASSERT_EQ (densities.count ("realistic_vu_meter_png"), 1u) << "the window was never painted";

    // At the opening size the meter face covers 175 x 96 window pixels, the trim knobs 66:
    // the catalogue pictures are dense enough at 1x, not at 2x.
    const bool dense = peerScale >= 1.5;
    EXPECT_FLOAT_EQ (densities["realistic_vu_meter_png"], dense ? 2.0f : 1.0f);
    EXPECT_FLOAT_EQ (densities["realistic_bottom_panel_png"], dense ? 4.0f : 2.0f);
    EXPECT_FLOAT_EQ (densities["lamp_ring_filmstrip_png"], dense ? 1.5625f : 1.0f);

    editor.removeFromDesktop();
}
#endif
} // namespace
