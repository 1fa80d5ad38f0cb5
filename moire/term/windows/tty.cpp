// The terminal on Windows: the console, in its virtual-terminal mode (Windows 10 and later),
// which takes the same escape sequences as a POSIX terminal. The demo is a windowed program
// whose standard output SDL sends to stdout.txt, so the console is the one it was started
// from, reached as CONOUT$ and CONIN$.
#include <windows.h>

#include <climits>
#include <csignal>
#include <cstdlib>

#include "moire/term/tty_internal.h"

namespace {

HANDLE gOutput = INVALID_HANDLE_VALUE;
HANDLE gInput = INVALID_HANDLE_VALUE;
bool gAttached = false;
DWORD gSavedOutputMode = 0;
DWORD gSavedInputMode = 0;
bool gInputModeSaved = false;
SHORT gColumns = 0, gLines = 0;
wchar_t* gWide = nullptr;  // a frame in UTF-16; UTF-8 never takes fewer bytes than it has units
std::size_t gWideCapacity = 0;

volatile LONG gStop = 0;

BOOL WINAPI OnControl(DWORD event) {
    // Ctrl+C itself arrives as a key while input is raw; Ctrl+Break and the console's closing
    // come here.
    const LONG signal = event == CTRL_BREAK_EVENT || event == CTRL_C_EVENT ? SIGINT : SIGTERM;
    InterlockedCompareExchange(&gStop, signal, 0);
    return TRUE;
}

HANDLE OpenConsole(const wchar_t* name) {
    return CreateFileW(name, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                       nullptr, OPEN_EXISTING, 0, nullptr);
}

void CloseConsole() {
    if (gOutput != INVALID_HANDLE_VALUE) CloseHandle(gOutput);
    if (gInput != INVALID_HANDLE_VALUE) CloseHandle(gInput);
    gOutput = gInput = INVALID_HANDLE_VALUE;
    if (gAttached) FreeConsole();
    gAttached = false;
}

bool WindowSize(SHORT* columns, SHORT* lines) {
    CONSOLE_SCREEN_BUFFER_INFO info;
    if (!GetConsoleScreenBufferInfo(gOutput, &info)) return false;
    *columns = static_cast<SHORT>(info.srWindow.Right - info.srWindow.Left + 1);
    *lines = static_cast<SHORT>(info.srWindow.Bottom - info.srWindow.Top + 1);
    return *columns > 0 && *lines > 0;
}

}  // namespace

bool TTYOpen(const char** reason) {
    if (GetConsoleWindow() == nullptr) {
        if (!AttachConsole(ATTACH_PARENT_PROCESS)) {
            *reason = "there is no console to show the demo in: start it from one";
            return false;
        }
        gAttached = true;
    }
    gOutput = OpenConsole(L"CONOUT$");
    gInput = OpenConsole(L"CONIN$");
    if (gOutput == INVALID_HANDLE_VALUE || !GetConsoleMode(gOutput, &gSavedOutputMode)) {
        *reason = "cannot reach the console";
        CloseConsole();
        return false;
    }
    if (!SetConsoleMode(gOutput, gSavedOutputMode | ENABLE_PROCESSED_OUTPUT |
                                     ENABLE_VIRTUAL_TERMINAL_PROCESSING)) {
        *reason =
            "this console takes no escape sequences (its virtual-terminal mode needs "
            "Windows 10 or later)";
        CloseConsole();
        return false;
    }
    gInputModeSaved = gInput != INVALID_HANDLE_VALUE && GetConsoleMode(gInput, &gSavedInputMode);
    // Keys one by one, unechoed, Ctrl+C among them; resizes as input events.
    if (gInputModeSaved) SetConsoleMode(gInput, ENABLE_WINDOW_INPUT);
    gStop = 0;
    WindowSize(&gColumns, &gLines);
    SetConsoleCtrlHandler(OnControl, TRUE);
    return true;
}

void TTYClose() {
    std::free(gWide);
    gWide = nullptr;
    gWideCapacity = 0;
    SetConsoleCtrlHandler(OnControl, FALSE);
    if (gInputModeSaved) SetConsoleMode(gInput, gSavedInputMode);
    SetConsoleMode(gOutput, gSavedOutputMode);
    CloseConsole();
}

bool TTYSize(std::int32_t* columns, std::int32_t* lines) {
    SHORT c = 0, l = 0;
    if (!WindowSize(&c, &l)) return false;
    *columns = c;
    *lines = l;
    return true;
}

bool TTYResized() {
    // The console tells of a resize only among the input events: its size is asked instead.
    SHORT c = 0, l = 0;
    if (!WindowSize(&c, &l) || (c == gColumns && l == gLines)) return false;
    gColumns = c;
    gLines = l;
    return true;
}

TERMDepth TTYPlainDepth() {
    // The virtual-terminal mode takes 24-bit colour.
    return TERMDepth::True24;
}

TERMCharset TTYCharset() {
    return TERMCharset::Utf8;  // written as UTF-16, which holds the block characters
}

TTYWriteResult TTYWrite(const char* bytes, std::size_t size) {
    // The console takes its characters as UTF-16 whatever its code page: a frame, whole UTF-8
    // sequences only, is turned into that first, in a buffer that grows only with the frames.
    if (size == 0) return TTYWriteResult::Done;
    if (size > static_cast<std::size_t>(INT_MAX)) return TTYWriteResult::Gone;
    if (size > gWideCapacity) {
        auto* wide = static_cast<wchar_t*>(std::realloc(gWide, size * sizeof(wchar_t)));
        if (wide == nullptr)
            return TTYWriteResult::Interrupted;  // this frame is lost, not the terminal
        gWide = wide;
        gWideCapacity = size;
    }
    const int count = MultiByteToWideChar(CP_UTF8, 0, bytes, static_cast<int>(size), gWide,
                                          static_cast<int>(gWideCapacity));
    DWORD done = 0;
    while (done < static_cast<DWORD>(count)) {
        DWORD written = 0;
        if (!WriteConsoleW(gOutput, gWide + done, static_cast<DWORD>(count) - done, &written,
                           nullptr) ||
            written == 0) {
            return TTYWriteResult::Gone;
        }
        done += written;
    }
    return TTYWriteResult::Done;
}

std::size_t TTYReadKeys(unsigned char* bytes, std::size_t capacity, bool* gone) {
    if (gInput == INVALID_HANDLE_VALUE) return 0;
    DWORD pending = 0;
    if (!GetNumberOfConsoleInputEvents(gInput, &pending)) {
        *gone = true;
        return 0;
    }
    std::size_t count = 0;
    while (pending > 0 && count < capacity) {
        INPUT_RECORD records[16];
        DWORD read = 0;
        if (!ReadConsoleInputW(gInput, records, pending < 16 ? pending : 16, &read) || read == 0) {
            break;
        }
        pending -= read;
        for (DWORD i = 0; i < read && count < capacity; ++i) {
            const INPUT_RECORD& r = records[i];
            if (r.EventType != KEY_EVENT || !r.Event.KeyEvent.bKeyDown) continue;
            const WCHAR c = r.Event.KeyEvent.uChar.UnicodeChar;
            if (c > 0 && c < 0x80) bytes[count++] = static_cast<unsigned char>(c);
        }
    }
    return count;
}

int TTYStopSignal() {
    return static_cast<int>(gStop);
}

void TTYStop(int signal) {
    InterlockedCompareExchange(&gStop, signal, 0);
}

std::uint32_t TTYMilliseconds() {
    return GetTickCount();
}
