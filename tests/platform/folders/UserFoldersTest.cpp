/*
 * Checks how the user-folder functions find the home, desktop and downloads folders. Each test
 * runs with HOME and XDG_CONFIG_HOME pointing at fresh temporary folders, may write a
 * user-dirs.dirs file into one of them, and compares the returned path with the one expected.
 * Tests that unset or change these variables are safe, because the fixture's guards put the
 * previous values back when each test ends.
 */
#include "platform/folders/UserFolders.h"

#include "tests/support/GS_ScopedEnv.h"
#include "tests/support/GS_TestSupport.h"

#include <gtest/gtest.h>

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <optional>
#include <string>

namespace {

// Points HOME and XDG_CONFIG_HOME at fresh folders and puts the sandbox values back after.
class UserFoldersTest : public testing::Test {
protected:
    // Members initialise in declaration order, so both folders exist before the environment guards
    // below point the variables at them.
    std::string home = gs::test::makeTempDir("home").string();
    std::string config = gs::test::makeTempDir("config").string();
    gs::test::ScopedEnv homeEnv{"HOME", home};
    gs::test::ScopedEnv configEnv{"XDG_CONFIG_HOME", config};
};

// Guards the reading of user-dirs.dirs: which lines name the Desktop, and when the
// conventional ~/Desktop is used instead.
TEST_F(UserFoldersTest, DesktopFromUserDirsOrDefault)
{
    struct Case {
        const char* what;
        std::optional<std::string> userDirs;  // nothing: no file at all
        std::string expectedBelowHome;        // empty: the absolute path below
        std::string expectedAbsolute;
    };
    // The key must match in full, so XDG_DESKTOP_DIRS does not count. A value missing its closing
    // quote, or starting with neither $HOME/ nor /, falls back to the default.
    const Case cases[] = {
        {"no file", std::nullopt, "/Desktop", ""},
        {"relative to home", "XDG_DESKTOP_DIR=\"$HOME/Schreibtisch\"\n", "/Schreibtisch", ""},
        {"absolute", "XDG_DESKTOP_DIR=\"/srv/desk\"\n", "", "/srv/desk"},
        {"among comments and other keys",
         "# written by xdg-user-dirs-update\nXDG_DOWNLOAD_DIR=\"$HOME/Dl\"\n  XDG_DESKTOP_DIR=\"$HOME/My Desk\"\n",
         "/My Desk", ""},
        {"the home itself means not set", "XDG_DESKTOP_DIR=\"$HOME/\"\n", "/Desktop", ""},
        {"missing closing quote", "XDG_DESKTOP_DIR=\"$HOME/Desk\n", "/Desktop", ""},
        {"relative path", "XDG_DESKTOP_DIR=\"Desk\"\n", "/Desktop", ""},
        {"longer key", "XDG_DESKTOP_DIRS=\"$HOME/Other\"\n", "/Desktop", ""},
        {"first matching line wins", "XDG_DESKTOP_DIR=\"$HOME/A\"\nXDG_DESKTOP_DIR=\"$HOME/B\"\n", "/A", ""},
    };
    for (const Case& c : cases) {
        // Removing the file first means a row with no file truly has none, and one row's file
        // cannot leak into the next.
        std::filesystem::path file = std::filesystem::path(config) / "user-dirs.dirs";
        std::filesystem::remove(file);
        if (c.userDirs) gs::test::writeFile(file, *c.userDirs);
        // Rows with an absolute path compare it directly; the others append their suffix to the
        // fixture's home.
        std::string expected = c.expectedAbsolute.empty() ? home + c.expectedBelowHome : c.expectedAbsolute;
        EXPECT_EQ(gs::plat::desktopFolder(), expected) << c.what;
    }
}

TEST_F(UserFoldersTest, DownloadsUsesItsOwnKey)
{
    gs::test::writeFile(std::filesystem::path(config) / "user-dirs.dirs",
                        "XDG_DESKTOP_DIR=\"$HOME/Desk\"\nXDG_DOWNLOAD_DIR=\"$HOME/Incoming\"\n");
    // Each folder reads its own key from the same file.
    EXPECT_EQ(gs::plat::downloadsFolder(), home + "/Incoming");
    EXPECT_EQ(gs::plat::desktopFolder(), home + "/Desk");
}

TEST_F(UserFoldersTest, ConfigFolderDefaultsToDotConfigBelowHome)
{
    std::filesystem::create_directories(std::filesystem::path(home) / ".config");
    gs::test::writeFile(std::filesystem::path(home) / ".config/user-dirs.dirs", "XDG_DESKTOP_DIR=\"$HOME/Home Desk\"\n");
    // The two files name different desktops, so the result shows which config folder was searched.
    gs::test::writeFile(std::filesystem::path(config) / "user-dirs.dirs", "XDG_DESKTOP_DIR=\"$HOME/Config Desk\"\n");

    // Without XDG_CONFIG_HOME, the lookup reads .config below HOME and finds Home Desk.
    unsetenv("XDG_CONFIG_HOME");
    EXPECT_EQ(gs::plat::desktopFolder(), home + "/Home Desk");
    // A relative XDG_CONFIG_HOME is invalid by the convention and ignored.
    setenv("XDG_CONFIG_HOME", "relative/config", 1);
    EXPECT_EQ(gs::plat::desktopFolder(), home + "/Home Desk");
}

TEST_F(UserFoldersTest, HomeFallsBackToThePasswordEntry)
{
    passwd* entry = getpwuid(getuid());
    ASSERT_NE(entry, nullptr);
    // An empty HOME counts as unset: both checks fall back to the password entry's home directory.
    setenv("HOME", "", 1);
    EXPECT_EQ(gs::plat::homeFolder(), std::string(entry->pw_dir));
    unsetenv("HOME");
    EXPECT_EQ(gs::plat::homeFolder(), std::string(entry->pw_dir));
}

}  // namespace
