#pragma once

namespace varnock
{
// A bare virtual display has no window manager, so atoms every desktop has were never created, and
// the framework (7.0.5) then sets window properties under atom 0, which the server refuses and the
// process dies. Creating them first gives real windows the display a host's desktop would. The
// connection stays open: a server whose last client leaves resets, atoms and all. Returns false when
// no display can be opened.
bool createWindowManagerAtoms();
} // namespace varnock
