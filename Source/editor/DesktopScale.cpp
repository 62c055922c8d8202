// The framework's X11 helpers (its display connection and its XSettings reader) are declared only with
// its X headers.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1

#include "editor/DesktopScale.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <cstdlib>
#include <cstring>

#if JUCE_LINUX || JUCE_BSD
#include <dlfcn.h>
#include <link.h>
#endif

namespace varnock
{
namespace
{
// A scale outside this is no desktop's and would make the window unusable.
constexpr float lowestScale = 0.5f, highestScale = 4.0f;

std::atomic<float> overridden{0.0f}; // 0: none

std::optional<float> plausible(double scale)
{
    if (scale >= lowestScale && scale <= highestScale)
        return (float)scale;
    return std::nullopt;
}

#if JUCE_LINUX || JUCE_BSD
// The desktop's own answer, read afresh through the framework's connection to the display.
std::optional<float> fromTheDisplay()
{
    using namespace juce;
    auto* display = XWindowSystem::getInstance()->getDisplay();
    if (display == nullptr)
        return std::nullopt;
    XWindowSystemUtilities::ScopedXLock lock;

    std::optional<float> scale;
    if (const auto settings = XWindowSystemUtilities::XSettings::createXSettings(display))
    {
        const auto isInteger = [](const XWindowSystemUtilities::XSetting& setting)
        { return setting.type == XWindowSystemUtilities::XSetting::Type::integer; };
        const auto factor = settings->getSetting("Gdk/WindowScalingFactor");
        const auto dpi = settings->getSetting("Xft/DPI");
        if (isInteger(factor))
            scale = plausible(factor.integerValue);
        // The desktop's DPI as GTK reads it for its text, in 1024ths of a dot per inch: where a desktop
        // publishes it only here, the host's text grows with it and the window must too.
        else if (isInteger(dpi) && dpi.integerValue > 0)
            scale = plausible(dpi.integerValue / 1024.0 / 96.0);
    }
    if (scale.has_value())
        return scale;

    auto* x11 = X11Symbols::getInstance();
    const auto root = x11->xRootWindow(display, x11->xDefaultScreen(display));
    const XWindowSystemUtilities::GetXProperty resources(
        display, root, XA_RESOURCE_MANAGER, 0L, std::numeric_limits<long>::max() / 4, false, XA_STRING);
    if (resources.success && resources.actualFormat == 8 && resources.data != nullptr)
        if (const auto dpi = xftDpi(String::fromUTF8((const char*)resources.data, (int)resources.numItems)))
            return plausible(*dpi / 96.0);
    return std::nullopt;
}

// Whether a loaded library's path holds `name` (suil's embedding modules have no soname to ask for).
bool libraryLoaded(const char* name)
{
    struct Search
    {
        const char* name;
        bool found;
    } search{name, false};
    dl_iterate_phdr(
        [](dl_phdr_info* info, std::size_t, void* data)
        {
            auto& s = *static_cast<Search*>(data);
            s.found = info->dlpi_name != nullptr && std::strstr(info->dlpi_name, s.name) != nullptr;
            return s.found ? 1 : 0;
        },
        &search);
    return search.found;
}

bool isLoaded(const char* name)
{
    void* handle = dlopen(name, RTLD_LAZY | RTLD_NOLOAD);
    if (handle != nullptr)
        dlclose(handle);
    return handle != nullptr;
}

// GTK3's scale for its widgets (an integer), asked of the toolkit the host runs; 0 when it cannot say.
double gtk3WidgetScale()
{
    void* gdk = dlopen("libgdk-3.so.0", RTLD_LAZY | RTLD_NOLOAD);
    if (gdk == nullptr)
        return 0.0;
    int scale = 0;
    using DisplayFn = void* (*)();
    using MonitorFn = void* (*)(void*, int);
    using ScaleFn = int (*)(void*);
    const auto defaultDisplay = (DisplayFn)dlsym(gdk, "gdk_display_get_default");
    const auto monitorOf = (MonitorFn)dlsym(gdk, "gdk_display_get_monitor");
    const auto scaleOf = (ScaleFn)dlsym(gdk, "gdk_monitor_get_scale_factor");
    if (defaultDisplay != nullptr && monitorOf != nullptr && scaleOf != nullptr)
        if (void* display = defaultDisplay())
            if (void* monitor = monitorOf(display, 0))
                scale = scaleOf(monitor);
    dlclose(gdk);
    return scale;
}

// Qt's device pixel ratio for the host's screen (Qt 5 or 6), asked of the loaded library by its two
// functions' link names, the static QGuiApplication::primaryScreen() and QScreen::devicePixelRatio()
// const, which takes the screen as its one argument; 0 when it cannot say.
double qtDevicePixelRatio(const char* library)
{
    void* gui = dlopen(library, RTLD_LAZY | RTLD_NOLOAD);
    if (gui == nullptr)
        return 0.0;
    double ratio = 0.0;
    using ScreenFn = void* (*)();
    using RatioFn = double (*)(const void*);
    const auto primaryScreen = (ScreenFn)dlsym(gui, "_ZN15QGuiApplication13primaryScreenEv");
    const auto devicePixelRatio = (RatioFn)dlsym(gui, "_ZNK7QScreen16devicePixelRatioEv");
    if (primaryScreen != nullptr && devicePixelRatio != nullptr)
        if (const void* screen = primaryScreen())
            ratio = devicePixelRatio(screen);
    dlclose(gui);
    return ratio;
}
#endif
} // namespace

HostUnits lv2HostUnits(bool hostGaveScale)
{
    if (hostGaveScale)
        return {};
#if JUCE_LINUX || JUCE_BSD
    if (libraryLoaded("libsuil_x11_in_gtk3"))
        return hostUnits(false, HostEmbedding::suilInGtk3, gtk3WidgetScale());
    if (libraryLoaded("libsuil_"))
        return {};
    if (isLoaded("libQt6Gui.so.6"))
        return hostUnits(false, HostEmbedding::qtWindow, qtDevicePixelRatio("libQt6Gui.so.6"));
    if (isLoaded("libQt5Gui.so.5"))
        return hostUnits(false, HostEmbedding::qtWindow, qtDevicePixelRatio("libQt5Gui.so.5"));
    return {};
#else
    return {};
#endif
}

std::optional<double> xftDpi(const juce::String& resources)
{
    for (const auto& line : juce::StringArray::fromLines(resources))
    {
        const auto trimmed = line.trim();
        if (!trimmed.startsWith("Xft.dpi"))
            continue;
        const auto rest = trimmed.substring(7).trimStart();
        if (!rest.startsWithChar(':'))
            continue;
        const auto value = rest.substring(1).trim();
        if (value.containsOnly("0123456789.") && value.getDoubleValue() > 0.0)
            return value.getDoubleValue();
    }
    return std::nullopt;
}

void overrideDesktopScaleFactor(std::optional<float> scale)
{
    overridden.store(scale.value_or(0.0f));
}

float desktopScaleFactor()
{
    if (const float forced = overridden.load(); forced > 0.0f)
        return forced;
#if JUCE_LINUX || JUCE_BSD
    if (const auto fromDisplay = fromTheDisplay())
        return *fromDisplay;
#endif
    if (const char* gdkScale = std::getenv("GDK_SCALE"))
        if (const auto scale = plausible(std::atof(gdkScale)))
            return *scale;
    return 1.0f;
}

} // namespace varnock
