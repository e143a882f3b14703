#include "tests/support/XvfbWindowedRun.h"

#include "tests/support/GS_ScopedEnv.h"
#include "tests/support/GS_TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <thread>

namespace gs::test {

namespace {

// Whether the editor in `child` has shown a frame (anything but one flat colour): the plug-in
// has then finished opening.
bool showsAFrame(X11TestHost& host, std::uint32_t child)
{
    const auto [width, height] = host.size(child);
    if (width <= 0 || height <= 0) return false;
    const std::vector<std::uint32_t> pixels =
        host.pixels(child, static_cast<std::uint16_t>(width), static_cast<std::uint16_t>(height));
    return std::any_of(pixels.begin(), pixels.end(), [&](std::uint32_t pixel) { return pixel != pixels.front(); });
}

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
    // `limit` only guards against a host that never shows its editor.
    while (!run.windowFound && std::chrono::steady_clock::now() < deadline) {
        for (const std::uint32_t window : host.children(0)) {
            if (std::find(before.begin(), before.end(), window) != before.end()) continue;
            // The editor's child appears while the plug-in is still opening; a window that goes
            // then makes the opening fail, which is not what is asked for here: it goes once the
            // editor has shown its first frame.
            const std::vector<std::uint32_t> children = host.children(window);
            if (children.empty() || !showsAFrame(host, children.front())) continue;
            run.windowFound = true;
            if (end == WindowEnd::closedByUser) host.requestClose(window);
            else host.destroy(window);
            break;
        }
        if (!run.windowFound) std::this_thread::sleep_for(kDisplayPoll);
    }
    if (!run.windowFound) display.stop();
    child.join();
    run.exitCode = result.exitCode;
    run.out = std::move(result.out);
    run.err = std::move(result.err);
    return run;
}

void expectStaysUntilTheWindowGoes(const std::string& program, const std::string& sandboxName,
                                   const std::vector<std::string>& arguments, const std::vector<std::string>& lines)
{
    struct Case {
        const char* name;
        WindowEnd end;
    };
    for (const Case& c : {Case{"closed by the user", WindowEnd::closedByUser}, Case{"destroyed", WindowEnd::destroyed}}) {
        SCOPED_TRACE(c.name);
        XvfbDisplay display({"1600x1000x24", {}});
        GS_SKIP_WITHOUT_XVFB(display);
        const std::filesystem::path sandbox = makeTempDir(sandboxName);
        std::vector<std::string> all{"--sandbox", sandbox.string()};
        all.insert(all.end(), arguments.begin(), arguments.end());
        const WindowedRun run = runUntilWindowEnds(display, program, all, c.end, std::chrono::seconds(120));
        std::filesystem::remove_all(sandbox);
        EXPECT_TRUE(run.windowFound) << run.out;
        EXPECT_EQ(run.exitCode, 0) << tailOf(run.err);
        for (const std::string& line : lines) EXPECT_NE(run.out.find(line), std::string::npos) << line << "\n" << run.out;
        EXPECT_EQ(run.out.find("FAIL"), std::string::npos) << run.out;
    }
}

}  // namespace gs::test
