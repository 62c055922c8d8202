#pragma once

#include "engine/ParameterTable.h"

#include <juce_core/juce_core.h>

#include <optional>

// The renderer's reading of parameter values from the command line, shared by the parser (which refuses
// a bad value before anything runs) and the render (which applies the values to the processor).
namespace varnock::render
{

// The parameter with this id, or null.
const ParameterSpec* findSpec(const juce::String& id);

// A plain parameter value from the command line: a number in range; switches also take on/off, OVX also
// its choice texts. Nothing, with the reason in error, when the text is none of those.
std::optional<float> parseValue(const ParameterSpec& row, const juce::String& text, juce::String& error);

} // namespace varnock::render
