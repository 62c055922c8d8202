#pragma once

#include <juce_graphics/juce_graphics.h>

namespace varnock
{

// Every font of the window comes from here: the default sans-serif face at a height and style, with
// an optional extra kerning factor. One place to change when the framework's font API moves.
inline juce::Font makeFont(float height, int styleFlags = juce::Font::plain, float extraKerning = 0.0f)
{
    juce::Font f(height, styleFlags);
    return extraKerning != 0.0f ? f.withExtraKerningFactor(extraKerning) : f;
}

} // namespace varnock
