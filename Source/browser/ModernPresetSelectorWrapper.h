#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

class ProcessorPresetManager;

// The preset name box of the top bar. For now it shows the current preset's display name and keeps it
// up to date; the catalogue, the browser and PREV/NEXT/FAVORITE come with the preset browser.
class ModernPresetSelectorWrapper : public juce::Component, public juce::Timer
{
public:
    explicit ModernPresetSelectorWrapper(ProcessorPresetManager&);

    void paint(juce::Graphics&) override;
    // Every 500 ms: the name may change behind the window's back (host restore, automation).
    void timerCallback() override;

    // The name, then "*" while modified; "Init" when there is no name.
    juce::String displayName() const;

    std::function<void()> heartCallback;

private:
    ProcessorPresetManager* manager;
    juce::String lastDisplayName;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(ModernPresetSelectorWrapper)
};
