// The info display's init state: what it hands the engine, in which order, as one undo step
// "preset", with the preset list's folders kept; and the three ways in: the menu entry "init",
// the button action and the confirmed button action.

#include "tests/GS_View/Controls/text/InfoDisplayFixture.h"
#include "tests/support/PresetListRig.h"

#include "GS_View/Controls/knobs_buttons/GS_View_Button.h"
#include "GS_View/GS_Commands.h"
#include "GS_View/GS_UndoObject.h"

#include <gtest/gtest.h>

namespace {

namespace fs = std::filesystem;
using gs::test::captureLog;
using gs::test::contains;
using GS_Commands::code;
using Events = std::vector<std::string>;

// Hears the preset list's selection message.
class SelectionProbe : public GS_ViewControl {
public:
    explicit SelectionProbe(GS_ViewMan* viewMan) : GS_ViewControl(viewMan, {300, 200, 10, 10})
    {
        setLabelName("Probe");
        initialize(0, 0, nullptr, 0, nullptr, 0, nullptr, 0, nullptr, false);
    }
    const char* getTypeName() override { return "Probe"; }
    void receiveMessage(GS_Object* sender, GS_Message message, std::int32_t argument, void* data) override
    {
        if (message == GS_Message::kPresetSelectionChanged) selections.push_back(data);
        GS_ViewControl::receiveMessage(sender, message, argument, data);
    }
    std::vector<void*> selections;
};

class InitStateTest : public gs::test::InfoDisplayFixture {
protected:
    void TearDown() override
    {
        if (viewMan) viewMan->setAuthorName("");
        InfoDisplayFixture::TearDown();
    }
    // The display, a probe, and a list whose selected folder ("/Fav/User", on disk) and
    // browser root ("/Fav") are set and two presets selected together.
    GS_View_InfoDisplay* prepare()
    {
        GS_View_InfoDisplay* info = placeDisplay();
        probe = new SelectionProbe(viewMan.get());
        viewMan->setupRoot->addChildControl(probe, 0xFFFFFFFFu, false);
        const fs::path favourites = gs::test::makeTempDir("init-fav");
        userFolder = favourites / "User";
        fs::create_directories(userFolder);
        // Attached below the root, the folder reads its sub-folder "User" from the disk.
        PresetFolder* root = list->getRootFolder()->addChild(std::make_unique<PresetFSFolder>("Fav", favourites));
        list->setSelectedFolder(list->findFolder("/Fav/User"), false);
        captureLog([&] { list->setDisplayRootFolder(root, false); });
        list->addToSelection(gs::test::makeRow("a", ".qvp", "/"));
        list->addToSelection(gs::test::makeRow("b", ".qvp", "/"));
        probe->selections.clear();
        view->events.clear();
        return info;
    }
    std::vector<std::string> undoSteps() const
    {
        std::vector<std::string> names;
        for (GS_Tree* s = viewMan->getUndoHistory(); s != nullptr; s = s->nextSibling) names.emplace_back(s->getName());
        return names;
    }
    bool initialised() const
    {
        for (const std::string& e : view->events)
            if (e.rfind("setStateInfo", 0) == 0) return true;
        return false;
    }

    SelectionProbe* probe = nullptr;
    fs::path userFolder;
};

// The engine gets the preset file "....qvp" and folder "/", the init text (with the author's
// meta block when there is an author) with its terminating zero, a refresh and the message to
// "AudioMan"; the list then shows the folders it showed before, forgets its multi-selection
// and tells the controls; all of it is one undo step "preset".
TEST_F(InitStateTest, TheInitStateResetsThePluginAsOneUndoStep)
{
    const struct {
        const char* author;
        std::string text;
    } cases[] = {
        {"", "\n#cm=main\nCcOp=100.00\n \n"},
        {"Jo Doe", "\n/*@meta\nAuthor:\n'Jo Doe'\n*/\n#cm=main\nCcOp=100.00\n \n"},
    };
    for (const auto& c : cases) {
        fresh();
        GS_View_InfoDisplay* info = prepare();
        viewMan->setAuthorName(c.author);
        captureLog([&] { info->initPluginState(); });
        const std::string size = std::to_string(c.text.size() + 1);
        EXPECT_EQ(view->events, (Events{"set PFile ....qvp", "presentPresetChanged", "set PFold /",
                                        "presentPresetChanged", "setStateInfo " + size + " Presets",
                                        "refreshAllParameters",
                                        "message AudioMan SET_PLUGIN_INIT_STATE '" + std::string(c.author) + "'",
                                        "set PFold /Fav/User", "set DFold /Fav"}))
            << c.author;
        EXPECT_EQ(view->state, c.text + '\0');
        EXPECT_EQ(list->getSelectedFolderPath(), "/Fav/User");
        EXPECT_EQ(list->getDisplayRootPath(), "/Fav");
        EXPECT_TRUE(list->getSelectedPaths().empty());
        // The list tells of its own selection changes as well; the display's message comes last.
        ASSERT_FALSE(probe->selections.empty());
        EXPECT_EQ(probe->selections.back(), static_cast<void*>(list));
        EXPECT_EQ(undoSteps(), (std::vector<std::string>{"preset"}));
    }
    EXPECT_EQ(std::string(gs::test::InfoView().initialState).size(), 20u);
    EXPECT_EQ(std::string(GS_View_InfoDisplay::kInitPresetText).size(), 24u);
}

// A selected folder that left the disk is not selected again: the first folder of the tree is,
// and parameters the engine lacks are skipped.
TEST_F(InitStateTest, GoneFoldersAndMissingParametersAreSkipped)
{
    GS_View_InfoDisplay* info = prepare();
    fs::remove_all(userFolder);
    captureLog([&] { info->initPluginState(); });
    EXPECT_EQ(list->getSelectedFolderPath(), "/Fav");
    EXPECT_EQ(list->getDisplayRootPath(), "/Fav");
    EXPECT_EQ(view->events.back(), "set DFold /Fav");

    gs::test::InfoView::withPresetParameters = false;
    fresh();
    info = prepare();
    captureLog([&] { info->initPluginState(); });
    EXPECT_EQ(view->events, (Events{"presentPresetChanged", "setStateInfo 25 Presets", "refreshAllParameters",
                                    "message AudioMan SET_PLUGIN_INIT_STATE ''"}));
    EXPECT_EQ(list->getSelectedFolderPath(), "/Fav/User");
}

// Without the list "Presets" there is nothing to reset into: a log line, nothing else.
TEST_F(InitStateTest, WithoutThePresetListNothingHappens)
{
    GS_View_InfoDisplay* info = prepare();
    view->deleteModulePresetLists();
    const std::string log = captureLog([&] { info->initPluginState(); });
    EXPECT_TRUE(contains(log, "no preset list \"Presets\"")) << log;
    EXPECT_TRUE(view->events.empty());
    EXPECT_TRUE(undoSteps().empty());
}

// The menu entry "init", a button running "init plugin state", and a button running "init
// plugin state confirm" once "OK" is pressed all reset the plugin; "Cancel" only closes the
// question.
TEST_F(InitStateTest, EveryWayInRunsTheSameInit)
{
    enum Way { Menu, Action, ConfirmOk, ConfirmCancel };
    const struct {
        const char* label;
        Way way;
        bool runs;
    } cases[] = {
        {"menu", Menu, true},
        {"action", Action, true},
        {"confirm OK", ConfirmOk, true},
        {"confirm Cancel", ConfirmCancel, false},
    };
    for (const auto& c : cases) {
        fresh();
        prepare();
        std::string log;
        if (c.way == Menu) {
            viewMan->chooser = gs::test::HeadlessViewMan::choose("init");
            log = press(100, 30);
            release(100, 30);
            EXPECT_EQ(viewMan->lastMenu.back().title, "init") << c.label;
        } else {
            const char* action = c.way == Action ? "Info->init plugin state" : "Info->init plugin state confirm";
            auto* button = place<GS_View_Button>("Button On-Off", {20, 100, 60, 20}, -1, {{"buttonAction", action}});
            ASSERT_NE(button, nullptr);
            ASSERT_EQ(button->getAttachedButtonActions().size(), 1u) << c.label;
            click(30, 110);
            if (c.way != Action) {
                EXPECT_FALSE(initialised()) << "asked first: " << c.label;
                captureLog([&] { viewMan->timerTick(); });
                log = captureLog([&] {
                    viewMan->executeCommand(c.way == ConfirmOk ? code("mmCC") : code("mmAC"), nullptr);
                });
            }
        }
        EXPECT_EQ(initialised(), c.runs) << c.label;
        if (c.way == ConfirmCancel) {
            EXPECT_TRUE(contains(log, "onAbortButtonClicked")) << log;
            EXPECT_EQ(list->getSelectedPaths().size(), 2u) << "nothing changed";
        }
    }
}

// The question waits in the view manager's queue; a display deleted meanwhile is not reached
// when the user confirms.
TEST_F(InitStateTest, AConfirmationAfterTheDisplayIsGoneDoesNothing)
{
    GS_View_InfoDisplay* info = prepare();
    place<GS_View_Button>("Button On-Off", {20, 100, 60, 20}, -1,
                          {{"buttonAction", "Info->init plugin state confirm"}});
    click(30, 110);
    captureLog([&] {
        info->detach();
        delete info;
    });
    captureLog([&] { viewMan->timerTick(); });
    const std::string log = captureLog([&] { viewMan->executeCommand(code("mmCC"), nullptr); });
    EXPECT_TRUE(contains(log, "after its display was gone")) << log;
    EXPECT_FALSE(initialised());
}

}  // namespace
