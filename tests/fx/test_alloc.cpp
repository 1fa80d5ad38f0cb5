// Allocation failure: every allocation the effects make goes through the non-throwing
// operator new, which the effect tests' program replaces so that the n-th one can be made to
// fail. A constructor that meets a failure must return null and leave nothing allocated.
// Unarmed, the replacement only allocates, for every test of the program.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdlib>
#include <new>

#include "moire/fx/ascfont.h"
#include "moire/fx/checker.h"
#include "moire/fx/scroll.h"
#include "moire/fx/seq.h"
#include "tests/support/owners.h"

namespace {

// Allocations count down to a failure when armed; the blocks handed out through the
// non-throwing form are remembered so that a leak shows as a block still live.
int gFailIn = -1;
constexpr int kMaxLive = 1024;
void* gLive[kMaxLive];

void Remember(void* p) {
    for (void*& slot : gLive) {
        if (slot == nullptr) {
            slot = p;
            return;
        }
    }
    std::abort();  // more live blocks than the tests ever make
}

void Forget(void* p) {
    for (void*& slot : gLive) {
        if (slot == p) slot = nullptr;
    }
}

int LiveBlocks() {
    int n = 0;
    for (void* p : gLive) n += p != nullptr;
    return n;
}

void* Allocate(std::size_t size) {
    return std::malloc(size == 0 ? 1 : size);
}

void Release(void* p) {
    Forget(p);
    std::free(p);
}

void* AllocateOrFail(std::size_t size) {
    if (gFailIn == 0) {
        gFailIn = -1;
        return nullptr;
    }
    if (gFailIn > 0) --gFailIn;
    void* p = Allocate(size);
    if (p != nullptr) Remember(p);
    return p;
}

void* AllocateOrThrow(std::size_t size) {
    if (void* p = Allocate(size)) return p;
    throw std::bad_alloc();
}

}  // namespace

// Every form is replaced, so that a block is always released the way it was allocated.
void* operator new(std::size_t size) {
    return AllocateOrThrow(size);
}
void* operator new[](std::size_t size) {
    return AllocateOrThrow(size);
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    return AllocateOrFail(size);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    return AllocateOrFail(size);
}
void operator delete(void* p) noexcept {
    Release(p);
}
void operator delete[](void* p) noexcept {
    Release(p);
}
void operator delete(void* p, std::size_t) noexcept {
    Release(p);
}
void operator delete[](void* p, std::size_t) noexcept {
    Release(p);
}
void operator delete(void* p, const std::nothrow_t&) noexcept {
    Release(p);
}
void operator delete[](void* p, const std::nothrow_t&) noexcept {
    Release(p);
}

namespace {

// Fails the first, second, … allocation of make until one attempt needs no more than were
// allowed; each failed attempt must give null and leave no block behind.
template <typename Make, typename Release>
void EachFailureLeavesNothing(Make make, Release release) {
    for (int failAt = 0;; ++failAt) {
        ASSERT_LT(failAt, 16) << "the constructor never succeeds";
        ASSERT_EQ(LiveBlocks(), 0);
        gFailIn = failAt;
        auto* made = make();
        const bool failed = gFailIn == -1;
        gFailIn = -1;
        if (!failed) {
            ASSERT_NE(made, nullptr) << "no allocation failed at " << failAt;
            release(made);
            EXPECT_EQ(LiveBlocks(), 0);
            EXPECT_GT(failAt, 0);
            return;
        }
        EXPECT_EQ(made, nullptr) << "allocation " << failAt << " failed";
        EXPECT_EQ(LiveBlocks(), 0) << "leak after allocation " << failAt << " failed";
    }
}

class Alloc : public testing::Test {
  protected:
    void SetUp() override { ASSERT_NE(TestScreen(80, 25), nullptr); }
};

TEST_F(Alloc, Seq) {
    EachFailureLeavesNothing(SEQNew, SEQFree);
}

TEST_F(Alloc, Checker) {
    EachFailureLeavesNothing(CHECKERNew, CHECKERFree);
}

TEST_F(Alloc, Ascfont) {
    EachFailureLeavesNothing(ASCFONTNew, ASCFONTFree);
}

TEST_F(Alloc, Scroll) {
    EachFailureLeavesNothing(SCROLLNew, SCROLLFree);
}

}  // namespace
