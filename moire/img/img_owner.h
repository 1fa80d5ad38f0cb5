// An owning handle for an IMG, for C++ callers of the image API (tools, tests, benchmarks):
// the image goes back through IMGFree when the handle goes, whichever way the caller leaves.
#pragma once

#include <memory>

#include "moire/img/img.h"

struct IMGDeleter {
    void operator()(IMG* image) const { IMGFree(&image); }
};

// Null when the image could not be made or read; IMGFree is not called for null.
using IMGOwner = std::unique_ptr<IMG, IMGDeleter>;
