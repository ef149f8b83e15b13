// The whole window against reference pictures: every printed text of the faceplate and the
// meters, the artwork and the vector fallback, pixel for pixel within a small tolerance. The
// same references hold for every JUCE version the product builds against (7.0.5 and 8).
//
// To accept a deliberate change of the window, run the tests with
// TAVO_UPDATE_REFERENCE_IMAGES=1 and review the rewritten PNGs in tests/reference-images/
// before committing them. On a mismatch the rendered picture and a difference map are
// written to TAVO_TEST_OUTPUT (the build's test-output folder under ctest).

#include "EditorTestSupport.h"

#include <cstdlib>

namespace
{
using namespace editortest;

// Text is the part of the window that the framework rasterises itself, and it does not do so
// identically on every JUCE version: JUCE 7 stretches the outlines of glyphs under 25 px
// vertically so that baseline, x-height and cap height land on whole pixels, JUCE 8 draws
// the outlines as they are. Glyphs keep their size and place, but their anti-aliased edges
// differ by up to 57 levels (a one-pixel minus bar becomes two half-bright rows). So a pixel
// counts as changed only when a channel moves by more than 64 levels, and an 8 x 8 tile may
// hold at most 4 changed pixels: a missing character changes many more (the plus sign of
// "+18" alone changes 10 in one tile), and so does text moved by a pixel.
constexpr int channelTolerance = 64;
constexpr int changedPixelsPerTile = 4;
constexpr int tileSize = 8;

struct Comparison
{
    int maxChannelDifference = 0;
    int changedPixels = 0;
    int worstTileCount = 0;
    juce::Rectangle<int> worstTile;
    juce::Image differenceMap;
};

int channelDifference (juce::Colour a, juce::Colour b)
{
    return std::max ({ std::abs (a.getRed() - b.getRed()), std::abs (a.getGreen() - b.getGreen()),
                       std::abs (a.getBlue() - b.getBlue()), std::abs (a.getAlpha() - b.getAlpha()) });
}

Comparison compare (const juce::Image& actual, const juce::Image& reference)
{
    Comparison result;
    const auto w = actual.getWidth(), h = actual.getHeight();
    result.differenceMap = juce::Image (juce::Image::RGB, w, h, true, juce::SoftwareImageType());

    for (int ty = 0; ty < h; ty += tileSize)
        for (int tx = 0; tx < w; tx += tileSize)
        {
            int changedInTile = 0;
            for (int y = ty; y < std::min (ty + tileSize, h); ++y)
                for (int x = tx; x < std::min (tx + tileSize, w); ++x)
                {
                    const auto d = channelDifference (actual.getPixelAt (x, y), reference.getPixelAt (x, y));
                    result.maxChannelDifference = std::max (result.maxChannelDifference, d);
                    if (d > channelTolerance)
                    {
                        ++changedInTile;
                        result.differenceMap.setPixelAt (x, y, juce::Colours::red);
                    }
                    else if (d > 0)
                    {
                        result.differenceMap.setPixelAt (x, y, juce::Colour::greyLevel ((float) d / (float) channelTolerance));
                    }
                }

            result.changedPixels += changedInTile;
            if (changedInTile > result.worstTileCount)
            {
                result.worstTileCount = changedInTile;
                result.worstTile = { tx, ty, tileSize, tileSize };
            }
        }

    return result;
}

juce::File referenceFolder() { return juce::File (TAVO_REFERENCE_IMAGE_DIR); }

juce::File outputFolder()
{
    const auto* env = std::getenv ("TAVO_TEST_OUTPUT");
    const auto folder = env != nullptr && *env != 0 ? juce::File (env)
                                                    : juce::File::getSpecialLocation (juce::File::tempDirectory);
    return folder.getChildFile ("reference-images");
}

bool writePng (const juce::Image& image, const juce::File& file)
{
    file.getParentDirectory().createDirectory();
    file.deleteFile();
    juce::FileOutputStream stream (file);
    juce::PNGImageFormat png;
    return stream.openedOk() && png.writeImageToStream (image, stream);
}

struct ReferenceCase
{
    const char* name;
    int width, height;
    bool withArtwork;
    float inputDb, outputDb, oversampling;
    bool power;
    float inputLevel, outputLevel;
};

class EditorReferenceImages : public EditorTest
{
};

TEST_F (EditorReferenceImages, WindowMatchesItsReferencePictures)
{
    const ReferenceCase cases[] = {
        // Full design size with the photographs, meters deflected.
        { "artwork-1536x244", 1536, 244, true, 0.0f, 0.0f, 2.0f, true, 0.3f, 0.6f },
        // Opening size: everything drawn through a 0.797 scale, text at fractional positions.
        { "artwork-1224x194", 1224, 194, true, -7.5f, 12.0f, 4.0f, false, 0.0f, 0.0f },
        // No pictures at all: the vector faceplate, knobs, lamp and meters with their scale text.
        { "vector-1536x244", 1536, 244, false, 18.0f, -18.0f, 0.0f, true, 0.5f, 1.0f },
    };

    const bool update = std::getenv ("TAVO_UPDATE_REFERENCE_IMAGES") != nullptr;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        TavoSchematicPluginAudioProcessor processor;
        automate (processor, "input", c.inputDb);
        automate (processor, "output", c.outputDb);
        automate (processor, "oversampling", c.oversampling);
        automate (processor, "power", c.power ? 1.0f : 0.0f);

        Editor editor (processor); // loads the embedded artwork again
        if (! c.withArtwork)
            removeAllArtwork();
        editor.setSize (c.width, c.height);
        processor.inputLevelLeft = c.inputLevel;
        processor.outputLevelLeft = c.outputLevel;
        editor.timerCallback();
        const auto image = render (editor).convertedToFormat (juce::Image::RGB);

        const auto referenceFile = referenceFolder().getChildFile (juce::String (c.name) + ".png");
        if (update)
        {
            ASSERT_TRUE (writePng (image, referenceFile)) << referenceFile.getFullPathName();
            continue;
        }

        const auto reference = juce::ImageFileFormat::loadFrom (referenceFile);
        ASSERT_TRUE (reference.isValid()) << "missing " << referenceFile.getFullPathName();
        ASSERT_EQ (reference.getBounds(), image.getBounds());

        const auto result = compare (image, reference.convertedToFormat (juce::Image::RGB));
        if (result.worstTileCount > changedPixelsPerTile)
        {
            const auto folder = outputFolder();
            writePng (image, folder.getChildFile (juce::String (c.name) + ".actual.png"));
            writePng (result.differenceMap, folder.getChildFile (juce::String (c.name) + ".difference.png"));
            ADD_FAILURE() << result.worstTileCount << " pixels changed in the " << tileSize << " x " << tileSize
                          << " tile at " << result.worstTile.getPosition().toString() << " (at most "
                          << changedPixelsPerTile << " may), " << result.changedPixels
                          << " changed pixels in all, largest channel difference " << result.maxChannelDifference
                          << "; pictures in " << folder.getFullPathName();
        }
    }
}
} // namespace
