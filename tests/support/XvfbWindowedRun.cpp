#include "tests/support/XvfbWindowedRun.h"

#include "tests/support/GS_ScopedEnv.h"
#include "tests/support/GS_TestSupport.h"

#include <algorithm>
#include <thread>

namespace gs::test {

namespace {

constexpr auto kPoll = std::chrono::milliseconds(10);
// How long the window stays after it appeared, so that the plug-in has finished opening.
constexpr auto kSettle = std::chrono::seconds(1);

}  // namespace

WindowedRun runUntilWindowEnds(XvfbDisplay& display, const std::string& program, const std::vector<std::string>& arguments,
                               WindowEnd end, std::chrono::seconds limit)
{
    WindowedRun run;
    X11TestHost host(display.name());
    if (!host.ok()) return run;
    const std::vector<std::uint32_t> before = host.children(0);
    ChildResult result;
    const ScopedEnv displayName("DISPLAY", display.name());
    std::thread child([&] { result = runProgram(program, arguments); });
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!run.windowFound && std::chrono::steady_clock::now() < deadline) {
        for (const std::uint32_t window : host.children(0)) {
            if (std::find(before.begin(), before.end(), window) != before.end() || host.children(window).empty()) continue;
            run.windowFound = true;
            // The editor's child appears while the plug-in is still opening; a window that goes
            // then makes the opening fail, which is not what is asked for here.
            std::this_thread::sleep_for(kSettle);
            if (end == WindowEnd::closedByUser) host.requestClose(window);
            else host.destroy(window);
            break;
        }
        if (!run.windowFound) std::this_thread::sleep_for(kPoll);
    }
    if (!run.windowFound) display.stop();
    child.join();
    run.exitCode = result.exitCode;
    run.out = std::move(result.out);
    run.err = std::move(result.err);
    return run;
}

}  // namespace gs::test
