#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>
#include <cstdint>
#include <optional>

namespace juce
{
class AudioProcessorEditor;
}

namespace varnock
{

// The scale a Linux desktop asks windows to be drawn at (2 on a desktop scaled to 200 %), for plug-in
// windows whose host gives none: the framework's plug-in windows leave scaling to the host, and most
// Linux hosts give nothing, which left the window at half the size of everything around it.
//
// In order: the desktop's XSettings value Gdk/WindowScalingFactor, else its DPI over 96 (the XSettings
// Xft/DPI, else the X resource Xft.dpi), else the GDK_SCALE environment variable, else 1. Read afresh on
// each call (a window opening).
float desktopScaleFactor();

// What a test sets in place of the desktop's answer (nullopt: ask the desktop again).
void overrideDesktopScaleFactor(std::optional<float> scale);

// Xft.dpi from the text of the X resource database, if it holds a positive one.
std::optional<double> xftDpi(const juce::String& resources);

// The scale to draw at: a scale the host gives wins. Where the wrapper says whether the host gave one
// (the LV2 client knows whether ui:scaleFactor came), that decides, so a host's explicit 1 is kept;
// elsewhere the framework's wrappers pass 1 when the host gave none, so 1 stands for none and the
// desktop's scale applies instead.
inline float effectiveWindowScale(float hostScale, float desktopScale,
                                  std::optional<bool> hostGaveScale = std::nullopt) noexcept
{
    if (hostGaveScale.has_value())
        return *hostGaveScale ? hostScale : desktopScale;
    return hostScale != 1.0f ? hostScale : desktopScale;
}

// What the LV2 client tells the editor before it passes its scale: whether the host gave one.
void noteWhetherHostGaveScale(juce::AudioProcessorEditor& editor, bool gave);

// The units an LV2 host counts a window's size in, as window pixels per unit: `told` for the sizes the
// plug-in tells it (ui:resize) and is told by it (its own resize call), `imposed` for a size it sets on
// the window itself. A host that gives a scale of its own, or whose toolkit does not scale its widgets,
// counts the window's pixels. One whose toolkit scales them and that gave no scale counts its logical
// pixels in what it is told; in what it sets on the window, a Qt host that embeds the window in a Qt
// window of its own converts to pixels (Qt's windows do), while suil's GTK3 embedding passes its logical
// pixels on unconverted. Other embeddings (suil's Qt 5 one, a GTK3 host's own) keep the window's pixels.
struct HostUnits
{
    float told = 1.0f, imposed = 1.0f;
};
enum class HostEmbedding
{
    other,
    suilInGtk3,
    qtWindow
};
inline HostUnits hostUnits(bool hostGaveScale, HostEmbedding embedding, double toolkitScale) noexcept
{
    if (hostGaveScale || embedding == HostEmbedding::other || !(toolkitScale > 1.0))
        return {};
    const auto scale = (float)toolkitScale;
    return {scale, embedding == HostEmbedding::suilInGtk3 ? scale : 1.0f};
}

// The same for the host this process runs: how it embeds the window (suil's embedding modules, loaded
// before the window is made, tell suil's; else a loaded Qt tells a Qt host's own) and the scale its
// toolkit gives its widgets. Asked on the host's thread that opens the window.
HostUnits lv2HostUnits(bool hostGaveScale);

} // namespace varnock
