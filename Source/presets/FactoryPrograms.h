#pragma once

#include <juce_core/juce_core.h>

namespace varnock
{

// A factory preset compiled into the plug-in: its category folder, its name and the text of its file.
struct FactoryProgram
{
    const char* category;
    const char* name;
    const char* xml;
};

// The factory presets, in the order of the window's flat list (generated from presets/ by
// cmake/FactoryPrograms.cmake). A host lists them as the plug-in's programs.
extern const FactoryProgram factoryProgramTable[];
extern const int numFactoryPrograms;

// A program's name in a host's flat list: the category, then the preset's name as the window shows it.
inline juce::String programName(const FactoryProgram& program)
{
    return juce::String(program.category) + ": " + juce::String::fromUTF8(program.name);
}

} // namespace varnock
