// moire-img's output and what only POSIX systems have: ended by any signal that ends a program,
// the new file goes with it (on Linux it has no name to leave; where the file system refuses
// unnamed files, the probe's named way, every signal that can be caught removes it); SIGXFSZ and
// SIGPIPE, and their EFBIG and EPIPE when ignored; a replaced file keeps its permissions, owner
// and group; a file the user may not write is refused; symbolic links stay and lead to the new
// file, dangling or not; a limit on processes or on memory ends the program with a reason.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "tests/tools/output_fixture.h"

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define MOIRE_TEST_SANITIZED 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define MOIRE_TEST_SANITIZED 1
#endif

namespace {

using namespace outputtest;

// The two ways a new file is made: without a name (the real program, on Linux) and named, as
// where the file system has no unnamed files (the probe build told so).
struct Way {
    const char* name;
    const char* program;  // built program
    bool named;
};
const Way kWays[] = {{"unnamed", "moire-img", false}, {"named", "moire-img-probe", true}};

class OutputOnPosix : public Output {
  protected:
    void SetUp() override {
        Output::SetUp();
        // SIGQUIT, SIGXCPU and the fault signals write a core file by default: none here.
        rlimit none{0, 0};
        getrlimit(RLIMIT_CORE, &savedCore_);
        setrlimit(RLIMIT_CORE, &none);
    }
    void TearDown() override { setrlimit(RLIMIT_CORE, &savedCore_); }

    // A launch of the way's program with args.
    Launch launchBy(const Way& way, const std::vector<std::string>& args) const {
        Launch l = launch(args);
        if (way.named) l.environment.emplace_back("MOIRE_PROBE_NAMED", "1");
        return l;
    }

    // Runs the way's program through sh -c script, "$0" the program and "$@" args; its ending.
    Ending shell(const Way& way, const std::string& script,
                 const std::vector<std::string>& args) const {
        Launch l = launchBy(way, {"-c", script, BuiltProgram(way.program)});
        l.args.insert(l.args.end(), args.begin(), args.end());
        return Child("/bin/sh", l).wait();
    }

    rlimit savedCore_{};
};

// Ended by a signal while it waits for the rest of its input, with its new file open: the file
// goes, the old destination stays, and the program ends by the signal. load from a FIFO (read
// in place) and from a pipe (copied to an unnamed file in $TMPDIR first), when it has written
// nothing yet; and a scale to 4096 x 4096 from a FIFO, once it has made half of its 48 MiB and
// handed blocks of it to its writing thread, on which the signal may land. SIGKILL too where the
// file has no name.
TEST_F(OutputOnPosix, ASignalLeavesTheFolderAsItWas) {
    const fs::path dest = out_ / "picture.ppm";
    const fs::path fifo = ScratchFolder() / "fifo";
    const struct {
        const char* name;
        std::vector<std::string> command;  // before IN OUT
        bool throughPipe;
        std::intmax_t written;  // bytes in the new file before the signal
    } cases[] = {
        {"load from a FIFO", {"load"}, false, 0},
        {"load from a pipe", {"load"}, true, 0},
        // Half of the source makes rows 0 to 2047 of the 4096, 24 MiB.
        {"scale from a FIFO", {"scale", "4096", "4096"}, false, std::intmax_t{8} << 20},
    };
    for (const Way& way : kWays) {
        for (const int signal : {SIGTERM, SIGINT, SIGHUP, SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM,
                                 SIGPIPE, SIGXCPU, SIGVTALRM, SIGPROF, SIGRTMIN + 1, SIGKILL}) {
            if (signal == SIGKILL && way.named) continue;  // nothing is left to remove it
            for (const auto& c : cases) {
                SCOPED_TRACE(std::string(way.name) + ", " + strsignal(signal) + ", " + c.name);
                WriteScratch("out/picture.ppm", "old");
                std::vector<std::string> args = c.command;
                args.push_back(c.throughPipe ? "-" : fifo.string());
                args.push_back(dest.string());
                Launch l = launchBy(way, args);
                if (c.throughPipe) {
                    l.input = Launch::Input::Pipe;
                } else {
                    fs::remove(fifo);
                    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
                }
                Child child(BuiltProgram(way.program), l);
                ASSERT_TRUE(child.started());
                const std::string sent = kHead + kHalf;
                int writer = -1;
                if (c.throughPipe) {
                    ASSERT_TRUE(child.send(sent));
                } else {
                    writer = open(fifo.c_str(), O_WRONLY);  // waits for the program to open it
                    ASSERT_GE(writer, 0);
                    ASSERT_EQ(::write(writer, sent.data(), sent.size()), ssize_t(sent.size()));
                }
                ASSERT_TRUE(outputStarted(child, c.written)) << "the new file did not grow";
                child.signal(signal);
                const Ending end = child.wait();
                if (writer >= 0) close(writer);
                EXPECT_EQ(end.signal, signal) << end.status;
                EXPECT_EQ(namesIn(out_), std::vector<std::string>{"picture.ppm"});
                EXPECT_EQ(bytesOf(dest.string()), "old");
                EXPECT_TRUE(namesIn(tmp_).empty());
                if (HasFailure()) return;
            }
        }
    }
}

// Its own writes beyond the file size limit (ulimit -f) raise SIGXFSZ, which ends it with the
// new file gone; with SIGXFSZ ignored the write fails with EFBIG, said as the reason, status 1.
TEST_F(OutputOnPosix, TheFileSizeLimitEndsItCleanly) {
    const std::string input = write("in.pgm", "P5 2 1 255\n\x07\x08");
    const fs::path dest = out_ / "big.ppm";
    // 1024 x 1024 is 3 MiB, past a limit of 1 MiB (2048 blocks of 512 bytes).
    const std::vector<std::string> args = {"scale", "1024", "1024", input, dest.string()};
    for (const Way& way : kWays) {
        SCOPED_TRACE(way.name);
        WriteScratch("out/big.ppm", "old");
        const Ending raised = shell(way, "ulimit -f 2048; exec \"$0\" \"$@\"", args);
        EXPECT_EQ(raised.signal, SIGXFSZ) << raised.status;
        WriteScratch("out/big.ppm", "old");
        const Ending ignored = shell(way, "trap '' XFSZ; ulimit -f 2048; exec \"$0\" \"$@\"", args);
        EXPECT_EQ(ignored.status, 1);
        EXPECT_EQ(bytesOf(path("err")),
                  "moire-img: " + dest.string() + ": " + std::strerror(EFBIG) + "\n");
        EXPECT_EQ(namesIn(out_), std::vector<std::string>{"big.ppm"});
        EXPECT_EQ(bytesOf(dest.string()), "old");
    }
}

// A reader that goes away: SIGPIPE ends the writer as it would any program, and with SIGPIPE
// ignored the write's EPIPE is the reason of a status 1, for a streamed output (line, --frames)
// and a whole one (load) alike.
TEST_F(OutputOnPosix, AReaderThatGoesAwayEndsIt) {
    const std::string input = write("in.pgm", "P5 2 1 255\n\x07\x08");
    const std::string font = MOIRE_SOURCE_DIR "/data/font8x8.ppm";
    const struct {
        const char* tool;
        std::vector<std::string> args;
    } cases[] = {
        {"moire-img", {"line", "0", "0", "10000000", "1"}},
        {"moire-img", {"scale", "2000", "2000", input, "-"}},
        {"moire-shot", {"--frames", "0:99", "--palette", "0", "--font", font, "--out", "-"}},
    };
    // The program's status into the file status, its output to a reader that takes one byte.
    const std::string pipeline =
        "{ \"$0\" \"$@\"; echo $? > \"$STATUS\"; } | head -c 1 > /dev/null; exit 0";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args[0]);
        for (const bool ignored : {false, true}) {
            Launch l =
                launch({"-c", (ignored ? "trap '' PIPE; " : "") + pipeline, BuiltProgram(c.tool)});
            l.args.insert(l.args.end(), c.args.begin(), c.args.end());
            l.environment.emplace_back("STATUS", path("status"));
            ASSERT_EQ(Child("/bin/sh", l).wait().status, 0);
            if (ignored) {
                EXPECT_EQ(bytesOf(path("status")), "1\n");
                EXPECT_EQ(bytesOf(path("err")), std::string(c.tool) + ": standard output: " +
                                                    std::strerror(EPIPE) + "\n");
            } else {
                EXPECT_EQ(bytesOf(path("status")), std::to_string(128 + SIGPIPE) + "\n");
                EXPECT_EQ(bytesOf(path("err")), "");
            }
        }
    }
}

// A replaced file is what it was: its permissions (set-user-ID included), and, where the
// program may give them (here as root), its owner and group; a new one gets what the umask
// gives.
TEST_F(OutputOnPosix, ReplacingKeepsTheFileWhatItWas) {
    const std::string input = write("in.pgm", "P5 2 1 255\n\x07\x08");
    const fs::path dest = out_ / "made.ppm";
    const bool root = geteuid() == 0;
    const struct {
        mode_t mode;
        uid_t owner;  // 0: the test's own user
        gid_t group;
    } cases[] = {{0600, 0, 0},         {0640, 0, 0},         {0755, 0, 0},     {04755, 0, 0},
                 {0666, 65534, 65534}, {0444, 65534, 65534}, {02750, 0, 65534}};
    for (const Way& way : kWays) {
        for (const auto& c : cases) {
            if (!root && (c.owner != 0 || c.group != 0)) continue;  // only root gives files away
            SCOPED_TRACE(std::string(way.name) + ", mode " + std::to_string(c.mode) + ", owner " +
                         std::to_string(c.owner) + ":" + std::to_string(c.group));
            WriteScratch("out/made.ppm", "old");
            ASSERT_EQ(chown(dest.c_str(), c.owner != 0 ? c.owner : geteuid(),
                            c.group != 0 ? c.group : getegid()),
                      0);
            ASSERT_EQ(chmod(dest.c_str(), c.mode), 0);
            ASSERT_EQ(
                Child(BuiltProgram(way.program), launchBy(way, {"load", input, dest.string()}))
                    .wait()
                    .status,
                0)
                << bytesOf(path("err"));
            EXPECT_EQ(bytesOf(dest.string()).rfind("P6\n2 1\n", 0), 0u);
            struct stat info;
            ASSERT_EQ(stat(dest.c_str(), &info), 0);
            EXPECT_EQ(info.st_mode & 07777, c.mode);
            EXPECT_EQ(info.st_uid, c.owner != 0 ? c.owner : geteuid());
            EXPECT_EQ(info.st_gid, c.group != 0 ? c.group : getegid());
            EXPECT_EQ(namesIn(out_), std::vector<std::string>{"made.ppm"});
        }
        SCOPED_TRACE(std::string(way.name) + ", a new file");
        fs::remove(dest);
        Launch l = launchBy(way, {"load", input, dest.string()});
        l.umask = 027;
        ASSERT_EQ(Child(BuiltProgram(way.program), l).wait().status, 0) << bytesOf(path("err"));
        struct stat info;
        ASSERT_EQ(stat(dest.c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 07777, 0640u);
    }
}

// A symbolic link stays and leads to the new file, which is made beside the file it leads to
// (through every link, relative or absolute, and whether that file exists yet or not); links
// that lead round in a circle are refused with the system's reason.
TEST_F(OutputOnPosix, LinksStayAndLeadToTheNewFile) {
    const std::string input = write("in.pgm", "P5 2 1 255\n\x07\x08");
    const std::string want = "P6\n2 1\n";
    const fs::path elsewhere = ScratchFolder() / "elsewhere";
    const fs::path target = elsewhere / "target.ppm";
    fs::create_directories(elsewhere);
    const struct {
        const char* name;
        bool targetExists;
        std::vector<std::pair<std::string, std::string>> links;  // name in out/, leads to
    } cases[] = {
        {"to a file", true, {{"link.ppm", target.string()}}},
        {"dangling", false, {{"link.ppm", target.string()}}},
        {"relative", true, {{"link.ppm", "../elsewhere/target.ppm"}}},
        {"relative and dangling", false, {{"link.ppm", "../elsewhere/target.ppm"}}},
        {"through another link",
         false,
         {{"link.ppm", "second.ppm"}, {"second.ppm", target.string()}}},
    };
    for (const Way& way : kWays) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(way.name) + ", " + c.name);
            fs::remove_all(out_);
            fs::create_directories(out_);
            fs::remove(target);
            if (c.targetExists) WriteScratch("elsewhere/target.ppm", "old");
            std::vector<std::string> names;
            for (const auto& [name, to] : c.links) {
                fs::create_symlink(to, out_ / name);
                names.push_back(name);
            }
            std::sort(names.begin(), names.end());
            const fs::path link = out_ / c.links[0].first;
            ASSERT_EQ(
                Child(BuiltProgram(way.program), launchBy(way, {"load", input, link.string()}))
                    .wait()
                    .status,
                0)
                << bytesOf(path("err"));
            EXPECT_TRUE(fs::is_symlink(link));
            EXPECT_EQ(bytesOf(target.string()).rfind(want, 0), 0u);
            EXPECT_EQ(namesIn(out_), names);
            EXPECT_EQ(namesIn(elsewhere), std::vector<std::string>{"target.ppm"});
        }
        SCOPED_TRACE(std::string(way.name) + ", a circle");
        fs::remove_all(out_);
        fs::create_directories(out_);
        fs::create_symlink("b", out_ / "a");
        fs::create_symlink("a", out_ / "b");
        const std::string a = (out_ / "a").string();
        EXPECT_EQ(Child(BuiltProgram(way.program), launchBy(way, {"load", input, a})).wait().status,
                  1);
        EXPECT_EQ(bytesOf(path("err")), "moire-img: " + a + ": " + std::strerror(ELOOP) + "\n");
        EXPECT_EQ(namesIn(out_), (std::vector<std::string>{"a", "b"}));
    }
}

// What an ordinary user meets, run as one: root may write any file, and no limit on processes
// holds it. As root the test runs the program as nobody through setpriv (util-linux); without
// setpriv it skips.
class AsAUser : public OutputOnPosix {
  protected:
    void SetUp() override {
        OutputOnPosix::SetUp();
        if (geteuid() == 0) {
            if (access("/usr/bin/setpriv", X_OK) != 0) {
                GTEST_SKIP() << "root writes every file and ignores process limits, and there is "
                                "no /usr/bin/setpriv to run the program as an ordinary user";
            }
            user_ = 65534;
            group_ = 65534;
        } else {
            user_ = geteuid();
            group_ = getegid();
        }
        // The user's folder, where it may make files.
        fs::permissions(out_, fs::perms::all);
    }

    // Runs command (a program and its arguments) as the user, with the variables set; its
    // ending.
    Ending runAsUser(std::vector<std::string> command,
                     const std::vector<std::pair<std::string, std::string>>& set = {}) const {
        if (geteuid() == 0) {
            command.insert(command.begin(),
                           {"--reuid=" + std::to_string(user_), "--regid=" + std::to_string(group_),
                            "--clear-groups"});
            command.insert(command.begin(), "/usr/bin/setpriv");
        }
        const std::string program = command[0];
        command.erase(command.begin());
        Launch l = launch(command);
        l.environment.insert(l.environment.end(), set.begin(), set.end());
        return Child(program, l).wait();
    }

    // A file of the user's in out_ with the mode.
    std::string userFile(const std::string& name, mode_t mode) const {
        const std::string file = WriteScratch("out/" + name, "old");
        EXPECT_EQ(chown(file.c_str(), user_, group_), 0);
        EXPECT_EQ(chmod(file.c_str(), mode), 0);
        return file;
    }

    uid_t user_ = 0;
    gid_t group_ = 0;
};

// A read-only file is refused as cp refuses it, status 1 with the reason, and stays; so is a
// file in a folder the user may not write. A private file replaced stays private; a file of
// another user's that the user may write becomes the user's, with its permissions.
TEST_F(AsAUser, ModesAreKeptAndReadOnlyFilesRefused) {
    const std::string input = write("in.pgm", "P5 2 1 255\n\x07\x08");
    for (const Way& way : kWays) {
        SCOPED_TRACE(way.name);
        const std::string program = BuiltProgram(way.program);
        const auto run = [&](const std::string& dest) {
            std::vector<std::string> command = {"/usr/bin/env"};
            if (way.named) command.push_back("MOIRE_PROBE_NAMED=1");
            command.insert(command.end(), {program, "load", input, dest});
            return runAsUser(command);
        };

        const std::string readOnly = userFile("read-only.ppm", 0444);
        EXPECT_EQ(run(readOnly).status, 1);
        EXPECT_EQ(bytesOf(path("err")),
                  "moire-img: " + readOnly + ": " + std::strerror(EACCES) + "\n");
        EXPECT_EQ(bytesOf(readOnly), "old");

        const std::string secret = userFile("secret.ppm", 0600);
        EXPECT_EQ(run(secret).status, 0) << bytesOf(path("err"));
        struct stat info;
        ASSERT_EQ(stat(secret.c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 07777, 0600u);
        EXPECT_EQ(bytesOf(secret).rfind("P6\n", 0), 0u);
        EXPECT_EQ(namesIn(out_), (std::vector<std::string>{"read-only.ppm", "secret.ppm"}));

        if (geteuid() == 0) {
            // The owner (root) cannot be kept, nor the set-user-ID bit without it.
            const std::string shared = WriteScratch("out/shared.ppm", "old");
            ASSERT_EQ(chmod(shared.c_str(), 04666), 0);
            EXPECT_EQ(run(shared).status, 0) << bytesOf(path("err"));
            ASSERT_EQ(stat(shared.c_str(), &info), 0);
            EXPECT_EQ(info.st_mode & 07777, 0666u);
            EXPECT_EQ(info.st_uid, user_);
            fs::remove(shared);
        }

        // Locked: the user's file in a folder it may not write.
        const fs::path locked = ScratchFolder() / "locked";
        fs::create_directories(locked);
        const std::string kept = WriteScratch("locked/kept.ppm", "old");
        ASSERT_EQ(chown(kept.c_str(), user_, group_), 0);
        fs::permissions(locked, fs::perms::owner_all | fs::perms::group_read |
                                    fs::perms::group_exec | fs::perms::others_read |
                                    fs::perms::others_exec);
        if (geteuid() != 0)
            fs::permissions(locked, fs::perms::owner_write, fs::perm_options::remove);
        EXPECT_EQ(run(kept).status, 1);
        EXPECT_EQ(bytesOf(path("err")), "moire-img: " + kept + ": " + std::strerror(EACCES) + "\n");
        EXPECT_EQ(bytesOf(kept), "old");
        fs::permissions(locked, fs::perms::owner_write, fs::perm_options::add);
        fs::remove_all(locked);
        fs::remove(readOnly);
        fs::remove(secret);
    }
}

// With no process to spare for its writing thread (prlimit --nproc=1), the program says so and
// ends with status 1, the destination as it was and nothing beside it.
TEST_F(AsAUser, NoThreadToWriteWithIsAFailure) {
    if (access("/usr/bin/prlimit", X_OK) != 0) GTEST_SKIP() << "needs /usr/bin/prlimit";
    const std::string input = write("in.pgm", "P5 2 1 255\n\x07\x08");
    const std::string dest = userFile("made.ppm", 0644);
    // In a sanitizer build, LeakSanitizer's check at the end needs a thread of its own, which
    // the limit refuses as well: it is left out there.
    const char* sanitizer = std::getenv("ASAN_OPTIONS");
    const Ending end = runAsUser(
        {"/usr/bin/prlimit", "--nproc=1", BuiltProgram("moire-img"), "load", input, dest},
        {{"ASAN_OPTIONS", std::string(sanitizer != nullptr ? sanitizer : "") + ":detect_leaks=0"}});
    EXPECT_EQ(end.status, 1);
    EXPECT_EQ(bytesOf(path("err")), "moire-img: cannot start the writing thread: " +
                                        std::string(std::strerror(EAGAIN)) + "\n");
    EXPECT_EQ(bytesOf(dest), "old");
    EXPECT_EQ(namesIn(out_), std::vector<std::string>{"made.ppm"});
}

// Bounded address space (prlimit --as): an image too large to gather for standard output ends
// with "out of memory", status 1 and nothing written; a line far longer than the bound allows to
// hold is written whole, its points streamed. The sanitizers need more address space than any
// such bound leaves: there the test skips.
TEST_F(OutputOnPosix, BoundedMemoryEndsCleanly) {
#ifdef MOIRE_TEST_SANITIZED
    GTEST_SKIP() << "the sanitizer's shadow memory needs more address space than the bound";
#endif
    if (access("/usr/bin/prlimit", X_OK) != 0) GTEST_SKIP() << "needs /usr/bin/prlimit";
    // 16000 x 16000 pixels, 768 MB of raster that the file holds as a hole.
    const std::string head = "P6\n16000 16000\n255\n";
    const std::string huge = write("huge.ppm", head);
    ASSERT_EQ(truncate(huge.c_str(), off_t(head.size()) + 768000000), 0);
    Launch l = launch({"--as=400000000", BuiltProgram("moire-img"), "load", huge, "-"});
    Ending end = Child("/usr/bin/prlimit", l).wait();
    EXPECT_EQ(end.status, 1);
    EXPECT_EQ(bytesOf(path("err")), "moire-img: out of memory\n");
    EXPECT_EQ(bytesOf(path("stdout")), "");

    // 30 million points took 728 MB as one text; under a bound of 200 MB.
    l = launch({"--as=200000000", BuiltProgram("moire-img"), "line", "0", "0", "30000000", "1"});
    l.out.clear();  // the null device: 570 MB of text
    end = Child("/usr/bin/prlimit", l).wait();
    EXPECT_EQ(end.status, 0);
    EXPECT_EQ(bytesOf(path("err")), "");
}

}  // namespace
