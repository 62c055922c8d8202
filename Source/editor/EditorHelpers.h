#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

// Small pieces of the editor's behaviour that its files share.
namespace varnock::editor
{

inline bool isSwitchOn(juce::RangedAudioParameter& p)
{
    return p.getValue() >= 0.5f;
}

// One host gesture per change, as a drag would make it.
inline void setAsGesture(juce::RangedAudioParameter& p, float normalisedValue)
{
    p.beginChangeGesture();
    p.setValueNotifyingHost(normalisedValue);
    p.endChangeGesture();
}

inline juce::MemoryBlock stateOf(juce::AudioProcessor& processor)
{
    juce::MemoryBlock state;
    processor.getStateInformation(state);
    return state;
}

// Wheel notches on one knob closer together than this are one flick, and one undo step.
inline constexpr juce::uint32 wheelFlickMilliseconds = 500;
// How long CRUST's or SMASH's value stays up after the last wheel notch.
inline constexpr juce::uint32 wheelPopupMilliseconds = 700;

} // namespace varnock::editor
