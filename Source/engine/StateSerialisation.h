#pragma once

#include <juce_data_structures/juce_data_structures.h>

namespace varnock
{

// True when the bytes hold exactly one value tree in the framework's binary form, every count and
// length inside it fitting in the data and nothing left over. The framework's reader trusts the counts
// it reads, so damaged data can make it allocate gigabytes or hand back a half-read tree; this check
// runs first so that such data is refused instead.
bool isWellFormedBinaryTree(const void* data, size_t size);

// The tree held by the bytes, or an invalid tree when they are not a well-formed binary tree.
juce::ValueTree readBinaryTree(const void* data, size_t size);

} // namespace varnock
