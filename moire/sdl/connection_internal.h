// The watch over the display server's connection, for the display module: one implementation
// where SDL may draw through an X server (x11/connection.cpp), one where it never does
// (none/connection.cpp: Windows, the web), chosen by the build. Internal to sdl/: not installed.
#pragma once

// Puts onLost in place of Xlib's handler for a lost connection to the X server, in the copy of
// Xlib that SDL loaded (nothing here links against Xlib), and ignores SIGPIPE if nothing else
// handles it, so that a write to a lost server reaches onLost instead of ending the process.
// Does nothing when no Xlib is loaded.
void SDLWatchXConnection(int (*onLost)(void* xDisplay));
