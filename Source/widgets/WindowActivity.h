#pragma once

#include <cstdint>

namespace varnock
{
// What an open window has done since it opened, counted on the message thread: ticks of the timers
// that follow the audio, the repaints those ticks asked for, and frames painted. The benchmark of the
// window's own cost reports them, and the tests see through them whether the displays still follow.
struct WindowActivity
{
    std::uint64_t ticks = 0;
    std::uint64_t repaintsAsked = 0;
    std::uint64_t framesPainted = 0;
};
} // namespace varnock
