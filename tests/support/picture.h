// Pictures for test expectations and failure messages: a text screen as one string per row,
// and image comparisons that leave the pictures behind when they fail.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "moire/img/img.h"
#include "moire/img/img_owner.h"
#include "moire/text/txtscr.h"

// The cell at column x, row y (both on the screen).
std::int32_t Cell(const TXTSCR* screen, std::int32_t x, std::int32_t y);

// Every cell, row-major, exactly.
std::vector<std::int32_t> Cells(const TXTSCR* screen);

// One string per row, one character per cell: the blank cell (32) as `blank`, the printable
// codes 33-126 as themselves, the checker tile codes 0-10 as '0'-'9' and ':', anything else
// as '?'.
std::vector<std::string> Picture(const TXTSCR* screen, char blank = '.');

// The picture of a blank screen of that size.
std::vector<std::string> Blank(std::int32_t width, std::int32_t height);

// A new black w × h image (null when it cannot be made).
inline moire::IMGOwner BlankImage(std::int32_t w, std::int32_t h) {
    moire::IMGOwner image(IMGNew());
    IMGSetSize(image.get(), w, h);
    return image;
}

// Success when both images have the same size and pixels. Otherwise the failure says where
// they first differ and names three P6 files written to the test's scratch folder:
// <label>-actual.ppm, <label>-expected.ppm and <label>-diff.ppm (differing pixels red, the
// rest the expected picture dimmed); a later failing comparison in the same test numbers its
// files <label>-2-…, <label>-3-…. A null image or one without pixels is a failure too.
testing::AssertionResult SameImage(const IMG* actual, const IMG* expected,
                                   std::string_view label = "image");

// Success when the rows equal the text file golden (one line per row). Otherwise the failure
// names the first differing row and the file the rows were written to in the scratch folder,
// for a diff against the golden. With MOIRE_UPDATE_GOLDENS=1 in the environment the golden is
// rewritten from the rows instead and the comparison succeeds.
testing::AssertionResult MatchesGolden(const std::vector<std::string>& rows,
                                       const std::filesystem::path& golden);
