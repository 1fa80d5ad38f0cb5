// cli::RunTool (files.h): a tool's main, with what its C++ can throw turned into a failure.
#include <exception>
#include <new>
#include <stdexcept>

#include "moire/cli/files.h"
#include "moire/cli/os.h"

namespace cli {

int RunTool(const char* name, int argc, char** argv, int (*run)(int argc, char** argv)) {
    StartTool(name);
    // Each handler says why in words that need no memory of their own: the exception may be
    // that there is none left.
    int status;
    try {
        return run(argc, argv);
    } catch (const std::bad_alloc&) {
        status = FailPlain("out of memory");
    } catch (const std::length_error&) {
        status = FailPlain("out of memory");
    } catch (const std::exception& error) {
        status = FailPlain(error.what());
    } catch (...) {
        status = FailPlain("stopped by an unknown failure");
    }
    // The unwinding has removed them; this is for any the handlers of a signal still hold.
    os::RemoveRegistered();
    return status;
}

}  // namespace cli
