#include "editor/DesktopScale.h"

#include <atomic>
#include <cstdio>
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

std::uint32_t read32(const std::uint8_t* p, bool bigEndian)
{
    return bigEndian
               ? (std::uint32_t)p[0] << 24 | (std::uint32_t)p[1] << 16 | (std::uint32_t)p[2] << 8 | p[3]
               : (std::uint32_t)p[3] << 24 | (std::uint32_t)p[2] << 16 | (std::uint32_t)p[1] << 8 | p[0];
}

std::uint16_t read16(const std::uint8_t* p, bool bigEndian)
{
    return bigEndian ? (std::uint16_t)(p[0] << 8 | p[1]) : (std::uint16_t)(p[1] << 8 | p[0]);
}

constexpr std::size_t padded(std::size_t n)
{
    return (n + 3) & ~(std::size_t)3;
}

#if JUCE_LINUX || JUCE_BSD
// libX11, opened at run time as the framework opens it, so that the plug-in loads where there is none.
struct X11
{
    using Display = void;
    using Atom = unsigned long;
    using Window = unsigned long;

    X11() : library(dlopen("libX11.so.6", RTLD_LAZY | RTLD_LOCAL))
    {
        if (library == nullptr)
            return;
        openDisplay = (Display * (*)(const char*)) dlsym(library, "XOpenDisplay");
        closeDisplay = (int (*)(Display*))dlsym(library, "XCloseDisplay");
        defaultScreen = (int (*)(Display*))dlsym(library, "XDefaultScreen");
        internAtom = (Atom(*)(Display*, const char*, int))dlsym(library, "XInternAtom");
        selectionOwner = (Window(*)(Display*, Atom))dlsym(library, "XGetSelectionOwner");
        windowProperty = (int (*)(Display*, Window, Atom, long, long, int, Atom, Atom*, int*, unsigned long*,
                                  unsigned long*, unsigned char**))dlsym(library, "XGetWindowProperty");
        xFree = (int (*)(void*))dlsym(library, "XFree");
        resourceManagerString = (char* (*)(Display*))dlsym(library, "XResourceManagerString");
    }
    ~X11()
    {
        if (library != nullptr)
            dlclose(library);
    }
    bool usable() const
    {
        return openDisplay && closeDisplay && defaultScreen && internAtom && selectionOwner &&
               windowProperty && xFree && resourceManagerString;
    }

    void* library;
    Display* (*openDisplay)(const char*) = nullptr;
    int (*closeDisplay)(Display*) = nullptr;
    int (*defaultScreen)(Display*) = nullptr;
    Atom (*internAtom)(Display*, const char*, int) = nullptr;
    Window (*selectionOwner)(Display*, Atom) = nullptr;
    int (*windowProperty)(Display*, Window, Atom, long, long, int, Atom, Atom*, int*, unsigned long*,
                          unsigned long*, unsigned char**) = nullptr;
    int (*xFree)(void*) = nullptr;
    char* (*resourceManagerString)(Display*) = nullptr;
};

std::optional<float> fromTheDisplay()
{
    const X11 x;
    if (!x.usable())
        return std::nullopt;
    auto* display = x.openDisplay(nullptr);
    if (display == nullptr)
        return std::nullopt;

    std::optional<float> scale;
    const auto selection = "_XSETTINGS_S" + std::to_string(x.defaultScreen(display));
    if (const auto owner = x.selectionOwner(display, x.internAtom(display, selection.c_str(), 0)); owner != 0)
    {
        const auto property = x.internAtom(display, "_XSETTINGS_SETTINGS", 0);
        X11::Atom type = 0;
        int format = 0;
        unsigned long items = 0, remaining = 0;
        unsigned char* data = nullptr;
        constexpr long anyType = 0, maxLongs = 1L << 16;
        if (x.windowProperty(display, owner, property, 0, maxLongs, 0, anyType, &type, &format, &items,
                             &remaining, &data) == 0 &&
            data != nullptr)
        {
            if (format == 8)
            {
                if (const auto factor = xSettingsInteger(data, items, "Gdk/WindowScalingFactor"))
                    scale = plausible(*factor);
                // The desktop's DPI as GTK reads it for its text, in 1024ths of a dot per inch: where a
                // desktop publishes it only here, the host's text grows with it and the window must too.
                else if (const auto dpi = xSettingsInteger(data, items, "Xft/DPI");
                         dpi.has_value() && *dpi > 0)
                    scale = plausible(*dpi / 1024.0 / 96.0);
            }
            x.xFree(data);
        }
    }
    if (!scale.has_value())
        if (const char* resources = x.resourceManagerString(display))
            if (const auto dpi = xftDpi(juce::String::fromUTF8(resources)))
                scale = plausible(*dpi / 96.0);
    x.closeDisplay(display);
    return scale;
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

std::optional<int> xSettingsInteger(const std::uint8_t* data, std::size_t size, const char* name)
{
    // Byte order, three bytes of padding, a serial, the number of settings, then the settings.
    if (data == nullptr || size < 12)
        return std::nullopt;
    const bool bigEndian = data[0] == 'B'; // MSBFirst; LSBFirst is 'l'
    const auto count = read32(data + 8, bigEndian);
    std::size_t at = 12;
    const auto nameLength = std::strlen(name);
    for (std::uint32_t i = 0; i < count && at + 4 <= size; ++i)
    {
        // Type, padding, name length, the name (padded to four), the last change's serial, the value.
        const auto type = data[at];
        const std::size_t length = read16(data + at + 2, bigEndian);
        const std::size_t nameAt = at + 4, serialAt = nameAt + padded(length), valueAt = serialAt + 4;
        if (valueAt > size)
            return std::nullopt;
        std::size_t valueSize = 0;
        switch (type)
        {
        case 0:
            valueSize = 4;
            break; // integer
        case 1:    // string: its length, then the text padded to four
            if (valueAt + 4 > size)
                return std::nullopt;
            valueSize = 4 + padded(read32(data + valueAt, bigEndian));
            break;
        case 2:
            valueSize = 8;
            break; // colour
        default:
            return std::nullopt;
        }
        if (valueAt + valueSize > size)
            return std::nullopt;
        if (type == 0 && length == nameLength && std::memcmp(data + nameAt, name, length) == 0)
            return (int)read32(data + valueAt, bigEndian);
        at = valueAt + valueSize;
    }
    return std::nullopt;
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
