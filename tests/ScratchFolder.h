#pragma once

#include <juce_core/juce_core.h>

// A fresh, uniquely named folder for one test (test processes run in parallel), removed when the test
// ends, also when an assertion ends it early.
struct ScratchFolder
{
    juce::File dir = juce::File::getSpecialLocation(juce::File::tempDirectory)
                         .getChildFile("varnock-test-" + juce::Uuid().toString());
    ScratchFolder() { dir.createDirectory(); }
    ~ScratchFolder() { dir.deleteRecursively(); }
    juce::File operator/(const char* name) const { return dir.getChildFile(name); }
};
