/*
 * Paints the buttons as vector shapes, the background first and the text over it, as JUCE calls
 * the two for a text button. The large button's text drawing fetches its font through the virtual
 * getTextButtonFont(), so a derived class changes the size by overriding that alone. Nothing is
 * stored between calls: the look follows from the button's size, toggle, pressed and hover state
 * at the time of painting.
 */
#include "widgets/ButtonLookAndFeels.h"

#include "widgets/EditorFonts.h"

using varnock::makeFont;

namespace
{
// W − n and H − n never go negative.
float less(float size, float n)
{
    // Without the floor, a button smaller than its insets would hand negative sizes to the drawing
    // calls.
    return std::max(0.0f, size - n);
}

bool isMouseOverButtonItself(const juce::Button& b)
{
    // False leaves child components out, so only the pointer over the button itself counts.
    return b.isMouseOver(false);
}
} // namespace

void LargeButtonLookAndFeel::drawButtonBackground(juce::Graphics& g, juce::Button& button,
                                                  const juce::Colour&, bool, bool shouldDrawButtonAsDown)
{
    const auto w = (float)button.getWidth(), h = (float)button.getHeight();

    // A pressed button loses its shadow and ignores hover, so it looks pushed in.
    if (shouldDrawButtonAsDown)
    {
        g.setColour(juce::Colour(0xff232323));
        g.fillRoundedRectangle(0.0f, 0.0f, w, h, 8.0f);
    }
    else
    {
        // The shadow has to come before the face; painted after it, it would darken the button.
        g.setColour(juce::Colour(0x33000000));
        g.fillRoundedRectangle(0.0f, 2.0f, w, h, 8.0f);
        g.setColour(juce::Colour(isMouseOverButtonItself(button) ? 0xff454545 : 0xff2a2a2a));
        g.fillRoundedRectangle(0.0f, 0.0f, w, h, 8.0f);
    }

    g.setColour(juce::Colour(0x1affffff));
    // The half pixel inset centres the line within the edge pixels: a width of 40 gives an outline
    // from 0.5 to 39.5.
    g.drawRoundedRectangle(0.5f, 0.5f, less(w, 1.0f), less(h, 1.0f), 8.0f, 0.5f);
}

juce::Font LargeButtonLookAndFeel::getTextButtonFont(juce::TextButton&, int)
{
    return makeFont(24.0f);
}

void LargeButtonLookAndFeel::drawButtonText(juce::Graphics& g, juce::TextButton& button, bool, bool)
{
    g.setFont(getTextButtonFont(button, button.getHeight()));
    const auto colourId =
        button.getToggleState() ? juce::TextButton::textColourOnId : juce::TextButton::textColourOffId;
    const auto colour = button.findColour(colourId);
    // Multiplying keeps the transparency the colour already has: an alpha of 0.8 becomes 0.4 when
    // disabled.
    g.setColour(colour.withMultipliedAlpha(button.isEnabled() ? 1.0f : 0.5f));
    // Two pixels above the true centre: the glyphs' optical centre sits lower than their box.
    g.drawText(button.getButtonText(),
               juce::Rectangle<float>(0.0f, -2.0f, (float)button.getWidth(), (float)button.getHeight()),
               juce::Justification::centred, false);
}

// The only override: background and text drawing come from the base, which picks up this size.
juce::Font PresetNavButtonLookAndFeel::getTextButtonFont(juce::TextButton&, int)
{
    return makeFont(28.0f);
}

void ABButtonLookAndFeel::drawButtonBackground(juce::Graphics& g, juce::Button& button,
                                               const juce::Colour& backgroundColour, bool highlighted,
                                               bool down)
{
    // The base paints the whole button first; the live slot's marks go on top, and the other slot
    // is finished here.
    LargeButtonLookAndFeel::drawButtonBackground(g, button, backgroundColour, highlighted, down);
    if (!button.getToggleState())
        return;

    // The button colour the editor sets is not drawn; the toggle state says which slot is live.
    const auto w = (float)button.getWidth(), h = (float)button.getHeight();
    g.setColour(juce::Colour(liveColour).withAlpha(0.55f));
    // The inset is half the stroke width, which keeps the ring inside the button.
    g.drawRoundedRectangle(0.75f, 0.75f, less(w, 1.5f), less(h, 1.5f), 8.0f, 1.5f);
    g.setColour(juce::Colour(liveColour));
    // The bar takes the middle 40 percent of the width: on a 100 by 40 button it runs from x = 30
    // to 70 and y = 34 to 36.5.
    g.fillRoundedRectangle(w * 0.3f, h - 6.0f, w * 0.4f, 2.5f, 1.25f);
}

juce::Font ABButtonLookAndFeel::getTextButtonFont(juce::TextButton&, int)
{
    return makeFont(28.0f);
}

// Nothing is filled, so what lies behind the button stays visible, and the outline is the same in
// every button state.
void BypassButtonLookAndFeel::drawButtonBackground(juce::Graphics& g, juce::Button& button,
                                                   const juce::Colour&, bool, bool)
{
    g.setColour(juce::Colour(0x80ffffff));
    g.drawRoundedRectangle(0.5f, 0.5f, less((float)button.getWidth(), 1.0f),
                           less((float)button.getHeight(), 1.0f), 4.0f, 1.0f);
}

juce::Font BypassButtonLookAndFeel::getTextButtonFont(juce::TextButton&, int)
{
    return makeFont(15.4f, juce::Font::bold);
}

void AutoGainLookAndFeel::drawButtonBackground(juce::Graphics& g, juce::Button& button, const juce::Colour&,
                                               bool, bool)
{
    // Inset by 1 for the 2 pixel outline, which would otherwise be cut in half at the edge.
    const juce::Rectangle<float> area(1.0f, 1.0f, less((float)button.getWidth(), 2.0f),
                                      less((float)button.getHeight(), 2.0f));
    g.setColour(juce::Colour(0x80000000));
    g.fillRoundedRectangle(area, 6.0f);
    g.setColour(juce::Colour(button.getToggleState() ? 0xffffffff : 0x4cffffff));
    g.drawRoundedRectangle(area, 6.0f, 2.0f);
}

// The button's own text is not read, so changing it has no effect on the label.
void AutoGainLookAndFeel::drawButtonText(juce::Graphics& g, juce::TextButton& button, bool, bool)
{
    g.setColour(juce::Colour(button.getToggleState() ? 0xffffffff : 0xff808080));
    g.setFont(makeFont(18.0f, juce::Font::bold, 0.15f));
    g.drawText("AG", button.getLocalBounds().toFloat(), juce::Justification::centred, true);
}

void InfoButtonLookAndFeel::drawButtonBackground(juce::Graphics& g, juce::Button& button, const juce::Colour&,
                                                 bool, bool)
{
    // Hover adds 0.2 to either state: 0.35 becomes 0.55 when off, and 0.8 reaches the limit of 1.0
    // when on.
    float alpha = button.getToggleState() ? 0.8f : 0.35f;
    if (isMouseOverButtonItself(button))
        alpha = std::min(1.0f, alpha + 0.2f);

    const auto colour = juce::Colours::white.withAlpha(alpha);
    const juce::Rectangle<float> inner(2.0f, 2.0f, less((float)button.getWidth(), 4.0f),
                                       less((float)button.getHeight(), 4.0f));
    g.setColour(colour);
    g.drawEllipse(inner, 1.5f);
    // The letter scales with the circle: a button 24 high has an inner height of 20 and a 12 point
    // letter.
    g.setFont(makeFont(inner.getHeight() * 0.6f, juce::Font::bold));
    g.drawText("i", inner, juce::Justification::centred, true);
}
