#include "moire/demo/options.h"

namespace {
DemoOptions gOptions;
}  // namespace

void DemoSetOptions(const DemoOptions& options) {
    gOptions = options;
}

const DemoOptions& DemoCurrentOptions() {
    return gOptions;
}
