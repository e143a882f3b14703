/*
 * Checks the favourite marks the preset database keeps, one per preset, where 1 to 3 are
 * favourites and 0 is junk. Each test starts from the fixture's database with three inserted
 * presets. Results are read both through impl's getters and straight from the connection:
 * globals.dbcc counts changes, and tagMap rows with tagID below 10000 hold marks.
 */
#include "tests/presets/PresetDatabaseFixture.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

namespace {

class FavouriteMarks : public gs::test::PresetDatabaseFixture {
protected:
    // Three presets: /User/Pads/Warm.qvp, /User/Pads/Soft.fxp and /User/Lead.qvp.
    void SetUp() override
    {
        PresetDatabaseFixture::SetUp();
        // Insert order gives the presets IDs 1, 2 and 3, which every getFavourite call below
        // relies on.
        for (const char* name : {"Pads/Warm.qvp", "Pads/Soft.fxp", "Lead.qvp"}) ASSERT_TRUE(insert(preset(name, "#cm=main\n")).second);
    }

    std::int64_t dbcc() { return impl->connection.queryInt("SELECT dbcc FROM globals;"); }
    std::int64_t marks() { return impl->connection.queryInt("SELECT count(*) FROM tagMap WHERE tagID < 10000;"); }
};

TEST_F(FavouriteMarks, OneMarkPerPreset)
{
    impl->setFavourite(1, 3);
    EXPECT_EQ(impl->getFavourite(1), 3);
    impl->setFavourite(1, 2);
    EXPECT_EQ(impl->getFavourite(1), 2);
    EXPECT_EQ(marks(), 1) << "replaced, not added";
    impl->setFavourite(1, 2);
    // Three placing calls leave dbcc at 3, so each placed mark bumps it once, even when the preset
    // already had that mark.
    EXPECT_EQ(dbcc(), 3) << "the same mark again still counts";

    impl->setFavourite(1, -1);
    EXPECT_EQ(impl->getFavourite(1), std::nullopt);
    EXPECT_EQ(dbcc(), 4);
    impl->setFavourite(1, -1);
    // Clearing a preset that has no mark is not counted, unlike writing the same mark again.
    EXPECT_EQ(dbcc(), 4) << "nothing to remove, nothing counted";

    // Marks the favourites group does not have change nothing.
    for (std::int32_t mark : {4, 98, -2}) impl->setFavourite(2, mark);
    EXPECT_EQ(impl->getFavourite(2), std::nullopt);
    EXPECT_EQ(dbcc(), 4);
    impl->setFavourite(2, 0);
    // Mark 0 is accepted where 4, 98 and -2 were not, so valid marks run from 0 to 3.
    EXPECT_EQ(impl->getFavourite(2), 0) << "junk is mark 0";
}

TEST_F(FavouriteMarks, RemovingFromAllPresetsKeepsJunk)
{
    impl->setFavourite(1, 1);
    impl->setFavourite(2, 0);
    impl->setFavourite(3, 3);
    const std::int64_t before = dbcc();
    // Without a list, this clears favourite marks (here 1 and 3) on every preset but keeps junk.
    // dbcc rises once for the whole call, not once per preset.
    impl->removeTagFromAllPresets();
    EXPECT_EQ(impl->getFavourite(1), std::nullopt);
    EXPECT_EQ(impl->getFavourite(2), 0);
    EXPECT_EQ(impl->getFavourite(3), std::nullopt);
    EXPECT_EQ(dbcc(), before + 1);

    // A list naming 0 removes the junk mark that the call without a list kept.
    impl->removeTagFromAllPresets(std::vector<std::int32_t>{0});
    EXPECT_EQ(marks(), 0);
}

TEST_F(FavouriteMarks, TheDumpCopiesMarksWithTheirPresets)
{
    impl->setFavourite(1, 2);
    impl->setFavourite(3, 0);
    // Junk is dumped with the favourites: preset 1's mark 2 and preset 3's mark 0 give 2 rows.
    impl->dumpFavourites(false);
    EXPECT_EQ(impl->connection.queryInt("SELECT count(*) FROM favDump;"), 2);
    impl->setFavourite(2, 1);
    const std::string log = gs::test::captureLog([&] { impl->dumpFavourites(true); });
    EXPECT_EQ(impl->connection.queryInt("SELECT count(*) FROM favDump;"), 3) << "refilled, not appended";
    EXPECT_NE(log.find(":clean favourites in "), std::string::npos) << log;
    EXPECT_NE(log.find(":dump favourites in "), std::string::npos) << log;
    // Rows hold the folder and the bare name apart, as /User and Lead.
    GS_Sqlite::Statement first(impl->connection, "SELECT path, name, format, tagID FROM favDump;");
    ASSERT_TRUE(first.step());
    EXPECT_EQ(first.getString(0), "/User");
    EXPECT_EQ(first.getString(1), "Lead");
    impl->clearFavouritesDump(false);
    EXPECT_EQ(impl->connection.queryInt("SELECT count(*) FROM favDump;"), 0);
}

TEST_F(FavouriteMarks, LegacyFilesMarkTheirPresets)
{
    const auto legacy = (root / "Favourites.db.txt").string();
    // Lead.qvp comes before any folder line, the Warm line ends in CR LF, and the last line has no
    // line break.
    gs::test::writeFile(legacy, "Lead.qvp\n/Pads/\nWarm.qvp\r\nGone.qvp\n\x80\tSoft.fxp");
    std::string log = gs::test::captureLog([&] { impl->importLegacyFavourites(legacy, 1, true); });
    EXPECT_EQ(impl->getFavourite(1), 1);
    EXPECT_EQ(impl->getFavourite(2), 1) << "a last line without a line break";
    EXPECT_EQ(impl->getFavourite(3), std::nullopt) << "file lines before a folder line look in no folder";
    EXPECT_NE(log.find("old favourite path: '/Pads'\n"), std::string::npos) << log;
    EXPECT_NE(log.find("old favourite file: 'Gone.qvp' not found\n"), std::string::npos) << log;
    EXPECT_NE(log.find(":restore old favourites in "), std::string::npos) << log;
    EXPECT_EQ(gs::test::readFile(legacy), std::string("Lead.qvp\n/Pads/\nWarm.qvp\r\nGone.qvp\n\x80\tSoft.fxp"));

    // Presets installed in the machine's folder are found there.
    ASSERT_TRUE(insert(preset("Pads/Deep.qvp", "#cm=main\n")).second);
    // Deep sits under /Local, so the folder line /Pads/ must match there too.
    impl->connection.execute("UPDATE presets SET path='/Local/Pads' WHERE name='Deep';");
    gs::test::writeFile(legacy, "/Pads/\nDeep.qvp\n");
    impl->importLegacyFavourites(legacy, 0, false);
    EXPECT_EQ(impl->getFavourite(4), 0);

    // Logging is asked for, yet a missing file writes nothing.
    log = gs::test::captureLog([&] { impl->importLegacyFavourites(root / "Junk.db.txt", 0, true); });
    EXPECT_EQ(log, "") << "a missing legacy file is no news";
}

}  // namespace
