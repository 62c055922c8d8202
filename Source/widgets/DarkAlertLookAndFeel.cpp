/*
 * Dresses JUCE alert windows in dark greys with white text. The constructor fills the colour table
 * for the alert and its text fields and buttons, drawAlertBox paints the box and its message, and
 * the font methods supply a bold 17 for the title and a plain 14 for the rest.
 */
#include "widgets/DarkAlertLookAndFeel.h"

#include "widgets/EditorFonts.h"

DarkAlertLookAndFeel::DarkAlertLookAndFeel()
{
    setColour(juce::AlertWindow::backgroundColourId, juce::Colour(0xff1a1a1a));
    setColour(juce::AlertWindow::textColourId, juce::Colours::white);
    setColour(juce::AlertWindow::outlineColourId, juce::Colour(0xff444444));
    setColour(juce::TextEditor::backgroundColourId, juce::Colour(0xff2a2a2a));
    setColour(juce::TextEditor::textColourId, juce::Colours::white);
    setColour(juce::TextEditor::outlineColourId, juce::Colour(0xff555555));
    setColour(juce::TextEditor::focusedOutlineColourId, juce::Colour(0xff888888));
    setColour(juce::TextButton::buttonColourId, juce::Colour(0xff3a3a3a));
    setColour(juce::TextButton::textColourOffId, juce::Colours::white);
    setColour(juce::TextButton::textColourOnId, juce::Colours::white);
}

void DarkAlertLookAndFeel::drawAlertBox(juce::Graphics& g, juce::AlertWindow& alert,
                                        const juce::Rectangle<int>& textArea, juce::TextLayout& textLayout)
{
    const auto w = (float)alert.getWidth(), h = (float)alert.getHeight();
    // This fill and the outline below repeat literals from the constructor instead of looking them
    // up, so a change to either colour has to be made in both places.
    g.setColour(juce::Colour(0xff1a1a1a));
    g.fillRoundedRectangle(0.0f, 0.0f, w, h, 8.0f);
    g.setColour(juce::Colour(0xff444444));
    // A one-pixel stroke is centred on its path, so the half-pixel inset keeps it whole: at width
    // 300 it runs from 0.5 to 299.5.
    g.drawRoundedRectangle(0.5f, 0.5f, std::max(0.0f, w - 1.0f), std::max(0.0f, h - 1.0f), 8.0f, 1.0f);
    textLayout.draw(g, textArea.toFloat());
}

juce::Font DarkAlertLookAndFeel::getAlertWindowTitleFont()
{
    return varnock::makeFont(17.0f, juce::Font::bold);
}

juce::Font DarkAlertLookAndFeel::getAlertWindowMessageFont()
{
    return varnock::makeFont(14.0f);
}

juce::Font DarkAlertLookAndFeel::getAlertWindowFont()
{
    return varnock::makeFont(14.0f);
}
