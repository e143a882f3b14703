// Meta-data edits of the preset list over generated presets and a database whose rows the
// scan's own insertion wrote: tag rules and the category limit, removing tag ranges, authors
// and banks of whole folders with the question that comes first, favourite marks of folders,
// folders reached twice through links, consolidation, and the engine's meta texts.
#include "tests/GS_Files/PresetListFixture.h"

#include "tests/GS_View/AlertResponder.h"
#include "tests/support/GS_PresetGenerator.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>

namespace {

namespace fs = std::filesystem;
using gs::test::captureLog;

// The generated tag definition with one more category of three tags in front, so that a preset
// can reach the limit of ten category tags while every group's rules still hold. "Character" is
// the pair group.
std::string editTags()
{
    std::string tags = gs::test::generatedTagDefinition;
    const std::string categories = "Categories:\n'";
    tags.insert(tags.find(categories) + categories.size(), "Drum:Kick, Drum:Snare, Drum:Tom, ");
    return tags;
}

// The text of a file's meta header (up to its end mark).
std::string headerOf(const fs::path& path)
{
    const std::string text = gs::test::readFile(path);
    return text.substr(0, text.find("*/"));
}

class PresetMetaEdit : public testing::Test {
protected:
    void SetUp() override
    {
        folder = gs::test::makeTempDir("meta-edit");
        user = folder / "User";
        local = folder / "Local";
        fs::create_directories(local);
        gs::test::generatePresets(user / "Gen", 200, 7);
        fs::create_directories(user / "Tags");
        fs::copy_file(user / "Gen" / "Bank 00" / "Folder 0" / "Preset 00000.qvp", user / "Tags" / "Tagged.qvp");
        gs::test::writeFile(user / "Tags" / "Other.fxp", "CcnK....FPCh#GS=Quorivane\n#cm=main\n");
        database = gs::test::makePresetDatabase({{"/Local", local}, {"/User", user}}, editTags());
        captureLog([&] {
            // One transaction: a write of its own each would wait for the disk 200 times.
            GS_Sqlite::Transaction rows(impl().connection);
            for (const auto& entry : fs::recursive_directory_iterator(user))
                if (entry.is_regular_file()) impl().insertPresetFromPath(entry.path().string(), 0, false);
            rows.commit();
            impl().recreateFolderCache();
        });
        list = &editor.makeList();
        captureLog([&] {
            list->setDatabase(database);
            list->getRootFolder()->addChild(std::make_unique<PresetDBFolder>("Local", local));
            list->getRootFolder()->addChild(std::make_unique<PresetDBFolder>("User", user));
            list->handleDatabaseStateChanged(*database, GS_Presets::Ready, false);
        });
        tagged = idOf(user / "Tags" / "Tagged.qvp");
        other = idOf(user / "Tags" / "Other.fxp");
        editor.recorder->take();
    }

    GS_Presets::Database::Impl& impl() { return *database->impl; }
    std::int64_t idOf(const fs::path& path)
    {
        const auto [id, found] = impl().findPresetIdForFile(path.string());
        EXPECT_TRUE(found) << path;
        return id;
    }
    std::int64_t tag(const std::string& group, const std::string& name)
    {
        for (const auto& candidate : impl().tagDescription.groups)
            if (candidate->name == group)
                for (const GS_Tags::Tag& each : candidate->tags)
                    if (each.name == name) return each.tagID;
        ADD_FAILURE() << group << ":" << name;
        return -1;
    }
    // "Group:Name" (or "Name" for a top-level group and a group's own first tag) of each tag
    // the preset carries, sorted.
    std::vector<std::string> tagsOf(std::int64_t presetID)
    {
        std::vector<std::string> names;
        const std::unique_ptr<GS_Presets::MetaData> meta = impl().loadMetaData(presetID);
        for (const auto& [group, ids] : meta->tagsByGroup)
            for (const std::int64_t id : ids)
                names.push_back(impl().tagDescription.getTagName(id, GS_Tags::Description::GroupAndName));
        std::sort(names.begin(), names.end());
        return names;
    }
    // Gives the preset exactly these tags (rules not applied).
    void giveTags(std::int64_t presetID, const std::vector<std::int64_t>& ids)
    {
        GS_Sqlite::Statement clear(impl().connection, "DELETE FROM main.tagMap WHERE presetID=? AND tagID>=10000;");
        clear.bind(1, presetID);
        clear.step();
        for (const std::int64_t id : ids) {
            GS_Sqlite::Statement insert(impl().connection, "INSERT INTO main.tagMap(presetID,tagID) VALUES(?,?);");
            insert.bind(1, presetID);
            insert.bind(2, id);
            insert.step();
        }
    }
    std::string field(std::int64_t presetID, GS_PresetMetaDataType type)
    {
        const auto meta = impl().loadMetaData(presetID);
        return type == GS_PresetMetaDataType::Author ? meta->author : meta->bank;
    }
    void makeCurrent(std::int64_t presetID, const char* name)
    {
        captureLog([&] { list->setCurrentPreset(name, ".qvp", presetID, true); });
    }
    // The native presets with rows at or below `dir`.
    std::vector<fs::path> nativeBelow(const fs::path& dir)
    {
        std::vector<fs::path> found;
        for (const auto& entry : fs::recursive_directory_iterator(dir))
            if (entry.path().extension() == ".qvp" && impl().findPresetIdForFile(entry.path().string()).second)
                found.push_back(entry.path());
        return found;
    }

    gs::test::ListEditor editor;
    fs::path folder, user, local;
    std::shared_ptr<GS_Presets::Database> database;
    ModulePresetList* list = nullptr;
    std::int64_t tagged = 0;
    std::int64_t other = 0;
};

using Tags = std::vector<std::string>;

// --- tags ------------------------------------------------------------------------------------------

// The rules of the tag's group decide what goes before the tag is added; a refused eleventh
// category tag leaves the preset as it was.
TEST_F(PresetMetaEdit, ATagReplacesWhatItsGroupExcludes)
{
    const std::vector<std::pair<std::string, std::string>> ten = {
        {"Drum", "Kick"},  {"Drum", "Snare"},  {"Drum", "Tom"},   {"Hall", "Big"},   {"Hall", "Dark"},
        {"Room", "Small"}, {"Room", "Wood"},   {"Plate", "Bright"}, {"Plate", "Metal"}, {"Space", "Endless"}};
    const struct {
        const char* what;
        std::vector<std::pair<std::string, std::string>> carried;
        std::pair<std::string, std::string> set;
        bool result;
        Tags after;
    } cases[] = {
        {"odd pair partner replaces even", {{"Character", "Warm"}}, {"Character", "Cold"}, true, {"Cold"}},
        {"even pair partner replaces odd", {{"Character", "Cold"}}, {"Character", "Warm"}, true, {"Warm"}},
        {"another pair stays", {{"Character", "Warm"}}, {"Character", "Wide"}, true, {"Warm", "Wide"}},
        {"a group's first tag clears the others",
         {{"Hall", "Big"}, {"Hall", "Dark"}, {"Room", "Small"}},
         {"Hall", "Hall"},
         true,
         {"Hall", "Room:Small"}},
        {"another tag clears the first", {{"Hall", "Hall"}, {"Room", "Room"}}, {"Hall", "Big"}, true, {"Hall:Big", "Room"}},
        {"a tag of no sub-group excludes nothing", {{"Features", "Mono"}}, {"Features", "Stereo"}, true, {"Mono", "Stereo"}},
        {"an eleventh category tag is refused",
         ten,
         {"Space", "Shimmer"},
         false,
         {"Drum:Kick", "Drum:Snare", "Drum:Tom", "Hall:Big", "Hall:Dark", "Plate:Bright", "Plate:Metal",
          "Room:Small", "Room:Wood", "Space:Endless"}},
        {"a tag already carried at the limit is kept", ten, {"Drum", "Kick"}, true,
         {"Drum:Kick", "Drum:Snare", "Drum:Tom", "Hall:Big", "Hall:Dark", "Plate:Bright", "Plate:Metal",
          "Room:Small", "Room:Wood", "Space:Endless"}},
    };
    for (const std::int32_t mode : {0, 1, 2}) {
        for (const auto& c : cases) {
            std::vector<std::int64_t> ids;
            for (const auto& [group, name] : c.carried) ids.push_back(tag(group, name));
            giveTags(tagged, ids);
            const std::string fileBefore = gs::test::readFile(user / "Tags" / "Tagged.qvp");
            const std::int64_t counter = impl().changeCounter;
            bool result = false;
            captureLog([&] { result = list->setPresetTag(tagged, tag(c.set.first, c.set.second), mode); });
            EXPECT_EQ(result, c.result) << c.what << " mode " << mode;
            EXPECT_EQ(tagsOf(tagged), c.after) << c.what << " mode " << mode;
            EXPECT_EQ(impl().changeCounter - counter, c.result ? 1 : 0) << c.what << " mode " << mode;
            const std::vector<std::string> boxes = editor.viewMan->takeBoxes();
            if (!c.result) {
                EXPECT_EQ(gs::test::readFile(user / "Tags" / "Tagged.qvp"), fileBefore) << c.what;
                EXPECT_EQ(boxes, (mode == 2 ? std::vector<std::string>{"Tag could not be set. | Preset exceeded maximum "
                                                                        "number of category tags."}
                                            : std::vector<std::string>{}))
                    << c.what << " mode " << mode;
            } else if (mode == 0) {
                EXPECT_EQ(gs::test::readFile(user / "Tags" / "Tagged.qvp"), fileBefore) << c.what;
            } else {
                // The header names what the row holds, group after group.
                const std::string header = headerOf(user / "Tags" / "Tagged.qvp");
                for (const std::string& name : c.after)
                    EXPECT_NE(header.find(name), std::string::npos) << c.what << ": " << name << "\n" << header;
            }
        }
    }
}

// Tags are set on native presets with a file that takes the header; otherwise nothing changes.
TEST_F(PresetMetaEdit, ATagNeedsANativePresetItsFileAndAReadyDatabase)
{
    const std::int64_t cold = tag("Character", "Cold");
    bool result = true;
    captureLog([&] { result = list->setPresetTag(other, cold, 2); });
    EXPECT_FALSE(result);
    EXPECT_EQ(tagsOf(other), Tags{});

    // A row whose file has gone: the header cannot be written, so the row keeps its tags.
    giveTags(tagged, {tag("Character", "Warm")});
    fs::rename(user / "Tags" / "Tagged.qvp", user / "Tags" / "Moved.qvp");
    std::string log = captureLog([&] { result = list->setPresetTag(tagged, cold, 1); });
    EXPECT_FALSE(result);
    EXPECT_EQ(tagsOf(tagged), Tags{"Warm"});
    EXPECT_NE(log.find("failed to rewrite preset data"), std::string::npos) << log;
    // The database alone does not need the file.
    captureLog([&] { result = list->setPresetTag(tagged, cold, 0); });
    EXPECT_TRUE(result);
    EXPECT_EQ(tagsOf(tagged), Tags{"Cold"});

    impl().state = GS_Presets::Scanning;
    captureLog([&] { result = list->setPresetTag(tagged, tag("Character", "Wide"), 0); });
    EXPECT_FALSE(result);
    EXPECT_EQ(tagsOf(tagged), Tags{"Cold"});
}

// Mode 2 shows the current preset's tags in the engine and tells the lists; mode 0 neither.
TEST_F(PresetMetaEdit, TheEngineShowsTheCurrentPresetsTags)
{
    giveTags(tagged, {tag("Hall", "Big"), tag("Features", "Mono")});
    makeCurrent(tagged, "Tagged");
    editor.recorder->take();
    captureLog([&] { list->setPresetTag(tagged, tag("Character", "Cold"), 0); });
    EXPECT_EQ(editor.text("MetaCha"), "");
    EXPECT_TRUE(editor.recorder->take().empty());

    captureLog([&] { list->setPresetTag(tagged, tag("Character", "Warm"), 2); });
    EXPECT_EQ(editor.text("MetaCha"), "Warm");
    const auto heard = editor.recorder->take();
    EXPECT_NE(std::find(heard.begin(), heard.end(), "70 0 Presets"), heard.end());

    captureLog([&] { list->setPresetTag(tagged, tag("Room", "Wood"), 2); });
    EXPECT_EQ(editor.text("MetaCat"), "Hall:Big, Room:Wood");
    captureLog([&] { list->sendFeaturesToAudioMan(); });
    EXPECT_EQ(editor.text("MetaF"), "Mono");
}

// The range goes from the native presets the database knows; others are not counted.
TEST_F(PresetMetaEdit, RemovingATagRangeCountsTheNativePresets)
{
    const fs::path bank = user / "Gen" / "Bank 03";
    std::vector<std::string> paths;
    for (const char* name : {"Folder 0/Preset 00003.qvp", "Folder 1/Preset 00053.qvp", "Folder 2/Preset 00103.qvp"})
        paths.push_back((bank / name).string());
    paths.push_back((user / "Tags" / "Other.fxp").string());
    paths.push_back((user / "Gen" / "Bank 00" / "Folder 0" / "Empty.qvp").string());  // no row
    const GS_Tags::TagGroup* character = impl().tagDescription.findGroupOfTag(tag("Character", "Warm"));
    ASSERT_NE(character, nullptr);

    for (const std::int32_t mode : {0, 1, 2}) {
        std::vector<std::string> headersBefore;
        for (std::size_t i = 0; i < 3; ++i) {
            giveTags(idOf(paths[i]), {tag("Character", "Warm"), tag("Character", "Wide"), tag("Hall", "Big")});
            headersBefore.push_back(gs::test::readFile(paths[i]));
        }
        makeCurrent(idOf(paths[0]), "Preset 00003");
        const std::int64_t counter = impl().changeCounter;
        std::int32_t count = 0;
        captureLog([&] { count = list->removeTagRange(paths, character->minTagID, character->maxTagID, mode); });
        EXPECT_EQ(count, 3) << mode;
        EXPECT_EQ(impl().changeCounter - counter, 1) << mode;
        for (std::size_t i = 0; i < 3; ++i) {
            EXPECT_EQ(tagsOf(idOf(paths[i])), Tags{"Hall:Big"}) << mode;
            const std::string header = headerOf(paths[i]);
            if (mode == 0) {
                EXPECT_EQ(gs::test::readFile(paths[i]), headersBefore[i]);
            } else {
                EXPECT_EQ(header.find("Character"), std::string::npos) << header;
                EXPECT_NE(header.find("Hall:Big"), std::string::npos) << header;
            }
        }
        EXPECT_EQ(editor.text("MetaCat"), mode == 2 ? "Hall:Big" : "") << mode;
    }
    impl().state = GS_Presets::Parsing;
    std::int32_t count = -1;
    captureLog([&] { count = list->removeTagRange(paths, 0, 99999, 0); });
    EXPECT_EQ(count, 0);
}

// --- authors and banks -----------------------------------------------------------------------------

// A folder is walked to its depths; native presets get the value in header and row, others keep
// theirs; marks stay. A value another preset already has is asked about first.
TEST_F(PresetMetaEdit, AnAuthorForAFolderAsksWhenTheNameIsTaken)
{
    const fs::path bank = user / "Gen" / "Bank 07";
    const std::vector<fs::path> natives = nativeBelow(bank);
    ASSERT_EQ(natives.size(), 2u);
    const std::int64_t host = idOf(bank / "Folder 0" / "Host 00007.fxp");
    const std::string hostAuthor = field(host, GS_PresetMetaDataType::Author);
    const std::int64_t marked = idOf(natives[0]);
    captureLog([&] { impl().setFavourite(marked, 3); });

    const struct {
        const char* answer;
        bool result;
    } answers[] = {{"Cancel", false}, {"Add", true}};
    for (const auto& a : answers) {
        gs::test::AlertResponderGuard alerts(gs::test::pressButtonTitled(a.answer));
        bool result = !a.result;
        captureLog([&] { result = list->setMetaDataForPaths(1, {bank.string()}, "Ada", false); });
        EXPECT_EQ(result, a.result) << a.answer;
        ASSERT_EQ(alerts.seen.size(), 1u) << a.answer;
        EXPECT_EQ(alerts.seen[0].message, "A Author named 'Ada' already exists.");
        EXPECT_EQ(alerts.seen[0].informative, "What to do?");
        ASSERT_EQ(alerts.seen[0].buttons.size(), 2u);
        EXPECT_EQ(alerts.seen[0].buttons[0].title, "Cancel");
        EXPECT_EQ(alerts.seen[0].buttons[1].title, "Add");
        for (const fs::path& path : natives) {
            EXPECT_EQ(field(idOf(path), GS_PresetMetaDataType::Author) == "Ada", a.result) << a.answer << " " << path;
            if (a.result) {
                EXPECT_NE(headerOf(path).find("Author:\n'Ada'"), std::string::npos) << path;
            }
        }
    }
    EXPECT_EQ(field(host, GS_PresetMetaDataType::Author), hostAuthor);
    EXPECT_EQ(impl().getFavourite(marked), 3);

    // A name no preset carries asks nothing; the counter moves once for the whole folder.
    gs::test::AlertResponderGuard alerts(gs::test::pressButtonTitled("Cancel"));
    const std::int64_t counter = impl().changeCounter;
    bool result = false;
    captureLog([&] { result = list->setMetaDataForPaths(1, {bank.string()}, "Nobody Yet", false); });
    EXPECT_TRUE(result);
    EXPECT_TRUE(alerts.seen.empty());
    EXPECT_EQ(impl().changeCounter - counter, 1);
    for (const fs::path& path : natives) EXPECT_EQ(field(idOf(path), GS_PresetMetaDataType::Author), "Nobody Yet");
}

// The bank follows into the engine for the current preset; other kinds and a database not
// ready change nothing.
TEST_F(PresetMetaEdit, ABankReachesTheEngineAndOnlyKnownKindsAreWritten)
{
    makeCurrent(tagged, "Tagged");
    bool result = false;
    captureLog([&] { result = list->setMetaDataForPaths(7, {(user / "Tags").string()}, "Bank Z", true); });
    EXPECT_TRUE(result);
    EXPECT_EQ(field(tagged, GS_PresetMetaDataType::Bank), "Bank Z");
    EXPECT_EQ(editor.text("MetaB"), "Bank Z");
    EXPECT_NE(headerOf(user / "Tags" / "Tagged.qvp").find("Bank:\n'Bank Z'"), std::string::npos);

    captureLog([&] { result = list->setMetaDataForPaths(2, {(user / "Tags").string()}, "text", true); });
    EXPECT_FALSE(result);
    impl().state = GS_Presets::Scanning;
    captureLog([&] { result = list->setMetaDataForPaths(7, {(user / "Tags").string()}, "Bank Y", true); });
    EXPECT_FALSE(result);
    EXPECT_EQ(field(tagged, GS_PresetMetaDataType::Bank), "Bank Z");
}

// --- favourite marks -------------------------------------------------------------------------------

// Every preset below a folder, of any format and at any depth, gets the mark in one go; shown
// rows carry it at once; -1 takes it away.
TEST_F(PresetMetaEdit, AFolderOfPresetsIsMarkedInOneGo)
{
    const fs::path bank = user / "Gen" / "Bank 07";
    std::vector<std::int64_t> ids;
    for (const auto& entry : fs::recursive_directory_iterator(bank))
        if (const auto [id, found] = impl().findPresetIdForFile(entry.path().string()); found) ids.push_back(id);
    ASSERT_EQ(ids.size(), 4u);  // two native presets, two host presets
    captureLog([&] { list->setSelectedFolder(list->findFolder("/User/Gen/Bank 07/Folder 0"), false); });
    ASSERT_FALSE(list->getShownPresets().empty());

    for (const std::int32_t mark : {2, 5, -1}) {
        const std::int64_t counter = impl().changeCounter;
        std::int32_t count = 0;
        captureLog([&] { count = list->setFavouriteForPaths({bank.string()}, mark); });
        EXPECT_EQ(count, 4) << mark;
        EXPECT_EQ(impl().changeCounter - counter, 1) << mark;
        for (const std::int64_t id : ids) {
            const std::optional<std::int32_t> now = impl().getFavourite(id);
            if (mark == -1) {
                EXPECT_FALSE(now.has_value());
            } else {
                EXPECT_EQ(now, mark);
            }
        }
        for (const PresetListItem& row : list->getShownPresets()) EXPECT_EQ(row.getTag(), mark) << row.getName();
    }

    impl().state = GS_Presets::Scanning;
    std::int32_t count = -1;
    captureLog([&] { count = list->setFavouriteForPaths({bank.string()}, 1); });
    EXPECT_EQ(count, 0);
    EXPECT_FALSE(impl().getFavourite(ids[0]).has_value());
}

// A link back to an ancestor, the same folder given twice and a folder deeper than the walk's
// limit: every preset is marked once and the walk ends.
TEST_F(PresetMetaEdit, WalksEnterEachFolderOnceAndStopAtTheDepthLimit)
{
    const fs::path loop = user / "Loop";
    fs::create_directories(loop / "Inner");
    fs::copy_file(user / "Tags" / "Tagged.qvp", loop / "A.qvp");
    fs::copy_file(user / "Tags" / "Tagged.qvp", loop / "Inner" / "B.qvp");
    fs::create_directory_symlink("..", loop / "Inner" / "Back");
    fs::create_directory_symlink(loop / "Inner", loop / "Twin");
    fs::path deep = user / "Deep";
    for (int level = 0; level < kMaxFolderDepth + 2; ++level) deep /= "d";
    fs::create_directories(deep);
    fs::copy_file(user / "Tags" / "Tagged.qvp", deep / "Bottom.qvp");
    fs::copy_file(user / "Tags" / "Tagged.qvp", user / "Deep" / "Top.qvp");
    captureLog([&] {
        for (const fs::path& path : {loop / "A.qvp", loop / "Inner" / "B.qvp", deep / "Bottom.qvp", user / "Deep" / "Top.qvp"})
            impl().insertPresetFromPath(path.string(), 0, false);
    });

    std::int32_t count = 0;
    captureLog([&] { count = list->setFavouriteForPaths({loop.string(), (loop / "Inner").string()}, 1); });
    EXPECT_EQ(count, 2);
    std::string log = captureLog([&] { count = list->setFavouriteForPaths({(user / "Deep").string()}, 2); });
    EXPECT_EQ(count, 1);
    EXPECT_NE(log.find("lies too deep"), std::string::npos) << log;
    EXPECT_FALSE(impl().getFavourite(idOf(deep / "Bottom.qvp")).has_value());

    bool result = false;
    captureLog([&] { result = list->setMetaDataForPaths(1, {loop.string()}, "Looped", true); });
    EXPECT_TRUE(result);
    EXPECT_EQ(field(idOf(loop / "A.qvp"), GS_PresetMetaDataType::Author), "Looped");
    EXPECT_EQ(field(idOf(loop / "Inner" / "B.qvp"), GS_PresetMetaDataType::Author), "Looped");
}

// --- consolidation ---------------------------------------------------------------------------------

// A folder and its own sub-folder: each native preset is written once, from its row.
TEST_F(PresetMetaEdit, ConsolidationWritesEachNativePresetOnceFromItsRow)
{
    const fs::path bank = user / "Gen" / "Bank 07";
    const std::vector<fs::path> natives = nativeBelow(bank);
    for (const fs::path& path : natives) impl().setPresetField(idOf(path), GS_PresetMetaDataType::Author, "From Row");
    PresetFolder* top = list->findFolder("/User/Gen/Bank 07");
    PresetFolder* sub = list->findFolder("/User/Gen/Bank 07/Folder 1");
    ASSERT_NE(top, nullptr);
    ASSERT_NE(sub, nullptr);
    const std::string log = captureLog([&] { list->consolidatePresets({top, sub}); });
    EXPECT_NE(log.find("Starting to consolidate presets..."), std::string::npos) << log;
    EXPECT_NE(log.find("Found 2 presets to consolidate in "), std::string::npos) << log;
    EXPECT_NE(log.find("Finished consolidating in "), std::string::npos) << log;
    for (const fs::path& path : natives) EXPECT_NE(headerOf(path).find("Author:\n'From Row'"), std::string::npos) << path;
    // Host presets keep their bytes.
    EXPECT_EQ(gs::test::readFile(bank / "Folder 0" / "Host 00007.fxp"), "CcnK....FPCh#GS=Quorivane\n#cm=main\n");

    impl().state = GS_Presets::Scanning;
    EXPECT_EQ(captureLog([&] { list->consolidatePresets({top}); }).find("Starting"), std::string::npos);
}

}  // namespace
