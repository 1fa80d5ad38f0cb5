#include "moire/demo/pace.h"

#include <algorithm>

namespace {
constexpr std::uint64_t kMillisecondsPerSecond = 1000;

// Milliseconds from the schedule's start to the start of slot. Whole seconds of slots are taken
// off the schedule as it goes (see PACEWait), so slot stays below 2 × fps and this is exact.
std::uint64_t slotTime(const PACE& pace, std::uint64_t slot) {
    return slot * kMillisecondsPerSecond / pace.fps;
}
}  // namespace

PACE PACEMake(std::uint32_t fps) {
    return PACE{fps, false, 0, 0};
}

std::uint32_t PACEWait(PACE* pace, std::uint32_t now) {
    if (pace->fps == 0) return 0;
    if (!pace->started) {
        *pace = PACE{pace->fps, true, now, 0};
        return 0;
    }
    // Slot fps begins exactly one second after slot 0, so the start can move on by whole
    // seconds without changing any due time. Keeping the start near the clock keeps the
    // elapsed time below the 49 days after which the millisecond clock wraps.
    if (pace->slot >= pace->fps) {
        const std::uint64_t seconds = pace->slot / pace->fps;
        pace->start += static_cast<std::uint32_t>(seconds * kMillisecondsPerSecond);
        pace->slot -= seconds * pace->fps;
    }
    const std::uint64_t next = pace->slot + 1;
    // Wrapping subtraction: the time since the start also across the clock's wrap. A clock
    // that went back reads as very late, which shows the frame at once and starts afresh.
    const std::uint64_t elapsed = static_cast<std::uint32_t>(now - pace->start);
    const std::uint64_t due = slotTime(*pace, next);
    if (elapsed < due) {
        pace->slot = next;
        return static_cast<std::uint32_t>(due - elapsed);
    }
    const std::uint64_t begun = elapsed * pace->fps / kMillisecondsPerSecond;
    if (begun > next + pace->fps) {
        // Far behind (the machine slept, or the clock jumped): a new schedule from now.
        *pace = PACE{pace->fps, true, now, 0};
        return 0;
    }
    pace->slot = std::max(next, begun);
    return 0;
}
