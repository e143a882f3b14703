#pragma once
// A test host run as a user's session runs it: its window found on a virtual display and then
// closed or destroyed from outside.

#include "tests/support/XvfbDisplay.h"

#include <chrono>
#include <cstddef>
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

// The last `most` characters of a program's output, for a failure message.
inline std::string tailOf(const std::string& text, std::size_t most = 4000)
{
    return text.substr(text.size() > most ? text.size() - most : 0);
}

// Runs the test host `program` as a user's session runs it (`arguments` hold --x11 0), once for
// each way its window can go, each time on a virtual display of its own with `sandbox` (made and
// removed here) as the host's sandbox: the host must find its window, end cleanly with no FAIL
// line and print each of `lines`. For the body of a test: skips it without Xvfb.
void expectStaysUntilTheWindowGoes(const std::string& program, const std::string& sandboxName,
                                   const std::vector<std::string>& arguments, const std::vector<std::string>& lines);

// What both window hosts report of a user's entry of a model code in the editor (typed,
// pasted from another application's clipboard, applied and cancelled every way).
inline const char* const kModelCodeEntryLines[] = {
    "ok   a double click on the model code shows the text input in the window",
    "ok   typed keys show in the text input's field",
    "ok   Return applies the typed code: the engine has \"FTN2Y7-AB\", the input closes",
    "ok   the code bar shows the new code",
    "ok   Escape closes the text input; the engine keeps \"FTN2Y7-AB\"",
    "ok   \"Cancel\" closes the text input; the engine keeps \"FTN2Y7-AB\"",
    "ok   a press elsewhere in the editor closes the text input; the engine keeps \"FTN2Y7-AB\"",
    "ok   Control-V pastes the other application's code into the text input",
    "ok   Return applies the pasted code: the engine has \"DTNZ4Q-1\", the input closes",
    "ok   \"Apply\" applies the typed code",
};

}  // namespace gs::test
