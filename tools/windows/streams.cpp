#include <fcntl.h>
#include <io.h>

#include <cstdio>
#include <cstdlib>

#include "tools/streams.h"

namespace cli {

void BinaryStandardStreams() {
    _setmode(_fileno(stdin), _O_BINARY);
    _setmode(_fileno(stdout), _O_BINARY);
}

std::string TemporaryFolder() {
    for (const char* name : {"TEMP", "TMP"}) {
        const char* dir = std::getenv(name);
        if (dir != nullptr && *dir != '\0') return dir;
    }
    return ".";
}

}  // namespace cli
