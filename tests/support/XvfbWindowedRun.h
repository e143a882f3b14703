#pragma once
// A test host run as a user's session runs it: its window found on a virtual display and then
// closed or destroyed from outside.

#include "tests/support/XvfbDisplay.h"

#include <chrono>
#include <string>
#include <vector>

namespace gs::test {

// How a user's host window goes away: closed through the window manager (WM_DELETE_WINDOW) or
// destroyed by another client.
enum class WindowEnd { closedByUser, destroyed };

// Runs `program` (a test host that keeps an editor open until its window goes) on `display`;
// once a new top-level window with a child (the editor) is on the screen and a second has
// passed, ends that window as `end` says and answers what the program did. When no such window comes within `limit`, the
// display is stopped, which ends the program too; `windowFound` then is false.
struct WindowedRun {
    bool windowFound = false;
    int exitCode = -1;
    std::string out;
    std::string err;
};
WindowedRun runUntilWindowEnds(XvfbDisplay& display, const std::string& program, const std::vector<std::string>& arguments,
                               WindowEnd end, std::chrono::seconds limit);

}  // namespace gs::test
