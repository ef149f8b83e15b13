// SPDX-FileCopyrightText: 2026 Tavo Audio
// SPDX-License-Identifier: GPL-3.0-or-later
// Cost of drawing the plug-in window with the software renderer, in ms per frame:
//   editorFullPaint/W          the whole window at width W (1536 x 244 and the opening 1224 x 194)
//   editorFullPaintUncached/W  the same after every cached picture has been thrown away, as
//                              after a resize or a change of the artwork
//   editorMeterUpdate/W        one timer tick that moves both needles, followed by painting
//                              what the window invalidated, as its peer would
//   editorWindowCopy/W         floor of the full paint: copying the whole window from an
//                              already rendered picture of it
//   editorMeterCopy/W          floor of the meter update: copying both meter rectangles from
//                              that picture, one drawImageAt each
//   editorOpen/W/S             a window opened in a fresh process: the editor constructed and
//                              painted once at display scale S, decoding what that paint draws
//   editorOpenAllDecoded/W     the same at scale 1 with every catalogue picture decoded
//                              first, as the editor did before pictures were decoded on demand
// The first argument is the window width; the height keeps the 1536:244 proportions. The
// second, where there is one, is the display scale: the window is painted into a picture of
// that many device pixels per window pixel, as on a high-density screen. Compare each case
// with its floor from the same run.

#include <benchmark/benchmark.h>

#include "EditorArtwork.h"
#include "PluginEditor.h"
#include "PluginProcessor.h"

namespace
{
struct EditorFixture
{
    explicit EditorFixture (int width, int displayScale = 1) : scale (displayScale)
    {
        editor = std::make_unique<TavoSchematicPluginAudioProcessorEditor> (processor);
        editor->setSize (width, juce::roundToInt (width * 244.0 / 1536.0));
        editor->stopTimer(); // the benchmark drives the ticks itself
        canvas = juce::Image (juce::Image::ARGB, editor->getWidth() * scale, editor->getHeight() * scale, true,
                              juce::SoftwareImageType());
    }

    // A context on the canvas with the display's scale, as a window's peer paints.
    std::unique_ptr<juce::Graphics> context()
    {
        auto g = std::make_unique<juce::Graphics> (canvas);
        g->addTransform (juce::AffineTransform::scale ((float) scale));
        return g;
    }

    juce::RectangleList<int> meterAreas() const
    {
        juce::RectangleList<int> areas;
        areas.add (editor->getChildComponent (2)->getBounds());
        areas.add (editor->getChildComponent (3)->getBounds());
        return areas;
    }

    // Started and shut down with each benchmark: a runtime left to static destruction would
    // outlive some of JUCE's own statics.
    const juce::ScopedJuceInitialiser_GUI runtime;
    int scale;
    TavoSchematicPluginAudioProcessor processor;
    std::unique_ptr<TavoSchematicPluginAudioProcessorEditor> editor;
    juce::Image canvas;
};

// Collects what the editor invalidates, as a window's peer would: JUCE hands every repaint
// request to a component's cached image on its way to the peer. (Painting the editor
// directly does not use it.)
struct RepaintCollector : juce::CachedComponentImage
{
    explicit RepaintCollector (juce::Component& c) : component (c) {}
    void paint (juce::Graphics&) override {}
    bool invalidateAll() override
    {
        areas.add (component.getLocalBounds());
        return true;
    }
    bool invalidate (const juce::Rectangle<int>& area) override
    {
        areas.add (area);
        return true;
    }
    void releaseResources() override {}

    juce::Component& component;
    juce::RectangleList<int> areas;
};

void editorFullPaint (benchmark::State& state)
{
    EditorFixture f ((int) state.range (0));

    for (auto _ : state)
    {
        juce::Graphics g (f.canvas);
        f.editor->paintEntireComponent (g, true);
        benchmark::DoNotOptimize (f.canvas.getPixelAt (0, 0));
    }
}

void editorFullPaintUncached (benchmark::State& state)
{
    EditorFixture f ((int) state.range (0));

    for (auto _ : state)
    {
        f.editor->sendLookAndFeelChange();
        juce::Graphics g (f.canvas);
        f.editor->paintEntireComponent (g, true);
        benchmark::DoNotOptimize (f.canvas.getPixelAt (0, 0));
    }
}

void editorMeterUpdate (benchmark::State& state)
{
    EditorFixture f ((int) state.range (0), (int) state.range (1));

    f.editor->setVisible (true); // (no window: it only lets repaint requests through)
    auto* collector = new RepaintCollector (*f.editor);
    f.editor->setCachedComponentImage (collector); // owned by the editor from here on

    f.editor->timerCallback(); // the one-off full repaint of the first tick is not part of this
    f.editor->paintEntireComponent (*f.context(), true);

    bool high = false;
    juce::int64 pixels = 0;

    for (auto _ : state)
    {
        // Readings that move well past the repaint threshold on both meters every tick.
        high = ! high;
        f.processor.inputLevelLeft = high ? 0.6f : 0.3f;
        f.processor.outputLevelRight = high ? 0.5f : 0.25f;
        collector->areas.clear();
        f.editor->timerCallback();

        const auto g = f.context();
        g->reduceClipRegion (collector->areas);
        f.editor->paintEntireComponent (*g, true);
        benchmark::DoNotOptimize (f.canvas.getPixelAt (400, 100));

        for (const auto& r : collector->areas)
            pixels += r.getWidth() * r.getHeight() * f.scale * f.scale;
    }

    state.counters["px"] = benchmark::Counter ((double) pixels, benchmark::Counter::kAvgIterations);
    f.editor->setCachedComponentImage (nullptr);
}

void editorWindowCopy (benchmark::State& state)
{
    EditorFixture f ((int) state.range (0));
    const auto window = f.editor->createComponentSnapshot (f.editor->getLocalBounds(), true, 1.0f);

    for (auto _ : state)
    {
        juce::Graphics g (f.canvas);
        g.drawImageAt (window, 0, 0);
        benchmark::DoNotOptimize (f.canvas.getPixelAt (0, 0));
    }
}

void editorMeterCopy (benchmark::State& state)
{
    EditorFixture f ((int) state.range (0), (int) state.range (1));
    const auto window = f.editor->createComponentSnapshot (f.editor->getLocalBounds(), true, (float) f.scale);

    std::vector<std::pair<juce::Image, juce::Point<int>>> pieces;
    for (const auto& r : f.meterAreas())
        pieces.emplace_back (window.getClippedImage (r * f.scale), r.getPosition() * f.scale);

    for (auto _ : state)
    {
        juce::Graphics g (f.canvas);
        for (const auto& [piece, at] : pieces)
            g.drawImageAt (piece, at.x, at.y);
        benchmark::DoNotOptimize (f.canvas.getPixelAt (400, 100));
    }
}

// A window opened in a process that has decoded nothing yet, painted once at the display
// scale; with everyCataloguePicture, every catalogue picture is decoded first.
void openInFreshProcess (benchmark::State& state, int width, int scale, bool everyCataloguePicture)
{
    const juce::ScopedJuceInitialiser_GUI runtime;

    for (auto _ : state)
    {
        state.PauseTiming();
        tavo::editorArtwork::discardDecodedPictures();
        state.ResumeTiming();

        if (everyCataloguePicture)
        {
            tavo::editorArtwork::loadAll();
            for (const auto& name : tavo::editorArtwork::resourceNames())
                benchmark::DoNotOptimize (tavo::editorArtwork::getImage (name).getPixelAt (0, 0));
        }

        EditorFixture f (width, scale);
        f.editor->paintEntireComponent (*f.context(), true);
        benchmark::DoNotOptimize (f.canvas.getPixelAt (0, 0));
        state.counters["MB"] = (double) tavo::editorArtwork::decodedPictureBytes() / 1.0e6;
    }
}

void editorOpen (benchmark::State& state)
{
    openInFreshProcess (state, (int) state.range (0), (int) state.range (1), false);
}

void editorOpenAllDecoded (benchmark::State& state)
{
    openInFreshProcess (state, (int) state.range (0), 1, true);
}
} // namespace

BENCHMARK (editorOpenAllDecoded)->Arg (1224)->Unit (benchmark::kMillisecond);
BENCHMARK (editorOpen)->Args ({ 1224, 1 })->Args ({ 1224, 2 })->Args ({ 1536, 2 })->Unit (benchmark::kMillisecond);
BENCHMARK (editorFullPaint)->Arg (1536)->Arg (1224)->Unit (benchmark::kMillisecond);
BENCHMARK (editorFullPaintUncached)->Arg (1536)->Arg (1224)->Unit (benchmark::kMillisecond);
BENCHMARK (editorWindowCopy)->Arg (1536)->Arg (1224)->Unit (benchmark::kMillisecond);
BENCHMARK (editorMeterUpdate)->Args ({ 1536, 1 })->Args ({ 1224, 1 })->Args ({ 1224, 2 })->Args ({ 1536, 2 })->Unit (benchmark::kMillisecond);
BENCHMARK (editorMeterCopy)->Args ({ 1536, 1 })->Args ({ 1224, 1 })->Args ({ 1224, 2 })->Args ({ 1536, 2 })->Unit (benchmark::kMillisecond);
