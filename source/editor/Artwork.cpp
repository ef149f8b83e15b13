// SPDX-FileCopyrightText: 2026 Tavo Audio
// SPDX-License-Identifier: GPL-3.0-or-later
// The artwork catalogue: the shared pictures, their denser versions, decoding on first use,
// the choice of density at draw time, and the helpers that draw pictures.

#include "BinaryData.h"
#include "EditorArtwork.h"
#include "EditorParts.h"
#include "JuceCompat.h"

#include <cstring>
#include <iterator>
#include <optional>

namespace tavo::editorArtwork
{
juce::Image hardwarePartsSheet;
juce::Image realisticBottomPanel;
juce::Image realisticPilotLight;
juce::Image realisticKnobLarge;
juce::Image realisticSwitchFrequency;
juce::Image realisticSwitchOversampling;
juce::Image realisticVuMeter;
juce::Image realisticVuMeterAlt;
juce::Image realisticVuMeterReference;
juce::Image tavoKnobBodyNoMarker;
juce::Image capKnobImage;
juce::Image chickenheadFilmstrip;
juce::Image lampRingFilmstrip;

namespace
{
//==============================================================================
// Pixels of an embedded PNG, decoded the first time anything reads them. Until then the
// picture has its size and format (read from the PNG header) and costs no memory, so a slot
// can hold every picture while a window decodes only those it draws, at the densities it
// draws them at.
class EmbeddedPng final : public juce::ImagePixelData
{
public:
    EmbeddedPng (const char* pngData, int pngSize, juce::Image::PixelFormat format, int pixelWidth, int pixelHeight)
        : juce::ImagePixelData (format, pixelWidth, pixelHeight), data (pngData), size (pngSize)
    {
    }

    std::unique_ptr<juce::LowLevelGraphicsContext> createLowLevelContext() override
    {
        return decoded()->createLowLevelContext();
    }

    Ptr clone() override { return decoded()->clone(); }
    std::unique_ptr<juce::ImageType> createType() const override { return decoded()->createType(); }

    void initialiseBitmapData (juce::Image::BitmapData& bitmap, int x, int y, juce::Image::BitmapData::ReadWriteMode mode) override
    {
        decoded()->initialiseBitmapData (bitmap, x, y, mode);
    }

    bool isDecoded() const noexcept { return pixels != nullptr; }

    size_t decodedBytes() const noexcept
    {
        return isDecoded() ? (size_t) width * (size_t) height * (pixelFormat == juce::Image::RGB ? 3u : 4u) : 0u;
    }

    // The header's promise: a PNG of this size and alpha. Null for anything else.
    static juce::Image open (const char* pngData, int pngSize)
    {
        static constexpr unsigned char signature[] = { 0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n' };
        const auto* bytes = reinterpret_cast<const unsigned char*> (pngData);

        if (pngData == nullptr || pngSize < 33 || std::memcmp (bytes, signature, sizeof (signature)) != 0
            || std::memcmp (bytes + 12, "IHDR", 4) != 0)
            return {};

        const auto be32 = [bytes] (int at)
        {
            return (juce::uint32) bytes[at] << 24 | (juce::uint32) bytes[at + 1] << 16 | (juce::uint32) bytes[at + 2] << 8
                   | (juce::uint32) bytes[at + 3];
        };
        const auto pixelWidth = be32 (16);
        const auto pixelHeight = be32 (20);
        const auto colourType = bytes[25];

        if (pixelWidth == 0 || pixelHeight == 0 || pixelWidth > 65536 || pixelHeight > 65536)
            return {};

        // Walk the chunks to the end: a truncated picture is refused here, as the PNG reader
        // does not survive every truncation. Alpha as JUCE's PNG reader decides: an alpha
        // channel in the colour type, or a tRNS chunk.
        bool hasAlpha = (colourType & 4) != 0;
        bool complete = false;
        for (juce::int64 at = 8; at + 12 <= pngSize;)
        {
            const auto length = be32 ((int) at);
            const auto* type = bytes + at + 4;
            if (std::memcmp (type, "tRNS", 4) == 0)
                hasAlpha = true;
            at += 12 + (juce::int64) length;
            if (std::memcmp (type, "IEND", 4) == 0)
            {
                complete = at <= pngSize;
                break;
            }
        }

        if (! complete)
            return {};

        return juce::Image (new EmbeddedPng (pngData, pngSize, hasAlpha ? juce::Image::ARGB : juce::Image::RGB,
                                             (int) pixelWidth, (int) pixelHeight));
    }

private:
    juce::ImagePixelData* decoded() const
    {
        if (pixels == nullptr)
        {
            auto image = juce::ImageFileFormat::loadFrom (data, (size_t) size);

            // A picture that breaks its header's promise draws as transparent pixels of the
            // promised size: nothing shows, nothing reads out of bounds.
            if (! image.isValid() || image.getWidth() != width || image.getHeight() != height)
                image = juce::Image (pixelFormat, width, height, true);
            else if (image.getFormat() != pixelFormat)
                image = image.convertedToFormat (pixelFormat);

            pixels = tavo::pixelDataOf (image);
        }

        return pixels.get();
    }

    const char* data;
    int size;
    mutable juce::ImagePixelData::Ptr pixels;
};

juce::Image openEmbedded (const char* resourceName)
{
    int size = 0;
    const auto* data = BinaryData::getNamedResource (resourceName, size);
    return EmbeddedPng::open (data, size);
}

//==============================================================================
struct ArtworkSlot
{
    const char* resourceName;
    juce::Image& image;
    juce::Image embedded; // what loadAll put there; denser versions stand in for it only
};

// Looked up by name at run time, so a build without some (or any) of the pictures still
// links and simply draws the fallbacks.
ArtworkSlot artworkSlots[] = {
    { "hardwareparts_png", hardwarePartsSheet, {} },
    { "realistic_bottom_panel_png", realisticBottomPanel, {} },
    { "realistic_pilot_light_png", realisticPilotLight, {} },
    { "realistic_knob_large_png", realisticKnobLarge, {} },
    { "realistic_switch_frequency_png", realisticSwitchFrequency, {} },
    { "realistic_switch_oversampling_png", realisticSwitchOversampling, {} },
    { "realistic_vu_meter_png", realisticVuMeter, {} },
    { "realistic_vu_meter_alt_png", realisticVuMeterAlt, {} },
    { "realistic_vu_meter_reference_png", realisticVuMeterReference, {} },
    { "tavo_knob_body_no_marker_png", tavoKnobBodyNoMarker, {} },
    { "cap_knob_png", capKnobImage, {} },
    { "chickenhead_filmstrip_png", chickenheadFilmstrip, {} },
    { "lamp_ring_filmstrip_png", lampRingFilmstrip, {} },
};

// The parts the window draws in its normal state, again at higher density
// (tools/artwork/make_hidpi.py says why each has the density it has). The parts drawn only
// when these are missing have none.
const std::vector<DenseVersion> denseVersionTable = {
    { "realistic_bottom_panel_png", "realistic_bottom_panel_x2_png", 2.0f },
    { "realistic_bottom_panel_png", "realistic_bottom_panel_x4_png", 4.0f },
    { "realistic_pilot_light_png", "realistic_pilot_light_x2_png", 2.0f },
    { "realistic_vu_meter_png", "realistic_vu_meter_x2_png", 2.0f },
    { "realistic_vu_meter_alt_png", "realistic_vu_meter_alt_x2_png", 2.0f },
    { "lamp_ring_filmstrip_png", "lamp_ring_filmstrip_x1_56_png", 1.5625f },
};

// Opened on first use, kept for the life of the process; one per row of the table.
std::vector<std::optional<juce::Image>> denseImages (denseVersionTable.size());

juce::Image denseImage (size_t index)
{
    auto& slot = denseImages[index];
    if (! slot.has_value())
        slot = openEmbedded (denseVersionTable[index].resourceName);
    return *slot;
}

// Bumped by every change of a slot; see generation().
juce::uint32 artworkGeneration = 0;

DrawObserver drawObserver;

ArtworkSlot* findSlot (const juce::String& resourceName)
{
    for (auto& slot : artworkSlots)
        if (resourceName == slot.resourceName)
            return &slot;

    return nullptr;
}

// The slot whose embedded picture this is, while the slot still holds it: a picture a test
// (or anything else) put in its place has no denser versions.
const ArtworkSlot* embeddedSlotOf (const juce::Image& picture)
{
    for (const auto& slot : artworkSlots)
        if (slot.embedded.isValid() && picture == slot.embedded && slot.image == slot.embedded)
            return &slot;

    return nullptr;
}

// Device pixels per source pixel that a transform gives on this context, along the
// direction that is enlarged most.
float devicePixelsPerSourcePixel (juce::Graphics& g, const juce::AffineTransform& t)
{
    const auto physical = g.getInternalContext().getPhysicalPixelScaleFactor();
    const auto alongX = std::hypot (t.mat00, t.mat10);
    const auto alongY = std::hypot (t.mat01, t.mat11);
    return physical * std::max (alongX, alongY);
}
} // namespace

//==============================================================================
const juce::StringArray& resourceNames()
{
    static const juce::StringArray names = []
    {
        juce::StringArray result;
        for (const auto& slot : artworkSlots)
            result.add (slot.resourceName);
        return result;
    }();
    return names;
}

void loadAll()
{
    ++artworkGeneration;

    for (auto& slot : artworkSlots)
    {
        if (! slot.embedded.isValid())
            slot.embedded = openEmbedded (slot.resourceName);

        slot.image = slot.embedded;
    }
}

juce::Image getImage (const juce::String& resourceName)
{
    if (auto* slot = findSlot (resourceName))
        return slot->image;

    return {};
}

bool setImage (const juce::String& resourceName, const juce::Image& image)
{
    if (auto* slot = findSlot (resourceName))
    {
        slot->image = image;
        ++artworkGeneration;
        return true;
    }

    return false;
}

const std::vector<DenseVersion>& denseVersions()
{
    return denseVersionTable;
}

juce::Image getDenseImage (const juce::String& resourceName)
{
    for (size_t i = 0; i < denseVersionTable.size(); ++i)
        if (resourceName == denseVersionTable[i].resourceName)
            return denseImage (i);

    return {};
}

size_t decodedPictureBytes()
{
    const auto bytesOf = [] (const juce::Image& image) -> size_t
    {
        if (auto* png = dynamic_cast<EmbeddedPng*> (tavo::pixelDataOf (image)))
            return png->decodedBytes();
        return 0;
    };

    size_t total = 0;
    for (const auto& slot : artworkSlots)
        total += bytesOf (slot.embedded);
    for (const auto& dense : denseImages)
        if (dense.has_value())
            total += bytesOf (*dense);
    return total;
}

void discardDecodedPictures()
{
    for (auto& slot : artworkSlots)
    {
        const bool inPlace = slot.image == slot.embedded;
        slot.embedded = openEmbedded (slot.resourceName);
        if (inPlace)
            slot.image = slot.embedded;
    }

    for (auto& dense : denseImages)
        dense.reset();

    ++artworkGeneration;
}

void setDrawObserver (DrawObserver observer)
{
    drawObserver = std::move (observer);
}

juce::uint32 generation() noexcept
{
    return artworkGeneration;
}

//==============================================================================
void drawPicturePart (juce::Graphics& g, const juce::Image& picture, juce::Rectangle<int> source,
                      const juce::AffineTransform& transform)
{
    if (! picture.isValid() || source.isEmpty())
        return;

    const auto covered = devicePixelsPerSourcePixel (g, transform);
    const auto* slot = embeddedSlotOf (picture);

    // The smallest density that gives every device pixel a source pixel of its own, or the
    // densest there is. Within a part of a thousand of enough counts as enough, so a picture
    // drawn at exactly its size never picks a denser one over rounding.
    auto density = 1.0f;
    juce::Image dense;
    if (slot != nullptr && covered > 1.001f)
    {
        for (size_t i = 0; i < denseVersionTable.size(); ++i)
        {
            const auto& version = denseVersionTable[i];
            if (std::strcmp (version.catalogueName, slot->resourceName) != 0)
                continue;

            const auto candidate = denseImage (i);
            if (! candidate.isValid())
                continue;

            dense = candidate;
            density = version.density;
            if (version.density * 1.001f >= covered)
                break;
        }
    }

    if (drawObserver != nullptr && slot != nullptr)
        drawObserver (slot->resourceName, density, covered / density);

    if (! dense.isValid())
    {
        g.drawImageTransformed (source == picture.getBounds() ? picture : picture.getClippedImage (source), transform);
        return;
    }

    // The same rectangle of the denser version, shrunk back onto the catalogue geometry.
    const auto kx = (float) dense.getWidth() / (float) picture.getWidth();
    const auto ky = (float) dense.getHeight() / (float) picture.getHeight();
    const juce::Rectangle<int> denseSource (juce::roundToInt ((float) source.getX() * kx), juce::roundToInt ((float) source.getY() * ky),
                                            juce::roundToInt ((float) source.getWidth() * kx),
                                            juce::roundToInt ((float) source.getHeight() * ky));
    const auto part = denseSource == dense.getBounds() ? dense : dense.getClippedImage (denseSource);

    if (part.isValid())
        g.drawImageTransformed (part, juce::AffineTransform::scale ((float) source.getWidth() / (float) denseSource.getWidth(),
                                                                    (float) source.getHeight() / (float) denseSource.getHeight())
                                          .followedBy (transform));
}

void drawImageStretched (juce::Graphics& g, const juce::Image& image, juce::Rectangle<int> area)
{
    if (image.isValid() && ! area.isEmpty())
        drawPicturePart (g, image, image.getBounds(),
                         juce::RectanglePlacement (juce::RectanglePlacement::stretchToFit)
                             .getTransformToFit (image.getBounds().toFloat(), area.toFloat()));
}

namespace
{
// A rectangle of a picture centred in an area at its proportions and never enlarged, as
// juce::Graphics::drawImageWithin places a picture of that rectangle's size.
void drawRegionFittedUnscaled (juce::Graphics& g, const juce::Image& image, juce::Rectangle<int> source, juce::Rectangle<int> area)
{
    if (image.isValid() && ! area.isEmpty())
        drawPicturePart (g, image, source,
                         juce::RectanglePlacement (juce::RectanglePlacement::centred | juce::RectanglePlacement::onlyReduceInSize)
                             .getTransformToFit (source.withZeroOrigin().toFloat(), area.toFloat()));
}
} // namespace

void drawImageFittedUnscaled (juce::Graphics& g, const juce::Image& image, juce::Rectangle<int> area)
{
    drawRegionFittedUnscaled (g, image, image.getBounds(), area);
}

void drawImageRegion (juce::Graphics& g, const juce::Image& image, int dx, int dy, int dw, int dh, int sx, int sy, int sw, int sh)
{
    // As juce::Graphics::drawImage does it: the scale comes from the rectangle asked for, the
    // pixels from the part of it that lies inside the picture.
    const auto source = juce::Rectangle<int> (sx, sy, sw, sh).getIntersection (image.getBounds());

    if (image.isValid() && ! source.isEmpty() && g.getInternalContext().clipRegionIntersects ({ dx, dy, dw, dh }))
        drawPicturePart (g, image, source,
                         juce::AffineTransform::scale ((float) dw / (float) sw, (float) dh / (float) sh).translated ((float) dx, (float) dy));
}

//==============================================================================
void drawRealisticAssetFitted (juce::Graphics& g, const juce::Image& image, juce::Rectangle<float> area, float opacity)
{
    if (! image.isValid())
        return;

    const juce::Graphics::ScopedSaveState state (g);
    g.setOpacity (opacity);
    drawImageFittedUnscaled (g, image, area.toNearestInt());
}

void drawAtlasPart (juce::Graphics& g, juce::Rectangle<float> area, juce::Rectangle<int> source, float opacity)
{
    if (! hardwarePartsSheet.isValid())
        return;

    const juce::Graphics::ScopedSaveState state (g);
    g.setOpacity (opacity);

    // Drawn as a view on the sheet's pixels, never a copy.
    const auto part = source.getIntersection (hardwarePartsSheet.getBounds());
    const auto target = area.toNearestInt();

    if (! part.isEmpty() && ! target.isEmpty())
        drawPicturePart (g, hardwarePartsSheet, part,
                         juce::RectanglePlacement (juce::RectanglePlacement::stretchToFit)
                             .getTransformToFit (part.withZeroOrigin().toFloat(), target.toFloat()));
}

void drawVuPivotMask (juce::Graphics& g, juce::Rectangle<float> r)
{
    using namespace tavo::editorParts;

    const juce::Graphics::ScopedSaveState state (g);
    g.reduceClipRegion (r.toNearestInt());

    const auto ew = 0.22f * r.getWidth();
    const auto eh = 0.22f * r.getHeight();
    const juce::Rectangle<float> e (r.getCentreX() - ew / 2.0f, r.getBottom() - 0.34f * eh, ew, eh);

    g.setColour (juce::Colour (0xfa080808));
    g.fillEllipse (e);
    g.setColour (blackAlpha (0xb2));
    g.drawEllipse (e, 1.2f);
    g.setColour (whiteAlpha (0x14));
    g.drawEllipse (inset (e, 1.6f), 0.8f);
}

void drawFilmstripFrame (juce::Graphics& g, const juce::Image& strip, float proportion, juce::Rectangle<float> area)
{
    constexpr int numFrames = 128;

    if (! strip.isValid() || strip.getHeight() < numFrames)
        return;

    const auto frameHeight = strip.getHeight() / numFrames;
    const auto index = juce::jlimit (0, numFrames - 1, juce::roundToInt (proportion * (float) (numFrames - 1)));
    const auto frame = juce::Rectangle<int> (0, index * frameHeight, strip.getWidth(), frameHeight);

    const juce::Graphics::ScopedSaveState state (g);
    g.setOpacity (1.0f);
    drawRegionFittedUnscaled (g, strip, frame, area.toNearestInt());
}
} // namespace tavo::editorArtwork
