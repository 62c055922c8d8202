/*
 * Stores the window size ratio and the hint switch in one of two XML property files. Getters and
 * setters go through settings(), which picks the file on first use and keeps that choice for the
 * object's life.
 */
#include "editor/PluginPreferences.h"

#include <cmath>

juce::PropertiesFile::Options PluginPreferences::makeOptions(bool commonToAllUsers)
{
    juce::PropertiesFile::Options o;
    o.applicationName = "VarnockV3";
    o.filenameSuffix = "settings";
    o.folderName = "";
    o.osxLibrarySubFolder = "Application Support";
    o.commonToAllUsers = commonToAllUsers;
    o.millisecondsBeforeSaving = 3000;
    o.storageFormat = juce::PropertiesFile::storeAsXML;
    return o;
}

PluginPreferences::PluginPreferences()
    : PluginPreferences(makeOptions(true).getDefaultFile(), makeOptions(false).getDefaultFile())
{
}

PluginPreferences::PluginPreferences(const juce::File& commonFile, const juce::File& userFile)
    : common(std::make_unique<juce::PropertiesFile>(commonFile, makeOptions(true))),
      user(std::make_unique<juce::PropertiesFile>(userFile, makeOptions(false)))
{
    // The user file holds a plain pointer to the common one, so both must live equally long.
    user->setFallbackPropertySet(common.get());
}

juce::PropertiesFile& PluginPreferences::settings()
{
    // -1 means untested; a failed save gives 1 and selects the user file.
    if (commonIsReadOnly < 0)
        commonIsReadOnly = common->save() ? 0 : 1;
    return commonIsReadOnly == 0 ? *common : *user;
}

double PluginPreferences::getSizeRatio()
{
    // A hand-edited or damaged file must not open a window of no size or three times the largest.
    const double stored = settings().getDoubleValue("sizeRatio", defaultSizeRatio);
    // A NaN would pass through jlimit, since its comparisons are all false.
    if (!std::isfinite(stored))
        return defaultSizeRatio;
    return juce::jlimit(minSizeRatio, maxSizeRatio, stored);
}

double PluginPreferences::sizeRatioForWidth(int width) noexcept
{
    return (double)width / designWidth;
}

PluginPreferences::WindowSize PluginPreferences::windowSizeFor(double ratio, double aspect) noexcept
{
    const int width = juce::roundToInt(designWidth * ratio);
    // Height follows the rounded width, not the ratio: width 1000 at aspect 1100/522 gives 474.5,
    // so 475.
    return {width, juce::roundToInt(width / aspect)};
}

void PluginPreferences::setSizeRatio(double ratio)
{
    // Left to the 3000 ms save delay, so dragging the corner does not write the file at each step.
    settings().setValue("sizeRatio", ratio);
}

bool PluginPreferences::getTooltipsEnabled()
{
    return settings().getBoolValue("tooltipsEnabled", true);
}

void PluginPreferences::setTooltipsEnabled(bool enabled)
{
    auto& s = settings();
    s.setValue("tooltipsEnabled", enabled);
    s.saveIfNeeded();
}
