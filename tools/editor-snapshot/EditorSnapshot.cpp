// SPDX-FileCopyrightText: 2026 Tavo Audio
// SPDX-License-Identifier: GPL-3.0-or-later
// Renders the plug-in window off screen into a PNG.
//
//   tavo-editor-snapshot [options] -o out.png
//     --size WxH          window size in pixels (default 1224x194, the opening size; any size
//                         is accepted, the editor's resize limits are not applied)
//     --scale F           pixel scale of the snapshot, e.g. 2 for a high-density picture
//     --input DB          input trim in dB      (default 0)
//     --output DB         output trim in dB     (default 0)
//     --oversampling N    switch position 0..4  (default 2)
//     --power on|off      power switch          (default on)
//     --in-level L[,R]    input meter levels, linear (1.0 = full scale)
//     --out-level L[,R]   output meter levels, linear
//     --missing NAMES     comma-separated resource names to treat as missing, e.g.
//                         lamp_ring_filmstrip_png,cap_knob_png; "all" removes every picture
//     --crop X,Y,W,H      render only this part of the window (window pixels), e.g. with
//                         --scale 4 to inspect the alignment of a needle or a pointer
//     --no-resizer        hide the resize corner
//     --catalogue-only    draw every part from its catalogue picture, never from a denser
//                         version (the window as it was drawn before the dense set)
//     --report-density    print, for every picture drawn, how much it was enlarged on the
//                         device (1.00 = one source pixel per device pixel)
//     --list-artwork      print the resource names with their sizes and exit

#include "EditorArtwork.h"
#include "PluginEditor.h"
#include "PluginProcessor.h"

#include <iomanip>
#include <iostream>
#include <map>

namespace
{
int fail (const juce::String& message)
{
    std::cerr << "tavo-editor-snapshot: " << message << std::endl;
    return 1;
}

bool setParameter (TavoSchematicPluginAudioProcessor& processor, const juce::String& id, float value)
{
    auto* parameter = processor.parameterState.getParameter (id);
    if (parameter == nullptr)
        return false;

    parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
    return true;
}

void parseLevels (const juce::String& text, std::atomic<float>& left, std::atomic<float>& right)
{
    const auto parts = juce::StringArray::fromTokens (text, ",", {});
    left = parts[0].getFloatValue();
    right = parts.size() > 1 ? parts[1].getFloatValue() : parts[0].getFloatValue();
}
} // namespace

int main (int argc, char* argv[])
{
    const juce::ScopedJuceInitialiser_GUI gui;

    juce::StringArray args;
    for (int i = 1; i < argc; ++i)
        args.add (juce::CharPointer_UTF8 (argv[i]));

    const auto valueOf = [&args] (const juce::String& option) -> juce::String
    {
        const auto index = args.indexOf (option);
        return (index >= 0 && index + 1 < args.size()) ? args[index + 1] : juce::String();
    };

    if (args.contains ("--help") || args.contains ("-h"))
    {
        std::cout << "usage: tavo-editor-snapshot [--size WxH] [--scale F] [--input DB] [--output DB]\n"
                     "       [--oversampling 0..4] [--power on|off] [--in-level L[,R]] [--out-level L[,R]]\n"
                     "       [--missing name,...|all] [--crop X,Y,W,H] [--no-resizer] [--catalogue-only]\n"
                     "       [--report-density] [--list-artwork] -o out.png\n";
        return 0;
    }

    if (args.contains ("--list-artwork"))
    {
        tavo::editorArtwork::loadAll();
        for (const auto& name : tavo::editorArtwork::resourceNames())
        {
            const auto image = tavo::editorArtwork::getImage (name);
            std::cout << name << ": "
                      << (image.isValid() ? juce::String (image.getWidth()) + " x " + juce::String (image.getHeight())
                                                + (image.hasAlphaChannel() ? " ARGB" : " RGB")
                                          : juce::String ("missing"))
                      << "\n";
        }
        for (const auto& version : tavo::editorArtwork::denseVersions())
        {
            const auto image = tavo::editorArtwork::getDenseImage (version.resourceName);
            std::cout << version.resourceName << ": "
                      << (image.isValid() ? juce::String (image.getWidth()) + " x " + juce::String (image.getHeight())
                                          : juce::String ("missing"))
                      << " (" << version.density << " x " << version.catalogueName << ")\n";
        }
        return 0;
    }

    const auto outputPath = valueOf ("-o");
    if (outputPath.isEmpty())
        return fail ("no output file given (-o out.png)");

    int width = 1224, height = 194;
    if (const auto size = valueOf ("--size"); size.isNotEmpty())
    {
        width = size.upToFirstOccurrenceOf ("x", false, true).getIntValue();
        height = size.fromFirstOccurrenceOf ("x", false, true).getIntValue();
        if (width <= 0 || height <= 0)
            return fail ("bad --size " + size);
    }

    const auto scale = valueOf ("--scale").isNotEmpty() ? valueOf ("--scale").getFloatValue() : 1.0f;
    if (! (scale > 0.0f))
        return fail ("bad --scale");

    TavoSchematicPluginAudioProcessor processor;
    TavoSchematicPluginAudioProcessorEditor editor (processor);

    if (const auto missing = valueOf ("--missing"); missing.isNotEmpty())
    {
        const auto names = missing == "all" ? tavo::editorArtwork::resourceNames()
                                            : juce::StringArray::fromTokens (missing, ",", {});
        for (const auto& name : names)
            if (! tavo::editorArtwork::setImage (name.trim(), {}))
                return fail ("unknown resource name " + name);
    }

    // Copies of the pictures are not the embedded ones, which alone have denser versions.
    if (args.contains ("--catalogue-only"))
        for (const auto& name : tavo::editorArtwork::resourceNames())
            if (const auto image = tavo::editorArtwork::getImage (name); image.isValid())
                tavo::editorArtwork::setImage (name, image.createCopy());

    bool ok = true;
    if (const auto v = valueOf ("--input"); v.isNotEmpty())
        ok &= setParameter (processor, "input", v.getFloatValue());
    if (const auto v = valueOf ("--output"); v.isNotEmpty())
        ok &= setParameter (processor, "output", v.getFloatValue());
    if (const auto v = valueOf ("--oversampling"); v.isNotEmpty())
        ok &= setParameter (processor, "oversampling", (float) v.getIntValue());
    if (const auto v = valueOf ("--power"); v.isNotEmpty())
        ok &= setParameter (processor, "power", v == "on" ? 1.0f : 0.0f);
    if (! ok)
        return fail ("the processor lacks a parameter");

    if (const auto v = valueOf ("--in-level"); v.isNotEmpty())
        parseLevels (v, processor.inputLevelLeft, processor.inputLevelRight);
    if (const auto v = valueOf ("--out-level"); v.isNotEmpty())
        parseLevels (v, processor.outputLevelLeft, processor.outputLevelRight);

    editor.setSize (width, height);
    editor.timerCallback(); // hands the levels to the meters, as the 33 ms timer would

    if (args.contains ("--no-resizer"))
        for (auto* child : editor.getChildren())
            if (dynamic_cast<juce::ResizableCornerComponent*> (child) != nullptr)
                child->setVisible (false);

    auto area = editor.getLocalBounds();
    if (const auto crop = valueOf ("--crop"); crop.isNotEmpty())
    {
        const auto v = juce::StringArray::fromTokens (crop, ",", {});
        if (v.size() != 4)
            return fail ("bad --crop " + crop);
        area = area.getIntersection ({ v[0].getIntValue(), v[1].getIntValue(), v[2].getIntValue(), v[3].getIntValue() });
        if (area.isEmpty())
            return fail ("--crop lies outside the window");
    }

    std::map<juce::String, float> enlargement;
    if (args.contains ("--report-density"))
        tavo::editorArtwork::setDrawObserver ([&enlargement] (const char* name, float, float upscale)
                                              {
                                                  auto& worst = enlargement[name];
                                                  worst = std::max (worst, upscale);
                                              });

    const auto image = editor.createComponentSnapshot (area, true, scale);
    tavo::editorArtwork::setDrawObserver (nullptr);

    for (const auto& [name, upscale] : enlargement)
        std::cout << std::left << std::setw (36) << name << std::right << std::fixed << std::setprecision (2) << upscale << "\n";

    juce::File file (juce::File::getCurrentWorkingDirectory().getChildFile (outputPath));
    file.deleteFile();
    juce::FileOutputStream stream (file);
    if (! stream.openedOk() || ! juce::PNGImageFormat().writeImageToStream (image, stream))
        return fail ("cannot write " + file.getFullPathName());

    std::cout << "wrote " << file.getFullPathName() << " (" << image.getWidth() << " x " << image.getHeight() << ")\n";
    return 0;
}
