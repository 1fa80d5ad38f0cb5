/*
 * Runs a program from start to end in one call on top of the child handle, and forms the paths and
 * variables such runs need.
 */
#include "tests/support/process.h"

#include "tests/support/scratch.h"

std::string BuiltProgram(const std::string& name) {
    std::string path = MOIRE_BINARY_DIR;
    path += '/';
    path += name;
    path += MOIRE_EXE_SUFFIX;
    return path;
}

std::vector<std::pair<std::string, std::string>> TemporaryFolderIs(const std::string& folder) {
    return {{"TMPDIR", folder}, {"TEMP", folder}, {"TMP", folder}};
}

Ending RunProgram(const std::string& program, const std::vector<std::string>& args,
                  const std::string& input, const std::string& out, const std::string& err) {
    Launch launch;
    launch.args = args;
    launch.out = out;
    launch.err = err;
    if (!input.empty()) launch.input = Launch::Input::Pipe;
    Child child(program, launch);
    if (!input.empty()) {
        // A program that refuses its input early stops reading; the rest is not sent.
        child.send(ReadBytes(input));
        // Must come before wait(): a program that reads to the end of its input would otherwise
        // never finish, and both sides would block.
        child.closeInput();
    }
    return child.wait();
}
