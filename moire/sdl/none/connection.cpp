#include "moire/sdl/connection_internal.h"

// No X server here: SDL reports a lost display through its own events, if at all.
void SDLWatchXConnection(int (* /*onLost*/)(void* xDisplay)) {}
