#pragma once

// Runs the message loop for a while from a test or a tool, the way a host's own event loop would.
// The plug-in is built without nested modal loops, so the framework's own helper for this is not
// compiled in; this is its Linux body, on the framework's dispatch function.

#include <juce_events/juce_events.h>

namespace juce
{
bool dispatchNextMessageOnSystemQueue(bool returnIfNoPendingMessages);
}

namespace varnock
{
inline void runMessageLoopFor(int milliseconds)
{
    const auto end = juce::Time::currentTimeMillis() + milliseconds;
    do
    {
        if (!juce::dispatchNextMessageOnSystemQueue(true))
            juce::Thread::sleep(1);
    } while (juce::Time::currentTimeMillis() < end);

    // Whatever was posted before the time ran out is delivered too, however little of that time a busy
    // machine gave this thread (bounded: a message may post another).
    for (int i = 0; i < 1000 && juce::dispatchNextMessageOnSystemQueue(true); ++i)
    {
    }
}
} // namespace varnock
