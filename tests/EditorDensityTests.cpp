// SPDX-FileCopyrightText: 2026 Tavo Audio
// SPDX-License-Identifier: GPL-3.0-or-later
// The window on high-density displays: the denser versions of the drawn parts, the choice of
// density per part and per paint, what gets decoded, and that the denser drawing keeps the
// catalogue's geometry.

#include "EditorTestSupport.h"

#include <iomanip>
#include <iostream>
#include <map>

namespace
{
using namespace editortest;
using namespace tavo::editorArtwork;

class EditorDensity : public EditorTest
{
};

size_t decodedSize (const juce::Image& image)
{
    return (size_t) image.getWidth() * (size_t) image.getHeight() * (image.hasAlphaChannel() ? 4u : 3u);
}

// What the editor decoded before pictures were decoded on demand: every catalogue picture,
// on every opening.
size_t everyCataloguePictureDecoded()
{
    size_t total = 0;
    for (const auto& name : resourceNames())
        total += decodedSize (getImage (name));
    return total;
}

juce::Image renderAt (Editor& editor, float scale)
{
    editor.timerCallback();
    return editor.createComponentSnapshot (editor.getLocalBounds(), true, scale);
}

// Worst enlargement of each drawn part while the window is rendered.
std::map<juce::String, float> enlargementPerPart (Editor& editor, float scale)
{
    std::map<juce::String, float> worst;
    setDrawObserver ([&worst] (const char* name, float, float upscale)
                     {
                         auto& w = worst[name];
                         w = std::max (w, upscale);
                     });
    renderAt (editor, scale);
    setDrawObserver (nullptr);
    return worst;
}

TEST_F (EditorDensity, DenseVersionsHoldTheirDensityAndTheCatalogueAlpha)
{
    std::map<juce::String, float> lastDensity;

    for (const auto& version : denseVersions())
    {
        SCOPED_TRACE (version.resourceName);
        const auto catalogue = getImage (version.catalogueName);
        const auto dense = getDenseImage (version.resourceName);
        ASSERT_TRUE (catalogue.isValid());
        ASSERT_TRUE (dense.isValid()) << "missing from the binary";

        EXPECT_EQ (dense.getWidth(), juce::roundToInt ((float) catalogue.getWidth() * version.density));
        EXPECT_EQ (dense.getHeight(), juce::roundToInt ((float) catalogue.getHeight() * version.density));
        EXPECT_EQ (dense.hasAlphaChannel(), catalogue.hasAlphaChannel());
        EXPECT_GT (version.density, 1.0f);
        EXPECT_GT (version.density, lastDensity[version.catalogueName]) << "densities of a part go up";
        lastDensity[version.catalogueName] = version.density;

        // The pixels decode (the header alone promised the size).
        const juce::Image::BitmapData pixels (dense, juce::Image::BitmapData::readOnly);
        EXPECT_NE (pixels.data, nullptr);
    }

    // The strips keep whole frames at every density.
    EXPECT_EQ (getDenseImage ("lamp_ring_filmstrip_x1_56_png").getHeight() % 128, 0);
}

// A part drawn larger than its source pixels looks soft. At twice the density (every Mac,
// most 4K monitors) no part may be enlarged, at the opening size and at the largest; the
// whole table is printed for the record.
TEST_F (EditorDensity, NoDrawnPartIsEnlargedOnA2xDisplay)
{
    struct Case
    {
        int width, height;
        float scale;
        float limit; // 0: reported only
    };
    const Case cases[] = {
        { 1224, 194, 1.0f, 1.05f }, { 1536, 244, 1.0f, 0.0f }, { 1224, 194, 2.0f, 1.05f },
        { 1536, 244, 2.0f, 1.05f }, { 1224, 194, 3.0f, 0.0f }, { 1536, 244, 3.0f, 0.0f },
    };

    std::cout << "  window     scale  worst enlarged part                 by\n";
    for (const auto& c : cases)
    {
        TavoSchematicPluginAudioProcessor processor;
        Editor editor (processor);
        editor.setSize (c.width, c.height);

        const auto worst = enlargementPerPart (editor, c.scale);
        ASSERT_FALSE (worst.empty());

        juce::String topName;
        float top = 0.0f;
        for (const auto& [name, upscale] : worst)
        {
            if (upscale > top)
            {
                top = upscale;
                topName = name;
            }
            if (c.limit > 0.0f)
            {
                EXPECT_LE (upscale, c.limit) << name << " at " << c.width << " x " << c.height << ", scale " << c.scale;
            }
        }

        std::cout << "  " << c.width << "x" << c.height << "  " << std::fixed << std::setprecision (0) << c.scale << "      "
                  << std::left << std::setw (36)
                  << topName << std::right << std::fixed << std::setprecision (2) << top << "\n";
    }
}

TEST_F (EditorDensity, DecodesOnlyWhatItDrawsWithinTheMemoryBudget)
{
    const auto before = everyCataloguePictureDecoded();
    discardDecodedPictures();
    loadAll();
    EXPECT_EQ (decodedPictureBytes(), 0u) << "nothing is decoded before it is drawn";

    TavoSchematicPluginAudioProcessor processor;
    Editor editor (processor);
    for (const auto& size : { juce::Point<int> (1224, 194), juce::Point<int> (1536, 244), juce::Point<int> (960, 152) })
    {
        editor.setSize (size.x, size.y);
        renderAt (editor, 1.0f);
    }
    const auto at1x = decodedPictureBytes();
    EXPECT_LE (at1x, before) << "a 1x display decodes no more than every catalogue picture did";

    for (const auto& size : { juce::Point<int> (1224, 194), juce::Point<int> (1536, 244) })
    {
        editor.setSize (size.x, size.y);
        renderAt (editor, 2.0f);
    }
    const auto at2x = decodedPictureBytes();
    EXPECT_LE (at2x, (size_t) 64 << 20);

    std::cout << "  decoded artwork: every catalogue picture " << before / 1000000.0 << " MB; drawn at 1x "
              << at1x / 1000000.0 << " MB; after 2x " << at2x / 1000000.0 << " MB\n";

    // A second window in the same process decodes nothing new.
    Editor second (processor);
    second.setSize (1224, 194);
    renderAt (second, 2.0f);
    EXPECT_EQ (decodedPictureBytes(), at2x);
}

// The denser pictures stand exactly where the catalogue pictures stood: averaged over 4 x 4
// device pixels (which evens out the finer detail), the window drawn from the dense set and
// the same window drawn from the catalogue alone agree.
TEST_F (EditorDensity, DenseDrawingKeepsTheCatalogueGeometry)
{
    TavoSchematicPluginAudioProcessor processor;
    automate (processor, "input", 7.0f);
    Editor editor (processor);
    editor.setSize (1224, 194);
    processor.inputLevelLeft = 0.4f;
    processor.outputLevelLeft = 0.7f;

    const auto dense = renderAt (editor, 2.0f).convertedToFormat (juce::Image::RGB);

    // Copies are not the embedded pictures, so they are drawn as they are.
    for (const auto& name : resourceNames())
        setImage (name, getImage (name).createCopy());
    const auto catalogue = renderAt (editor, 2.0f).convertedToFormat (juce::Image::RGB);

    ASSERT_EQ (dense.getBounds(), catalogue.getBounds());
    const auto coarse = [] (const juce::Image& image)
    { return image.rescaled (image.getWidth() / 4, image.getHeight() / 4, juce::Graphics::highResamplingQuality); };
    const auto a = coarse (dense);
    const auto b = coarse (catalogue);

    int worst = 0;
    double sum = 0.0;
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
        {
            const auto p = a.getPixelAt (x, y);
            const auto q = b.getPixelAt (x, y);
            const auto d = std::max ({ std::abs (p.getRed() - q.getRed()), std::abs (p.getGreen() - q.getGreen()),
                                       std::abs (p.getBlue() - q.getBlue()) });
            worst = std::max (worst, d);
            sum += d;
        }

    const auto mean = sum / (a.getWidth() * a.getHeight());
    EXPECT_LT (mean, 3.0);
    EXPECT_LT (worst, 64);
    std::cout << "  dense against catalogue drawing, 4x4 averages: mean " << mean << ", largest " << worst << "\n";
}
} // namespace
