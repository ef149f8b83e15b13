#pragma once

#include <juce_graphics/juce_graphics.h>

namespace tavo
{
// The default sans-serif face at a height and style ("Plain" or "Bold"). JUCE 8 builds fonts
// from FontOptions and deprecates the old constructors; JUCE 7 has only the latter.
inline juce::Font makeFont (float height, bool bold)
{
#if JUCE_MAJOR_VERSION >= 8
    return juce::Font (juce::FontOptions (height, bold ? juce::Font::bold : juce::Font::plain)
                           .withStyle (bold ? "Bold" : "Plain"));
#else
    return juce::Font (height, bold ? juce::Font::bold : juce::Font::plain);
#endif
}
} // namespace tavo
