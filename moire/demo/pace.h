// PACE: the frame schedule of a paced demo. Frame k is due at start + k / fps seconds, on an
// absolute schedule, so waits do not add up to a drift. A frame that comes late is shown at
// once and takes the latest slot that has already begun: the slots it missed are dropped, not
// made up in a burst, and the next frame is due at the next slot. An fps of 0 is unpaced.
//
// Pure bookkeeping over a millisecond clock that the caller reads (SDL's ticks): nothing here
// sleeps or reads a clock, so the schedule is tested on made-up times.
#pragma once

#include <cstdint>

struct PACE {
    std::uint32_t fps;    // frames a second; 0: no pacing
    bool started;         // the first frame has been scheduled
    std::uint32_t start;  // clock at slot 0 of the schedule, in milliseconds
    std::uint64_t slot;   // the slot of the last frame scheduled
};

// A schedule of fps frames a second whose first frame is the next one asked for.
PACE PACEMake(std::uint32_t fps);

// Schedules the next frame with the clock at now (milliseconds, wrapping as SDL's ticks do)
// and returns how many milliseconds to wait before showing it: 0 for the first frame, for an
// unpaced schedule and for a late frame. Never more than one frame's time (1000 / fps rounded
// up), also when the clock runs backwards.
std::uint32_t PACEWait(PACE* pace, std::uint32_t now);
