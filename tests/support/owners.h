// Owning handles for the records the tests make, each released through its module's own Free,
// whichever way a test leaves, with the deleters of moire/util/owners.h. (IMG has its owner
// beside its API: moire/img/img_owner.h.)
#pragma once

#include <cstdint>
#include <memory>

#include "moire/fx/ascfont.h"
#include "moire/fx/checker.h"
#include "moire/fx/scroll.h"
#include "moire/fx/seq.h"
#include "moire/text/font.h"
#include "moire/text/txtscr.h"
#include "moire/util/owners.h"
#include "tests/support/scratch.h"

using FontPtr = std::unique_ptr<FONT, moire::FreeAt<FONTFree>>;
using ScreenPtr = std::unique_ptr<TXTSCR, moire::FreeAt<TXTSCRFree>>;
using SeqPtr = std::unique_ptr<SEQ, moire::FreeWith<SEQFree>>;
using CheckerPtr = std::unique_ptr<CHECKER, moire::FreeWith<CHECKERFree>>;
using AscfontPtr = std::unique_ptr<ASCFONT, moire::FreeWith<ASCFONTFree>>;
using ScrollPtr = std::unique_ptr<SCROLL, moire::FreeWith<SCROLLFree>>;

// The text screen of the running test, width × height and blank, made on first use in the test
// and released with TXTSCRFree when the test ends (after its fixture, so after the effects
// bound to it). It is the current text screen the effects bind to.
inline TXTSCR* TestScreen(std::int32_t width, std::int32_t height) {
    static TXTSCR* screen = nullptr;
    if (screen == nullptr) {
        screen = TXTSCRNew();
        AtTestEnd([] { TXTSCRFree(&screen); });
    }
    TXTSCRSetSize(screen, width, height);
    return screen;
}
