// SPDX-FileCopyrightText: 2026 Tavo Audio
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Comparing a rendered window with a reference picture of it.

#include "JuceCompat.h"

#include <juce_graphics/juce_graphics.h>

#include <algorithm>

namespace editortest
{
// The reference pictures in tests/ were rendered with JUCE 7, the framework Debian ships.
// Built against it, the window must match them to a level or two; built against JUCE 8, the
// text is rasterised differently (below), and the comparison allows for that.
inline constexpr bool referencePicturesFromThisJuceVersion = tavo::frameworkHintsSmallGlyphs;

// Text is the part of the window that the framework rasterises itself, and it does not do so
// identically on every JUCE version: JUCE 7 stretches the outlines of glyphs under 25 px
// vertically so that baseline, x-height and cap height land on whole pixels, JUCE 8 draws
// the outlines as they are. Glyphs keep their size and place, but their anti-aliased edges
// differ by up to 57 levels (a one-pixel minus bar becomes two half-bright rows). So a pixel
// counts as changed only when a channel moves by more than 64 levels, and an 8 x 8 tile may
// hold at most 4 changed pixels: a missing character changes many more (the plus sign of
// "+18" alone changes 10 in one tile), and so does text moved by a pixel.
inline constexpr int channelTolerance = 64;
inline constexpr int changedPixelsPerTile = 4;
inline constexpr int tileSize = 8;

struct Comparison
{
    int maxChannelDifference = 0;
    int changedPixels = 0;
    int worstTileCount = 0;
    juce::Rectangle<int> worstTile;
    juce::Image differenceMap;
};

inline int channelDifference (juce::Colour a, juce::Colour b)
{
    return std::max ({ std::abs (a.getRed() - b.getRed()), std::abs (a.getGreen() - b.getGreen()),
                       std::abs (a.getBlue() - b.getBlue()), std::abs (a.getAlpha() - b.getAlpha()) });
}

// With glyphPlacementSlack 1, a pixel also passes when the reference holds a matching pixel
// next to it: at a pixel scale of 2, JUCE 7's snapping of glyph outlines puts some edges of
// the meter's scale digits one device pixel away from where JUCE 8 draws them, which moves
// whole strokes. A missing or misplaced character still shows, it has no match nearby.
inline Comparison compare (const juce::Image& actual, const juce::Image& reference, int glyphPlacementSlack = 0)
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
                    const auto pixel = actual.getPixelAt (x, y);
                    const auto d = channelDifference (pixel, reference.getPixelAt (x, y));
                    result.maxChannelDifference = std::max (result.maxChannelDifference, d);

                    bool matchedNearby = false;
                    for (int dy = -glyphPlacementSlack; dy <= glyphPlacementSlack && ! matchedNearby; ++dy)
                        for (int dx = -glyphPlacementSlack; dx <= glyphPlacementSlack && ! matchedNearby; ++dx)
                            matchedNearby = (dx != 0 || dy != 0) && juce::isPositiveAndBelow (x + dx, w)
                                            && juce::isPositiveAndBelow (y + dy, h)
                                            && channelDifference (pixel, reference.getPixelAt (x + dx, y + dy)) <= channelTolerance;

                    if (d > channelTolerance && ! matchedNearby)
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

// Largest difference of any channel of any pixel; -1 if the sizes differ.
inline int maxChannelDifference (const juce::Image& a, const juce::Image& b)
{
    if (a.getBounds() != b.getBounds())
        return -1;

    int worst = 0;
    const juce::Image::BitmapData pa (a, juce::Image::BitmapData::readOnly);
    const juce::Image::BitmapData pb (b, juce::Image::BitmapData::readOnly);

    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            worst = std::max (worst, channelDifference (pa.getPixelColour (x, y), pb.getPixelColour (x, y)));

    return worst;
}
} // namespace editortest
