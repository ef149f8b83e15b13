// Cost of drawing the plug-in window with the software renderer, in ms per frame:
//   editorFullPaint/W       the whole window at width W (1536 x 244 and the opening 1224 x 194)
//   editorMeterUpdate/W     one timer tick that moves both needles, followed by what the
//                           window then repaints: both meters and the faceplate under them
// The argument is the window width; the height keeps the 1536:244 proportions.

#include <benchmark/benchmark.h>

#include "EditorArtwork.h"
#include "PluginEditor.h"
#include "PluginProcessor.h"

namespace
{
struct EditorFixture
{
    explicit EditorFixture (int width)
    {
        editor = std::make_unique<TavoSchematicPluginAudioProcessorEditor> (processor);
        editor->setSize (width, juce::roundToInt (width * 244.0 / 1536.0));
        editor->stopTimer(); // the benchmark drives the ticks itself
        canvas = juce::Image (juce::Image::ARGB, editor->getWidth(), editor->getHeight(), true, juce::SoftwareImageType());
    }

    // Started and shut down with each benchmark: a runtime left to static destruction would
    // outlive some of JUCE's own statics.
    const juce::ScopedJuceInitialiser_GUI runtime;
    TavoSchematicPluginAudioProcessor processor;
    std::unique_ptr<TavoSchematicPluginAudioProcessorEditor> editor;
    juce::Image canvas;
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

void editorMeterUpdate (benchmark::State& state)
{
    EditorFixture f ((int) state.range (0));

    juce::RectangleList<int> meterAreas;
    meterAreas.add (f.editor->getChildComponent (2)->getBounds());
    meterAreas.add (f.editor->getChildComponent (3)->getBounds());

    f.editor->timerCallback(); // the one-off full repaint of the first tick is not part of this
    bool high = false;

    for (auto _ : state)
    {
        // Readings that move well past the repaint threshold on both meters every tick.
        high = ! high;
        f.processor.inputLevelLeft = high ? 0.6f : 0.3f;
        f.processor.outputLevelRight = high ? 0.5f : 0.25f;
        f.editor->timerCallback();

        // What the window's peer does with the two invalidated meter rectangles.
        juce::Graphics g (f.canvas);
        g.reduceClipRegion (meterAreas);
        f.editor->paintEntireComponent (g, true);
        benchmark::DoNotOptimize (f.canvas.getPixelAt (400, 100));
    }
}
} // namespace

// Decoding every embedded picture: the editor's main start-up cost, paid once per opening.
void editorArtworkDecode (benchmark::State& state)
{
    for (auto _ : state)
        tavo::editorArtwork::loadAll();
}

BENCHMARK (editorArtworkDecode)->Unit (benchmark::kMillisecond);
BENCHMARK (editorFullPaint)->Arg (1536)->Arg (1224)->Unit (benchmark::kMillisecond);
BENCHMARK (editorMeterUpdate)->Arg (1536)->Arg (1224)->Unit (benchmark::kMillisecond);
