// TERM: the demo's text screen shown in the terminal it runs in, cell for cell, with the keys
// read from the same terminal: a presenter beside the SDL display, over the same text screen.
//
// TERMOpen takes the terminal over (raw keys, the alternate screen, the cursor hidden) and
// TERMClose gives it back as it was, however the session ends: a quit key, Ctrl+C, SIGTERM,
// SIGHUP or the terminal going away. Signals and Ctrl+C only ask for the end (TERMGetKey then
// gives Escape's code, as the SDL keyboard does after a quit request); the caller ends the
// program by TERMStopSignal's signal after TERMClose. The colour depth is the terminal's own
// (COLORTERM, TERM; colour.h), the characters UTF-8 where the locale says so, else ASCII.
#pragma once

#include <cstdint>

#include "moire/term/view.h"
#include "moire/text/font.h"
#include "moire/text/txtscr.h"

struct TERM {
    TERMVIEW* view;  // owned: what the terminal shows and the bytes of the last frame
    bool gone;       // the terminal went away: nothing more is written or read
};

// Takes over the terminal on standard output and shows codes as the font draws them (a null
// font, or one without image, shows blanks). Null when there is no terminal to take over or
// memory runs out, with the reason in *reason (a constant text); nothing is changed then.
TERM* TERMOpen(const FONT* font, const char** reason);

// Shows screen: follows a resize first, then writes the cells that changed in one write. Does
// nothing once the terminal has gone away.
void TERMShow(TERM* term, const TXTSCR* screen);

// The key code of the keys pressed since the last call (the last one wins), 0 for none; 27
// (Escape) from the moment a stop signal arrived, Ctrl+C was pressed or the terminal went away.
std::int8_t TERMGetKey(TERM* term);

// Gives the terminal back (main screen, cursor, colours, modes and signal handlers as they
// were) and releases *term; *term becomes null. A null address or *term is ignored.
void TERMClose(TERM** term);

// After a session: the signal that ended it (SIGINT also for Ctrl+C read as a key), or 0; and
// whether the terminal went away. Both describe the last session until the next TERMOpen.
int TERMStopSignal();
bool TERMWentAway();
