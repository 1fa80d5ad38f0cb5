#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>

#include "tests/support/process.h"
#include "tests/support/scratch.h"

extern char** environ;

struct Child::State {
    pid_t pid = -1;
    bool limited = false;  // started with an alarm
    int input = -1;        // the test's end of the input pipe
    bool waited = false;
    Ending ending;
};

namespace {

// Opens path for the child's stream, or the null device for an empty path.
int openFor(const std::string& path, int flags) {
    return open(path.empty() ? "/dev/null" : path.c_str(), flags, 0644);
}

}  // namespace

Child::Child(const std::string& program, const Launch& launch) : state_(new State) {
    // A program that stops reading must not end the test by SIGPIPE; the child gets the
    // default back before it starts the program.
    std::signal(SIGPIPE, SIG_IGN);

    // Everything the child needs is made here: between fork and exec only calls that are safe
    // in a copy of a threaded process.
    std::vector<std::string> strings{program};
    strings.insert(strings.end(), launch.args.begin(), launch.args.end());
    std::vector<char*> argv;
    for (std::string& s : strings) argv.push_back(s.data());
    argv.push_back(nullptr);

    std::vector<std::string> variables;
    for (char** e = environ; *e != nullptr; ++e) {
        const std::string entry = *e;
        bool replaced = false;
        for (const auto& [name, value] : launch.environment) {
            replaced = replaced || entry.rfind(name + "=", 0) == 0;
        }
        if (!replaced) variables.push_back(entry);
    }
    for (const auto& [name, value] : launch.environment) variables.push_back(name + "=" + value);
    std::vector<char*> envp;
    for (std::string& s : variables) envp.push_back(s.data());
    envp.push_back(nullptr);

    int in = -1;
    int pipeEnds[2] = {-1, -1};
    if (launch.input == Launch::Input::Pipe) {
        if (pipe(pipeEnds) != 0) {
            std::perror("pipe");
            return;
        }
        fcntl(pipeEnds[1], F_SETFD, FD_CLOEXEC);
        in = pipeEnds[0];
    } else {
        in = openFor("", O_RDONLY);
    }
    const int out = openFor(launch.out, O_WRONLY | O_CREAT | O_TRUNC);
    const int err = openFor(launch.err, O_WRONLY | O_CREAT | O_TRUNC);
    if (in < 0 || out < 0 || err < 0) {
        std::fprintf(stderr, "cannot open the streams of %s: %s\n", program.c_str(),
                     std::strerror(errno));
    } else {
        state_->pid = fork();
        if (state_->pid == 0) {
            if (dup2(in, 0) < 0 || dup2(out, 1) < 0 || dup2(err, 2) < 0) _exit(127);
            if (!launch.folder.empty() && chdir(launch.folder.c_str()) != 0) _exit(127);
            if (launch.umask >= 0) umask(static_cast<mode_t>(launch.umask));
            // The alarm outlives exec: SIGALRM ends a program that runs too long.
            if (launch.seconds > 0) alarm(launch.seconds);
            ::signal(SIGPIPE, SIG_DFL);
            // A program to interrupt must not inherit the test's ignoring of the stop signals
            // (a shell's background job ignores SIGINT), which programs are right to keep.
            if (launch.interruptible) {
                for (const int stop : {SIGINT, SIGTERM, SIGHUP}) ::signal(stop, SIG_DFL);
            }
            execve(argv[0], argv.data(), envp.data());
            _exit(127);
        }
        if (state_->pid < 0) std::perror("fork");
    }
    for (const int fd : {in, out, err}) {
        if (fd >= 0) close(fd);
    }
    if (state_->pid > 0) {
        state_->limited = launch.seconds > 0;
        state_->input = pipeEnds[1];
    } else if (pipeEnds[1] >= 0) {
        close(pipeEnds[1]);
    }
}

Child::~Child() {
    if (started() && !state_->waited) {
        kill(state_->pid, SIGKILL);
        wait();
    }
    closeInput();
}

bool Child::started() const {
    return state_->pid > 0;
}

long Child::id() const {
    return state_->pid > 0 ? static_cast<long>(state_->pid) : -1;
}

bool Child::send(const std::string& bytes) {
    const char* p = bytes.data();
    std::size_t left = bytes.size();
    while (left > 0 && state_->input >= 0) {
        // A pipe may take only part of the bytes, so the rest goes in the next round; with SIGPIPE
        // ignored, a vanished reader shows as -1.
        const ssize_t put = write(state_->input, p, left);
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) return false;
        p += put;
        left -= static_cast<std::size_t>(put);
    }
    return left == 0;
}

void Child::closeInput() {
    if (state_->input >= 0) close(state_->input);
    state_->input = -1;
}

void Child::interrupt() {
    signal(SIGINT);
}

void Child::signal(int number) {
    if (started() && !state_->waited) kill(state_->pid, number);
}

Ending Child::wait() {
    if (!started()) return {};
    if (!state_->waited) {
        int raw = 0;
        rusage usage{};
        // wait4 reports the usage of this one child; a signal that interrupts the wait only
        // restarts it.
        while (wait4(state_->pid, &raw, 0, &usage) < 0 && errno == EINTR) {
        }
        state_->waited = true;
        Ending& end = state_->ending;
        if (WIFEXITED(raw)) end.status = WEXITSTATUS(raw);
        if (WIFSIGNALED(raw)) end.signal = WTERMSIG(raw);
        // Without a limit, SIGALRM counts as an ordinary signal, not a timeout.
        end.timedOut = state_->limited && end.signal == SIGALRM;
        end.peakKb = usage.ru_maxrss;
    }
    return state_->ending;
}

bool EndedBy(const Ending& ending, int signal) {
    return ending.signal == signal;
}

std::string TextFrom(const std::string& file) {
    return ReadBytes(file);
}

WrappedRun RunWrapped(const std::string& program, const std::string& folder, Launch launch) {
    launch.out = folder + "/stdout.txt";
    launch.err = folder + "/stderr.txt";
    Child child(program, launch);
    const Ending ending = child.wait();
    return {ending, TextFrom(launch.out), TextFrom(launch.err)};
}

EndlessFifo::EndlessFifo(const std::string& path, const std::string& head, const std::string& block)
    : path_(path) {
    // mkfifo fails on a path that exists, so a leftover goes first.
    unlink(path.c_str());
    if (mkfifo(path.c_str(), 0600) != 0) return;
    const pid_t writer = fork();
    if (writer == 0) {
        const int fd = open(path.c_str(), O_WRONLY);
        if (fd < 0) _exit(1);
        if (write(fd, head.data(), head.size()) < 0) _exit(0);
        while (write(fd, block.data(), block.size()) > 0) {
        }
        // The reader has gone; keep the end open as a writer that never closes would.
        pause();
        _exit(0);
    }
    writer_ = writer;
}

EndlessFifo::~EndlessFifo() {
    if (writer_ > 0) {
        // SIGKILL ends the writer wherever it is blocked, in open, write or pause; waitpid then
        // leaves no zombie.
        kill(static_cast<pid_t>(writer_), SIGKILL);
        waitpid(static_cast<pid_t>(writer_), nullptr, 0);
    }
    unlink(path_.c_str());
}
