// A preload library that counts the frames a SDL 1.2 program presents, for bench/fps.sh:
// it stands in front of SDL_UpdateRect and SDL_Flip, passes every call on, and keeps the
// number of the program's calls (an SDL_UpdateRect that SDL_Flip makes itself is not another
// frame), the time since the first one and the page faults since the first one in
// the file named by MOIRE_FRAME_COUNT as "frames seconds faults". The file is rewritten at most
// five times a second and once more when SDL shuts down, so a program ended by any signal leaves a
// figure at most 0.2 s old.
//
//   MOIRE_FRAME_COUNT=out.txt LD_PRELOAD=libmoire-frame-counter.so program
#include <SDL.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace {
long gFrames = 0;
double gFirst = -1;
double gLastWrite = 0;
long gFirstFaults = 0;
// Classic SDL's SDL_Flip of a screen without a second buffer calls SDL_UpdateRect through the
// exported symbol, so that call reaches this library too; it is part of the flip.
bool gInFlip = false;

long faults() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_minflt + usage.ru_majflt;
}

double now() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

void write(double at) {
    const char* path = std::getenv("MOIRE_FRAME_COUNT");
    if (path == nullptr) return;
    char line[96];
    const int n = std::snprintf(line, sizeof line, "%ld %.6f %ld\n", gFrames, at - gFirst,
                                faults() - gFirstFaults);
    const int fd = open(path, O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0) return;
    if (n > 0) (void)!::write(fd, line, static_cast<size_t>(n));
    close(fd);
    gLastWrite = at;
}

// One presented frame: the clock starts at the first.
void count() {
    const double t = now();
    if (gFirst < 0) {
        gFirst = t;
        gFirstFaults = faults();
    }
    ++gFrames;
    if (t - gLastWrite >= 0.2) write(t);
}

template <typename F>
F next(const char* name) {
    return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}
}  // namespace

extern "C" {
void SDL_UpdateRect(SDL_Surface* screen, Sint32 x, Sint32 y, Uint32 w, Uint32 h) {
    static auto real =
        next<void (*)(SDL_Surface*, Sint32, Sint32, Uint32, Uint32)>("SDL_UpdateRect");
    real(screen, x, y, w, h);
    if (!gInFlip) count();
}

int SDL_Flip(SDL_Surface* screen) {
    static auto real = next<int (*)(SDL_Surface*)>("SDL_Flip");
    gInFlip = true;
    const int result = real(screen);
    gInFlip = false;
    count();
    return result;
}

void SDL_Quit() {
    static auto real = next<void (*)()>("SDL_Quit");
    if (gFrames > 0) write(now());
    real();
}
}
