/*
 * Paints toggle buttons from a strip of two stacked frames, stretched to the button's bounds. Both
 * classes share drawSwitchFrame and differ in which toggle state picks the bottom frame.
 */
#include "widgets/ImageToggleButtons.h"

namespace varnock
{
int switchFrameTop(const juce::Image& strip, bool showBottomFrame) noexcept
{
    // A strip 52 high has its frames at rows 0 and 26.
    return showBottomFrame ? strip.getHeight() / 2 : 0;
}
} // namespace varnock

namespace
{
void drawSwitchFrame(juce::Graphics& g, const juce::Component& c, const juce::Image& strip, bool bottomFrame)
{
    if (!strip.isValid())
        return;
    g.setImageResamplingQuality(juce::Graphics::highResamplingQuality);
    g.drawImage(strip, 0, 0, c.getWidth(), c.getHeight(), 0, varnock::switchFrameTop(strip, bottomFrame),
                strip.getWidth(), strip.getHeight() / 2);
}
} // namespace

void Retrotogglebutton::paintButton(juce::Graphics& g, bool, bool)
{
    drawSwitchFrame(g, *this, image, getToggleState());
}

void RetrotoggleInverted::paintButton(juce::Graphics& g, bool, bool)
{
    drawSwitchFrame(g, *this, image, !getToggleState());
}
