// Sound sets as an attacker or a failing machine makes them, unpacked, packed and installed:
// names no file system should get, more than the volume takes, entries too large to hold, a job
// killed half-way and a volume that fills up. Each row says what is on disk afterwards and which
// line says why.
#include "archives/GS_SoundSetInstall.h"
#include "archives/GS_SoundSetPack.h"
#include "archives/GS_SoundSetUnpack.h"
#include "archives/GS_Staging.h"
#include "GlimmersetFrame/GS_SpecialFolders.h"
#include "platform/fsevents/OwnWrites.h"

#include "tests/support/GS_TestSupport.h"
#include "tests/support/HostileZip.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using GS_FileArchive::PackThreadContext;
using GS_FileArchive::Progress;
using GS_FileArchive::ThreadContext;
using GS_FileArchive::Verbose;
using gs::test::ZipEntrySpec;

// Every item below `root` with its content (folders as "/", anything else "?").
std::map<std::string, std::string> haSnapshot(const fs::path& root)
{
    std::map<std::string, std::string> items;
    std::error_code error;
    for (auto it = fs::recursive_directory_iterator(root, error); it != fs::recursive_directory_iterator(); ++it) {
        const std::string name = it->path().lexically_relative(root).generic_string();
        items[name] = it->is_symlink() ? "?" : it->is_directory() ? "/" : gs::test::readFile(it->path());
    }
    return items;
}

void haWrite(const fs::path& path, const std::string& text)
{
    fs::create_directories(path.parent_path());
    gs::test::writeFile(path, text);
}

struct HaRun {
    std::string log;
    std::string lastMessage;
};

// Unpacks on this thread; an existing destination is answered with `mode` (no question).
HaRun haUnpack(const fs::path& source, std::int32_t mode = ThreadContext::Replace, Verbose verbose = Verbose::Quiet)
{
    auto context = std::make_shared<PackThreadContext>();
    context->overwriteMode = mode;
    auto progress = std::make_shared<Progress>();
    HaRun run;
    run.log = gs::test::captureLog(
        [&] { GS_FileArchive::unpack(GS_FileArchive::unpackPairs({source}, std::nullopt), verbose, progress, context); });
    run.lastMessage = progress->getLastMessage();
    return run;
}

HaRun haPack(const fs::path& source, Verbose verbose = Verbose::Quiet)
{
    auto context = std::make_shared<PackThreadContext>();
    context->overwriteMode = ThreadContext::Replace;
    auto progress = std::make_shared<Progress>();
    HaRun run;
    run.log = gs::test::captureLog([&] {
        GS_FileArchive::pack(GS_FileArchive::Type::SoundSet, GS_FileArchive::packPairs({source}, std::nullopt), verbose,
                             progress, context);
    });
    run.lastMessage = progress->getLastMessage();
    return run;
}

std::size_t haCount(const std::string& text, const std::string& part)
{
    std::size_t count = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
    return count;
}

// A process id that no process has any more: a child that has ended and been waited for.
pid_t haEndedPid()
{
    const pid_t child = ::fork();
    if (child == 0) ::_exit(0);
    ::waitpid(child, nullptr, 0);
    return child;
}

// Names no file system should be handed: each is left out with one line naming it as a log can
// show it, the rest of the archive unpacks where no folder stood, and an existing folder stays
// as it was, since the new one would be incomplete.
TEST(HostileArchives, NamesThatAreNotCleanUtf8AreLeftOutWithOneLine)
{
    const struct {
        std::string stored;  // "X" in "nulXname.txt" becomes a NUL once written
        std::string shown;
        const char* why;
    } cases[] = {
        {"bad_\xff\xfe.txt", "bad_\\xff\\xfe.txt", "name is not UTF-8"},
        {"cp437_W\x84rme.qvp", "cp437_W\\x84rme.qvp", "name is not UTF-8"},
        {"nulXname.txt", "nul name.txt", "NUL in name"},
        {"tab\tbell\a.txt", "tab\\x09bell\\x07.txt", "control character in name"},
        {"new\nline.txt", "new\\x0aline.txt", "control character in name"},
        {"esc\x1b[2J.txt", "esc\\x1b[2J.txt", "control character in name"},
        {"del\x7f.txt", "del\\x7f.txt", "control character in name"},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.shown);
        for (const bool existing : {false, true}) {
            const fs::path sets = gs::test::makeTempDir("names");
            gs::test::writeZip(sets / "Pads.nolt-soundset", {{"good.txt", "good"}, {each.stored, "bad"}});
            if (each.stored == "nulXname.txt") {
                gs::test::ZipPatcher patcher(sets / "Pads.nolt-soundset");
                patcher.renameEntry("nulXname.txt", std::string("nul\0name.txt", 12));
                patcher.save();
            }
            if (existing) haWrite(sets / "Pads" / "mine.txt", "mine");
            const HaRun run = haUnpack(sets / "Pads.nolt-soundset");
            const std::string line = "skipped entry " + each.shown + " - " + each.why + ".";
            EXPECT_EQ(haCount(run.log, "skipped entry"), 1u) << run.log;
            EXPECT_NE(run.log.find(line), std::string::npos) << run.log;
            EXPECT_EQ(run.lastMessage, "unpacking 'Pads' failed: 1 of 2 entries");
            auto after = haSnapshot(sets);
            after.erase("Pads.nolt-soundset");
            if (existing) {
                EXPECT_NE(run.log.find("incomplete, 1 of 2 entries failed: '" + (sets / "Pads").string() +
                                       "' kept as it was."),
                          std::string::npos)
                    << run.log;
                EXPECT_EQ(after, (std::map<std::string, std::string>{{"Pads", "/"}, {"Pads/mine.txt", "mine"}}));
            } else {
                EXPECT_EQ(after, (std::map<std::string, std::string>{{"Pads", "/"}, {"Pads/good.txt", "good"}}));
            }
        }
    }
}

// An archive that declares more than the volume has free is not started: nothing is written and
// the old folder stays. The figure comes from the volume unless a test gives another.
TEST(HostileArchives, MoreThanTheVolumeTakesIsNotStarted)
{
    const fs::path sets = gs::test::makeTempDir("space");
    gs::test::writeZipOfZeros(sets / "Pads.nolt-soundset", "Docs/zeros.bin", 3u << 20);
    haWrite(sets / "Pads" / "mine.txt", "mine");
    const auto before = haSnapshot(sets);
    // 3 MiB, a block for the folder "Docs" and the least reserve, 1 MiB.
    GS_FileArchive::setVolumeSpaceSource(
        [](const fs::path&) -> std::optional<GS_FileArchive::VolumeSpace> { return {{7u << 19, 4096, {}}}; });
    const HaRun run = haUnpack(sets / "Pads.nolt-soundset");
    GS_FileArchive::setVolumeSpaceSource(nullptr);
    EXPECT_EQ(haSnapshot(sets), before);
    EXPECT_NE(run.log.find("ERROR: Not enough disk space to unpack '" + (sets / "Pads.nolt-soundset").string() +
                           "': 5 MB needed, 3 MB free"),
              std::string::npos)
        << run.log;
    EXPECT_EQ(run.lastMessage, "unpacking 'Pads' failed: not enough disk space");
}

// Stored data that more than one entry would read: eight directory records over one local
// record of zeros would write its content eight times, and the last entry's data running over
// the first directory record would hand that record out as a file. Each set is refused whole
// with one line naming it, before anything is written.
TEST(HostileArchives, RecordsSharingStoredDataAreRefusedBeforeAnythingIsWritten)
{
    const fs::path sets = gs::test::makeTempDir("shared");
    std::vector<ZipEntrySpec> zeros;
    for (int i = 0; i < 8; ++i) zeros.push_back({fmt::format("Docs/zeros {}.bin", i), std::string(64 * 1024, '\0')});
    const struct {
        const char* label;
        std::vector<ZipEntrySpec> entries;
        void (*patch)(gs::test::ZipPatcher&);
        const char* refusal;
    } cases[] = {
        {"eight records over one", zeros,
         [](gs::test::ZipPatcher& p) {
             for (int i = 1; i < 8; ++i) p.shareLocalRecord(fmt::format("Docs/zeros {}.bin", i), "Docs/zeros 0.bin");
         },
         "entries Docs/zeros 0.bin and Docs/zeros 1.bin share their stored data."},
        {"data over the directory",
         {{"Presets/a.qvp", std::string(4096, 'a'), 0, false, true}, {"Presets/b.qvp", "b", 0, false, true}},
         [](gs::test::ZipPatcher& p) { p.setCompressedSize("Presets/b.qvp", 1 + 46 + 13); },
         "the stored data of entry Presets/b.qvp runs into its directory."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        fs::remove(sets / "Pads.nolt-soundset");
        gs::test::writeZip(sets / "Pads.nolt-soundset", c.entries);
        gs::test::ZipPatcher patcher(sets / "Pads.nolt-soundset");
        c.patch(patcher);
        patcher.save();
        const auto before = haSnapshot(sets);
        const HaRun run = haUnpack(sets / "Pads.nolt-soundset");
        EXPECT_EQ(haSnapshot(sets), before);
        EXPECT_EQ(haCount(run.log, "refused"), 1u) << run.log;
        EXPECT_NE(run.log.find("ERROR: archive " + (sets / "Pads.nolt-soundset").string() + " refused: " + c.refusal +
                               "\n"),
                  std::string::npos)
            << run.log;
    }
}

// Entries far larger than any piece an entry is read in: unpacked and installed with no
// allocation of an entry's size. The child's allocator refuses blocks over 4 MB under
// AddressSanitizer.
GS_CHILD_SCENARIO(largeEntriesStreamInPieces)
{
    const fs::path sets = gs::test::makeTempDir("large");
    const fs::path set = sets / "Large.nolt-soundset";
    constexpr std::uint64_t kLarge = std::uint64_t{24} << 20;
    gs::test::writeZipOfZeros(set, "Documentation/Large.pdf", kLarge);
    haUnpack(set);
    std::error_code error;
    if (fs::file_size(sets / "Large" / "Documentation" / "Large.pdf", error) != kLarge) return 10;

    // The unpacked folder, with a manifest, installs from the folder reader the same way.
    haWrite(sets / "Large" / "config.json",
                        R"({"type": "nolt-soundset", "title": "Large", "sub_product": "Pads", "revision": 1})");
    std::vector<std::unique_ptr<GS_FileArchive::Reader>> readers;
    readers.push_back(GS_FileArchive::makeReader(sets / "Large"));
    if (!readers.back()->load(sets / "Large")) return 11;
    auto context = std::make_shared<GS_FileArchive::InstallThreadContext>();
    context->manufacturer = "nolt";
    context->mainProduct = "Quorivane";
    context->subProduct = "Pads";
    context->overwriteMode = ThreadContext::Replace;
    if (!GS_FileArchive::install(readers, Verbose::Quiet, std::make_shared<Progress>(), context, {})) return 12;
    const auto documentation = SFindDirectory(SDirectoryType::Documentation, kLocalDomain, "nolt", "Quorivane", "",
                                              SDirectoryMode::ExistingOnly);
    if (!documentation || fs::file_size(fs::path(documentation->string()) / "Large.pdf", error) != kLarge) return 13;
    if (context->errorCount != 0) return 14;

    // Packed from an archive, the entry is copied from one archive into the other piece by piece.
    const fs::path zipped = sets / "Zipped";
    fs::create_directories(zipped);
    gs::test::writeZipOfZeros(zipped / "Large.zip", "Documentation/Large.pdf", kLarge);
    haPack(zipped / "Large.zip");
    GS_FileArchive::ZIP::Reader packed;
    if (!packed.load(zipped / "Large.nolt-soundset") || packed.getEntries().size() != 1) return 15;
    std::uint64_t zeros = 0;
    const bool read = packed.streamEntry(packed.getEntries().front(), [&zeros](const char* data, std::size_t size) {
        zeros += static_cast<std::uint64_t>(std::count(data, data + size, '\0'));
        return true;
    });
    return read && zeros == kLarge ? 0 : 16;
}

TEST(HostileArchives, LargeEntriesStreamInPieces)
{
    const auto result = gs::test::runChild("largeEntriesStreamInPieces",
                                           {{"ASAN_OPTIONS", "max_allocation_size_mb=4:allocator_may_return_null=1"}});
    EXPECT_EQ(result.exitCode, 0) << result.err.substr(0, 4000);
}

// A job killed half-way, in a child process that ends itself by SIGKILL at a line of its own log.
struct HaKill {
    const char* line;  // the log line at which the child is killed
    int after;         // ... when it comes for the n-th time
};
std::atomic<int> haLinesSeen{0};
HaKill haKill{};

void haKillingSink(const char* piece, std::size_t length)
{
    if (std::string_view(piece, length).find(haKill.line) != std::string_view::npos && ++haLinesSeen == haKill.after)
        ::raise(SIGKILL);
}

GS_CHILD_SCENARIO(unpackKilledHalfWay)
{
    haKill = {"unpack: copied archive file", 3};
    GS_STD::setLogSink(&haKillingSink);
    haUnpack(std::getenv("GS_HA_SOURCE"), ThreadContext::Replace, Verbose::Notes);
    return 1;  // the kill never came
}

// The archive is written by one close that logs nothing on its way: a file-size limit whose
// signal is left to end the process stops it in the middle of that close, as a kill would.
GS_CHILD_SCENARIO(packKilledHalfWay)
{
    std::signal(SIGXFSZ, SIG_DFL);
    const rlimit limit{64 * 1024, 64 * 1024};  // above what the child logs, below the archive
    if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) return 2;
    haPack(std::getenv("GS_HA_SOURCE"));
    return 1;
}

// What the killed job left beside its destination stays until the next job there: the user's
// old folder or archive is untouched meanwhile, and the next job removes the leftovers of the
// ended process (one line each) but nothing of a process that still runs, nor another user's.
TEST(HostileArchives, AJobKilledHalfWayLeavesNothingForGood)
{
    const fs::path sets = gs::test::makeTempDir("killed");
    std::vector<ZipEntrySpec> entries;
    // The folder to pack holds 240 KiB that do not compress, so that its archive outgrows the
    // killed pack's file-size limit.
    std::uint32_t noise = 1;
    for (int i = 0; i < 120; ++i) {
        std::string bytes(2048, '\0');
        for (char& byte : bytes) byte = static_cast<char>((noise = noise * 1664525u + 1013904223u) >> 24);
        haWrite(sets / "Keys" / fmt::format("Bank {}", i / 40) / fmt::format("P{}.qvp", i), bytes);
        entries.push_back({fmt::format("Bank {}/P{}.qvp", i / 40, i), fmt::format("p{}", i)});
    }
    gs::test::writeZip(sets / "Pads.nolt-soundset", entries);
    haWrite(sets / "Pads" / "mine.txt", "mine");
    haWrite(sets / "Keys.nolt-soundset", "old archive");
    const struct {
        const char* scenario;
        fs::path source;
        fs::path kept;                // the user's, untouched by the killed job
        std::string left;             // what the killed job left is named "." or ".." and this
        int signal;                   // what ended the job
        HaRun (*again)(const fs::path&);
        fs::path made;                // what the job run again makes
    } cases[] = {
        {"unpackKilledHalfWay", sets / "Pads.nolt-soundset", sets / "Pads" / "mine.txt", "Pads.", SIGKILL,
         [](const fs::path& source) { return haUnpack(source); }, sets / "Pads" / "Bank 2" / "P119.qvp"},
        {"packKilledHalfWay", sets / "Keys", sets / "Keys.nolt-soundset", "Keys.nolt-soundset.", SIGXFSZ,
         [](const fs::path& source) { return haPack(source); }, sets / "Keys.nolt-soundset"},
    };
    const pid_t ended = haEndedPid();
    const std::string ours = fmt::format(".Pads.{}.7.tmp", ::getpid());
    const std::string gone = fmt::format(".Other.{}.7.tmp", ended);
    for (const auto& each : cases) {
        SCOPED_TRACE(each.scenario);
        const std::string keptBefore = gs::test::readFile(each.kept);
        const auto child = gs::test::runChild(each.scenario, {{"GS_HA_SOURCE", each.source.string()}});
        ASSERT_EQ(child.exitCode, 128 + each.signal) << child.err.substr(0, 4000);
        EXPECT_EQ(gs::test::readFile(each.kept), keptBefore);
        std::vector<std::string> left;
        for (const auto& item : fs::directory_iterator(sets)) {
            const std::string name = item.path().filename().string();
            if (name.rfind("." + each.left, 0) == 0 || name.rfind(".." + each.left, 0) == 0)
                left.push_back(item.path().string());
        }
        ASSERT_FALSE(left.empty()) << "the killed job left its temporaries";

        // Beside them: a temporary of this running process, and one of another user's process
        // (of this user's where we cannot give it away: without a lock file, it changed just now).
        fs::create_directory(sets / ours);
        haWrite(sets / gone, "another user's");
        if (::geteuid() == 0) {
            EXPECT_EQ(::chown((sets / gone).c_str(), 65534, 65534), 0);
        }

        const HaRun run = each.again(each.source);
        for (const std::string& path : left) {
            EXPECT_FALSE(fs::exists(path)) << path;
            const bool lockFile = path.ends_with(".lock.tmp");  // gone with what it held, without a line
            EXPECT_EQ(haCount(run.log, "removed '" + path + "', left by a job that ended before it was done"),
                      lockFile ? 0u : 1u)
                << run.log;
        }
        EXPECT_TRUE(fs::is_directory(sets / ours));
        EXPECT_TRUE(fs::exists(sets / gone));
        fs::remove(sets / ours);
        fs::remove(sets / gone);
        EXPECT_TRUE(fs::exists(each.made)) << run.log;
    }
}

// The leftovers one folder holds, by name, lock and age: a temporary goes when nobody holds its
// lock file (whatever pid its name carries), or, without a lock file, when it has not changed
// for a day and its pid runs nothing here; a lock file goes with what it held, or alone when
// nobody holds it. What they held goes too; a link among them is removed, never followed.
TEST(HostileArchives, OnlyTemporariesOfEndedJobsAreRemoved)
{
    const fs::path folder = gs::test::makeTempDir("stale");
    const fs::path outside = gs::test::makeTempDir("outside");
    haWrite(outside / "kept.txt", "kept");
    const pid_t ended = haEndedPid();
    const pid_t running = ::getpid();
    const struct {
        std::string name;  // the temporary, if any
        char kind;         // 'd' folder with a file, 'f' file, 'l' link to `outside`
        std::string lock;  // its lock file, if any
        char holder;       // of the lock file: 'h' a live job, 'e' nobody (an ended job), 'm' nobody yet (empty)
        bool aged;         // both last changed two days ago
        bool removed;      // the temporary and its lock file are gone afterwards
    } cases[] = {
        {fmt::format(".bomb.{}.0.tmp", ended), 'd', "", ' ', true, true},
        {fmt::format("..Pads.nolt-soundset.{0}.0.tmp.{0}.1.tmp", ended), 'f', "", ' ', true, true},
        {fmt::format(".install.{}.12.tmp", ended), 'l', "", ' ', true, true},
        {fmt::format(".fresh.{}.0.tmp", ended), 'd', "", ' ', false, false},  // perhaps a live job's elsewhere
        {fmt::format(".bomb.{}.0.tmp", running), 'd', "", ' ', true, false},
        {fmt::format(".bomb.{}.x.tmp", ended), 'f', "", ' ', true, false},
        {fmt::format("bomb.{}.0.tmp", ended), 'f', "", ' ', true, false},
        {fmt::format(".bomb.{}.0.txt", ended), 'f', "", ' ', true, false},
        {".bomb.0.0.tmp", 'f', "", ' ', true, false},
        {fmt::format(".{}.0.tmp", ended), 'f', "", ' ', true, false},
        // Claimed: the lock decides, not the pid nor the age.
        {fmt::format(".Pads.{}.3.tmp", running), 'd', fmt::format(".Pads.{}.3.lock.tmp", running), 'e', false, true},
        {fmt::format("..Keys.nolt-soundset.{0}.4.tmp.{0}.5.tmp", running), 'f',
         fmt::format(".Keys.nolt-soundset.{}.4.lock.tmp", running), 'e', false, true},
        {"", ' ', fmt::format(".Gone.{}.6.lock.tmp", ended), 'e', false, true},
        {fmt::format(".Held.{}.7.tmp", ended), 'd', fmt::format(".Held.{}.7.lock.tmp", ended), 'h', true, false},
        {fmt::format(".Made.{}.8.tmp", ended), 'd', fmt::format(".Made.{}.8.lock.tmp", ended), 'm', false, false},
        {"", ' ', fmt::format(".Empty.{}.9.lock.tmp", ended), 'm', true, true},
    };
    std::vector<int> heldLocks;
    const auto age = [](const fs::path& path) {
        const timespec twoDaysAgo{::time(nullptr) - 2 * 24 * 60 * 60, 0};
        const timespec times[2] = {twoDaysAgo, twoDaysAgo};
        EXPECT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << path;
    };
    for (const auto& each : cases) {
        const fs::path path = folder / each.name;
        if (each.kind == 'd') haWrite(path / "inner" / "a.qvp", "a");
        if (each.kind == 'f') haWrite(path, "f");
        if (each.kind == 'l') fs::create_directory_symlink(outside, path);
        if (!each.lock.empty()) haWrite(folder / each.lock, each.holder == 'm' ? "" : "4242 elsewhere\n");
        if (each.holder == 'h') {
            heldLocks.push_back(::open((folder / each.lock).c_str(), O_RDONLY | O_CLOEXEC));
            ASSERT_EQ(::flock(heldLocks.back(), LOCK_EX | LOCK_NB), 0);
        }
        if (each.aged && !each.name.empty()) age(path);
        if (each.aged && !each.lock.empty()) age(folder / each.lock);
    }
    const std::vector<std::string> removed = gs::plat::fsevents::removeStaleTemporaries(folder.string());
    for (const int held : heldLocks) ::close(held);
    for (const auto& each : cases) {
        SCOPED_TRACE(each.name + " " + each.lock);
        if (!each.name.empty()) {
            EXPECT_EQ(fs::exists(fs::symlink_status(folder / each.name)), !each.removed);
            EXPECT_EQ(std::count(removed.begin(), removed.end(), (folder / each.name).string()), each.removed ? 1 : 0);
        }
        if (!each.lock.empty()) {
            EXPECT_EQ(fs::exists(folder / each.lock), !each.removed);
        }
    }
    const auto temporariesRemoved = std::count_if(std::begin(cases), std::end(cases),
                                                  [](const auto& each) { return each.removed && !each.name.empty(); });
    EXPECT_EQ(removed.size(), static_cast<std::size_t>(temporariesRemoved)) << "lock files are not reported";
    EXPECT_EQ(gs::test::readFile(outside / "kept.txt"), "kept");
}

enum class HaNamespaces { Own, NotAllowed, Unmapped };

// Namespaces of `kinds` of the process's own: with the right to make them, else inside a user
// namespace of our own, only where our user is then mapped to itself, so that what the process
// makes stays ours. Unmapped: the process is in a user namespace that maps nobody, for good.
HaNamespaces haUnshare(int kinds)
{
    if (::unshare(kinds) == 0) return HaNamespaces::Own;
    const uid_t uid = ::geteuid();
    const gid_t gid = ::getegid();
    if (::unshare(CLONE_NEWUSER | kinds) != 0) return HaNamespaces::NotAllowed;
    const auto write = [](const char* file, const std::string& text) {
        std::ofstream out(file);
        out << text << std::flush;
        return out.good();
    };
    write("/proc/self/setgroups", "deny");
    if (!write("/proc/self/uid_map", fmt::format("{0} {0} 1", uid)) ||
        !write("/proc/self/gid_map", fmt::format("{0} {0} 1", gid)))
        return HaNamespaces::Unmapped;
    return HaNamespaces::Own;
}

// The job the child starts is the first process of a PID namespace of its own, as in a sandboxed
// host: it sees none of our processes.
GS_CHILD_SCENARIO(unpackInAPidNamespaceOfItsOwn)
{
    if (haUnshare(CLONE_NEWPID) != HaNamespaces::Own) {
        std::printf("pid namespace: none\n");
        return 0;
    }
    const pid_t job = ::fork();
    if (job == 0) {
        const HaRun run = haUnpack(std::getenv("GS_HA_SOURCE"));
        std::printf("%s\n", run.log.c_str());
        std::fflush(stdout);
        ::_exit(::getpid() == 1 ? 0 : 2);
    }
    int status = 0;
    const int code = job > 0 && ::waitpid(job, &status, 0) == job && WIFEXITED(status) ? WEXITSTATUS(status) : 3;
    // The namespace ended with its first process: no leak check can start a process in it now.
    std::fflush(stdout);
    ::_exit(code);
}

// Two jobs in one folder, one of them in another PID namespace, where our pid means nothing:
// that one's sweep leaves this process's stage, mid-unpack, whole, and removes only what the
// killed job left.
TEST(HostileArchives, AJobInAnotherPidNamespaceLeavesALiveJobsStage)
{
    const fs::path sets = gs::test::makeTempDir("namespaces");
    std::vector<ZipEntrySpec> entries;
    for (int i = 0; i < 8; ++i) entries.push_back({fmt::format("P{}.qvp", i), "p"});
    gs::test::writeZip(sets / "Pads.nolt-soundset", entries);
    gs::test::writeZip(sets / "Keys.nolt-soundset", {{"Bank/K.qvp", "k"}});
    const auto killed =
        gs::test::runChild("unpackKilledHalfWay", {{"GS_HA_SOURCE", (sets / "Pads.nolt-soundset").string()}});
    ASSERT_EQ(killed.exitCode, 128 + SIGKILL) << killed.err.substr(0, 4000);
    std::vector<fs::path> left;
    for (const auto& item : fs::directory_iterator(sets))
        if (item.path().filename().string().rfind(".Pads.", 0) == 0) left.push_back(item.path());
    ASSERT_EQ(left.size(), 2u) << "the killed job's stage and lock file";

    std::string failure;
    const GS_FileArchive::StagingFolder live(sets, "Strings", failure);
    ASSERT_TRUE(live.valid()) << failure;
    haWrite(live.path() / "Bank" / "S.qvp", "written so far");

    const auto other = gs::test::runChild("unpackInAPidNamespaceOfItsOwn",
                                          {{"GS_HA_SOURCE", (sets / "Keys.nolt-soundset").string()}});
    if (other.out.find("pid namespace: none") != std::string::npos)
        GTEST_SKIP() << "this machine gives the test no PID namespace of its own (unshare refused)";
    ASSERT_EQ(other.exitCode, 0) << other.out << other.err.substr(0, 4000);
    EXPECT_EQ(gs::test::readFile(live.path() / "Bank" / "S.qvp"), "written so far") << other.out;
    for (const fs::path& path : left) EXPECT_FALSE(fs::exists(path)) << path;
    EXPECT_EQ(haCount(other.out, "left by a job that ended before it was done"), 1u) << other.out;
    EXPECT_EQ(gs::test::readFile(sets / "Keys" / "Bank" / "K.qvp"), "k") << other.out;
}

// A small volume of its own for the child: a tmpfs in a mount namespace where the machine
// allows one (true), else nothing changes (false) and the process's file-size limit, which
// fails a write alike, stands in.
bool haSmallVolume(const fs::path& at, const char* options = "size=1m")
{
    switch (haUnshare(CLONE_NEWNS)) {
    case HaNamespaces::NotAllowed: return false;
    case HaNamespaces::Unmapped:
        std::printf("volume: none, the user namespace maps nobody\n");
        std::exit(0);  // no sandbox of ours left to test in
    case HaNamespaces::Own: break;
    }
    return ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
           ::mount("tmpfs", at.c_str(), "tmpfs", 0, options) == 0;
}

GS_CHILD_SCENARIO(unpackOntoAFullVolume)
{
    const fs::path sets = gs::test::makeTempDir("full");
    const fs::path volume = sets / "volume";
    fs::create_directories(volume);
    const bool tmpfs = haSmallVolume(volume);
    if (!tmpfs) {
        std::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{256 * 1024, 256 * 1024};
        if (setrlimit(RLIMIT_FSIZE, &limit) != 0) return 10;
    }
    std::printf("volume: %s\n", tmpfs ? "tmpfs" : "file-size limit");
    // Small parts that fit, large ones that the volume (or the limit) cannot take.
    std::vector<ZipEntrySpec> entries;
    for (int i = 0; i < 4; ++i)
        entries.push_back({fmt::format("Part {}.bin", i), std::string(i % 2 == 0 ? 1024 : 640 * 1024, 'a' + i)});
    gs::test::writeZip(volume / "Pads.nolt-soundset", entries);
    haWrite(volume / "Pads" / "mine.txt", "mine");
    const auto before = haSnapshot(volume);

    // As though the volume filled up after the check: the writes find it full.
    GS_FileArchive::setVolumeSpaceSource(
        [](const fs::path&) -> std::optional<GS_FileArchive::VolumeSpace> { return {{1u << 30, 4096, {}}}; });
    const HaRun lied = haUnpack(volume / "Pads.nolt-soundset");
    GS_FileArchive::setVolumeSpaceSource(nullptr);
    if (haSnapshot(volume) != before) return 11;
    const std::string expected = tmpfs ? "stopped: No space left on device; nothing of it was kept."
                                       : "incomplete, 2 of 4 entries failed: '" + (volume / "Pads").string() +
                                             "' kept as it was.";
    if (lied.log.find(expected) == std::string::npos) {
        std::fprintf(stderr, "%s\n", lied.log.c_str());
        return 12;
    }
    if (lied.lastMessage != (tmpfs ? "unpacking 'Pads' failed: not enough disk space"
                                   : "unpacking 'Pads' failed: 2 of 4 entries"))
        return 13;
    if (!tmpfs) return 0;

    // With the volume's own figure the archive is not even started.
    const HaRun refused = haUnpack(volume / "Pads.nolt-soundset");
    if (haSnapshot(volume) != before) return 14;
    if (refused.log.find("ERROR: Not enough disk space to unpack") == std::string::npos) return 15;
    return 0;
}

TEST(HostileArchives, AFullVolumeKeepsTheOldFolderAndLeavesNoPart)
{
    const auto result = gs::test::runChild("unpackOntoAFullVolume");
    EXPECT_EQ(result.exitCode, 0) << result.out << result.err.substr(0, 4000);
    EXPECT_NE(result.out.find("volume: "), std::string::npos) << result.out;
}

// A set of a few kB on a small volume that is nearly full: it is unpacked while a few MB are
// free, and refused before anything is written once less than its reserve is.
GS_CHILD_SCENARIO(tinySetOnANearlyFullVolume)
{
    const fs::path volume = gs::test::makeTempDir("nearlyfull") / "volume";
    fs::create_directories(volume);
    if (!haSmallVolume(volume, "size=8m")) {
        std::printf("volume: none\n");
        return 0;
    }
    const auto fill = [&](const char* name, std::uint64_t leaveFree) {
        struct statvfs space {};
        if (::statvfs(volume.c_str(), &space) != 0) return false;
        const std::uint64_t free = static_cast<std::uint64_t>(space.f_bavail) * space.f_frsize;
        if (free < leaveFree) return false;
        std::ofstream out(volume / name, std::ios::binary);
        const std::string block(4096, 'f');
        for (std::uint64_t written = 0; written + leaveFree < free; written += block.size()) out << block;
        return out.flush().good();
    };
    gs::test::writeZip(volume / "Tiny.nolt-soundset",
                       {{"config.json", R"({"type": "nolt-soundset", "title": "Tiny"})"},
                        {"Presets/", "", 0, false, false, true},
                        {"Presets/a.qvp", std::string(1500, 'a')},
                        {"Presets/b.qvp", "b"}});
    if (!fill("filler", 5u << 20)) return 10;
    const HaRun fits = haUnpack(volume / "Tiny.nolt-soundset");
    if (fits.lastMessage != "soundset 'Tiny' unpacked" ||
        gs::test::readFile(volume / "Tiny" / "Presets" / "a.qvp") != std::string(1500, 'a')) {
        std::fprintf(stderr, "%s\n", fits.log.c_str());
        return 11;
    }
    fs::remove_all(volume / "Tiny");
    if (!fill("more filler", 512u << 10)) return 12;
    const auto before = haSnapshot(volume);
    const HaRun refused = haUnpack(volume / "Tiny.nolt-soundset");
    if (haSnapshot(volume) != before) return 13;
    if (refused.log.find("ERROR: Not enough disk space to unpack") == std::string::npos ||
        refused.lastMessage != "unpacking 'Tiny' failed: not enough disk space") {
        std::fprintf(stderr, "%s\n", refused.log.c_str());
        return 14;
    }
    return 0;
}

TEST(HostileArchives, ATinySetFitsANearlyFullSmallVolume)
{
    const auto result = gs::test::runChild("tinySetOnANearlyFullVolume");
    if (result.out.find("volume: none") != std::string::npos)
        GTEST_SKIP() << "no small volume of its own can be mounted here (no mount namespace)";
    EXPECT_EQ(result.exitCode, 0) << result.out << result.err.substr(0, 4000);
}

// Sets whose folders stand only in their files' names or also as entries of their own, deep
// (ten presets under fourteen folders each) or wide (a folder per preset), unpacked and
// installed onto small volumes of their own with given blocks and files. A volume that cannot
// take every folder the names imply refuses the set before anything is written; one that runs
// out of room on the way (the check is told there is room) stops the set, in a folder, a file
// or the folders made for the installed files, and keeps nothing of it. An install whose set of
// one preset went in first keeps that one and ends saying it left the other out.
GS_CHILD_SCENARIO(setsOntoSmallVolumes)
{
    enum class Job { Unpack, Install };
    const struct {
        const char* label;
        Job job;
        int presets;
        int depth;  // folders below each preset's bank
        bool folderEntries;
        const char* volume;  // the tmpfs's size and files
        bool toldRoom;
        bool afterASetThatFits;  // an install of "Keys", one preset, in the same run first
    } cases[] = {
        {"unpack deep, names only", Job::Unpack, 10, 13, false, "size=2m,nr_inodes=120", false, false},
        {"unpack deep, folder entries", Job::Unpack, 10, 13, true, "size=2m,nr_inodes=120", false, false},
        {"unpack wide, names only", Job::Unpack, 300, 0, false, "size=2m,nr_inodes=4000", false, false},
        {"install deep, names only", Job::Install, 10, 13, false, "size=8m,nr_inodes=120", false, false},
        {"install wide, names only", Job::Install, 300, 0, false, "size=2m,nr_inodes=4000", false, false},
        {"unpack deep, names only, out of room on the way", Job::Unpack, 10, 13, false, "size=2m,nr_inodes=120", true,
         false},
        {"unpack deep, folder entries, out of room on the way", Job::Unpack, 10, 13, true, "size=2m,nr_inodes=120",
         true, false},
        {"install deep, out of room while staging", Job::Install, 10, 13, false, "size=2m,nr_inodes=120", true, false},
        {"install wide, out of room while placing", Job::Install, 20, 0, false, "size=2m,nr_inodes=53", true, false},
        {"install deep after a set that fits", Job::Install, 10, 13, false, "size=8m,nr_inodes=120", false, true},
        {"install wide after a set that fits, out of room while placing", Job::Install, 20, 0, false,
         "size=2m,nr_inodes=53", true, true},
    };
    const fs::path sets = gs::test::makeTempDir("layouts");
    const fs::path keys = sets / "Keys.nolt-soundset";
    gs::test::writeZip(keys, {{"config.json", R"({"type": "nolt-soundset", "title": "Keys", "sub_product": "Pads"})"},
                              {"Presets/Pads/k.qvp", "K"}});
    const auto found = SFindDirectory(SDirectoryType::ProductPresets, kUserDomain, "nolt", "Quorivane", "Pads",
                                      SDirectoryMode::AllowMissing);
    if (!found) return 9;
    const fs::path presets = found->string();
    bool ownMounts = false;
    int row = 0;
    int failed = 0;
    for (const auto& c : cases) {
        ++row;
        std::vector<ZipEntrySpec> entries{
            {"config.json", R"({"type": "nolt-soundset", "title": "Chains", "sub_product": "Pads", "revision": 1})"}};
        std::set<std::string> folders;
        const auto addFolder = [&](const std::string& folder) {
            if (c.folderEntries && folders.insert(folder).second) entries.push_back({folder + "/", "", 0, false, false, true});
        };
        addFolder("Presets");
        addFolder("Presets/Pads");
        for (int i = 0; i < c.presets; ++i) {
            std::string folder = fmt::format("Presets/Pads/Bank {}", i);
            addFolder(folder);
            for (int level = 0; level < c.depth; ++level) addFolder(folder += fmt::format("/{}", level));
            entries.push_back({folder + "/p.qvp", ""});
        }
        const fs::path archive = sets / fmt::format("{}.nolt-soundset", row);
        gs::test::writeZip(archive, entries);

        const fs::path volume = c.job == Job::Install ? presets : sets / fmt::format("volume {}", row);
        fs::create_directories(volume);
        if (!ownMounts) {
            if (!haSmallVolume(volume, c.volume)) {
                std::printf("volume: none\n");
                return 0;
            }
            ownMounts = true;
        } else if (::mount("tmpfs", volume.c_str(), "tmpfs", 0, c.volume) != 0) {
            return 10;
        }
        if (c.job == Job::Install) haWrite(volume / "Mine" / "mine.qvp", "mine");
        auto before = haSnapshot(volume);
        if (c.toldRoom)
            GS_FileArchive::setVolumeSpaceSource(
                [](const fs::path&) -> std::optional<GS_FileArchive::VolumeSpace> { return {{1u << 30, 4096, {}}}; });
        std::string log, end;
        // An install's: it claims no set not placed, and counts the one placed before it.
        std::string runLine = "could not install soundset";
        const std::string runLineWanted = c.afterASetThatFits
                                              ? "1 of 2 soundsets installed; 'Chains' was not: not enough disk space"
                                              : "could not install soundset";
        if (c.job == Job::Unpack) {
            auto progress = std::make_shared<Progress>();
            log = gs::test::captureLog([&] {
                GS_FileArchive::unpack({{archive, volume / "Chains"}}, Verbose::Quiet, progress,
                                       std::make_shared<PackThreadContext>());
            });
            end = progress->getLastMessage();
        } else {
            std::vector<std::unique_ptr<GS_FileArchive::Reader>> readers;
            for (const fs::path& set : c.afterASetThatFits ? std::vector<fs::path>{keys, archive}
                                                           : std::vector<fs::path>{archive}) {
                readers.push_back(GS_FileArchive::makeReader(set));
                if (!readers.back()->load(set)) return 11;
            }
            if (c.afterASetThatFits) before["k.qvp"] = "K";
            auto context = std::make_shared<GS_FileArchive::InstallThreadContext>();
            context->manufacturer = "nolt";
            context->mainProduct = "Quorivane";
            context->subProduct = "Pads";
            context->overwriteMode = ThreadContext::Replace;
            auto progress = std::make_shared<Progress>();
            log = gs::test::captureLog(
                [&] { GS_FileArchive::install(readers, Verbose::Quiet, progress, context, {}); });
            end = context->errorCount == 1 ? context->firstError : "errors: " + std::to_string(context->errorCount);
            runLine = progress->getLastMessage();
        }
        GS_FileArchive::setVolumeSpaceSource(nullptr);
        const std::string expected = c.toldRoom ? "stopped: No space left on device; nothing of it was kept."
                                                : "Not enough disk space to";
        const bool kept = haSnapshot(volume) != before;
        const bool said = log.find(expected) != std::string::npos && end.find(c.job == Job::Unpack
                                                                                  ? "failed: not enough disk space"
                                                                                  : expected) != std::string::npos;
        if (c.job == Job::Install) ::umount2(volume.c_str(), MNT_DETACH);
        if (kept || !said || runLine != runLineWanted) {
            std::string errors;  // the manifest's missing keys left out
            for (std::size_t at = log.find("ERROR"); at != std::string::npos && errors.size() < 1000;
                 at = log.find("ERROR", at + 1))
                errors += log.substr(at, log.find('\n', at) - at + 1);
            std::fprintf(stderr, "%s:%s\nend: %s (%s)\n%s\n", c.label, kept ? " something was kept" : "", end.c_str(),
                         runLine.c_str(), errors.c_str());
            failed = 20 + row;
        }
    }
    return failed;
}

TEST(HostileArchives, SetsOntoSmallVolumesAreRefusedOrStoppedWhole)
{
    const auto result = gs::test::runChild("setsOntoSmallVolumes");
    if (result.out.find("volume: none") != std::string::npos)
        GTEST_SKIP() << "no small volume of its own can be mounted here (no mount namespace)";
    EXPECT_EQ(result.exitCode, 0) << result.out << result.err.substr(0, 6000);
}

}  // namespace
