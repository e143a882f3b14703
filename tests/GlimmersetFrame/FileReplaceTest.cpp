#include "GlimmersetFrame/GS_FileReplace.h"

#include "tests/support/GS_TestSupport.h"

#include <boost/filesystem/exception.hpp>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

using gs::test::makeTempDir;
using gs::test::readFile;
using gs::test::writeFile;

boost::filesystem::path boostPath(const fs::path& path) { return boost::filesystem::path(path.string()); }

std::vector<std::string> folderEntries(const fs::path& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// The new content is written beside the target, hidden, and then takes the target's place and
// its permissions; a missing target is simply created.
TEST(FileReplace, NewContentTakesThePlaceAndPermissionsOfTheTarget)
{
    const fs::path folder = makeTempDir("replace");
    const fs::path target = folder / "Pad.qvp";
    writeFile(target, "old");
    fs::permissions(target, fs::perms::owner_read | fs::perms::owner_write);

    fs::path seen;
    GS_FileReplace::replaceViaTemporary(boostPath(target), [&](const boost::filesystem::path& temporary) {
        seen = temporary.string();
        writeFile(seen, "new");
    });
    EXPECT_EQ(seen.parent_path(), folder);
    EXPECT_EQ(seen.filename().string().rfind(".Pad.qvp.", 0), 0u) << seen;
    EXPECT_EQ(readFile(target), "new");
    EXPECT_EQ(fs::status(target).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(folderEntries(folder), std::vector<std::string>{"Pad.qvp"});

    GS_FileReplace::replaceViaTemporary(boostPath(folder / "Lead.qvp"),
                                        [](const boost::filesystem::path& temporary) { writeFile(temporary.string(), "x"); });
    EXPECT_EQ(readFile(folder / "Lead.qvp"), "x");
}

// A failure anywhere keeps the old file as it was and removes the temporary file.
TEST(FileReplace, FailuresKeepTheOldFileAndLeaveNothingBehind)
{
    enum Kind { WriterError, FileSystemError };
    struct Case {
        const char* what;
        const char* targetName;
        std::function<void(const boost::filesystem::path&)> write;
        Kind kind;
    };
    const Case cases[] = {
        {"the writer throws after writing part", "Pad.qvp",
         [](const boost::filesystem::path& temporary) {
             writeFile(temporary.string(), "half");
             throw std::runtime_error("disk full");
         },
         WriterError},
        {"the writer creates nothing", "Pad.qvp", [](const boost::filesystem::path&) {}, FileSystemError},
        {"the target is a folder", "Folder",
         [](const boost::filesystem::path& temporary) { writeFile(temporary.string(), "new"); }, FileSystemError},
    };
    for (const Case& c : cases) {
        const fs::path folder = makeTempDir("replace");
        writeFile(folder / "Pad.qvp", "old");
        fs::create_directory(folder / "Folder");
        try {
            GS_FileReplace::replaceViaTemporary(boostPath(folder / c.targetName), c.write);
            ADD_FAILURE() << c.what << ": replaced";
        } catch (const boost::filesystem::filesystem_error&) {
            EXPECT_EQ(c.kind, FileSystemError) << c.what;
        } catch (const std::runtime_error& error) {
            EXPECT_EQ(c.kind, WriterError) << c.what;
            EXPECT_STREQ(error.what(), "disk full");
        }
        EXPECT_EQ(readFile(folder / "Pad.qvp"), "old") << c.what;
        EXPECT_TRUE(fs::is_empty(folder / "Folder")) << c.what;
        EXPECT_EQ(folderEntries(folder), (std::vector<std::string>{"Folder", "Pad.qvp"})) << c.what;
    }
}

// Text goes in byte for byte, `opened` runs once with the temporary file open and still empty,
// and a temporary file that cannot be made is told apart from the rest and calls nothing.
TEST(FileReplace, TextReplacesTheTargetWholeOrNotAtAll)
{
    const fs::path folder = makeTempDir("replace");
    const fs::path target = folder / "Prefs.txt";
    writeFile(target, "old text that is longer");
    const std::string text("line\n\0\xff end", 11);
    std::vector<std::string> seenWhenOpened;
    GS_FileReplace::replaceWithText(boostPath(target), text, [&] {
        for (const std::string& name : folderEntries(folder))
            if (name != "Prefs.txt") seenWhenOpened.push_back(readFile(folder / name));
    });
    EXPECT_EQ(readFile(target), text);
    EXPECT_EQ(seenWhenOpened, std::vector<std::string>{""});
    EXPECT_EQ(folderEntries(folder), std::vector<std::string>{"Prefs.txt"});

    bool called = false;
    EXPECT_THROW(GS_FileReplace::replaceWithText(boostPath(folder / "missing" / "Prefs.txt"), text,
                                                 [&] { called = true; }),
                 GS_FileReplace::CannotCreate);
    EXPECT_FALSE(called);
    EXPECT_EQ(folderEntries(folder), std::vector<std::string>{"Prefs.txt"});
}

}  // namespace
