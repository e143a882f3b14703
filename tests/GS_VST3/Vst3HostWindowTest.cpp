// The built bundle in a host with an X11 window: our VST 3 host, on a virtual display of the
// test's own, attaches the editor to its window again and again, and in the last round looks
// at it and plays a user's hand on it through XTEST.

#include "tests/support/GS_ScopedEnv.h"
#include "tests/support/GS_TestSupport.h"
#include "tests/support/XvfbWindowedRun.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>

namespace {

// The editor preferences the plug-in saved in the host's sandbox.
std::string savedPreferences(const std::filesystem::path& sandbox)
{
    const std::filesystem::path file = sandbox / "data" / "nolt" / "com.nolt.Quorivane.Preferences.txt";
    return std::filesystem::exists(file) ? gs::test::readFile(file) : std::string();
}

// Fifty rounds of attach, a few frames and removal, then a last round that is looked at and
// played with, while a second instance's editor stays open beside them: every check passes, no
// timer or descriptor of the editor stays with the host's loop after a removal, nothing stays
// in the host's window, the second editor still shows its picture once the first window is
// gone, and the host ends cleanly (under the address sanitizer: with nothing leaked). The user
// also makes the open editor larger through the skin switch's menu (130 %, the largest size
// the screen holds) and back: the view asks its frame for each size, the window follows and
// shows the larger editor whole, as it draws headless. The menu's look at the preferences is
// saved in the sandbox, and the size choice leaves the preferred size alone.
TEST(Vst3WindowHost, AttachesTheEditorToTheHostsWindow)
{
    gs::test::XvfbDisplay display({"1600x1000x24", {}});
    GS_SKIP_WITHOUT_XVFB(display);
    const gs::test::ScopedEnv displayName("DISPLAY", display.name());
    const std::filesystem::path sandbox = gs::test::makeTempDir("vst3host-window-sandbox");
    const gs::test::ChildResult run = gs::test::runProgram(
        GS_VST3HOST_WINDOW_PROGRAM, {"--sandbox", sandbox.string(), "--skin", GS_SKIN_FOLDER, "--x11", "0.1",
                                     "--rounds", "50", "--neighbour", GS_VST3_BUNDLE});
    const std::string preferences = savedPreferences(sandbox);
    std::filesystem::remove_all(sandbox);
    EXPECT_NE(preferences.find("value='AllViews:Text Antialiasing:YES'"), std::string::npos) << preferences;
    EXPECT_NE(preferences.find("value='AllViews:DefaultUISize:100%'"), std::string::npos) << preferences;
    EXPECT_EQ(run.exitCode, 0) << gs::test::tailOf(run.err);
    EXPECT_EQ(run.out.find("FAIL"), std::string::npos) << run.out;
    for (const char* line : {"ok   the view takes an X11 window (\"X11EmbedWindowID\")",
                             "ok   a window that is gone is refused, with nothing left with the host's run loop",
                             "ok   the editor attaches to the window (round 50)",
                             "ok   the editor registers one timer and one descriptor with the host's run loop (round 50)",
                             "ok   the editor is one child of the window at its size 1200 x 600 (round 50)",
                             "ok   the window shows the view's headless picture",
                             "ok   a drag on the feedback knob moves the parameter in the engine",
                             "ok   the drag reaches the host as beginEdit, performEdit, endEdit",
                             "ok   the wheel over the feedback knob moves the parameter and tells the host",
                             "ok   a host's change of the feedback redraws the knob",
                             "ok   a click on the skin switch opens its menu and \"130%\" is chosen",
                             "ok   the menu opens where the switch was clicked",
                             "ok   the view asks its frame for 1560 x 780 (130%)",
                             "ok   the host's window and the editor's child follow to 1560 x 780",
                             "ok   the window showed the view's headless picture at 1560 x 780",
                             "ok   the editor attaches again at 1560 x 780",
                             "ok   a click on the skin switch opens its menu and \"100%\" is chosen",
                             "ok   the view asks its frame for 1200 x 600 (100%)",
                             "ok   the host's window and the editor's child follow to 1200 x 600",
                             "ok   the window showed the view's headless picture at 1200 x 600",
                             "ok   the editor attaches again at 1200 x 600",
                             "ok   no timer or descriptor of the editor stays with the host's run loop (round 50)",
                             "ok   nothing is left in the host's window (round 50)",
                             "ok   the second instance's editor still shows its picture",
                             "ok   no timer or descriptor of either editor stays with the host's run loop",
                             "gs_vst3host: 0 failed"}) {
        EXPECT_NE(run.out.find(line), std::string::npos) << line << "\n" << run.out;
    }
    for (const char* line : gs::test::kModelCodeEntryLines) {
        EXPECT_NE(run.out.find(line), std::string::npos) << line << "\n" << run.out;
    }
}

// As a user's session runs it (--x11 0): the editor stays until the window goes, whether the
// user closes it through the window manager or another client destroys it under the editor;
// the host then removes the view and ends cleanly.
TEST(Vst3WindowHost, StaysUntilTheWindowGoes)
{
    gs::test::expectStaysUntilTheWindowGoes(
        GS_VST3HOST_WINDOW_PROGRAM, "vst3host-window-until-closed",
        {"--skin", GS_SKIN_FOLDER, "--x11", "0", GS_VST3_BUNDLE},
        {"ok   the editor is removed (round 1)",
         "ok   no timer or descriptor of the editor stays with the host's run loop (round 1)",
         "ok   nothing is left in the host's window (round 1)", "gs_vst3host: 0 failed"});
}

// A user who prefers the editor at 150 %: the view asks the host's frame for 1800 x 900 when it
// attaches, the host's window and the editor's child take that size, and the whole larger
// frame is shown as the view draws it headless; the knob is where the scaled skin puts it. On
// the scaled editor the skin switch's menu opens where it is clicked, 160 % (the largest the
// screen holds) and 150 % again are chosen and shown whole, and the preferred size stays.
TEST(Vst3WindowHost, FollowsTheSizeTheViewAsksFor)
{
    gs::test::XvfbDisplay display({"2000x1200x24", {}});
    GS_SKIP_WITHOUT_XVFB(display);
    const gs::test::ScopedEnv displayName("DISPLAY", display.name());
    const std::filesystem::path sandbox = gs::test::makeTempDir("vst3host-window-scaled");
    const std::filesystem::path preferences = gs::test::makeTempDir("vst3host-window-preferences") / "preferences.txt";
    gs::test::writeFile(preferences, "V_PROPERTY name='Preference' id='0' value='AllViews:DefaultUISize:150%'\n");
    const gs::test::ChildResult run = gs::test::runProgram(
        GS_VST3HOST_WINDOW_PROGRAM, {"--sandbox", sandbox.string(), "--skin", GS_SKIN_FOLDER, "--preferences",
                                     preferences.string(), "--x11", "0.1", "--rounds", "2", GS_VST3_BUNDLE});
    const std::string saved = savedPreferences(sandbox);
    std::filesystem::remove_all(sandbox);
    EXPECT_NE(saved.find("value='AllViews:DefaultUISize:150%'"), std::string::npos) << saved;
    std::filesystem::remove(preferences);
    EXPECT_EQ(run.exitCode, 0) << gs::test::tailOf(run.err);
    EXPECT_EQ(run.out.find("FAIL"), std::string::npos) << run.out;
    for (const char* line : {"ok   the host's window takes the size the view asks for, 1800 x 900 (round 2)",
                             "ok   the editor is one child of the window at its size 1800 x 900 (round 2)",
                             "ok   the window shows the view's headless picture",
                             "ok   a drag on the feedback knob moves the parameter in the engine",
                             "ok   a host's change of the feedback redraws the knob",
                             "ok   a click on the skin switch opens its menu and \"160%\" is chosen",
                             "ok   the menu opens where the switch was clicked",
                             "ok   the view asks its frame for 1920 x 960 (160%)",
                             "ok   the window showed the view's headless picture at 1920 x 960",
                             "ok   the view asks its frame for 1800 x 900 (150%)",
                             "ok   the window showed the view's headless picture at 1800 x 900",
                             "gs_vst3host: 0 failed"}) {
        EXPECT_NE(run.out.find(line), std::string::npos) << line << "\n" << run.out;
    }
}

// A display without shared memory (a remote one, say): the frames go as plain images and the
// window still shows the editor as it draws itself headless, and answers a user's hand.
TEST(Vst3WindowHost, ShowsTheEditorWithoutSharedMemory)
{
    gs::test::XvfbDisplay display({"1600x1000x24", {"-extension", "MIT-SHM"}});
    GS_SKIP_WITHOUT_XVFB(display);
    const gs::test::ScopedEnv displayName("DISPLAY", display.name());
    const std::filesystem::path sandbox = gs::test::makeTempDir("vst3host-window-plain");
    const gs::test::ChildResult run = gs::test::runProgram(
        GS_VST3HOST_WINDOW_PROGRAM,
        {"--sandbox", sandbox.string(), "--skin", GS_SKIN_FOLDER, "--x11", "0.1", "--rounds", "2", GS_VST3_BUNDLE});
    std::filesystem::remove_all(sandbox);
    EXPECT_EQ(run.exitCode, 0) << gs::test::tailOf(run.err);
    EXPECT_EQ(run.out.find("FAIL"), std::string::npos) << run.out;
    for (const char* line : {"ok   the window shows the view's headless picture",
                             "ok   a drag on the feedback knob moves the parameter in the engine",
                             "ok   a host's change of the feedback redraws the knob", "gs_vst3host: 0 failed"}) {
        EXPECT_NE(run.out.find(line), std::string::npos) << line << "\n" << run.out;
    }
}

// Started on a plug-in as a user installed it, without a sandbox or a skin given: the host's
// checks read the skin the plug-in finds in the machine's data folder, and all pass.
TEST(Vst3WindowHost, ChecksTheEditorWithTheSkinItFindsInstalled)
{
    gs::test::XvfbDisplay display({"1600x1000x24", {}});
    GS_SKIP_WITHOUT_XVFB(display);
    const std::filesystem::path home = gs::test::makeTempDir("vst3host-window-installed");
    const std::filesystem::path product = home / "share" / "nolt" / "Quorivane";
    std::filesystem::create_directories(product);
    std::filesystem::copy(GS_SKIN_FOLDER, product, std::filesystem::copy_options::recursive);
    gs::test::ChildResult run;
    {
        const gs::test::ScopedEnv displayName("DISPLAY", display.name());
        const gs::test::ScopedEnv user("HOME", home.string());
        const gs::test::ScopedEnv dataHome("XDG_DATA_HOME", std::nullopt);
        const gs::test::ScopedEnv configHome("XDG_CONFIG_HOME", std::nullopt);
        const gs::test::ScopedEnv cacheHome("XDG_CACHE_HOME", std::nullopt);
        const gs::test::ScopedEnv dataDirs("XDG_DATA_DIRS", (home / "share").string());
        run = gs::test::runProgram(GS_VST3HOST_WINDOW_PROGRAM, {"--x11", "0.1", GS_VST3_BUNDLE});
    }
    std::filesystem::remove_all(home);
    EXPECT_EQ(run.exitCode, 0) << gs::test::tailOf(run.err);
    EXPECT_EQ(run.out.find("FAIL"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("ok   a drag on the feedback knob moves the parameter in the engine"), std::string::npos)
        << run.out;
}

}  // namespace
