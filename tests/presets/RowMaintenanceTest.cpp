// Single rows kept in step without a scan: folders moved and deleted by whole path components
// (wildcard characters in names are literal), renames rolled back on errors, marks kept across a
// re-read, hidden files left alone.

#include "tests/presets/PresetScanFixture.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

namespace {

using gs::test::PresetScanFixture;
namespace bfs = boost::filesystem;

// Fixture that writes preset rows straight into the tables with SQL, then reads back their paths
// and the change counter, so each maintenance call can be checked row by row without a scan.
class RowMaintenance : public PresetScanFixture {
protected:
    // Takes the tag vocabulary of PresetDatabaseFixture directly, passing over any override in
    // PresetScanFixture.
    std::string tagDefinition() const override { return PresetDatabaseFixture::tagDefinition(); }

    // Each row gets format 1, last 0 and one tagMap entry for tag 20001, so a deletion can be seen
    // to take the row's tags as well.
    void row(std::int64_t id, const std::string& name, const std::string& path)
    {
        GS_Sqlite::Statement insert(impl->connection,
                                    "INSERT INTO presets(presetID, name, format, path, last) VALUES(?1, ?2, 1, ?3, 0);");
        insert.bind(1, id);
        insert.bind(2, name);
        insert.bind(3, path);
        insert.step();
        impl->connection.execute("INSERT INTO tagMap VALUES(" + std::to_string(id) + ", 20001);");
    }
    // Ordered by presetID, so the result lines up with the expected vectors, which list ids 0 to 4
    // in order.
    std::vector<std::string> paths()
    {
        std::vector<std::string> all;
        GS_Sqlite::Statement read(impl->connection, "SELECT path FROM presets ORDER BY presetID;");
        while (read.step()) all.push_back(read.getString(0));
        return all;
    }
    std::int64_t changeCounter() { return count("SELECT dbcc FROM globals;"); }
};

using Paths = std::vector<std::string>;

TEST_F(RowMaintenance, MovingAFolderRewritesWholeComponentsOnly)
{
    struct Case {
        const char* why;
        const char* from;
        const char* to;
        Paths after;
    };
    // The cases run in order on the same five rows, so each `after` already holds the moves of the
    // cases before it.
    const Case cases[] = {
        {"the folder, its sub-folders, never a sibling with a longer name", "/User/A", "/User/B",
         {"/User/B", "/User/B/x/y", "/User/AB", "/User/A?", "/User/[x]*"}},
        {"a '?' in a name is literal", "/User/A?", "/User/C/",
         {"/User/B", "/User/B/x/y", "/User/AB", "/User/C", "/User/[x]*"}},
        {"brackets and '*' are literal", "/User/[x]*", "/User/D",
         {"/User/B", "/User/B/x/y", "/User/AB", "/User/C", "/User/D"}},
        {"a folder outside the roots is refused", "", "/User/E",
         {"/User/B", "/User/B/x/y", "/User/AB", "/User/C", "/User/D"}},
    };
    row(0, "a", "/User/A");
    row(1, "b", "/User/A/x/y");
    row(2, "c", "/User/AB");
    row(3, "d", "/User/A?");
    // Characters that are wildcards in LIKE or GLOB, to show that the match is by literal path
    // components.
    row(4, "e", "/User/[x]*");
    for (const Case& c : cases) {
        const std::int64_t before = changeCounter();
        impl->movePresetFolder(c.from, c.to, false);
        EXPECT_EQ(paths(), c.after) << c.why;
        // Each accepted move raises the counter by exactly one; the refused move with an empty
        // `from` leaves it where it was.
        EXPECT_EQ(changeCounter(), before + (*c.from != '\0' ? 1 : 0)) << c.why;
    }
}

TEST_F(RowMaintenance, DeletingAFolderTakesItsRowsTagsAndCachedFolders)
{
    row(0, "a", "/User/A?");
    row(1, "b", "/User/A?/sub");
    row(2, "c", "/User/AB");
    // The cache rows map file-system paths to database paths; deleting /User/A? must remove only
    // its own entry, leaving '/' and /User/AB.
    impl->connection.execute("CREATE TABLE IF NOT EXISTS main.dirCache(level INTEGER NOT NULL,fsPath TEXT NOT NULL,"
                             "dbPath TEXT NOT NULL);"
                             "INSERT INTO dirCache VALUES(0, '/', '/'), (1, '/p/A?', '/User/A?'), (1, '/p/AB', '/User/AB');");
    // The trailing slash is ignored, and '?' is literal, so /User/AB and its row survive while
    // /User/A?/sub goes with its parent.
    impl->deleteFolder("/User/A?/");
    EXPECT_EQ(paths(), Paths{"/User/AB"});
    // Only row 2's tagMap entry is left, because the two deleted rows took theirs.
    EXPECT_EQ(count("SELECT COUNT(*) FROM tagMap;"), 1);
    EXPECT_EQ(count("SELECT COUNT(*) FROM dirCache;"), 2);
    // Reloaded outside a batch of events.
    EXPECT_TRUE(impl->mainFolderCacheReady.load());
    ASSERT_EQ(impl->mainFolderCache.children.size(), 1u);
    // After the reload the cache tree has one top child, whose first child is the surviving
    // /User/AB folder.
    EXPECT_EQ(impl->mainFolderCache.children[0].children.at(0).dbPath, "/User/AB");

    // An empty folder name is refused with a log line, and no rows change.
    const std::string log = gs::test::captureLog([&] { impl->deleteFolder(""); });
    EXPECT_NE(log.find("deleteFolder: refused"), std::string::npos) << log;
    EXPECT_EQ(paths(), Paths{"/User/AB"});
}

TEST_F(RowMaintenance, RenameAndPathChangesAreAllOrNothing)
{
    row(0, "Pad", "/User/Pads");
    impl->renamePreset(0, "Lead");
    EXPECT_EQ(column("SELECT name FROM presets WHERE path=?1;", "/User/Pads"), "Lead");

    // The trigger aborts every UPDATE on presets, so each change below fails inside SQLite and
    // must leave neither a new name nor a raised counter.
    impl->connection.execute("CREATE TRIGGER refuse BEFORE UPDATE ON presets BEGIN SELECT RAISE(ABORT, 'no'); END;");
    const std::int64_t before = changeCounter();
    const std::string log = gs::test::captureLog([&] {
        impl->renamePreset(0, "Bass");
        impl->setPresetPath(0, "/User/Other");
        // An empty path is refused before any SQL runs, which produces its own log line.
        impl->setPresetPath(0, "");
    });
    EXPECT_EQ(column("SELECT name FROM presets WHERE path=?1;", "/User/Pads"), "Lead");
    EXPECT_EQ(changeCounter(), before);
    EXPECT_NE(log.find("sqlite error:constraint failed"), std::string::npos) << log;
    EXPECT_NE(log.find("setPresetPath: refused"), std::string::npos) << log;
    EXPECT_EQ(count("SELECT COUNT(*) FROM presets WHERE path='/User/Pads';"), 1);
}

TEST_F(RowMaintenance, MarksStayWithAReadAgainAndGoWithADeletion)
{
    // The file's category is Pads:Soft; `insert` returns a pair whose first member is the new
    // row's id.
    const bfs::path pad = preset("Pads/Pad.qvp", "/*@Meta\nCategories:\n'Pads:Soft'\n*/\n");
    const std::int64_t id = insert(pad).first;
    impl->setFavourite(id, 2);
    // Rewrites the same file with the category Bass:Sub, so the re-read below picks up a different
    // tag.
    preset("Pads/Pad.qvp", "/*@Meta\nCategories:\n'Bass:Sub'\n*/\n");

    // Deleting with `true` keeps the marks: the favourite, which tagsOf reports as id 2, stays
    // while the file's category tag goes.
    ASSERT_TRUE(impl->deletePresetRows(id, true));
    EXPECT_EQ(tagsOf(id), IDs{2});
    // Reinserting under the same id gives back that id, flagged true, and adds the new category
    // Sub beside the kept mark; Soft does not return.
    EXPECT_EQ(impl->insertPresetFromPath(pad, id, true), (GS_Presets::Database::Impl::Insertion{id, true}));
    EXPECT_EQ(tagsOf(id), (IDs{2, tag("Sub")}));

    // Deleting with `false` removes the row and every tag, the mark included.
    impl->deletePreset(id, false);
    EXPECT_EQ(rows(), 0);
    EXPECT_EQ(tagsOf(id), IDs{});
}

TEST_F(RowMaintenance, AddingFilesSkipsHiddenOnesAndTellsTheDelegates)
{
    // A name starting with "._" counts as hidden: no row, an id of 0, a false flag and no delegate
    // call.
    const bfs::path hidden = preset("Pads/._Pad.qvp", "x");
    EXPECT_EQ(impl->addPreset(hidden, 0, false), (GS_Presets::Database::Impl::Insertion{0, false}));
    EXPECT_TRUE(recorder.heard.empty());

    bfs::create_directories(root / "Pads/Deep");
    preset("Pads/A.qvp", "x");
    preset("Pads/Deep/B.fxp", "x");
    // The walk also goes into Deep, so A.qvp and B.fxp each get a row; both extensions are
    // accepted.
    impl->addPresetsInFolder(root / "Pads");
    EXPECT_EQ(rows(), 2);
    // One round per file with a row; the hidden file is passed over without a word.
    EXPECT_EQ(recorder.count("presets"), 2);
    EXPECT_EQ(recorder.count("list"), 2);
    // Inserting into the fixture's `folder` gives no row, the same Insertion{0, false} as for the
    // hidden file.
    EXPECT_EQ(impl->insertPresetInFolder(folder, "Outside", ".qvp"), (GS_Presets::Database::Impl::Insertion{0, false}));
}

}  // namespace
