/*
 * Each call opens its own X connection, sends one fake pointer event and closes it, so nothing is
 * shared between calls.
 */
#include "RealPointer.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

namespace guitest
{
namespace
{
template <typename Action> bool withDisplay(Action action)
{
    auto* display = XOpenDisplay(nullptr);
    if (display == nullptr)
        return false;
    int eventBase = 0, errorBase = 0, major = 0, minor = 0;
    const bool available = XTestQueryExtension(display, &eventBase, &errorBase, &major, &minor) != 0;
    if (available)
    {
        action(display);
        // Returns once the server has processed the event, not merely queued it.
        XSync(display, False);
    }
    XCloseDisplay(display);
    return available;
}
} // namespace

bool moveRealPointer(int screenX, int screenY)
{
    // Screen -1 is whichever one the pointer is on.
    return withDisplay([=](Display* d) { XTestFakeMotionEvent(d, -1, screenX, screenY, CurrentTime); });
}

void pressRealButton(bool down)
{
    // Without a display or the extension this silently does nothing.
    withDisplay([=](Display* d) { XTestFakeButtonEvent(d, 1, down ? True : False, CurrentTime); });
}
} // namespace guitest
