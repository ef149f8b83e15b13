// SPDX-FileCopyrightText: 2026 Tavo Audio
// SPDX-License-Identifier: GPL-3.0-or-later
// The whole window against reference pictures: every printed text of the faceplate and the
// meters, the artwork and the vector fallback, pixel for pixel within a small tolerance. The
// same references hold for every JUCE version the product builds against (7.0.5 and 8).
//
// To accept a deliberate change of the window, run the tests with
// TAVO_UPDATE_REFERENCE_IMAGES=1 and review the rewritten PNGs in tests/reference-images/
// before committing them. On a mismatch the rendered picture and a difference map are
// written to TAVO_TEST_OUTPUT (the build's test-output folder under ctest).

#include "EditorTestSupport.h"
#include "support/ReferencePictures.h"

#include <cstdlib>

namespace
{
using namespace editortest;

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
