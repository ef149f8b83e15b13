#include "PluginEditor.h"

#include "BinaryData.h"
#include "EditorArtwork.h"
#include "JuceCompat.h"

#include <algorithm>
#include <cmath>

using namespace tavo::editorArtwork;

//==============================================================================
// Shared artwork. One set per process: every editor (every plug-in instance) draws from the
// same decoded images, and they stay loaded after the editor that decoded them is gone.
// Each starts null; every painter checks its image and falls back when one is missing.
static juce::Image hardwarePartsSheet;
static juce::Image realisticBottomPanel;
static juce::Image realisticPilotLight;
static juce::Image realisticKnobLarge;
static juce::Image realisticSwitchFrequency;
static juce::Image realisticSwitchOversampling;
static juce::Image realisticVuMeter;
static juce::Image realisticVuMeterAlt;
static juce::Image realisticVuMeterReference;
static juce::Image tavoKnobBodyNoMarker;
static juce::Image capKnobImage;
static juce::Image chickenheadFilmstrip;
static juce::Image lampRingFilmstrip;

namespace
{
struct ArtworkSlot
{
    const char* resourceName;
    juce::Image& image;
};

// Looked up by name at run time, so a build without some (or any) of the pictures still
// links and simply draws the fallbacks.
ArtworkSlot artworkSlots[] = {
    { "hardwareparts_png", hardwarePartsSheet },
    { "realistic_bottom_panel_png", realisticBottomPanel },
    { "realistic_pilot_light_png", realisticPilotLight },
    { "realistic_knob_large_png", realisticKnobLarge },
    { "realistic_switch_frequency_png", realisticSwitchFrequency },
    { "realistic_switch_oversampling_png", realisticSwitchOversampling },
    { "realistic_vu_meter_png", realisticVuMeter },
    { "realistic_vu_meter_alt_png", realisticVuMeterAlt },
    { "realistic_vu_meter_reference_png", realisticVuMeterReference },
    { "tavo_knob_body_no_marker_png", tavoKnobBodyNoMarker },
    { "cap_knob_png", capKnobImage },
    { "chickenhead_filmstrip_png", chickenheadFilmstrip },
    { "lamp_ring_filmstrip_png", lampRingFilmstrip },
};

ArtworkSlot* findSlot (const juce::String& resourceName)
{
    for (auto& slot : artworkSlots)
        if (resourceName == slot.resourceName)
            return &slot;

    return nullptr;
}

//==============================================================================
// Palette.
const juce::Colour hardwareInk { 0xff1a1916 };
const juce::Colour hardwareRed { 0xffc13825 };
const juce::Colour hardwareAmber { 0xffe6862a };
const juce::Colour accentGold { 0xffd9b057 };

// Every drawn pointer line except the vector knob's.
const juce::Colour pointerCream { 0xebeadda4 };

const juce::Colour faceplateBackground { 0xff040505 };
const juce::Colour captionTextColour { 0xd1cfc292 };
const juce::Colour captionShadow { 0xd1000000 };
const juce::Colour legendText { 0xe0cfc292 };
const juce::Colour legendShadow { 0xc7000000 };

//==============================================================================
// Geometry. The editor is drawn on a 1536 x 244 canvas. The child rectangles are kept in the
// coordinates of the full-rack drawing they were measured on, where this unit starts at y 557.
constexpr float designWidth = 1536.0f;
constexpr float designHeight = 244.0f;
constexpr float rackTop = 557.0f;

const juce::Rectangle<float> lowerRackInputKnobBounds { 106.0f, 618.0f, 102.0f, 102.0f };
const juce::Rectangle<float> lowerRackOutputKnobBounds { 1324.0f, 618.0f, 102.0f, 102.0f };
const juce::Rectangle<float> lowerRackInputVuBounds { 364.0f, 578.0f, 258.0f, 164.0f };
const juce::Rectangle<float> lowerRackOutputVuBounds { 908.0f, 578.0f, 258.0f, 164.0f };
const juce::Rectangle<float> lowerRackOversamplingBounds { 723.0f, 625.0f, 90.0f, 90.0f };
const juce::Rectangle<float> lowerRackPowerLampBounds { 274.0f, 659.0f, 24.0f, 31.0f };

juce::Rectangle<float> toCanvas (juce::Rectangle<float> rackBounds) noexcept
{
    return rackBounds.withY (rackBounds.getY() - rackTop);
}

// Uniform scale with centring: the canvas is shown as large as fits, with empty bands on two
// sides when the window's proportions differ. Everything is single precision on purpose, so
// that the rounding of child bounds is reproducible.
struct CanvasTransform
{
    float scale, x0, y0;

    juce::Rectangle<float> map (juce::Rectangle<float> r) const noexcept
    {
        return { r.getX() * scale + x0, r.getY() * scale + y0, r.getWidth() * scale, r.getHeight() * scale };
    }

    juce::AffineTransform toAffine() const noexcept { return juce::AffineTransform::scale (scale).translated (x0, y0); }
};

CanvasTransform canvasTransform (int width, int height) noexcept
{
    const auto w = (float) width;
    const auto h = (float) height;
    const auto s = std::min (w / designWidth, h / designHeight);
    return { s, (w - designWidth * s) / 2.0f, (h - designHeight * s) / 2.0f };
}

//==============================================================================
juce::Colour blackAlpha (juce::uint8 alpha) { return juce::Colours::black.withAlpha (alpha); }
juce::Colour whiteAlpha (juce::uint8 alpha) { return juce::Colours::white.withAlpha (alpha); }

// Shrinks a rectangle by t on every side; sizes never go below zero.
juce::Rectangle<float> inset (juce::Rectangle<float> r, float dx, float dy) noexcept
{
    return { r.getX() + dx, r.getY() + dy, std::max (r.getWidth() - 2.0f * dx, 0.0f),
             std::max (r.getHeight() - 2.0f * dy, 0.0f) };
}

juce::Rectangle<float> inset (juce::Rectangle<float> r, float t) noexcept { return inset (r, t, t); }

juce::Point<float> polar (juce::Point<float> centre, float distance, float angle) noexcept
{
    return { centre.x + distance * std::cos (angle), centre.y + distance * std::sin (angle) };
}

void drawPointerLine (juce::Graphics& g, juce::Point<float> centre, float inner, float outer, float angle,
                      float thickness, juce::Colour colour)
{
    g.setColour (colour);
    g.drawLine ({ polar (centre, inner, angle), polar (centre, outer, angle) }, thickness);
}

void drawImageStretched (juce::Graphics& g, const juce::Image& image, juce::Rectangle<int> area)
{
    if (image.isValid() && ! area.isEmpty())
        g.drawImageWithin (image, area.getX(), area.getY(), area.getWidth(), area.getHeight(),
                           juce::RectanglePlacement::stretchToFit);
}

void drawImageFittedUnscaled (juce::Graphics& g, const juce::Image& image, juce::Rectangle<int> area)
{
    if (image.isValid() && ! area.isEmpty())
        g.drawImageWithin (image, area.getX(), area.getY(), area.getWidth(), area.getHeight(),
                           juce::RectanglePlacement::centred | juce::RectanglePlacement::onlyReduceInSize);
}

// Paints over the white pointer printed in the lower-left sector of the cap image, so that
// only the drawn pointer line shows the value.
void drawCapMarkerMask (juce::Graphics& g, juce::Rectangle<float> knobBox, juce::Point<float> c, float r)
{
    const juce::Graphics::ScopedSaveState state (g);

    juce::Path clip;
    clip.addEllipse (inset (knobBox, 0.03f * r));
    g.reduceClipRegion (clip);

    juce::Path wedge;
    wedge.addPieSegment (c.x - 0.98f * r, c.y - 0.98f * r, 1.96f * r, 1.96f * r, 3.577925f, 4.2586036f, 0.36f / 0.98f);

    juce::ColourGradient shade (juce::Colour (0xff3a3835), c.x - 0.45f * r, c.y + 0.2f * r,
                                juce::Colour (0xff161616), c.x + 0.2f * r, c.y + 0.62f * r, true);
    shade.addColour (0.55, juce::Colour (0xff242424));
    g.setGradientFill (shade);
    g.fillPath (wedge);
}

void drawKnobShadows (juce::Graphics& g, juce::Rectangle<float> knobBox, float r)
{
    const auto c = knobBox.getCentre();
    const auto s = juce::Rectangle<float> (1.54f * r, 1.46f * r).withCentre (c).translated (0.05f * r, 0.08f * r);

    g.setColour (blackAlpha (0xb2));
    g.fillEllipse (s);
    g.setColour (blackAlpha (0xc7));
    g.fillEllipse (inset (s, 0.08f * r));
    g.setColour (blackAlpha (0xd1));
    g.fillEllipse (inset (knobBox, 0.04f * r));
    g.setColour (blackAlpha (0xe0));
    g.fillEllipse (inset (knobBox, 0.13f * r));
}

// Used for every rotary control once the large knob photograph is missing: the knob part of
// the parts sheet with a drawn pointer, or a complete vector knob.
void drawAtlasOrVectorKnob (juce::Graphics& g, int x, int y, int width, int height, float angle, juce::Slider& slider)
{
    const juce::Rectangle<float> area ((float) x + 4.0f, (float) y + 4.0f, (float) std::max (width - 8, 0),
                                       (float) std::max (height - 8, 0));
    const auto D = std::min (area.getWidth(), area.getHeight());
    const auto R = D / 2.0f;
    const auto c = area.getCentre();
    const juce::Rectangle<float> q (c.x - R, c.y - R, D, D);

    if (hardwarePartsSheet.isValid())
    {
        drawAtlasPart (g, { q.getX() - 0.3f * R, q.getY() - 0.3f * R, D + 0.6f * R, D + 0.6f * R }, { 44, 532, 166, 142 }, 1.0f);
        drawPointerLine (g, c, 0.13f * R, 0.78f * R, angle, std::max (0.04f * R, 2.0f), pointerCream);
        return;
    }

    g.setColour (blackAlpha (0x66));
    g.fillEllipse (q.getX() + 0.08f * R, q.getY() + 0.12f * R, D, D);

    const juce::Point<float> p (q.getX() + 0.02f * R, q.getY() + 0.02f * R);
    const auto D2 = std::max (D - 0.04f * R, 0.0f);
    g.setGradientFill (juce::ColourGradient (juce::Colour (0xff58564b), p, juce::Colour (0xff040505), p + juce::Point<float> (D2, D2), true));
    g.fillEllipse (p.x, p.y, D2, D2);
    g.setColour (blackAlpha (0xa6));
    g.drawEllipse (p.x, p.y, D2, D2, std::max (0.035f * R, 1.4f));

    // Knurling: dark and light dots alternating around the skirt, the first (dark) at 3 o'clock.
    const auto dot = 0.21f * R;
    for (int i = 0; i < 22; ++i)
    {
        const auto phi = (float) i * juce::MathConstants<float>::twoPi / 22.0f;
        const auto centre = polar (c, 0.79f * R, phi);
        g.setColour (i % 2 == 0 ? blackAlpha (0x57) : whiteAlpha (0x0e));
        g.fillEllipse (centre.x - dot / 2.0f, centre.y - dot / 2.0f, dot, dot);
    }

    const juce::Point<float> u (q.getX() + 0.18f * R, q.getY() + 0.18f * R);
    const auto D3 = std::max (D - 0.36f * R, 0.0f);
    g.setGradientFill (juce::ColourGradient (juce::Colour (0xff2c2b26), u, juce::Colour (0xff070808), u + juce::Point<float> (D3, D3), true));
    g.fillEllipse (u.x, u.y, D3, D3);
    g.setColour (blackAlpha (0x80));
    g.drawEllipse (u.x, u.y, D3, D3, std::max (0.025f * R, 1.0f));

    const auto e = std::max (D3 - 0.32f * R, 0.0f);
    g.setColour (whiteAlpha (0x09));
    g.fillEllipse (u.x + 0.16f * R, u.y + 0.16f * R, e, e);

    drawPointerLine (g, c, 0.12f * R, 0.82f * R, angle, std::max (0.045f * R, 2.0f),
                     slider.findColour (juce::Slider::thumbColourId).withAlpha ((juce::uint8) 0xeb));

    const auto w2 = std::max (D3 - 0.4f * R, 0.0f);
    const auto h2 = std::max (w2 - 0.55f * D3, 0.0f);
    g.setColour (whiteAlpha (0x1c));
    g.fillEllipse (u.x + 0.2f * R, u.y + 0.2f * R, w2, h2);

    const auto D4 = std::max (D2 - 0.16f * R, 0.0f);
    g.setColour (juce::Colour (0x33b88839));
    g.drawEllipse (q.getX() + 0.1f * R, q.getY() + 0.1f * R, D4, D4, std::max (0.018f * R, 1.0f));
}

//==============================================================================
// VU needle: shadow, red needle, pivot cap and its ring.
void drawVuNeedle (juce::Graphics& g, juce::Point<float> pivot, float length, float angle)
{
    const auto tip = polar (pivot, length, angle);
    const juce::Point<float> shadowOffset (1.0f, 1.0f);

    g.setColour (blackAlpha (0x3d));
    g.drawLine ({ pivot + shadowOffset, tip + shadowOffset }, 2.2f);
    g.setColour (hardwareRed.withAlpha ((juce::uint8) 0xeb));
    g.drawLine ({ pivot, tip }, 1.35f);
    g.setColour (juce::Colour (0xf5121212));
    g.fillEllipse (pivot.x - 4.5f, pivot.y - 4.5f, 9.0f, 9.0f);
    g.setColour (whiteAlpha (0x1a));
    g.drawEllipse (pivot.x - 4.0f, pivot.y - 4.0f, 8.0f, 8.0f, 0.7f);
}

// Needle travel as a proportion: readings above full scale pin the needle at the right end,
// negative (or nonsense) readings at rest.
float needleProportion (float level) noexcept
{
    if (! (level > 0.0f))
        return 0.0f;

    return std::min (level, 1.0f);
}

constexpr float faceNeedleStart = 3.6302848f, faceNeedleSpan = 1.9896755f;
constexpr float photoNeedleStart = 4.049164f, photoNeedleSpan = 1.5358896f;
constexpr float vectorNeedleStart = 3.7102847f, vectorNeedleSpan = 1.8296757f;

void drawTextPair (juce::Graphics& g, const juce::String& text, juce::Rectangle<float> area, float height,
                   float tracking, float shadowDrop, juce::Colour shadow, juce::Colour colour)
{
    drawTrackedText (g, text, area.translated (0.0f, shadowDrop), height, juce::Justification::centred, shadow, tracking);
    drawTrackedText (g, text, area, height, juce::Justification::centred, colour, tracking);
}
} // namespace

//==============================================================================
namespace tavo::editorArtwork
{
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
    for (auto& slot : artworkSlots)
    {
        int size = 0;
        const auto* data = BinaryData::getNamedResource (slot.resourceName, size);
        slot.image = (data != nullptr && size > 0) ? juce::ImageFileFormat::loadFrom (data, (size_t) size) : juce::Image();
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
        return true;
    }

    return false;
}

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

    // A view on the sheet's pixels, not a copy.
    const auto part = hardwarePartsSheet.getClippedImage (source);

    if (part.isValid())
        drawImageStretched (g, part, area.toNearestInt());
}

void drawVuPivotMask (juce::Graphics& g, juce::Rectangle<float> r)
{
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
    const auto frame = strip.getClippedImage ({ 0, index * frameHeight, strip.getWidth(), frameHeight });

    if (! frame.isValid())
        return;

    const juce::Graphics::ScopedSaveState state (g);
    g.setOpacity (1.0f);
    drawImageFittedUnscaled (g, frame, area.toNearestInt());
}

void drawTrackedText (juce::Graphics& g, const juce::String& text, juce::Rectangle<float> area, float fontHeight,
                      juce::Justification justification, juce::Colour colour, float tracking)
{
    if (text.isEmpty())
        return;

    const auto h = fontHeight;
    const auto advanceOf = [h] (juce::juce_wchar ch) { return (ch == ' ' ? 0.34f : 0.56f) * h; };

    float totalWidth = 0.0f;
    int numChars = 0;
    for (auto p = text.getCharPointer(); ! p.isEmpty();)
    {
        totalWidth += advanceOf (p.getAndAdvance());
        ++numChars;
    }
    totalWidth += tracking * (float) (numChars - 1);

    auto x = area.getX() + area.getWidth() / 2.0f - totalWidth / 2.0f;
    if (justification.testFlags (juce::Justification::left))
        x = area.getX();
    else if (justification.testFlags (juce::Justification::right))
        x = area.getRight() - totalWidth;

    const auto y = area.getY() + area.getHeight() / 2.0f - 0.58f * h;

    const juce::Graphics::ScopedSaveState state (g);
    g.setFont (tavo::makeFont (h, false));
    g.setColour (colour);

    for (auto p = text.getCharPointer(); ! p.isEmpty();)
    {
        const auto ch = p.getAndAdvance();
        const auto step = advanceOf (ch) + tracking;
        // The glyph sits at the left of its box, so the box width does not move it; it only has
        // to hold the whole glyph. JUCE 8 lays a line out with the box as its wrap width and
        // drops whatever wraps, JUCE 7 lets a glyph overhang by a pixel: a box as narrow as the
        // step lost the plus of "+18" (0.84 em wide) on JUCE 8. No glyph of the face is wider
        // than a whole font height.
        const auto boxWidth = step + h;
        g.drawText (juce::String::charToString (ch), juce::Rectangle<float> (x, y, boxWidth, 1.45f * h),
                    juce::Justification::centredLeft, false);
        x += step;
    }
}

void drawGainTrimScale (juce::Graphics& g, juce::Rectangle<float> area)
{
    const auto c = area.getCentre();
    const auto R = std::min (area.getWidth(), area.getHeight()) / 2.0f + 2.0f;

    for (int i = 0; i <= 10; ++i)
    {
        const auto a = (float) i / 10.0f * 4.1887903f + 2.6179938f;
        const auto p = polar (c, R, a);
        const auto d = (i == 0 || i == 5 || i == 10) ? 4.6f : 3.2f;

        g.setColour (juce::Colour (0x8c000000));
        g.fillEllipse (p.x - d / 2.0f, p.y - d / 2.0f + 1.0f, d, d);
        g.setColour (legendText);
        g.fillEllipse (p.x - d / 2.0f, p.y - d / 2.0f, d, d);
    }

    const auto label = [&g] (const char* text, juce::Rectangle<float> box)
    { drawTextPair (g, text, box, 12.0f, 0.9f, 1.1f, legendShadow, legendText); };

    label ("0", { c.x - 14.0f, c.y - R - 13.0f, 28.0f, 16.0f });
    label ("-18", { c.x - R - 20.0f, c.y + R - 14.0f, 40.0f, 16.0f });
    label ("+18", { c.x + R - 20.0f, c.y + R - 14.0f, 40.0f, 16.0f });
    label ("dB", { c.x - 14.0f, area.getBottom() - 9.0f, 28.0f, 16.0f });
}
} // namespace tavo::editorArtwork

//==============================================================================
void TavoSchematicPluginAudioProcessorEditor::TavoLookAndFeel::drawButtonBackground (juce::Graphics& g, juce::Button& button,
                                                                                    const juce::Colour&,
                                                                                    bool shouldDrawButtonAsHighlighted,
                                                                                    bool shouldDrawButtonAsDown)
{
    const juce::Rectangle<float> b (0.5f, 0.5f, (float) std::max (button.getWidth() - 1, 0),
                                    (float) std::max (button.getHeight() - 1, 0));

    auto base = button.findColour (juce::TextButton::buttonColourId);
    if (shouldDrawButtonAsDown)
        base = base.darker (0.18f);
    else if (shouldDrawButtonAsHighlighted)
        base = base.brighter (0.08f);

    g.setColour (base);
    g.fillRoundedRectangle (b, 5.0f);
    g.setColour (button.findColour (juce::TextButton::buttonOnColourId));
    g.drawRoundedRectangle (b, 5.0f, 1.0f);
}

void TavoSchematicPluginAudioProcessorEditor::TavoLookAndFeel::drawButtonText (juce::Graphics& g, juce::TextButton& button,
                                                                              bool, bool)
{
    g.setColour (button.findColour (button.getToggleState() ? juce::TextButton::textColourOnId
                                                            : juce::TextButton::textColourOffId));
    g.setFont (tavo::makeFont (8.2f, true));
    g.drawText (button.getButtonText(), button.getLocalBounds(), juce::Justification::centred, false);
}

void TavoSchematicPluginAudioProcessorEditor::TavoLookAndFeel::drawRotarySlider (juce::Graphics& g, int x, int y, int width,
                                                                                int height, float sliderPosProportional,
                                                                                float rotaryStartAngle, float rotaryEndAngle,
                                                                                juce::Slider& slider)
{
    // Any clip set below stays in force for the rest of this control only.
    const juce::Graphics::ScopedSaveState state (g);

    const auto angle = rotaryStartAngle + sliderPosProportional * (rotaryEndAngle - rotaryStartAngle);

    if (! realisticKnobLarge.isValid())
    {
        drawAtlasOrVectorKnob (g, x, y, width, height, angle, slider);
        return;
    }

    const bool isSwitch = slider.getName() == "oversampling-switch";

    const juce::Rectangle<float> b0 ((float) x + 1.0f, (float) y + 1.0f, (float) std::max (width - 2, 0),
                                     (float) std::max (height - 2, 0));
    const auto b1 = isSwitch ? inset (b0, 4.0f) : inset (b0, 0.085f * b0.getWidth(), 0.085f * b0.getHeight());
    // The photographed knobs sit slightly right of and below the centre of their box.
    const auto kb = isSwitch ? b1.translated (0.008f * b1.getWidth(), 0.010f * b1.getHeight())
                             : b1.translated (0.010f * b1.getWidth(), 0.018f * b1.getHeight());
    const auto r = std::min (kb.getWidth(), kb.getHeight()) / 2.0f;
    const auto c = kb.getCentre();

    if (isSwitch)
    {
        const auto d = 1.12f * r;
        const auto t = c - juce::Point<float> (d / 2.0f, d / 2.0f);

        g.setColour (blackAlpha (0x94));
        g.fillEllipse (t.x + 4.0f, t.y + 6.0f, d, d);
        g.setGradientFill (juce::ColourGradient (juce::Colour (0xff3e3d36), t, juce::Colour (0xff050606),
                                                 t + juce::Point<float> (d, d), true));
        g.fillEllipse (t.x, t.y, d, d);
        g.setColour (blackAlpha (0xc7));
        g.drawEllipse (t.x, t.y, d, d, 2.0f);

        const auto leverArea = juce::Rectangle<float> (r, 1.22f * r).withCentre (c);

        if (lampRingFilmstrip.isValid())
        {
            drawFilmstripFrame (g, lampRingFilmstrip, sliderPosProportional, leverArea);
            return;
        }

        const auto& lever = realisticSwitchFrequency.isValid() ? realisticSwitchFrequency : realisticSwitchOversampling;
        {
            // The lever is photographed pointing up; turn it onto the control angle.
            const juce::Graphics::ScopedSaveState rotated (g);
            g.addTransform (juce::AffineTransform::rotation (angle + juce::MathConstants<float>::halfPi, c.x, c.y));
            drawRealisticAssetFitted (g, lever, leverArea, 1.0f);
        }

        drawPointerLine (g, c, 0.04f * r, 0.70f * r, angle, std::max (0.035f * r, 2.0f), pointerCream);
        return;
    }

    if (lampRingFilmstrip.isValid())
    {
        drawFilmstripFrame (g, lampRingFilmstrip, sliderPosProportional, kb);
        return;
    }

    if (chickenheadFilmstrip.isValid())
    {
        drawFilmstripFrame (g, chickenheadFilmstrip, sliderPosProportional, kb);
        return;
    }

    const auto clipToKnob = [&]
    {
        juce::Path clip;
        clip.addEllipse (inset (kb, 0.03f * r));
        g.reduceClipRegion (clip);
    };

    if (capKnobImage.isValid())
    {
        clipToKnob();
        drawRealisticAssetFitted (g, capKnobImage, kb, 1.0f);
        drawCapMarkerMask (g, kb, c, r);
    }
    else if (tavoKnobBodyNoMarker.isValid())
    {
        clipToKnob();
        drawRealisticAssetFitted (g, tavoKnobBodyNoMarker, kb, 1.0f);
    }
    else
    {
        drawKnobShadows (g, kb, r);
    }

    // The body is drawn a second time so that its soft, half-transparent rim builds up to a
    // solid edge.
    if (capKnobImage.isValid())
    {
        drawRealisticAssetFitted (g, capKnobImage, kb, 1.0f);
        drawCapMarkerMask (g, kb, c, r);
    }
    else if (tavoKnobBodyNoMarker.isValid())
    {
        drawRealisticAssetFitted (g, tavoKnobBodyNoMarker, kb, 1.0f);
    }
    else
    {
        drawRealisticAssetFitted (g, realisticKnobLarge, kb, 1.0f);
    }

    drawPointerLine (g, c, 0.12f * r, 0.72f * r, angle, std::max (0.035f * r, 2.0f), pointerCream);
}

//==============================================================================
TavoSchematicPluginAudioProcessorEditor::VintageVuMeter::VintageVuMeter (const juce::String& captionText)
    : caption (captionText)
{
}

TavoSchematicPluginAudioProcessorEditor::VintageVuMeter::~VintageVuMeter() = default;

void TavoSchematicPluginAudioProcessorEditor::VintageVuMeter::paint (juce::Graphics& g)
{
    const auto w = (float) getWidth();
    const auto h = (float) getHeight();
    const auto travel = needleProportion (level);

    if (realisticVuMeter.isValid())
    {
        const juce::Rectangle<float> bezel (0.02f * w, 0.05f * h, std::max (0.96f * w, 0.0f), std::max (0.90f * h, 0.0f));
        const auto k = 0.12f * bezel.getHeight();

        g.setColour (blackAlpha (0x7a));
        g.fillRoundedRectangle (bezel.translated (2.5f, 3.5f), 1.05f * k);

        g.setGradientFill (juce::ColourGradient (juce::Colour (0xff36322c), bezel.getTopLeft(),
                                                 juce::Colour (0xff080808), bezel.getBottomRight(), true));
        g.fillRoundedRectangle (bezel, k);
        g.setColour (whiteAlpha (0x14));
        g.drawRoundedRectangle (inset (bezel, 0.8f), k, 1.1f);

        const auto recess = inset (bezel, 0.016f * bezel.getWidth(), 0.028f * bezel.getHeight());
        g.setGradientFill (juce::ColourGradient (juce::Colour (0xff0f0e0d), recess.getTopLeft(),
                                                 juce::Colour (0xff020202), recess.getBottomRight(), true));
        g.fillRoundedRectangle (recess, 0.82f * k);

        const auto window = inset (bezel, 0.055f * bezel.getWidth(), 0.09f * bezel.getHeight());
        const auto& face = (caption == "OUTPUT" && realisticVuMeterAlt.isValid()) ? realisticVuMeterAlt : realisticVuMeter;
        {
            const juce::Graphics::ScopedSaveState state (g);
            g.setOpacity (1.0f);
            drawImageStretched (g, face, window.toNearestInt());
        }

        // Reference points of the face artwork: pivot at (0.5, 0.9), needle 0.39 x 0.98 of the width.
        const juce::Point<float> pivot (window.getX() + 0.5f * window.getWidth(), window.getY() + 0.9f * window.getHeight());
        drawVuNeedle (g, pivot, 0.39f * 0.98f * window.getWidth(), faceNeedleStart + travel * faceNeedleSpan);
        drawVuPivotMask (g, window);

        g.setColour (blackAlpha (0xad));
        g.drawRoundedRectangle (inset (bezel, 1.0f), k, 1.6f);
        return;
    }

    if (realisticVuMeterReference.isValid())
    {
        const auto& photo = realisticVuMeterReference;
        juce::Rectangle<float> area (0.01f * w, 0.01f * h, 0.98f * w, 0.98f * h);

        if (area.getWidth() > 0.0f && area.getHeight() > 0.0f && photo.getWidth() >= 1 && photo.getHeight() >= 1)
        {
            const auto scale = std::min (area.getWidth() / (float) photo.getWidth(), area.getHeight() / (float) photo.getHeight());
            area = juce::Rectangle<float> ((float) photo.getWidth() * scale, (float) photo.getHeight() * scale)
                       .withCentre (area.getCentre());
        }

        {
            const juce::Graphics::ScopedSaveState state (g);
            g.setOpacity (1.0f);
            drawImageStretched (g, photo, area.toNearestInt());
        }

        const juce::Graphics::ScopedSaveState state (g);
        g.reduceClipRegion (juce::roundToInt (area.getX() + 0.075f * area.getWidth()),
                            juce::roundToInt (area.getY() + 0.16f * area.getHeight()),
                            juce::roundToInt (0.85f * area.getWidth()),
                            juce::roundToInt (std::max (0.68f * area.getHeight() - 0.17f * area.getHeight(), 0.0f)));

        const juce::Point<float> pivot (area.getX() + 0.5f * area.getWidth(), area.getY() + 0.78f * area.getHeight());
        const auto angle = photoNeedleStart + travel * photoNeedleSpan;
        const auto from = polar (pivot, 0.362f * 0.19f * area.getWidth(), angle);
        const auto to = polar (pivot, 0.362f * 0.96f * area.getWidth(), angle);
        const juce::Point<float> shadowOffset (1.0f, 1.0f);

        g.setColour (blackAlpha (0x3d));
        g.drawLine ({ from + shadowOffset, to + shadowOffset }, 2.2f);
        g.setColour (hardwareRed.withAlpha ((juce::uint8) 0xeb));
        g.drawLine ({ from, to }, 1.35f);
        return;
    }

    if (hardwarePartsSheet.isValid())
    {
        drawAtlasPart (g, { 0.0f, 0.0f, w, h }, { 762, 532, 280, 140 }, 1.0f);
        drawVuNeedle (g, { 0.5f * w, 0.9f * h }, 0.39f * 0.98f * w, faceNeedleStart + travel * faceNeedleSpan);
        drawVuPivotMask (g, { 0.0f, 0.0f, w, h });
        return;
    }

    // Vector meter.
    const auto k = 0.075f * h;

    g.setColour (blackAlpha (0x85));
    g.fillRoundedRectangle (4.0f, 5.0f, w, h, k);
    g.setGradientFill (juce::ColourGradient (juce::Colour (0xff323027), 0.0f, 0.0f, juce::Colour (0xff030404), w, h, true));
    g.fillRoundedRectangle (0.0f, 0.0f, w, h, k);
    g.setColour (blackAlpha (0xd1));
    g.drawRoundedRectangle (0.0f, 0.0f, w, h, k, 0.035f * h);

    const juce::Rectangle<float> face (0.055f * w, 0.15f * h, std::max (0.89f * w, 0.0f), std::max (0.70f * h, 0.0f));
    juce::ColourGradient paper (juce::Colour (0xffebdaa5), face.getCentreX(), face.getY(),
                                juce::Colour (0xff8e764c), face.getCentreX(), face.getBottom(), false);
    paper.addColour (0.5, juce::Colour (0xffd2b87c));
    g.setGradientFill (paper);
    g.fillRoundedRectangle (face, 0.45f * k);
    g.setColour (blackAlpha (0x7a));
    g.drawRoundedRectangle (face, 0.45f * k, 1.3f);

    const auto ink = hardwareInk.withAlpha ((juce::uint8) 0xb8);
    const auto band = std::min (face.getHeight(), 0.16f * h);
    g.setColour (ink);
    g.setFont (tavo::makeFont (0.085f * h, true));
    g.drawText (caption, juce::Rectangle<float> (face.getX(), face.getY(), face.getWidth(), band), juce::Justification::centred, true);

    const auto ax = face.getX() + 0.065f * w;
    const auto aw = std::max (face.getWidth() - 0.13f * w, 0.0f);
    const auto top = face.getY() + band;
    const auto bottom = top + std::max (std::max (face.getHeight() - band, 0.0f) - 0.11f * h, 0.0f);
    // The pivot lies below the visible face, so only the upper part of the arc shows.
    const juce::Point<float> pivot (ax + 0.5f * aw, bottom + 0.28f * h);
    const auto R = 0.58f * aw;

    for (int i = 0; i <= 10; ++i)
    {
        const bool major = (i == 0 || i == 5 || i == 10);
        const auto phi = faceNeedleStart + (float) i / 10.0f * faceNeedleSpan;
        g.drawLine ({ polar (pivot, R - (major ? 7.0f : 4.0f), phi), polar (pivot, R, phi) }, major ? 1.35f : 0.85f);
    }

    const auto scaleTop = top + 0.06f * h;
    g.setColour (hardwareInk.withAlpha ((juce::uint8) 0xd1));
    g.setFont (tavo::makeFont (0.095f * h, false));
    g.drawText ("-20     -10     -7    -5    -3    -1    0", juce::Rectangle<float> (ax, scaleTop, aw, std::max (bottom - scaleTop, 0.0f)),
                juce::Justification::centredTop, true);

    const auto legendTop = top + 0.5f * h;
    g.setColour (hardwareRed.withAlpha ((juce::uint8) 0xc7));
    g.setFont (tavo::makeFont (0.18f * h, true));
    g.drawText ("VU", juce::Rectangle<float> (ax, legendTop, aw, std::max (bottom - legendTop, 0.0f)),
                juce::Justification::centredTop, true);

    drawVuNeedle (g, pivot, 0.98f * R, vectorNeedleStart + travel * vectorNeedleSpan);
    drawVuPivotMask (g, { face.getX(), top, face.getWidth(), face.getHeight() - band });

    g.setColour (whiteAlpha (0x1c));
    g.fillRoundedRectangle (0.06f * w, 0.18f * h, std::max (0.88f * w, 0.0f), std::max (0.08f * h, 0.0f), 0.36f * k);
}

//==============================================================================
TavoSchematicPluginAudioProcessorEditor::TavoSchematicPluginAudioProcessorEditor (TavoSchematicPluginAudioProcessor& p)
    : juce::AudioProcessorEditor (p), audioProcessor (p)
{
    loadAll();

    setResizable (true, true);
    setResizeLimits (960, 152, 1536, 244);
    // The opening size is set before the ratio is fixed and is deliberately not corrected to it:
    // the first resize by the host or the corner snaps to the canvas proportions.
    setSize (1224, 194);
    getConstrainer()->setFixedAspectRatio ((double) designWidth / (double) designHeight);

    configureHardwareKnob (inputKnob);
    inputKnob.setName ("primary-large-knob");
    configureHardwareKnob (outputKnob);
    outputKnob.setName ("primary-large-knob");

    oversamplingSwitch.setName ("oversampling-switch");
    oversamplingSwitch.setLookAndFeel (&lookAndFeel);
    oversamplingSwitch.setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
    oversamplingSwitch.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
    oversamplingSwitch.setRange (0.0, 4.0, 1.0);
    // 240 degrees of travel, 60 per position; the printed legend uses the same angles.
    oversamplingSwitch.setRotaryParameters (5.0f * juce::MathConstants<float>::pi / 6.0f,
                                            13.0f * juce::MathConstants<float>::pi / 6.0f, true);
    oversamplingSwitch.setSliderSnapsToMousePosition (false);
    oversamplingSwitch.setColour (juce::Slider::thumbColourId, juce::Colour (0xffe0d097));

    // An invisible click target over the painted lamp; the lamp itself is part of the faceplate.
    powerButton.setButtonText ({});
    powerButton.setClickingTogglesState (true);
    powerButton.setLookAndFeel (&lookAndFeel);
    for (auto id : { juce::TextButton::buttonColourId, juce::TextButton::buttonOnColourId,
                     juce::TextButton::textColourOffId, juce::TextButton::textColourOnId })
        powerButton.setColour (id, juce::Colours::transparentBlack);
    // The lamp is larger than the button, whose own repaint would refresh only part of it.
    // Called for clicks and for automation alike (the attachment notifies synchronously on
    // the message thread); the button dies with the editor, so this never outlives it.
    powerButton.onClick = [this] { repaintPowerLamp(); };

    addAndMakeVisible (inputKnob);
    addAndMakeVisible (outputKnob);
    addAndMakeVisible (inputMeter);
    addAndMakeVisible (outputMeter);
    addAndMakeVisible (oversamplingSwitch);
    addAndMakeVisible (powerButton);

    auto& state = audioProcessor.parameterState;
    inputAttachment = std::make_unique<juce::AudioProcessorValueTreeState::SliderAttachment> (state, "input", inputKnob);
    outputAttachment = std::make_unique<juce::AudioProcessorValueTreeState::SliderAttachment> (state, "output", outputKnob);
    oversamplingAttachment = std::make_unique<juce::AudioProcessorValueTreeState::SliderAttachment> (state, "oversampling", oversamplingSwitch);
    powerAttachment = std::make_unique<juce::AudioProcessorValueTreeState::ButtonAttachment> (state, "power", powerButton);

    startTimer (33);
}

TavoSchematicPluginAudioProcessorEditor::~TavoSchematicPluginAudioProcessorEditor()
{
    inputKnob.setLookAndFeel (nullptr);
    outputKnob.setLookAndFeel (nullptr);
    oversamplingSwitch.setLookAndFeel (nullptr);
    powerButton.setLookAndFeel (nullptr);
}

void TavoSchematicPluginAudioProcessorEditor::configureHardwareKnob (juce::Slider& knob)
{
    knob.setLookAndFeel (&lookAndFeel);
    knob.setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
    knob.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
    // 260 degrees of travel, from about 7:40 through 12 o'clock to about 4:20.
    knob.setRotaryParameters (7.0f * juce::MathConstants<float>::pi / 9.0f, 20.0f * juce::MathConstants<float>::pi / 9.0f, true);
    knob.setColour (juce::Slider::thumbColourId, juce::Colour (0xffe0d097));
    knob.setColour (juce::Slider::rotarySliderFillColourId, juce::Colour (0xffe0d097));
    knob.setColour (juce::Slider::rotarySliderOutlineColourId, juce::Colour (0xff0a0a09));
    addAndMakeVisible (knob);
}

void TavoSchematicPluginAudioProcessorEditor::repaintPowerLamp()
{
    const auto lamp = toCanvas (lowerRackPowerLampBounds).getCentre();
    // The largest lamp drawing is the vector lamp's glow, 60 units across.
    const juce::Rectangle<float> lampArea (lamp.x - 30.0f, lamp.y - 30.0f, 60.0f, 60.0f);
    repaint (canvasTransform (getWidth(), getHeight()).map (lampArea).getSmallestIntegerContainer().expanded (1));
}

//==============================================================================
void TavoSchematicPluginAudioProcessorEditor::resized()
{
    const std::pair<juce::Component*, juce::Rectangle<float>> placements[] = {
        { &inputKnob, lowerRackInputKnobBounds },
        { &outputKnob, lowerRackOutputKnobBounds },
        { &inputMeter, lowerRackInputVuBounds },
        { &outputMeter, lowerRackOutputVuBounds },
        { &oversamplingSwitch, lowerRackOversamplingBounds },
        { &powerButton, lowerRackPowerLampBounds },
    };

    for (const auto& [child, bounds] : placements)
        child->setBounds (canvasTransform (getWidth(), getHeight()).map (toCanvas (bounds)).toNearestInt());
}

void TavoSchematicPluginAudioProcessorEditor::timerCallback()
{
    if (! initialRepaintDone)
    {
        initialRepaintDone = true;
        repaint();
    }

    // No ballistics here: the processor already smooths the levels. The threshold keeps a
    // steady signal from repainting the meters (and the faceplate under them) every tick.
    const auto update = [] (VintageVuMeter& meter, float right, float left)
    {
        const auto reading = juce::jlimit (0.0f, 1.25f, std::max (right, left));

        if (! (std::abs (reading - meter.level) < 0.002f))
        {
            meter.level = reading;
            meter.repaint();
        }
    };

    update (inputMeter, audioProcessor.inputLevelRight.load(), audioProcessor.inputLevelLeft.load());
    update (outputMeter, audioProcessor.outputLevelRight.load(), audioProcessor.outputLevelLeft.load());
}

//==============================================================================
void TavoSchematicPluginAudioProcessorEditor::paint (juce::Graphics& g)
{
    g.saveState();
    g.addTransform (canvasTransform (getWidth(), getHeight()).toAffine());

    // Frame.
    g.fillAll (faceplateBackground);
    g.setGradientFill (juce::ColourGradient (juce::Colour (0xff262724), 768.0f, 7.0f, juce::Colour (0xff030404), 768.0f, 237.0f, false));
    g.fillRoundedRectangle (7.0f, 7.0f, 1522.0f, 230.0f, 10.0f);
    g.setColour (juce::Colour (0xeb000000));
    g.drawRoundedRectangle (7.0f, 7.0f, 1522.0f, 230.0f, 10.0f, 3.0f);
    g.setColour (juce::Colour (0x14ffffff));
    g.drawRoundedRectangle (12.0f, 12.0f, 1512.0f, 220.0f, 8.0f, 1.2f);

    // Brushed panel; its height follows the artwork's proportions.
    float panelHeight = 205.0f;
    if (realisticBottomPanel.isValid())
    {
        panelHeight = 1510.0f * (float) realisticBottomPanel.getHeight() / (float) realisticBottomPanel.getWidth();
        const juce::Graphics::ScopedSaveState state (g);
        g.setOpacity (1.0f);
        g.drawImage (realisticBottomPanel, 13, 13, 1510, juce::roundToInt (panelHeight),
                     0, 0, realisticBottomPanel.getWidth(), realisticBottomPanel.getHeight());
    }
    else
    {
        g.setGradientFill (juce::ColourGradient (juce::Colour (0xff20221f), 768.0f, 13.0f, juce::Colour (0xff050606), 768.0f, 218.0f, false));
        g.fillRoundedRectangle (13.0f, 13.0f, 1510.0f, 205.0f, 4.0f);
    }

    g.setColour (juce::Colour (0xc7000000));
    g.drawRoundedRectangle (13.0f, 13.0f, 1510.0f, panelHeight, 4.0f, 1.7f);
    g.setColour (juce::Colour (0x0dffffff));
    g.drawLine (18.0f, 19.0f, 1518.0f, 19.0f, 1.0f);

    // Rack ears: the stretched panel shows its corner screws where the ears are; cover them
    // with plain brushed metal cut from the same picture.
    if (realisticBottomPanel.isValid())
    {
        struct Patch
        {
            int dx, dy, dw, dh, sx, sy, sw, sh;
        };
        static constexpr Patch patches[] = {
            { 15, 16, 66, 72, 110, 12, 66, 72 },    { 15, 156, 66, 72, 110, 44, 66, 72 },
            { 1448, 16, 66, 72, 770, 12, 66, 72 },  { 1448, 156, 66, 72, 770, 44, 66, 72 },
            { 17, 18, 62, 194, 88, 12, 62, 116 },   { 1450, 18, 62, 194, 760, 12, 62, 116 },
        };

        const juce::Graphics::ScopedSaveState state (g);
        g.setOpacity (1.0f);
        for (const auto& p : patches)
            g.drawImage (realisticBottomPanel, p.dx, p.dy, p.dw, p.dh, p.sx, p.sy, p.sw, p.sh);
    }

    // Bottom strip.
    g.setColour (juce::Colour (0xff090b0a));
    g.fillRoundedRectangle (13.0f, panelHeight + 15.0f, 1510.0f, 14.0f, 4.0f);
    g.setColour (juce::Colour (0x0fffffff));
    g.drawLine (21.0f, panelHeight + 15.0f, 1515.0f, panelHeight + 15.0f, 1.0f);

    // Scales and captions.
    drawGainTrimScale (g, toCanvas (lowerRackInputKnobBounds));
    drawGainTrimScale (g, toCanvas (lowerRackOutputKnobBounds));

    const auto caption = [&g] (const char* text, juce::Rectangle<float> area, float height, float tracking)
    { drawTextPair (g, text, area, height, tracking, 1.2f, captionShadow, captionTextColour); };

    caption ("INPUT", { 102.0f, 19.0f, 110.0f, 22.0f }, 16.5f, 5.0f);
    caption ("INPUT", { 456.0f, 13.0f, 86.0f, 18.0f }, 11.5f, 4.0f);
    caption ("OUTPUT", { 995.0f, 13.0f, 92.0f, 18.0f }, 11.5f, 4.0f);
    caption ("OUTPUT", { 1320.0f, 19.0f, 110.0f, 22.0f }, 16.5f, 5.0f);
    caption ("OVERSAMPLING", { 675.0f, 37.0f, 186.0f, 22.0f }, 16.0f, 5.0f);

    // Power lamp; the button over it is transparent, so this is what the user sees of it.
    const auto lamp = toCanvas (lowerRackPowerLampBounds).getCentre();
    const auto cx = lamp.x;
    const auto cy = lamp.y;
    const bool on = powerButton.getToggleState();

    if (realisticPilotLight.isValid())
    {
        {
            const juce::Graphics::ScopedSaveState state (g);
            g.setOpacity (on ? 1.0f : 0.38f);
            drawImageStretched (g, realisticPilotLight, { juce::roundToInt (cx - 19.0f), juce::roundToInt (cy - 19.0f), 38, 38 });
        }

        if (! on)
        {
            g.setColour (juce::Colour (0x7a000000));
            g.fillEllipse (cx - 14.0f, cy - 14.0f, 28.0f, 28.0f);
        }

        caption ("ON", { cx - 20.0f, cy + 22.0f, 40.0f, 18.0f }, 15.0f, 3.0f);
    }
    else if (hardwarePartsSheet.isValid())
    {
        drawAtlasPart (g, { cx - 19.0f, cy - 19.0f, 38.0f, 38.0f }, { 1392, 568, 84, 84 }, on ? 1.0f : 0.38f);
        caption ("ON", { cx - 20.0f, cy + 22.0f, 40.0f, 18.0f }, 15.0f, 3.0f);
    }
    else
    {
        g.setColour (juce::Colour (0xb8000000));
        g.fillEllipse (cx - 18.0f, cy - 18.0f, 36.0f, 36.0f);
        g.setColour (hardwareAmber.withAlpha ((juce::uint8) (on ? 0x33 : 0x0a)));
        g.fillEllipse (cx - 30.0f, cy - 30.0f, 60.0f, 60.0f);
        g.setColour (hardwareAmber.withAlpha ((juce::uint8) (on ? 0xd1 : 0x38)));
        g.fillRoundedRectangle (cx - 5.0f, cy - 13.0f, 10.0f, 26.0f, 5.0f);
        caption ("ON", { cx - 28.0f, cy + 30.0f, 56.0f, 22.0f }, 15.0f, 3.0f);
    }

    // Position legend of the oversampling switch, on the same angles as the switch itself.
    const auto switchCentre = toCanvas (lowerRackOversamplingBounds).getCentre();
    const char* const labels[] = { "OFF", "2x", "4x", "8x", "16x" };
    const float boxWidths[] = { 48.0f, 30.0f, 30.0f, 30.0f, 38.0f };

    for (int i = 0; i < 5; ++i)
    {
        const auto a = (float) i * 0.25f * 4.1887903f + 2.6179938f;
        const juce::Rectangle<float> box (switchCentre.x + 42.0f * std::cos (a) - boxWidths[i] / 2.0f,
                                          switchCentre.y + 42.0f * std::sin (a) - 8.0f, boxWidths[i], 16.0f);
        drawTextPair (g, labels[i], box, 12.5f, 1.0f, 1.0f, legendShadow, legendText);
    }

    drawTrackedText (g, "TAVO AUDIO   <>   HANDCRAFTED ANALOG CHARACTER", { 500.0f, panelHeight + 15.0f, 540.0f, 14.0f },
                     11.0f, juce::Justification::centred, accentGold.withAlpha ((juce::uint8) 0xc7), 6.1f);

    g.restoreState();
}
