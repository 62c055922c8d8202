#pragma once

#include <juce_core/juce_core.h>

namespace varnock
{

// Replaces a file's contents as a whole: the bytes go to a hidden temporary file beside it, which is
// moved over the target only when every byte reached the disk. A full disk or any other failure
// leaves the old file exactly as it was and returns false. (The framework's own stream does not
// report a short final write, so the written size is checked as well.)
bool replaceFileAtomically(const juce::File& target, const void* data, size_t size);
bool replaceFileAtomically(const juce::File& target, const juce::String& utf8Text);

// A fresh name for the temporary file that becomes the target: hidden, in the target's folder (so the
// final move is a rename) and ending in ".tmp", so that nothing that lists presets or audio takes it
// for one, neither during a save nor when a crash left it behind.
juce::File temporaryFileFor(const juce::File& target);

} // namespace varnock
