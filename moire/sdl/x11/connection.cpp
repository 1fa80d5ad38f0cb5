#include "moire/sdl/connection_internal.h"

#include <dlfcn.h>

#include <csignal>

void SDLWatchXConnection(int (*onLost)(void* xDisplay)) {
    void* xlib = dlopen("libX11.so.6", RTLD_LAZY | RTLD_NOLOAD);
    if (xlib == nullptr) return;
    using Handler = int (*)(void*);
    using SetHandler = Handler (*)(Handler);
    if (auto set = reinterpret_cast<SetHandler>(dlsym(xlib, "XSetIOErrorHandler"))) set(onLost);
    dlclose(xlib);
    // A write to a server that has gone raises SIGPIPE, which would end the process before Xlib
    // sees the failed write and calls onLost (sdl12-compat's X11 driver writes so now and then).
    // Ignored, the write fails and onLost runs; a handler of the program's own stays.
    struct sigaction old {};
    if (sigaction(SIGPIPE, nullptr, &old) == 0 && old.sa_handler == SIG_DFL) {
        struct sigaction ignore {};
        ignore.sa_handler = SIG_IGN;
        sigemptyset(&ignore.sa_mask);
        sigaction(SIGPIPE, &ignore, nullptr);
    }
}
