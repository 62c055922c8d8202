#include "BareDisplay.h"

#include <X11/Xlib.h>

namespace varnock
{
// A bare virtual display has no window manager, so atoms every desktop has were never created, and
// the framework (7.0.5) then sets window properties under atom 0, which the server refuses and the
// process dies. Creating them first gives real windows the display a host's desktop would. The
// connection stays open until the process ends: a server whose last client leaves resets, atoms and all.
bool createWindowManagerAtoms()
{
    static struct HeldConnection
    {
        Display* display = nullptr;
        ~HeldConnection()
        {
            if (display != nullptr)
                XCloseDisplay(display);
        }
    } held;
    if (held.display == nullptr)
        held.display = XOpenDisplay(nullptr);
    auto* display = held.display;
    if (display == nullptr)
        return false; // no display: whatever needs one will say so
    const char* names[] = {"WM_PROTOCOLS",
                           "WM_TAKE_FOCUS",
                           "WM_DELETE_WINDOW",
                           "WM_CHANGE_STATE",
                           "WM_STATE",
                           "_NET_WM_PING",
                           "_NET_WM_WINDOW_TYPE",
                           "_NET_WM_WINDOW_TYPE_NORMAL",
                           "_NET_WM_WINDOW_TYPE_COMBO",
                           "_NET_WM_STATE",
                           "_NET_WM_STATE_HIDDEN",
                           "_NET_WM_STATE_FULLSCREEN",
                           "_NET_WM_STATE_SKIP_TASKBAR",
                           "_NET_WM_STATE_ABOVE",
                           "_NET_WM_ALLOWED_ACTIONS",
                           "_NET_WM_ACTION_RESIZE",
                           "_NET_WM_ACTION_FULLSCREEN",
                           "_NET_WM_ACTION_MINIMIZE",
                           "_NET_WM_ACTION_CLOSE",
                           "_NET_FRAME_EXTENTS",
                           "_NET_WORKAREA",
                           "_MOTIF_WM_HINTS"};
    for (const auto* name : names)
        XInternAtom(display, name, False);
    XSync(display, False);
    return true;
}
} // namespace varnock
