#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <memory>

// The editor's small settings file: window size ratio and the hint switch. A machine-wide file is
// used when it can be written, the per-user one otherwise; the per-user file falls back on the
// machine-wide one for keys it lacks.
class PluginPreferences
{
public:
    static constexpr double defaultSizeRatio = 0.75, minSizeRatio = 0.5, maxSizeRatio = 1.5;
    static constexpr int designWidth = 1100;

    static juce::PropertiesFile::Options makeOptions(bool commonToAllUsers);

    // The framework's standard locations for the options above.
    PluginPreferences();
    // Explicit files, for tests and tools.
    PluginPreferences(const juce::File& commonFile, const juce::File& userFile);

    // The file that is read and written: tested for writability once, by saving it, on first use.
    juce::PropertiesFile& settings();

    // Window width over the design's 1100, within the window's limits.
    double getSizeRatio();
    // What a window of this width stores, and the size a stored ratio opens at: width and height as
    // the resize corner keeps them for that aspect. Together they bring back exactly the stored width.
    static double sizeRatioForWidth(int width) noexcept;
    struct WindowSize
    {
        int width, height;
    };
    static WindowSize windowSizeFor(double ratio, double aspect) noexcept;
    void setSizeRatio(double ratio);
    bool getTooltipsEnabled();
    void setTooltipsEnabled(bool enabled);

private:
    std::unique_ptr<juce::PropertiesFile> common, user;
    int commonIsReadOnly = -1;
};
