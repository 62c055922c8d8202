/*
 * Paints a knob's value as centred white text on a translucent rounded box, and builds that text
 * from a slider's value and unit suffix.
 */
#include "widgets/FadeValuePopup.h"

#include "widgets/EditorFonts.h"

FadeValuePopup::FadeValuePopup()
{
    setInterceptsMouseClicks(false, false);
}

void FadeValuePopup::paint(juce::Graphics& g)
{
    const auto w = (float)getWidth(), h = (float)getHeight();
    g.setColour(juce::Colour(0xd9000000));
    g.fillRoundedRectangle(0.0f, 0.0f, w, h, 10.0f);
    g.setColour(juce::Colour(0x66ffffff));
    // The stroke is 2 wide and centred on its path, so an inset of 1 keeps it inside the bounds.
    g.drawRoundedRectangle(1.0f, 1.0f, std::max(0.0f, w - 2.0f), std::max(0.0f, h - 2.0f), 10.0f, 2.0f);
    g.setFont(varnock::makeFont(22.0f));
    g.setColour(juce::Colours::white);
    g.drawText(text, getLocalBounds().toFloat(), juce::Justification::centred, true);
}

juce::String formatSliderValue(const juce::Slider& slider)
{
    const double v = slider.getValue();
    const auto suffix = slider.getTextValueSuffix().trim();

    // 12500 with an Hz suffix gives "12.50 kHz"; 440 gives "440.00 Hz".
    if (suffix.containsIgnoreCase("Hz") && v >= 1000.0)
        return juce::String(v / 1000.0, 2) + " kHz";

    return juce::String(v, 2) + " " + suffix;
}
