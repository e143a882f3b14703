// The built plug-in library in a host with an X11 window: our VST 2 test host, on a virtual
// display of the test's own, opens the editor into its window again and again.

#include "tests/support/GS_ScopedEnv.h"
#include "tests/support/GS_TestSupport.h"
#include "tests/support/XvfbDisplay.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace {

// Fifty rounds of open, a few frames and close, then a last round that shows a host's change of
// a parameter: every check passes, nothing is left in the host's window after a close, and the
// host ends cleanly (under the address sanitizer: with nothing leaked).
TEST(Vst2HostWindow, OpensAndClosesTheEditorInTheHostsWindow)
{
    gs::test::XvfbDisplay display({"1600x1000x24", {}});
    GS_SKIP_WITHOUT_XVFB(display);
    const gs::test::ScopedEnv displayName("DISPLAY", display.name());
    const std::filesystem::path sandbox = std::filesystem::temp_directory_path() / "vst2host-window-sandbox";
    const gs::test::ChildResult run = gs::test::runProgram(
        GS_VST2HOST_PROGRAM, {"--sandbox", sandbox.string(), "--skin", GS_SKIN_FOLDER, "--x11", "0.1", "--rounds", "50",
                              GS_PLUGIN_LIBRARY});
    std::filesystem::remove_all(sandbox);
    EXPECT_EQ(run.exitCode, 0) << run.err.substr(run.err.size() > 4000 ? run.err.size() - 4000 : 0);
    EXPECT_EQ(run.out.find("FAIL"), std::string::npos) << run.out;
    for (const char* line : {"ok   the editor opens in the window (round 50)",
                             "ok   the editor is one child of the window at its size (round 50)",
                             "ok   a host's change of the feedback is drawn in the window",
                             "ok   closing leaves no child (round 50)", "vst2host: "}) {
        EXPECT_NE(run.out.find(line), std::string::npos) << line << "\n" << run.out;
    }
}

}  // namespace
