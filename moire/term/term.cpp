#include "moire/term/term.h"

#include <csignal>
#include <cstdlib>

#include "moire/term/keys_internal.h"
#include "moire/term/look.h"
#include "moire/term/tty_internal.h"
#include "moire/util/alloc_internal.h"

namespace {

// The alternate screen, the cursor hidden, no wrap at the right margin.
constexpr char kEnter[] = "\x1b[?1049h\x1b[?25l\x1b[?7l";
// Colours, wrapping and cursor as a terminal starts with them, then the main screen again.
constexpr char kLeave[] = "\x1b[0m\x1b[?7h\x1b[?25h\x1b[?1049l";

// What a terminal that does not tell its size is taken to have.
constexpr std::int32_t kPlainColumns = 80;
constexpr std::int32_t kPlainLines = 24;

bool gWentAway = false;

void FollowSize(TERM* term) {
    std::int32_t columns = kPlainColumns, lines = kPlainLines;
    if (!TTYSize(&columns, &lines)) {
        columns = kPlainColumns;
        lines = kPlainLines;
    }
    TERMVIEWResize(term->view, columns, lines);
}

void Write(TERM* term, const char* bytes, std::size_t size) {
    if (term->gone || size == 0) return;
    switch (TTYWrite(bytes, size)) {
        case TTYWriteResult::Done:
            break;
        case TTYWriteResult::Interrupted:
            // Part of a frame may be on the screen: draw everything next time.
            TERMVIEWForget(term->view);
            break;
        case TTYWriteResult::Gone:
            term->gone = true;
            gWentAway = true;
            break;
    }
}

}  // namespace

TERM* TERMOpen(const FONT* font, const char** reason) {
    static const char* unused = nullptr;
    if (reason == nullptr) reason = &unused;
    gWentAway = false;
    auto* looks = static_cast<TERMLOOKS*>(ALLOCZeroed(1, sizeof(TERMLOOKS)));
    auto* term = static_cast<TERM*>(ALLOCZeroed(1, sizeof(TERM)));
    if (looks == nullptr || term == nullptr) {
        std::free(looks);
        std::free(term);
        *reason = "out of memory";
        return nullptr;
    }
    TERMLOOKSFromFont(font, looks);
    const TERMDepth depth =
        TERMDepthFrom(std::getenv("COLORTERM"), std::getenv("TERM"), TTYPlainDepth());
    term->view = TERMVIEWNew(looks, depth, TTYCharset());
    std::free(looks);
    if (term->view == nullptr) {
        std::free(term);
        *reason = "out of memory";
        return nullptr;
    }
    if (!TTYOpen(reason)) {
        TERMVIEWFree(&term->view);
        std::free(term);
        return nullptr;
    }
    Write(term, kEnter, sizeof kEnter - 1);
    FollowSize(term);
    return term;
}

void TERMShow(TERM* term, const TXTSCR* screen) {
    if (term == nullptr || term->gone) return;
    if (TTYResized()) FollowSize(term);
    TERMVIEWFrame(term->view, screen, TTYMilliseconds());
    Write(term, term->view->bytes, term->view->size);
}

std::int8_t TERMGetKey(TERM* term) {
    if (term == nullptr) return 0;
    constexpr std::int8_t kEscape = 27;
    std::int8_t key = 0;
    if (!term->gone) {
        unsigned char bytes[64];
        bool gone = false;
        const TERMKEYS keys = TERMReadKeys(bytes, TTYReadKeys(bytes, sizeof bytes, &gone));
        if (gone) {
            term->gone = true;
            gWentAway = true;
        }
        if (keys.interrupt) TTYStop(SIGINT);
        key = keys.key;
    }
    if (term->gone || TTYStopSignal() != 0) return kEscape;
    return key;
}

void TERMClose(TERM** term) {
    if (term == nullptr || *term == nullptr) return;
    // Straight to the terminal, also after a stop signal cut a frame short.
    if (!(*term)->gone) (void)TTYWrite(kLeave, sizeof kLeave - 1);
    TTYClose();
    TERMVIEWFree(&(*term)->view);
    std::free(*term);
    *term = nullptr;
}

int TERMStopSignal() {
    return TTYStopSignal();
}

bool TERMWentAway() {
    return gWentAway;
}
