#pragma once

#include <juce_core/juce_core.h>

// The renderer's temporary output files: a render writes beside its output under a hidden name and
// moves the finished file into place, so a failed or killed render never leaves a half-written OUT.
namespace varnock::render
{

// The hidden file a render writes before it becomes OUT: ".OUT.<process id>.<random>.tmp" beside OUT.
juce::File temporaryOutputFor(const juce::File& output);

// Removes temporary files of earlier renders into OUT that were left behind (killed, crashed, powered
// off): those whose process is gone, and those of the form without a process id. A render still running
// into the same OUT keeps its file. Returns how many were removed.
int removeStaleTemporaryFiles(const juce::File& output);

} // namespace varnock::render
