// The preset tagger over a real preset list and a ready database with the generated tag groups
// ("Categories" of four sub-groups with their own tag and two more, "Features", the pairs of
// "Character"): the group its port chooses, the cell geometry, clicks stored in the database,
// the preset's header and the engine's text, the pair and sub-group rules, the refused eleventh
// category tag, message kTaggerVisible and painting without allocating.
#include "tests/GS_View/Controls/presets/PresetViewFixture.h"

#include "GS_View/Controls/presets/GS_View_PresetTagger.h"
#include "GS_View/GS_ViewMan.h"
#include "presets/GS_MetaData.h"
#include "tests/support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <set>

namespace {

namespace fs = std::filesystem;
using gs::test::captureLog;
using gs::test::PresetViewSandbox;

class PresetTaggerTest : public testing::Test {
protected:
    // A tagger bound to the engine's `parameter` text, the current preset "/User/Pads/P000" with
    // its presetID.
    GS_View_PresetTagger* tagger(const char* parameter, const GS_Rect& bounds = {0, 0, 200, 100})
    {
        if (presetID == 0) {
            box.presets("/User/Pads", 2);
            box.show("/User/Pads");
            presetID = box.list->getShownPresets()[0].getPresetID();
        }
        captureLog([&] { box.list->setCurrentPreset("P000", ".qvp", presetID, true); });
        GS_View_PresetTagger* view = box.place<GS_View_PresetTagger>(bounds);
        captureLog([&] { view->connectParameter("meta text", "PCore", parameter, nullptr); });
        return view;
    }
    // The first-column entry named `name`; -1 when none.
    static std::int32_t entryNamed(GS_View_PresetTagger* view, const std::string& name)
    {
        for (std::int32_t i = 0; i < view->entryCount(); ++i)
            if (view->getEntryName(i) == name) return i;
        return -1;
    }
    void clickAt(GS_View_PresetTagger* view, const GS_Rect& cell)
    {
        vec2 point{cell.x + cell.width / 2, cell.y + cell.height / 2};
        captureLog([&] { view->mouseDown(&point, 0); });
    }
    void clickEntry(GS_View_PresetTagger* view, const std::string& name)
    {
        const std::int32_t i = entryNamed(view, name);
        ASSERT_GE(i, 0) << name;
        clickAt(view, view->cellRect(i, view->entryCount()));
    }
    // The names of the preset's tags in the database.
    std::set<std::string> storedTags()
    {
        std::set<std::string> names;
        const auto meta = box.database->impl->loadMetaData(presetID);
        for (const auto& [group, ids] : meta->tagsByGroup)
            for (std::int64_t id : ids) names.insert(box.database->impl->tagDescription.getTagName(id, 0));
        return names;
    }
    std::int64_t tagID(const std::string& name) const
    {
        for (const auto& group : box.database->impl->tagDescription.groups)
            for (const auto& tag : group->tags)
                if (tag.name == name) return tag.tagID;
        ADD_FAILURE() << "no tag " << name;
        return -1;
    }

    PresetViewSandbox box;
    std::int64_t presetID = 0;
};

// The port's parameter chooses the group; a group of sub-groups with several tags each shows
// them in two columns, its rows grown to hold them; a group of pairs and a plain group in one.
TEST_F(PresetTaggerTest, ThePortChoosesTheGroup)
{
    const struct {
        const char* parameter;
        const char* group;
        bool twoColumn;
        std::vector<std::string> entries;
    } cases[] = {
        {"MetaCat", "Categories", true, {"Hall", "Room", "Plate", "Space"}},
        {"MetaF", "Features", false, {"Mono", "Stereo", "Modulated"}},
        {"MetaCha", "Character", false, {"Warm", "Cold", "Wide", "Close"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.parameter);
        GS_View_PresetTagger* view = tagger(c.parameter);
        EXPECT_EQ(view->getGroupName(), c.group);
        EXPECT_EQ(view->isTwoColumn(), c.twoColumn);
        std::vector<std::string> entries;
        for (std::int32_t i = 0; i < view->entryCount(); ++i) entries.push_back(view->getEntryName(i));
        EXPECT_EQ(entries, c.entries);
        EXPECT_EQ(view->getRows(), 10);
    }
    GS_View_PresetTagger* view = tagger("MetaF");
    captureLog([&] { view->setTagGroup("No such group"); });
    EXPECT_TRUE(view->getGroupName().empty());
    EXPECT_EQ(view->entryCount(), 0);
}

// Cells: R rows per column, (n div R) + 1 columns; pairs side by side; two columns with the
// arrow's gap between them; edges on multiples of 1/20.
TEST_F(PresetTaggerTest, CellGeometry)
{
    GS_View_PresetTagger* features = tagger("MetaF", {10.07f, 0, 200, 100});
    const struct {
        std::int32_t index, count;
        GS_Rect cell;
    } plain[] = {
        {0, 3, {10.05f, 0, 200, 10}},    // one column
        {9, 10, {10.05f, 90, 100, 10}},  // ten entries: two columns, the tenth at the bottom of the first
        {10, 11, {110.05f, 0, 100, 10}},  // the eleventh at the top of the second
    };
    for (const auto& c : plain) {
        SCOPED_TRACE(c.index);
        gs::test::expectRect(features->cellRect(c.index, c.count), c.cell);
    }
    GS_View_PresetTagger* pairs = tagger("MetaCha");
    gs::test::expectRect(pairs->cellRect(0, 4), {0, 0, 100, 10});
    gs::test::expectRect(pairs->cellRect(1, 4), {100, 0, 100, 10});
    gs::test::expectRect(pairs->cellRect(2, 4), {0, 10, 100, 10});
    GS_View_PresetTagger* categories = tagger("MetaCat");
    gs::test::expectRect(categories->cellRect(1, 4), {0, 10, 90, 10});
    gs::test::expectRect(categories->secondColumnRect(0), {110, 0, 90, 10});
    // "Rows" outside 5..20 counts as its nearest limit.
    categories->setRows(50);
    gs::test::expectRect(categories->cellRect(1, 4), {0, 5, 90, 5});
}

// A click switches the tag for the current preset in the database, the engine's text and the
// file's header; a second click switches it off. In a group of pairs the partner goes.
TEST_F(PresetTaggerTest, ClicksStoreAndPublishTheTag)
{
    GS_View_PresetTagger* view = tagger("MetaF");
    clickEntry(view, "Stereo");
    EXPECT_EQ(storedTags(), (std::set<std::string>{"Stereo"}));
    EXPECT_NE(box.editor->text("MetaF").find("Stereo"), std::string::npos) << box.editor->text("MetaF");
    std::ifstream file(box.directoryOf("/User/Pads") / "P000.qvp");
    const std::string header((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    EXPECT_NE(header.find("Stereo"), std::string::npos);
    EXPECT_EQ(view->getTagList(), (std::vector<std::int64_t>{tagID("Stereo")}));
    clickEntry(view, "Stereo");
    EXPECT_TRUE(storedTags().empty());
    EXPECT_TRUE(view->getTagList().empty());

    GS_View_PresetTagger* pairs = tagger("MetaCha");
    clickEntry(pairs, "Warm");
    clickEntry(pairs, "Cold");
    EXPECT_EQ(storedTags(), (std::set<std::string>{"Cold"}));
    clickEntry(pairs, "Wide");
    EXPECT_EQ(storedTags(), (std::set<std::string>{"Cold", "Wide"}));
    // The engine's text of two tags ("Character:Cold, Character:Wide") comes back whole.
    const std::string text = box.editor->text("MetaCha");
    captureLog([&] { pairs->setParameterValue(0, text.c_str()); });
    EXPECT_EQ(pairs->getTagList(), (std::vector<std::int64_t>{tagID("Cold"), tagID("Wide")})) << text;
}

// Two columns: a click on a sub-group that is not expanded only expands it; on the expanded one
// it sets its own tag; a tag of the second column replaces the sub-group's own tag, and taking
// the last one away sets the own tag again. Without a presetID only the cells change.
TEST_F(PresetTaggerTest, SubGroupRulesInTwoColumns)
{
    GS_View_PresetTagger* view = tagger("MetaCat");
    clickEntry(view, "Room");
    EXPECT_EQ(view->getExpanded(), entryNamed(view, "Room"));
    EXPECT_TRUE(storedTags().empty());
    clickEntry(view, "Room");
    EXPECT_EQ(storedTags(), (std::set<std::string>{"Room"}));
    clickAt(view, view->secondColumnRect(0));  // "Small"
    EXPECT_EQ(storedTags(), (std::set<std::string>{"Small"}));
    clickAt(view, view->secondColumnRect(1));  // "Wood"
    EXPECT_EQ(storedTags(), (std::set<std::string>{"Small", "Wood"}));
    clickAt(view, view->secondColumnRect(0));
    clickAt(view, view->secondColumnRect(1));
    EXPECT_EQ(storedTags(), (std::set<std::string>{"Room"}));
    clickAt(view, view->secondColumnRect(0));
    clickEntry(view, "Room");  // the expanded group with a tag set: cleared
    EXPECT_TRUE(storedTags().empty());

    captureLog([&] { box.list->setCurrentPreset("P001", ".qvp", 0, false); });
    clickEntry(view, "Room");
    EXPECT_EQ(view->getTagList(), (std::vector<std::int64_t>{tagID("Room")}));
    EXPECT_TRUE(storedTags().empty());
}

// The database refuses an eleventh category tag: the box says so and the tagger's list stays as
// it was.
TEST_F(PresetTaggerTest, RefusedEleventhCategoryTag)
{
    GS_View_PresetTagger* view = tagger("MetaCat");
    captureLog([&] {
        for (const char* name : {"Hall", "Big", "Dark", "Room", "Small", "Wood", "Plate", "Bright", "Metal", "Space"})
            box.database->impl->addTag(presetID, tagID(name));
        box.list->sendCategoriesToAudioMan();
    });
    const std::string text = box.editor->text("MetaCat");
    captureLog([&] { view->setParameterValue(0, text.c_str()); });
    ASSERT_EQ(view->getTagList().size(), 10u) << text;
    box.editor->viewMan->takeBoxes();
    clickEntry(view, "Space");  // expands Space
    clickAt(view, view->secondColumnRect(0));  // "Endless" replaces Space: still ten
    ASSERT_EQ(storedTags().count("Endless"), 1u);
    const std::vector<std::int64_t> before = view->getTagList();
    clickAt(view, view->secondColumnRect(1));  // "Shimmer" would be the eleventh
    EXPECT_EQ(view->getTagList(), before);
    EXPECT_EQ(storedTags().count("Shimmer"), 0u);
    EXPECT_EQ(box.editor->viewMan->takeBoxes(),
              (std::vector<std::string>{"Tag could not be set. | Preset exceeded maximum number of category tags."}));
}

// Showing or hiding a two-column tagger sends message kTaggerVisible with the visibility; a one-column
// tagger sends nothing.
TEST_F(PresetTaggerTest, TwoColumnTaggerAnnouncesItsVisibility)
{
    GS_View_PresetTagger* categories = tagger("MetaCat");
    box.heard();
    captureLog([&] {
        categories->setVisible(false, GS_ViewControl::kAllLayers, false);
        categories->setVisible(true, GS_ViewControl::kAllLayers, false);
    });
    std::vector<std::string> heard;
    for (const std::string& line : box.heard())
        if (line.rfind("195 ", 0) == 0) heard.push_back(line.substr(0, 5));
    EXPECT_EQ(heard, (std::vector<std::string>{"195 0", "195 1"}));
    GS_View_PresetTagger* features = tagger("MetaF");
    box.heard();
    captureLog([&] { features->setVisible(false, GS_ViewControl::kAllLayers, false); });
    for (const std::string& line : box.heard()) EXPECT_NE(line.rfind("195 ", 0), 0u) << line;
}

// Painting a tagger with tags set, in both modes, allocates nothing after the first paint.
TEST_F(PresetTaggerTest, PaintsWithoutAllocating)
{
    auto pixels = gs::test::makeContext(200, 100);
    ASSERT_EQ(gs::test::allocationsDuring([] { gs::test::allocateOnce(); }), 1);
    for (const char* parameter : {"MetaCat", "MetaF"}) {
        SCOPED_TRACE(parameter);
        GS_View_PresetTagger* view = tagger(parameter);
        clickEntry(view, view->getEntryName(1));
        clickEntry(view, view->getEntryName(1));
        captureLog([&] { view->draw(pixels.get()); });
        EXPECT_EQ(gs::test::allocationsDuring([&] { view->draw(pixels.get()); }), 0);
    }
}

}  // namespace
