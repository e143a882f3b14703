// The preferences pane over the view manager's real preference store: its width, the rows it
// builds from the store under the script's headers and names, the records it writes back, the
// drawing (hint, marks, "-select-", editor frames), the value menus and what a chosen value
// does, scrolling, and the overlay panes it hides while shown.
#include "GS_View/Controls/text/GS_View_Label.h"
#include "GS_View/Controls/tables/GS_View_PreferencesMenu.h"
#include "GS_View/GS_Menu.h"
#include "GS_View/GS_PreferencesView.h"
#include "GS_View/GS_ViewMan.h"
#include "GlimmersetFrame/GS_Parameter.h"
#include "GlimmersetFrame/GS_Preferences.h"
#include "tests/GS_View/ContextTestSupport.h"
#include "tests/GS_View/ScriptViewMan.h"
#include "tests/GS_View/ViewTestRig.h"
#include "tests/support/AllocationCounter.h"
#include "tests/support/EditorSandbox.h"
#include "tests/support/GS_TestSupport.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using gs::test::captureLog;

// Has "PCore"/"GFile", the text the skin choice goes to.
class SkinFileView : public gs::test::FakeView {
public:
    SkinFileView()
    {
        const std::int32_t core = addModule("PCore");
        gFile = addParameter(core, "GFile", "GUI FileName", k_complexText, 0, 64, 0);
    }
    std::string gFileText() { return static_cast<const char*>(getParameterValuePointer(gFile)); }
    std::int32_t gFile = 0;
};

// Known scripts as a plain list; redraws and gamma choices counted; menus picked by title.
class PrefsViewMan : public gs::test::MenuPickingViewMan {
public:
    using MenuPickingViewMan::MenuPickingViewMan;
    AlternativeScript* getAlternativeScript(std::int32_t index) override
    {
        return index >= 0 && index < static_cast<std::int32_t>(known.size()) ? &known[static_cast<std::size_t>(index)]
                                                                              : nullptr;
    }
    void redrawAll() override { ++redraws; }
    void setGraphicsGamma(std::int32_t index) override
    {
        gammas.push_back(index);
        GS_ViewMan::setGraphicsGamma(index);
    }
    int redraws = 0;
    std::vector<std::int32_t> gammas;
};

// Hears the broadcasts meant for controls.
class ControlMessages : public GS_Object {
public:
    ControlMessages() { typeMask = GS_GuiObject::kControlBit; }
    void receiveMessage(GS_Object* sender, GS_Message message, std::int32_t argument, void* data) override
    {
        heard.push_back(message);
        GS_Object::receiveMessage(sender, message, argument, data);
    }
    std::vector<GS_Message> heard;
};

// Records the frames drawn with their line widths.
class FrameRecorder : public gs::test::RecordingContext {
public:
    void strokeRect(const GS_Rect& r, float width) override { frames.push_back({r, width}); }
    std::vector<std::pair<GS_Rect, float>> frames;
};

const FixedString32 kNoYes[] = {"NO", "YES"};
const FixedString32 kWireWeights[] = {"thin", "natural", "thick"};

class PreferencesMenuTest : public testing::Test {
protected:
    void SetUp() override
    {
        // Scripts change the class-wide settings for every pane of the process: each test
        // leaves them as it found them.
        headerHeight = GS_View_PreferencesMenu::getHeaderHeight();
        gapYRow = GS_View_PreferencesMenu::getGapYRow();
        gapXColumn = GS_View_PreferencesMenu::getGapXColumn();
        if (GS_ViewMan::getNumInstances() != 0) GTEST_SKIP() << "another test left a view manager alive";
        ASSERT_TRUE(sandbox.ready());
        fs::remove(gs::test::preferencesFile(kProduct));
        viewMan = gs::test::makeViewManOf<PrefsViewMan>(&view, nullptr, nullptr);
        GS_ProcessDescription description{};
        std::strcpy(description.manufacturer, "nolt");
        std::strcpy(description.main, kProduct);
        std::strcpy(description.sub, kProduct);
        viewMan->setProcessDescription(description);
        viewMan->known = {{"Skin A.txt", "Skin A", 0, false}, {"Skin B.txt", "Skin B", 0, false}};
        captureLog([&] {
            viewMan->acquireInstanceRecord();
            viewMan->buildRoots(1200, 600);
            viewMan->setupPreferences();
        });
        store = viewMan->getPreferencesView();
        ASSERT_NE(store, nullptr);
        inject("AudioPrefs", "RT Latency Compensation", "YES", kNoYes, 2);
        inject("Wire In", "WireWeight", "thin", kWireWeights, 3);
        inject("Wire In", "WireTransparency", "NO", kNoYes, 2);
        inject("PresetBrowser", "ShowJunk", "NO", kNoYes, 2);
        inject("Someone", "No Values", "x", nullptr, 0);
    }
    void TearDown() override
    {
        captureLog([&] {
            if (viewMan) viewMan->beforeDelete();
            viewMan.reset();
        });
        GS_View_PreferencesMenu::setHeaderHeight(headerHeight);
        GS_View_PreferencesMenu::setGapYRow(gapYRow);
        GS_View_PreferencesMenu::setGapXColumn(gapXColumn);
    }
    void inject(const char* group, const char* key, const char* value, const FixedString32* options, std::int32_t count)
    {
        captureLog([&] {
            store->setPreference(group, key, value, 0, 1, &viewMan->getProcessDescription(), false, false);
            if (count > 0) {
                PreferenceRecord record{};
                copyTextField(record.group, group);
                copyTextField(record.key, key);
                record.options = options;
                record.optionCount = count;
                record.scope = 1;
                GS_PreferencesView::attachDescription(*store->findEntry(group, key, 0), record);
            }
        });
    }
    GS_View_PreferencesMenu* pane(const std::string& records = "", const char* name = "Prefs")
    {
        std::string script = std::string("CONTROL type='PreferencesMenu' name='") + name +
                             "' bounds='10.00 20.00 400.00 300.00' parent='root'\n";
        std::string line;
        for (char c : records) {
            if (c == '\n') {
                script += "PROPERTY control='" + std::string(name) + "' " + line + "\n";
                line.clear();
            } else {
                line += c;
            }
        }
        captureLog([&] {
            viewMan->parseScript(script.c_str(), static_cast<std::int32_t>(script.size()), true);
            forEachViewControl(viewMan->getRootControl(), [](GS_ViewControl* c) { c->setEditMode(false); });
        });
        return dynamic_cast<GS_View_PreferencesMenu*>(findChildByName(viewMan->getRootControl(), name));
    }
    std::string show(GS_View_PreferencesMenu* p)
    {
        return captureLog([&] { p->setVisible(true, GS_ViewControl::kAllLayers, false); });
    }
    // Each drawn group as "Header: row, row" (names as drawn, values in brackets).
    std::vector<std::string> drawnRows(GS_View_PreferencesMenu* p)
    {
        gs::test::RecordingContext context;
        captureLog([&] { p->draw(&context); });
        std::vector<std::string> groups;
        const auto& shown = p->getDisplayGroups();
        std::size_t t = 0;
        for (const auto& group : shown) {
            if (group->rows.empty()) continue;
            if (t >= context.texts.size()) break;
            std::string g = context.texts[t++].text + ":";
            const std::size_t rows = group->isExpanded ? group->rows.size() : 0;
            for (std::size_t r = 0; r < rows && t + 1 < context.texts.size(); ++r, t += 2)
                g += " " + context.texts[t].text + " [" + context.texts[t + 1].text + "]";
            groups.push_back(g);
        }
        return groups;
    }
    vec2 valueCell(GS_View_PreferencesMenu* p, const char* key)
    {
        for (const auto& area : p->getValueHitAreas())
            if (std::strcmp(area.entry->key, key) == 0)
                return {p->getBounds()->x + area.rect.x + 3, p->getBounds()->y + area.rect.y + 3};
        ADD_FAILURE() << "no value cell of " << key;
        return {};
    }
    // Opens the value menu of `key` and chooses `title` (empty: nothing).
    std::string choose(GS_View_PreferencesMenu* p, const char* key, const std::string& title)
    {
        drawnRows(p);
        vec2 at = valueCell(p, key);
        viewMan->pick = title;
        return captureLog([&] { p->mouseDown(&at, 0); });
    }
    const char* stored(const char* group, const char* key)
    {
        const char* value = nullptr;
        captureLog([&] { value = viewMan->getPreference(group, key, 0); });
        return value;
    }

    static constexpr const char* kProduct = "PrefsPaneTest";
    gs::test::EditorSandbox sandbox;
    SkinFileView view;
    std::unique_ptr<PrefsViewMan> viewMan;
    GS_PreferencesView* store = nullptr;
    float headerHeight = 0;
    float gapYRow = 0;
    float gapXColumn = 0;
};

const char kProductLikeRecords[] =
    "name='AddToGroup' id='0' value='AudioPrefs->Audio'\n"
    "name='AddToGroup' id='0' value='AllViews->Display'\n"
    "name='AddToGroup' id='0' value='Nobody->Empty'\n"
    "name='PreferenceDisplayName' id='0' value='BaseLatencyBuffer16->Base Latency'\n"
    "name='ValueDisplayName' id='0' value='BaseLatencyBuffer16:YES->16 samples'\n"
    "name='ValueDisplayName' id='0' value='BaseLatencyBuffer16:NO->off'\n"
    "name='ValueDisplayName' id='0' value='All:YES->on'\n";

// The pane always sizes its own width: 2 × padding + scrollbarOffsetX + headerWidth +
// scrollbarWidth, at least 100.
TEST_F(PreferencesMenuTest, WidthFollowsTheSettings)
{
    struct Case {
        std::string records;
        float width;
    };
    const Case cases[] = {
        {"", 217},
        {"name='headerWidth' id='0' value='300'\n", 317},
        {"name='headerWidth' id='0' value='50'\n", 100},
        {"name='padding' id='0' value='5'\nname='scrollbarWidth' id='0' value='20'\n", 230},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.records);
        GS_View_PreferencesMenu* p = pane(c.records, ("Width" + std::to_string(n++)).c_str());
        ASSERT_NE(p, nullptr);
        EXPECT_FLOAT_EQ(p->getBounds()->width, c.width);
    }
}

// The rows under their headers, sorted by shown name; the automatic ignore list hides editor
// switches and the browser's own keys; an unnamed group gets a header of its own; a header
// without rows is not drawn; an entry without values is logged and left out.
TEST_F(PreferencesMenuTest, RowsAreBuiltFromTheStore)
{
    GS_View_PreferencesMenu* p = pane(kProductLikeRecords);
    ASSERT_NE(p, nullptr);
    const std::string log = show(p);
    EXPECT_NE(log.find("preference No Values for control Someone will not be shown in menu because there are no values defined"),
              std::string::npos)
        << log;

    const std::vector<std::string> rows = drawnRows(p);
    const std::vector<std::string> expected = {
        "Audio: Base Latency [16 samples] Control A Default [CC 2 Breath] Control B Default [CC 11 Expression] "
        "RT Latency Compensation [on] SmoothMidiCtrls [LIGHT]",
        // The stored skin is the product's own script, none of the two known ones.
        "Display: DefaultSkin [-select-] DefaultUISize [100%] Graphics Gamma [neutral] Text Antialiasing [on]",
        // Unnamed groups follow in the store's order, newest first.
        "Wire In: WireTransparency [NO] WireWeight [thin]",
        "PresetBrowser: Always Save Into User Folder [on] Generational Save [on] Scan On Startup [on]",
        "All: MouseWheel Raster [on]",
    };
    ASSERT_EQ(rows.size(), expected.size()) << testing::PrintToString(rows);
    for (std::size_t i = 0; i < rows.size(); ++i) {
        // The base latency row is marked only with an info control; there is none here.
        EXPECT_EQ(rows[i], expected[i]);
    }
    // "Empty" is defined but has no rows: kept, not drawn.
    ASSERT_GE(p->getDisplayGroups().size(), 3u);
    EXPECT_STREQ(p->getDisplayGroups()[2]->name, "Empty");
    EXPECT_TRUE(p->getDisplayGroups()[2]->rows.empty());
}

// Group membership and the prefix lists, as a table of scripts and what one header then holds.
TEST_F(PreferencesMenuTest, MembersAndIgnoreListsDecideTheRows)
{
    struct Case {
        const char* why;
        std::string records;
        std::string header;
        std::string rows;  // the header's row names, or "-" for no such header
    };
    const Case cases[] = {
        {"two members under one header", "name='AddToGroup' id='0' value='Wire In->Look'\nname='AddToGroup' id='0' value='All->Look'\n",
         "Look", "MouseWheel Raster,WireTransparency,WireWeight"},
        {"a group listed under two headers shows under both",
         "name='AddToGroup' id='0' value='Wire In->One'\nname='AddToGroup' id='0' value='Wire In->Two'\n", "Two",
         "WireTransparency,WireWeight"},
        {"a key prefix hides keys even in a gathered group",
         "name='AddToGroup' id='0' value='Wire In->Look'\nname='AddToPreferenceIgnoreList' id='0' value='WireT'\n", "Look",
         "WireWeight"},
        {"a group prefix hides the group", "name='AddToGroupIgnoreList' id='0' value='Wire'\n", "Wire In", "-"},
        {"an empty prefix hides everything", "name='AddToPreferenceIgnoreList' id='0' value=''\n", "AllViews", "-"},
        {"display names sort", "name='PreferenceDisplayName' id='0' value='WireWeight->A Weight'\n", "Wire In",
         "A Weight,WireTransparency"},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        GS_View_PreferencesMenu* p = pane(c.records, ("Members" + std::to_string(n++)).c_str());
        ASSERT_NE(p, nullptr);
        show(p);
        std::string rows = "-";
        for (const auto& group : p->getDisplayGroups()) {
            if (c.header != group->name || group->rows.empty()) continue;
            rows.clear();
            for (const GS_PreferenceEntry* e : group->rows)
                rows += std::string(rows.empty() ? "" : ",") + (e->displayName[0] != '\0' ? e->displayName : e->key);
        }
        EXPECT_EQ(rows, c.rows);
        // The display names the pane sets stay with the store's entries: clear them for the next case.
        for (const auto& group : p->getDisplayGroups())
            for (GS_PreferenceEntry* e : group->rows) e->displayName[0] = '\0';
    }
}

// Structured records without their delimiters are refused with their lines; alignments are
// limited above only; what is read is written back, the automatic ignore texts once however
// often the pane is shown, in the order of the lists.
TEST_F(PreferencesMenuTest, ScriptRecordsRoundTrip)
{
    struct Refusal {
        const char* key;
        const char* value;
        const char* line;
    };
    const Refusal refusals[] = {
        {"AddToGroup", "AudioPrefs", "no delimiter '->' found, will ignore: AudioPrefs"},
        {"AddToGroup", "-", "no delimiter '->' found, will ignore: -"},
        {"PreferenceDisplayName", "Key Name", "no delimiter '->' found, will ignore: Key Name"},
        {"ValueDisplayName", "Key->Name", "no delimiter ':' found, will ignore: Key->Name"},
        {"ValueDisplayName", "Key:Value", "no delimiter '->' found, will ignore: Key:Value"},
    };
    GS_View_PreferencesMenu* refusing = pane("", "Refusing");
    ASSERT_NE(refusing, nullptr);
    for (const Refusal& r : refusals) {
        SCOPED_TRACE(r.value);
        const std::string log = captureLog([&] { refusing->setProperty(r.key, 0, r.value); });
        EXPECT_NE(log.find(std::string("GS_View_PreferencesMenu::setProperty ") + r.line), std::string::npos) << log;
    }
    EXPECT_TRUE(refusing->getGroupDefinitions().empty());
    EXPECT_TRUE(refusing->getPreferenceDisplayNames().empty());
    EXPECT_TRUE(refusing->getValueDisplayNames().empty());

    GS_View_PreferencesMenu* p = pane(std::string(kProductLikeRecords) +
                                      "name='AddToGroup' id='0' value='Wire In->Audio'\n"
                                      "name='AddToGroupIgnoreList' id='0' value='Hidden'\n"
                                      "name='AddToPreferenceIgnoreList' id='0' value='KeyControl'\n"
                                      "name='nameTextAlignment' id='0' value='7'\n"
                                      "name='headerTextAlignment' id='0' value='-1'\n"
                                      "name='showExpandButtons' id='0' value='YES'\n",
                                      "RoundTrip");
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->getNameTextAlignment(), 2);
    show(p);
    show(p);
    const std::string written = gs::test::fileOutput([&](std::FILE* f) { p->outputProperties(f); });
    const char* inOrder[] = {
        "name='nameTextAlignment' id='0' value='2'",
        "name='headerTextAlignment' id='0' value='-1'",
        "name='valueTextAlignment' id='0' value='0'",
        "name='padding' id='0' value='1'",
        "name='headerTextVOffset' id='0' value='0'",
        "name='showExpandButtons' id='0' value='1'",
        "name='AddToGroup' id='0' value='AudioPrefs->Audio'",
        "name='AddToGroup' id='0' value='Wire In->Audio'",
        "name='AddToGroup' id='0' value='AllViews->Display'",
        "name='PreferenceDisplayName' id='0' value='BaseLatencyBuffer16->Base Latency'",
        "name='ValueDisplayName' id='0' value='BaseLatencyBuffer16:YES->16 samples'",
        "name='ValueDisplayName' id='0' value='All:YES->on'",
        "name='AddToGroupIgnoreList' id='0' value='Hidden'",
        "name='AddToPreferenceIgnoreList' id='0' value='KeyControl'",
        "name='AddToPreferenceIgnoreList' id='0' value='LayerSelector'",
        "name='AddToPreferenceIgnoreList' id='0' value='Consolidate Library'",
    };
    std::size_t at = 0;
    for (const char* record : inOrder) {
        const std::size_t found = written.find(record, at);
        EXPECT_NE(found, std::string::npos) << record << "\n" << written;
        if (found != std::string::npos) at = found;
    }
    for (const char* once : {"value='KeyControl'", "value='LayerSelector'", "value='ShowJunk'"}) {
        const std::size_t first = written.find(once);
        EXPECT_NE(first, std::string::npos) << once;
        EXPECT_EQ(written.find(once, first + 1), std::string::npos) << once << "\n" << written;
    }

    // A clone takes displayTextSize and nothing else.
    GS_View_PreferencesMenu* source = pane("name='displayTextSize' id='0' value='13'\nname='headerWidth' id='0' value='250'\n", "Source");
    GS_View_PreferencesMenu* clone = pane("", "Clone");
    source->copySettingsTo(clone);
    EXPECT_FLOAT_EQ(clone->getDisplayTextSize(), 13);
    EXPECT_FLOAT_EQ(clone->getHeaderWidth(), 200);
}

// The three class-wide settings: one pane's record changes another's row spacing.
TEST_F(PreferencesMenuTest, ClassWideSettingsAreShared)
{
    const float gap = GS_View_PreferencesMenu::getGapYRow();
    GS_View_PreferencesMenu* first = pane("name='AddToGroup' id='0' value='Wire In->Wires'\n", "First");
    GS_View_PreferencesMenu* second = pane("name='gapYRow' id='0' value='12'\n", "Second");
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    show(first);
    gs::test::RecordingContext context;
    captureLog([&] { first->draw(&context); });
    ASSERT_GE(context.texts.size(), 5u);
    // Header, then two rows of name and value: the second row lies one row pitch below the first.
    const float pitch = context.texts[3].rect.y - context.texts[1].rect.y;
    EXPECT_FLOAT_EQ(pitch, std::trunc(first->getFontSize() * 1.2f + 12));
    EXPECT_FLOAT_EQ(GS_View_PreferencesMenu::getGapYRow(), 12);
    EXPECT_NE(gap, 12);
}

// Drawing: the base latency hint while its row is drawn (the row marked), cleared by the next
// draw without it; "-select-" for a value that is none of the options; red name frames in
// editor mode only; nothing allocated per row.
TEST_F(PreferencesMenuTest, DrawingShowsTheHintAndMarks)
{
    captureLog([&] {
        const char info[] = "CONTROL type='Label' name='PreferencesMenuInfo' bounds='500 20 200 60' parent='root'\n";
        viewMan->parseScript(info, static_cast<std::int32_t>(sizeof info - 1), true);
    });
    auto* label = dynamic_cast<GS_View_Label*>(findChildByName(viewMan->getRootControl(), "PreferencesMenuInfo"));
    ASSERT_NE(label, nullptr);
    inject("Wire In", "WireWeight", "heavy", kWireWeights, 3);
    GS_View_PreferencesMenu* p = pane(kProductLikeRecords);
    show(p);
    std::vector<std::string> rows = drawnRows(p);
    ASSERT_FALSE(rows.empty());
    EXPECT_EQ(rows[0].rfind("Audio: * Base Latency [16 samples]", 0), 0u) << rows[0];
    EXPECT_STREQ(label->getText(), GS_View_PreferencesMenu::kBaseLatencyHint);
    EXPECT_NE(testing::PrintToString(rows).find("WireWeight [-select-]"), std::string::npos) << testing::PrintToString(rows);

    // The menu of a value that matches none checks the first option.
    choose(p, "WireWeight", "");
    ASSERT_EQ(viewMan->table.size(), 3u);
    EXPECT_EQ(viewMan->table[0].flags, GS_Menu::kCheckableFlag | GS_Menu::kCheckedFlag);

    // Collapsing the group hides the row and the hint.
    const_cast<PreferencesMenuGroup&>(*p->getDisplayGroups()[0]).isExpanded = false;
    drawnRows(p);
    EXPECT_STREQ(label->getText(), "");

    for (bool editorMode : {false, true}) {
        SCOPED_TRACE(editorMode);
        p->setEditState(editorMode ? GS_ViewControl::kEditModeBit : 0);
        FrameRecorder context;
        captureLog([&] { p->draw(&context); });
        int nameFrames = 0;
        for (const auto& frame : context.frames) nameFrames += frame.second == 0.5f ? 1 : 0;
        EXPECT_EQ(nameFrames > 0, editorMode);
    }
    p->setEditState(0);
    auto context = gs::test::makeContext(1200, 600);
    captureLog([&] { p->draw(context.get()); });
    captureLog([&] {
        gs::test::allocationCount.store(0);
        gs::test::countingAllocations.store(true);
        p->draw(context.get());
        gs::test::countingAllocations.store(false);
    });
    EXPECT_EQ(gs::test::allocationCount.load(), 0);
}

// A chosen value and what it does besides being stored with the file written.
TEST_F(PreferencesMenuTest, ChosenValuesAreStoredAndApplied)
{
    GS_View_PreferencesMenu* p = pane(std::string(kProductLikeRecords) + "name='ValueDisplayName' id='0' value='DefaultUISize:130%->Big'\n");
    show(p);

    // Ids, flags, titles by display names, targets the stored names.
    choose(p, "BaseLatencyBuffer16", "");
    ASSERT_EQ(viewMan->table.size(), 2u);
    EXPECT_EQ(viewMan->table[0].id, GS_MenuItemId::of(1, 5).value);
    EXPECT_EQ(viewMan->table[0].title, "off");
    EXPECT_EQ(viewMan->table[0].flags, GS_Menu::kCheckableFlag);
    EXPECT_EQ(viewMan->table[1].title, "16 samples");
    EXPECT_EQ(viewMan->table[1].flags, GS_Menu::kCheckableFlag | GS_Menu::kCheckedFlag);

    ControlMessages listener;
    listener.setHost(viewMan->host);

    const int redraws = viewMan->redraws;
    choose(p, "DefaultUISize", "Big");
    EXPECT_FLOAT_EQ(viewMan->getGUIScale(), 1.3f);
    EXPECT_STREQ(stored("AllViews", "DefaultUISize"), "130%");
    const std::string file = gs::test::readFile(gs::test::preferencesFile(kProduct));
    EXPECT_NE(file.find("V_PROPERTY name='Preference' id='0' value='AllViews:DefaultUISize:130%'"), std::string::npos) << file;
    EXPECT_GT(viewMan->redraws, redraws);
    EXPECT_EQ(std::count(listener.heard.begin(), listener.heard.end(), GS_Message::kWireStyleChanged), 0);

    choose(p, "Graphics Gamma", "dark");
    EXPECT_EQ(viewMan->gammas, std::vector<std::int32_t>{3});
    EXPECT_STREQ(stored("AllViews", "Graphics Gamma"), "dark");

    choose(p, "WireWeight", "thick");
    EXPECT_STREQ(stored("Wire In", "WireWeight"), "thick");
    EXPECT_EQ(std::count(listener.heard.begin(), listener.heard.end(), GS_Message::kWireStyleChanged), 1);

    // A skin by name: "GFile", the load at the next tick, stored once without the listeners.
    choose(p, "DefaultSkin", "Skin B");
    EXPECT_EQ(view.gFileText(), "Skin B");
    EXPECT_EQ(viewMan->getPendingScriptPosition(), 1);
    EXPECT_STREQ(stored("AllViews", "DefaultSkin"), "Skin B");

    // A chosen value without an open value menu.
    GS_MenuItem item{"x", 0, GS_MenuItemId::of(1, 5), const_cast<char*>("YES"), nullptr};
    vec2 at{0, 0};
    std::string log = captureLog([&] {
        p->mouseDown(&at, 0);
        p->handleMenuCommand(&at, 0, 1, &item);
    });
    EXPECT_NE(log.find("ERROR!! Well, currentEditPref should not be null at this point.."), std::string::npos) << log;
    listener.setHost(nullptr);
}

// Scrolling by wheel, buttons and handle, and collapsing by the expand buttons.
TEST_F(PreferencesMenuTest, Scrolling)
{
    // No groups: the content is the top gap, and the handle fills the inner track.
    {
        GS_View_PreferencesMenu* empty = pane("name='AddToGroupIgnoreList' id='0' value=''\n", "Empty");
        show(empty);
        drawnRows(empty);
        EXPECT_FLOAT_EQ(empty->contentHeight(), std::trunc(GS_View_PreferencesMenu::getGapYRow()));
        const float inner = empty->getTrackHeight() - 2 - 2 * 0.15f * 15;
        EXPECT_FLOAT_EQ(empty->getHandleHeight(), inner);
    }
    // A short pane over long content.
    // Value cells narrow enough to leave the scroll bar's column free.
    GS_View_PreferencesMenu* p = pane("name='showExpandButtons' id='0' value='1'\nname='valueWidth' id='0' value='50'\n", "Short");
    p->placementBounds().height = 120;
    show(p);
    drawnRows(p);
    ASSERT_GT(p->contentHeight(), p->listHeight());

    struct Wheel {
        const char* why;
        std::string speed;
        std::int32_t steps;
        float offset;
    };
    const Wheel wheels[] = {
        {"one step at speed 1 is too little", "1", -1, 0},
        {"one step at speed 10 moves 10", "10", -1, -10},
        {"toward the top stops at 0", "10", 5, 0},
    };
    for (const Wheel& w : wheels) {
        SCOPED_TRACE(w.why);
        captureLog([&] { p->setProperty("scrollSpeed", 0, w.speed.c_str()); });
        p->mouseWheel(w.steps, 0);
        EXPECT_FLOAT_EQ(p->getScrollOffset(), w.offset);
    }
    const float x = p->getBounds()->x + p->getBounds()->width - 5;
    const float y = p->getBounds()->y;
    vec2 up{x, y + 2};
    vec2 down{x, y + p->getBounds()->height - 2};
    p->mouseDown(&up, 0);
    EXPECT_FLOAT_EQ(p->getScrollOffset(), 0);
    p->mouseDown(&down, 0);
    EXPECT_LE(p->getScrollOffset(), -10);
    p->setScrollOffset(0);
    drawnRows(p);

    // The handle grabbed at the top and dragged: the list moves with the pointer, no jump.
    // At a whole pixel: the drag measures the pointer in whole pixels.
    vec2 grab{x, std::ceil(p->getHandleY()) + 1};
    p->mouseDown(&grab, 0);
    ASSERT_TRUE(p->isDraggingTheHandle());
    vec2 same = grab;
    p->mouseDrag(&same, 0);
    EXPECT_FLOAT_EQ(p->getScrollOffset(), 0);
    vec2 lower{x, grab.y + 6};
    p->mouseDrag(&lower, 0);
    EXPECT_FLOAT_EQ(p->getScrollOffset(), -6);
    p->mouseUp(&lower, 0);
    EXPECT_FALSE(p->isDraggingTheHandle());

    // Collapsing a group takes its rows out of the height at once.
    p->setScrollOffset(0);
    drawnRows(p);
    const auto& first = *p->getDisplayGroups()[0];
    const float before = p->contentHeight();
    const float rows = std::trunc(static_cast<float>(first.rows.size()) * GS_View_PreferencesMenu::getRowPitch());
    vec2 expand{first.expandButtonRect.x + 1, first.expandButtonRect.y + 1};
    p->mouseDown(&expand, 0);
    EXPECT_FALSE(first.isExpanded);
    EXPECT_FLOAT_EQ(p->contentHeight(), before - rows);
}

// Shown, the pane hides the visible overlay panes; hidden, it shows them again.
TEST_F(PreferencesMenuTest, OverlayPanesMakeWay)
{
    captureLog([&] {
        const char overlays[] = "CONTROL type='Pane' name='PresetBrowserOVL' bounds='0 0 50 50' parent='root'\n"
                                "CONTROL type='Pane' name='TagPane' bounds='0 0 50 50' parent='root'\n";
        viewMan->parseScript(overlays, static_cast<std::int32_t>(sizeof overlays - 1), true);
    });
    auto* browser = dynamic_cast<GS_ViewControl*>(findChildByName(viewMan->getRootControl(), "PresetBrowserOVL"));
    auto* tags = dynamic_cast<GS_ViewControl*>(findChildByName(viewMan->getRootControl(), "TagPane"));
    ASSERT_NE(browser, nullptr);
    ASSERT_NE(tags, nullptr);
    browser->setVisible(true, GS_ViewControl::kAllLayers, false);
    tags->setVisible(false, GS_ViewControl::kAllLayers, false);
    GS_View_PreferencesMenu* p = pane();
    show(p);
    EXPECT_FALSE(browser->isVisible(true));
    captureLog([&] { p->setVisible(false, GS_ViewControl::kAllLayers, false); });
    EXPECT_TRUE(browser->isVisible(true));
    EXPECT_FALSE(tags->isVisible(true));
}

// The product's own pane: loaded into "MainPane" and shown, it gathers the store's groups under
// its three headers, names the rows for people and shows the base latency hint beside them.
TEST_F(PreferencesMenuTest, ProductScriptShowsThePreferences)
{
    const std::string log = captureLog([&] {
        const char main[] = "CONTROL type='Pane' name='MainPane' bounds='0 0 1200 600' parent='root'\n";
        viewMan->parseScript(main, static_cast<std::int32_t>(sizeof main - 1), false);
        viewMan->setPath(8, fs::path(GS_SOURCE_DIR) / "resources/Scripts/PreferencesMenu.txt");
        viewMan->loadPreferencesPane();
    });
    auto* p = dynamic_cast<GS_View_PreferencesMenu*>(findChildByName(viewMan->getRootControl(), "PreferencesMenu"));
    auto* info = dynamic_cast<GS_View_Label*>(findChildByName(viewMan->getRootControl(), "PreferencesMenuInfo"));
    ASSERT_NE(p, nullptr);
    ASSERT_NE(info, nullptr);
    ASSERT_TRUE(p->isVisible(true));
    EXPECT_FLOAT_EQ(p->getBounds()->width, 541);
    const std::vector<std::string> rows = drawnRows(p);
    const std::vector<std::string> expected = {
        "Audio: * Base Latency [16 samples] Control A [CC 2 Breath] Control B [CC 11 Expression] "
        "MIDI Controller Smoothing [LIGHT] RT Latency Compensation [on]",
        "Display: Brightness [neutral] Mouse Wheel Steps [on] Skin [-select-] Text Antialiasing [on] "
        "Window Size [100%] WireTransparency [off] WireWeight [thin]",
        "Presets: Always Save Into User Folder [on] Generational Save [on] Scan On Startup [on]",
    };
    EXPECT_EQ(rows, expected);
    EXPECT_STREQ(info->getText(), GS_View_PreferencesMenu::kBaseLatencyHint);
    // The text controls' own "Font" settings have no values to offer: ignored, not reported.
    EXPECT_EQ(log.find("for control Font will not be shown"), std::string::npos) << log;
}

}  // namespace
