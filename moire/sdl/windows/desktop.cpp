// What the Windows desktop tells beyond SDL: its work area, and that its list of modes is not
// one to switch to.
#include <windows.h>

#include <cstdint>

#include "moire/sdl/sdl_internal.h"

moire::sdl_internal::Size moire::sdl_internal::workArea() {
    RECT area{};
    if (SystemParametersInfoW(SPI_GETWORKAREA, 0, &area, 0) == 0) return {};
    return {static_cast<std::int32_t>(area.right - area.left),
            static_cast<std::int32_t>(area.bottom - area.top)};
}

// A display of today switches to a small mode slowly, rearranging the desktop's windows, and
// stretches it blurred; and the list is no promise: Wine, for one, makes its own up (640 × 400
// among them) whatever the display is. The display's own mode, scaled into, is taken instead.
bool moire::sdl_internal::takesListedModes() {
    return false;
}
