#include "archives/GS_SafeNames.h"

#include "tests/support/GS_TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace {

namespace fs = std::filesystem;

// Entry names from archives never reach outside the destination.
TEST(SafeNames, EntryTargets)
{
    const fs::path destination = gs::test::makeTempDir("dest") / "one" / "two";
    fs::create_directories(destination / "Presets");
    const fs::path outside = gs::test::makeTempDir("outside");
    fs::create_symlink(outside, destination / "Linked");
    { std::ofstream(destination / "file.qvp") << "x"; }
    const struct {
        std::string name;
        bool accepted;
    } cases[] = {
        {"Presets/Q/B/x.qvp", true},
        {"Presets/Q//B/x.qvp", true},
        {"x.qvp", true},
        {"../x", false},
        {"a/../../b", false},
        {"/abs/x", false},
        {"./x", false},
        {"", false},
        {"a/./b", false},
        {std::string("a\0b", 3), false},
        {"\xff\xfe.qvp", false},
        {"Linked/x.qvp", false},       // an existing link below the destination
        {"Linked", false},
        {"file.qvp/x.qvp", false},     // through something that is no folder
    };
    for (const auto& each : cases) {
        std::string why;
        const auto target = GS_FileArchive::safeEntryTarget(destination, each.name, &why);
        EXPECT_EQ(target.has_value(), each.accepted) << "'" << each.name << "': " << why;
        if (target) {
            EXPECT_EQ(target->lexically_normal(), (destination / each.name).lexically_normal());
        } else {
            EXPECT_FALSE(why.empty()) << each.name;
        }
    }
}

TEST(SafeNames, NameLimits)
{
    GS_FileArchive::Limits limits;
    limits.nameBytes = 8;
    limits.nameComponents = 3;
    const struct {
        const char* name;
        bool safe;
    } cases[] = {{"12345678", true}, {"123456789", false}, {"a/b/c", true}, {"a/b/c/d", false}, {"a//b/c", true},
                 {"a/b/", true},  {"...", true},        {"a/..b", true}, {"..a/b", true},   {"a/..", false},
                 {"a/.", false},  {"./a", false},       {"..", false},   {"a/../b", false}, {"//", false}};
    for (const auto& each : cases) EXPECT_EQ(GS_FileArchive::isSafeEntryName(each.name, limits), each.safe) << each.name;
}

// Titles from manifests become one harmless path component.
TEST(SafeNames, Components)
{
    const std::string tooLong = std::string(199, 'a') + "é";  // the cut falls inside the "é"
    const struct {
        std::string title;
        std::string component;
    } cases[] = {
        {"Warm Pads", "Warm Pads"},
        {"../../../.config/Code/User/settings", "_. .. .. .config Code User settings"},
        {".hidden", "_hidden"},
        {"  spaced  ", "spaced"},
        {"", "Untitled"},
        {"..", "Untitled"},
        {"/", "Untitled"},
        {"tab\there\nline", "tab here line"},
        {"bad\xff byte", "bad_ byte"},
        {tooLong, std::string(199, 'a')},
    };
    for (const auto& each : cases) EXPECT_EQ(GS_FileArchive::safeComponent(each.title), each.component) << each.title;
}

}  // namespace
