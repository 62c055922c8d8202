#include "editor/DesktopScale.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

// Xft.dpi in the text of the X resources, the wrappers' host scale, and the units each kind of host
// counts the window's size in.
TEST(DesktopScale, ReadsTheDesktopsSettings)
{
    EXPECT_EQ(varnock::xftDpi("Xft.antialias:\t1\nXft.dpi:\t192\nXft.hinting:\t1\n"), 192.0);
    EXPECT_EQ(varnock::xftDpi("Xft.dpi: 144.5"), 144.5);
    EXPECT_EQ(varnock::xftDpi("Xft.dpix:\t192\n"), std::nullopt);
    EXPECT_EQ(varnock::xftDpi("Xft.dpi:\tlarge\n"), std::nullopt);
    EXPECT_EQ(varnock::xftDpi(""), std::nullopt);

    EXPECT_EQ(varnock::effectiveWindowScale(1.0f, 2.0f), 2.0f);
    EXPECT_EQ(varnock::effectiveWindowScale(1.5f, 2.0f), 1.5f);

    // The units an LV2 host counts the window's size in: its logical pixels only where its toolkit scales
    // its widgets and it gave the plug-in no scale; in what it sets on the window itself, only suil's GTK3
    // embedding keeps them (a Qt host's own Qt window converts); the window's pixels everywhere else.
    using varnock::HostEmbedding;
    struct Units
    {
        bool hostGaveScale;
        HostEmbedding embedding;
        double toolkitScale;
        float told, imposed;
    };
    for (const auto& u : {Units{false, HostEmbedding::suilInGtk3, 2.0, 2.0f, 2.0f},
                          Units{false, HostEmbedding::suilInGtk3, 3.0, 3.0f, 3.0f},
                          Units{false, HostEmbedding::qtWindow, 2.0, 2.0f, 1.0f},
                          Units{false, HostEmbedding::qtWindow, 1.5, 1.5f, 1.0f},
                          Units{false, HostEmbedding::suilInGtk3, 1.0, 1.0f, 1.0f},
                          Units{false, HostEmbedding::qtWindow, 1.0, 1.0f, 1.0f},
                          Units{true, HostEmbedding::suilInGtk3, 2.0, 1.0f, 1.0f},
                          Units{true, HostEmbedding::qtWindow, 2.0, 1.0f, 1.0f},
                          Units{false, HostEmbedding::other, 2.0, 1.0f, 1.0f},
                          Units{false, HostEmbedding::suilInGtk3, 0.0, 1.0f, 1.0f}})
    {
        const auto units = varnock::hostUnits(u.hostGaveScale, u.embedding, u.toolkitScale);
        EXPECT_EQ(units.told, u.told) << u.hostGaveScale << (int)u.embedding << u.toolkitScale;
        EXPECT_EQ(units.imposed, u.imposed) << u.hostGaveScale << (int)u.embedding << u.toolkitScale;
    }
}

// Below the tests above: its macros (None, Bool, Status) would reach into them and the headers.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace
{
// The settings a desktop publishes over XSettings: a string and a colour before the integers, as
// desktops publish them, in the byte order given.
std::vector<std::uint8_t> settingsBlob(bool mostSignificantFirst,
                                       const std::vector<std::pair<std::string, int>>& integers)
{
    std::vector<std::uint8_t> b;
    const auto u8 = [&](int v) { b.push_back((std::uint8_t)v); };
    const auto u16 = [&](int v)
    { mostSignificantFirst ? (u8(v >> 8), u8(v & 255)) : (u8(v & 255), u8(v >> 8)); };
    const auto u32 = [&](std::uint32_t v)
    {
        for (int i = 0; i < 4; ++i)
            u8((int)(mostSignificantFirst ? (v >> (24 - 8 * i)) & 255 : (v >> (8 * i)) & 255));
    };
    const auto name = [&](const std::string& n)
    {
        u16((int)n.size());
        for (char c : n)
            u8(c);
        while (b.size() % 4 != 0)
            u8(0);
        u32(7); // the last change's serial
    };
    u8(mostSignificantFirst ? MSBFirst : LSBFirst);
    u8(0), u8(0), u8(0);
    u32(1);                                    // serial
    u32((std::uint32_t)(2 + integers.size())); // settings
    u8(1), u8(0), name("Net/ThemeName");
    u32(7);
    for (char c : std::string("Adwaita"))
        u8(c);
    u8(0);
    u8(2), u8(0), name("Gtk/Colour"), u16(1), u16(2), u16(3), u16(4);
    for (const auto& [n, v] : integers)
        u8(0), u8(0), name(n), u32((std::uint32_t)v);
    return b;
}

// A desktop on the test's display: an XSettings owner holding the settings, and the X resources.
struct PublishedDesktop
{
    Display* display = XOpenDisplay(nullptr);
    Window owner = 0;

    PublishedDesktop()
    {
        if (display != nullptr)
            owner = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 1, 1, 0, 0, 0);
    }
    ~PublishedDesktop()
    {
        if (display == nullptr)
            return;
        publish(std::nullopt, std::nullopt);
        XDestroyWindow(display, owner);
        XCloseDisplay(display);
    }
    void publish(const std::optional<std::vector<std::uint8_t>>& settings,
                 const std::optional<std::string>& resources)
    {
        const Atom selection = XInternAtom(display, "_XSETTINGS_S0", False);
        const Atom property = XInternAtom(display, "_XSETTINGS_SETTINGS", False);
        if (settings.has_value())
        {
            XChangeProperty(display, owner, property, property, 8, PropModeReplace, settings->data(),
                            (int)settings->size());
            XSetSelectionOwner(display, selection, owner, CurrentTime);
        }
        else
        {
            XSetSelectionOwner(display, selection, None, CurrentTime);
        }
        const Window root = DefaultRootWindow(display);
        if (resources.has_value())
            XChangeProperty(display, root, XA_RESOURCE_MANAGER, XA_STRING, 8, PropModeReplace,
                            (const unsigned char*)resources->data(), (int)resources->size());
        else
            XDeleteProperty(display, root, XA_RESOURCE_MANAGER);
        XSync(display, False);
    }
};
} // namespace

// The window's scale where the host gives none, read from what the desktop publishes on the display:
// XSettings Gdk/WindowScalingFactor, else the XSettings Xft/DPI (1024ths), else Xft.dpi in the X
// resources, else GDK_SCALE, else 1; a scale no desktop would use is passed over.
TEST(DesktopSettings, TheWindowScaleFollowsWhatTheDesktopPublishes)
{
    PublishedDesktop desktop;
    if (desktop.display == nullptr)
        GTEST_SKIP() << "no display";
    const char* gdkScale = std::getenv("GDK_SCALE");
    const std::optional<std::string> keptGdkScale =
        gdkScale != nullptr ? std::optional<std::string>(gdkScale) : std::nullopt;
    varnock::overrideDesktopScaleFactor(std::nullopt);

    using Integers = std::vector<std::pair<std::string, int>>;
    struct Case
    {
        const char* what;
        std::optional<Integers> settings;
        bool mostSignificantFirst;
        std::optional<std::string> resources;
        const char* gdkScaleVariable;
        float expected;
    };
    const Case cases[] = {
        {"scaling factor", Integers{{"Gdk/WindowScalingFactor", 2}}, false, std::nullopt, nullptr, 2.0f},
        {"scaling factor, other byte order", Integers{{"Gdk/WindowScalingFactor", 2}}, true, std::nullopt,
         nullptr, 2.0f},
        {"the factor wins over the DPI", Integers{{"Xft/DPI", 2 * 96 * 1024}, {"Gdk/WindowScalingFactor", 1}},
         false, "Xft.dpi:\t192\n", nullptr, 1.0f},
        {"DPI over XSettings", Integers{{"Xft/DPI", 144 * 1024}}, false, std::nullopt, nullptr, 1.5f},
        {"XSettings' DPI before the resources'", Integers{{"Xft/DPI", 144 * 1024}}, false, "Xft.dpi:\t192\n",
         nullptr, 1.5f},
        {"DPI in the X resources", std::nullopt, false, "Xft.antialias:\t1\nXft.dpi:\t192\n", nullptr, 2.0f},
        {"settings without a scale, DPI in the resources", Integers{}, false, "Xft.dpi:\t144\n", nullptr,
         1.5f},
        {"an implausible factor, then the resources", Integers{{"Gdk/WindowScalingFactor", 9}}, false,
         "Xft.dpi:\t192\n", nullptr, 2.0f},
        {"GDK_SCALE", std::nullopt, false, std::nullopt, "2", 2.0f},
        {"the desktop before GDK_SCALE", Integers{{"Gdk/WindowScalingFactor", 2}}, false, std::nullopt, "3",
         2.0f},
        {"nothing published", std::nullopt, false, std::nullopt, nullptr, 1.0f},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        if (c.settings.has_value())
            desktop.publish(settingsBlob(c.mostSignificantFirst, *c.settings), c.resources);
        else
            desktop.publish(std::nullopt, c.resources);
        if (c.gdkScaleVariable != nullptr)
            setenv("GDK_SCALE", c.gdkScaleVariable, 1);
        else
            unsetenv("GDK_SCALE");
        EXPECT_FLOAT_EQ(varnock::desktopScaleFactor(), c.expected);
    }

    if (keptGdkScale.has_value())
        setenv("GDK_SCALE", keptGdkScale->c_str(), 1);
    else
        unsetenv("GDK_SCALE");
    varnock::overrideDesktopScaleFactor(1.0f); // the scale the window tests open at
}
