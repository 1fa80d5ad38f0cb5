// An owning handle for an IMG, for C++ callers of the image API (tools, tests, benchmarks):
// the image goes back through IMGFree when the handle goes, whichever way the caller leaves.
// (moire/moire.hpp's moire::Image does the same with the operations at hand.)
#pragma once

#include <memory>

#include "moire/img/img.h"
#include "moire/util/owners.h"

namespace moire {

// Null when the image could not be made or read; IMGFree is not called for null.
using IMGOwner = std::unique_ptr<IMG, FreeAt<IMGFree>>;

}  // namespace moire
