// The preset browser frame over the "Presets" list and its ready database, with its pieces
// placed by name: the column layout, the search states (own, adopted, none) as messages, text
// and tag clicks move between them, the search history's rows, the display path and its menu,
// the indicator, the view menu, the restore point and the progress repaint.
#include "tests/GS_View/Controls/presets/PresetViewFixture.h"

#include "GS_Files/GS_PresetFolderKinds.h"
#include "GS_View/Controls/knobs_buttons/GS_View_Button.h"
#include "GS_View/Controls/text/GS_View_Label.h"
#include "GS_View/Controls/presets/GS_View_PresetBrowser.h"
#include "GS_View/Controls/presets/GS_View_PresetInspector.h"
#include "GS_View/Controls/knobs_buttons/GS_StateButton.h"
#include "GS_View/Controls/presets/GS_View_TagFilter.h"
#include "GS_View/Controls/text/GS_View_TextInput.h"
#include "GlimmersetFrame/GS_Messages.h"
#include "GS_View/GS_ViewMan.h"
#include "presets/GS_PresetDatabase.h"
#include "presets/GS_SearchLists.h"
#include "tests/support/AllocationCounter.h"

#include <gtest/gtest.h>

namespace {

using gs::test::captureLog;
using gs::test::PresetViewSandbox;
using Ids = std::vector<std::int64_t>;

class PresetBrowserTest : public testing::Test {
protected:
    PresetBrowserTest()
    {
        box.editor->viewMan->lentContext = &canvas;
        captureLog([&] {
            box.database->impl->searchHistory = std::make_shared<GS_Presets::SearchHistory>(*box.database, 10);
            box.database->impl->searchHistory->createTable();
            addBrowserFolders(*box.list, *box.database);
        });
        browser = box.place<GS_View_PresetBrowser>({0, 0, 600, 203});
        browser->columns = 4;
        browser->spacing = 4;
        browser->marginH = 2;
        browser->marginV = 2;
        auto* first = add<GS_Layout::Stack>(browser, "_PresetManagerStack", {0, 0, 10, 10});
        auto* managerFrame = add<GS_Layout::Stack>(first, "_PresetManagerFrameStack", {0, 0, 10, 10});
        add<GS_View_PresetManager>(managerFrame, "_PresetManagerView", {0, 0, 140, 100});
        auto* filterFrame = add<GS_Layout::Stack>(first, "_TagFilterFrameStack", {0, 0, 10, 10});
        add<GS_View_TagFilter>(filterFrame, "_TagFilterView", {0, 0, 140, 150});
        auto* pathRow = add<GS_Layout::Stack>(first, "_DisplayRootStack", {0, 0, 10, 10});
        add<GS_View_Label>(pathRow, "_DisplayPathLabel", {300, 180, 100, 16});
        auto* second = add<GS_Layout::Stack>(browser, "_PresetSelectorStack", {0, 0, 10, 10});
        add<GS_View_PresetSelector>(second, "_PresetSelectorView", {0, 0, 100, 100});
        add<GS_Layout::Stack>(browser, "_PresetInspectorStack", {0, 0, 10, 10});
        for (const char* name : {"_DirectoryButton", "_SearchButton", "_ViewMenuButtonPS", "_ViewMenuButtonPI",
                                 "_ShowJunkButton", "_ShowTagInspectorButton", "_RestoreButton"})
            add<GS_View_Button>(browser, name, {0, 0, 20, 10});
        add<GS_View_Label>(browser, "_RestoreLabel", {0, 0, 50, 10});
        add<GS_View_TextInput>(browser, "_SearchTextInput", {0, 0, 80, 16});
        add<GS_StateButton::Control>(browser, "_DatabaseUpdateIndicator", {0, 0, 100, 16});
        captureLog([&] {
            browser->setVisible(true, GS_ViewControl::kAllLayers, false);
            filter()->receiveMessage(nullptr, GS_Message::kViewInitialized, 0, nullptr);
            browser->receiveMessage(nullptr, GS_Message::kViewInitialized, 0, nullptr);
        });
    }
    ~PresetBrowserTest() override { box.editor->viewMan->lentContext = nullptr; }

    template <typename T>
    T* add(GS_ViewControl* parent, const char* name, GS_Rect rect)
    {
        T* made = nullptr;
        captureLog([&] {
            made = static_cast<T*>(T::create(box.editor->viewMan.get(), &rect));
            made->setName(name);
            parent->addChildControl(made, GS_ViewControl::kAllLayers, false);
        });
        return made;
    }
    template <typename T>
    T* find(const char* name) const
    {
        return dynamic_cast<T*>(findChildByName(browser, name));
    }
    GS_View_TagFilter* filter() const { return find<GS_View_TagFilter>("_TagFilterView"); }
    GS_View_TextInput* field() const { return find<GS_View_TextInput>("_SearchTextInput"); }
    void send(GS_Message message, std::int32_t value = 0, const char* data = "Presets")
    {
        captureLog([&] { browser->receiveMessage(nullptr, message, value, const_cast<char*>(data)); });
    }
    // Types `text` into the search field and ends the entry as the view manager does.
    void type(const char* text, bool cancelled = false)
    {
        captureLog([&] {
            field()->setText(text);
            field()->receiveMessage(nullptr, GS_Message::kTextInputEnded, cancelled ? 1 : 0, nullptr);
        });
    }
    // The search history as its table holds it: (search text, included tags) of each row.
    std::vector<std::pair<std::string, Ids>> historyRows()
    {
        // A reader of its own, so that the list's items stay the objects the views share.
        GS_Presets::SearchHistory history(*box.database, 10);
        captureLog([&] { history.load(); });
        std::vector<std::pair<std::string, Ids>> rows;
        for (const auto& item : history.getItems()) rows.emplace_back(item->searchString, item->tagsIncluded);
        return rows;
    }
    const GS_Presets::SearchItem* selectedSearch() const
    {
        auto* folder = dynamic_cast<PresetSearchItemFolder*>(box.list->findFolder(box.list->getSelectedFolderPath()));
        return folder != nullptr ? folder->getSearchItem().get() : nullptr;
    }
    std::int64_t tagOf(const char* groupName, const char* tagName) const
    {
        for (const auto& g : box.database->impl->tagDescription.groups)
            if (g->name == groupName)
                for (const GS_Tags::Tag& t : g->tags)
                    if (t.name == tagName) return t.tagID;
        return -1;
    }
    void layout()
    {
        captureLog([&] { browser->draw(nullptr); });
    }

    PresetViewSandbox box;
    gs::test::RecordingContext canvas;
    GS_View_PresetBrowser* browser = nullptr;
};

// The column weights by "columns" and the info column, and where they put the stacks: width
// 600, spacing 4, margins 2, height 203 (a column area of 12 grid rows plus the margins).
TEST_F(PresetBrowserTest, ColumnsByWeight)
{
    struct Case {
        const char* why;
        std::int32_t columns;
        bool info;
        std::array<float, 3> x, width;
        std::array<bool, 3> shown;
    };
    const Case cases[] = {
        {"weights 1, 2, 1", 4, true, {2, 152, 452}, {146, 296, 146}, {true, true, true}},
        {"info off gives 1, 3, 0", 4, false, {2, 152, 0}, {146, 446, 0}, {true, true, false}},
        {"too few columns leave the list inactive", 2, true, {2, 0, 0}, {0, 0, 0}, {true, false, true}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        captureLog([&] {
            box.editor->viewMan->setPreference(kPresetBrowserGroup, "ShowPresetInspector", c.info ? "YES" : "NO", 0, 1,
                                               false);
        });
        browser->columns = c.columns;
        captureLog([&] { browser->updateColumns(); });
        EXPECT_TRUE(browser->isLayoutPending());
        layout();
        EXPECT_FALSE(browser->isLayoutPending());
        const char* names[] = {"_PresetManagerStack", "_PresetSelectorStack", "_PresetInspectorStack"};
        for (int i = 0; i < 3; ++i) {
            auto* stack = find<GS_Layout::Stack>(names[i]);
            EXPECT_EQ(stack->isShown(), c.shown[i]) << names[i];
            if (!c.shown[i] || c.width[i] == 0) continue;
            EXPECT_FLOAT_EQ(stack->placementBounds().x, c.x[i]) << names[i];
            EXPECT_FLOAT_EQ(stack->placementBounds().width, c.width[i]) << names[i];
            EXPECT_FLOAT_EQ(stack->placementBounds().y, 2) << names[i];
            EXPECT_FLOAT_EQ(stack->placementBounds().height, 196 - 4) << names[i];
        }
        EXPECT_EQ(find<GS_View_Button>("_ViewMenuButtonPS")->isVisible(false), !c.info);
        EXPECT_EQ(find<GS_View_Button>("_ViewMenuButtonPI")->isVisible(false), c.info);
    }
}

// One session through the three search states, checked in the history's rows.
TEST_F(PresetBrowserTest, SearchStates)
{
    EXPECT_TRUE(browser->isDirectoryMode());
    EXPECT_EQ(find<GS_View_Button>("_DirectoryButton")->getShownValue(), 1);

    // "SEARCH": an empty search of its own, selected in the list.
    send(GS_Message::kBrowserShowSearch);
    ASSERT_NE(browser->getCurrentSearch(), nullptr);
    EXPECT_TRUE(browser->isSearchMode());
    EXPECT_FALSE(browser->isSearchAdopted());
    EXPECT_TRUE(find<GS_Layout::Stack>("_TagFilterFrameStack")->isShown());
    EXPECT_FALSE(find<GS_Layout::Stack>("_PresetManagerFrameStack")->isShown());
    EXPECT_EQ(selectedSearch(), browser->getCurrentSearch().get());
    EXPECT_EQ(historyRows().size(), 1u);

    // Typing rewrites the same item.
    type("pad");
    EXPECT_EQ(historyRows(), (std::vector<std::pair<std::string, Ids>>{{"pad", {}}}));

    // A tag in the filter goes into the item.
    const std::int64_t mono = tagOf("Features", "Mono");
    GS_StateButton::Control* monoButton = nullptr;
    for (GS_ViewControl* c = findChildByName(filter(), "Features-LineFlow") != nullptr
                                 ? static_cast<GS_ViewControl*>(findChildByName(filter(), "Features-LineFlow"))->firstChildControl()
                                 : nullptr;
         c != nullptr; c = c->nextSiblingControl())
        if (auto* b = dynamic_cast<GS_StateButton::Control*>(c); b != nullptr && b->getLabel() == "Mono") monoButton = b;
    ASSERT_NE(monoButton, nullptr);
    vec2 point{1, 1};
    captureLog([&] { monoButton->mouseDown(&point, 0); });
    EXPECT_EQ(historyRows(), (std::vector<std::pair<std::string, Ids>>{{"pad", {mono}}}));

    // Selecting another folder in the list ends the search; selecting the search's folder again
    // adopts its item: the filter and the field show it once more.
    const auto own = browser->getCurrentSearch();
    const std::string searchFolder = box.list->getSelectedFolderPath();
    captureLog([&] { box.list->setSelectedFolder(box.list->findFolder("/User"), true); });
    EXPECT_EQ(browser->getCurrentSearch(), nullptr);
    EXPECT_TRUE(filter()->getTagList().empty());
    EXPECT_STREQ(field()->getText(), "");
    captureLog([&] { box.list->setSelectedFolder(box.list->findFolder(searchFolder), true); });
    EXPECT_EQ(browser->getCurrentSearch(), own);
    EXPECT_TRUE(browser->isSearchAdopted());
    EXPECT_EQ(filter()->getTagList(), Ids{mono});
    EXPECT_STREQ(field()->getText(), "pad");

    // The next change starts a new item.
    type("wide");
    EXPECT_FALSE(browser->isSearchAdopted());
    EXPECT_NE(browser->getCurrentSearch(), own);
    EXPECT_EQ(historyRows().size(), 2u);
    EXPECT_EQ(browser->getCurrentSearch()->searchString, "wide");

    // "DIRECTORY" keeps the search; message kSearchEnded ends it and clears the filter and the field.
    send(GS_Message::kBrowserShowDetails);
    EXPECT_TRUE(browser->isDirectoryMode());
    EXPECT_NE(browser->getCurrentSearch(), nullptr);
    send(GS_Message::kSearchEnded);
    EXPECT_EQ(browser->getCurrentSearch(), nullptr);
    EXPECT_TRUE(filter()->getTagList().empty());
    EXPECT_STREQ(field()->getText(), "");

    // 125 turns an adopted search into an own one: the next text rewrites it.
    captureLog([&] { box.list->setSelectedFolder(box.list->findFolder(searchFolder), true); });
    ASSERT_TRUE(browser->isSearchAdopted());
    send(GS_Message::kBrowserResetSearch);
    EXPECT_FALSE(browser->isSearchAdopted());
    const std::size_t rows = historyRows().size();
    type("hall");
    EXPECT_EQ(historyRows().size(), rows);
}

// A cancelled entry without a search starts none unless the filter has both tags and groups;
// an entry that is not cancelled starts one even in directory mode.
TEST_F(PresetBrowserTest, EntriesWithoutASearch)
{
    type("x", true);
    EXPECT_EQ(browser->getCurrentSearch(), nullptr);
    EXPECT_TRUE(historyRows().empty());
    type("strings");
    ASSERT_NE(browser->getCurrentSearch(), nullptr);
    EXPECT_TRUE(browser->isDirectoryMode());
    EXPECT_EQ(historyRows().size(), 1u);
}

// The indicator's text and state and the search field's state for each database message.
TEST_F(PresetBrowserTest, IndicatorFollowsTheDatabaseMessages)
{
    struct Case {
        GS_Message message;
        std::int32_t value;
        const char* text;
        std::int32_t state;
        bool fieldEnabled;
    };
    const Case cases[] = {
        {GS_Message::kDatabaseScanning, 2, "wait", 1, false}, {GS_Message::kDatabaseScanning, 0, "scan", 1, false},
        {GS_Message::kDatabaseScanning, 1, "scan", 1, false}, {GS_Message::kDatabaseScanning, 7, "scan", 1, false},
        {GS_Message::kDatabaseRefreshing, 0, "refresh", 1, false}, {GS_Message::kDatabaseReady, 0, "ready", 0, true},
    };
    auto* indicator = find<GS_StateButton::Control>("_DatabaseUpdateIndicator");
    EXPECT_EQ(indicator->getStateCount(), 2);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        send(c.message, c.value, nullptr);
        EXPECT_EQ(indicator->getLabel(), c.text);
        EXPECT_EQ(indicator->getCurrentState(), c.state);
        EXPECT_EQ(field()->isEnabled(), c.fieldEnabled);
    }
}

// The command buttons get their commands and captions; the small buttons keep the commands
// their script gave them and get short captions.
TEST_F(PresetBrowserTest, ButtonsGetTheirCaptions)
{
    auto* up = add<GS_View_Button>(find<GS_Layout::Stack>("_DisplayRootStack"), "_FolderUpButton", {0, 0, 20, 16});
    captureLog([&] { up->setProperty("ActionID", 1, "666F6C55"); });
    captureLog([&] { find<GS_View_Button>("_ShowJunkButton")->setProperty("ActionID", 1, "7467736A"); });
    send(GS_Message::kViewInitialized);
    struct Case {
        const char* name;
        const char* caption;
        const char command[5];
    };
    const Case cases[] = {
        {"_DirectoryButton", "DIRECTORY", "pbSD"}, {"_SearchButton", "SEARCH", "pbSS"},
        {"_RestoreButton", "RESTORE", "resP"},     {"_ShowJunkButton", "JUNK", "tgsj"},
        {"_ShowTagInspectorButton", "TAGS", ""},   {"_ViewMenuButtonPS", "VIEW", ""},
        {"_ViewMenuButtonPI", "VIEW", ""},         {"_FolderUpButton", "UP", "folU"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto* button = find<GS_View_Button>(c.name);
        ASSERT_NE(button, nullptr);
        EXPECT_STREQ(button->getOnText(), c.caption);
        std::uint32_t code = 0;
        for (int i = 0; c.command[i] != '\0'; ++i) code = (code << 8) | static_cast<unsigned char>(c.command[i]);
        EXPECT_EQ(button->getActionID(), code);
        EXPECT_FALSE(button->isPushOnly());
    }
    // Wired again, as every draw of the GUI editor does, the buttons that have their captions are
    // not repainted.
    auto* restore = find<GS_View_Button>("_RestoreButton");
    for (GS_View_Button* button : {up, restore}) button->setEditState(0);
    const std::int32_t before = up->getInvalidateCount() + restore->getInvalidateCount();
    send(GS_Message::kViewInitialized);
    EXPECT_EQ(up->getInvalidateCount() + restore->getInvalidateCount(), before);
}

// Where a piece was found is remembered only while the piece lives and until the next tick: a
// field deleted between two messages is never touched again, and one placed under the same
// name is found from the next tick on.
TEST_F(PresetBrowserTest, DeletedPiecesAreLookedUpAgain)
{
    send(GS_Message::kDatabaseScanning, 0, nullptr);
    EXPECT_FALSE(field()->isEnabled());
    GS_View_TextInput* old = field();
    captureLog([&] {
        old->detach();
        delete old;
    });
    send(GS_Message::kDatabaseReady, 0, nullptr);  // would enable the deleted field
    auto* replacement = add<GS_View_TextInput>(browser, "_SearchTextInput", {0, 0, 80, 16});
    captureLog([&] {
        replacement->setEnabled(false);
        browser->timer();
    });
    send(GS_Message::kDatabaseReady, 0, nullptr);
    EXPECT_TRUE(replacement->isEnabled());
}

// The path row and its menu: from the display root up to "/", in that order; "/" makes the root
// the display root and the path row inactive. A plain click selects the display root.
TEST_F(PresetBrowserTest, DisplayPathMenuAndClick)
{
    box.folderOnly("/User/Strings");
    captureLog([&] {
        box.list->rescanFolderTree();
        box.list->setDisplayRootFolder(box.list->findFolder("/User/Strings"), true);
    });
    auto* label = find<GS_View_Label>("_DisplayPathLabel");
    EXPECT_STREQ(label->getText(), "/User/Strings");
    EXPECT_TRUE(find<GS_Layout::Stack>("_DisplayRootStack")->isShown());

    box.editor->viewMan->menuAnswer = "/";
    vec2 at{310, 185};
    captureLog([&] { browser->mouseDown(&at, GS_Modifiers::kControl); });
    EXPECT_EQ(box.editor->viewMan->menuTitles, (std::vector<std::string>{"Strings", "User", "/"}));
    EXPECT_EQ(box.list->getDisplayRootPath(), "/");
    EXPECT_FALSE(find<GS_Layout::Stack>("_DisplayRootStack")->isShown());
    EXPECT_STREQ(label->getText(), "/");

    captureLog([&] { box.list->setSelectedFolder(box.list->findFolder("/User/Strings"), true); });
    captureLog([&] { browser->mouseDown(&at, 0); });
    EXPECT_EQ(box.list->getSelectedFolderPath(), "/");
    // Outside the label nothing happens.
    captureLog([&] { box.list->setSelectedFolder(box.list->findFolder("/User/Strings"), true); });
    vec2 outside{10, 10};
    captureLog([&] { browser->mouseDown(&outside, 0); });
    EXPECT_EQ(box.list->getSelectedFolderPath(), "/User/Strings");
}

// The view menu: "Show Preset Info" flips the preference; "Show Tags In Preset Info" is there
// with two tag groups or more and disabled while the info column is off.
TEST_F(PresetBrowserTest, ViewMenu)
{
    auto* button = find<GS_View_Button>("_ViewMenuButtonPI");
    box.editor->viewMan->menuAnswer = "";
    captureLog([&] { browser->performMenu(button, {1, 1}, 0); });
    EXPECT_EQ(box.editor->viewMan->menuTitles,
              (std::vector<std::string>{"Show Preset Info", "Show Tags In Preset Info"}));
    box.editor->viewMan->menuAnswer = "Show Preset Info";
    captureLog([&] { browser->performMenu(button, {1, 1}, 0); });
    EXPECT_FALSE(box.list->getPreferences().showPresetInspector.value);
    EXPECT_STREQ(box.editor->viewMan->getPreference(kPresetBrowserGroup, "ShowPresetInspector", 0), "NO");
    EXPECT_TRUE(find<GS_View_Button>("_ViewMenuButtonPS")->isVisible(false));
    // Disabled now: choosing it changes nothing.
    const bool tags = box.list->getPreferences().showTagInspector.value;
    box.editor->viewMan->menuAnswer = "Show Tags In Preset Info";
    captureLog([&] { browser->performMenu(button, {1, 1}, 0); });
    EXPECT_EQ(box.list->getPreferences().showTagInspector.value, tags);
}

// Becoming visible records the restore point once; hiding drops it; 113 brings it back.
TEST_F(PresetBrowserTest, RestorePointFollowsVisibility)
{
    ASSERT_NE(box.list->getRestorePoint(), nullptr);
    captureLog([&] { browser->setVisible(false, GS_ViewControl::kAllLayers, false); });
    EXPECT_EQ(box.list->getRestorePoint(), nullptr);
    captureLog([&] { browser->setVisible(true, GS_ViewControl::kAllLayers, false); });
    EXPECT_NE(box.list->getRestorePoint(), nullptr);
    const auto* point = box.list->getRestorePoint();
    captureLog([&] { browser->setVisible(true, GS_ViewControl::kAllLayers, false); });
    EXPECT_EQ(box.list->getRestorePoint(), point);  // not recorded again
}

// The indicator repaints only when its progress bar moves by a whole pixel. The ticks look at
// the progress while a job shows and once after the list announced a state: a ready database's
// progress is left alone until the next scan is announced.
TEST_F(PresetBrowserTest, ProgressRepaintsByWholePixels)
{
    auto* indicator = find<GS_StateButton::Control>("_DatabaseUpdateIndicator");
    indicator->setEditState(0);
    struct Step {
        GS_Presets::DatabaseState announced;  // the state the list announces first; Closed: none
        float progress;
        bool repaint;
        bool ticking;  // the browser still takes part in the ticks afterwards
    };
    const Step steps[] = {
        {GS_Presets::Scanning, 0.0f, true, true}, {GS_Presets::Closed, 0.005f, false, true},
        {GS_Presets::Closed, 0.011f, true, true}, {GS_Presets::Closed, 0.0115f, false, true},
        {GS_Presets::Closed, 0.5f, true, true},
        {GS_Presets::Ready, 100.0f, true, false},   // the state's own repaint, and the bar once more
        {GS_Presets::Closed, 0.25f, false, false},  // no job: not looked at
        {GS_Presets::Scanning, 0.25f, true, true}, {GS_Presets::Closed, 0.75f, true, true},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.progress);
        if (s.announced != GS_Presets::Closed) box.setState(s.announced);
        box.database->impl->scanProgress = s.progress;
        const std::int32_t before = indicator->getInvalidateCount();
        captureLog([&] { browser->timer(); });
        EXPECT_EQ(indicator->getInvalidateCount() > before, s.repaint);
        EXPECT_EQ(browser->wantsTimer(), s.ticking);
    }
    EXPECT_FLOAT_EQ(browser->getProgressPixels(), 75);
}

// Once laid out, the frame, the tag filter (in search mode, with its rows) and an inspector
// paint without allocating.
TEST_F(PresetBrowserTest, PaintsWithoutAllocating)
{
    ASSERT_EQ(gs::test::allocationsDuring([] { gs::test::allocateOnce(); }), 1);
    auto* inspector = add<GS_View_PresetInspector>(find<GS_Layout::Stack>("_PresetInspectorStack"),
                                                   "_PresetInspectorView", {0, 0, 140, 150});
    captureLog([&] { inspector->receiveMessage(nullptr, GS_Message::kViewInitialized, 0, nullptr); });
    send(GS_Message::kBrowserShowSearch);
    captureLog([&] { filter()->updateLayout(); });
    browser->setEditState(0);
    auto pixels = gs::test::makeContext(600, 203);
    const GS_Rect all{0, 0, 600, 203};
    captureLog([&] { browser->paint(pixels.get(), all, true, false, false); });
    for (GS_ViewControl* view : {static_cast<GS_ViewControl*>(browser), static_cast<GS_ViewControl*>(filter()),
                                 static_cast<GS_ViewControl*>(inspector)}) {
        SCOPED_TRACE(view->getTypeName());
        EXPECT_EQ(gs::test::allocationsDuring([&] { view->draw(pixels.get()); }), 0);
    }
}

}  // namespace
