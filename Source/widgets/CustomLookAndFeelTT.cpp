/*
 * Measures a tooltip's text to size and place its box, then paints a box of the size it is handed,
 * with a rounded outline and the text in white.
 */
#include "widgets/CustomLookAndFeelTT.h"

#include "widgets/EditorFonts.h"

#include <cmath>

juce::Rectangle<int> CustomLookAndFeelTT::getTooltipBounds(const juce::String& tipText,
                                                           juce::Point<int> screenPos, juce::Rectangle<int>)
{
    const auto font = varnock::makeFont(20.0f);
    const int n = (int)std::ceil(font.getStringWidthFloat(tipText));

    int w, h;
    // Short tips get a box of their own width plus 20, so 100 becomes 120; from 255 on the text
    // wraps at 255 in a box fixed at 275, at most 200 high.
    if (n < 255)
    {
        w = n + 20;
        h = (int)(font.getHeight() + 20.0f);
    }
    else
    {
        juce::AttributedString s;
        s.setJustification(juce::Justification::centredLeft);
        s.setWordWrap(juce::AttributedString::byWord);
        s.append(tipText, font, juce::Colours::white);
        juce::TextLayout layout;
        layout.createLayout(s, 255.0f);
        w = 275;
        h = std::min((int)layout.getHeight(), 180) + 20;
    }

    // Offset from the given position: (300, 200) puts the corner at (250, 250).
    return {screenPos.x - 50, screenPos.y + 50, w, h};
}

void CustomLookAndFeelTT::drawTooltip(juce::Graphics& g, const juce::String& text, int width, int height)
{
    g.fillAll(juce::Colour(0xe6000000));
    g.setColour(juce::Colour(0x4cffffff));
    g.drawRoundedRectangle(0.0f, 0.0f, (float)width, (float)height, 5.0f, 1.0f);
    g.setFont(varnock::makeFont(25.0f));
    g.setColour(juce::Colours::white);
    g.drawFittedText(text, {5, 2, width - 10, height - 4}, juce::Justification::centredLeft, 1);
}
