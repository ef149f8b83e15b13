// SPDX-FileCopyrightText: 2026 Tavo Audio
// SPDX-License-Identifier: GPL-3.0-or-later
// The embedded artwork and the helpers that draw it: decoded sizes and alpha, frame
// selection, fitting, atlas rounding, the pivot cover, tracked text, and graphics state.

#include "EditorTestSupport.h"

namespace
{
using namespace editortest;
using namespace tavo::editorArtwork;

// Adds nothing to EditorTest but a suite name. The base SetUp puts the embedded pictures back in
// their slots, so a test here may replace hardwareparts_png through setImage without upsetting the
// next one.
class EditorArtwork : public EditorTest
{
};

// How strictly a catalogue row checks transparency. none and present test just whether the channel
// exists; opaque and cutOut also have the pixels scanned.
enum class Alpha
{
    none,      // RGB, no alpha channel at all
    opaque,    // alpha channel present, every pixel fully opaque
    cutOut,    // alpha channel with only the values 0 and 255
    present,   // alpha channel, any values
};

struct CatalogueEntry
{
    const char* name;
    int width, height;
    Alpha alpha;
};

// What the drawing code relies on: sizes, alpha and, for the strips, 128 whole frames.
const CatalogueEntry catalogue[] = {
    { "hardwareparts_png", 1536, 1024, Alpha::none },
    { "realistic_bottom_panel_png", 950, 126, Alpha::opaque },
    { "realistic_pilot_light_png", 81, 81, Alpha::present },
    { "realistic_knob_large_png", 169, 154, Alpha::cutOut },
    { "realistic_switch_frequency_png", 95, 142, Alpha::cutOut },
    { "realistic_switch_oversampling_png", 98, 151, Alpha::cutOut },
    { "realistic_vu_meter_png", 269, 151, Alpha::present },
    { "realistic_vu_meter_alt_png", 270, 151, Alpha::present },
    { "realistic_vu_meter_reference_png", 1536, 1024, Alpha::present },
    { "tavo_knob_body_no_marker_png", 1536, 1024, Alpha::present },
    { "cap_knob_png", 98, 98, Alpha::present },
    { "chickenhead_filmstrip_png", 64, 8192, Alpha::present },
    { "lamp_ring_filmstrip_png", 128, 16384, Alpha::present },
};

TEST_F (EditorArtwork, EveryEmbeddedPictureDecodesToItsListedSizeAndAlpha)
{
    // The loop below finds a listed picture that is missing; this count catches the opposite, a
    // picture embedded without a row in the catalogue.
    ASSERT_EQ (resourceNames().size(), (int) std::size (catalogue));

    for (const auto& entry : catalogue)
    {
        SCOPED_TRACE (entry.name);
        const auto image = getImage (entry.name);
        // Asserts rather than expects, because the size and pixel checks below need a decoded
        // image. A failure here ends the test, so later rows go unchecked.
        ASSERT_TRUE (image.isValid()) << "missing from the binary or does not decode";
        EXPECT_EQ (image.getWidth(), entry.width);
        EXPECT_EQ (image.getHeight(), entry.height);
        EXPECT_EQ (image.hasAlphaChannel(), entry.alpha != Alpha::none);

        if (entry.alpha == Alpha::opaque || entry.alpha == Alpha::cutOut)
        {
            // Maps the pixels once for the whole scan, where getPixelAt would set up its own
            // access for each pixel.
            const juce::Image::BitmapData data (image, juce::Image::BitmapData::readOnly);
            int offending = 0;
            for (int y = 0; y < image.getHeight(); ++y)
                for (int x = 0; x < image.getWidth(); ++x)
                {
                    const auto a = data.getPixelColour (x, y).getAlpha();
                    // Counting first gives one failure per picture instead of one per pixel. An
                    // alpha of 128 offends in both kinds; an alpha of 0 offends just where the
                    // picture must be opaque.
                    offending += (entry.alpha == Alpha::opaque ? a != 255 : (a != 0 && a != 255)) ? 1 : 0;
                }
            EXPECT_EQ (offending, 0);
        }

        if (entry.alpha == Alpha::cutOut)
        {
            // A picture with alpha 0 throughout would pass the scan above, so a cut-out must also
            // show at least one solid pixel.
            EXPECT_GT (countPixels (image, image.getBounds(), [] (juce::Colour c) { return c.getAlpha() == 255; }), 0)
                << "a cut-out that is entirely transparent";
        }
    }
}

//==============================================================================
juce::Image canvas (int w, int h) { return juce::Image (juce::Image::ARGB, w, h, true, juce::SoftwareImageType()); }

TEST_F (EditorArtwork, FilmstripFrameFollowsTheProportionAndClampsOutside)
{
    const auto strip = numberedStrip (4);

    // The expected frame is 127 times the proportion, rounded to nearest: 0.25 gives 31.75, so 32,
    // and 0.75 gives 95.25, so 95. The last two values tell rounding from truncating or rounding
    // up: 0.004 gives 0.508, so 1, and 0.996 gives 126.49, so 126. Proportions outside 0 to 1 stop
    // at the end frames.
    const std::pair<float, int> cases[] = { { 0.0f, 0 },    { 0.25f, 32 },  { 0.5f, 64 }, // 63.5 rounds to even
                                            { 0.75f, 95 },  { 1.0f, 127 },  { -0.5f, 0 },
                                            { 1.7f, 127 },  { 0.004f, 1 },  { 0.996f, 126 } };
    for (const auto& [proportion, frame] : cases)
    {
        // A fresh canvas per case, so a frame left from the case before cannot pass for this one.
        auto image = canvas (4, 4);
        juce::Graphics g (image);
        drawFilmstripFrame (g, strip, proportion, { 0.0f, 0.0f, 4.0f, 4.0f });
        EXPECT_EQ (frameIndexOf (image.getPixelAt (2, 2)), frame) << "proportion " << proportion;
        EXPECT_EQ (image.getPixelAt (0, 0), image.getPixelAt (3, 3)) << "a whole frame, not a slice of two";
    }
}

TEST_F (EditorArtwork, StripsThatCannotHold128FramesDrawNothing)
{
    // A null image, and a strip one row too short to give 128 frames a row each.
    for (const auto& strip : { juce::Image(), solidImage (8, 127, juce::Colours::red) })
    {
        auto image = canvas (16, 16);
        juce::Graphics g (image);
        drawFilmstripFrame (g, strip, 0.5f, { 0.0f, 0.0f, 16.0f, 16.0f });
        EXPECT_TRUE (isTransparent (image));
    }

    // The strip is a good one here, so the empty area is the sole reason for drawing nothing.
    auto image = canvas (16, 16);
    juce::Graphics g (image);
    drawFilmstripFrame (g, numberedStrip (4), 0.5f, { 3.0f, 3.0f, 0.0f, 0.0f });
    EXPECT_TRUE (isTransparent (image)) << "zero-sized area";
}

TEST_F (EditorArtwork, FittedDrawingCentresAndNeverEnlarges)
{
    struct FitCase
    {
        int imageW, imageH;
        juce::Rectangle<float> area;
        juce::Rectangle<int> expected;
    };

    // Centring halves the spare room: 128 in 200 leaves 72, so the picture starts at 36. The 40 x
    // 20 picture is halved to 20 x 10 and has 5 rows above it. In the last row, (30 - 10) / 2 = 10
    // is added to the rounded origin (0, 1), giving (10, 11).
    const FitCase cases[] = {
        { 128, 128, { 0, 0, 83, 83 }, { 0, 0, 83, 83 } },          // reduced to fill
        { 128, 128, { 0, 0, 200, 200 }, { 36, 36, 128, 128 } },     // kept at its own size, centred
        { 40, 20, { 0, 0, 20, 20 }, { 0, 5, 20, 10 } },             // aspect kept
        { 10, 10, { 0.4f, 0.6f, 29.5f, 29.6f }, { 10, 11, 10, 10 } }, // area rounded first: (0, 1, 30, 30)
    };

    for (const auto& c : cases)
    {
        auto image = canvas (200, 200);
        juce::Graphics g (image);
        drawRealisticAssetFitted (g, solidImage (c.imageW, c.imageH, juce::Colours::white), c.area, 1.0f);
        EXPECT_EQ (inkBounds (image), c.expected) << c.imageW << " x " << c.imageH << " into " << c.area.toString();
    }

    // The frame of a strip is fitted the same way.
    auto image = canvas (200, 200);
    juce::Graphics g (image);
    // Proportion 1 picks the last frame, at the very end of the strip. A 128-pixel square of ink
    // shows that a single frame was fitted, not the whole tall strip.
    drawFilmstripFrame (g, numberedStrip (128), 1.0f, { 0, 0, 200, 200 });
    EXPECT_EQ (inkBounds (image), juce::Rectangle<int> (36, 36, 128, 128));
}

TEST_F (EditorArtwork, AtlasPartIsStretchedOntoTheRoundedArea)
{
    // With one flat colour, the stretched part has that same colour whatever the resampling does,
    // so the corners can be compared exactly.
    setImage ("hardwareparts_png", solidImage (1536, 1024, juce::Colour (0xff3050d0)));

    auto image = canvas (200, 100);
    juce::Graphics g (image);
    drawAtlasPart (g, { 10.4f, 20.6f, 99.5f, 50.2f }, { 44, 532, 166, 142 }, 1.0f);

    // Position and size round separately: 10.4 to 10, 20.6 to 21, 50.2 to 50. The 166 x 142 part
    // fills the full 100 x 50; keeping its aspect would make it about 58 wide.
    EXPECT_EQ (inkBounds (image), juce::Rectangle<int> (10, 21, 100, 50)); // 99.5 rounds to the even 100
    EXPECT_EQ (image.getPixelAt (10, 21).getARGB(), 0xff3050d0u);
    // The last pixel inside the area: 10 + 100 - 1 = 109 and 21 + 50 - 1 = 70.
    EXPECT_EQ (image.getPixelAt (109, 70).getARGB(), 0xff3050d0u);
}

TEST_F (EditorArtwork, HelpersLeaveTheGraphicsStateAsTheyFoundIt)
{
    struct HelperCase
    {
        const char* what;
        bool sheetPresent;
        std::function<void (juce::Graphics&)> draw;
        bool drawsNothing;
    };

    // Ends at (45, 35), clear of the square at (55, 55) that is filled afterwards to test the
    // state.
    const juce::Rectangle<float> area { 5, 5, 40, 30 };
    // Opacity 0.3 and blue are chosen to differ from the opaque red set before the call, so either
    // one left behind would show in the red square.
    const HelperCase cases[] = {
        { "atlas part, sheet missing", false, [&] (auto& g) { drawAtlasPart (g, area, { 0, 0, 50, 50 }, 0.3f); }, true },
        { "atlas part", true, [&] (auto& g) { drawAtlasPart (g, area, { 0, 0, 50, 50 }, 0.3f); }, false },
        { "fitted, no image", true, [&] (auto& g) { drawRealisticAssetFitted (g, {}, area, 0.3f); }, true },
        { "fitted", true, [&] (auto& g) { drawRealisticAssetFitted (g, solidImage (8, 8, juce::Colours::blue), area, 0.3f); }, false },
        { "filmstrip", true, [&] (auto& g) { drawFilmstripFrame (g, numberedStrip (4), 0.5f, area); }, false },
        { "pivot mask", true, [&] (auto& g) { drawVuPivotMask (g, area); }, false },
        { "tracked text", true, [&] (auto& g) { drawTrackedText (g, "ON", area, 12.0f, juce::Justification::centred, juce::Colours::blue, 1.0f); }, false },
        { "empty tracked text", true, [&] (auto& g) { drawTrackedText (g, {}, area, 12.0f, juce::Justification::centred, juce::Colours::blue, 1.0f); }, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Set afresh for each row, since the first row takes the sheet away and the next needs it.
        setImage ("hardwareparts_png", c.sheetPresent ? solidImage (1536, 1024, juce::Colours::green) : juce::Image());

        auto image = canvas (60, 60);
        juce::Graphics g (image);
        // Smaller than the 60 x 60 canvas, so a clip that was reset or widened can be told from
        // the one set here.
        g.reduceClipRegion (0, 0, 58, 58);
        g.setColour (juce::Colours::red);
        const auto clipBefore = g.getClipBounds();

        c.draw (g);

        // Must be read before the red square is filled, which would put ink on a canvas the helper
        // left empty.
        EXPECT_EQ (isTransparent (image), c.drawsNothing);
        EXPECT_EQ (g.getClipBounds(), clipBefore);
        // The colour set before is still current, at full opacity, and the origin is unmoved.
        g.fillRect (55, 55, 2, 2);
        EXPECT_EQ (image.getPixelAt (55, 55).getARGB(), 0xffff0000u);
        EXPECT_EQ (image.getPixelAt (58, 58).getAlpha(), 0);
    }
}

TEST_F (EditorArtwork, PivotMaskIsALowDomeOnTheBottomEdgeOnly)
{
    // Ten rows taller than the area passed in. The unclipped ellipse would reach down to about y
    // 57, so the canvas has room to show any ink that escapes below 50.
    auto image = canvas (100, 60);
    juce::Graphics g (image);
    drawVuPivotMask (g, { 0.0f, 0.0f, 100.0f, 50.0f });

    // Ellipse 22 x 11, top edge at 50 - 0.34 * 11: only its upper third shows, clipped at y 50.
    EXPECT_GT (image.getPixelAt (50, 48).getAlpha(), 200);
    EXPECT_LT (brightness (image.getPixelAt (50, 48)), 30.0f);
    const auto ink = inkBounds (image);
    // The dome's top is at 50 - 3.74 = 46.26 and its sides at 39 and 61. The limits allow about a
    // pixel more for smoothed edges, while the bottom must be exactly 50 because the clip cuts it
    // there.
    EXPECT_GE (ink.getY(), 45);
    EXPECT_EQ (ink.getBottom(), 50);
    EXPECT_GE (ink.getX(), 38);
    EXPECT_LE (ink.getRight(), 62);
}

//==============================================================================
// Column ranges that contain ink, left to right.
std::vector<juce::Range<int>> inkRuns (const juce::Image& image)
{
    std::vector<juce::Range<int>> runs;
    for (int x = 0; x < image.getWidth(); ++x)
    {
        bool ink = false;
        // Stops at the first inked pixel of the column. The threshold of 100 ignores faint
        // smoothed edges, which could otherwise join neighbouring letters.
        for (int y = 0; y < image.getHeight() && ! ink; ++y)
            ink = image.getPixelAt (x, y).getAlpha() > 100;

        // Ranges exclude their end, so an end equal to x means the column before had ink and the
        // run grows. Inked columns 3, 4 and 7 give [3, 5) and [7, 8); an image without ink gives
        // an empty list.
        if (ink && ! runs.empty() && runs.back().getEnd() == x)
            runs.back().setEnd (x + 1);
        else if (ink)
            runs.emplace_back (x, x + 1);
    }
    return runs;
}

TEST_F (EditorArtwork, TrackedTextUsesFixedAdvancesWhateverTheFont)
{
    // 'I' is far narrower than its fixed advance (0.56 h), so a glyph-metric layout would
    // crowd the letters together. With h 16.5 and tracking 5 each step is 14.24 units.
    for (const auto* text : { "IIIII", "HHHHH", "I I I" })
    {
        SCOPED_TRACE (text);
        auto image = canvas (320, 60);
        juce::Graphics g (image);
        drawTrackedText (g, text, { 102.0f, 19.0f, 110.0f, 22.0f }, 16.5f, juce::Justification::centred, juce::Colours::white, 5.0f);

        const auto runs = inkRuns (image);
        const bool spaced = juce::String (text).containsChar (' ');
        // Spaces leave no ink, so "I I I" has three runs. This has to stop the test on a mismatch,
        // as front() below must not be called on an empty list.
        ASSERT_EQ (runs.size(), spaced ? 3u : 5u);

        // "I I I": a letter, then a space (0.34 h); both advance with the tracking.
        const auto step = spaced ? (0.56f + 0.34f) * 16.5f + 10.0f : 14.24f;
        // The plain step is 0.56 * 16.5 + 5 = 14.24; across a space it is 0.9 * 16.5 + 10 = 24.85.
        // Runs start on whole columns, so a distance can be off by up to one pixel, hence the
        // tolerance.
        for (size_t i = 1; i < runs.size(); ++i)
            EXPECT_NEAR ((float) (runs[i].getStart() - runs[i - 1].getStart()), step, 1.01f) << "letter " << i;

        // The first box starts at 123.9 for five characters (the text is 66.2 wide, centred on 157).
        if (! spaced)
        {
            // The width counts tracking between letters but not after the last: 5 * 9.24 + 4 * 5 =
            // 66.2. A narrow glyph may begin well inside its 9.24-wide box, so its ink is allowed
            // to start up to 8 columns in.
            EXPECT_GE (runs.front().getStart(), 123);
            EXPECT_LE (runs.front().getStart(), 123 + 8);
        }
    }
}
} // namespace
