// The preset inspector over the "Presets" list and its ready database: the rows of a native
// preset, of several selected presets and of a preset the database does not know, the empty
// texts, the tag rows and their looks, the tag menu with its adding and its group sub-menus,
// and scrolling.
#include "tests/GS_View/Controls/presets/PresetViewFixture.h"

#include "GS_Files/GS_PresetFolderKinds.h"
#include "GS_View/Controls/text/GS_View_Label.h"
#include "GS_View/Controls/presets/GS_View_PresetInspector.h"
#include "GS_View/Controls/knobs_buttons/GS_StateButton.h"
#include "GlimmersetFrame/GS_Messages.h"
#include "GS_View/GS_ViewMan.h"
#include "presets/GS_MetaData.h"
#include "presets/GS_PresetDatabase.h"
#include "presets/GS_SearchLists.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

namespace {

using gs::test::captureLog;
using gs::test::PresetViewSandbox;

class PresetInspectorTest : public testing::Test {
protected:
    PresetInspectorTest()
    {
        box.editor->viewMan->lentContext = &canvas;
        box.presets("/User/Pads", 3);
        box.show("/User/Pads");
        inspector = box.place<GS_View_PresetInspector>({10, 20, 216, 300});
        inspector->setVisible(true, GS_ViewControl::kAllLayers, false);
        captureLog([&] { inspector->receiveMessage(nullptr, GS_Message::kViewInitialized, 0, nullptr); });
    }
    ~PresetInspectorTest() override { box.editor->viewMan->lentContext = nullptr; }

    // Loads row `i` of the shown folder and lets the layout pass refill the rows.
    void load(int i)
    {
        const PresetListItem item = box.list->getShownPresets().at(static_cast<std::size_t>(i));
        captureLog([&] { box.list->loadPreset(item); });
        pass();
    }
    void pass()
    {
        captureLog([&] { inspector->updateLayout(); });
    }
    std::vector<std::string> tagLabels(const char* group) const
    {
        std::vector<std::string> labels;
        auto* row = findChildByName(inspector, (std::string(group) + "-LineFlow").c_str());
        for (GS_ViewControl* c = row != nullptr ? static_cast<GS_ViewControl*>(row)->firstChildControl() : nullptr;
             c != nullptr; c = c->nextSiblingControl())
            if (auto* b = dynamic_cast<GS_StateButton::Control*>(c)) labels.push_back(b->getLabel());
        return labels;
    }
    std::int64_t tagOf(const char* groupName, const char* tagName) const
    {
        for (const auto& g : box.database->impl->tagDescription.groups)
            if (g->name == groupName)
                for (const GS_Tags::Tag& t : g->tags)
                    if (t.name == tagName) return t.tagID;
        return -1;
    }

    // A tag of any group, by its name.
    std::int64_t anyTag(const char* tagName) const
    {
        for (const auto& g : box.database->impl->tagDescription.groups)
            for (const GS_Tags::Tag& t : g->tags)
                if (t.name == tagName) return t.tagID;
        ADD_FAILURE() << "no tag " << tagName;
        return -1;
    }
    std::set<std::int64_t> storedTags(std::int64_t presetID) const
    {
        std::set<std::int64_t> tags;
        std::unique_ptr<GS_Presets::MetaData> meta;
        captureLog([&] { meta = box.database->impl->loadMetaData(presetID); });
        if (meta != nullptr)
            for (const auto& [group, ids] : meta->tagsByGroup) tags.insert(ids.begin(), ids.end());
        return tags;
    }
    // A context click on the row header of `group` choosing `entry` of the tag menu.
    void choose(const char* group, const char* entry)
    {
        box.editor->viewMan->menuAnswer = entry;
        captureLog([&] { inspector->performMenu(inspector->rowHeader(group), {1, 1}, GS_Modifiers::kControl); });
    }

    PresetViewSandbox box;
    gs::test::RecordingContext canvas;
    GS_View_PresetInspector* inspector = nullptr;
};

// The rows of a loaded native preset: its row's name and folder, author and bank from the
// engine, the texts sized by their lines, tag buttons on "Tag Background"; headers in capitals.
TEST_F(PresetInspectorTest, NativePresetRows)
{
    GS_Colour* tagBackground = box.colour("tagBack", 0x334455FF);
    inspector->setColour(tagBackground, GS_View_PresetInspector::kTagBackground);
    load(1);
    // The engine's meta texts as a loaded header leaves them; the inspector reads them again
    // when the preset changes.
    box.editor->setText("MetaA", "Ada");
    box.editor->setText("MetaB", "Halls");
    box.editor->setText("MetaD", "a long description that takes more than one line in this narrow column");
    box.editor->setText("MetaH", "");
    box.editor->setText("MetaF", "Stereo");
    captureLog([&] { inspector->receiveMessage(nullptr, GS_Message::kPresetChanged, 0, const_cast<char*>("Presets")); });
    pass();
    EXPECT_STREQ(inspector->getNameLabel()->getText(), "P001");
    EXPECT_STREQ(inspector->getPathLabel()->getText(), "/User/Pads");
    EXPECT_TRUE(inspector->isNativePreset());
    EXPECT_STREQ(inspector->getAuthorLabel()->getText(), "by Ada");
    EXPECT_STREQ(inspector->getBankLabel()->getText(), "in Halls");
    for (const char* title : {"Description", "Usage", "Categories", "Character"})
        EXPECT_NE(inspector->rowHeader(title), nullptr) << title;
    EXPECT_EQ(inspector->rowHeader("Description")->getText(), "DESCRIPTION");
    auto* description = dynamic_cast<GS_View_Label*>(inspector->rowHeader("Description")->firstChildControl());
    ASSERT_NE(description, nullptr);
    EXPECT_GT(description->getLines().size(), 1u);
    EXPECT_FLOAT_EQ(description->placementBounds().height, 16.0f * static_cast<float>(description->getLines().size()));
    auto* usage = dynamic_cast<GS_View_Label*>(inspector->rowHeader("Usage")->firstChildControl());
    EXPECT_FLOAT_EQ(usage->placementBounds().height, 0);
    EXPECT_EQ(tagLabels("Features"), std::vector<std::string>{"Stereo"});
    auto* stereo = dynamic_cast<GS_StateButton::Control*>(
        static_cast<GS_ViewControl*>(findChildByName(inspector, "Features-LineFlow"))->firstChildControl());
    ASSERT_NE(stereo, nullptr);
    EXPECT_EQ(stereo->getState(0)->colours[GS_StateButton::State::kFill], tagBackground);
    EXPECT_FLOAT_EQ(stereo->placementBounds().width, 2 * 2 + 60);
}

// What the name, path, author and bank rows show for each kind of current preset.
TEST_F(PresetInspectorTest, RowsByKindOfPreset)
{
    load(0);
    box.editor->setText("MetaA", "");
    box.editor->setText("MetaB", "");
    captureLog([&] { inspector->receiveMessage(nullptr, GS_Message::kPresetChanged, 0, const_cast<char*>("Presets")); });
    pass();
    EXPECT_STREQ(inspector->getAuthorLabel()->getText(), "by [no Author]");
    EXPECT_STREQ(inspector->getBankLabel()->getText(), "in [no Bank]");

    // Two selected presets.
    captureLog([&] { box.list->addToSelection(box.list->getShownPresets().at(2)); });
    captureLog([&] { inspector->receiveMessage(nullptr, GS_Message::kPresetSelectionChanged, 0, box.list); });
    pass();
    EXPECT_STREQ(inspector->getNameLabel()->getText(), "[Multiple Selection]");
    EXPECT_STREQ(inspector->getPathLabel()->getText(), "");
    EXPECT_FALSE(inspector->getAuthorLabel()->isVisible(false));
    EXPECT_FALSE(inspector->getBankLabel()->isVisible(false));

    // A preset the database does not know.
    captureLog([&] {
        box.list->clearSelection();
        box.list->setCurrentPreset("Elsewhere", ".qvp", 0, false);
    });
    pass();
    EXPECT_STREQ(inspector->getNameLabel()->getText(), "Elsewhere");
    EXPECT_STREQ(inspector->getPathLabel()->getText(), "[Loaded]");
    EXPECT_TRUE(inspector->getAuthorLabel()->isVisible(false));
}

// The tag menu: a group header offers no removal; choosing a tag adds it to the preset in the
// database; the categories' menu has one sub-menu per child group with the count of its tags.
TEST_F(PresetInspectorTest, TagMenuAddsTags)
{
    load(0);
    const std::int64_t id = box.list->getCurrentPresetID();
    ASSERT_TRUE(box.list->hasCurrentPresetID());
    box.editor->viewMan->menuAnswer = "Modulated";
    captureLog([&] { inspector->performMenu(inspector->rowHeader("Features"), {1, 1}, GS_Modifiers::kControl); });
    EXPECT_EQ(box.editor->viewMan->menuTitles,
              (std::vector<std::string>{"Create Search from Tags", "-", "Mono", "Stereo", "Modulated"}));
    const std::int64_t modulated = tagOf("Features", "Modulated");
    std::unique_ptr<GS_Presets::MetaData> meta = box.database->impl->loadMetaData(id);
    ASSERT_NE(meta, nullptr);
    bool found = false;
    for (const auto& [group, tags] : meta->tagsByGroup)
        found = found || std::find(tags.begin(), tags.end(), modulated) != tags.end();
    EXPECT_TRUE(found);

    box.editor->viewMan->menuAnswer = "";
    captureLog([&] { inspector->performMenu(inspector->rowHeader("Categories"), {1, 1}, GS_Modifiers::kControl); });
    const auto& entries = box.editor->viewMan->menuTitles;
    for (const char* sub : {"Hall (0)", "Room (0)", "Plate (0)", "Space (0)"})
        EXPECT_NE(std::find(entries.begin(), entries.end(), sub), entries.end()) << sub;
}

// "ShowTagInspector" shows and hides the Categories row alone; the Features and Character rows
// after it stay.
TEST_F(PresetInspectorTest, TagInspectorPreferenceHidesTheCategoriesRowAlone)
{
    load(0);
    ASSERT_TRUE(box.list->getPreferences().showTagInspector.value);
    for (const bool on : {false, true}) {
        SCOPED_TRACE(on);
        captureLog([&] {
            box.list->toggleShowTagInspector();
            inspector->receiveMessage(nullptr, GS_Message::kTagInspectorToggled, 0, nullptr);
        });
        EXPECT_EQ(inspector->rowHeader("Categories")->isVisible(false), on);
        EXPECT_TRUE(inspector->rowHeader("Features")->isVisible(false));
        EXPECT_TRUE(inspector->rowHeader("Character")->isVisible(false));
    }
}

// The eleventh category tag chosen in the tag menu is refused by the list: the box says so, the
// preset keeps its ten tags and the row shows them unchanged after the refresh.
TEST_F(PresetInspectorTest, TagMenuRefusesTheEleventhCategoryTag)
{
    load(0);
    const std::int64_t id = box.list->getCurrentPresetID();
    std::set<std::int64_t> ten;
    captureLog([&] {
        for (const char* name : {"Hall", "Big", "Dark", "Room", "Small", "Wood", "Plate", "Bright", "Metal", "Space"}) {
            ten.insert(anyTag(name));
            box.database->impl->addTag(id, anyTag(name));
        }
        box.list->sendCategoriesToAudioMan();
    });
    ASSERT_EQ(storedTags(id), ten);
    captureLog([&] { inspector->receiveMessage(nullptr, GS_Message::kPresetChanged, 0, const_cast<char*>("Presets")); });
    pass();
    const std::vector<std::string> shown = tagLabels("Categories");
    ASSERT_EQ(shown.size(), 10u) << box.editor->text("MetaCat");
    box.editor->viewMan->takeBoxes();

    // "Endless" takes the place of the group's own tag "Space": still ten.
    choose("Categories", "Endless");
    pass();
    ten.erase(anyTag("Space"));
    ten.insert(anyTag("Endless"));
    ASSERT_EQ(storedTags(id), ten);
    const std::vector<std::string> before = tagLabels("Categories");
    ASSERT_EQ(before.size(), 10u);
    EXPECT_TRUE(box.editor->viewMan->takeBoxes().empty());

    choose("Categories", "Shimmer");  // would be the eleventh
    ASSERT_NE(std::find(box.editor->viewMan->menuTitles.begin(), box.editor->viewMan->menuTitles.end(), "Shimmer"),
              box.editor->viewMan->menuTitles.end());
    pass();
    EXPECT_EQ(box.editor->viewMan->takeBoxes(),
              (std::vector<std::string>{"Tag could not be set. | Preset exceeded maximum number of category tags."}));
    EXPECT_EQ(storedTags(id), ten);
    EXPECT_EQ(tagLabels("Categories"), before);
}

// "Create Search from Tags" opens the tag group of the preset's first tags in the filters
// (message kShowTagGroup with the group and the list's short name), adds a search for all its tags to the
// history and selects that search's folder.
TEST_F(PresetInspectorTest, CreateSearchFromTags)
{
    captureLog([&] {
        box.database->impl->searchHistory = std::make_shared<GS_Presets::SearchHistory>(*box.database, 10);
        box.database->impl->searchHistory->createTable();
        addBrowserFolders(*box.list, *box.database);
    });
    load(0);
    const std::int64_t id = box.list->getCurrentPresetID();
    const std::int64_t big = tagOf("Hall", "Big");
    const std::int64_t stereo = tagOf("Features", "Stereo");
    ASSERT_NE(big, -1);
    captureLog([&] {
        box.database->impl->addTag(id, big);
        box.database->impl->addTag(id, stereo);
    });
    std::int64_t hall = -1;
    for (const auto& g : box.database->impl->tagDescription.groups)
        if (g->name == "Hall") hall = g->tagGroupID;
    box.heard();

    choose("Features", "Create Search from Tags");
    const std::vector<std::string> heard = box.heard();
    EXPECT_NE(std::find(heard.begin(), heard.end(), "196 " + std::to_string(hall) + " main"), heard.end())
        << ::testing::PrintToString(heard);
    auto* folder = dynamic_cast<PresetSearchItemFolder*>(box.list->findFolder(box.list->getSelectedFolderPath()));
    ASSERT_NE(folder, nullptr) << box.list->getSelectedFolderPath();
    ASSERT_NE(folder->getSearchItem(), nullptr);
    EXPECT_EQ(folder->getSearchItem()->tagsIncluded, (std::vector<std::int64_t>{big, stereo}));
    EXPECT_TRUE(folder->getSearchItem()->searchString.empty());
}

// Without a database ID the tag menu shows nothing, and still counts as handled.
TEST_F(PresetInspectorTest, NoMenuWithoutAPresetID)
{
    captureLog([&] { box.list->setCurrentPreset("Elsewhere", ".qvp", 0, false); });
    box.editor->viewMan->menuAnswer = "";
    box.editor->viewMan->menuTitles = {"untouched"};
    GS_View_MenuDelegate::Answer answer;
    captureLog([&] { answer = inspector->performMenu(inspector->rowHeader("Features"), {1, 1}, GS_Modifiers::kControl); });
    EXPECT_TRUE(answer.handled);
    EXPECT_EQ(box.editor->viewMan->menuTitles, std::vector<std::string>{"untouched"});
}

// The bar's geometry at message kViewInitialized: content 16 narrower, the track and the thumb area beside it.
TEST_F(PresetInspectorTest, ScrollBarGeometry)
{
    gs::test::expectRect(inspector->getScrollBar().trackRect, {212.5f, 22.5f, 11, 295});
    gs::test::expectRect(inspector->getScrollBar().viewRect, {210, 20, 16, 300});
}

}  // namespace
