// The preset saver over a real preset list and a ready database: what it draws, the client pane
// shown and hidden across two savers, the preset menu with copy and paste gated by the module's
// preset folder name, the product saver's format menu, save-over and save dialog, the name cut
// to its parameter, and drops of one preset file.
#include "tests/GS_View/Controls/presets/PresetViewFixture.h"

#include "GS_View/Controls/presets/GS_View_PresetSaver.h"
#include "GS_View/GS_Menu.h"
#include "GS_View/GS_ViewMan.h"
#include "presets/GS_PresetFileKinds.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace {

namespace fs = std::filesystem;
using gs::test::captureLog;
using gs::test::HeadlessViewMan;
using gs::test::PresetViewSandbox;

// A control that stands for the pane a saver shows and hides.
class SaverTestPane : public GS_ViewControl {
public:
    explicit SaverTestPane(GS_ViewMan* viewMan) : GS_ViewControl(viewMan, {300, 0, 50, 50}) {}
    const char* getTypeName() override { return "SaverTestPane"; }
};

class PresetSaverTest : public testing::Test {
protected:
    gs::test::ListViewMan& viewMan() { return *box.editor->viewMan; }
    // A saver bound to the engine's text parameter "PCore"/`parameter` (null: unbound).
    GS_View_PresetSaver* saver(const char* parameter, const GS_Rect& bounds = {0, 0, 60, 12})
    {
        auto* made = box.place<GS_View_PresetSaver>(bounds);
        if (parameter != nullptr) {
            GS_parameter* record = box.editor->view->findParameter("PCore", parameter);
            EXPECT_NE(record, nullptr) << parameter;
            captureLog([&] { made->connectParameterPort(GS_View_PresetSaver::kPresetPort, record); });
        }
        return made;
    }
    void click(GS_View_PresetSaver* view, std::uint32_t modifiers = 0, const std::string& choose = {})
    {
        viewMan().chooser = choose.empty() ? HeadlessViewMan::Chooser{} : HeadlessViewMan::choose(choose);
        vec2 point{5, 5};
        captureLog([&] { view->mouseDown(&point, modifiers); });
    }
    template <typename View>
    View* named(const char* name, const GS_Rect& bounds)
    {
        View* view = box.place<View>(bounds);
        view->setName(name);
        return view;
    }

    PresetViewSandbox box;
};

// Without a parameter the saver draws background and border but no name; with one and an empty
// name it draws "none".
TEST_F(PresetSaverTest, DrawsTheNameOrNone)
{
    GS_View_PresetSaver* unbound = saver(nullptr);
    GS_View_PresetSaver* bound = saver("MetaF");
    for (GS_View_PresetSaver* view : {unbound, bound}) {
        view->setColour(box.colour("SaverBack", 0x202020FF), GS_View_PresetSaver::kBackground);
        view->setColour(box.colour("SaverText", 0xFFFFFFFF), GS_View_PresetSaver::kText);
    }
    const struct {
        GS_View_PresetSaver* view;
        const char* value;  // null: none arrives
        std::vector<std::string> texts;
    } cases[] = {{unbound, nullptr, {}}, {bound, "", {"none"}}, {bound, "Big Hall", {"Big Hall"}}};
    for (const auto& c : cases) {
        if (c.value != nullptr) captureLog([&] { c.view->setParameterValue(0, c.value); });
        gs::test::RecordingContext canvas;
        captureLog([&] { c.view->draw(&canvas); });
        std::vector<std::string> texts;
        for (const auto& t : canvas.texts) texts.push_back(t.text);
        EXPECT_EQ(texts, c.texts) << (c.value != nullptr ? c.value : "(none)");
        EXPECT_FALSE(canvas.fills.empty());
    }
}

// With the folder tree and the list placed, two clicks on one saver show and hide its pane; a
// click on another saver in between keeps the pane shown and points the views at its module;
// without the list a click only ever shows the pane; with Control the menu opens instead.
TEST_F(PresetSaverTest, ClicksToggleThePaneAcrossTwoSavers)
{
    named<GS_View_PresetManager>("_PresetFolders", {0, 20, 100, 100});
    auto* presets = named<GS_View_PresetSelector>("_ModulePresets", {100, 20, 100, 100});
    auto* pane = new SaverTestPane(&viewMan());
    captureLog([&] { viewMan().addControl(pane, nullptr); });
    GS_View_PresetSaver* a = saver("MetaF");
    GS_View_PresetSaver* b = saver("MetaCha");
    a->setClientPane(pane);
    b->setClientPane(pane);
    captureLog([&] { pane->setVisible(false, GS_ViewControl::kAllLayers, false); });
    const struct {
        GS_View_PresetSaver* clicked;
        bool shown;
        const char* module;
    } steps[] = {{a, true, "MetaFeatures"},  {a, false, "MetaFeatures"}, {a, true, "MetaFeatures"},
                 {b, true, "MetaCharacter"}, {a, true, "MetaFeatures"},  {a, false, "MetaFeatures"}};
    for (const auto& step : steps) {
        click(step.clicked);
        EXPECT_EQ(pane->isVisible(true), step.shown) << step.module;
        EXPECT_EQ(presets->getModuleName(), step.module);
    }
    click(a, GS_Modifiers::kControl);
    EXPECT_EQ(viewMan().menusRun, 1);
    EXPECT_FALSE(pane->isVisible(true));

    presets->setName("elsewhere");
    click(a);
    click(a);
    EXPECT_TRUE(pane->isVisible(true));
}

// The preset menu: copy, paste (enabled only for a copy of a module with the same preset folder
// name), save, reveal and the list's presets; a tuning saver offers no save entry.
TEST_F(PresetSaverTest, PresetMenuGatesPasteByTheModulesFolderName)
{
    GS_View_PresetSaver* a = saver("MetaF");
    GS_View_PresetSaver* b = saver("MetaCha");
    GS_View_PresetSaver* again = saver("MetaF");
    for (GS_View_PresetSaver* view : {a, b, again}) view->setOpenBrowserOption(false);
    click(a);
    EXPECT_EQ(viewMan().lastMenuTitles(),
              (std::vector<std::string>{"Copy", "Paste", "Save MetaFeatures Settings", "Show in File Manager"}));
    EXPECT_EQ(viewMan().lastMenuFlags("Copy") & GS_Menu::kDisabledFlag, 0u);
    click(a, 0, "Copy");
    ASSERT_NE(GS_View_PresetSaver::copyBuffer(), nullptr);
    EXPECT_EQ(GS_View_PresetSaver::copyBuffer()->moduleFolderName, "MetaFeatures");
    const struct {
        GS_View_PresetSaver* view;
        bool paste;
    } cases[] = {{a, true}, {again, true}, {b, false}};
    for (const auto& c : cases) {
        click(c.view);
        EXPECT_EQ((viewMan().lastMenuFlags("Paste") & GS_Menu::kDisabledFlag) == 0, c.paste) << c.view->getModuleName();
        EXPECT_EQ(c.view->canPaste(), c.paste);
    }
    click(again, 0, "Paste");
    EXPECT_NE(viewMan().getOpenUndoObject(), nullptr);  // the paste's "preset" record
    click(a, 0, "Save MetaFeatures Settings");
    EXPECT_EQ(viewMan().saveDialogs, (std::vector<std::string>{"MetaFeatures|MetaFeatures|512"}));
}

// The product's saver: Control opens the format menu (the NKS formats only with the native
// option), a plain click opens the save dialog for "Presets" with a proposed name, Command saves
// over the current preset and with Option then steps back.
TEST_F(PresetSaverTest, ProductSaverFormatMenuSaveDialogAndSaveOver)
{
    box.presets("/User/Pads", 3);
    box.show("/User/Pads");
    captureLog([&] { box.list->loadPreset(box.list->getShownPresets()[1]); });
    GS_View_PresetSaver* view = saver(nullptr);
    click(view, GS_Modifiers::kControl);
    const std::vector<std::string> formats = viewMan().lastMenuTitles();
    EXPECT_FALSE(formats.empty());
    EXPECT_EQ(std::count(formats.begin(), formats.end(), "nksf"), 0) << testing::PrintToString(formats);
    for (const auto& entry : viewMan().lastMenu) EXPECT_EQ(GS_MenuItemId::fromWord(entry.id).command(), 5) << entry.title;

    click(view);
    ASSERT_EQ(viewMan().saveDialogs.size(), 1u);
    EXPECT_EQ(viewMan().saveDialogs[0].rfind("Presets|P001", 0), 0u) << viewMan().saveDialogs[0];

    const fs::path p1 = box.directoryOf("/User/Pads") / "P001.qvp";
    const auto before = fs::last_write_time(p1);
    fs::last_write_time(p1, before - std::chrono::hours(1));
    click(view, GS_Modifiers::kCommand | GS_Modifiers::kOption);
    EXPECT_GT(fs::last_write_time(p1), before - std::chrono::hours(1));
    EXPECT_EQ(box.list->getCurrentPresetName(), "P000");
    // Not ready: nothing saved, the step still runs.
    box.setState(GS_Presets::Scanning);
    fs::last_write_time(p1, before - std::chrono::hours(2));
    click(view, GS_Modifiers::kCommand | GS_Modifiers::kShift);
    EXPECT_EQ(fs::last_write_time(p1), before - std::chrono::hours(2));
}

// The name sent through "MPreset" fits its parameter: max - 1 bytes pass whole, one more is cut,
// never inside a character.
TEST_F(PresetSaverTest, PresetNameIsCutToItsParameterAtACharacter)
{
    GS_View_PresetSaver* view = saver("MetaF");
    const GS_parameter* record = box.editor->view->findParameter("PCore", "MetaF");
    const auto max = static_cast<std::size_t>(record->maxValue);
    const struct {
        std::string name;
        std::string shown;
    } cases[] = {
        {std::string(max - 1, 'a'), std::string(max - 1, 'a')},
        {std::string(max, 'a'), std::string(max - 1, 'a')},
        {std::string(max - 2, 'a') + "\xC3\xA9", std::string(max - 2, 'a')},
    };
    for (const auto& c : cases) {
        captureLog([&] { view->setPresetName(c.name); });
        EXPECT_EQ(view->getPresetName(), c.shown) << c.name.size();
    }
}

// One preset file of the list's type dropped on the product saver loads it; two files, another
// type or a drag that allows no copy are "Not Allowed".
TEST_F(PresetSaverTest, DropOfOnePresetLoadsIt)
{
    box.presets("/User/Pads", 2);
    box.show("/User/Pads");
    GS_View_PresetSaver* view = saver(nullptr);
    const fs::path pads = box.directoryOf("/User/Pads");
    const auto sessionOf = [](std::vector<fs::path> paths, std::int32_t type, std::int32_t operations) {
        auto session = std::make_unique<GS_DragDrop::Session>();
        auto item = std::make_unique<GS_Clipboard::Item>();
        item->kind = GS_Clipboard::kFilePaths;
        item->type = type;
        item->content = std::move(paths);
        session->getCore().mClipboard.push_back(std::move(item));
        session->getCore().mClipboard.mAllowedOperations = operations;
        return session;
    };
    const std::int32_t copy = GS_DragDrop::Generic | GS_DragDrop::Copy;
    const struct {
        const char* what;
        std::vector<fs::path> paths;
        std::int32_t type;
        std::int32_t operations;
        const char* message;
    } cases[] = {
        {"one preset", {pads / "P001.qvp"}, GS_Clipboard::MainModulePreset, copy, "Load Preset %1"},
        {"two presets", {pads / "P000.qvp", pads / "P001.qvp"}, GS_Clipboard::MainModulePreset, copy, "Not Allowed"},
        {"another type", {pads / "P001.qvp"}, GS_Clipboard::Tuning, copy, "Not Allowed"},
        {"no copy allowed", {pads / "P001.qvp"}, GS_Clipboard::MainModulePreset, GS_DragDrop::Move, "Not Allowed"},
    };
    for (const auto& c : cases) {
        auto session = sessionOf(c.paths, c.type, c.operations);
        GS_DragDrop::Info info;
        captureLog([&] { info = view->getDropInfo(session.get()); });
        EXPECT_EQ(info.mMessage, c.message) << c.what;
    }
    auto session = sessionOf({pads / "P001.qvp"}, GS_Clipboard::MainModulePreset, copy);
    GS_DragDrop::Info info;
    captureLog([&] { info = view->getDropInfo(session.get()); });
    EXPECT_EQ(info.mMessageArg, "P001");
    EXPECT_EQ(info.mAffectedItems, 1);
    bool dropped = false;
    captureLog([&] { dropped = view->performDrop(session.get()); });
    EXPECT_TRUE(dropped);
    EXPECT_EQ(box.list->getCurrentPresetName(), "P001");
}

// The GUI editor's "Attach Pane" submenu lists the containers and attaches the chosen one; the
// pane is written as a "clientpane" PROPERTY record and found again by name when read.
TEST_F(PresetSaverTest, AttachPaneAndItsScriptRecord)
{
    GS_Rect paneBounds{0, 0, 40, 40};
    GS_ViewControl* pane = nullptr;
    captureLog([&] {
        pane = viewMan().createControl("Pane", &paneBounds);
        pane->setName("Drawer");
        viewMan().addControl(pane, nullptr);
    });
    GS_View_PresetSaver* view = saver("MetaF");
    viewMan().chooser = [](HeadlessViewMan& menu) {
        for (std::int32_t i = 1; i <= menu.getMenuItemCount(); ++i)
            if (menu.getMenuItem(i).title != nullptr && std::string(menu.getMenuItem(i).title) == "Drawer" &&
                (menu.getMenuItem(i).flags & 0xFF) != 0)
                return i;
        return 0;
    };
    vec2 point{5, 5};
    captureLog([&] { view->buildEditMenu(&point, true); });
    EXPECT_EQ(view->getClientPane(), pane);

    char* text = nullptr;
    std::size_t size = 0;
    std::FILE* file = open_memstream(&text, &size);
    view->outputProperties(file);
    std::fclose(file);
    const std::string written(text, size);
    std::free(text);
    EXPECT_NE(written.find("name='clientpane' id='1' value='Drawer'"), std::string::npos) << written;
    view->setClientPane(nullptr);
    captureLog([&] { view->setProperty("clientpane", 1, "Drawer"); });
    EXPECT_EQ(view->getClientPane(), pane);
    captureLog([&] { view->setProperty("clientpane", 1, "Nowhere"); });
    EXPECT_EQ(view->getClientPane(), nullptr);
}

}  // namespace
