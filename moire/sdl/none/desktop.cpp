#include "moire/sdl/sdl_internal.h"

// No window system here to ask: the display's size stands for the work area.
moire::sdl_internal::Size moire::sdl_internal::workArea() {
    return {};
}

// The browser's page decides how its canvas is shown.
bool moire::sdl_internal::takesListedModes() {
    return false;
}
