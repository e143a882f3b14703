/*
 * Checks the archive readers and writers against real files. Folder readers and ZIP readers each
 * load a path, list entries within Limits and give content through loadEntry or extractEntry. ZIP
 * files are built with writeZip and then damaged with ZipPatcher, so each case drives one skip or
 * refusal path, and that path is matched against the log captured while it runs. A readdir defined
 * here can strip item kinds from folder listings on one thread, so the folder reader's own lookup
 * of kinds is tested as well. Extraction tests compare snapshots taken before and after, and one
 * extraction runs in a child process under a file size limit.
 */
#include "archives/GS_FileArchive.h"

#include "tests/support/GS_TestSupport.h"
#include "tests/support/HostileZip.h"
#include "tests/support/LogCapture.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <dirent.h>
#include <dlfcn.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using GS_FileArchive::Limits;
using GS_FileArchive::Reader;
using gs::test::ZipEntrySpec;
using Names = std::vector<std::string>;

constexpr std::uint32_t kCrcOfAbc = 0x352441C2;  // zlib's CRC-32 of "abc"

// Missing parent folders are made first, so a nested path can be written in one call. The stream
// is a temporary that closes at the end of the statement, so the file is complete before any
// reader opens it.
void writeFile(const fs::path& path, const std::string& text)
{
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

std::string readFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    // A file that cannot be opened gives an empty string, because both iterators then start at the
    // end.
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

Names namesOf(const Reader& reader)
{
    Names names;
    // Folders get a trailing slash (for example "Presets/" next to "Presets/Pad.qvp"), so expected
    // lists tell folders from files. The order is the reader's own.
    for (const auto& entry : reader.getEntries()) names.push_back(entry.path.generic_string() + (entry.isDirectory ? "/" : ""));
    return names;
}

// Set on a thread, the folder listings it reads say nothing of their items' kinds, as on file
// systems that leave that out: the folder reader must then look each kind up itself.
thread_local bool hideItemKinds = false;

}  // namespace

// Every listing of a folder in this program passes through here.
extern "C" dirent* readdir(DIR* folder)
{
    using Readdir = dirent* (*)(DIR*);
    // The next readdir after this one in lookup order is found once and stored. Every call is
    // forwarded to it.
    static const auto next = reinterpret_cast<Readdir>(dlsym(RTLD_NEXT, "readdir"));
    dirent* item = next(folder);
    // Only the item just returned is changed, and only on a thread that set hideItemKinds, so
    // listings on other threads keep their kinds.
    if (item != nullptr && hideItemKinds) item->d_type = DT_UNKNOWN;
    return item;
}

namespace {

std::string contentOf(const std::unique_ptr<GS_FileView::Buffer::Impl>& buffer)
{
    // A null buffer becomes "<nothing>", so a refused or missing entry can be told apart from an
    // empty one, which gives "".
    return buffer ? std::string(buffer->data(), buffer->size()) : "<nothing>";
}

// Every file below `root` with its content (links as "-> target"), to see that nothing
// appeared, changed or vanished.
std::map<std::string, std::string> snapshot(const fs::path& root)
{
    std::map<std::string, std::string> files;
    // Without options the iterator does not enter links to folders, so a link is recorded by its
    // target and nothing beyond it is read.
    for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
        const std::string name = it->path().lexically_relative(root).generic_string();
        if (it->is_symlink()) files[name] = "-> " + fs::read_symlink(it->path()).string();
        else if (it->is_regular_file()) files[name] = readFile(it->path());
        else files[name] = "/";
    }
    return files;
}

// The kind of a path decides which reader serves it and which writer makes it.
TEST(ArchiveKinds, PathsAndWriters)
{
    const fs::path folder = gs::test::makeTempDir("kinds");
    // A folder with a zip name checks that an existing folder wins over the extension. A.ZIP
    // exists as a file, so its None result comes from the letter case of the extension, not from
    // the file being missing.
    fs::create_directories(folder / "Pads.zip");
    writeFile(folder / "A.ZIP", "x");
    const struct {
        fs::path path;
        GS_FileArchive::Type type;
        const char* why;
    } cases[] = {
        {folder / "Pads.zip", GS_FileArchive::Type::Folder, "a folder, whatever its name"},
        {folder / "a.nolt-soundset", GS_FileArchive::Type::SoundSet, "a missing file by its extension"},
        {folder / "a.nolt-locale", GS_FileArchive::Type::Locale, "locale packs"},
        {folder / "b.zip", GS_FileArchive::Type::Zip, "plain ZIP"},
        {folder / "A.ZIP", GS_FileArchive::Type::None, "extensions compare exactly"},
        {folder / "preset.qvp", GS_FileArchive::Type::None, "anything else"},
    };
    for (const auto& each : cases) EXPECT_EQ(GS_FileArchive::typeOfPath(each.path), each.type) << each.why;

    // None and Folder have no writer and give null. Each of the other kinds gives a writer whose
    // extension names that kind.
    EXPECT_EQ(GS_FileArchive::makeWriter(GS_FileArchive::Type::None), nullptr);
    EXPECT_EQ(GS_FileArchive::makeWriter(GS_FileArchive::Type::Folder), nullptr);
    EXPECT_EQ(GS_FileArchive::makeWriter(GS_FileArchive::Type::Zip)->getExtension(), ".zip");
    EXPECT_EQ(GS_FileArchive::makeWriter(GS_FileArchive::Type::SoundSet)->getExtension(), ".nolt-soundset");
    EXPECT_EQ(GS_FileArchive::makeWriter(GS_FileArchive::Type::Locale)->getExtension(), ".nolt-locale");
}

// What installation leaves alone: manifests, hidden items, macOS resource folders at the top.
TEST(ArchiveKinds, SkippedPaths)
{
    const struct {
        const char* path;
        bool skipped;
    } cases[] = {
        {"config.json", true},          {"Presets/.DS_Store", true},   {".hidden/a.qvp", true},
        {"__MACOSX/Presets/a.qvp", true}, {"Presets/a.qvp", false},    {"Docs/__MACOSX/a.txt", false},
    };
    // The cases show where each rule applies: a hidden item is skipped at any depth, but __MACOSX
    // only as the first part of a path, so "Docs/__MACOSX/a.txt" is kept.
    for (const auto& each : cases) EXPECT_EQ(GS_FileArchive::isSkippedPath(each.path), each.skipped) << each.path;
}

// The title shown for a set: the manifest's text title, else the archive's file name.
TEST(ArchiveKinds, SoundSetNameAndUserDataText)
{
    GS_FileArchive::DIR::Reader reader;
    // The loaded folder is empty; only its name and its user data matter here. The expected
    // fallback title is the file name of the path the reader reports.
    ASSERT_TRUE(reader.load(gs::test::makeTempDir("Set.nolt-soundset")));
    const std::string fileName = reader.getPath().filename().string();
    EXPECT_EQ(GS_FileArchive::soundSetName(reader), fileName) << "no title";
    EXPECT_EQ(reader.getUserDataString("title"), std::nullopt);
    // getUserDataString gives nullopt both for a missing key and for a value that is not text.
    reader.setUserData("title", 42);
    EXPECT_EQ(GS_FileArchive::soundSetName(reader), fileName) << "a title that is not a text counts as missing";
    EXPECT_EQ(reader.getUserDataString("title"), std::nullopt);
    reader.setUserData("title", std::string("Warm Pads"));
    EXPECT_EQ(GS_FileArchive::soundSetName(reader), "Warm Pads");
    EXPECT_EQ(reader.getUserDataString("title"), "Warm Pads");
}

// Listing a folder reads no file: sizes come from the folder, content and CRC from loadEntry.
TEST(FolderReader, ListsFilesAndFoldersWithoutReadingThem)
{
    const fs::path root = gs::test::makeTempDir("set");
    writeFile(root / "Presets" / "abc.qvp", "abc");
    writeFile(root / "empty.txt", "");
    GS_FileArchive::DIR::Reader reader;
    ASSERT_TRUE(reader.load(root));
    std::map<std::string, Reader::Entry> byName;
    for (const auto& entry : reader.getEntries()) byName[entry.path.generic_string()] = entry;
    // Three entries are expected: the Presets folder is listed as an entry of its own next to the
    // two files.
    ASSERT_EQ(byName.size(), 3u);
    EXPECT_TRUE(byName["Presets"].isDirectory);
    EXPECT_FALSE(byName["Presets"].hasCrc);
    EXPECT_EQ(byName["Presets/abc.qvp"].size, 3u);
    EXPECT_FALSE(byName["Presets/abc.qvp"].isDirectory);
    EXPECT_FALSE(byName["Presets/abc.qvp"].hasCrc) << "no CRC without reading the file";
    EXPECT_FALSE(byName["empty.txt"].isDirectory) << "an empty file is still a file";
    EXPECT_EQ(byName["empty.txt"].size, 0u);

    EXPECT_EQ(contentOf(reader.loadEntry("Presets/abc.qvp")), "abc");
    EXPECT_EQ(contentOf(reader.loadEntry("empty.txt")), "") << "empty, not nothing";
    EXPECT_EQ(contentOf(reader.loadEntry("missing.qvp")), "<nothing>");
    // Even a '..' name that leads back into the base folder, to a file that exists, gives nothing.
    EXPECT_EQ(contentOf(reader.loadEntry("../" + root.filename().string() + "/empty.txt")), "<nothing>")
        << "names never leave the base";

    GS_FileArchive::DIR::Reader withRoot;
    // With the root kept, every path starts with the folder's own name, the first entry is that
    // name alone, and findEntry expects the prefixed form.
    ASSERT_TRUE(withRoot.load(root, Reader::RootPathType::WithRoot));
    ASSERT_FALSE(withRoot.getEntries().empty());
    EXPECT_EQ(withRoot.getEntries().front().path, root.filename());
    EXPECT_NE(withRoot.findEntry(root.filename() / "Presets" / "abc.qvp"), nullptr);

    GS_FileArchive::DIR::Reader missing;
    // A missing folder still loads, with no entries, while a missing ZIP fails to load.
    EXPECT_TRUE(missing.load(root / "missing"));
    EXPECT_TRUE(missing.getEntries().empty());
}

// Someone else's folder may hold links; only those that stay inside are read, under their own name.
TEST(FolderReader, LinksAreListedOnlyWhenTheyStayInside)
{
    const fs::path outside = gs::test::makeTempDir("private");
    writeFile(outside / "id_key", "secret");
    const fs::path root = gs::test::makeTempDir("shared");
    writeFile(root / "Docs" / "readme.txt", "abc");
    // key.txt is an absolute link to a file outside the base. alias.txt is a relative link to a
    // file beside it.
    fs::create_symlink(outside / "id_key", root / "Docs" / "key.txt");
    fs::create_symlink("readme.txt", root / "Docs" / "alias.txt");
    GS_FileArchive::DIR::Reader reader;
    std::string log = gs::test::captureLog([&] { ASSERT_TRUE(reader.load(root)); });
    Names names = namesOf(reader);
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (Names{"Docs/", "Docs/alias.txt", "Docs/readme.txt"}));
    EXPECT_EQ(contentOf(reader.loadEntry("Docs/alias.txt")), "abc") << "a link inside is read where it leads";
    // Only the link leading outside is counted; the link inside is listed under its own name.
    EXPECT_EQ(reader.getSkippedCount(), 1u);
    EXPECT_NE(log.find("skipped link Docs/key.txt leading outside"), std::string::npos) << log;

    // Asked by name, and for a file that became such a link after the listing: never read.
    fs::remove(root / "Docs" / "readme.txt");
    // readme.txt becomes a link to the outside file only after the listing, so the refusal must
    // come from a check made when the entry is read, not from the listing.
    fs::create_symlink(outside / "id_key", root / "Docs" / "readme.txt");
    for (const char* name : {"Docs/key.txt", "Docs/readme.txt"}) {
        log = gs::test::captureLog([&] { EXPECT_EQ(contentOf(reader.loadEntry(name)), "<nothing>") << name; });
        EXPECT_NE(log.find(fmt::format("refused entry {}, a link leading outside", name)), std::string::npos) << log;
    }
}

// Whether or not the folder's listing gives the kind of each item, the same items are listed:
// files with their sizes, folders before their content, links inside under their own names
// (a link to a folder is listed, not entered), and a link leading outside, a pipe and a socket
// left out without being opened.
TEST(FolderReader, ListsEveryKindOfItemAlikeWhetherOrNotTheListingGivesItsKind)
{
    const fs::path outside = gs::test::makeTempDir("private");
    writeFile(outside / "id_key", "secret");
    const fs::path root = gs::test::makeTempDir("kinds");
    writeFile(root / "Docs" / "readme.txt", "abc");
    writeFile(root / "Docs" / "Bank" / "deep.txt", "deeper");
    writeFile(root / "empty.txt", "");
    fs::create_symlink("readme.txt", root / "Docs" / "alias.txt");
    fs::create_directory_symlink("Bank", root / "Docs" / "BankAlias");
    fs::create_symlink(outside / "id_key", root / "Docs" / "key.txt");
    // The pipe and the socket are absent from the expected list and are not counted as skipped;
    // the count stays 1, for the outside link alone.
    ASSERT_EQ(::mkfifo((root / "Docs" / "pipe").c_str(), 0600), 0);
    ASSERT_EQ(::mknod((root / "socket").c_str(), S_IFSOCK | 0600, 0), 0);

    // Folders have size 0. BankAlias is listed as a folder and its content is not listed.
    // alias.txt has the size of its target, 3.
    const std::map<std::string, std::uint64_t> expected = {
        {"Docs/", 0},           {"Docs/Bank/", 0},         {"Docs/Bank/deep.txt", 6}, {"Docs/BankAlias/", 0},
        {"Docs/alias.txt", 3}, {"Docs/readme.txt", 3}, {"empty.txt", 0},
    };
    for (const bool hidden : {false, true}) {
        SCOPED_TRACE(hidden ? "kinds left out of the listing" : "kinds given by the listing");
        GS_FileArchive::DIR::Reader reader;
        // The flag is cleared straight after the load, so only the reader's own listing runs
        // without kinds. An ASSERT failing inside the lambda returns only from the lambda, so the
        // flag is still cleared.
        hideItemKinds = hidden;
        const std::string log = gs::test::captureLog([&] { ASSERT_TRUE(reader.load(root)); });
        hideItemKinds = false;
        std::map<std::string, std::uint64_t> listed;
        for (const auto& entry : reader.getEntries()) {
            const std::string name = entry.path.generic_string() + (entry.isDirectory ? "/" : "");
            listed[name] = entry.size;
            // Every entry's parent must already have been seen, which proves that folders come
            // before their content.
            if (entry.path.has_parent_path()) {
                EXPECT_TRUE(listed.count(entry.path.parent_path().generic_string() + "/")) << name << " before its folder";
            }
        }
        EXPECT_EQ(listed, expected);
        EXPECT_EQ(reader.getSkippedCount(), 1u);
        // The whole log is compared, so the pipe and the socket must leave no message at all.
        EXPECT_EQ(log, fmt::format("archive folder {}: skipped link Docs/key.txt leading outside.\n", root.string()));
        EXPECT_EQ(contentOf(reader.loadEntry("Docs/alias.txt")), "abc");
    }
}

TEST(FolderReader, FoldersBeyondTheLimitsAreRefused)
{
    const fs::path root = gs::test::makeTempDir("big");
    // Five files of 3 bytes make 5 entries and 15 bytes. Each limit is tried at that exact value
    // and one below it, and the fields a case does not set keep their defaults.
    for (int i = 0; i < 5; ++i) writeFile(root / ("f" + std::to_string(i)), "abc");
    const struct {
        Limits limits;
        bool loads;
        const char* why;
    } cases[] = {
        {[] { Limits l; l.entries = 5; return l; }(), true, "at the item limit"},
        {[] { Limits l; l.entries = 4; return l; }(), false, "one item too many"},
        {[] { Limits l; l.totalBytes = 15; return l; }(), true, "at the byte limit"},
        {[] { Limits l; l.totalBytes = 14; return l; }(), false, "one byte too many"},
    };
    for (const auto& each : cases) {
        GS_FileArchive::DIR::Reader reader(each.limits);
        std::string log = gs::test::captureLog([&] { EXPECT_EQ(reader.load(root), each.loads) << each.why; });
        EXPECT_EQ(reader.getEntries().empty(), !each.loads) << each.why;
        // A load within the limits logs nothing. A refused load logs a message and leaves the
        // listing empty.
        EXPECT_EQ(log.empty(), each.loads) << each.why << ": " << log;
    }
}

TEST(ZipReader, ListsNamesAsStoredWithSlashes)
{
    const fs::path archive = gs::test::makeTempDir("zips") / "set.zip";
    gs::test::writeZip(archive, {{"Presets/", "", 0, false, false, true},
                                 {"Presets\\Pad.qvp", "abc"},
                                 {"Tönе/Ünïcode.qvp", "abc"}});
    GS_FileArchive::ZIP::Reader reader;
    ASSERT_TRUE(reader.load(archive));
    EXPECT_EQ(namesOf(reader), (Names{"Presets/", "Presets/Pad.qvp", "Tönе/Ünïcode.qvp"}));
    EXPECT_EQ(reader.getEntries()[0].size, 0u);
    EXPECT_EQ(reader.getEntries()[1].crc, kCrcOfAbc);
    EXPECT_EQ(contentOf(reader.loadEntry("Presets/Pad.qvp")), "abc");
    std::string log = gs::test::captureLog([&] { EXPECT_EQ(contentOf(reader.loadEntry("Other.qvp")), "<nothing>"); });
    EXPECT_EQ(log, "") << "a name that is not listed gives nothing, quietly";
    // Closing releases the archive but keeps the listing. After it, loadEntry gives nothing, and a
    // second close returns false.
    EXPECT_TRUE(reader.close());
    EXPECT_FALSE(reader.close()) << "nothing open";
    EXPECT_EQ(namesOf(reader).size(), 3u) << "the listing stays";
    EXPECT_EQ(contentOf(reader.loadEntry("Presets/Pad.qvp")), "<nothing>");
}

TEST(ZipReader, FilesThatAreNoArchivesAreRefused)
{
    const fs::path folder = gs::test::makeTempDir("notzip");
    writeFile(folder / "text.zip", "this is not a zip archive at all, only text");
    const struct {
        fs::path path;
        const char* log;
    } cases[] = {
        {folder / "missing.zip", "ERROR: Could not open archive"},
        {folder / "text.zip", "ERROR: Could not open archive"},
    };
    for (const auto& each : cases) {
        GS_FileArchive::ZIP::Reader reader;
        std::string log = gs::test::captureLog([&] { EXPECT_FALSE(reader.load(each.path)); });
        EXPECT_NE(log.find(each.log), std::string::npos) << log;
        // A failed load leaves no path behind, whether the file is missing or is not an archive.
        EXPECT_TRUE(reader.getPath().empty());
    }
}

// Archives are outside input: unsafe entries are left out and counted, archives that checking
// and installing could read differently are refused whole.
TEST(ZipReader, HostileArchives)
{
    const fs::path folder = gs::test::makeTempDir("hostile");
    // Each limit is set small enough for one case to cross it: the 41-byte name is one byte over
    // 40, "a/b/c/d/e" has five parts against four, four entries are one over 3, and the 7 + 6
    // declared bytes are one over 12.
    Limits small;
    small.entries = 3;
    small.totalBytes = 12;
    small.nameBytes = 40;
    small.nameComponents = 4;
    const std::string longName(41, 'n');
    const struct {
        const char* why;
        std::vector<ZipEntrySpec> entries;
        void (*patch)(gs::test::ZipPatcher&);
        bool loads;
        Names listed;
        std::size_t skipped;
        const char* log;
    } cases[] = {
        {"a name climbing out", {{"../../escape.txt", "x"}, {"ok.qvp", "abc"}}, nullptr, true, {"ok.qvp"}, 1,
         "skipped entry ../../escape.txt - '..' in name"},
        {"an absolute name", {{"/abs/x.txt", "x"}, {"ok.qvp", "abc"}}, nullptr, true, {"ok.qvp"}, 1, "absolute name"},
        {"a climb written with backslashes", {{"a\\..\\..\\b", "x"}}, nullptr, true, {}, 1, "'..' in name"},
        {"a symbolic link", {{"link.qvp", "/etc/passwd", 0120777}, {"ok.qvp", "abc", 0100644}}, nullptr, true,
         {"ok.qvp"}, 1, "neither a file nor a folder"},
        {"an encrypted entry", {{"locked.qvp", "abc", 0, true}, {"ok.qvp", "abc"}}, nullptr, true, {"ok.qvp"}, 1,
         "encrypted"},
        {"a compression libzip cannot undo", {{"imploded.qvp", "abc"}, {"ok.qvp", "abc"}},
         [](gs::test::ZipPatcher& p) { p.setMethod("imploded.qvp", 6); }, true, {"ok.qvp"}, 1,
         "compression method 6 not supported"},
        {"a name too long", {{longName, "x"}, {"ok.qvp", "abc"}}, nullptr, true, {"ok.qvp"}, 1, "bytes"},
        {"a name of too many parts", {{"a/b/c/d/e", "x"}, {"a/b/c/d", "abc"}}, nullptr, true, {"a/b/c/d"}, 1,
         "parts"},
        {"one name stored twice", {{"a.qvp", "abc"}, {"b.qvp", "xyz"}},
         [](gs::test::ZipPatcher& p) { p.renameEntry("b.qvp", "a.qvp"); }, false, {}, 0, "stored twice"},
        {"one name twice as paths", {{"P/a.qvp", "abc"}, {"P//a.qvp", "xyz"}}, nullptr, false, {}, 0, "stored twice"},
        {"three records over one stored record", {{"a.qvp", "abc"}, {"b.qvp", "abc"}, {"c.qvp", "abc"}},
         [](gs::test::ZipPatcher& p) {
             // Both b and c point at a's stored record. The log names only the pair a and b, so
             // the archive is refused at the first shared pair found.
             p.shareLocalRecord("b.qvp", "a.qvp");
             p.shareLocalRecord("c.qvp", "a.qvp");
         },
         false, {}, 0, "refused: entries a.qvp and b.qvp share their stored data."},
        {"data running into the next record", {{"a.qvp", "abc", 0, false, true}, {"b.qvp", "xyz", 0, false, true}},
         [](gs::test::ZipPatcher& p) { p.setCompressedSize("a.qvp", 40); }, false, {}, 0,
         "refused: entries a.qvp and b.qvp share their stored data."},
        {"the last entry's data running over the directory",
         {{"a.qvp", "abc", 0, false, true}, {"b.qvp", "xyz", 0, false, true}},
         [](gs::test::ZipPatcher& p) { p.setCompressedSize("b.qvp", 40); }, false, {}, 0,
         "refused: the stored data of entry b.qvp runs into its directory."},
        {"entries at the limit", {{"1", "a"}, {"2", "b"}, {"3", "c"}}, nullptr, true, {"1", "2", "3"}, 0, ""},
        {"one entry too many", {{"1", "a"}, {"2", "b"}, {"3", "c"}, {"4", "d"}}, nullptr, false, {}, 0,
         "more than 3 entries"},
        {"declared bytes beyond the total", {{"a", "1234567"}, {"b", "123456"}}, nullptr, false, {}, 0,
         "more than 12 bytes"},
    };
    for (const auto& each : cases) {
        // Each case writes its own archive, named after the case.
        const fs::path archive = folder / (std::string(each.why) + ".zip");
        gs::test::writeZip(archive, each.entries);
        // The patch rewrites the saved archive in place, producing the forms that writeZip does
        // not make by itself.
        if (each.patch != nullptr) {
            gs::test::ZipPatcher patcher(archive);
            each.patch(patcher);
            patcher.save();
        }
        GS_FileArchive::ZIP::Reader reader(small);
        const std::string log = gs::test::captureLog([&] { EXPECT_EQ(reader.load(archive), each.loads) << each.why; });
        EXPECT_EQ(namesOf(reader), each.listed) << each.why;
        EXPECT_EQ(reader.getSkippedCount(), each.skipped) << each.why;
        EXPECT_NE(log.find(each.log), std::string::npos) << each.why << ": " << log;

        // A look at the manifest alone refuses and skips exactly as a whole listing does.
        GS_FileArchive::ZIP::Reader glance(small);
        // Listing only the manifest must give the same result, log and skipped count while listing
        // nothing, since none of these archives holds a config.json.
        glance.setManifestOnly(true);
        EXPECT_EQ(gs::test::captureLog([&] { EXPECT_EQ(glance.load(archive), each.loads) << each.why; }), log) << each.why;
        EXPECT_EQ(glance.getSkippedCount(), each.skipped) << each.why;
        EXPECT_TRUE(glance.getEntries().empty()) << each.why;
    }
}

// A look at the manifest (a set dragged over the editor) keeps only "config.json" and reads it;
// every other entry is still checked, and a folder named like the manifest is no manifest.
TEST(ZipReader, AManifestLookKeepsOnlyTheManifest)
{
    const fs::path folder = gs::test::makeTempDir("glance");
    const std::string manifest = R"({"type": "nolt-soundset", "title": "Bells", "main_product": "P"})";
    gs::test::writeZip(folder / "set.zip", {{"Presets/Pad.qvp", "abc"},
                                            {"config.json", manifest},
                                            {"../out.txt", "x"},
                                            {"Presets/config.json", "{}"},
                                            {"Presets/Lead.qvp", "abc"}});
    GS_FileArchive::ZIP::Reader glance;
    glance.setManifestOnly(true);
    const std::string log = gs::test::captureLog([&] { ASSERT_TRUE(glance.load(folder / "set.zip")); });
    // Only the top-level config.json counts as the manifest, and Presets/config.json is left out.
    // ../out.txt is still checked, logged and counted even though it is not listed.
    EXPECT_EQ(namesOf(glance), (Names{"config.json"}));
    EXPECT_EQ(glance.getUserDataString("title"), "Bells");
    EXPECT_EQ(glance.getSkippedCount(), 1u);
    EXPECT_NE(log.find("skipped entry ../out.txt"), std::string::npos) << log;
    EXPECT_EQ(contentOf(glance.loadEntry("config.json")), manifest);
    EXPECT_EQ(contentOf(glance.loadEntry("Presets/Pad.qvp")), "<nothing>") << "only the manifest is listed";

    // An entry named config.json that is a folder gives no title, so the set's name falls back to
    // the archive's file name.
    gs::test::writeZip(folder / "folder.zip", {{"config.json/", "", 0, false, false, true}, {"a.qvp", "abc"}});
    GS_FileArchive::ZIP::Reader folderGlance;
    folderGlance.setManifestOnly(true);
    ASSERT_TRUE(folderGlance.load(folder / "folder.zip"));
    EXPECT_FALSE(folderGlance.hasUserData("title"));
    EXPECT_EQ(GS_FileArchive::soundSetName(folderGlance), "folder.zip");
}

// A name stored twice is found wherever it stands among many, in each form that names the same
// path, and names that only look alike are no duplicates.
TEST(ZipReader, NamesStoredTwiceAmongManyRefuseTheArchive)
{
    const fs::path folder = gs::test::makeTempDir("twice");
    // 20 banks of 50 presets make 1,000 files; with the "Bank 7/" folder, 1,001 entries come
    // before each case's own.
    std::vector<ZipEntrySpec> many;
    for (int bank = 0; bank < 20; ++bank)
        for (int preset = 0; preset < 50; ++preset)
            many.push_back({"Bank " + std::to_string(bank) + "/P" + std::to_string(preset) + ".qvp", "abc", 0, false, true});
    many.push_back({"Bank 7/", "", 0, false, false, true});
    const auto check = [&](const std::string& why, const std::vector<ZipEntrySpec>& last, const char* renamedTo,
                           bool loads, const std::string& expectedLog) {
        std::vector<ZipEntrySpec> entries = many;
        entries.insert(entries.end(), last.begin(), last.end());
        const fs::path archive = folder / (why + ".zip");
        gs::test::writeZip(archive, entries);
        if (renamedTo != nullptr) {
            gs::test::ZipPatcher patcher(archive);
            // The stored placeholder differs from the target name in one letter, so libzip accepts
            // it, and the patch then makes the two names equal.
            patcher.renameEntry(last.front().name, renamedTo);
            patcher.save();
        }
        GS_FileArchive::ZIP::Reader reader;
        const std::string log = gs::test::captureLog([&] { EXPECT_EQ(reader.load(archive), loads) << why; });
        EXPECT_NE(log.find(expectedLog), std::string::npos) << why << ": " << log;
        // When the archive loads, exactly one entry is missing from the listing. In the look-alike
        // case 1,001 + 5 = 1,006 entries are written and 1,005 are listed, because "/Bank
        // 0/P0.qvp" is skipped as absolute.
        EXPECT_EQ(reader.getEntries().size(), loads ? entries.size() - 1 : 0u) << why;
        GS_FileArchive::ZIP::Reader glance;
        glance.setManifestOnly(true);
        EXPECT_EQ(gs::test::captureLog([&] { EXPECT_EQ(glance.load(archive), loads) << why; }), log) << why;
    };
    const struct {
        const char* why;
        std::vector<ZipEntrySpec> last;  // stored after the many
        const char* renamedTo;           // the first of them, patched (libzip refuses to store a name twice)
        bool loads;
        const char* log;
    } cases[] = {
        {"the first name again", {{"Xank 0/P0.qvp", "x"}}, "Bank 0/P0.qvp", false, "entry Bank 0/P0.qvp is stored twice"},
        {"a middle name again", {{"Xank 11/P33.qvp", "x"}}, "Bank 11/P33.qvp", false, "entry Bank 11/P33.qvp is stored twice"},
        {"the last name with a doubled slash", {{"Bank 19//P49.qvp", "x"}}, nullptr, false, "stored twice"},
        {"a name with a run of slashes", {{"Bank 5///P5.qvp", "x"}}, nullptr, false, "stored twice"},
        {"a name with backslashes", {{"Bank 12\\P3.qvp", "x"}}, nullptr, false, "stored twice"},
        {"a folder stored again as a file", {{"Bank 7", "x"}}, nullptr, false, "entry Bank 7 is stored twice"},
        {"a file stored again as a folder", {{"Bank 3/P3.qvp/", "", 0, false, false, true}}, nullptr, false, "stored twice"},
        {"names that only look alike",
         {{"Bank 0P0.qvp", "x"}, {"Bank 0/P0.qvp/x", "x"}, {"Bank 0/P0.qv", "x"}, {"bank 0/P0.qvp", "x"}, {"/Bank 0/P0.qvp", "x"}},
         nullptr, true, "absolute name"},
    };
    for (const auto& each : cases) check(each.why, each.last, each.renamedTo, each.loads, each.log);
    // Wherever the first of the two stands, and whatever stands between.
    for (std::size_t at = 13; at < many.size(); at += 97) {
        std::string twice = many[at].name;
        twice.insert(twice.find('/'), "/");
        check("again " + std::to_string(at), {{twice, "x"}}, nullptr, false, "entry " + twice + " is stored twice");
    }
}

// Damaged or lying entries give nothing, never by their declared size and never half: neither
// to a reader nor to an archive they are written into, whose close then fails and leaves nothing.
TEST(ZipReader, DamagedAndLyingEntriesGiveNothing)
{
    const fs::path folder = gs::test::makeTempDir("damaged");
    const std::string thousand(1000, 'q');
    Limits small;
    // Entries are capped at 1 MiB. The 8 MiB bomb crosses the cap when its size is declared
    // honestly, and is caught while unpacking when its size is understated.
    small.entryBytes = 1 << 20;
    const struct {
        const char* why;
        std::vector<ZipEntrySpec> entries;  // empty: a megabyte-limit bomb of 8 MiB zeros named "bomb"
        void (*patch)(gs::test::ZipPatcher&);
        std::size_t listed;
        const char* log;
    } cases[] = {
        {"a flipped data byte", {{"e.qvp", thousand, 0, false, true}},
         [](gs::test::ZipPatcher& p) { p.flipDataByte("e.qvp", 500); }, 1, "CRC error"},
        {"a gigabyte declared for 1,000 bytes", {{"e.qvp", thousand, 0, false, true}},
         [](gs::test::ZipPatcher& p) { p.setDeclaredSize("e.qvp", 1u << 30); }, 0, "larger than 1048576 bytes"},
        {"100 bytes declared for 1,000", {{"e.qvp", thousand, 0, false, true}},
         [](gs::test::ZipPatcher& p) { p.setDeclaredSize("e.qvp", 100); }, 1, "Decompressed lenght is 101 but expected 100"},
        {"a bomb declared honestly", {}, nullptr, 0, "larger than 1048576 bytes"},
        {"a bomb understated", {}, [](gs::test::ZipPatcher& p) { p.setDeclaredSize("e.qvp", 1000); }, 1,
         "Decompressed lenght is 1001 but expected 1000"},
    };
    for (const auto& each : cases) {
        const fs::path archive = folder / (std::string(each.why) + ".zip");
        // The bomb is stored under e.qvp like every other case, so the same loadEntry call checks
        // all of them.
        if (each.entries.empty()) gs::test::writeZipOfZeros(archive, "e.qvp", 8u << 20);
        else gs::test::writeZip(archive, each.entries);
        if (each.patch != nullptr) {
            gs::test::ZipPatcher patcher(archive);
            each.patch(patcher);
            patcher.save();
        }
        GS_FileArchive::ZIP::Reader reader(small);
        const std::string log = gs::test::captureLog([&] {
            EXPECT_TRUE(reader.load(archive)) << each.why;
            EXPECT_EQ(reader.getEntries().size(), each.listed) << each.why;
            EXPECT_EQ(contentOf(reader.loadEntry("e.qvp")), "<nothing>") << each.why;
        });
        EXPECT_NE(log.find(each.log), std::string::npos) << each.why << ": " << log;
        // Only an entry that is still listed can be written on into another archive.
        if (each.listed == 0) continue;
        const fs::path copy = folder / "copies" / (std::string(each.why) + ".zip");
        fs::create_directories(copy.parent_path());
        GS_FileArchive::ZIP::Writer writer(".zip");
        ASSERT_TRUE(writer.open(copy));
        // Adding the entry succeeds. The same error as the reader's shows up only at close, which
        // then returns false.
        ASSERT_TRUE(writer.addFileFromPath("e.qvp", archive / "e.qvp", false)) << each.why;
        const std::string closeLog = gs::test::captureLog([&] { EXPECT_FALSE(writer.close()) << each.why; });
        EXPECT_NE(closeLog.find(each.log), std::string::npos) << each.why << ": " << closeLog;
        writer.discard();
        // After a discard following the failed close, the copies folder must hold nothing, neither
        // a whole file nor a partial one.
        EXPECT_TRUE(fs::is_empty(copy.parent_path())) << each.why;
    }
}

TEST(ZipReader, ExtractsIntoNewFilesOnly)
{
    const fs::path sandbox = gs::test::makeTempDir("extract");
    const fs::path archive = sandbox / "set.zip";
    gs::test::writeZip(archive, {{"a.qvp", "abc"}, {"empty.qvp", ""}});
    const fs::path destination = sandbox / "one" / "two";
    fs::create_directories(destination);
    writeFile(destination / "taken.qvp", "mine");
    GS_FileArchive::ZIP::Reader reader;
    ASSERT_TRUE(reader.load(archive));
    // The snapshot covers the whole sandbox, including the archive and the file already taken, so
    // any stray file or change shows up.
    const auto before = snapshot(sandbox);

    const struct {
        const char* entry;
        fs::path target;
        bool extracts;
        std::string lastError;
    } cases[] = {
        {"a.qvp", destination / "taken.qvp", false,
         "Destination file '" + (destination / "taken.qvp").string() + "' already exists."},
        {"a.qvp", destination / "none" / "a.qvp", false,
         "Destination parent directory '" + (destination / "none").string() + "' does not exist."},
        {"b.qvp", destination / "b.qvp", false, "Could not read file 'b.qvp' from archive."},
        {"a.qvp", destination / "a.qvp", true, ""},
        {"empty.qvp", destination / "empty.qvp", true, ""},
    };
    for (const auto& each : cases) {
        EXPECT_EQ(reader.extractEntry(each.entry, each.target), each.extracts) << each.target;
        if (!each.extracts) {
            EXPECT_EQ(reader.getLastError(), each.lastError);
        }
    }
    auto after = snapshot(sandbox);
    EXPECT_EQ(after["one/two/a.qvp"], "abc");
    EXPECT_EQ(after["one/two/empty.qvp"], "");
    after.erase("one/two/a.qvp");
    after.erase("one/two/empty.qvp");
    // Once the two new files are removed, the sandbox must equal its first snapshot exactly.
    EXPECT_EQ(after, before) << "nothing else appeared or changed, no temporary file stayed";
}

// Runs in a child process because lowering RLIMIT_FSIZE and ignoring SIGXFSZ would otherwise hold
// for the rest of the test run. Each exit code from 10 to 14 names the step that failed, and 0
// means every check passed.
GS_CHILD_SCENARIO(extractBeyondTheFileSizeLimit)
{
    const fs::path folder = gs::test::makeTempDir("limited");
    const fs::path archive = folder / "set.zip";
    gs::test::writeZip(archive, {{"big.bin", std::string(64 * 1024, 'b')}});
    GS_FileArchive::ZIP::Reader reader;
    if (!reader.load(archive)) return 10;
    std::signal(SIGXFSZ, SIG_IGN);  // a write past the limit then fails instead of ending us
    // The 16 KiB cap is a quarter of the 64 KiB entry, so the write fails partway through.
    const rlimit limit{16 * 1024, 16 * 1024};
    if (setrlimit(RLIMIT_FSIZE, &limit) != 0) return 11;
    const fs::path destination = folder / "out" / "big.bin";
    fs::create_directories(destination.parent_path());
    if (reader.extractEntry("big.bin", destination)) return 12;
    // "File too large" is the standard error text for a write past the size limit.
    if (reader.getLastError() != "File too large") return 13;
    if (!fs::is_empty(destination.parent_path())) return 14;  // neither the file nor a temporary one
    return 0;
}

TEST(ZipReader, AFailedWriteLeavesNoFile)
{
    const auto result = gs::test::runChild("extractBeyondTheFileSizeLimit");
    EXPECT_EQ(result.exitCode, 0) << result.err;
    // The child's error output must hold the writer's message.
    EXPECT_NE(result.err.find("ERROR: Could not open file for writing at"), std::string::npos) << result.err;
}

TEST(FolderReader, ExtractsIntoNewFilesOnly)
{
    const fs::path root = gs::test::makeTempDir("source");
    writeFile(root / "a.qvp", "abc");
    writeFile(root / "empty.qvp", "");
    const fs::path destination = gs::test::makeTempDir("target");
    writeFile(destination / "taken.qvp", "mine");
    GS_FileArchive::DIR::Reader reader;
    ASSERT_TRUE(reader.load(root));
    // The folder reader does not overwrite: it logs a copy error and leaves "mine" in place.
    std::string log = gs::test::captureLog([&] { EXPECT_FALSE(reader.extractEntry("a.qvp", destination / "taken.qvp")); });
    EXPECT_NE(log.find("ERROR: Could not copy file"), std::string::npos) << log;
    EXPECT_EQ(readFile(destination / "taken.qvp"), "mine");
    EXPECT_TRUE(reader.extractEntry("a.qvp", destination / "a.qvp"));
    EXPECT_TRUE(reader.extractEntry("empty.qvp", destination / "empty.qvp"));
    // The destination must end up holding exactly the two new files next to the untouched one.
    EXPECT_EQ(snapshot(destination), (std::map<std::string, std::string>{
                                         {"a.qvp", "abc"}, {"empty.qvp", ""}, {"taken.qvp", "mine"}}));
}

}  // namespace
