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

// The texts the editor paints on the panel: labels, and the ATK switch's two letters in the smaller
// face of the value texts.
struct PanelText
{
    const char* text;
    Box area;
    bool inValueFont = false;
};

inline constexpr std::array<PanelText, 10> labelTexts{{
    {"HP", {70, 207, 60, 30}},
    {"LP", {85, 347, 60, 30}},
    {"HP", {974, 207, 60, 30}},
    {"LP", {949, 347, 60, 30}},
    {"MIX", {461, 252, 60, 30}},
    {"OUT", {578, 252, 60, 30}},
    {"DRIVE", {317, 404, 80, 30}},
    {"ATK", {739, 379, 60, 30}},
    {"F", {713, 413, 30, 18}, true},
    {"S", {785, 413, 30, 18}, true},
}};

// Value texts, in the order preHp, preLp, postHp, postLp, mix, output.
inline constexpr std::array<Box, 6> valueAreas{{
    {62, 239, 80, 18},
    {71, 377, 80, 18},
    {961, 239, 80, 18},
    {952, 377, 80, 18},
    {451, 282, 80, 18},
    {568, 282, 80, 18},
}};

inline constexpr Box crustTitle{276, 124, 150, 30}, smashTitle{672, 124, 150, 30},
    phaseTitle{530, 300, 40, 18};

// The CRUST and SMASH title plates of the panel art: 136 x 34 design units from y = 122.
inline constexpr int titlePlateTop = 122, valuePopupWidth = 140, valuePopupHeight = 34;

} // namespace varnock::layout
