#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// A knob that knows when it is being moved by the mouse wheel: the framework makes every wheel notch a
// drag of its own, and the editor merges a flick of notches into one undo step.
class KnobSlider : public juce::Slider
{
public:
    using juce::Slider::Slider;

    void mouseWheelMove(const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel) override
    {
        const juce::ScopedValueSetter<bool> during(movingByWheel, true);
        juce::Slider::mouseWheelMove(e, wheel);
    }

    bool isMovingByWheel() const noexcept { return movingByWheel; }

private:
    bool movingByWheel = false;
};
