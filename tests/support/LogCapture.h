#pragma once
// Reading the log in a test process, where it writes to standard error, and reading the lines
// some editor code sends to standard output instead of the log.

#include "GlimmersetFrame/GS_STD.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <utility>

namespace gs::test {

// Runs `action` and returns what the log wrote meanwhile, the lines an audio thread queued
// included (drained afterwards, as the engine timer does). The log's start-up lines (printed
// once per process, at its first message) are settled beforehand so they never show up here.
template <typename Action>
std::string captureLog(Action&& action)
{
    static const bool settled = [] {
        testing::internal::CaptureStderr();
        GS_STD::printf("test log ready");
        testing::internal::GetCapturedStderr();
        return true;
    }();
    (void)settled;
    testing::internal::CaptureStderr();
    std::forward<Action>(action)();
    GS_STD::drainLog();
    return testing::internal::GetCapturedStderr();
}

// Runs `action` and returns what it wrote to standard output meanwhile.
template <typename Action>
std::string captureStdout(Action&& action)
{
    std::fflush(stdout);
    testing::internal::CaptureStdout();
    std::forward<Action>(action)();
    std::fflush(stdout);
    return testing::internal::GetCapturedStdout();
}

}  // namespace gs::test
