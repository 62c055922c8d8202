#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>

namespace varnock
{

// Index of every parameter in host order. Stored data, undo snapshots and the host all depend on this order.
enum ParamIndex : int
{
    pCrust = 0,    // knob1
    pSmash,        // knob2
    pPreLoCut,     // knob3
    pPreHiCut,     // knob4
    pPostLoCut,    // knob5
    pPostHiCut,    // knob6
    pMix,          // knob7
    pOutput,       // knob8
    pAttackFast,   // AttacK power
    pPower,        // poweR power
    pPhase,        // phasE power
    pTypeA,        // TypeA power
    pTypeB,        // TypeB power
    pTypeC,        // TypeC power
    pTypeD,        // TypeD power
    pAutoGain,     // autoGain
    pOversampling, // os
    numParameters
};

enum class ParamKind
{
    floating,
    toggle,
    choice
};

// One row per parameter: the single description the layout, the raw-value pointers and any id list are built
// from.
struct ParameterSpec
{
    const char* id;
    const char* name;
    ParamKind kind;
    float start, end, step, skew;
    float defaultValue; // plain value; a toggle as 0/1, the choice as its index
    const char* label;
};

inline constexpr std::array<ParameterSpec, numParameters> parameterTable{{
    {"knob1", "Crust (dB)", ParamKind::floating, -24.0f, 10.0f, 0.1f, 1.0f, -11.0f, "Crust"},
    {"knob2", "Smash", ParamKind::floating, 0.0f, 25.0f, 0.0001f, 1.0f, 0.0f, "Smash"},
    {"knob3", "Pre LoCut (Hz)", ParamKind::floating, 20.0f, 500.0f, 0.1f, 1.0f, 20.0f, "Pre LoCut"},
    {"knob4", "Pre HiCut (Hz)", ParamKind::floating, 3000.0f, 20000.0f, 0.1f, 1.0f, 20000.0f, "Pre HiCut"},
    {"knob5", "Post LoCut (Hz)", ParamKind::floating, 20.0f, 800.0f, 0.1f, 0.2f, 20.0f, "Post LoCut"},
    {"knob6", "Post HiCut (Hz)", ParamKind::floating, 1000.0f, 20000.0f, 0.1f, 0.2f, 20000.0f, "Post HiCut"},
    {"knob7", "Dry/Wet (%)", ParamKind::floating, 0.0f, 100.0f, 0.1f, 1.0f, 100.0f, "Dry/Wet"},
    {"knob8", "Output (dB)", ParamKind::floating, -12.0f, 12.0f, 0.1f, 1.0f, 0.0f, "Output"},
    {"AttacK power", "Attack Mode", ParamKind::toggle, 0.0f, 1.0f, 1.0f, 1.0f, 1.0f, "Attack Mode"},
    {"poweR power", "Power", ParamKind::toggle, 0.0f, 1.0f, 1.0f, 1.0f, 1.0f, "Power"},
    {"phasE power", "Phase Invert", ParamKind::toggle, 0.0f, 1.0f, 1.0f, 1.0f, 0.0f, "Phase Invert"},
    {"TypeA power", "Type I (Clean)", ParamKind::toggle, 0.0f, 1.0f, 1.0f, 1.0f, 1.0f, "Type I"},
    {"TypeB power", "Type II (Mild)", ParamKind::toggle, 0.0f, 1.0f, 1.0f, 1.0f, 0.0f, "Type II"},
    {"TypeC power", "Type III (Medium)", ParamKind::toggle, 0.0f, 1.0f, 1.0f, 1.0f, 0.0f, "Type III"},
    {"TypeD power", "Type IV (Heavy)", ParamKind::toggle, 0.0f, 1.0f, 1.0f, 1.0f, 0.0f, "Type IV"},
    {"autoGain", "Auto Gain", ParamKind::toggle, 0.0f, 1.0f, 1.0f, 1.0f, 1.0f, "Auto Gain"},
    {"os", "Oversampling", ParamKind::choice, 0.0f, 3.0f, 1.0f, 1.0f, 0.0f, ""},
}};

inline juce::String paramId(ParamIndex index)
{
    return parameterTable[(size_t)index].id;
}

// Sets a parameter to a plain value through the host-notifying path (clamped and snapped to its range).
void setPlainValue(juce::AudioProcessorValueTreeState& state, const juce::String& id, float plainValue);

// The OVX choice texts, in index order.
juce::StringArray makeOversamplingChoices();

// Builds the framework parameter object that a row describes. The choice row takes its texts from osChoices.
std::unique_ptr<juce::RangedAudioParameter> createParameter(const ParameterSpec& row,
                                                            const juce::StringArray& osChoices);

} // namespace varnock
