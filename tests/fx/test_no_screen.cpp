// The effects bind to the current text screen when they are made; these tests make none, and
// every other test releases its screen when it ends, so there is none to bind to.
#include <gtest/gtest.h>

#include <memory>

#include "moire/fx/ascfont.h"
#include "moire/fx/checker.h"
#include "moire/fx/scroll.h"
#include "moire/fx/seq.h"
#include "tests/support/capture.h"
#include "tests/support/owners.h"

namespace {

TEST(NoScreen, EffectsAreNotMadeWithoutATextScreen) {
    ASSERT_EQ(TXTSCRCurrent(), nullptr);
    EXPECT_EQ(CHECKERNew(), nullptr);
    EXPECT_EQ(ASCFONTNew(), nullptr);
    EXPECT_EQ(SCROLLNew(), nullptr);
}

TEST(NoScreen, SequencesNeedNoScreen) {
    SeqPtr seq(SEQNew());
    EXPECT_NE(seq, nullptr);
}

// Null records are ignored everywhere, as the text screen ignores a null screen, and silently:
// the effects report nothing.
TEST(NoScreen, NullRecordsAreIgnored) {
    EXPECT_EQ(SEQCurrent(nullptr), nullptr);
    EXPECT_FALSE(SEQUsable(nullptr));
    EXPECT_EQ(StdoutOf([] {
                  SEQSet(nullptr, nullptr, 4, 1, 1);
                  SEQStep(nullptr);
                  SEQFree(nullptr);
                  CHECKERDraw(nullptr);
                  CHECKERStep(nullptr);
                  CHECKERFree(nullptr);
                  ASCFONTDrawChar(nullptr, 0, 0, 'A');
                  ASCFONTPrint(nullptr, 0, 0, "A");
                  ASCFONTFree(nullptr);
                  SCROLLDraw(nullptr);
                  SCROLLStep(nullptr);
                  SCROLLFree(nullptr);
              }),
              "");
}

}  // namespace
