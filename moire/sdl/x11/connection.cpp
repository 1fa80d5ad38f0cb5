#include "moire/sdl/connection.h"

#include <dlfcn.h>

void SDLWatchXConnection(int (*onLost)(void* xDisplay)) {
    void* xlib = dlopen("libX11.so.6", RTLD_LAZY | RTLD_NOLOAD);
    if (xlib == nullptr) return;
    using Handler = int (*)(void*);
    using SetHandler = Handler (*)(Handler);
    if (auto set = reinterpret_cast<SetHandler>(dlsym(xlib, "XSetIOErrorHandler"))) set(onLost);
    dlclose(xlib);
}
