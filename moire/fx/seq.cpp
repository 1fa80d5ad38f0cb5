#include "moire/fx/seq.h"

#include <cstddef>
#include <new>

SEQ* SEQNew() {
    auto* seq = new (std::nothrow) SEQ{};
    if (seq == nullptr) return nullptr;
    seq->elemSize = sizeof(std::int32_t);
    seq->count = 1;
    seq->pos = 0;
    seq->step = 1;
    seq->data = seq->defaultBlock;
    return seq;
}

void SEQFree(SEQ* seq) {
    delete seq;
}

bool SEQUsable(const SEQ* seq) {
    return seq != nullptr && seq->data != nullptr && seq->elemSize > 0 && seq->count > 0;
}

void SEQSet(SEQ* seq, const void* data, std::int32_t elemSize, std::int32_t count,
            std::int32_t step) {
    if (seq == nullptr) return;
    seq->data = data;
    seq->elemSize = elemSize;
    seq->count = count;
    seq->step = step;
    seq->pos = 0;
}

void SEQStep(SEQ* seq) {
    if (seq == nullptr) return;
    if (seq->count <= 0) {
        seq->pos = 0;
        return;
    }
    // The sum of two 32-bit values always fits 64 bits. A floored remainder gives the same
    // result as subtracting or adding count until pos is in range, without the loop that a
    // step of many cycles would cost.
    const std::int64_t sum = static_cast<std::int64_t>(seq->pos) + seq->step;
    std::int64_t wrapped = sum % seq->count;
    if (wrapped < 0) wrapped += seq->count;
    seq->pos = static_cast<std::int32_t>(wrapped);
}

const void* SEQCurrent(const SEQ* seq) {
    if (seq == nullptr) return nullptr;
    if (seq->pos == 0) return seq->data;
    // Beyond element 0 only a position inside the table makes an address: data + pos × elemSize
    // for any other would point outside every object, which is undefined even unread.
    if (!SEQUsable(seq) || seq->pos < 0 || seq->pos >= seq->count) return nullptr;
    const std::ptrdiff_t offset = static_cast<std::ptrdiff_t>(seq->pos) * seq->elemSize;
    return static_cast<const unsigned char*>(seq->data) + offset;
}
