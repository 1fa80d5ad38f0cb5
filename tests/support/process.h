// Starting the built programs from a test without a shell, the same way on every system:
// arguments passed as they are (no quoting to get wrong), standard input empty or a pipe the
// test writes into, standard output and error into files, and the way the program ended.
// One implementation per system (posix/process.cpp, windows/process.cpp), chosen by the build.
#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

// The path of a program the build made, by its name without a suffix ("moire-img"): with
// ".exe" on Windows.
std::string BuiltProgram(const std::string& name);

// What a program wrote in text mode to the file, with its line ends as "\n": on Windows a
// program's messages end their lines with "\r\n", which this turns back; elsewhere the bytes
// are returned as they are (a "\r" there is a fault to see).
std::string TextFrom(const std::string& file);

// The environment that gives a program folder as its temporary folder, on every system: TMPDIR
// on POSIX, TEMP and TMP on Windows (each system ignores the others').
std::vector<std::pair<std::string, std::string>> TemporaryFolderIs(const std::string& folder);

// How a program ended.
struct Ending {
    int status = -1;        // its exit status; -1 when a signal ended it
    int signal = 0;         // the signal that ended it (POSIX), else 0
    bool timedOut = false;  // it ran out of Launch::seconds and was ended
    long peakKb = 0;        // its peak resident memory, in KiB
};

// Whether the program ended as the signal ends it: by the signal on POSIX; on Windows, where
// the programs end themselves on Ctrl+C, with status 128 + its number.
bool EndedBy(const Ending& ending, int signal);

// What a program is started with.
struct Launch {
    enum class Input {
        Null,  // the null device: reading it ends at once
        Pipe,  // a pipe the test writes into (Child::send) and closes (Child::closeInput)
    };
    std::vector<std::string> args;  // after the program's path
    Input input = Input::Null;
    std::string out;  // a file for standard output, made or emptied; empty: the null device
    std::string err;  // the same for standard error
    // The program's working folder; empty: the test's.
    std::string folder;
    // Variables set for the program alone, over the test's own environment.
    std::vector<std::pair<std::string, std::string>> environment;
    // POSIX: the program's umask; -1 keeps the test's. Windows has none.
    int umask = -1;
    // A run longer than this many seconds is ended (Ending::timedOut); 0: no limit.
    unsigned seconds = 0;
    // The program can be interrupted (Child::interrupt). On POSIX it then starts with the
    // default action of SIGINT, SIGTERM and SIGHUP, even where the test ignores them; on
    // Windows it gets a console of its own, hidden, since Ctrl+C reaches every program of a
    // console.
    bool interruptible = false;
};

// A running program. Ending the handle without wait() kills the program and waits for it.
class Child {
  public:
    // Starts program; started() tells whether it did (the reason is printed when not).
    Child(const std::string& program, const Launch& launch);
    ~Child();
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    bool started() const;
    // The program's process id (-1 when it did not start), for a look at it through the system
    // (/proc/ID on Linux).
    long id() const;
    // Writes bytes into the program's input pipe; false when it is closed or the program has
    // stopped reading.
    bool send(const std::string& bytes);
    // Closes the input pipe: the program reads its end.
    void closeInput();
    // Ctrl+C: SIGINT on POSIX, a Ctrl+C event in the program's console on Windows.
    void interrupt();
    // POSIX: sends the signal. Not available on Windows (the test skips first).
    void signal(int number);
    // Waits for the program to end; the second call returns the same.
    Ending wait();

    struct State;

  private:
    std::unique_ptr<State> state_;
};

// A FIFO at path whose writer sends head and then block over and over, never closing its end;
// the writer is stopped and the FIFO removed when the handle goes. POSIX only: on Windows,
// which has no FIFOs among its files, made() is false.
class EndlessFifo {
  public:
    EndlessFifo(const std::string& path, const std::string& head, const std::string& block);
    ~EndlessFifo();
    EndlessFifo(const EndlessFifo&) = delete;
    EndlessFifo& operator=(const EndlessFifo&) = delete;
    bool made() const { return writer_ > 0; }

  private:
    std::string path_;
    long writer_ = -1;  // the writer's process id
};

// Runs program to its end. The file input, when not empty, reaches it through a pipe (as from
// `cat input |`), else its input is the null device.
Ending RunProgram(const std::string& program, const std::vector<std::string>& args,
                  const std::string& input, const std::string& out, const std::string& err);

// How a program started by SDL's entry wrapper (the demo) ended, and what it wrote.
struct WrappedRun {
    Ending ending;
    std::string out;  // its standard output, line ends as "\n" (TextFrom)
    std::string err;  // its standard error, the same
};

// Runs such a program to its end with launch (whose out and err it sets), its output kept in
// folder. On Windows the wrapper sends the program's standard output and error to stdout.txt
// and stderr.txt beside the program file, and removes one that stayed empty: the program runs
// from a copy in folder (so a build whose programs need SDL.dll beside them cannot use this),
// and tests running at once do not share the files. Elsewhere the two streams go to those
// names in folder.
WrappedRun RunWrapped(const std::string& program, const std::string& folder, Launch launch);
