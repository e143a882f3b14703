// The view manager's named commands: the menu table, the GUI editor's align, transform and
// array commands, preset stepping and the preset browser's commands, the model code's
// submission, and web addresses and folders (recorded, never opened).
#include "GS_Files/GS_ModulePresetList.h"
#include "GS_View/GS_Commands.h"
#include "GS_View/GS_EditGrid.h"
#include "GS_View/GS_ModalMessageBox.h"
#include "GS_View/GS_UndoObject.h"
#include "GS_View/GS_ViewControl.h"
#include "GS_View/GS_ViewMan.h"
#include "GlimmersetFrame/GS_Parameter.h"
#include "GlimmersetFrame/GS_Preferences.h"
#include "ObjectLibrary/Quorivane_AudioMan.h"
#include "platform/appkit/Workspace.h"
#include "tests/GS_View/HeadlessViewMan.h"
#include "tests/GS_View/ViewTestRig.h"
#include "tests/support/LogCapture.h"
#include "tests/support/OpenRecorder.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace {

using gs::test::captureLog;
using gs::test::OpenRecorder;
using GS_Commands::code;

// The code of a four-character text.
std::uint32_t command(const char* text)
{
    // Packs exactly four characters big-endian, with the first in the top byte: "nepr" gives
    // 0x6E657072, the value GS_Commands::code returns. A shorter text must not be passed.
    std::uint32_t value = 0;
    for (int i = 0; i < 4; ++i) value = (value << 8) | static_cast<unsigned char>(text[i]);
    return value;
}

// A control that records the numbered messages it hears with a text.
class CommandListener : public GS_ViewControl {
public:
    CommandListener(GS_ViewMan* viewMan, const GS_Rect& rect) : GS_ViewControl(viewMan, rect)
    {
        initialize(0, 0, nullptr, 0, nullptr, 0, nullptr, 0, nullptr, false);
    }
    const char* getTypeName() override { return "Plain"; }
    void receiveMessage(GS_Object* sender, GS_Message message, std::int32_t argument, void* data) override
    {
        // The selection and tree-refresh messages carry the list, the others a text.
        const bool list = message == GS_Message::kPresetSelectionChanged || message == GS_Message::kFolderTreeRefresh;
        // Only message numbers 100 to 129 are recorded, as 'number text', or 'number list' for the
        // two list messages, whose data is not text. Every message still goes on to
        // GS_ViewControl.
        if (messageNumber(message) >= 100 && messageNumber(message) < 130)
            heard.push_back(std::to_string(messageNumber(message)) + " " + (list ? std::string("list") : static_cast<char*>(data)));
        GS_ViewControl::receiveMessage(sender, message, argument, data);
    }
    std::vector<std::string> heard;
};

// A setup root with the GUI editor's values.
class SetupRoot : public CommandListener, public GS_EditGrid {
public:
    using CommandListener::CommandListener;
    // Never snaps, so moved controls land exactly where a command puts them.
    bool snapToGrid(const vec2&, vec2*) override { return false; }
    // Exposes the five editor values by name; any other name gives null.
    std::int32_t* getEditorValue(const char* name) override
    {
        const std::string n = name;
        return n == "cloneCount"   ? &cloneCount
               : n == "inspectorX" ? &inspectorX
               : n == "inspectorY" ? &inspectorY
               : n == "inspectorW" ? &inspectorW
               : n == "inspectorH" ? &inspectorH
                                   : nullptr;
    }
    // Width and height act as percentages, so 100 leaves sizes alone and 200 doubles them. X and Y
    // are offsets added to each selected control.
    std::int32_t cloneCount = 8, inspectorX = 0, inspectorY = 0, inspectorW = 100, inspectorH = 100;
};

// A view manager whose setup root the test names.
class CommandViewMan : public gs::test::HeadlessViewMan {
public:
    using HeadlessViewMan::HeadlessViewMan;
    // Lets a test choose the control whose editor values and children the GUI editor's commands
    // use.
    void setSetupRoot(GS_ViewControl* control) { setupRoot = control; }
};

// A preset list that counts the steps it was asked for.
class CountingList : public ModulePresetList {
public:
    using ModulePresetList::ModulePresetList;
    // Counts the step and returns -1 without loading anything, so a test sees how many steps the
    // view manager asked for.
    std::int32_t loadNextPreset() override
    {
        ++next;
        return -1;
    }
    std::int32_t loadPreviousPreset() override
    {
        ++previous;
        return -1;
    }
    // Counts the refresh, then runs the base refresh so the browser's rows still follow.
    void refreshSelectedFolder(bool userAction) override
    {
        ++refreshes;
        ModulePresetList::refreshSelectedFolder(userAction);
    }
    int next = 0, previous = 0, refreshes = 0;
};

class CommandsTest : public testing::Test {
protected:
    void SetUp() override
    {
        // The module's 'Params' parameter holds the model code as text in its value storage; the
        // submit command reads it from there.
        const std::int32_t fdn = view.addModule("FDN");
        params = view.addParameter(fdn, "Params", "Params", 1540, 0, 32, 0);
        viewMan = gs::test::makeViewManOf<CommandViewMan>(&view, 400, 400);
        root = new SetupRoot(viewMan.get(), {0, 0, 400, 400});
        root->setName("root");
        viewMan->addControl(root, nullptr);
        root->setVisible(true, 0xFFFFFFFFu, false);
        viewMan->setSetupRoot(root);
        // The sub name set here is the one the submit command accepts. A test that needs a refusal
        // sets another one.
        GS_ProcessDescription description{};
        std::strcpy(description.sub, "Quorivane");
        viewMan->setProcessDescription(description);
    }
    void TearDown() override
    {
        // Preset lists are deleted before the manager's beforeDelete and reset. The list factory
        // is then cleared, so the next test gets the manager's own lists.
        captureLog([&] {
            view.deleteModulePresetLists();
            viewMan->beforeDelete();
            viewMan.reset();
        });
        GS_PresetManager::instance().setListFactory(nullptr);
    }
    // Each added control is a visible child of root, where the alignment and transform commands
    // find the selection and the browser messages reach it.
    CommandListener* add(GS_Rect rect, const char* name)
    {
        auto* c = new CommandListener(viewMan.get(), rect);
        c->setName(name);
        root->addChildControl(c, 0xFFFFFFFFu, false);
        c->setVisible(true, 0xFFFFFFFFu, false);
        return c;
    }
    void select(std::initializer_list<GS_ViewControl*> controls) { gs::test::selectInOrder(viewMan.get(), controls); }
    // Runs one command and returns everything it logged.
    std::string run(std::uint32_t code, const char* argument = nullptr)
    {
        return captureLog([&] { viewMan->executeCommand(code, argument); });
    }
    // Installs a factory so the preset manager builds a CountingList, then opens the 'Presets'
    // list and returns it, or null if none was made.
    CountingList* openPresets()
    {
        GS_PresetManager::instance().setListFactory(
            [](GS_ViewMan* owner, const char* moduleName, const char*, std::int32_t kind, std::uint64_t) {
                return new CountingList(owner, moduleName, kind);
            });
        captureLog([&] { view.openPresetManager("Presets", "main", 0, 0); });
        return static_cast<CountingList*>(view.findModulePresetList("Presets"));
    }
    void setModelText(const char* text)
    {
        // strcpy has no bound, so a text must fit the storage; the longest used here is 32
        // characters plus the terminator.
        std::strcpy(static_cast<char*>(view.getParameterValuePointer(params)), text);
    }
    std::int32_t historySteps()
    {
        std::int32_t n = 0;
        // Walks the undo history's sibling chain from its head, whose first entry is the oldest
        // step.
        for (GS_Tree* s = viewMan->getUndoHistory(); s != nullptr; s = s->nextSibling) ++n;
        return n;
    }

    gs::test::FakeView view;
    std::unique_ptr<CommandViewMan> viewMan;
    SetupRoot* root = nullptr;
    std::int32_t params = 0;
};

// --- the table ------------------------------------------------------------------------------------

TEST(NamedCommands, TheTableKeepsItsOrderAndItsSwappedBoxNames)
{
    EXPECT_EQ(code("nepr"), 0x6E657072);
    EXPECT_EQ(code("mmCC"), 0x6D6D4343);
    const GS_Commands::NamedCommand* rows = GS_Commands::namedCommands();
    EXPECT_EQ(rows[0].code, code("nepr"));
    // Rows 13 and 14 are pinned with their codes as listed: 'abort' uses mmDC and 'disagree' uses
    // mmAC.
    EXPECT_STREQ(rows[13].name, "message box abort");
    EXPECT_EQ(rows[13].code, code("mmDC"));
    EXPECT_STREQ(rows[14].name, "message box disagree");
    EXPECT_EQ(rows[14].code, code("mmAC"));
    EXPECT_EQ(rows[23].code, code("_pst"));
    EXPECT_STREQ(rows[23].name, "submit to nolt");
    // The table ends in a row with code 0 and name "EOL" at index kNamedCommandCount, which every
    // loop over it relies on.
    EXPECT_EQ(rows[GS_Commands::kNamedCommandCount].code, 0);
    EXPECT_STREQ(rows[GS_Commands::kNamedCommandCount].name, "EOL");
}

TEST(NamedCommands, AMenuGetsOneEntryPerRowAllWithTheGivenId)
{
    gs::test::FakeView view;
    auto viewMan = gs::test::makeViewManOf<gs::test::MenuRecordingViewMan>(&view, nullptr, nullptr);
    // Each row becomes one entry with menu 3, item id 0x77, the row's name, 0 in the fourth field
    // and a pointer to the row. The terminating row adds none.
    viewMan->addCommandMenuItems(3, GS_MenuItemId::of(0, 0x77));
    const GS_Commands::NamedCommand* rows = GS_Commands::namedCommands();
    ASSERT_EQ(viewMan->entries.size(), static_cast<std::size_t>(GS_Commands::kNamedCommandCount));
    for (std::size_t i = 0; i < viewMan->entries.size(); ++i) {
        const gs::test::MenuEntry& e = viewMan->entries[i];
        EXPECT_EQ(e, (gs::test::MenuEntry{3, 0x77, rows[i].name, 0, const_cast<GS_Commands::NamedCommand*>(&rows[i])}));
    }
    captureLog([&] {
        viewMan->beforeDelete();
        viewMan.reset();
    });
}

// --- the GUI editor's commands ----------------------------------------------------------------

TEST_F(CommandsTest, AligningLinesTheSelectionUpOnTheFirstAndOneUndoRestoresIt)
{
    // A, at 50,60 and sized 40×30, is selected first and is the reference. Left gives x 50, top
    // gives y 60, right gives a far edge of 50 + 40 = 90, and bottom gives 60 + 30 = 90.
    const struct {
        const char* code;
        float GS_Rect::*coordinate;
        float expected;  // of every control's coordinate (or far edge)
        bool farEdge;
    } cases[] = {
        {"alnl", &GS_Rect::x, 50, false},
        {"alnt", &GS_Rect::y, 60, false},
        {"alnr", &GS_Rect::x, 50 + 40, true},
        {"alnb", &GS_Rect::y, 60 + 30, true},
    };
    for (const auto& c : cases) {
        CommandListener* a = add({50, 60, 40, 30}, "A");
        CommandListener* b = add({120, 10, 20, 20}, "B");
        CommandListener* d = add({200, 150, 60, 50}, "D");
        select({a});
        run(command(c.code));  // one selected: nothing
        EXPECT_EQ(historySteps(), 0) << c.code;
        select({a, b, d});
        run(command(c.code));
        for (CommandListener* p : {a, b, d}) {
            const GS_Rect& r = *p->getBounds();
            const float size = c.coordinate == &GS_Rect::x ? r.width : r.height;
            EXPECT_EQ(r.*c.coordinate + (c.farEdge ? size : 0), c.expected) << c.code << " " << p->getName();
        }
        // The three moves form one undo step, so a single undo restores both B and D.
        EXPECT_EQ(historySteps(), 1);
        run(command("undo"));
        EXPECT_EQ(b->getBounds()->x, 120);
        EXPECT_EQ(b->getBounds()->y, 10);
        EXPECT_EQ(d->getBounds()->x, 200);
        EXPECT_EQ(d->getBounds()->y, 150);
        // Clears the selection, the history and the selection chain before the next case adds
        // three fresh controls.
        captureLog([&] {
            viewMan->setSelection(nullptr);
            viewMan->flushUndoHistory();
            a->setNextSelected(nullptr);
            b->setNextSelected(nullptr);
        });
    }
}

TEST_F(CommandsTest, TransformMovesOrScalesTheSelectionByTheSetupRootsValues)
{
    CommandListener* a = add({10, 10, 20, 20}, "A");
    CommandListener* b = add({100, 10, 20, 20}, "B");
    run(command("xfrm"));  // no selection: nothing
    EXPECT_EQ(historySteps(), 0);

    select({a, b});
    // inspectorX 10 at width 100% moves each selected control right by 10: A goes from 10 to 20
    // and B from 100 to 110. Sizes are unchanged, and the step is named 'move'.
    root->inspectorX = 10;
    run(command("xfrm"));
    ASSERT_EQ(historySteps(), 1);
    EXPECT_STREQ(viewMan->getUndoHistory()->getName(), "move");
    EXPECT_EQ(a->getBounds()->x, 20);
    EXPECT_EQ(b->getBounds()->x, 110);
    EXPECT_EQ(a->getBounds()->width, 20);

    root->inspectorX = 0;
    // Zero offset with width 200% doubles widths, so A goes from 20 to 40, and the step is named
    // 'scale'.
    root->inspectorW = 200;
    run(command("xfrm"));
    ASSERT_EQ(historySteps(), 2);
    // New steps are appended after the head, so the second step is the head's next sibling.
    EXPECT_STREQ(viewMan->getUndoHistory()->nextSibling->getName(), "scale");
    EXPECT_EQ(a->getBounds()->width, 40);
    run(command("undo"));
    run(command("undo"));
    EXPECT_EQ(a->getBounds()->x, 10);
    EXPECT_EQ(a->getBounds()->width, 20);
    EXPECT_EQ(b->getBounds()->x, 100);
}

TEST_F(CommandsTest, TheArrayCommandContinuesASeriesOfCopiesUpToItsCount)
{
    const GS_Rect place{10, 10, 20, 20};
    GS_ViewControl* original = nullptr;
    GS_ViewControl* copy = nullptr;
    captureLog([&] {
        original = viewMan->createControl("Knob", &place);
        root->addChildControl(original, 0xFFFFFFFFu, false);
        // The copy is offset by 30 and 5 from the original (10,10 becomes 40,15), which sets the
        // step the array command repeats.
        copy = original->clone(false, nullptr, 30, 5);
    });
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(run(command("xarr")), "");  // nothing selected
    select({original});
    EXPECT_EQ(run(command("xarr")), "");  // no prototype
    // Deselects the original, so the copy alone is selected with the original as its prototype.
    original->setEditState(original->getEditState() & ~GS_ViewControl::kSelectedBit);
    select({copy});
    root->cloneCount = 2;
    EXPECT_EQ(run(command("xarr")), "doing 2 clones now...\n");
    root->cloneCount = 5;
    // The count is the length of the whole series, prototype included. At 5 the children stand at
    // five places, each 30 right and 5 down from the one before.
    run(command("xarr"));
    // The prototype, its first copy and three new copies, each one step on from the one before.
    std::vector<std::pair<float, float>> places;
    for (GS_Tree* c = root->firstChild; c != nullptr; c = c->nextSibling) {
        const GS_Rect& b = *static_cast<GS_ViewControl*>(c)->getBounds();
        places.emplace_back(b.x, b.y);
    }
    EXPECT_EQ(places, (std::vector<std::pair<float, float>>{{10, 10}, {40, 15}, {70, 20}, {100, 25}, {130, 30}}));
    GS_ViewControl* newest = static_cast<GS_ViewControl*>(root->firstChild->nextSibling->nextSibling->nextSibling->nextSibling);
    // The newest copy ends up alone in the selection and becomes the active control.
    EXPECT_EQ(viewMan->getSelection(), newest);
    EXPECT_EQ(newest->getNextSelected(), nullptr);
    EXPECT_EQ(viewMan->getActiveControl(), newest);
}

// --- presets ------------------------------------------------------------------------------------

TEST_F(CommandsTest, PresetSteppingWithCommandStartsARunOfAHundred)
{
    run(command("nepr"));  // no list: nothing
    EXPECT_EQ(viewMan->getPresetAutoStep(), 0);
    // Modifier 8 turns a step into the start of a run. The auto-step counter is set to +100 for
    // next or −100 for previous, even with no list.
    viewMan->setModifiers(8);
    run(command("pvpr"));  // still no list: only the counter moves
    EXPECT_EQ(viewMan->getPresetAutoStep(), -100);
    // Each tick moves the counter one step towards 0, so 100 ticks end a run of −100.
    captureLog([&] {
        for (int i = 0; i < 100; ++i) viewMan->timerTick();
    });
    EXPECT_EQ(viewMan->getPresetAutoStep(), 0);

    CountingList* list = openPresets();
    ASSERT_NE(list, nullptr);
    // With a list, the command steps once itself and the run then steps once per tick. After 105
    // ticks that makes 1 + 100 = 101 next steps; the last 5 ticks find the counter at 0 and do
    // nothing.
    run(command("nepr"));
    EXPECT_EQ(list->next, 1);
    EXPECT_EQ(viewMan->getPresetAutoStep(), 100);
    captureLog([&] {
        for (int i = 0; i < 105; ++i) viewMan->timerTick();
    });
    EXPECT_EQ(list->next, 101);
    EXPECT_EQ(viewMan->getPresetAutoStep(), 0);

    // Without the modifier a step is single, and no run starts.
    viewMan->setModifiers(0);
    run(command("pvpr"));
    EXPECT_EQ(list->previous, 1);
    EXPECT_EQ(viewMan->getPresetAutoStep(), 0);
    // The argument names the module whose list is stepped; 'Other' has none, so nothing is
    // counted.
    run(command("nepr"), "Other");  // a list of another module: none
    EXPECT_EQ(list->next, 101);
}

TEST_F(CommandsTest, PresetBrowserCommandsReachTheListAndTheViews)
{
    CommandListener* browser = add({0, 0, 10, 10}, "Browser");
    run(command("tgsj"));  // no list: nothing
    CountingList* list = openPresets();
    ASSERT_NE(list, nullptr);
    bool heard = false;
    // Wraps the list's own onChange, so the test sees the change while the list's handler still
    // runs.
    std::function<void(bool)> listsOwn = list->getShowJunk().onChange;
    list->getShowJunk().onChange = [&heard, listsOwn](bool on) {
        heard = on;
        listsOwn(on);
    };
    // tgsj flips ShowJunk in the list's value, calls its onChange, stores the preference as the
    // text YES or NO, and refreshes the selected folder.
    run(command("tgsj"));
    EXPECT_TRUE(list->getShowJunk().value);
    EXPECT_TRUE(heard);
    EXPECT_STREQ(viewMan->getPreference("PresetBrowser", "ShowJunk", 0), "YES");
    EXPECT_GT(list->refreshes, 0) << "the shown rows follow";
    run(command("tgsj"));
    EXPECT_STREQ(viewMan->getPreference("PresetBrowser", "ShowJunk", 0), "NO");

    // Each toggle command flips its stored preference text between YES and NO.
    run(command("tgef"));
    EXPECT_STREQ(viewMan->getPreference("PresetBrowser", "ShowEmptyFolders", 0), "NO");
    run(command("tgti"));
    EXPECT_STREQ(viewMan->getPreference("PresetBrowser", "ShowTagInspector", 0), "NO");
    run(command("tgti"));
    EXPECT_STREQ(viewMan->getPreference("PresetBrowser", "ShowTagInspector", 0), "YES");

    browser->heard.clear();
    // These five commands reach the controls as messages 111, 112, 113, 123 and 124, each carrying
    // the list's name 'Presets' as text, and the listener records them in order.
    for (const char* c : {"folU", "cleF", "resP", "pbSD", "pbSS"}) run(command(c));
    EXPECT_EQ(browser->heard,
              (std::vector<std::string>{"111 Presets", "112 Presets", "113 Presets", "123 Presets", "124 Presets"}));
}

// --- web addresses, folders, the model code ------------------------------------------------------

// A code that cannot be submitted opens nothing and tells the user why: the reverb's
// placeholder before its first model, nothing left after the cleaning, too long a code.
TEST_F(CommandsTest, TheModelCodeIsSubmittedCleanedAndUpperCased)
{
    const std::string page = std::string(GS_ViewMan::makerWebSite()) + "/quorivane-submit?code=";
    // Cleaning keeps letters, digits, '-', '!' and '?', drops the rest and upper-cases, so 'ab-3
    // x!' becomes 'AB-3X!' and '?#&=/q' becomes '?Q'. Thirty-one characters pass and thirty-two
    // are refused. A process with another sub name only logs.
    const struct {
        const char* text;
        const char* module;
        const char* submitted;  // null: nothing opened
        const char* logged;
        const char* told;  // the message box's headline, or null
    } cases[] = {
        {"ab-3 x!", "Quorivane", "AB-3X!", nullptr, nullptr},
        {"ab-3 x!", "Other", nullptr, "not Quorivane\n", nullptr},
        {"abcdefghijklmnopqrstuvwxyz012345", "Quorivane", nullptr, nullptr, "Model code too long"},  // 32 characters
        {"abcdefghijklmnopqrstuvwxyz01234", "Quorivane", "ABCDEFGHIJKLMNOPQRSTUVWXYZ01234", nullptr, nullptr},
        {"?#&=/q", "Quorivane", "?Q", nullptr, nullptr},
        {"press button", "Quorivane", nullptr, nullptr, "No model code"},
        {" #&=/", "Quorivane", nullptr, nullptr, "No model code"},
    };
    for (const auto& c : cases) {
        setModelText(c.text);
        GS_ProcessDescription description{};
        std::strcpy(description.sub, c.module);
        viewMan->setProcessDescription(description);
        // The recorder captures each open request as 'web <address>' or 'folder <path>|'.
        OpenRecorder recorder;
        const std::string log = run(command("_pst"));
        if (c.submitted != nullptr) {
            EXPECT_EQ(recorder.opened, std::vector<std::string>{"web " + page + c.submitted}) << c.text;
            // A successful submission logs the full address it opened.
            EXPECT_EQ(log, page + c.submitted + "\n");
        } else {
            EXPECT_TRUE(recorder.opened.empty()) << c.text;
            if (c.logged != nullptr) {
                EXPECT_EQ(log, c.logged) << c.text;
            }
        }
        GS_View_IModalMessageBox* box = viewMan->getFrontModalMessageBox();
        if (c.told == nullptr) {
            EXPECT_EQ(box, nullptr) << c.text;
            continue;
        }
        ASSERT_NE(box, nullptr) << c.text;
        EXPECT_STREQ(box->getHeadline(), c.told) << c.text;
        // Every refusal that shows a box also logs that the code was not submitted.
        EXPECT_NE(log.find("model code not submitted"), std::string::npos) << c.text << log;
        // The user reads it and closes it.
        captureLog([&] {
            viewMan->timerTick();
            viewMan->executeCommand(command("mmCC"), nullptr);
            viewMan->timerTick();
        });
        EXPECT_EQ(viewMan->getFrontModalMessageBox(), nullptr) << c.text;
    }
}

TEST_F(CommandsTest, TheModelCodeIsReadWithinTheParametersCapacity)
{
    // A text longer than the parameter's capacity of 8 bytes: only those 8 are read.
    auto& record = view.record(params);
    // The storage holds 40 'a's plus a terminator, so it must have room for 41 bytes. With
    // maxValue lowered to 8, only the first eight are read and upper-cased to AAAAAAAA.
    char* storage = static_cast<char*>(view.getParameterValuePointer(params));
    std::memset(storage, 'a', 40);
    storage[40] = '\0';
    record.maxValue = 8;
    OpenRecorder recorder;
    run(command("_pst"));
    EXPECT_EQ(recorder.opened,
              std::vector<std::string>{"web " + std::string(GS_ViewMan::makerWebSite()) + "/quorivane-submit?code=AAAAAAAA"});
}

TEST(ProductCommands, TheProductSubmitsItsOwnModelCode)
{
    // A full editor with its own engine and its own process description, rather than the fake view
    // and a hand-set sub name.
    gs::test::ProductEditor editor;
    const GS_ProcessDescription& description = *editor.engine->getProcessDescription();
    editor.viewMan->setProcessDescription(description);
    // A reverb that has drawn no model yet has no code to submit: a model is drawn first.
    {
        OpenRecorder none;
        captureLog([&] { editor.viewMan->executeCommand(command("_pst"), nullptr); });
        EXPECT_TRUE(none.opened.empty());
        ASSERT_NE(editor.viewMan->getFrontModalMessageBox(), nullptr);
        EXPECT_STREQ(editor.viewMan->getFrontModalMessageBox()->getHeadline(), "No model code");
    }
    const float pressed = 1.0f;
    // Setting Rnd to 1 draws a model, which fills Params with a code.
    captureLog([&] { editor.view->view_setParameter(editor.indexOf("FDN", "Rnd"), &pressed); });
    const auto* text = static_cast<const char*>(editor.view->getParameterValuePointer(editor.indexOf("FDN", "Params")));
    ASSERT_NE(text, nullptr);
    // Builds the expected code with the same rule the command applies: alphanumerics plus '-', '!'
    // and '?', upper-cased.
    std::string code;
    for (const char* c = text; *c != '\0'; ++c)
        if (std::isalnum(static_cast<unsigned char>(*c)) || *c == '-' || *c == '!' || *c == '?')
            code += static_cast<char>(std::toupper(static_cast<unsigned char>(*c)));
    ASSERT_FALSE(code.empty());
    OpenRecorder recorder;
    const std::string log = captureLog([&] { editor.viewMan->executeCommand(command("_pst"), nullptr); });
    EXPECT_STREQ(description.sub, "Quorivane") << log;
    EXPECT_EQ(recorder.opened,
              std::vector<std::string>{"web " + std::string(GS_ViewMan::makerWebSite()) + "/quorivane-submit?code=" + code});
}

TEST_F(CommandsTest, WebAddressesAndFoldersPassTheCheckBeforeAnythingOpens)
{
    const std::string folder = std::filesystem::temp_directory_path().string();
    // With no argument, _web and _lnk open the site GS_ViewMan::makerWebSite returns. http and
    // https addresses open as given; any other scheme, a leading '-' or a space is refused with a
    // log line. A folder opens only if it exists and doesn't start with '-'. A null or empty
    // folder is ignored without a log line.
    const struct {
        const char* code;
        const char* argument;
        std::string opened;  // empty: nothing
        bool logged;
    } cases[] = {
        {"_web", nullptr, "web " + std::string(GS_ViewMan::makerWebSite()), false},
        {"_lnk", nullptr, "web " + std::string(GS_ViewMan::makerWebSite()), false},
        {"_lnk", "https://example.org/page", "web https://example.org/page", false},
        {"_web", "http://example.org", "web http://example.org", false},
        {"_lnk", "file:///etc/passwd", "", true},
        {"_lnk", "-https://example.org", "", true},
        {"_lnk", "https://example.org/a b", "", true},
        {"_dir", folder.c_str(), "folder " + folder + "|", false},
        {"_dir", "/no/such/folder/here", "", true},
        {"_dir", "-rf", "", true},
        {"_dir", nullptr, "", false},
        {"_dir", "", "", false},
    };
    for (const auto& c : cases) {
        OpenRecorder recorder;
        const std::string log = run(command(c.code), c.argument);
        const std::string what = std::string(c.code) + " " + (c.argument != nullptr ? c.argument : "(none)");
        if (c.opened.empty()) EXPECT_TRUE(recorder.opened.empty()) << what;
        else EXPECT_EQ(recorder.opened, std::vector<std::string>{c.opened}) << what;
        // logged only says whether anything at all was logged.
        EXPECT_EQ(!log.empty(), c.logged) << what << ": " << log;
    }
}

TEST_F(CommandsTest, CodesWithoutTheirTargetAndUnknownCodesDoNothing)
{
    CommandListener* a = add({10, 10, 20, 20}, "A");
    OpenRecorder recorder;
    // With no message box, a selection of none and one code matching nothing, each command logs
    // nothing and changes nothing; so does code 0.
    for (const char* c : {"mmCC", "mmDC", "mmAC", "alnl", "xfrm", "xarr", "zzzz"}) EXPECT_EQ(run(command(c)), "") << c;
    EXPECT_EQ(run(0u), "");
    EXPECT_TRUE(recorder.opened.empty());
    EXPECT_EQ(a->getBounds()->x, 10);
    EXPECT_EQ(historySteps(), 0);
}

// --- the preset list --------------------------------------------------------------------------

TEST_F(CommandsTest, APresetListKeepsItsCurrentAndPendingPreset)
{
    CountingList* list = openPresets();
    ASSERT_NE(list, nullptr);
    // Names are matched whole: both '' and the prefix 'Preset' find nothing.
    EXPECT_EQ(view.findModulePresetList(""), nullptr);
    EXPECT_EQ(view.findModulePresetList("Preset"), nullptr);
    // A new list shows '...' as its current name.
    EXPECT_EQ(list->getCurrentPresetName(), "...");
    EXPECT_EQ(list->getKind(), 0);

    // An extension without a dot gets one, and a dotted one is kept as it is.
    list->setCurrentPreset("Hall", "qvp", 0, false);
    EXPECT_EQ(list->getCurrentPresetExtension(), ".qvp");
    list->setCurrentPreset("Room", ".fxp", 0, false);
    EXPECT_EQ(list->getCurrentPresetName(), "Room");
    EXPECT_EQ(list->getCurrentPresetExtension(), ".fxp");
    {
        // The list's own writes to the engine come back as reports: not taken while it writes.
        ModulePresetList::EchoScope echo(*list);
        list->setCurrentPreset("Plate", "qvp", 0, false);
    }
    EXPECT_EQ(list->getCurrentPresetName(), "Room");

    // The tick carries out the refresh the earlier changes scheduled, so the checks below start
    // with none scheduled.
    captureLog([&] { viewMan->timerTick(); });  // the refresh the changes asked for is done
    list->setPendingPreset("Plate", "qvp");
    EXPECT_TRUE(list->isPresetPending());
    EXPECT_FALSE(viewMan->isParameterRefreshScheduled());
    // Applying makes the pending preset current, clears the pending flag and schedules a parameter
    // refresh.
    list->applyPendingPreset();
    EXPECT_FALSE(list->isPresetPending());
    EXPECT_EQ(list->getCurrentPresetName(), "Plate");
    EXPECT_TRUE(viewMan->isParameterRefreshScheduled());

    // Without a test's factory the manager makes the list itself.
    GS_PresetManager::instance().setListFactory(nullptr);
    // Opened this way, the manager's own list reports kTuningKind.
    captureLog([&] { view.openPresetManager("Tunings", "t", 4, 0); });
    ASSERT_NE(view.findModulePresetList("Tunings"), nullptr);
    EXPECT_EQ(view.findModulePresetList("Tunings")->getKind(), ModulePresetList::kTuningKind);
    // deleteModulePresetLists removes every list, the one the test's factory made included.
    view.deleteModulePresetLists();
    EXPECT_EQ(view.findModulePresetList("Presets"), nullptr);
}

TEST(PresetListServices, ModuleBaseNamesAndTheBrowsersPreferenceRecords)
{
    // The base name is the text before the first '/'. A leading slash or a null name gives an
    // empty string.
    EXPECT_EQ(moduleBaseName("FDN/1"), "FDN");
    EXPECT_EQ(moduleBaseName("FDN"), "FDN");
    EXPECT_EQ(moduleBaseName("/x"), "");
    EXPECT_EQ(moduleBaseName(nullptr), "");

    // Each of the kPresetBrowserPreferenceCount records is in group PresetBrowser with scope 1 and
    // the two options NO and YES. Keys and defaults are checked in table order.
    const PreferenceRecord* records = presetBrowserPreferenceRecords();
    const char* keys[] = {"ShowJunk",         "ShowEmptyFolders",  "ShowTagInspector",      "ShowPresetInspector",
                          "Always Save Into User Folder", "Generational Save", "Duplicate Names Folder",
                          "Scan On Startup",  "Profile Preset Scan", "Slow Preset Scan", "Show Folder Icons",
                          "Consolidate Library"};
    const char* defaults[] = {"NO", "NO", "YES", "YES", "YES", "YES", "NO", "YES", "NO", "NO", "YES", "NO"};
    for (int i = 0; i < kPresetBrowserPreferenceCount; ++i) {
        EXPECT_STREQ(records[i].group, "PresetBrowser");
        EXPECT_STREQ(records[i].key, keys[i]);
        EXPECT_STREQ(records[i].defaultValue, defaults[i]) << keys[i];
        EXPECT_EQ(records[i].scope, 1);
        ASSERT_EQ(records[i].optionCount, 2);
        EXPECT_STREQ(records[i].options[0].c_str(), "NO");
        EXPECT_STREQ(records[i].options[1].c_str(), "YES");
    }

    // A value bound to the first record listens only to that group and key. YES sets it true, and
    // any other text, even an unknown one, sets it false.
    PreferencesSyncedValue synced(nullptr, &records[0]);
    EXPECT_TRUE(synced.listensToPreference("PresetBrowser", "ShowJunk"));
    EXPECT_FALSE(synced.listensToPreference("PresetBrowser", "ShowEmptyFolders"));
    EXPECT_FALSE(synced.listensToPreference("OtherGroup", "ShowJunk"));
    synced.preferenceChanged("ShowJunk", "YES");
    EXPECT_TRUE(synced.value);
    synced.preferenceChanged("ShowJunk", "maybe");
    EXPECT_FALSE(synced.value);
}

}  // namespace
