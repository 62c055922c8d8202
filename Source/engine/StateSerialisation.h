#pragma once

#include "engine/ParameterTable.h"

#include <juce_data_structures/juce_data_structures.h>

#include <array>

#include <optional>

namespace varnock
{

// True when the bytes begin with one complete value tree in the framework's binary form, every count and
// length inside it fitting in the data (bytes after the tree are allowed). The framework's reader trusts the
// counts it reads, so damaged data can make it allocate gigabytes or hand back a half-read tree; this check
// runs first so that such data is refused instead.
bool isWellFormedBinaryTree(const void* data, size_t size);

// The number a stored parameter value holds, or nothing when it is not a finite number ("nan", "abc", "",
// a missing value).
std::optional<float> finiteNumber(const juce::var& value);

// False when XML text nests elements deeper than maxDepth. Run before the framework's parser, which
// recurses once per level and would run out of stack on a hostile file.
bool xmlNestingWithin(const juce::String& text, int maxDepth);

// False when a processing instruction ("<?...?>") follows the start of the first element. The framework's
// parser, meeting one inside an element before text, steps back and forth over it for ever.
bool xmlInstructionsOnlyBeforeRoot(const juce::String& text);

// The tree held by the bytes, or an invalid tree when they are not a well-formed binary tree.
juce::ValueTree readBinaryTree(const void* data, size_t size);

// A tree about to become the state, completed: of the given type, this version's version property, the
// source's other root properties, and one PARAM child per parameter in the order a fresh state holds them.
// A child's value is taken when it is a finite number; one that is not keeps the parameter's present value
// (current), as does a missing child unless missingTakesDefault gives it its default.
juce::ValueTree completeState(const juce::ValueTree& source, const juce::Identifier& type,
                              const char* versionProperty, int version, bool missingTakesDefault,
                              const std::array<float, numParameters>& current);

} // namespace varnock
