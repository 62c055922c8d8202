#include "browser/ModernPresetSelector.h"

#include "widgets/EditorFonts.h"

ModernPresetSelector::ModernPresetSelector() : font(varnock::makeFont(24.0f))
{
    arrowPath.startNewSubPath(0.0f, 0.0f);
    arrowPath.lineTo(20.0f, 12.0f);
    arrowPath.lineTo(40.0f, 0.0f);
}

ModernPresetSelector::~ModernPresetSelector() = default;

// The box draws the same with or without the mouse over it; entering and leaving only repaint.
void ModernPresetSelector::mouseEnter(const juce::MouseEvent&)
{
    repaint();
}

void ModernPresetSelector::mouseExit(const juce::MouseEvent&)
{
    repaint();
}

void ModernPresetSelector::setCategories(varnock::Catalogue newCategories, int newCurrentIndex)
{
    categories = std::move(newCategories);
    currentIndex = newCurrentIndex;
}

void ModernPresetSelector::setDisplayText(const juce::String& text)
{
    displayText = text;
    repaint();
}

void ModernPresetSelector::paint(juce::Graphics& g)
{
    const auto w = (float)getWidth(), h = (float)getHeight();
    g.setColour(juce::Colour(0xff1e1e1e));
    g.fillRect(0.0f, 0.0f, w, h);

    g.setFont(font);
    g.setColour(juce::Colour(0xe6ffffff));
    g.drawText(displayText, juce::Rectangle<float>(10.0f, 0.0f, std::max(0.0f, std::max(0.0f, w - 10.0f) - 35.0f), h),
               juce::Justification::centredLeft, true);

    // The chevron says the box opens a list: 20 x 6 pixels around (w - 20, h / 2), pointing down.
    g.setColour(juce::Colour(0xb2ffffff));
    const auto fit = arrowPath.getTransformToScaleToFit({w - 30.0f, h * 0.5f - 4.0f, 20.0f, 8.0f}, true);
    g.strokePath(arrowPath,
                 juce::PathStrokeType(2.0f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt), fit);
}
