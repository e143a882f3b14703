// Drags over the editor: which receiver a drag goes to as it moves, drops taken and refused,
// the end of a drag, the whole-view receiver for sound sets, the text beside the pointer, and
// the clipboard items for files the editor offers (paths from outside: missing, folders,
// files of no known kind).
#include "GS_Files/GS_ModulePresetList.h"
#include "tests/support/PresetListRig.h"
#include "GS_View/GS_DragDrop.h"
#include "GS_View/GS_EditorPresetList.h"
#include "GS_View/GS_SoundSetDrops.h"
#include "GS_View/GS_ViewControl.h"
#include "GS_View/GS_ViewMan.h"
#include "GS_Files/GS_ArchiveReceiver.h"
#include "GS_Files/GS_EditorFiles.h"
#include "archives/GS_FileArchive.h"
#include "presets/GS_PresetDatabase.h"
#include "presets/GS_PresetFileKinds.h"
#include "tests/GS_View/HeadlessViewMan.h"
#include "tests/GS_View/ViewTestRig.h"
#include "tests/support/GS_TestSupport.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace {

using gs::test::captureLog;
namespace fs = std::filesystem;

// A control that takes drops (or refuses them) and records what the view manager asks of it.
class DropControl : public GS_ViewControl, public GS_DragDrop::Receiver {
public:
    DropControl(GS_ViewMan* viewMan, const GS_Rect& rect, const char* label, std::vector<std::string>* calls,
                bool accepts)
        : GS_ViewControl(viewMan, rect), log(calls), accepting(accepts)
    {
        setName(label);
        initialize(0, 0, nullptr, 0, nullptr, 0, nullptr, 0, nullptr, false);
    }
    const char* getTypeName() override { return "DropControl"; }
    void dragEntered(GS_DragDrop::Session*) override { log->push_back(std::string(getName()) + " entered"); }
    GS_DragDrop::Info getDropInfo(GS_DragDrop::Session*) override
    {
        log->push_back(std::string(getName()) + " info");
        return {1, "Copy", getName(), accepting ? 1 : 0};
    }
    void dragEnded(GS_DragDrop::Session*) override { log->push_back(std::string(getName()) + " ended"); }
    bool performDrop(GS_DragDrop::Session*) override
    {
        log->push_back(std::string(getName()) + " drop");
        return accepting;
    }
    std::vector<std::string>* log;
    bool accepting;
};

// A whole-view receiver for tests: records its calls and counts its deletion.
class WholeReceiver : public GS_DragDrop::Receiver {
public:
    WholeReceiver(std::vector<std::string>* calls, int* deleted) : log(calls), deletions(deleted) {}
    ~WholeReceiver() override { ++*deletions; }
    void dragEntered(GS_DragDrop::Session*) override { log->push_back("whole entered"); }
    GS_DragDrop::Info getDropInfo(GS_DragDrop::Session*) override
    {
        log->push_back("whole info");
        return {2, "Install", "set", 4};
    }
    void dragEnded(GS_DragDrop::Session*) override { log->push_back("whole ended"); }
    bool performDrop(GS_DragDrop::Session*) override
    {
        log->push_back("whole drop");
        return true;
    }
    std::vector<std::string>* log;
    int* deletions;
};

std::unique_ptr<GS_Clipboard::Item> pathsItem(std::int32_t type, std::vector<fs::path> paths, bool promised = false)
{
    auto item = std::make_unique<GS_Clipboard::Item>();
    item->kind = GS_Clipboard::kFilePaths;
    item->type = type;
    item->promised = promised;
    item->content = std::move(paths);
    return item;
}

// The headless view manager with its press-tracking flag open.
class DragViewMan : public gs::test::HeadlessViewMan {
public:
    using HeadlessViewMan::HeadlessViewMan;
    bool isTrackingPress() const { return mouseTracking; }
    void setTrackingPress(bool on) { mouseTracking = on; }
    bool databaseReadyReported() const { return presetDatabaseReady; }
};

// A plain container or leaf that takes no drops.
class Plain : public GS_ViewControl {
public:
    Plain(GS_ViewMan* viewMan, const GS_Rect& rect, const char* label, bool isContainer) : GS_ViewControl(viewMan, rect)
    {
        setName(label);
        container = isContainer;
        initialize(0, 0, nullptr, 0, nullptr, 0, nullptr, 0, nullptr, false);
    }
    const char* getTypeName() override { return "Plain"; }
};

// A pane with two receivers, one that accepts and one that refuses, and a control that
// takes no drops.
class DragDropTest : public testing::Test {
protected:
    void SetUp() override
    {
        viewMan = gs::test::makeViewManOf<DragViewMan>(&view, 200, 200);
        background = new Plain(viewMan.get(), {0, 0, 200, 200}, "pane", true);
        viewMan->addControl(background, nullptr);
        show(background);
        list = add(new DropControl(viewMan.get(), {10, 10, 50, 50}, "list", &calls, true));
        refusing = add(new DropControl(viewMan.get(), {100, 10, 50, 50}, "refusing", &calls, false));
        plain = add(new Plain(viewMan.get(), {10, 100, 50, 50}, "plain", false));
    }
    void TearDown() override
    {
        captureLog([&] { viewMan.reset(); });
    }
    template <class C>
    C* add(C* control)
    {
        background->addChildControl(control, 0xFFFFFFFFu, false);
        show(control);
        return control;
    }
    static void show(GS_ViewControl* control)
    {
        control->setVisible(true, 0xFFFFFFFFu, false);
        control->setEditMode(false);
    }
    std::int32_t moveTo(float x, float y)
    {
        session.getCore().mMousePoint = {x, y};
        return viewMan->handleDragUpdate(&session);
    }
    const GS_DragDrop::Info& info() { return session.getCore().mInfo; }

    gs::test::FakeView view;
    std::unique_ptr<DragViewMan> viewMan;
    std::vector<std::string> calls;
    GS_DragDrop::Session session;
    GS_ViewControl* background = nullptr;
    DropControl* list = nullptr;
    DropControl* refusing = nullptr;
    GS_ViewControl* plain = nullptr;
};

using Calls = std::vector<std::string>;

// Entering a receiver asks it for the drop info; moving within it asks again without entering
// again; leaving it for the background ends its part and shows "Not Allowed".
TEST_F(DragDropTest, TheReceiverUnderTheDragIsEnteredOnceAskedOnEveryMoveAndEndedOnLeaving)
{
    EXPECT_EQ(moveTo(20, 20), 1);
    EXPECT_EQ(calls, (Calls{"list entered", "list info"}));
    EXPECT_EQ(viewMan->getActiveControl(), list);
    EXPECT_EQ(info().mMessage, "Copy");
    EXPECT_EQ(info().mMessageArg, "list");
    EXPECT_TRUE(session.getCore().mInfoTextUpdated);

    calls.clear();
    session.getCore().mInfoTextUpdated = false;
    EXPECT_EQ(moveTo(40, 40), 1);
    EXPECT_EQ(calls, (Calls{"list info"}));
    EXPECT_FALSE(session.getCore().mInfoTextUpdated);

    calls.clear();
    EXPECT_EQ(moveTo(80, 80), 0);
    EXPECT_EQ(calls, (Calls{"list ended"}));
    EXPECT_EQ(viewMan->getActiveControl(), background);
    EXPECT_EQ(info().mMessage, "Not Allowed");
    EXPECT_EQ(info().mAffectedItems, 0);
    EXPECT_TRUE(info().mMessageArg.empty());

    // From one control that takes no drops to another: nothing is entered or ended, and the
    // active control stays (no receiver changed).
    calls.clear();
    EXPECT_EQ(moveTo(20, 120), 0);
    EXPECT_TRUE(calls.empty());
    EXPECT_EQ(viewMan->getActiveControl(), background);

    calls.clear();
    EXPECT_EQ(moveTo(120, 20), 0);
    EXPECT_EQ(calls, (Calls{"refusing entered", "refusing info"}));
    calls.clear();
    EXPECT_EQ(moveTo(20, 20), 1);
    EXPECT_EQ(calls, (Calls{"refusing ended", "list entered", "list info"}));

    // Outside every control: no active control.
    calls.clear();
    EXPECT_EQ(moveTo(500, 500), 0);
    EXPECT_EQ(calls, (Calls{"list ended"}));
    EXPECT_EQ(viewMan->getActiveControl(), nullptr);
    EXPECT_EQ(viewMan->handleDragUpdate(nullptr), 0);
}

// A drop goes to the receiver under the point; one that refuses, a control that takes no
// drops, the background and no session at all answer false.
TEST_F(DragDropTest, DropsAreTakenOnlyByAnAcceptingReceiverUnderThePoint)
{
    struct Case {
        vec2 point;
        bool taken;
        Calls calls;
    };
    const Case cases[] = {
        {{20, 20}, true, {"list drop"}},
        {{120, 20}, false, {"refusing drop"}},
        {{20, 120}, false, {}},
        {{80, 80}, false, {}},
        {{500, 5}, false, {}},
    };
    for (const Case& c : cases) {
        calls.clear();
        session.getCore().mMousePoint = c.point;
        EXPECT_EQ(viewMan->handleDrop(&session), c.taken) << c.point.x << "," << c.point.y;
        EXPECT_EQ(calls, c.calls) << c.point.x << "," << c.point.y;
    }
    EXPECT_FALSE(viewMan->handleDrop(nullptr));
}

// While a whole-view receiver exists it alone hears of the drag, even over a receiving control;
// replacing it deletes the earlier one.
TEST_F(DragDropTest, AWholeViewReceiverTakesEveryDrag)
{
    int deleted = 0;
    viewMan->setWholeViewReceiver(std::make_unique<WholeReceiver>(&calls, &deleted));
    EXPECT_EQ(moveTo(20, 20), 4);
    EXPECT_EQ(info().mMessage, "Install");
    EXPECT_EQ(info().mAffectedItems, 2);
    EXPECT_TRUE(viewMan->handleDrop(&session));
    EXPECT_EQ(calls, (Calls{"whole info", "whole drop"}));
    EXPECT_EQ(viewMan->getActiveControl(), nullptr);

    viewMan->setWholeViewReceiver(std::make_unique<WholeReceiver>(&calls, &deleted));
    EXPECT_EQ(deleted, 1);
    viewMan->setWholeViewReceiver(nullptr);
    EXPECT_EQ(deleted, 2);
}

// The end of a drag: the whole-view receiver and the receiver under the drag hear of it, the
// text goes, and the affected items are counted from the clipboard: a promised item counts 1,
// a list of paths its paths, anything else nothing.
TEST_F(DragDropTest, TheEndOfADragClearsTheTextAndCountsTheClipboard)
{
    int deleted = 0;
    moveTo(20, 20);
    viewMan->setWholeViewReceiver(std::make_unique<WholeReceiver>(&calls, &deleted));
    auto& clipboard = session.getCore().mClipboard;
    clipboard.push_back(pathsItem(GS_Clipboard::MainModulePreset, {}, true));
    clipboard.push_back(pathsItem(GS_Clipboard::MainModulePreset, {"a.qvp", "b.qvp"}, true));
    clipboard.push_back(pathsItem(GS_Clipboard::MainModulePreset, {"a.qvp", "b.qvp", "c.qvp"}));
    auto text = std::make_unique<GS_Clipboard::Item>();
    text->kind = 2;
    text->content = std::string("text");
    clipboard.push_back(std::move(text));
    clipboard.push_back(nullptr);

    calls.clear();
    session.getCore().mInfoTextUpdated = false;
    viewMan->setTrackingPress(true);
    viewMan->handleDragEnded(&session);
    EXPECT_EQ(calls, (Calls{"whole ended", "list ended"}));
    EXPECT_EQ(info().mAffectedItems, 5);
    EXPECT_EQ(info().mOperation, 0);
    EXPECT_TRUE(info().mMessage.empty());
    EXPECT_TRUE(info().mMessageArg.empty());
    EXPECT_TRUE(session.getCore().mInfoTextUpdated);
    EXPECT_FALSE(viewMan->isTrackingPress());
    viewMan->handleDragEnded(nullptr);
    // The receiver counts its deletion in this body's frame: it goes before the frame does.
    viewMan->setWholeViewReceiver(nullptr);
    EXPECT_EQ(deleted, 1);
}

// When the text beside the pointer counts as changed.
TEST(DragSessionCore, InfoTextChanges)
{
    struct Case {
        GS_DragDrop::Info before;
        GS_DragDrop::Info after;
        bool updated;
    };
    const Case cases[] = {
        {{0, "Copy", "a", 1}, {3, "Copy", "a", 2}, false},  // counts and operations do not show
        {{0, "Copy", "a", 1}, {0, "Move", "a", 1}, true},
        {{0, "Copy", "a", 1}, {0, "Copy", "b", 1}, true},
        {{0, "", "a", 1}, {0, "", "b", 1}, false},  // no message: its argument is not shown
        {{0, "", "", 0}, {0, "Copy", "", 1}, true},
    };
    for (const Case& c : cases) {
        GS_DragDrop::SessionCore core;
        core.mInfo = c.before;
        core.setInfo(c.after);
        EXPECT_EQ(core.mInfoTextUpdated, c.updated) << c.before.mMessage << " -> " << c.after.mMessage;
        EXPECT_EQ(core.mInfo.mOperation, c.after.mOperation);
        EXPECT_EQ(core.mInfo.mAffectedItems, c.after.mAffectedItems);
    }
    // "Not Allowed" and the cleared text count as changed only after a message.
    GS_DragDrop::SessionCore core;
    core.mInfo = {};
    core.setNotAllowed();
    EXPECT_FALSE(core.mInfoTextUpdated);
    EXPECT_EQ(core.mInfo.mMessage, "Not Allowed");
    core.clearInfo();
    EXPECT_TRUE(core.mInfoTextUpdated);
    core.mInfoTextUpdated = false;
    core.clearInfo();
    EXPECT_FALSE(core.mInfoTextUpdated);
}

// A folder of sound sets, a folder without "config.json", a sound-set file and paths that do
// not exist.
struct SoundSetFiles {
    SoundSetFiles()
    {
        for (const fs::path& folder : {withConfig, otherWithConfig}) fs::create_directories(folder);
        gs::test::writeFile(withConfig / "config.json", "{}");
        gs::test::writeFile(otherWithConfig / "config.json", "{}");
        fs::create_directories(withoutConfig);
        fs::create_directories(configIsAFolder / "config.json");
        gs::test::writeFile(soundSet, "PK");
    }
    fs::path root = gs::test::makeTempDir("soundsets");
    fs::path withConfig = root / "Set A";
    fs::path otherWithConfig = root / "Set B";
    fs::path withoutConfig = root / "Plain";
    fs::path configIsAFolder = root / "Odd";
    fs::path soundSet = root / "Set.nolt-soundset";
    fs::path missing = root / "gone";
};

// Which drags get the sound-set receiver for the whole view.
TEST_F(DragDropTest, SoundSetsAndFoldersOfThemGetTheArchiveReceiver)
{
    const SoundSetFiles files;
    using Items = std::vector<std::unique_ptr<GS_Clipboard::Item>>;
    struct Case {
        const char* what;
        std::function<void(Items&)> fill;
        bool archive;
    };
    const Case cases[] = {
        {"no items", [](Items&) {}, false},
        {"two sound-set folders",
         [&](Items& items) { items.push_back(pathsItem(GS_Clipboard::Folder, {files.withConfig, files.otherWithConfig})); },
         true},
        {"one folder without config.json",
         [&](Items& items) { items.push_back(pathsItem(GS_Clipboard::Folder, {files.withConfig, files.withoutConfig})); },
         false},
        {"a config.json that is a folder",
         [&](Items& items) { items.push_back(pathsItem(GS_Clipboard::Folder, {files.configIsAFolder})); }, false},
        {"a folder that does not exist",
         [&](Items& items) { items.push_back(pathsItem(GS_Clipboard::Folder, {files.missing})); }, false},
        {"an empty folder item", [&](Items& items) { items.push_back(pathsItem(GS_Clipboard::Folder, {})); }, true},
        {"only the first folder item counts",
         [&](Items& items) {
             items.push_back(pathsItem(GS_Clipboard::Folder, {files.withoutConfig}));
             items.push_back(pathsItem(GS_Clipboard::Folder, {files.withConfig}));
         },
         false},
        {"a sound-set file after a preset",
         [&](Items& items) {
             items.push_back(pathsItem(GS_Clipboard::MainModulePreset, {"a.qvp"}));
             items.push_back(pathsItem(GS_Clipboard::SoundSet, {files.soundSet}));
         },
         true},
        {"presets", [&](Items& items) { items.push_back(pathsItem(GS_Clipboard::MainModulePreset, {"a.qvp"})); }, false},
    };
    for (const Case& c : cases) {
        GS_DragDrop::Session drag;
        c.fill(drag.getCore().mClipboard.mItems);
        viewMan->updateDropReceiver(&drag);
        EXPECT_EQ(dynamic_cast<GS_ArchiveReceiver*>(viewMan->getWholeViewReceiver()) != nullptr, c.archive) << c.what;
    }
    EXPECT_TRUE(GS_FileArchive::hasConfigFile(files.withConfig));
    EXPECT_FALSE(GS_FileArchive::hasConfigFile(files.root / "Set A" / "config.json"));
    EXPECT_FALSE(GS_FileArchive::hasConfigFile(""));
}

// Without a ready preset database the sound-set receiver shows that drops are blocked and
// refuses them with a log line. With no job it stays until the next drag replaces it: one of
// sound sets by a new receiver, any other by none.
TEST_F(DragDropTest, TheArchiveReceiverIsBlockedWithoutAReadyDatabase)
{
    const SoundSetFiles files;
    session.getCore().mClipboard.push_back(pathsItem(GS_Clipboard::SoundSet, {files.soundSet}));
    captureLog([&] { viewMan->updateDropReceiver(&session); });
    GS_DragDrop::Receiver* first = viewMan->getWholeViewReceiver();
    ASSERT_NE(first, nullptr);

    EXPECT_EQ(moveTo(20, 20), 0);
    EXPECT_EQ(info().mMessage, "blocked during preset scan");
    EXPECT_TRUE(calls.empty());
    bool taken = true;
    const std::string log = captureLog([&] { taken = viewMan->handleDrop(&session); });
    EXPECT_FALSE(taken);
    EXPECT_TRUE(gs::test::contains(log, "ERROR: on drop blocked."));

    // No job: the ticks keep it, also after its drag.
    viewMan->handleDragEnded(&session);
    captureLog([&] {
        viewMan->timerTick();
        viewMan->timerTick();
    });
    EXPECT_EQ(viewMan->getWholeViewReceiver(), first);

    captureLog([&] { viewMan->updateDropReceiver(&session); });
    EXPECT_NE(viewMan->getWholeViewReceiver(), nullptr);
    GS_DragDrop::Session presets;
    presets.getCore().mClipboard.push_back(pathsItem(GS_Clipboard::MainModulePreset, {files.withoutConfig}));
    viewMan->updateDropReceiver(&presets);
    EXPECT_EQ(viewMan->getWholeViewReceiver(), nullptr);
}

// A program that installed neither the preset lists nor the sound-set receiver shows an editor
// without presets: no list opens and a drag of sound sets gets no receiver, each with a log
// line, and nothing crashes; installing them brings the receiver back.
TEST_F(DragDropTest, WithoutThePresetLibraryTheEditorOpensNoListAndTakesNoSoundSets)
{
    const SoundSetFiles files;
    GS_DragDrop::Session drag;
    drag.getCore().mClipboard.push_back(pathsItem(GS_Clipboard::Folder, {files.withConfig}));
    installPresetListMaker(nullptr);
    installSoundSetDrops(nullptr);
    const std::string log = captureLog([&] {
        view.openPresetManager("Presets", "Presets", 2, 0);
        viewMan->updateDropReceiver(&drag);
    });
    installEditorFiles();
    EXPECT_EQ(view.findModulePresetList("Presets"), nullptr);
    EXPECT_TRUE(viewMan->getBackgroundOperationState());
    EXPECT_EQ(viewMan->getWholeViewReceiver(), nullptr);
    EXPECT_NE(log.find("no preset lists in this program, Presets not opened"), std::string::npos) << log;
    EXPECT_NE(log.find("no receiver of sound sets in this program"), std::string::npos) << log;

    captureLog([&] { viewMan->updateDropReceiver(&drag); });
    EXPECT_NE(dynamic_cast<GS_ArchiveReceiver*>(viewMan->getWholeViewReceiver()), nullptr);
}

// A background operation runs while the preset list "Presets" is missing or its database is
// not ready; the list passes the ready state on to the view manager.
TEST_F(DragDropTest, BackgroundOperationStateFollowsThePresetDatabase)
{
    EXPECT_TRUE(viewMan->getBackgroundOperationState());
    GS_PresetManager::ListFactory earlier = GS_PresetManager::instance().setListFactory(
        [](GS_ViewMan* owner, const char* name, const char*, std::int32_t kind, std::uint64_t) {
            return new ModulePresetList(owner, name, kind);
        });
    view.openPresetManager("Presets", "Presets", 2, 0);
    GS_PresetManager::instance().setListFactory(std::move(earlier));
    ModulePresetList* list = view.findModulePresetList("Presets");
    ASSERT_NE(list, nullptr);
    for (std::int32_t state = GS_Presets::Closed; state <= GS_Presets::Ready; ++state) {
        captureLog([&] { gs::test::reportDatabaseState(*list, state); });
        EXPECT_EQ(viewMan->getBackgroundOperationState(), state != GS_Presets::Ready) << state;
        // The image loader waits for the first report of the ready state.
        EXPECT_EQ(viewMan->databaseReadyReported(), state == GS_Presets::Ready) << state;
    }
    view.deleteModulePresetLists();
}

// Clipboard items for the files the editor offers: files are grouped by kind, product and
// module in the order they first appear; paths that do not exist, empty or malformed presets
// and files of no known kind are left out with a log line; a folder is offered as a folder.
TEST_F(DragDropTest, ClipboardItemsForPathsGroupKnownFilesAndLeaveOutTheRest)
{
    GS_ProcessDescription description{};
    std::strcpy(description.sub, "Quorivane");
    viewMan->setProcessDescription(description);
    const fs::path root = gs::test::makeTempDir("offered");
    const char* mainPreset = "/*@Meta\n*/\n#cm=main\n#GS=Quorivane\n";
    for (const char* name : {"Hall.qvp", "Room.qvp", "Plate.qvp"}) gs::test::writeFile(root / name, mainPreset);
    gs::test::writeFile(root / "Module.qvp", "#cm=FDN\n#GS=Quorivane\n");
    gs::test::writeFile(root / "notes.txt", "text");
    gs::test::writeFile(root / "Broken.qvp", "");
    gs::test::writeFile(root / "Garbage.qvp", std::string("\0\xff\x01M=\0\n#G", 9));
    fs::create_directories(root / "Folder");

    const std::vector<fs::path> paths = {root / "Hall.qvp",  root / "notes.txt",  root / "Module.qvp",
                                         root / "Room.qvp",  root / "missing.qvp", root / "Folder",
                                         root / "Broken.qvp", root / "Garbage.qvp", root / "Plate.qvp"};
    std::vector<std::unique_ptr<GS_Clipboard::Item>> items;
    items.push_back(pathsItem(GS_Clipboard::WavFile, {"kept.wav"}));
    const std::string log = captureLog([&] { viewMan->makeClipboardItemsForPaths(paths, items); });

    ASSERT_EQ(items.size(), 4u);
    struct Expected {
        std::int32_t type;
        std::vector<fs::path> paths;
        const char* module;
    };
    const Expected expected[] = {
        {GS_Clipboard::MainModulePreset, {root / "Hall.qvp", root / "Room.qvp", root / "Plate.qvp"}, "main"},
        {GS_Clipboard::OtherModulePreset, {root / "Module.qvp"}, "FDN"},
        {GS_Clipboard::Folder, {root / "Folder"}, ""},
    };
    for (std::size_t i = 0; i < std::size(expected); ++i) {
        const GS_Clipboard::Item& item = *items[i + 1];
        SCOPED_TRACE(i);
        EXPECT_EQ(item.kind, GS_Clipboard::kFilePaths);
        EXPECT_EQ(item.type, expected[i].type);
        EXPECT_FALSE(item.promised);
        ASSERT_NE(item.paths(), nullptr);
        EXPECT_EQ(*item.paths(), expected[i].paths);
        EXPECT_NE(item.getUserData<GS_Clipboard::DropSource>("DropSource"), nullptr);
        ASSERT_NE(item.getUserData<std::string>("ShortModuleType"), nullptr);
        EXPECT_EQ(*item.getUserData<std::string>("ShortModuleType"), expected[i].module);
        ASSERT_NE(item.getUserData<std::string>("Product"), nullptr);
    }
    EXPECT_EQ(*items[1]->getUserData<std::string>("Product"), "Quorivane");
    for (const char* left : {"notes.txt", "missing.qvp", "Broken.qvp", "Garbage.qvp"})
        EXPECT_TRUE(gs::test::contains(log, "clipboard items: leaving out " + (root / left).string() + ", no file of a known kind\n"));
    EXPECT_TRUE(gs::test::contains(log, "Error(determinteTypeFromFile): can't find file path:" + (root / "missing.qvp").string()));

    items.clear();
    viewMan->makeClipboardItemsForPaths({}, items);
    EXPECT_TRUE(items.empty());
}

// The editor's end deletes a whole-view receiver that still waits for its tick, and the
// session, without touching the timer clients after they are gone.
TEST(DragDropTeardown, TheEditorsEndDeletesReceiverAndSession)
{
    gs::test::FakeView view;
    auto viewMan = gs::test::makeHeadlessViewMan(&view, 100, 100);
    GS_DragDrop::Session drag;
    drag.getCore().mClipboard.push_back(pathsItem(GS_Clipboard::Folder, {}));
    viewMan->updateDropReceiver(&drag);
    ASSERT_NE(viewMan->getWholeViewReceiver(), nullptr);
    captureLog([&] { viewMan.reset(); });
}

}  // namespace
