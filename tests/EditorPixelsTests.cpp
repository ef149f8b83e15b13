// SPDX-FileCopyrightText: 2026 Tavo Audio
// SPDX-License-Identifier: GPL-3.0-or-later
// The window draws its still parts from cached pictures and repaints only what the needles
// cover. Neither may change a pixel: the renderings are compared with pictures of the window
// as it was drawn before the caching (tests/editor-reference, made with tavo-editor-snapshot),
// and a timer tick that repaints only what it invalidated must leave the same window as a
// full paint.
//
// The reference pictures are the snapshot tool's output for the rows of referenceStates(),
// e.g. `tavo-editor-snapshot --size 1224x194 --scale 2 --input 7.5 --output -6 --oversampling 4
// --power on --in-level 0.3 --out-level 1.0 -o opening-hidpi.png`. Make them again only when
// the look of the window is meant to change.

#include "EditorTestSupport.h"
#include "support/ReferencePictures.h"

namespace
{
using namespace editortest;

// Bounds of the pixels that differ at all.
juce::Rectangle<int> differingPixels (const juce::Image& a, const juce::Image& b)
{
    juce::RectangleList<int> found;
    for (int y = 0; y < std::min (a.getHeight(), b.getHeight()); ++y)
        for (int x = 0; x < std::min (a.getWidth(), b.getWidth()); ++x)
            if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                found.add ({ x, y, 1, 1 });
    return found.getBounds();
}

void saveForInspection (const juce::Image& image, const juce::String& name)
{
    const auto dir = juce::SystemStats::getEnvironmentVariable ("TAVO_TEST_OUTPUT", {});
    if (dir.isEmpty())
        return;

    const auto file = juce::File (dir).getChildFile (name + ".png");
    file.getParentDirectory().createDirectory();
    file.deleteFile();
    juce::FileOutputStream stream (file);
    if (stream.openedOk())
        juce::PNGImageFormat().writeImageToStream (image, stream);
}

// Everything a state of the window needs, applied in the order the snapshot tool applies it.
struct WindowState
{
    const char* name;
    int width, height;
    float scale, input, output;
    int oversampling;
    bool power;
    float inLevel, outLevel;
    std::vector<const char*> missing; // empty: all artwork; {"all"}: none
};

class EditorPixels : public EditorTest
{
protected:
    void SetUp() override
    {
        EditorTest::SetUp();
        editor = std::make_unique<Editor> (processor);
        editor->setVisible (true); // lets repaint requests through; there is no window
    }

    void TearDown() override
    {
        editor.reset();
        EditorTest::TearDown();
    }

    void apply (const WindowState& s)
    {
        EditorTest::SetUp(); // every picture back in its slot

        if (s.missing.size() == 1 && juce::String (s.missing[0]) == "all")
            removeAllArtwork();
        else
            for (auto* name : s.missing)
                ASSERT_TRUE (tavo::editorArtwork::setImage (name, {})) << name;

        automate (processor, "input", s.input);
        automate (processor, "output", s.output);
        automate (processor, "oversampling", (float) s.oversampling);
        automate (processor, "power", s.power ? 1.0f : 0.0f);
        processor.inputLevelLeft = processor.inputLevelRight = s.inLevel;
        processor.outputLevelLeft = processor.outputLevelRight = s.outLevel;

        editor->setSize (s.width, s.height);
        editor->timerCallback();
    }

    juce::Image renderAt (float scale) { return editor->createComponentSnapshot (editor->getLocalBounds(), true, scale); }

    TavoSchematicPluginAudioProcessor processor;
    std::unique_ptr<Editor> editor;
};

const char* const withoutMeterFace[] = { "realistic_vu_meter_png", "realistic_pilot_light_png", "lamp_ring_filmstrip_png" };
const char* const sheetOnly[] = { "realistic_vu_meter_png", "realistic_vu_meter_reference_png", "realistic_pilot_light_png",
                                  "realistic_knob_large_png", "realistic_bottom_panel_png" };

// Both sizes and the high-density scale; knobs at both ends and between; every switch
// position; power on and off; needles at rest, pinned past full scale and between; every
// meter face (photograph, photographed meter, parts sheet, vectors). One editor walks through
// them all, so each row also checks that the cached pictures follow the change from the row
// before (size, scale, power, artwork).
const std::vector<WindowState>& referenceStates()
{
    static const std::vector<WindowState> states = {
        { "full-rest", 1536, 244, 1.0f, 0.0f, 0.0f, 2, true, 0.0f, 0.0f, {} },
        { "opening-ends-off", 1224, 194, 1.0f, -18.0f, 18.0f, 0, false, 1.25f, 0.5f, {} },
        { "opening-hidpi", 1224, 194, 2.0f, 7.5f, -6.0f, 4, true, 0.3f, 1.0f, {} },
        { "full-vector", 1536, 244, 1.0f, -9.0f, 3.0f, 1, true, 0.7f, 0.0f, { "all" } },
        { "opening-vector-off", 1224, 194, 1.0f, 12.0f, -15.0f, 3, false, 1.25f, 0.05f, { "all" } },
        { "full-photo-meter", 1536, 244, 1.0f, 4.0f, -2.0f, 2, false, 0.45f, 0.9f,
          { std::begin (withoutMeterFace), std::end (withoutMeterFace) } },
        { "opening-sheet", 1224, 194, 1.0f, -3.0f, 9.0f, 4, true, 0.02f, 1.25f, { std::begin (sheetOnly), std::end (sheetOnly) } },
        { "opening-vector-hidpi", 1224, 194, 2.0f, 0.0f, 0.0f, 1, false, 0.6f, 0.15f, { "all" } },
    };
    return states;
}

TEST_F (EditorPixels, WindowMatchesItsReferencePicturesInEveryState)
{
    const juce::File referenceDir (TAVO_EDITOR_REFERENCE_DIR);

    // Forwards and then backwards, so that every change is seen in both directions.
    auto order = referenceStates();
    order.insert (order.end(), referenceStates().rbegin(), referenceStates().rend());

    int worst = 0;
    for (const auto& state : order)
    {
        SCOPED_TRACE (state.name);
        apply (state);

        const auto reference = juce::ImageFileFormat::loadFrom (referenceDir.getChildFile (juce::String (state.name) + ".png"));
        ASSERT_TRUE (reference.isValid()) << "missing reference picture";

        const auto rendered = renderAt (state.scale);
        const auto difference = maxChannelDifference (rendered, reference);
        worst = std::max (worst, difference);
        EXPECT_GE (difference, 0) << "size differs";

        if (referencePicturesFromThisJuceVersion)
        {
            if (difference > 2)
                saveForInspection (rendered, juce::String ("editor-pixels-") + state.name);
            EXPECT_LE (difference, 2);
        }
        else if (difference >= 0)
        {
            const auto result = compare (rendered.convertedToFormat (juce::Image::RGB), reference.convertedToFormat (juce::Image::RGB),
                                         state.scale > 1.0f ? 1 : 0);
            if (result.worstTileCount > changedPixelsPerTile)
                saveForInspection (rendered, juce::String ("editor-pixels-") + state.name);
            EXPECT_LE (result.worstTileCount, changedPixelsPerTile) << "in the tile at " << result.worstTile.toString();
        }
    }

    RecordProperty ("maxChannelDifference", worst);
}

TEST_F (EditorPixels, NeedleRepaintsLeaveTheSameWindowAsAFullPaint)
{
    // Each meter face and both scales, with moves that are small, large, to both ends and
    // that sweep across the pivot.
    const std::vector<std::vector<const char*>> artworks = {
        {}, { std::begin (withoutMeterFace), std::end (withoutMeterFace) }, { std::begin (sheetOnly), std::end (sheetOnly) }, { "all" }
    };
    const std::pair<float, float> moves[] = { { 0.3f, 0.5f }, { 0.31f, 0.52f }, { 1.25f, 0.0f }, { 0.0f, 1.25f },
                                              { 0.7f, 0.05f }, { -1.0f, 0.9f } };

    for (const auto& missing : artworks)
        for (const float scale : { 1.0f, 2.0f })
        {
            SCOPED_TRACE (juce::String (missing.empty() ? "all artwork" : missing[0]) + " at scale " + juce::String (scale));
            apply ({ "", 1536, 244, scale, 0.0f, 0.0f, 2, true, 0.0f, 0.0f, missing });

            auto window = renderAt (scale);

            for (const auto& [in, out] : moves)
            {
                processor.inputLevelLeft = processor.inputLevelRight = in;
                processor.outputLevelLeft = processor.outputLevelRight = out;

                ScopedRepaintRecorder recorder (*editor);
                editor->timerCallback();
                EXPECT_FALSE (recorder.areas.isEmpty());

                const auto meters = editor->getChildComponent (2)->getBounds().getUnion (editor->getChildComponent (3)->getBounds());
                EXPECT_TRUE (meters.contains (recorder.areas.getBounds())) << recorder.areas.getBounds().toString();

                {
                    juce::Graphics g (window);
                    g.addTransform (juce::AffineTransform::scale (scale));
                    g.reduceClipRegion (recorder.areas);
                    editor->paintEntireComponent (g, true);
                }

                const auto full = renderAt (scale);
                const auto difference = maxChannelDifference (window, full);
                // Not always exactly 0: where a repaint area's edge cuts a shape drawn over the
                // face (the pivot dome, the vector meter's gloss), JUCE blends the pixels along that
                // edge with one or two levels of different rounding. A needle left behind or missing
                // differs by tens of levels.
                EXPECT_LE (difference, 2) << in << ", " << out << ": differs in " << differingPixels (window, full).toString()
                                          << ", repainted " << recorder.areas.getBounds().toString();
                if (difference > 2)
                    saveForInspection (window, "editor-pixels-partial");
                window = full;
            }
        }
}

TEST_F (EditorPixels, SmallNeedleMovesRepaintLessThanTheMeter)
{
    apply ({ "", 1536, 244, 1.0f, 0.0f, 0.0f, 2, true, 0.5f, 0.5f, {} });

    processor.inputLevelLeft = processor.inputLevelRight = 0.55f;
    ScopedRepaintRecorder recorder (*editor);
    editor->timerCallback();

    const auto meter = editor->getChildComponent (2)->getBounds();
    ASSERT_FALSE (recorder.areas.isEmpty());
    EXPECT_TRUE (meter.contains (recorder.areas.getBounds()));
    EXPECT_LT (recorder.areas.getBounds().getWidth() * recorder.areas.getBounds().getHeight(),
               meter.getWidth() * meter.getHeight() / 2);
}
} // namespace
