// What the X11 desktop tells beyond SDL: its work area, as the window manager publishes it in
// _NET_WORKAREA (the first desktop's), read through the Xlib that SDL loaded (nothing here
// links against Xlib); and that a listed mode is the X server's own, to switch to.
#include <dlfcn.h>

#include <cstdint>
#include <string_view>

#include "moire/sdl/sdl_internal.h"

namespace {
// Xlib's types and calls as far as they are used here.
using XDisplay = void;
using XID = unsigned long;
using OpenDisplay = XDisplay* (*)(const char*);
using CloseDisplay = int (*)(XDisplay*);
using DefaultRootWindow = XID (*)(XDisplay*);
using InternAtom = XID (*)(XDisplay*, const char*, int);
using GetWindowProperty = int (*)(XDisplay*, XID, XID, long, long, int, XID, XID*, int*,
                                  unsigned long*, unsigned long*, unsigned char**);
using Free = int (*)(void*);
constexpr XID kCardinal = 6;  // XA_CARDINAL
constexpr int kSuccess = 0;

template <typename F>
F symbol(void* library, const char* name) {
    return reinterpret_cast<F>(dlsym(library, name));
}
}  // namespace

moire::sdl_internal::Size moire::sdl_internal::workArea() {
    if (std::string_view(driverName()) != "x11") return {};
    void* xlib = dlopen("libX11.so.6", RTLD_LAZY | RTLD_NOLOAD);
    if (xlib == nullptr) return {};
    Size area;
    const auto open = symbol<OpenDisplay>(xlib, "XOpenDisplay");
    const auto close = symbol<CloseDisplay>(xlib, "XCloseDisplay");
    const auto root = symbol<DefaultRootWindow>(xlib, "XDefaultRootWindow");
    const auto atom = symbol<InternAtom>(xlib, "XInternAtom");
    const auto property = symbol<GetWindowProperty>(xlib, "XGetWindowProperty");
    const auto xFree = symbol<Free>(xlib, "XFree");
    XDisplay* display = open != nullptr && close != nullptr && root != nullptr && atom != nullptr &&
                                property != nullptr && xFree != nullptr
                            ? open(nullptr)
                            : nullptr;
    if (display != nullptr) {
        const XID workArea = atom(display, "_NET_WORKAREA", 1);
        XID type = 0;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        if (workArea != 0 &&
            property(display, root(display), workArea, 0, 4, 0, kCardinal, &type, &format, &count,
                     &after, &data) == kSuccess &&
            data != nullptr) {
            // Format 32 comes as longs: x, y, width, height.
            if (type == kCardinal && format == 32 && count >= 4) {
                const auto* values = reinterpret_cast<const long*>(data);
                if (values[2] > 0 && values[3] > 0 && values[2] <= INT32_MAX &&
                    values[3] <= INT32_MAX)
                    area = Size{static_cast<std::int32_t>(values[2]),
                                static_cast<std::int32_t>(values[3])};
            }
            xFree(data);
        }
        close(display);
    }
    dlclose(xlib);
    return area;
}

// The modes that SDL lists are the X server's (XRandR, VidMode): a picture of a listed size is
// shown in that mode, as the demo has always been.
bool moire::sdl_internal::takesListedModes() {
    return true;
}
