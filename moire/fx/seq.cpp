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

namespace {

// value reduced into 0 … count − 1 toward minus infinity (count ≥ 1). A floored remainder gives
// the same result as subtracting or adding count until the value is in range, without the loop
// that a value of many cycles would cost.
std::int64_t floorMod(std::int64_t value, std::int64_t count) {
    const std::int64_t rest = value % count;
    return rest < 0 ? rest + count : rest;
}

}  // namespace

void SEQStep(SEQ* seq) {
    if (seq == nullptr) return;
    if (seq->count <= 0) {
        seq->pos = 0;
        return;
    }
    // The sum of two 32-bit values always fits 64 bits.
    const std::int64_t sum = static_cast<std::int64_t>(seq->pos) + seq->step;
    seq->pos = static_cast<std::int32_t>(floorMod(sum, seq->count));
}

void SEQSeek(SEQ* seq, std::int64_t n) {
    if (seq == nullptr || n <= 0) return;
    if (seq->count <= 0) {
        seq->pos = 0;
        return;
    }
    // Each step wraps, and wrapping commutes with adding, so n steps end where one step of
    // n × step would. Every term is reduced first: each is then below 2^31, so their product
    // stays below 2^62 and the sum fits 64 bits.
    const std::int64_t count = seq->count;
    const std::int64_t steps = n % count;
    const std::int64_t step = floorMod(seq->step, count);
    const std::int64_t pos = floorMod(seq->pos, count);
    seq->pos = static_cast<std::int32_t>((pos + steps * step) % count);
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
