// One fuzzer: libFuzzer's entry points around one of the shared entries, chosen when it is compiled.

#include "FuzzEntries.h"

#include <juce_events/juce_events.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace
{
const varnock::fuzz::Entry& thisEntry()
{
    static const auto* entry = []
    {
        for (const auto& e : varnock::fuzz::entries)
            if (std::strcmp(e.name, VARNOCK_FUZZ_ENTRY) == 0)
                return &e;
        std::abort();
    }();
    return *entry;
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // The parameter state runs the framework's timers and messages, which need the message manager.
    // Kept for the whole run: the fuzzer ends the process without unwinding.
    static auto* framework = new juce::ScopedJuceInitialiser_GUI();
    (void)framework;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const auto problem = thisEntry().run(data, size);
    if (!problem.empty())
    {
        // A broken promise counts as a crash, so the fuzzer keeps the input.
        std::fprintf(stderr, "%s: %s\n", VARNOCK_FUZZ_ENTRY, problem.c_str());
        std::abort();
    }
    return 0;
}
