/*
 * Turns parameter table rows into JUCE parameter objects and sets their plain values at run time.
 * Numeric ranges and defaults come from the rows, while the choice texts are passed in by the
 * caller.
 */
#include "engine/ParameterTable.h"

namespace varnock
{

void setPlainValue(juce::AudioProcessorValueTreeState& state, const juce::String& id, float plainValue)
{
    // The id must belong to a parameter registered in this state; the assertion checks that in
    // debug builds only.
    auto* param = state.getParameter(id);
    jassert(param != nullptr);
    // The host works in normalised values: for knob8, spanning -12 to 12, a plain 0 is sent as
    // 0.5.
    param->setValueNotifyingHost(param->convertTo0to1(plainValue));
}

juce::StringArray makeOversamplingChoices()
{
    // Index n means a factor of 2^n, so the order matters: index 3 is 8x.
    return {"off", "2x", "4x", "8x"};
}

std::unique_ptr<juce::RangedAudioParameter> createParameter(const ParameterSpec& row,
                                                            const juce::StringArray& osChoices)
{
    const juce::ParameterID id{row.id, 0};

    switch (row.kind)
    {
    case ParamKind::floating:
        return std::make_unique<juce::AudioParameterFloat>(
            id, row.name, juce::NormalisableRange<float>(row.start, row.end, row.step, row.skew),
            row.defaultValue,
            juce::AudioParameterFloatAttributes().withLabel(row.label).withCategory(
                juce::AudioProcessorParameter::genericParameter));

    case ParamKind::toggle:
        // The table holds toggles as floats, so 1.0 becomes true and 0.0 false.
        return std::make_unique<juce::AudioParameterBool>(
            id, row.name, row.defaultValue > 0.5f,
            juce::AudioParameterBoolAttributes().withLabel(row.label).withCategory(
                juce::AudioProcessorParameter::genericParameter));

    case ParamKind::choice:
        return std::make_unique<juce::AudioParameterChoice>(
            id, row.name, osChoices, (int)row.defaultValue,
            juce::AudioParameterChoiceAttributes().withCategory(
                juce::AudioProcessorParameter::genericParameter));
    }

    // Reached only when kind holds none of the enumerators; the caller then gets a null pointer.
    jassertfalse;
    return {};
}

} // namespace varnock
