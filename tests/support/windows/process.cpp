#include <windows.h>
// After windows.h, which it needs.
#include <psapi.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "tests/support/process.h"
#include "tests/support/scratch.h"

struct Child::State {
    PROCESS_INFORMATION process{};
    HANDLE input = nullptr;  // the test's end of the input pipe
    bool started = false;
    DWORD milliseconds = INFINITE;  // the time limit
    bool waited = false;
    Ending ending;
};

namespace {

// One argument as the C runtime's parser reads it back: quoted when it holds a space, a tab or
// a quote (or is empty), with the backslashes before a quote, and at the end, doubled.
std::string quoted(const std::string& arg) {
    if (!arg.empty() && arg.find_first_of(" \t\n\v\"") == std::string::npos) return arg;
    std::string q = "\"";
    std::size_t backslashes = 0;
    for (const char c : arg) {
        if (c == '\\') {
            ++backslashes;
            continue;
        }
        q.append(c == '"' ? 2 * backslashes + 1 : backslashes, '\\');
        backslashes = 0;
        q.push_back(c);
    }
    q.append(2 * backslashes, '\\');
    q.push_back('"');
    return q;
}

// An environment block: the test's own variables with the launch's set over them (names
// compared without case, as Windows does), each "NAME=value\0", then one more '\0'.
std::string environmentBlock(const Launch& launch) {
    std::string block;
    char* own = GetEnvironmentStringsA();
    for (const char* e = own; e != nullptr && *e != '\0'; e += std::strlen(e) + 1) {
        bool replaced = false;
        for (const auto& [name, value] : launch.environment) {
            replaced =
                replaced || (_strnicmp(e, name.c_str(), name.size()) == 0 && e[name.size()] == '=');
        }
        if (!replaced) block.append(e).push_back('\0');
    }
    if (own != nullptr) FreeEnvironmentStringsA(own);
    for (const auto& [name, value] : launch.environment) {
        block.append(name).append(1, '=').append(value).push_back('\0');
    }
    block.push_back('\0');
    return block;
}

// A handle the child inherits, on path (the null device for an empty one).
HANDLE openFor(const std::string& path, bool write) {
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    return CreateFileA(path.empty() ? "NUL" : path.c_str(), write ? GENERIC_WRITE : GENERIC_READ,
                       FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, &inherit,
                       write ? CREATE_ALWAYS : OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
}

}  // namespace

Child::Child(const std::string& program, const Launch& launch) : state_(new State) {
    HANDLE in = INVALID_HANDLE_VALUE;
    HANDLE pipeEnd = nullptr;
    if (launch.input == Launch::Input::Pipe) {
        SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
        if (!CreatePipe(&in, &pipeEnd, &inherit, 0)) in = INVALID_HANDLE_VALUE;
        // The test's end stays with the test, so that closing it ends the program's input.
        if (pipeEnd != nullptr) SetHandleInformation(pipeEnd, HANDLE_FLAG_INHERIT, 0);
    } else {
        in = openFor("", false);
    }
    HANDLE out = openFor(launch.out, true);
    HANDLE err = openFor(launch.err, true);

    if (in != INVALID_HANDLE_VALUE && out != INVALID_HANDLE_VALUE && err != INVALID_HANDLE_VALUE) {
        std::string line = quoted(program);
        for (const std::string& a : launch.args) {
            line += ' ';
            line += quoted(a);
        }
        std::string environment = environmentBlock(launch);
        STARTUPINFOA startup{};
        startup.cb = sizeof startup;
        startup.dwFlags = STARTF_USESTDHANDLES | STARTF_USESHOWWINDOW;
        startup.wShowWindow = SW_HIDE;
        startup.hStdInput = in;
        startup.hStdOutput = out;
        startup.hStdError = err;
        const DWORD flags = launch.interruptible ? CREATE_NEW_CONSOLE : 0;
        // Wine, busy with many programs at once, now and then refuses a start with an internal
        // error that the next attempt does not meet: a few more, then the failure stands.
        for (int attempt = 0; attempt < 5; ++attempt) {
            state_->started =
                CreateProcessA(program.c_str(), line.data(), nullptr, nullptr, TRUE, flags,
                               environment.data(),
                               launch.folder.empty() ? nullptr : launch.folder.c_str(), &startup,
                               &state_->process) != 0;
            if (state_->started || GetLastError() != ERROR_INTERNAL_ERROR) break;
            Sleep(100);
        }
        if (!state_->started) {
            std::fprintf(stderr, "cannot start %s: error %lu\n", program.c_str(), GetLastError());
        }
    } else {
        std::fprintf(stderr, "cannot open the streams of %s: error %lu\n", program.c_str(),
                     GetLastError());
    }
    for (HANDLE h : {in, out, err}) {
        if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
    }
    if (state_->started) {
        if (launch.seconds > 0) state_->milliseconds = 1000 * launch.seconds;
        state_->input = pipeEnd;
    } else if (pipeEnd != nullptr) {
        CloseHandle(pipeEnd);
    }
}

Child::~Child() {
    if (started() && !state_->waited) {
        TerminateProcess(state_->process.hProcess, 1);
        wait();
    }
    closeInput();
    if (started()) {
        CloseHandle(state_->process.hThread);
        CloseHandle(state_->process.hProcess);
    }
}

bool Child::started() const {
    return state_->started;
}

long Child::id() const {
    return state_->started ? static_cast<long>(state_->process.dwProcessId) : -1;
}

bool Child::send(const std::string& bytes) {
    const char* p = bytes.data();
    std::size_t left = bytes.size();
    while (left > 0 && state_->input != nullptr) {
        const DWORD ask = left < (1u << 20) ? static_cast<DWORD>(left) : 1u << 20;
        DWORD put = 0;
        if (!WriteFile(state_->input, p, ask, &put, nullptr) || put == 0) return false;
        p += put;
        left -= put;
    }
    return left == 0;
}

void Child::closeInput() {
    if (state_->input != nullptr) CloseHandle(state_->input);
    state_->input = nullptr;
}

// Ctrl+C goes to every program of a console. The program has one of its own (interruptible):
// the test leaves its console, joins the program's, ignores Ctrl+C itself while it sends one,
// and goes back.
void Child::interrupt() {
    if (!started() || state_->waited) return;
    FreeConsole();
    if (AttachConsole(state_->process.dwProcessId)) {
        SetConsoleCtrlHandler(nullptr, TRUE);
        if (!GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0)) {
            std::fprintf(stderr, "no Ctrl+C sent: error %lu\n", GetLastError());
        }
        FreeConsole();
    } else {
        std::fprintf(stderr, "cannot join the program's console: error %lu\n", GetLastError());
    }
    AttachConsole(ATTACH_PARENT_PROCESS);
    // The event reaches the program on a thread of its own: waiting for it to end before taking
    // Ctrl+C back keeps the test from catching its own.
    WaitForSingleObject(state_->process.hProcess, 20000);
    SetConsoleCtrlHandler(nullptr, FALSE);
}

void Child::signal(int) {
    std::fprintf(stderr, "POSIX signals do not exist on Windows\n");
}

Ending Child::wait() {
    if (!started()) return {};
    if (!state_->waited) {
        Ending& end = state_->ending;
        HANDLE process = state_->process.hProcess;
        // The peak is read while the program runs, every few milliseconds, as well as at its
        // end: Wine tells nothing of a process that has ended.
        const auto readPeak = [&] {
            PROCESS_MEMORY_COUNTERS memory{};
            if (GetProcessMemoryInfo(process, &memory, sizeof memory)) {
                end.peakKb =
                    std::max(end.peakKb, static_cast<long>(memory.PeakWorkingSetSize / 1024));
            }
        };
        const ULONGLONG until =
            state_->milliseconds == INFINITE ? ~0ull : GetTickCount64() + state_->milliseconds;
        while (WaitForSingleObject(process, 5) == WAIT_TIMEOUT) {
            readPeak();
            if (GetTickCount64() >= until) {
                TerminateProcess(process, 1);
                WaitForSingleObject(process, INFINITE);
                end.timedOut = true;
                break;
            }
        }
        readPeak();
        DWORD code = 0;
        GetExitCodeProcess(process, &code);
        state_->waited = true;
        end.status = end.timedOut ? -1 : static_cast<int>(code);
    }
    return state_->ending;
}

bool EndedBy(const Ending& ending, int signal) {
    return ending.status == 128 + signal;
}

std::string TextFrom(const std::string& file) {
    std::string text = ReadBytes(file);
    std::size_t kept = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (!(text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')) {
            text[kept++] = text[i];
        }
    }
    text.resize(kept);
    return text;
}

WrappedRun RunWrapped(const std::string& program, const std::string& folder, Launch launch) {
    const std::filesystem::path copy =
        std::filesystem::path(folder) / std::filesystem::path(program).filename();
    std::error_code error;
    std::filesystem::copy_file(program, copy, std::filesystem::copy_options::overwrite_existing,
                               error);
    if (error) {
        std::fprintf(stderr, "cannot copy %s to %s: %s\n", program.c_str(), folder.c_str(),
                     error.message().c_str());
        return {};
    }
    launch.out.clear();
    launch.err.clear();
    Child child(copy.string(), launch);
    const Ending ending = child.wait();
    return {ending, TextFrom(folder + "/stdout.txt"), TextFrom(folder + "/stderr.txt")};
}

EndlessFifo::EndlessFifo(const std::string& path, const std::string&, const std::string&)
    : path_(path) {}

EndlessFifo::~EndlessFifo() = default;
