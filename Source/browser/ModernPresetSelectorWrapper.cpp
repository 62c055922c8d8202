#include "browser/ModernPresetSelectorWrapper.h"

#include "presets/ProcessorPresetManager.h"
#include "widgets/EditorFonts.h"

ModernPresetSelectorWrapper::ModernPresetSelectorWrapper(ProcessorPresetManager& m) : manager(&m)
{
    lastDisplayName = displayName();
    startTimer(500);
}

juce::String ModernPresetSelectorWrapper::displayName() const
{
    auto name = manager->getCurrentPresetName();
    if (manager->isModified())
        name << "*";
    return name.isEmpty() ? juce::String("Init") : name;
}

void ModernPresetSelectorWrapper::timerCallback()
{
    const auto name = displayName();
    if (name == lastDisplayName)
        return;

    lastDisplayName = name;
    repaint();
    if (heartCallback)
        heartCallback();
}

void ModernPresetSelectorWrapper::paint(juce::Graphics& g)
{
    const auto w = (float)getWidth(), h = (float)getHeight();
    g.setColour(juce::Colour(0xff1e1e1e));
    g.fillRect(0.0f, 0.0f, w, h);

    g.setFont(varnock::makeFont(24.0f));
    g.setColour(juce::Colour(0xe6ffffff));
    g.drawText(lastDisplayName, juce::Rectangle<float>(10.0f, 0.0f, std::max(0.0f, w - 45.0f), h),
               juce::Justification::centredLeft, true);

    // The chevron says the box opens a list.
    juce::Path chevron;
    chevron.startNewSubPath(w - 30.0f, h * 0.5f - 3.0f);
    chevron.lineTo(w - 20.0f, h * 0.5f + 3.0f);
    chevron.lineTo(w - 10.0f, h * 0.5f - 3.0f);
    g.setColour(juce::Colour(0xb2ffffff));
    g.strokePath(chevron,
                 juce::PathStrokeType(2.0f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));
}
