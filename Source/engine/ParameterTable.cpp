#include "engine/ParameterTable.h"

namespace varnock
{

juce::StringArray makeOversamplingChoices() { return { "off", "2x", "4x", "8x" }; }

std::unique_ptr<juce::RangedAudioParameter> createParameter(const ParameterSpec& spec,
                                                            const juce::StringArray& osChoices)
{
    const juce::ParameterID id{ spec.id, 0 };

    switch (spec.kind)
    {
    case ParamKind::floating:
        return std::make_unique<juce::AudioParameterFloat>(
            id, spec.name, juce::NormalisableRange<float>(spec.start, spec.end, spec.step, spec.skew),
            spec.defaultValue,
            juce::AudioParameterFloatAttributes()
                .withLabel(spec.label)
                .withCategory(juce::AudioProcessorParameter::genericParameter));

    case ParamKind::toggle:
        return std::make_unique<juce::AudioParameterBool>(
            id, spec.name, spec.defaultValue > 0.5f,
            juce::AudioParameterBoolAttributes().withLabel(spec.label).withCategory(
                juce::AudioProcessorParameter::genericParameter));

    case ParamKind::choice:
        return std::make_unique<juce::AudioParameterChoice>(
            id, spec.name, osChoices, (int)spec.defaultValue,
            juce::AudioParameterChoiceAttributes().withCategory(
                juce::AudioProcessorParameter::genericParameter));
    }

    jassertfalse;
    return {};
}

} // namespace varnock
