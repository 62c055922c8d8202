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

} // namespace varnock
