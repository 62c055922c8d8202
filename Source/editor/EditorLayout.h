#pragma once

#include <juce_graphics/juce_graphics.h>

#include <array>

// Where everything sits on the window, in design units (the 1100 x 522 design the editor scales): the one
// layout the editor places its children by, the knob looks size their film-strip frames by, and the art
// generator draws the panel and its strips for.
namespace varnock::layout
{

// A design rectangle; constexpr, so a look can take a frame size from it at compile time.
struct Box
{
    int x, y, width, height;
    operator juce::Rectangle<int>() const noexcept { return {x, y, width, height}; }
    juce::Rectangle<float> toFloat() const noexcept { return juce::Rectangle<int>(*this).toFloat(); }
};

// The knobs. MIX's box is a pixel larger than OUTPUT's; both draw the same small knob's frames.
inline constexpr Box crust{260, 175, 182, 175}, smash{657, 172, 180, 179}, preHp{139, 194, 79, 77},
    preLp{163, 331, 80, 81}, postLp{855, 333, 80, 79}, postHp{881, 192, 80, 78}, mix{463, 309, 54, 55},
    output{580, 309, 53, 54};

inline constexpr Box needle{521, 100, 56, 56}, presetSelector{318, 20, 220, 38}, heart{276, 20, 38, 38};
inline constexpr Box prev{542, 20, 38, 38}, next{584, 20, 38, 38}, save{626, 20, 38, 38},
    remove{668, 20, 38, 38};
inline constexpr Box buttonA{744, 20, 38, 38}, buttonB{786, 20, 38, 38}, undo{190, 20, 38, 38},
    redo{230, 20, 38, 38};
inline constexpr Box logo{15, 20, 42, 38}, meter{62, 20, 120, 38};
inline constexpr Box attack{739, 412, 57, 32}, bypass{922, 480, 100, 30}, phase{534, 321, 30, 19};
inline constexpr std::array<Box, 4> types{
    {{404, 378, 60, 59}, {480, 375, 61, 61}, {557, 375, 62, 62}, {636, 376, 62, 62}}};
inline constexpr Box oversampling{881, 20, 88, 38}, autoGain{975, 20, 48, 38};
inline constexpr Box statusLine{124, 480, 840, 30}, hintSwitch{86, 480, 30, 30};
inline constexpr Box ovxLabel{839, 20, 42, 38};

} // namespace varnock::layout
