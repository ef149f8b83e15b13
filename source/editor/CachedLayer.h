// SPDX-FileCopyrightText: 2026 Tavo Audio
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <juce_graphics/juce_graphics.h>

#include <cmath>
#include <functional>

namespace tavo
{
// A picture of something that is slow to draw and seldom changes, kept at the pixel density
// it is shown at and copied to the screen instead of being drawn again.
//
// The owner describes everything the picture depends on with one key (see mixKey); the
// picture is drawn anew whenever that key or the pixel scale of the graphics context changes,
// or after invalidate(). Message thread only.
class CachedLayer
{
public:
    // Copies the layer, width x height in g's units, to g's origin; first renders it with
    // render (juce::Graphics&), in the same units, if it is missing or out of date. Returns
    // false and draws nothing when the context's scale does not give the layer a whole number
    // of pixels: the caller then draws directly, as the copy could not match pixel for pixel.
    template <typename Render>
    bool draw (juce::Graphics& g, int width, int height, juce::uint64 key, Render&& render)
    {
        const auto scale = g.getInternalContext().getPhysicalPixelScaleFactor();
        const auto exactWidth = (float) width * scale;
        const auto exactHeight = (float) height * scale;
        const auto pixelWidth = juce::roundToInt (exactWidth);
        const auto pixelHeight = juce::roundToInt (exactHeight);

        if (pixelWidth <= 0 || pixelHeight <= 0 || std::abs (exactWidth - (float) pixelWidth) > 0.01f
            || std::abs (exactHeight - (float) pixelHeight) > 0.01f)
            return false;

        if (! image.isValid() || key != renderedKey || ! std::equal_to<float>() (scale, renderedScale))
        {
            if (image.getWidth() == pixelWidth && image.getHeight() == pixelHeight)
                image.clear (image.getBounds());
            else
                image = juce::Image (juce::Image::ARGB, pixelWidth, pixelHeight, true);

            juce::Graphics layer (image);
            layer.addTransform (juce::AffineTransform::scale (scale));
            render (layer);
            renderedKey = key;
            renderedScale = scale;
        }

        // Back to one unit per pixel, so the copy is a plain blit rather than a resampling.
        const juce::Graphics::ScopedSaveState state (g);
        g.setOpacity (1.0f);
        g.addTransform (juce::AffineTransform::scale (1.0f / scale));
        g.drawImageAt (image, 0, 0);
        return true;
    }

    // Forces the next draw() to render, for changes the key cannot see (the look-and-feel).
    void invalidate() noexcept { image = {}; }

private:
    juce::Image image;
    juce::uint64 renderedKey = 0;
    float renderedScale = 0.0f;
};

// Folds one value into a layer key (FNV-1a step); start from mixKey (0, first).
constexpr juce::uint64 mixKey (juce::uint64 key, juce::uint64 value) noexcept
{
    return (key ^ value) * 0x100000001b3ull + 0xcbf29ce484222325ull;
}
} // namespace tavo
