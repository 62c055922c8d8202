#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

// The places outside data enters the plug-in and the renderer, each as one function that takes one input
// of raw bytes. The fuzzers call them with generated inputs; the test run replays every stored input
// (seeds and everything that ever failed) through the very same functions.
//
// Each returns "" when the code kept its promises for the input, or what it broke. A crash or a hang is
// found by the caller (the fuzzer's own detection, or the test run's).
namespace varnock::fuzz
{

// The host hands the plug-in a saved state: setStateInformation, then audio, and the state saved again
// must restore to itself.
std::string hostState(const uint8_t* data, size_t size);

// A preset file (XML or binary) loaded by name: a refused file changes nothing; a loaded one leaves every
// parameter in its range and the audio finite.
std::string presetFile(const uint8_t* data, size_t size);

// The favourites list as another program may have left it: read, hearts toggled on and off, and the
// browser's Favorites built from it.
std::string favourites(const uint8_t* data, size_t size);

// A folder tree of presets, folders, links and stray files built from the input, then walked as the
// browser and NEXT/PREV walk it.
std::string catalogue(const uint8_t* data, size_t size);

// The renderer's command line: arguments separated by NUL bytes.
std::string renderArguments(const uint8_t* data, size_t size);

// The renderer's input audio: the first byte picks the input's file type and the output's form, the
// rest is the input file.
std::string renderAudio(const uint8_t* data, size_t size);

struct Entry
{
    const char* name; // also the name of the fuzzer and of its folders of stored inputs
    std::string (*run)(const uint8_t*, size_t);
};

inline constexpr std::array<Entry, 6> entries{{
    {"host-state", hostState},
    {"preset-file", presetFile},
    {"favourites", favourites},
    {"catalogue", catalogue},
    {"render-arguments", renderArguments},
    {"render-audio", renderAudio},
}};

} // namespace varnock::fuzz
