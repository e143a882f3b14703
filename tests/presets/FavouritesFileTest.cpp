// The favourites file: its exact text on export, its import into a database with other preset
// IDs, the refusals of files from elsewhere and of damaged files, the scan of its marks and its
// recognition as a dropped file.

#include "presets/GS_FavouritesFile.h"
#include "presets/GS_PresetFileKinds.h"

#include "tests/presets/PresetDatabaseFixture.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

namespace {

namespace bfs = boost::filesystem;

// Same three presets as the marks tests. Imports always go through in.nolt-fav in the fixture
// folder, rewritten on each call.
class FavouritesFile : public gs::test::PresetDatabaseFixture {
protected:
    // /User/Pads/Warm.qvp (1), /User/Pads/Soft.fxp (2), /User/Lead.qvp (3).
    void SetUp() override
    {
        PresetDatabaseFixture::SetUp();
        for (const char* name : {"Pads/Warm.qvp", "Pads/Soft.fxp", "Lead.qvp"}) ASSERT_TRUE(insert(preset(name, "#cm=main\n")).second);
    }

    bfs::path file(const std::string& name) { return folder / name; }

    // from picks the one group of the file to read, and to the mark it is applied as. Both empty
    // reads every group as its own mark. Manufacturer, main and sub product are expected as nolt,
    // Quorivane and Quorivane.
    GS_Presets::FavouritesImportResult import(const std::string& text, std::optional<std::int32_t> from = {},
                                              std::optional<std::int32_t> to = {})
    {
        gs::test::writeFile(file("in.nolt-fav").string(), text);
        return impl->importFavouritesFile(file("in.nolt-fav"), "nolt", "Quorivane", "Quorivane", from, to);
    }
};

TEST_F(FavouritesFile, ExportWritesSortedJson)
{
    impl->setFavourite(1, 2);
    impl->setFavourite(2, 2);
    impl->setFavourite(3, 0);
    // With no mark given, export writes keys sorted, four-space indents and a final line break. It
    // lists every group from Favourite 1 to 3 even when empty, and no Junk group, though preset 3
    // is junk. Warm comes before Soft, so entries are not ordered by name, and each splits folder,
    // bare name and extension with its dot.
    impl->writeFavouritesFile(file("all.nolt-fav"), "nolt", "Quorivane", "Quorivane");
    EXPECT_EQ(gs::test::readFile(file("all.nolt-fav").string()),
              "{\n"
              "    \"file_type\": \"favourites\",\n"
              "    \"main_product\": \"Quorivane\",\n"
              "    \"manufacturer\": \"nolt\",\n"
              "    \"sub_product\": \"Quorivane\",\n"
              "    \"tag-category-fav\": {\n"
              "        \"Favourite 1\": [],\n"
              "        \"Favourite 2\": [\n"
              "            {\n"
              "                \"db_path\": \"/User/Pads\",\n"
              "                \"extension\": \".qvp\",\n"
              "                \"name\": \"Warm\"\n"
              "            },\n"
              "            {\n"
              "                \"db_path\": \"/User/Pads\",\n"
              "                \"extension\": \".fxp\",\n"
              "                \"name\": \"Soft\"\n"
              "            }\n"
              "        ],\n"
              "        \"Favourite 3\": []\n"
              "    }\n"
              "}\n");

    // Passing mark 0 exports the junk group alone, which the full export leaves out.
    impl->writeFavouritesFile(file("junk.nolt-fav"), "nolt", "Quorivane", "Quorivane", 0);
    const GS_Presets::FavouritesFileInfo junk = GS_Presets::scanFavouritesFile(file("junk.nolt-fav"));
    EXPECT_FALSE(junk.error);
    EXPECT_EQ(junk.marks, std::vector<std::int32_t>{0}) << "junk only when asked for alone";
}

TEST_F(FavouritesFile, ExportRefusalsLeaveNoFile)
{
    std::string log = gs::test::captureLog([&] {
        impl->writeFavouritesFile(file("four.nolt-fav"), "nolt", "Quorivane", "Quorivane", 4);
    });
    // An unknown mark logs the path and the mark and leaves no file at all.
    EXPECT_NE(log.find("Error writing favourties file to " + file("four.nolt-fav").string() + " - there is no favourite mark 4"),
              std::string::npos) << log;
    EXPECT_FALSE(bfs::exists(file("four.nolt-fav")));

    // A folder where the file should go: the old content stays, no temporary is left.
    bfs::create_directories(file("taken.nolt-fav"));
    log = gs::test::captureLog([&] { impl->writeFavouritesFile(file("taken.nolt-fav"), "nolt", "Quorivane", "Quorivane"); });
    EXPECT_NE(log.find("Error writing favourties file to"), std::string::npos) << log;
    EXPECT_TRUE(bfs::is_directory(file("taken.nolt-fav")));
    // A missing parent folder gives a different message that names the path.
    log = gs::test::captureLog([&] { impl->writeFavouritesFile(folder / "missing" / "x.nolt-fav", "nolt", "Quorivane", "Quorivane"); });
    EXPECT_NE(log.find("ERROR: Could not open/create file at '" + (folder / "missing" / "x.nolt-fav").string() + "'"),
              std::string::npos) << log;
    // Covers all three failed writes above, not only the folder case.
    for (const auto& entry : bfs::directory_iterator(folder)) EXPECT_NE(entry.path().extension(), ".tmp") << entry.path();
}

TEST_F(FavouritesFile, ImportAppliesMarksByFolderNameAndExtension)
{
    impl->setFavourite(3, 1);
    const std::string text = R"({"file_type": "favourites", "main_product": "Quorivane", "manufacturer": "nolt",
        "sub_product": "Quorivane", "tag-category-fav": {
        "Favourite 1": [{"db_path": "/User", "name": "LEAD", "extension": ".qvp"},
                        {"db_path": "/User/Pads", "name": "warm", "extension": ".qvp"},
                        {"db_path": "/User/Pads", "name": "Soft", "extension": ".qvp"}],
        "Junk": [{"db_path": "/User/Pads", "name": "Soft", "extension": ".fxp"}],
        "Favourite 9": [{"db_path": "/User", "name": "Lead", "extension": ".qvp"}]}})";
    GS_Presets::FavouritesImportResult result;
    // Five entries but four counted. The Favourite 9 group is skipped since 9 is no mark. LEAD is
    // already marked because preset 3 has mark 1, warm marks preset 1, and Soft.fxp in Junk marks
    // preset 2. Soft.qvp matches nothing since the extension differs. Name case does not matter
    // when matching.
    const std::string log = gs::test::captureLog([&] { result = import(text); });
    EXPECT_FALSE(result.message) << *result.message;
    // Applied marks come out ascending, not in the file's group order.
    EXPECT_EQ(result.marks, (std::vector<std::int32_t>{0, 1})) << "marks the group has, in order";
    EXPECT_EQ(result.alreadyMarked, 1);
    EXPECT_EQ(result.marked, 2);
    EXPECT_EQ(result.notFound, 1);
    EXPECT_NE(log.find("Error: file '/User/Pads/Soft.qvp' not found. Can not apply Favourite 1."), std::string::npos) << log;
    EXPECT_EQ(impl->getFavourite(1), 1);
    EXPECT_EQ(impl->getFavourite(2), 0);

    // One mark of the file, applied as another.
    result = import(text, 0, 3);
    EXPECT_EQ(result.marks, std::vector<std::int32_t>{0});
    EXPECT_EQ(result.marked, 1);
    EXPECT_EQ(impl->getFavourite(2), 3);
    const std::string junkLog = gs::test::captureLog([&] {
        import(R"({"manufacturer": "nolt", "main_product": "Quorivane", "sub_product": "Quorivane",
                  "tag-category-fav": {"Favourite 2": [{"db_path": "/x", "name": "y", "extension": ".qvp"}]}})", 2, 0);
    });
    // The not-found message names the mark applied, Junk, not the file's group Favourite 2.
    EXPECT_NE(junkLog.find("Error: file '/x/y.qvp' not found. Can not apply Junk."), std::string::npos) << junkLog;
}

TEST_F(FavouritesFile, ImportRefusals)
{
    impl->setFavourite(1, 1);
    const std::string tail = R"(, "tag-category-fav": {"Junk": [{"db_path": "/User/Pads", "name": "Warm", "extension": ".qvp"}]}})";
    const struct {
        std::string text;
        std::string message;
    } cases[] = {
        {R"({"manufacturer": "other", "main_product": "Quorivane", "sub_product": "Quorivane")" + tail,
         "manufacturer is other, but expected nolt."},
        {R"({"manufacturer": "nolt", "main_product": "Else", "sub_product": "Quorivane")" + tail,
         "main product is Else, but expected Quorivane."},
        {R"({"manufacturer": "nolt", "main_product": "Quorivane", "sub_product": "FX")" + tail,
         "sub product is FX, but expected Quorivane."},
        {"{\"manufacturer\": \"nolt\"", "Error reading favourites file " + (folder / "in.nolt-fav").string() + " - "},
        {R"({"manufacturer": 1, "main_product": "Quorivane", "sub_product": "Quorivane"})", "Error reading favourites file"},
        {"[1, 2]", "Error reading favourites file"},
        {R"({"manufacturer": "nolt", "main_product": "Quorivane", "sub_product": "Quorivane",
            "tag-category-fav": {"Junk": [{"db_path": "/User/Pads", "name": 5, "extension": ".qvp"}]}})",
         "Error reading favourites file"},
        {R"({"manufacturer": "nolt", "main_product": "Quorivane", "sub_product": "Quorivane", "tag-category-fav": {"Junk": 1}})",
         "Error reading favourites file"},
    };
    // Each case must fail as a whole: no marks, no counts, and preset 1 still holding mark 1.
    // rfind from 0 tests that the message begins with the expected text.
    for (const auto& c : cases) {
        const GS_Presets::FavouritesImportResult result = import(c.text);
        ASSERT_TRUE(result.message) << c.text;
        EXPECT_EQ(result.message->rfind(c.message, 0), 0u) << *result.message;
        EXPECT_TRUE(result.marks.empty());
        EXPECT_EQ(result.marked + result.notFound + result.alreadyMarked, 0);
        EXPECT_EQ(impl->getFavourite(1), 1) << c.text;
    }
    // Marks the favourites group does not have.
    const std::string good = R"({"manufacturer": "nolt", "main_product": "Quorivane", "sub_product": "Quorivane"})";
    // A file mark outside 0 to 3 and a target of -1 are both refused, though setFavourite takes -1
    // to clear.
    EXPECT_NE(import(good, 7).message.value_or("").find("there is no favourite mark 7"), std::string::npos);
    EXPECT_NE(import(good, 1, -1).message.value_or("").find("there is no favourite mark -1"), std::string::npos);
    // A file that does not exist gives the same reading error as damaged text, with its path.
    EXPECT_EQ(impl->importFavouritesFile(folder / "none.nolt-fav", "nolt", "Quorivane", "Quorivane").message->rfind(
                  "Error reading favourites file " + (folder / "none.nolt-fav").string() + " - ", 0),
              0u);
}

TEST_F(FavouritesFile, ScanListsMarksInNameOrder)
{
    gs::test::writeFile(file("s.nolt-fav").string(),
                        R"({"manufacturer": "nolt", "main_product": "Quorivane", "sub_product": "Quorivane",
                            "tag-category-fav": {"Favourite 2": [], "Junk": [], "Zebra": [], "Favourite 100": []}})");
    const GS_Presets::FavouritesFileInfo info = GS_Presets::scanFavouritesFile(file("s.nolt-fav"));
    EXPECT_FALSE(info.error);
    EXPECT_EQ(info.manufacturer, "nolt");
    EXPECT_EQ(info.subProduct, "Quorivane");
    // Groups come in name order, where Favourite 100 sorts before Favourite 2. 100 is out of
    // range, 2 is 2, Junk is 0 and Zebra is no mark, giving -1, 2, 0, -1.
    EXPECT_EQ(info.marks, (std::vector<std::int32_t>{-1, 2, 0, -1}));

    const struct {
        std::string name;
        std::int32_t mark;
    } names[] = {{"Junk", 0}, {"junk", -1}, {"Favourite 1", 1}, {"Favourite 99", 99}, {"Favourite 0", -1},
                 {"Favourite +7x", 7}, {"Favourite -3", -1}, {"Favourite  \t12", 12}, {"Favourite ", -1},
                 {"Favourite x", -1}, {"Favourite 99999999999999999999", -1}};
    // A name is a mark only as Junk, in that case, or Favourite with a number from 1 to 99.
    // Leading blanks, tabs and a plus sign are skipped, and text after the digits is ignored. A
    // number too large for the type yields -1.
    for (const auto& n : names) EXPECT_EQ(GS_Presets::favouriteMarkOfName(n.name), n.mark) << n.name;

    gs::test::writeFile(file("bad.nolt-fav").string(), R"({"manufacturer": "nolt", "main_product": 3})");
    const GS_Presets::FavouritesFileInfo bad = GS_Presets::scanFavouritesFile(file("bad.nolt-fav"));
    ASSERT_TRUE(bad.error);
    // Scanning stops at the first bad field, yet keeps the fields already read.
    EXPECT_EQ(bad.error->rfind("Error scanning favourites file " + file("bad.nolt-fav").string() + " - ", 0), 0u);
    EXPECT_EQ(bad.manufacturer, "nolt") << "what was read before the failure stays";
    EXPECT_TRUE(GS_Presets::scanFavouritesFile(file("missing.nolt-fav")).error);
}

TEST_F(FavouritesFile, DroppedFilesOfThisProductAreFavourites)
{
    impl->writeFavouritesFile(file("mine.nolt-fav"), "nolt", "Quorivane", "Quorivane");
    impl->writeFavouritesFile(file("other.nolt-fav"), "nolt", "Quorivane", "Other");
    gs::test::writeFile(file("broken.nolt-fav").string(), "{");
    // Only the sub product differs between mine and other, so that field is compared with the
    // given name. A file that fails to parse is Unknown too.
    EXPECT_EQ(determinteTypeFromFile(file("mine.nolt-fav"), "Quorivane").type, GS_Clipboard::FavouritesFile);
    EXPECT_EQ(determinteTypeFromFile(file("other.nolt-fav"), "Quorivane").type, GS_Clipboard::Unknown);
    EXPECT_EQ(determinteTypeFromFile(file("broken.nolt-fav"), "Quorivane").type, GS_Clipboard::Unknown);
}

}  // namespace
