/*
 * Tests GS_FilesystemSupport's file operations against real temporary folders: copying one file or
 * a whole tree, moving within and across volumes, repairing permissions, naming permission bits,
 * splitting paths, listing folders in reading order, building reveal requests and formatting
 * platform errors. Each test builds its fixture with std::filesystem and POSIX calls, hands paths
 * over as Boost paths through bp, and checks both the result and the log text captured around the
 * call. Most tests are tables of cases run in a loop under SCOPED_TRACE, so a failure names its
 * row. The cross-volume move runs in a child process that reports through printed lines and its
 * exit code.
 */
#include "GlimmersetFrame/GS_FilesystemSupport.h"
#include "platform/appkit/Workspace.h"
#include "platform/cf/ErrorRecord.h"
#include "tests/support/LogCapture.h"
#include "tests/support/GS_TestSupport.h"

#include <boost/filesystem/exception.hpp>
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace fs = std::filesystem;
namespace bfs = boost::filesystem;

using gs::test::captureLog;
using gs::test::makeTempDir;
using gs::test::readFile;
using gs::test::writeFile;

namespace {

// The functions under test take Boost paths; passing the string across gives them exactly the text
// the fixture built with std::filesystem.
bfs::path bp(const fs::path& path) { return bfs::path(path.string()); }

ino_t inodeOf(const fs::path& path)
{
    struct stat info {};
    // stat follows links, so a link yields its target's inode; a failed stat yields 0, so tests
    // compare inodes only of paths they have just created.
    return ::stat(path.c_str(), &info) == 0 ? info.st_ino : 0;
}

dev_t deviceOf(const fs::path& path)
{
    struct stat info {};
    // Two paths with the same device number lie on one file system; this decides whether a move
    // can be a rename.
    return ::stat(path.c_str(), &info) == 0 ? info.st_dev : 0;
}

unsigned modeOf(const fs::path& path)
{
    struct stat info {};
    // The 07777 mask keeps permission, set-id and sticky bits and drops the file-type bits, so a
    // file made with 0640 reads back as 0640. The failure value has bits outside the mask and so
    // never equals an expected mode.
    return ::stat(path.c_str(), &info) == 0 ? (info.st_mode & 07777) : 0xFFFFFFFFu;
}

std::string copyFailure(const fs::path& from, const fs::path& to)
{
    // Every logged copy failure begins with this prefix; the reason after the dash differs per
    // case, so tests match the prefix and the reason separately.
    return "Could not copy " + from.string() + " to " + to.string() + " - ";
}

// ---- copy -------------------------------------------------------------------------------

TEST(FilesystemCopy, SingleFileNeverOverwrites)
{
    const fs::path dir = makeTempDir("copy-file");
    writeFile(dir / "a", "alpha");
    writeFile(dir / "b", "beta");
    fs::create_symlink(dir / "nowhere", dir / "dangling");

    // All three refusals here (a taken target, a target that is a dangling link, a missing source)
    // must produce no log line at all.
    const std::string log = captureLog([&] {
        EXPECT_FALSE(GS_FilesystemSupport::copy(bp(dir / "a"), bp(dir / "b")));
        EXPECT_FALSE(GS_FilesystemSupport::copy(bp(dir / "a"), bp(dir / "dangling")));  // a link is something
        EXPECT_FALSE(GS_FilesystemSupport::copy(bp(dir / "missing"), bp(dir / "c")));
    });
    EXPECT_EQ(log, "");  // refusals of these kinds are silent
    EXPECT_EQ(readFile(dir / "a"), "alpha");
    EXPECT_EQ(readFile(dir / "b"), "beta");
    EXPECT_TRUE(fs::is_symlink(dir / "dangling"));
    // The copy must not have followed the dangling link and created the file it points at.
    EXPECT_FALSE(fs::exists(dir / "nowhere"));
    EXPECT_FALSE(fs::exists(dir / "c"));

    EXPECT_TRUE(GS_FilesystemSupport::copy(bp(dir / "a"), bp(dir / "c")));
    EXPECT_EQ(readFile(dir / "c"), "alpha");
    // Different inodes show the copy made a new file rather than a hard link to the source.
    EXPECT_NE(inodeOf(dir / "a"), inodeOf(dir / "c"));
}

// The one-file copy reads no status of its own: it is the opened source that must be a regular
// file, and the exclusive creation that refuses a taken target, a dangling link included.
TEST(FilesystemCopy, RegularFileCopyRefusesEverythingElseWithALine)
{
    const fs::path dir = makeTempDir("copy-regular");
    writeFile(dir / "a", "alpha");
    ::chmod((dir / "a").c_str(), 0640);
    writeFile(dir / "taken", "kept");
    fs::create_symlink(dir / "a", dir / "link");
    fs::create_symlink(dir / "nowhere", dir / "dangling");
    fs::create_directory(dir / "folder");
    ASSERT_EQ(::mkfifo((dir / "pipe").c_str(), 0600), 0);
    const struct {
        const char* from;
        const char* to;
        bool copied;
    } cases[] = {
        {"a", "copy", true},
        {"link", "linked copy", true},  // the link is followed
        {"a", "taken", false},
        {"a", "dangling", false},
        {"missing", "c1", false},
        {"folder", "c2", false},
        {"pipe", "c3", false},  // refused without waiting for a writer
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.from) + " -> " + c.to);
        // Records the content of a target that is a real file, so a refusal can be checked not to
        // have touched it; an absent target or a link gives the empty string, which skips that
        // check.
        const std::string before = fs::is_symlink(dir / c.to) || !fs::exists(dir / c.to) ? "" : readFile(dir / c.to);
        bool copied = false;
        const std::string log = captureLog([&] { copied = GS_FilesystemSupport::copyRegularFile(bp(dir / c.from), bp(dir / c.to)); });
        EXPECT_EQ(copied, c.copied);
        if (c.copied) {
            EXPECT_EQ(log, "");
            EXPECT_FALSE(fs::is_symlink(dir / c.to));
            EXPECT_EQ(readFile(dir / c.to), "alpha");
            // The copy carries the source's mode 0640, also when the source was reached through a
            // link.
            EXPECT_EQ(modeOf(dir / c.to), 0640u);
            continue;
        }
        // rfind at position 0 returning 0 means the log starts with the prefix, not merely
        // contains it.
        EXPECT_EQ(log.rfind(copyFailure(dir / c.from, dir / c.to), 0), 0u) << log;
        if (!before.empty()) {
            EXPECT_EQ(readFile(dir / c.to), before);
        }
        // After a failure, the target is a link only in the dangling case, where it already was
        // one; no failure may leave a new link behind.
        EXPECT_EQ(fs::is_symlink(dir / c.to), std::string(c.to) == "dangling");
        if (std::string(c.to) != "taken" && std::string(c.to) != "dangling") {
            // symlink_status counts a leftover link as existing, so neither a partial file nor a
            // link may remain; taken and dangling are skipped because their targets existed
            // beforehand.
            EXPECT_FALSE(fs::exists(fs::symlink_status(dir / c.to))) << "no partial file";
        }
    }
    // The exclusive creation did not write through the dangling link.
    EXPECT_FALSE(fs::exists(dir / "nowhere"));
}

TEST(FilesystemCopy, TreeIsRecreatedWithEmptyFoldersAndLinksFollowed)
{
    const fs::path dir = makeTempDir("copy-tree");
    const fs::path src = dir / "src";
    fs::create_directories(src / "empty");
    fs::create_directories(src / "sub" / "deeper" / "empty too");
    writeFile(src / "top.txt", "top");
    writeFile(src / "sub" / "inner.txt", "inner");
    writeFile(dir / "outside.txt", "outside");
    fs::create_directories(dir / "outsideDir");
    writeFile(dir / "outsideDir" / "far.txt", "far");
    fs::create_symlink("../outside.txt", src / "linkToFile");
    fs::create_symlink("../outsideDir", src / "linkToDir");
    fs::create_symlink("sub", src / "alias");  // a second way to a sibling is no loop

    // The tree holds links leaving the tree and a link to a sibling, none of which form a loop, so
    // the copy must succeed.
    ASSERT_TRUE(GS_FilesystemSupport::copy(bp(src), bp(dir / "dst")));

    const fs::path dst = dir / "dst";
    EXPECT_TRUE(fs::is_directory(dst / "empty") && fs::is_empty(dst / "empty"));
    EXPECT_TRUE(fs::is_directory(dst / "sub" / "deeper" / "empty too"));
    EXPECT_EQ(readFile(dst / "top.txt"), "top");
    EXPECT_EQ(readFile(dst / "sub" / "inner.txt"), "inner");
    // Links become real copies of what they point at.
    EXPECT_FALSE(fs::is_symlink(dst / "linkToFile"));
    EXPECT_EQ(readFile(dst / "linkToFile"), "outside");
    EXPECT_FALSE(fs::is_symlink(dst / "linkToDir"));
    EXPECT_EQ(readFile(dst / "linkToDir" / "far.txt"), "far");
    EXPECT_FALSE(fs::is_symlink(dst / "alias"));
    // The alias becomes a full second copy of sub, down to its nested empty folder.
    EXPECT_EQ(readFile(dst / "alias" / "inner.txt"), "inner");
    EXPECT_TRUE(fs::is_directory(dst / "alias" / "deeper" / "empty too"));
    // The source is left as it was.
    EXPECT_TRUE(fs::is_symlink(src / "linkToDir"));
}

TEST(FilesystemCopy, TreeRefusesExistingTarget)
{
    const fs::path dir = makeTempDir("copy-tree-exists");
    fs::create_directories(dir / "src" / "sub");
    fs::create_directories(dir / "dst");
    writeFile(dir / "dst" / "mine.txt", "mine");
    // An existing target folder is refused even though the source is also a folder: nothing is
    // merged into it and its own file stays.
    EXPECT_FALSE(GS_FilesystemSupport::copy(bp(dir / "src"), bp(dir / "dst")));
    EXPECT_FALSE(fs::exists(dir / "dst" / "sub"));
    EXPECT_EQ(readFile(dir / "dst" / "mine.txt"), "mine");
}

// Trees whose walk fails: the copy gives false, logs the failure, and, because nothing is
// copied before the whole tree has been walked, leaves only the empty top folder.
TEST(FilesystemCopy, WalkFailuresLeaveOnlyTheTopFolder)
{
    // The build functions are captureless lambdas, which convert to plain function pointers, so
    // the table stays a constant array.
    struct Case {
        const char* what;
        void (*build)(const fs::path& src);
        const char* errorText;  // part of the logged error
    };
    const Case cases[] = {
        {"link to the tree's top (endless walk)",
         [](const fs::path& src) { fs::create_symlink("..", src / "sub" / "up"); }, "Too many levels of symbolic links"},
        {"link to its own folder", [](const fs::path& src) { fs::create_symlink(".", src / "sub" / "self"); },
         "Too many levels of symbolic links"},
        {"link two levels up from deep inside",
         [](const fs::path& src) {
             fs::create_directories(src / "sub" / "deep");
             fs::create_symlink("../..", src / "sub" / "deep" / "back");
         },
         "Too many levels of symbolic links"},
        {"link that loops on itself", [](const fs::path& src) { fs::create_symlink("loop", src / "sub" / "loop"); },
         "Too many levels of symbolic links"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh folder per case keeps an earlier case's dst from turning the next copy into an
        // existing-target refusal.
        const fs::path dir = makeTempDir("copy-walk");
        const fs::path src = dir / "src";
        fs::create_directories(src / "sub");
        writeFile(src / "a.txt", "a");
        writeFile(src / "sub" / "b.txt", "b");
        c.build(src);

        // The log must hold the copy prefix, the system's loop error text and the closing ".\n";
        // the dst folder exists yet is empty, since the top folder is created before the walk
        // fails.
        const std::string log = captureLog([&] { EXPECT_FALSE(GS_FilesystemSupport::copy(bp(src), bp(dir / "dst"))); });
        EXPECT_NE(log.find(copyFailure(src, dir / "dst")), std::string::npos) << log;
        EXPECT_NE(log.find(c.errorText), std::string::npos) << log;
        EXPECT_NE(log.find(".\n"), std::string::npos) << log;
        EXPECT_TRUE(fs::is_directory(dir / "dst") && fs::is_empty(dir / "dst"));
    }
}

// Entries that the walk accepts but that cannot be copied: the copy gives false and logs,
// and leaves no partial file for the entry. A pipe must not make the copy wait for a writer.
TEST(FilesystemCopy, FailuresWhileCopyingAreLogged)
{
    struct Case {
        const char* what;
        void (*build)(const fs::path& src);
        const char* errorText;
    };
    const Case cases[] = {
        {"broken link", [](const fs::path& src) { fs::create_symlink("gone", src / "bad"); }, "No such file or directory"},
        {"named pipe", [](const fs::path& src) { ASSERT_EQ(::mkfifo((src / "bad").c_str(), 0644), 0); },
         "Function not implemented"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path dir = makeTempDir("copy-late");
        const fs::path src = dir / "src";
        fs::create_directories(src);
        writeFile(src / "a.txt", "a");
        c.build(src);

        // Each case is copied twice: once as part of its folder and once as the bad entry on its
        // own.
        for (const fs::path& from : {src, src / "bad"}) {
            const fs::path to = dir / ("dst of " + from.filename().string());
            const std::string log = captureLog([&] { EXPECT_FALSE(GS_FilesystemSupport::copy(bp(from), bp(to))); });
            // fs::exists follows links, so a broken link reads as absent and that copy is expected
            // to stay silent; the pipe exists, so its copy must log.
            if (!fs::exists(from)) {
                EXPECT_EQ(log, "");  // a broken link on its own is a missing source
                continue;
            }
            EXPECT_NE(log.find(copyFailure(from, to)), std::string::npos) << log;
            EXPECT_NE(log.find(c.errorText), std::string::npos) << log;
        }
        // symlink_status makes a copied link count as well as a partial file; neither copy may
        // leave anything for the bad entry.
        EXPECT_FALSE(fs::exists(fs::symlink_status(dir / "dst of src" / "bad")));
        EXPECT_FALSE(fs::exists(fs::symlink_status(dir / "dst of bad")));
    }
}

TEST(FilesystemCopy, TargetInsideAMissingFolderIsLogged)
{
    const fs::path dir = makeTempDir("copy-noparent");
    fs::create_directories(dir / "src");
    writeFile(dir / "file", "f");
    for (const char* source : {"src", "file"}) {
        SCOPED_TRACE(source);
        const fs::path target = dir / "missing" / "dst";
        // Both a folder and a file source must fail and log when the target's parent folder does
        // not exist.
        const std::string log = captureLog([&] { EXPECT_FALSE(GS_FilesystemSupport::copy(bp(dir / source), bp(target))); });
        EXPECT_NE(log.find(copyFailure(dir / source, target)), std::string::npos) << log;
    }
}

// ---- move -------------------------------------------------------------------------------

TEST(FilesystemMove, WithinOneVolumeIsARename)
{
    const fs::path dir = makeTempDir("move");
    fs::create_directories(dir / "tree" / "sub");
    writeFile(dir / "tree" / "sub" / "f.txt", "f");
    writeFile(dir / "file", "file");
    const ino_t treeInode = inodeOf(dir / "tree");
    const ino_t fileInode = inodeOf(dir / "file");

    EXPECT_TRUE(GS_FilesystemSupport::move(bp(dir / "tree"), bp(dir / "moved tree")));
    EXPECT_TRUE(GS_FilesystemSupport::move(bp(dir / "file"), bp(dir / "moved file")));
    EXPECT_FALSE(fs::exists(dir / "tree"));
    EXPECT_FALSE(fs::exists(dir / "file"));
    // Unchanged inodes show that both moves were renames, not copies followed by removal.
    EXPECT_EQ(inodeOf(dir / "moved tree"), treeInode);
    EXPECT_EQ(inodeOf(dir / "moved file"), fileInode);
    EXPECT_EQ(readFile(dir / "moved tree" / "sub" / "f.txt"), "f");
}

// A move never replaces what is already there, and fails quietly when the rename fails.
TEST(FilesystemMove, RefusalsLeaveBothSidesAlone)
{
    const fs::path dir = makeTempDir("move-refused");
    writeFile(dir / "a", "a");
    writeFile(dir / "b", "b");
    fs::create_directories(dir / "folder" / "inner");
    fs::create_directories(dir / "empty folder");

    const std::string log = captureLog([&] {
        // Each of these five refusals must leave the log empty and both sides as they were.
        EXPECT_FALSE(GS_FilesystemSupport::move(bp(dir / "a"), bp(dir / "b")));                        // file onto file
        EXPECT_FALSE(GS_FilesystemSupport::move(bp(dir / "folder"), bp(dir / "empty folder")));        // onto an empty folder
        EXPECT_FALSE(GS_FilesystemSupport::move(bp(dir / "missing"), bp(dir / "c")));                  // no source
        EXPECT_FALSE(GS_FilesystemSupport::move(bp(dir / "a"), bp(dir / "no folder" / "a")));          // no target folder
        // Moving a folder below itself must be refused rather than attempted.
        EXPECT_FALSE(GS_FilesystemSupport::move(bp(dir / "folder"), bp(dir / "folder" / "inner" / "x")));  // into itself
    });
    EXPECT_EQ(log, "");
    EXPECT_EQ(readFile(dir / "a"), "a");
    EXPECT_EQ(readFile(dir / "b"), "b");
    EXPECT_TRUE(fs::is_directory(dir / "folder" / "inner"));
    EXPECT_TRUE(fs::is_empty(dir / "empty folder"));
    EXPECT_FALSE(fs::exists(dir / "c"));
}

// Runs in a child whose sandbox lies on the volume of TMPDIR, so that moving into the
// parent's folder (GS_OTHER_VOLUME) crosses volumes. Prints one line per failed check.
GS_CHILD_SCENARIO(move_across_volumes)
{
    const char* other = std::getenv("GS_OTHER_VOLUME");
    // Any nonzero exit makes the parent's check fail; 2 marks a child started without the variable
    // the parent sets.
    if (other == nullptr) return 2;
    const fs::path here = makeTempDir("here");
    const fs::path there = other;
    if (deviceOf(here) == deviceOf(there)) {
        std::printf("SKIP: both folders are on one device\n");
        // 77 is the exit code the parent turns into a skip, with this line as its message.
        return 77;
    }
    int failures = 0;
    // Each failed check prints its own line and adds to the count returned as the exit code, so 0
    // means every check passed.
    auto check = [&](bool ok, const char* what) {
        if (!ok) {
            std::printf("FAIL: %s\n", what);
            ++failures;
        }
    };

    // A tree moves by copy and removal.
    fs::create_directories(here / "src" / "sub");
    fs::create_directories(here / "src" / "empty");
    writeFile(here / "src" / "sub" / "f.txt", "f");
    check(GS_FilesystemSupport::move(bp(here / "src"), bp(there / "moved")), "tree move gives true");
    check(!fs::exists(here / "src"), "source tree removed");
    check(readFile(there / "moved" / "sub" / "f.txt") == "f", "file content arrived");
    check(fs::is_directory(there / "moved" / "empty"), "empty folder arrived");

    // A single file, too.
    writeFile(here / "file", "file");
    check(GS_FilesystemSupport::move(bp(here / "file"), bp(there / "file")), "file move gives true");
    check(!fs::exists(here / "file") && readFile(there / "file") == "file", "file moved");

    // Onto something that exists: nothing happens.
    writeFile(here / "again", "again");
    // there / "file" was moved in just above, so this target exists and the move must be refused.
    check(!GS_FilesystemSupport::move(bp(here / "again"), bp(there / "file")), "existing target refused");
    check(readFile(here / "again") == "again" && readFile(there / "file") == "file", "both unchanged");

    // A copy that fails leaves the source untouched (the copy logs its message).
    fs::create_directories(here / "piped");
    writeFile(here / "piped" / "keep.txt", "keep");
    ::mkfifo((here / "piped" / "pipe").c_str(), 0644);
    // The pipe makes the copy fail; the source must stay whole because removal only follows a
    // successful copy.
    check(!GS_FilesystemSupport::move(bp(here / "piped"), bp(there / "piped")), "failed copy gives false");
    check(readFile(here / "piped" / "keep.txt") == "keep", "source of failed copy untouched");

    // A source that cannot be removed: false, and the copy stays. Root may remove anything.
    if (geteuid() != 0) {
        fs::create_directories(here / "locked" / "inner");
        writeFile(here / "locked" / "inner" / "x.txt", "x");
        // Mode 0555 on inner leaves x.txt unremovable for a non-root owner, since removing an
        // entry needs write permission on its folder; the copy succeeds but removing the source
        // fails.
        fs::permissions(here / "locked" / "inner", fs::perms(0555));
        check(!GS_FilesystemSupport::move(bp(here / "locked"), bp(there / "locked")), "unremovable source gives false");
        check(readFile(there / "locked" / "inner" / "x.txt") == "x", "copy of unremovable source stays");
        // Restores write permission so the temporary tree can be removed later.
        fs::permissions(here / "locked" / "inner", fs::perms(0755));
    }
    return failures;
}

TEST(FilesystemMove, AcrossVolumesCopiesAndRemoves)
{
    const fs::path parentSide = makeTempDir("move-other-volume");
    // /dev/shm serves as the second file system; the test skips when it is absent or shares a
    // device with the temporary folder.
    const fs::path otherVolume = "/dev/shm";
    if (!fs::is_directory(otherVolume) || deviceOf(otherVolume) == deviceOf(parentSide)) {
        GTEST_SKIP() << "needs two file systems: /dev/shm is missing or on the same device as " << parentSide;
    }
    const gs::test::ChildResult result =
        gs::test::runChild("move_across_volumes", {{"TMPDIR", otherVolume.string()}, {"GS_OTHER_VOLUME", parentSide.string()}});
    if (result.exitCode == 77) GTEST_SKIP() << result.out;
    EXPECT_EQ(result.exitCode, 0) << result.out << result.err;
    // The child's stderr must hold a copy failure line, the one the pipe case writes.
    EXPECT_NE(result.err.find("Could not copy "), std::string::npos) << result.err;
}

// ---- permissions ------------------------------------------------------------------------

TEST(FilesystemPermissions, FixGivesTheOwnerEverythingAndKeepsTheRest)
{
    struct Case {
        const char* what;
        bool folder;
        bool throughLink;
        unsigned mode;
        unsigned expected;
    };
    // The owner gains read, write and execute; group, others and the sticky bit are kept. For
    // example 0555 becomes 0755, 0644 becomes 0744, and 0077 becomes 0777.
    const Case cases[] = {
        {"read-only folder", true, false, 0555, 0755},
        {"private folder needs nothing", true, false, 0700, 0700},
        {"open folder needs nothing", true, false, 0777, 0777},
        {"owner without any right", true, false, 0077, 0777},
        {"sticky folder keeps its flag", true, false, 01555, 01755},
        {"plain file becomes owner-executable", false, false, 0644, 0744},
        {"file readable by its owner only", false, false, 0400, 0700},
        {"link leads to its folder", true, true, 0555, 0755},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path dir = makeTempDir("perms");
        const fs::path target = dir / "target";
        if (c.folder) fs::create_directories(target);
        else writeFile(target, "x");
        ASSERT_EQ(::chmod(target.c_str(), c.mode), 0);
        fs::path asked = target;
        if (c.throughLink) {
            asked = dir / "link";
            // In the link case the fix is asked through the link, and the mode checked is that of
            // the folder it points at.
            fs::create_symlink(target, asked);
        }
        const std::string log = captureLog([&] { EXPECT_TRUE(GS_FilesystemSupport::fixPermissions(bp(asked))); });
        EXPECT_EQ(log, "");
        EXPECT_EQ(modeOf(target), c.expected) << std::oct << modeOf(target);
        ::chmod(target.c_str(), 0700);
    }
}

TEST(FilesystemPermissions, FixOnMissingPathIsLoggedAndFalse)
{
    const fs::path missing = makeTempDir("perms-missing") / "missing";
    const std::string log = captureLog([&] { EXPECT_FALSE(GS_FilesystemSupport::fixPermissions(bp(missing))); });
    // The log names the path in quotes and carries the system's error text; the missing path is
    // not created.
    EXPECT_NE(log.find("Error: Failed to fix permissions for '" + missing.string() + "': "), std::string::npos) << log;
    EXPECT_NE(log.find("No such file or directory"), std::string::npos) << log;
    EXPECT_FALSE(fs::exists(missing));
}

TEST(FilesystemPermissions, WordsOfAPermissionSet)
{
    // Guards the word order, the "_all" contraction per class and the trailing blank.
    const std::pair<unsigned, const char*> cases[] = {
        {0, "no_perms"},
        {0xFFFF, "perms_not_known"},
        {0600, "owner_read owner_write "},
        {0755, "owner_all group_read group_exe others_read others_exe "},
        {0777, "owner_all group_all others_all "},
        {0124, "owner_exe group_write others_read "},
        {0070, "group_all "},
        {0x4000 | 04000 | 02000 | 01000 | 0x1000 | 0x2000,
         "symlink_perms set_uid_on_exe set_gid_on_exe sticky_bit add_perms remove_perms "},
        {01700 | 0x1000, "owner_all sticky_bit add_perms "},
    };
    // 0 gives "no_perms" and 0xFFFF "perms_not_known"; otherwise a class with all three bits set
    // contracts to "_all", else read, write and exe are named apart, and every word is followed by
    // a blank. For 0755: owner 7 gives owner_all, group 5 gives group_read group_exe, others 5
    // gives others_read others_exe.
    for (const auto& [bits, expected] : cases) {
        EXPECT_EQ(GS_FilesystemSupport::permissionsToString(static_cast<bfs::perms>(bits)), expected) << std::oct << bits;
    }
}

// ---- paths and listings -----------------------------------------------------------------

TEST(FilesystemPaths, SplitFirstComponent)
{
    // Guards the one dropped trailing "/", the root as a component and the joined rest.
    const struct {
        const char* path;
        const char* first;
        const char* rest;
    } cases[] = {
        {"Presets/Factory/Pads/", "Presets", "Factory/Pads"},
        {"Presets/Factory/Pads", "Presets", "Factory/Pads"},
        {"a", "a", ""},
        {"a/", "a", ""},
        {"a/b", "a", "b"},
        {"/", "/", ""},
        {"/Users/x", "/", "Users/x"},
        {"", "", ""},
    };
    // One trailing "/" is dropped before splitting, so "Presets/Factory/Pads/" gives "Presets" and
    // "Factory/Pads"; a leading "/" is a component of its own, and "" gives two empty paths.
    for (const auto& c : cases) {
        const auto [first, rest] = GS_FilesystemSupport::splitFirstComponent(c.path);
        EXPECT_EQ(first.string(), c.first) << '"' << c.path << '"';
        EXPECT_EQ(rest.string(), c.rest) << '"' << c.path << '"';
    }
}

TEST(FilesystemListing, OrderedAsTheUserReadsWithoutHiddenEntries)
{
    const fs::path dir = makeTempDir("list");
    for (const char* name : {".DS_Store", "b", "A10", "A9", "a9", "Preset 10", "Preset 2", ".hidden folder"}) {
        writeFile(dir / name, "x");
    }
    fs::create_directories(dir / "c folder");
    fs::create_symlink("b", dir / "d link");

    // Names starting with a dot are left out; case is ignored and digit runs compare by value, so
    // A9 and a9 come before A10 and "Preset 2" before "Preset 10". Folders and links sort among
    // files rather than in a group of their own.
    const std::vector<bfs::path> listed = GS_FilesystemSupport::listDirectory(bp(dir));
    std::vector<std::string> names;
    for (const bfs::path& path : listed) {
        EXPECT_EQ(path.parent_path().string(), dir.string());
        names.push_back(path.filename().string());
    }
    const std::vector<std::string> expected = {"A9", "a9", "A10", "b", "c folder", "d link", "Preset 2", "Preset 10"};
    EXPECT_EQ(names, expected);
}

TEST(FilesystemListing, TheSpecExampleGivesFullPaths)
{
    const fs::path dir = makeTempDir("list-example");
    for (const char* name : {".DS_Store", "b", "A10", "A9"}) writeFile(dir / name, "x");
    const std::vector<bfs::path> expected = {bp(dir / "A9"), bp(dir / "A10"), bp(dir / "b")};
    // Each listed path is the full path below the folder asked for, not only the entry's name.
    EXPECT_EQ(GS_FilesystemSupport::listDirectory(bp(dir)), expected);

    // A link to the folder is followed; the paths stay below the link.
    const fs::path link = makeTempDir("list-link") / "link";
    fs::create_symlink(dir, link);
    const std::vector<bfs::path> throughLink = {bp(link / "A9"), bp(link / "A10"), bp(link / "b")};
    // Paths keep the link as their parent rather than the folder it leads to.
    EXPECT_EQ(GS_FilesystemSupport::listDirectory(bp(link)), throughLink);
}

// The kinds come from the folder read, yet must be what a look at each entry (links followed)
// says: a link to a file is a file, a link to a folder a folder, a dangling or looping link and a
// pipe neither.
TEST(FilesystemListing, EachEntryComesWithItsKind)
{
    using GS_FilesystemSupport::EntryKind;
    const fs::path dir = makeTempDir("list-kinds");
    writeFile(dir / "file", "x");
    writeFile(dir / ".hidden", "x");
    fs::create_directories(dir / "folder");
    fs::create_symlink(dir / "file", dir / "link to file");
    fs::create_directory_symlink(dir / "folder", dir / "link to folder");
    fs::create_symlink(dir / "nothing", dir / "dangling link");
    fs::create_symlink("looping link", dir / "looping link");
    ASSERT_EQ(mkfifo((dir / "pipe").c_str(), 0600), 0);
    const struct {
        const char* name;
        EntryKind kind;
    } expected[] = {
        {"dangling link", EntryKind::Other},  {"file", EntryKind::File},
        {"folder", EntryKind::Folder},        {"link to file", EntryKind::File},
        {"link to folder", EntryKind::Folder}, {"looping link", EntryKind::Other},
        {"pipe", EntryKind::Other},
    };
    const std::vector<GS_FilesystemSupport::ListedEntry> listed = GS_FilesystemSupport::listDirectoryEntries(bp(dir));
    // The hidden file is left out, so exactly the seven table rows are listed, in the same reading
    // order as listDirectory.
    ASSERT_EQ(listed.size(), std::size(expected));
    for (std::size_t i = 0; i < listed.size(); ++i) {
        EXPECT_EQ(listed[i].path, bp(dir / expected[i].name));
        EXPECT_EQ(listed[i].kind, expected[i].kind) << expected[i].name;
    }
}

TEST(FilesystemListing, NoFolderGivesNothingAndUnreadableFolderThrows)
{
    const fs::path dir = makeTempDir("list-none");
    writeFile(dir / "file", "x");
    // A file, a missing path and a path below a file all give an empty list rather than an
    // exception.
    EXPECT_TRUE(GS_FilesystemSupport::listDirectory(bp(dir / "file")).empty());
    EXPECT_TRUE(GS_FilesystemSupport::listDirectory(bp(dir / "missing")).empty());
    EXPECT_TRUE(GS_FilesystemSupport::listDirectory(bp(dir / "file" / "below")).empty());

    fs::create_symlink("loop", dir / "loop");  // its state cannot be read
    // A link that loops on itself has no readable state, so the listing throws instead of
    // returning empty.
    EXPECT_THROW(GS_FilesystemSupport::listDirectory(bp(dir / "loop")), bfs::filesystem_error);
    // Root can read a folder whatever its mode, so the unreadable-folder check runs only for other
    // users.
    if (geteuid() != 0) {
        fs::create_directories(dir / "closed");
        fs::permissions(dir / "closed", fs::perms::none);
        EXPECT_THROW(GS_FilesystemSupport::listDirectory(bp(dir / "closed")), bfs::filesystem_error);
        // Restores access so the temporary folder can be removed later.
        fs::permissions(dir / "closed", fs::perms::owner_all);
    }
}

// ---- reveal -----------------------------------------------------------------------------

// Records the requests instead of starting a file manager, for the life of the object.
class RecordedReveals {
public:
    RecordedReveals()
    {
        // The handler returns the previous one, kept here so the destructor can put it back.
        previous_ = gs::plat::setRevealHandler([this](const gs::plat::RevealRequest& request) {
            requests.push_back(request);
            // A default-constructed error_code means the request succeeded; setting answer makes
            // later requests fail.
            return answer;
        });
    }
    ~RecordedReveals() { gs::plat::setRevealHandler(std::move(previous_)); }
    // The handler captures this, so a copy would keep recording into the original object; copying
    // is therefore deleted.
    RecordedReveals(const RecordedReveals&) = delete;
    RecordedReveals& operator=(const RecordedReveals&) = delete;

    std::vector<gs::plat::RevealRequest> requests;
    std::error_code answer;

private:
    gs::plat::RevealHandler previous_;
};

TEST(FilesystemReveal, RequestFollowsTheStateOfThePath)
{
    const fs::path dir = makeTempDir("reveal");
    fs::create_directories(dir / "folder");
    writeFile(dir / "file", "x");
    writeFile(dir / "deleted", "x");
    fs::remove(dir / "deleted");
    fs::create_symlink("folder", dir / "link");

    // Guards the four rows of the request table; "-" means no request at all.
    const struct {
        fs::path path;
        bool selectFolder;
        const char* fileToSelect;
        fs::path rootFolder;
    } cases[] = {
        {dir / "folder", false, "", dir / "folder"},
        {dir / "folder", true, "folder", dir},
        {dir / "link", false, "", dir / "link"},  // links are followed
        {dir / "file", false, "file", dir},
        {dir / "file", true, "file", dir},
        {dir / "deleted", false, "", dir},
        {dir / "gone" / "deleted", false, "-", {}},
        {dir / "file" / "below", false, "-", {}},  // the parent is a file, no folder to open
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path.string() + (c.selectFolder ? " (select)" : ""));
        // A fresh recorder per case catches only the requests made by this call.
        RecordedReveals reveals;
        GS_FilesystemSupport::revealInFinder(bp(c.path), c.selectFolder);
        if (std::string(c.fileToSelect) == "-") {
            EXPECT_TRUE(reveals.requests.empty());
            continue;
        }
        ASSERT_EQ(reveals.requests.size(), 1u);
        // An empty fileToSelect in the table means a request with no selection; otherwise the full
        // path of the named entry is expected.
        const std::string expectedFile = *c.fileToSelect ? (dir / c.fileToSelect).string() : "";
        EXPECT_EQ(reveals.requests[0].fileToSelect, expectedFile);
        EXPECT_EQ(reveals.requests[0].rootFolder, c.rootFolder.string());
    }
}

TEST(FilesystemReveal, UnreadableStateThrowsAndRefusedRequestIsLogged)
{
    const fs::path dir = makeTempDir("reveal-errors");
    fs::create_symlink("loop", dir / "loop");
    RecordedReveals reveals;
    // The looping link's state cannot be read, so the call throws before any request reaches the
    // handler.
    EXPECT_THROW(GS_FilesystemSupport::revealInFinder(bp(dir / "loop"), false), bfs::filesystem_error);
    EXPECT_TRUE(reveals.requests.empty());

    reveals.answer = std::make_error_code(std::errc::no_such_file_or_directory);
    // A request that the handler refuses is reported in the log instead of being thrown.
    const std::string log = captureLog([&] { GS_FilesystemSupport::revealInFinder(bp(dir), false); });
    EXPECT_NE(log.find("ERROR: revealInFinder could not show '" + dir.string() + "' - "), std::string::npos) << log;
}

// ---- platform errors in messages --------------------------------------------------------

TEST(FilesystemErrorText, DescriptionAndReason)
{
    // Guards the three shapes: both texts, description alone, no description at all.
    const struct {
        std::optional<std::string> description;
        std::optional<std::string> reason;
        const char* expected;
    } cases[] = {
        {"The file could not be opened.", "It is locked.", "('The file could not be opened.':'It is locked.')"},
        {"Gone.", std::nullopt, "'Gone.'"},
        {std::nullopt, "Orphan reason.", "'?'"},
        {std::nullopt, std::nullopt, "'?'"},
        {"", "", "('':'')"},
    };
    for (const auto& c : cases) {
        const gs::plat::ErrorRecord error{c.description, c.reason};
        EXPECT_EQ(GS_FilesystemSupport::errorText(error), c.expected);
        // Formatting the record through fmt must give the same text as errorText.
        EXPECT_EQ(fmt::format("Failed - {}", error), std::string("Failed - ") + c.expected);
    }
}

}  // namespace
