#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>
#include <cstdint>
#include <optional>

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

// The integer setting `name` in the contents of an _XSETTINGS_SETTINGS property, if it holds one.
std::optional<int> xSettingsInteger(const std::uint8_t* data, std::size_t size, const char* name);

// Xft.dpi from the text of the X resource database, if it holds a positive one.
std::optional<double> xftDpi(const juce::String& resources);

// The scale to draw at: a host's own scale wins; the framework's wrappers pass 1 when the host gave none,
// so 1 stands for none and the desktop's scale applies instead.
inline float effectiveWindowScale(float hostScale, float desktopScale) noexcept
{
    return hostScale != 1.0f ? hostScale : desktopScale;
}

// How many of the window's pixels make one pixel of the sizes an LV2 host reads and gives (ui:resize):
// a host that gives no scale of its own but scales its widgets (a GTK3 host on a scaled desktop, which
// embeds the window at the size it is told in its own logical pixels) counts in units of its scale;
// every other host counts the window's pixels.
inline float hostPixelRatio(bool hostGaveScale, bool hostScalesItsWidgets, int hostWidgetScale) noexcept
{
    return !hostGaveScale && hostScalesItsWidgets && hostWidgetScale > 1 ? (float)hostWidgetScale : 1.0f;
}

// The same for the host this process runs: whether its widgets are GTK3's (the toolkit is loaded and no
// Qt is, which may load GTK3 for its looks alone), and the scale GTK3 gives them.
float lv2HostPixelRatio(bool hostGaveScale);

} // namespace varnock
