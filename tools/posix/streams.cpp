#include <cstdlib>

#include "tools/streams.h"

namespace cli {

void BinaryStandardStreams() {}

std::string TemporaryFolder() {
    const char* dir = std::getenv("TMPDIR");
    return dir != nullptr && *dir != '\0' ? dir : "/tmp";
}

}  // namespace cli
