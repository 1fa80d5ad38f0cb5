// What a call prints: the test's view of the modules that report on standard output (IMG with
// its default report sink, the traces) or standard error (the programs' messages).
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <utility>

// Everything f() writes to standard output while it runs.
template <typename F>
std::string StdoutOf(F&& f) {
    testing::internal::CaptureStdout();
    std::forward<F>(f)();
    return testing::internal::GetCapturedStdout();
}

// Everything f() writes to standard error while it runs.
template <typename F>
std::string StderrOf(F&& f) {
    testing::internal::CaptureStderr();
    std::forward<F>(f)();
    return testing::internal::GetCapturedStderr();
}
