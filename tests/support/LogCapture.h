#pragma once
// Reading the log in a test process, where it writes to standard error, and reading the lines
// some editor code sends to standard output instead of the log.
//
// A capture keeps the log lines of the thread that captures (with the lines an audio thread
// queued, which that thread drains) and of the threads started while it runs: a worker of the
// product that an earlier step started (a preset scan, a folder observer, an image loader)
// can log at any moment, and its lines must not land in whatever the test happens to capture
// then. They still reach standard error. A test that waits inside its capture for a worker
// started before it, and wants that worker's lines, captures every thread's
// (captureLogOfAllThreads). What is written to standard error directly, not through the log,
// is captured from every thread.

#include "GlimmersetFrame/GS_STD.h"

#include <gtest/gtest.h>

#include <sys/types.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace gs::test {

namespace logcapture {

// The threads whose log lines the capture under way leaves out, sorted (empty outside a
// capture and in one of every thread), under `lock`.
inline std::mutex lock;
inline std::vector<pid_t> leftOut;
// Standard error as it was before any capture, for the lines left out.
inline int uncapturedError = -1;

// The log's destination in a test process: standard error, or past the capture for a thread
// it leaves out.
inline void writePiece(const char* piece, std::size_t length)
{
    bool past = false;
    {
        const std::lock_guard guard(lock);
        past = std::binary_search(leftOut.begin(), leftOut.end(), ::gettid());
    }
    if (past) {
        [[maybe_unused]] const ssize_t written = ::write(uncapturedError, piece, length);
        return;
    }
    std::fwrite(piece, 1, length, stderr);
}

// The log's start-up lines (printed once per process, at its first message) are settled
// before the first capture so they never show up in one. The log's lines then pass through
// writePiece, unless the log writes to a file rather than standard error.
inline bool settle()
{
    static const bool toStandardError = [] {
        testing::internal::CaptureStderr();
        GS_STD::printf("test log ready");
        const bool written = testing::internal::GetCapturedStderr().find("test log ready") != std::string::npos;
        uncapturedError = written ? ::dup(STDERR_FILENO) : -1;
        if (uncapturedError >= 0) GS_STD::setLogSink(&writePiece);
        return uncapturedError >= 0;
    }();
    return toStandardError;
}

// Every thread of the process but the calling one, sorted.
inline std::vector<pid_t> otherThreads()
{
    std::vector<pid_t> threads;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/task", error)) {
        const auto id = static_cast<pid_t>(std::atoi(entry.path().filename().c_str()));
        if (id > 0 && id != ::gettid()) threads.push_back(id);
    }
    std::sort(threads.begin(), threads.end());
    return threads;
}

// Runs `action` and returns what standard error received meanwhile, leaving out the log lines
// of the threads that were running before it unless `everyThread`.
template <typename Action>
std::string capture(Action&& action, bool everyThread)
{
    if (settle() && !everyThread) {
        std::vector<pid_t> running = otherThreads();
        const std::lock_guard guard(lock);
        leftOut.swap(running);
    }
    testing::internal::CaptureStderr();
    std::forward<Action>(action)();
    GS_STD::drainLog();
    std::string captured = testing::internal::GetCapturedStderr();
    const std::lock_guard guard(lock);
    leftOut.clear();
    return captured;
}

}  // namespace logcapture

// Runs `action` and returns what the log wrote meanwhile on this thread and the threads started
// meanwhile, the lines an audio thread queued included (drained afterwards, as the engine timer
// does).
template <typename Action>
std::string captureLog(Action&& action)
{
    return logcapture::capture(std::forward<Action>(action), false);
}

// As captureLog, with the lines every thread logged meanwhile: for an action that waits for a
// worker started before it and reads that worker's lines.
template <typename Action>
std::string captureLogOfAllThreads(Action&& action)
{
    return logcapture::capture(std::forward<Action>(action), true);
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
