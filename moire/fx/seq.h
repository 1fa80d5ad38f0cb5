// SEQ: a cursor that walks cyclically over a table of equal-sized elements.
//
// The checker layers read their offsets and square sizes through sequences over tables of
// 32-bit integers, and the scroller reads its characters through a sequence over its text
// with one-byte elements. Each frame the owner reads the current element and steps once.
//
// A sequence never copies or releases the data bound by SEQSet: the caller keeps it alive
// while the sequence is used. The fields are open to the owner (the scroller writes `pos` and
// `step` to jump to a character); `pos` is back in 0 … count − 1 after every SEQStep.
#pragma once

#include <cstdint>

struct SEQ {
    std::int32_t elemSize;  // bytes per element
    std::int32_t count;     // number of elements; at least 1 for a usable sequence
    std::int32_t pos;       // index of the current element
    std::int32_t step;      // added to pos by each SEQStep; any value
    const void* data;       // borrowed; first byte of element 0
    // Two zero 32-bit values that an unbound sequence walks over. Kept inside the record so
    // that rebinding can never leak or dangle them.
    std::int32_t defaultBlock[2];
};

// A new sequence over its own default block (one 32-bit 0): elemSize 4, count 1, pos 0,
// step 1. Null when the record cannot be allocated.
SEQ* SEQNew();

// Releases the record, never the data bound to it. A null sequence is ignored.
void SEQFree(SEQ* seq);

// True when the sequence has elements to read: not null, data bound, elemSize and count
// above 0. Owners draw nothing from a sequence that is not.
bool SEQUsable(const SEQ* seq);

// Binds data with its element size, count and step, and restarts at element 0. Any values are
// stored; a sequence bound with an element size or count of 0 or below, or null data, is not
// usable. A null sequence is ignored.
void SEQSet(SEQ* seq, const void* data, std::int32_t elemSize, std::int32_t count,
            std::int32_t step);

// pos = (pos + step) reduced into 0 … count − 1 toward minus infinity, in constant time
// whatever the size of the step. With a count of 0 or below there is no element to move to:
// pos becomes 0. A null sequence is ignored.
void SEQStep(SEQ* seq);

// The sequence as n SEQSteps would leave it, in constant time whatever n: for n ≥ 1, pos =
// (pos + n × step) reduced into 0 … count − 1 toward minus infinity, computed without overflow
// for any n, pos, step and count; with a count of 0 or below, pos becomes 0. For a frame far
// into a run without stepping through the frames before it. n of 0 or below changes nothing;
// a null sequence is ignored.
void SEQSeek(SEQ* seq, std::int64_t n);

// Address of the current element: data + pos × elemSize bytes; data itself at pos 0. Null for
// a null sequence, and beyond pos 0 for one that is not usable or whose pos an owner has set
// outside 0 … count − 1 (that address would lie outside the table).
const void* SEQCurrent(const SEQ* seq);
