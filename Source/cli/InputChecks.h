#pragma once

#include <juce_core/juce_core.h>

// What the renderer checks of its input and output files before it touches them.
namespace varnock::render
{

// Whether the two name the same file (also through links).
bool sameFile(const juce::File& a, const juce::File& b);

// Not a folder, FIFO or device: opening a FIFO blocks until something writes to it, and replacing a
// folder or device with the rendered file destroys it.
bool isRegularFile(const juce::File& f);

// False for an AIFF file whose marker or comment counts cannot fit their chunks (the framework's reader
// would take them on trust and read far past them).
bool aiffCountsFitTheirChunks(const juce::File& f);

// Whether a file really holds the first `frames` frames (a header cannot tell a file cut short).
bool holdsFrames(const juce::File& f, const juce::String& formatName, juce::int64 frames);

} // namespace varnock::render
