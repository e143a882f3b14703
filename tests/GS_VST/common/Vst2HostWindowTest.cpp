// The built plug-in library in a host with an X11 window: our VST 2 test host, on a virtual
// display of the test's own, opens the editor into its window again and again, and in the last
// round looks at it and plays a user's hand on it through XTEST.

#include "tests/support/GS_ScopedEnv.h"
#include "tests/support/GS_TestSupport.h"
#include "tests/support/XvfbWindowedRun.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

// The preferences text of a user who prefers the editor at `size`.
std::string preferringSize(const char* size)
{
    return std::string("V_PROPERTY name='Preference' id='0' value='AllViews:DefaultUISize:") + size + "'\n";
}

// The editor preferences the plug-in saved in the host's sandbox.
std::string savedPreferences(const std::filesystem::path& sandbox)
{
    const std::filesystem::path file = sandbox / "data" / "nolt" / "com.nolt.Quorivane.Preferences.txt";
    return std::filesystem::exists(file) ? gs::test::readFile(file) : std::string();
}

// The editor's headless picture of a fresh instance with the product skin (and the user's
// preferences, when given), as the library's VST 3 view draws it through our VST 3 host in a
// sandbox of its own; empty when it fails.
std::filesystem::path headlessPicture(const std::filesystem::path& folder, const std::string& preferences = {})
{
    std::filesystem::remove_all(folder);
    std::vector<std::unique_ptr<gs::test::ScopedEnv>> environment;
    for (const auto& [variable, name] : std::vector<std::pair<const char*, const char*>>{
             {"HOME", "home"}, {"XDG_CONFIG_HOME", "config"}, {"XDG_DATA_HOME", "data"},
             {"XDG_DATA_DIRS", "share"}, {"XDG_CACHE_HOME", "cache"}}) {
        std::filesystem::create_directories(folder / name);
        environment.push_back(std::make_unique<gs::test::ScopedEnv>(variable, (folder / name).string()));
    }
    const std::filesystem::path product = folder / "share" / "nolt" / "Quorivane";
    std::filesystem::create_directories(product);
    std::filesystem::copy(GS_SKIN_FOLDER, product, std::filesystem::copy_options::recursive);
    if (!preferences.empty()) {
        std::filesystem::create_directories(folder / "data" / "nolt");
        gs::test::writeFile(folder / "data" / "nolt" / "com.nolt.Quorivane.Preferences.txt", preferences);
    }
    const gs::test::ChildResult run =
        gs::test::runProgram(GS_VST3HOST_PROGRAM, {"--plugin", GS_VST3_BUNDLE, "--snapshot", (folder / "editor").string()});
    EXPECT_EQ(run.exitCode, 0) << gs::test::tailOf(run.err);
    return run.exitCode == 0 ? folder / "editor-1x.png" : std::filesystem::path();
}

// Fifty rounds of open, a few frames and close, then a last round that is looked at and played
// with, while a second effect's editor stays open beside them: every check passes, nothing is
// left in the host's window after a close, the second editor still shows its picture once the
// first window is gone, and the host ends cleanly (under the address sanitizer: with nothing
// leaked). The user also makes the open editor larger through the skin switch's menu (130 %,
// the largest size the screen holds) and back: the editor asks the host for each size
// (audioMasterSizeWindow), the window follows and shows the editor whole as it draws headless
// at that size. The menu's look at the preferences is saved in the sandbox, and the size choice
// leaves the preferred size alone.
TEST(Vst2HostWindow, OpensAndClosesTheEditorInTheHostsWindow)
{
    gs::test::XvfbDisplay display({"1600x1000x24", {}});
    GS_SKIP_WITHOUT_XVFB(display);
    const std::filesystem::path pictures = gs::test::makeTempDir("vst2host-window-picture");
    const std::filesystem::path picture = headlessPicture(pictures);
    ASSERT_FALSE(picture.empty());
    const std::filesystem::path larger = gs::test::makeTempDir("vst2host-window-larger-picture");
    const std::filesystem::path largerPicture = headlessPicture(larger, preferringSize("130%"));
    ASSERT_FALSE(largerPicture.empty());
    const gs::test::ScopedEnv displayName("DISPLAY", display.name());
    const std::filesystem::path sandbox = gs::test::makeTempDir("vst2host-window-sandbox");
    const gs::test::ChildResult run = gs::test::runProgram(
        GS_VST2HOST_PROGRAM, {"--sandbox", sandbox.string(), "--skin", GS_SKIN_FOLDER, "--x11", "0.1", "--rounds", "50",
                              "--picture", picture.string(), "--resized-picture", largerPicture.string(), "--neighbour",
                              GS_PLUGIN_LIBRARY});
    const std::string preferences = savedPreferences(sandbox);
    std::filesystem::remove_all(sandbox);
    std::filesystem::remove_all(pictures);
    std::filesystem::remove_all(larger);
    EXPECT_NE(preferences.find("value='AllViews:Text Antialiasing:YES'"), std::string::npos) << preferences;
    EXPECT_NE(preferences.find("value='AllViews:DefaultUISize:100%'"), std::string::npos) << preferences;
    EXPECT_EQ(run.exitCode, 0) << gs::test::tailOf(run.err);
    EXPECT_EQ(run.out.find("FAIL"), std::string::npos) << run.out;
    for (const char* line : {"ok   the editor opens in the window (round 50)",
                             "ok   the editor is one child of the window at its size 1200 x 600 (round 50)",
                             "ok   the window shows the editor's headless picture",
                             "ok   a click on the skin switch opens its menu and \"130%\" is chosen",
                             "ok   the menu opens where the switch was clicked",
                             "ok   the editor asks the host for 1560 x 780 (130%, audioMasterSizeWindow)",
                             "ok   the host's window and the editor's child follow to 1560 x 780",
                             "ok   the window shows the editor's headless picture at 1560 x 780",
                             "ok   a click on the skin switch opens its menu and \"100%\" is chosen",
                             "ok   the editor asks the host for 1200 x 600 (100%, audioMasterSizeWindow)",
                             "ok   the host's window and the editor's child follow to 1200 x 600",
                             "ok   the window shows the editor's headless picture at 1200 x 600",
                             "ok   a drag on the feedback knob moves the parameter in the engine",
                             "ok   the drag reaches the host as beginEdit, audioMasterAutomate, endEdit",
                             "ok   the wheel over the feedback knob moves the parameter and tells the host",
                             "ok   a host's change of the feedback redraws the knob",
                             "ok   closing leaves no child (round 50)",
                             "ok   the second effect's editor still shows its picture",
                             "ok   closing the second editor leaves no child", "vst2host: "}) {
        EXPECT_NE(run.out.find(line), std::string::npos) << line << "\n" << run.out;
    }
    for (const char* line : gs::test::kModelCodeEntryLines) {
        EXPECT_NE(run.out.find(line), std::string::npos) << line << "\n" << run.out;
    }
}

// As a user's session runs it (--x11 0): the editor stays until the window goes, whether the
// user closes it through the window manager or another client destroys it under the editor;
// the host then closes the editor and ends cleanly.
TEST(Vst2HostWindow, StaysUntilTheWindowGoes)
{
    gs::test::expectStaysUntilTheWindowGoes(GS_VST2HOST_PROGRAM, "vst2host-window-until-closed",
                                            {"--skin", GS_SKIN_FOLDER, "--x11", "0", GS_PLUGIN_LIBRARY},
                                            {"ok   closing leaves no child (round 1)", "ok   the effect is closed", "vst2host: "});
}

// A user who prefers the editor at 150 %: the editor asks the host for 1800 x 900 as it opens,
// the host's window and the editor's child take that size, and the whole larger frame is shown
// as the editor draws it headless; the knob is where the scaled skin puts it. On the scaled
// editor the skin switch's menu opens where it is clicked, and 160 % (the largest the screen
// holds) and 150 % again are chosen and shown whole; the preferred size stays.
TEST(Vst2HostWindow, FollowsTheSizeTheEditorAsksFor)
{
    gs::test::XvfbDisplay display({"2000x1200x24", {}});
    GS_SKIP_WITHOUT_XVFB(display);
    const std::string preferenceText = preferringSize("150%");
    const std::filesystem::path pictures = gs::test::makeTempDir("vst2host-window-scaled-picture");
    const std::filesystem::path picture = headlessPicture(pictures, preferenceText);
    ASSERT_FALSE(picture.empty());
    const std::filesystem::path larger = gs::test::makeTempDir("vst2host-window-scaled-larger-picture");
    const std::filesystem::path largerPicture = headlessPicture(larger, preferringSize("160%"));
    ASSERT_FALSE(largerPicture.empty());
    const gs::test::ScopedEnv displayName("DISPLAY", display.name());
    const std::filesystem::path sandbox = gs::test::makeTempDir("vst2host-window-scaled");
    const std::filesystem::path preferences = gs::test::makeTempDir("vst2host-window-preferences") / "preferences.txt";
    gs::test::writeFile(preferences, preferenceText);
    const gs::test::ChildResult run = gs::test::runProgram(
        GS_VST2HOST_PROGRAM, {"--sandbox", sandbox.string(), "--skin", GS_SKIN_FOLDER, "--preferences",
                              preferences.string(), "--x11", "0.1", "--rounds", "2", "--picture", picture.string(),
                              "--resized-picture", largerPicture.string(), GS_PLUGIN_LIBRARY});
    const std::string saved = savedPreferences(sandbox);
    std::filesystem::remove_all(sandbox);
    std::filesystem::remove_all(pictures);
    std::filesystem::remove_all(larger);
    EXPECT_NE(saved.find("value='AllViews:DefaultUISize:150%'"), std::string::npos) << saved;
    std::filesystem::remove(preferences);
    EXPECT_EQ(run.exitCode, 0) << gs::test::tailOf(run.err);
    EXPECT_EQ(run.out.find("FAIL"), std::string::npos) << run.out;
    for (const char* line : {"ok   the editor is one child of the window at its size 1800 x 900 (round 2)",
                             "ok   the window shows the editor's headless picture",
                             "ok   the menu opens where the switch was clicked",
                             "ok   the editor asks the host for 1920 x 960 (160%, audioMasterSizeWindow)",
                             "ok   the window shows the editor's headless picture at 1920 x 960",
                             "ok   the editor asks the host for 1800 x 900 (150%, audioMasterSizeWindow)",
                             "ok   the window shows the editor's headless picture at 1800 x 900",
                             "ok   a drag on the feedback knob moves the parameter in the engine",
                             "ok   a host's change of the feedback redraws the knob"}) {
        EXPECT_NE(run.out.find(line), std::string::npos) << line << "\n" << run.out;
    }
}

}  // namespace
