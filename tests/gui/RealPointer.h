#pragma once

// The display's own pointer, moved and pressed through the X test extension: a press that lands on no
// window of ours, the way a click in another program's window does. Synthetic events cannot show that,
// because they only ever reach our own windows.
namespace guitest
{
// False when the display has no test extension.
bool moveRealPointer(int screenX, int screenY);
void pressRealButton(bool down);
} // namespace guitest
