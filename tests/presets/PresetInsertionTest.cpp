#include "presets/GS_PresetInsertion.h"

#include "tests/presets/PresetDatabaseFixture.h"
#include "tests/support/GS_PresetGenerator.h"
#include "tests/support/LogCapture.h"

#include <boost/filesystem/operations.hpp>
#include <fmt/format.h>
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using IDs = gs::test::PresetDatabaseFixture::IDs;
namespace bfs = boost::filesystem;

TEST(PresetPaths, FileSystemPathsMapToDatabasePaths)
{
    const GS_Presets::RootFolders roots = {{"/db", "/a/b"}, {"/Local", "/usr/share/P/"}};
    struct Case {
        const char* fsPath;
        const char* dbPath;
    };
    const Case cases[] = {
        {"/a/b/x", "/db/x"}, {"/a/b", "/db"}, {"/a/b/x/y z", "/db/x/y z"}, {"/a/bc", ""},  // whole components only
        {"/x", ""},          {"/usr/share/P/Pads", "/Local/Pads"},
    };
    for (const Case& c : cases) EXPECT_EQ(GS_Presets::fsPathToDbPath(roots, c.fsPath), c.dbPath) << c.fsPath;
    EXPECT_EQ(GS_Presets::fsPathToDbPath({}, "/a"), "");
    EXPECT_EQ(GS_Presets::joinDbPath("/db", "x"), "/db/x");
    EXPECT_EQ(GS_Presets::joinDbPath("/db/", "/x"), "/db//x");
    EXPECT_EQ(GS_Presets::joinDbPath("", "x"), "x");
}

using PresetInsertion = gs::test::PresetDatabaseFixture;

TEST_F(PresetInsertion, ATextPresetGivesItsRowAndTags)
{
    const bfs::path path = preset("Pads/Warm Hall.qvp", "/*@Meta\n\nBank:\n'Factory'\n\nAuthor:\n'It\\'s me'\n\n"
                                                        "Categories:\n'Pads:Soft'\n\nCharacter:\n'Bright'\n\n*/\n#cm=main\n");
    auto [id, inserted] = insert(path);
    ASSERT_TRUE(inserted);
    EXPECT_EQ(id, 1);
    GS_Sqlite::Statement row(impl->connection, "SELECT name, format, path, last, author, bank, desc FROM presets;");
    ASSERT_TRUE(row.step());
    EXPECT_EQ(row.getString(0), "Warm Hall");
    EXPECT_EQ(row.getInt64(1), 1);
    EXPECT_EQ(row.getString(2), "/User/Pads");
    EXPECT_EQ(row.getInt64(3), 1700000000);
    EXPECT_EQ(row.getString(4), "It's me");
    EXPECT_EQ(row.getString(5), "Factory");
    EXPECT_EQ(row.getString(6), "");
    EXPECT_EQ(tagsOf(id), (IDs{tag("Soft"), tag("Bright")}));

    EXPECT_EQ(impl->findPresetId("warm hall", ".qvp", "/User/Pads"), std::make_pair(id, true)) << "any ASCII case";
    EXPECT_FALSE(impl->findPresetId("Warm Hall", ".qvp", "/User/pads").second) << "folders compare exactly";
    EXPECT_FALSE(impl->findPresetId("Warm Hall", ".fxp", "/User/Pads").second);
    EXPECT_EQ(impl->findPresetIdForFile(path), std::make_pair(id, true));
    EXPECT_FALSE(impl->findPresetIdForFile("/elsewhere/Warm Hall.qvp").second);
}

// What a header may hold, and what becomes of it.
TEST_F(PresetInsertion, HeaderValuesAndTheirLogLines)
{
    struct Case {
        const char* what;
        std::string header;
        IDs tags;  // by name below
        const char* author;
        std::string log;
    };
    const std::string open = "/*@Meta\n";
    std::vector<Case> cases = {
        {"placeholder author", open + "Author:\n'[no Author]'\nBank:\n'[no Bank]'\n*/\n", {}, "",
         "[unknown] author name found.\n[no bank] bank name found.\n"},
        {"second author wins", open + "Author:\n'A'\nAuthor:\n'B'\n*/\n", {}, "B", ""},
        {"alternative of the same group", open + "Features:\n'Monophonic'\n*/\n", {tag("Mono")}, "", ""},
        {"alternative in its own group, though another group has it too", open + "Categories:\n'Pads:Cosy'\n*/\n",
         {tag("Warm")}, "", ""},
        {"alternative of another group only", open + "Features:\n'Cosy'\n*/\n", {}, "", ""},
        {"old Mac OS Roman author", "/*@meta\nAuthor:\n'Ren\x8E'\n*/\n", {}, "Ren\xC3\xA9", ""},
        {"unknown key", open + "Mood:\n'Calm'\n*/\n", {}, "", "error: tag-category Mood not in definition file!\n"},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        const bfs::path path = preset(fmt::format("P{}.qvp", i), c.header + "#cm=main\n");
        std::pair<std::int64_t, bool> result;
        const std::string log = gs::test::captureLog([&] { result = insert(path); });
        ASSERT_TRUE(result.second) << c.what;
        EXPECT_EQ(log, c.log) << c.what;
        EXPECT_EQ(tagsOf(result.first), c.tags) << c.what;
        EXPECT_EQ(impl->loadMetaData(result.first)->author, c.author) << c.what;
    }
}

TEST_F(PresetInsertion, TwiceNamedAndUnknownTags)
{
    const bfs::path path = preset("Pads/100%s {x}.qvp", "/*@Meta\nCategories:\n'Pads:Soft, Pads:Soft, Pads:Velvet'\n"
                                                         "Features:\n'Stereo'\n*/\n");
    std::pair<std::int64_t, bool> result;
    const std::string log = gs::test::captureLog([&] { result = insert(path); });
    ASSERT_TRUE(result.second);
    EXPECT_EQ(log, "Tag 'Categories:Pads:Soft' found twice in meta data of '/User/Pads/100%s {x}.qvp'. Will merge tags "
                   "in database.\n");
    EXPECT_EQ(tagsOf(result.first), (IDs{tag("Soft")}));
    EXPECT_EQ(impl->dropTagCounts, (std::map<std::string, int>{{"Categories:Pads:Velvet", 1}, {"Features:Stereo", 1}}));
}

// Hostile headers: each file writes a few lines of each kind and one line counting the rest, and
// the work of reading it is bounded (SQL statements counted), whatever the header holds.
class HostileHeaders : public gs::test::PresetDatabaseFixture {
protected:
    std::string tagDefinition() const override { return gs::test::generatedTagDefinition; }

    // Inserts the file; answers its log and counts the statements SQLite ran meanwhile.
    std::string insertCounting(const bfs::path& path, std::pair<std::int64_t, bool>& result, int& statements)
    {
        statements = 0;
        sqlite3_trace_v2(impl->connection.handle(), SQLITE_TRACE_STMT,
                         [](unsigned, void* counter, void*, void*) {
                             ++*static_cast<int*>(counter);
                             return 0;
                         },
                         &statements);
        const std::string log = gs::test::captureLog([&] { result = insert(path); });
        sqlite3_trace_v2(impl->connection.handle(), 0, nullptr, nullptr);
        return log;
    }
};

TEST_F(HostileHeaders, AFewLinesPerKindAndBoundedWork)
{
    const auto lines = [](const std::string& log, const std::string& part) {
        int found = 0;
        for (std::size_t at = log.find(part); at != std::string::npos; at = log.find(part, at + 1)) ++found;
        return found;
    };
    struct Case {
        const char* what;
        std::string text;
        const char* repeatedLine;  // the line of the header's kind, written at most 3 times
        const char* cutLine;       // the line that says where reading stopped, or ""
        const char* tag;           // the one tag the row keeps, or ""
        int maxStatements;
    };
    const auto repeated = [](const std::string& entry, int count) {
        std::string header = "/*@Meta\n";
        for (int i = 0; i < count; ++i) header += entry;
        return header + "*/\n";
    };
    const int entryLimit = GS_Presets::kMetaHeaderEntryLimit;
    const Case cases[] = {
        {"200,000 keys that name no group", gs::test::presetWithUnknownKeys(200000),
         "not in definition file!", "entries; the rest is not read.", "", entryLimit + 20},
        {"one known key 200,000 times", gs::test::presetWithRepeatedKey(200000), "found twice in meta data",
         "entries; the rest is not read.", "Warm", 20},
        {"one unknown key 200,000 times", repeated("Mood:\n'Calm'\n\n", 200000), "not in definition file!",
         "entries; the rest is not read.", "", 20},
        {"a placeholder author 100 times", repeated("Author:\n'[no Author]'\n\n", 100),
         "[unknown] author name found.", "", "", 20},
        {"a description never closed", "/*@Meta\nDescription:\n'" + std::string(GS_Presets::kMetaHeaderByteLimit * 2, 'd'),
         "", "bytes; the rest is not read.", "", 20},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        const bfs::path path = preset(fmt::format("Hostile {}.qvp", i), c.text + "\n#cm=main\n");
        std::pair<std::int64_t, bool> result;
        int statements = 0;
        const std::string log = insertCounting(path, result, statements);
        ASSERT_TRUE(result.second) << c.what << " keeps its row";
        EXPECT_LE(std::count(log.begin(), log.end(), '\n'), 6) << c.what << ": " << log.substr(0, 2000);
        if (*c.repeatedLine != '\0') {
            EXPECT_EQ(lines(log, c.repeatedLine), GS_Presets::kHeaderLinesPerKind) << c.what;
            EXPECT_EQ(lines(log, "more lines about the meta header of '" + path.string() + "' left out."), 1) << c.what;
        }
        if (*c.cutLine != '\0') {
            EXPECT_EQ(lines(log, c.cutLine), 1) << c.what << ": " << log;
        }
        EXPECT_EQ(tagsOf(result.first), *c.tag != '\0' ? IDs{tag(c.tag)} : IDs{}) << c.what;
        EXPECT_LE(statements, c.maxStatements) << c.what;
    }
}

// Files that never become rows, with their log lines.
TEST_F(PresetInsertion, SkippedFiles)
{
    const bfs::path favourites = preset("Fav.qvp", "/*@Meta\nFavourites: 3\n*/\n");
    const bfs::path empty = preset("Empty.qvp", "");
    const bfs::path standard = preset("Pads/default.qvp", "/*@Meta\nAuthor:\n'x'\n*/\n");
    const bfs::path other = preset("notes.txt", "text");
    struct Case {
        bfs::path path;
        std::string log;
    };
    const Case cases[] = {
        {favourites, "ERROR: scan single preset file '" + favourites.string() + "' - favourties can't be defined in presets\n"},
        {empty, "scanPresetFile: skipping preset file " + empty.string() + " with byte size 0.\n"},
        {root / "Missing.qvp", "scanPresetFile: skipping preset file " + (root / "Missing.qvp").string() + " with byte size 0.\n"},
        {standard, ""},
        {other, "skipping scanning file " + other.string() + "\n"},
        {folder / "Outside.qvp", "ERROR: scan single preset file '" + (folder / "Outside.qvp").string() +
                                     "' - the file lies outside its root folder " + root.string() + "\n"},
    };
    gs::test::writeFile((folder / "Outside.qvp").string(), "x");
    for (const Case& c : cases) {
        std::pair<std::int64_t, bool> result{7, true};
        EXPECT_EQ(gs::test::captureLog([&] { result = insert(c.path); }), c.log) << c.path;
        EXPECT_EQ(result, std::make_pair(std::int64_t{0}, false)) << c.path;
    }
    EXPECT_EQ(impl->connection.queryInt("SELECT count(*) FROM presets;"), 0);
}

TEST_F(PresetInsertion, HostPresetsAndReinserts)
{
    const bfs::path host = preset("Hall.fxp", "CcnK\n/*@Meta\nAuthor:\n'unread'\n*/\n#GS=Quorivane\n");
    auto [id, inserted] = insert(host);
    ASSERT_TRUE(inserted);
    EXPECT_EQ(impl->loadMetaData(id)->author, "");
    EXPECT_TRUE(tagsOf(id).empty());
    EXPECT_EQ(impl->nextPresetID, 2);

    std::pair<std::int64_t, bool> again;
    const std::string log = gs::test::captureLog([&, id = id] { again = insert(host, id, true); });
    EXPECT_EQ(again, std::make_pair(std::int64_t{-1}, false));
    EXPECT_EQ(log, "preset Hall @ /User format: 4 could not be saved with error code: 19\n");

    impl->connection.execute("DELETE FROM presets;");
    EXPECT_EQ(insert(host, 40, true), std::make_pair(std::int64_t{40}, true));
    EXPECT_EQ(insert(preset("Next.qvp", "#cm=main\n")).first, 41) << "new rows go above the largest ID";
}

TEST_F(PresetInsertion, FolderCacheOfAnotherLayoutIsThrownAway)
{
    impl->connection.execute("CREATE TABLE main.dirCache(level INTEGER NOT NULL,fsPath TEXT NOT NULL,dbPath TEXT NOT NULL);"
                             "INSERT INTO dirCache VALUES(0, '/home/me', '/'); INSERT INTO dirCache VALUES(1, '/a', '/a');");
    impl->storedFolderCache.children.push_back({"/kept", "/kept", {}, {}});
    EXPECT_TRUE(impl->validateFolderCacheRoots(false));
    EXPECT_EQ(impl->connection.queryInt("SELECT count(*) FROM dirCache;"), 0);
    EXPECT_EQ(impl->storedFolderCache.children.size(), 1u);

    impl->connection.execute("INSERT INTO dirCache VALUES(0, '/', '/'); INSERT INTO dirCache VALUES(1, '/a', '/a');");
    EXPECT_TRUE(impl->validateFolderCacheRoots(false));
    EXPECT_TRUE(impl->storedFolderCacheReady);
    EXPECT_EQ(impl->storedFolderCache.children.at(0).children.at(0).dbPath, "/a");

    std::lock_guard<std::mutex> scanning(impl->mutex);
    EXPECT_FALSE(impl->validateFolderCacheRoots(false)) << "the scan holds the caches: try later";
}

}  // namespace
