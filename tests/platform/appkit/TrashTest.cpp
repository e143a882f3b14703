// Moving to the Trash: the home trash with its record, names taken twice, failures that leave
// the entry where it was (a file where the trash must be, an entry on another device whose top
// folder offers no private trash), and what cannot be moved at all.
#include "platform/appkit/Trash.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

fs::path dataHome() { return fs::path(std::getenv("XDG_DATA_HOME")); }

std::string contentOf(const fs::path& path)
{
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// A folder with a file goes to files/ under its name; its record names the old path, percent-
// encoded; a second entry of the same name gets a numbered name. A job that cannot go on puts
// an entry back.
TEST(TrashTest, TheHomeTrashTakesEntriesWithTheirRecord)
{
    const fs::path folder = dataHome() / "presets" / "Old Pads%";
    fs::create_directories(folder);
    std::ofstream(folder / "a.qvp") << "x";

    const gs::plat::TrashResult first = gs::plat::moveToTrash(folder.string());
    ASSERT_TRUE(first.moved) << first.error;
    EXPECT_FALSE(fs::exists(folder));
    const fs::path trash = dataHome() / "Trash";
    EXPECT_EQ(first.trashedPath, (trash / "files" / "Old Pads%").string());
    EXPECT_TRUE(fs::exists(trash / "files" / "Old Pads%" / "a.qvp"));
    const std::string record = contentOf(trash / "info" / "Old Pads%.trashinfo");
    EXPECT_EQ(record.rfind("[Trash Info]\nPath=", 0), 0u) << record;
    const std::string encoded = (dataHome() / "presets").string() + "/Old%20Pads%25";
    EXPECT_NE(record.find("Path=" + encoded + "\n"), std::string::npos) << record;
    EXPECT_NE(record.find("\nDeletionDate="), std::string::npos) << record;

    fs::create_directories(folder);
    const gs::plat::TrashResult second = gs::plat::moveToTrash(folder.string());
    ASSERT_TRUE(second.moved) << second.error;
    EXPECT_EQ(second.trashedPath, (trash / "files" / "Old Pads%.2").string());
    EXPECT_TRUE(fs::exists(trash / "info" / "Old Pads%.2.trashinfo"));

    // Put back where nothing stands, it leaves no record; where something does, it stays.
    EXPECT_TRUE(gs::plat::putBack(first, folder.string() + " back"));
    EXPECT_EQ(contentOf(folder.string() + " back/a.qvp"), "x");
    EXPECT_FALSE(fs::exists(trash / "files" / "Old Pads%"));
    EXPECT_FALSE(fs::exists(trash / "info" / "Old Pads%.trashinfo"));
    fs::create_directories(folder);
    EXPECT_FALSE(gs::plat::putBack(second, folder.string()));
    EXPECT_TRUE(fs::exists(trash / "info" / "Old Pads%.2.trashinfo"));
}

// Failures that hold even for root leave the entry in place and say why.
TEST(TrashTest, FailuresLeaveTheEntryWhereItWas)
{
    fs::create_directories(dataHome());
    const fs::path file = dataHome() / "keep.qvp";
    std::ofstream(file) << "x";
    struct Case {
        const char* label;
        std::string path;
        bool blockTrash;  // a regular file where the home trash must be
    } cases[] = {
        {"a file where the trash must be", file.string(), true},
        {"nothing at the path", (dataHome() / "absent.qvp").string(), false},
        {"the root folder", "/", false},
    };
    for (const Case& c : cases) {
        fs::remove_all(dataHome() / "Trash");
        if (c.blockTrash) std::ofstream(dataHome() / "Trash") << "not a folder";
        const gs::plat::TrashResult result = gs::plat::moveToTrash(c.path);
        EXPECT_FALSE(result.moved) << c.label;
        EXPECT_FALSE(result.error.empty()) << c.label;
        EXPECT_TRUE(result.trashedPath.empty()) << c.label;
        fs::remove_all(dataHome() / "Trash");
    }
    EXPECT_EQ(contentOf(file), "x");
}

// An entry on another device than the home goes to the private trash of its file system's top
// folder, or nowhere: never copied over.
TEST(TrashTest, AnotherDeviceUsesOnlyAPrivateTopTrash)
{
    struct stat shm {};
    struct stat home {};
    if (stat("/dev/shm", &shm) != 0 || stat(dataHome().c_str(), &home) != 0 || shm.st_dev == home.st_dev ||
        access("/dev/shm", W_OK) != 0)
        GTEST_SKIP() << "/dev/shm is not a second writable device here";
    const fs::path top = "/dev/shm";
    const fs::path trash = top / (".Trash-" + std::to_string(getuid()));
    if (fs::exists(trash)) GTEST_SKIP() << trash << " exists already: not touched by a test";
    std::string pattern = (top / "gs-trash-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    const fs::path entry = pattern;
    std::ofstream(entry / "a.qvp") << "x";

    // A top trash somebody else could read is refused, and the entry stays.
    fs::create_directory(trash);
    fs::permissions(trash, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);
    gs::plat::TrashResult result = gs::plat::moveToTrash(entry.string());
    EXPECT_FALSE(result.moved);
    EXPECT_TRUE(fs::exists(entry / "a.qvp"));

    fs::remove_all(trash);
    result = gs::plat::moveToTrash(entry.string());
    EXPECT_TRUE(result.moved) << result.error;
    EXPECT_FALSE(fs::exists(entry));
    EXPECT_EQ((fs::status(trash).permissions() & fs::perms::all), fs::perms::owner_all);
    const std::string record = contentOf(trash / "info" / (entry.filename().string() + ".trashinfo"));
    EXPECT_NE(record.find("Path=" + entry.filename().string() + "\n"), std::string::npos) << "relative to the top";
    fs::remove_all(trash);
    fs::remove_all(entry);
}

}  // namespace
