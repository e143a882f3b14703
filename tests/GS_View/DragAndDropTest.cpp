// Drag and drop through the host view, in the editor harness: drags from other applications
// adopted into the view's session core and routed to a receiver control, drags out of the
// editor armed by a control and begun past the distance and time thresholds, their dragging
// items and the operations they offer, how they end, promised files written on demand (also
// after the drag), and the clipboard model beneath (item accessors, counts, same device).
#include "GS_View/Host/GS_CocoaView.h"
#include "GS_View/GS_CG_Graphic.h"
#include "GS_View/Host/GS_Cocoa_ViewMan.h"
#include "GS_View/GS_DragDrop.h"
#include "GS_View/GS_ViewControl.h"
#include "ObjectLibrary/Quorivane_AudioMan.h"
#include "platform/appkit/Dragging.h"
#include "platform/appkit/Pasteboard.h"
#include "platform/appkit/Window.h"
#include "platform/graphics/ImageIO.h"
#include "presets/GS_PresetFileKinds.h"
#include "tests/GS_View/ViewTestRig.h"
#include "tests/support/EditorHarness.h"
#include "tests/support/GS_TestSupport.h"
#include "tests/support/HarnessedProduct.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <any>
#include <cmath>
#include <functional>
#include <filesystem>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>
#include <variant>
#include <vector>

namespace {

namespace ak = gs::plat::appkit;
namespace fs = std::filesystem;
using gs::test::captureLog;
using gs::test::EditorHarness;
using Paths = std::vector<fs::path>;

constexpr const char* kScript =
    "CONTROL type='Pane' name='Main' bounds='0 0 400 300' parent='root' layerMask='ffffffff'\n";

std::unique_ptr<GS_Clipboard::Item> pathsItem(std::int32_t type, Paths paths)
{
    auto item = std::make_unique<GS_Clipboard::Item>();
    item->kind = GS_Clipboard::kFilePaths;
    item->type = type;
    item->content = std::move(paths);
    return item;
}

// Writes promised files: one preset per call, named after the item's "DropName".
class TestPromiser : public GS_Clipboard::Promiser {
public:
    Paths getPromisedPaths(GS_Clipboard::Item& item, const fs::path& destination) override
    {
        destinations.push_back(destination);
        const fs::path written = destination / (item.requireUserData<std::string>("DropName") + ".qvp");
        std::ofstream(written) << "promised";
        return {written};
    }
    Paths destinations;
};

std::unique_ptr<GS_Clipboard::Item> promiseItem(GS_Clipboard::Promiser* promiser, const char* dropName)
{
    auto item = std::make_unique<GS_Clipboard::Item>();
    item->kind = GS_Clipboard::kFilePaths;
    item->type = GS_Clipboard::MainModulePreset;
    item->promised = true;
    item->content = promiser;
    if (dropName != nullptr) item->setUserData("DropName", std::string(dropName));
    return item;
}

// A drag source that offers prepared items and records how its drags end.
class TestInitiator : public GS_Clipboard::Initiator {
public:
    void fillClipboardItems(GS_Clipboard::Clipboard& clipboard) override
    {
        if (failure) throw std::runtime_error("no presets to drag");
        for (auto& make : items) clipboard.push_back(make());
    }
    std::int32_t getAllowedOperations() override { return allowed; }
    void dragEnded(const Paths& paths, bool droppedOnTarget) override { endings.push_back({paths, droppedOnTarget}); }
    std::string getTitle() override { return "test"; }
    GS_Clipboard::DragImageInfo getDragImageInfo(const std::string& name, std::int32_t fileKind) override
    {
        imageRequests.push_back({name, fileKind});
        return image;
    }

    std::vector<std::function<std::unique_ptr<GS_Clipboard::Item>()>> items;
    std::int32_t allowed = 55;
    bool failure = false;
    std::vector<std::pair<Paths, bool>> endings;
    std::vector<std::pair<std::string, std::int32_t>> imageRequests;
    GS_Clipboard::DragImageInfo image;
};

// A control that arms a drag out of the editor when pressed.
class ArmingControl : public GS_ViewControl {
public:
    ArmingControl(GS_ViewMan* viewMan, const GS_Rect& rect, GS_Clipboard::Initiator* source)
        : GS_ViewControl(viewMan, rect), initiator(source)
    {
        setName("Arm");
        initialize(0, 0, nullptr, 0, nullptr, 0, nullptr, 0, nullptr, false);
    }
    const char* getTypeName() override { return "ArmingControl"; }
    bool mouseDown(vec2* where, std::uint32_t) override
    {
        armed = viewMan->startDragSession(initiator, *where);
        return true;
    }
    GS_Clipboard::Initiator* initiator;
    GS_DragDrop::Session* armed = nullptr;
};

// A drop target: answers a set info, records the modifier keys and drops it is given.
class TestReceiver : public GS_ViewControl, public GS_DragDrop::Receiver {
public:
    TestReceiver(GS_ViewMan* viewMan, const GS_Rect& rect) : GS_ViewControl(viewMan, rect)
    {
        setName("Drop");
        initialize(0, 0, nullptr, 0, nullptr, 0, nullptr, 0, nullptr, false);
    }
    const char* getTypeName() override { return "TestReceiver"; }
    void dragEntered(GS_DragDrop::Session*) override {}
    GS_DragDrop::Info getDropInfo(GS_DragDrop::Session* session) override
    {
        modifiers = session->getCore().mModifierKeys;
        return answer;
    }
    void dragEnded(GS_DragDrop::Session*) override {}
    bool performDrop(GS_DragDrop::Session* session) override
    {
        if (failure) throw std::runtime_error("drop failed");
        dropped = session->getCore().countClipboardThings();
        return true;
    }
    GS_DragDrop::Info answer{1, "Load Preset", {}, GS_DragDrop::Generic};
    std::uint32_t modifiers = 0;
    std::int32_t dropped = -1;
    bool failure = false;
};

// Hears the changed-drop-text message the view broadcasts to every object.
class DropTextListener : public GS_Object {
public:
    DropTextListener() { typeMask = 0x800; }
    void receiveMessage(GS_Object* sender, GS_Message message, std::int32_t argument, void* data) override
    {
        if (message == GS_Message::kDropTextChanged) ++heard;
        GS_Object::receiveMessage(sender, message, argument, data);
    }
    int heard = 0;
};

class DragAndDrop : public testing::Test, protected gs::test::HarnessedProduct {
protected:
    void SetUp() override
    {
        ak::Pasteboard::drag().clearContents();
        startProduct();
        harness->sandbox().writeScript("Quorivane.txt", kScript);
        harness->open(editorInterface.get(), *engine->getProcessDescription(),
                      [&](gs::test::HarnessViewMan& viewMan) { viewMan.getObjectHost()->add(&listener); });
        GS_ViewControl* main = harness->control("Main");
        ASSERT_NE(main, nullptr);
        receiver = add(main, new TestReceiver(harness->viewMan(), {200, 100, 100, 100}));
        arming = add(main, new ArmingControl(harness->viewMan(), {20, 20, 60, 60}, &initiator));
        view = harness->view();
        folder = gs::test::makeTempDir("drags");
        // The first frame, as a host window shows it before the user can reach the editor.
        captureLog([&] {
            harness->advance(1.0 / 30);
            harness->displayIfNeeded();
        });
    }
    void TearDown() override
    {
        drag.reset();
        stopProduct();
        ak::Pasteboard::drag().clearContents();
        ak::setCurrentModifierFlags(0);
    }
    template <class C>
    static C* add(GS_ViewControl* parent, C* control)
    {
        parent->addChildControl(control, 0xFFFFFFFFu, false);
        control->setVisible(true, 0xFFFFFFFFu, false);
        control->setEditMode(false);
        return control;
    }

    // Real presets as the product saves them.
    Paths writePresets(std::initializer_list<const char*> names)
    {
        std::int32_t size = 0;
        std::string state;
        captureLog([&] {
            const char* text = engine->getStateInfo(&size, 0, nullptr);
            state.assign(text, static_cast<std::size_t>(size));
        });
        Paths paths;
        for (const char* name : names) {
            paths.push_back(folder / name);
            gs::test::writeFile(paths.back(), state);
        }
        return paths;
    }
    // A drag from another application with these items, allowing `mask`.
    ak::DragSimulator& incoming(std::vector<std::shared_ptr<ak::PasteboardItem>> items,
                                std::uint32_t mask = ak::kDragOperationGeneric | ak::kDragOperationCopy)
    {
        drag = std::make_unique<ak::DragSimulator>(std::move(items), mask);
        return *drag;
    }
    static std::vector<std::shared_ptr<ak::PasteboardItem>> fileItems(const Paths& paths)
    {
        std::vector<std::shared_ptr<ak::PasteboardItem>> items;
        for (const fs::path& path : paths) items.push_back(ak::DragSimulator::fileItem(path));
        return items;
    }
    // Moves the drag to an editor point; answers the operation and the log.
    std::uint32_t moveTo(vec2 p, std::uint32_t mods = 0)
    {
        std::uint32_t operation = 0;
        captureLog([&] { operation = drag->moveOver(*view, harness->toWindow(p), mods); });
        return operation;
    }
    SessionCoreCocoa& core() { return view->getSessionCore(); }
    // A press and a release of the left button (the controls' presses log).
    void press(vec2 p)
    {
        captureLog([&] { harness->press(p); });
    }
    void release(vec2 p)
    {
        captureLog([&] { harness->release(p); });
    }

    // A press on the arming control, then a drag after `seconds` by (dx, dy) editor points.
    void pressAndDrag(double seconds, float dx, float dy)
    {
        const vec2 start{50, 50};
        press(start);
        captureLog([&] { harness->advance(seconds); });
        captureLog([&] { harness->drag({start.x + dx, start.y + dy}); });
    }

    DropTextListener listener;
    TestInitiator initiator;
    std::unique_ptr<ak::DragSimulator> drag;
    GS_Quorivane_Coco2View* view = nullptr;
    TestReceiver* receiver = nullptr;
    ArmingControl* arming = nullptr;
    fs::path folder;
};

const vec2 kOverReceiver{250, 150};
const vec2 kOverNothing{350, 250};

// --- operations -------------------------------------------------------------------------------------

// Only Generic, Move, Copy and Link cross to the window system; what goes there holds Private.
TEST(DragOperations, TranslateBothWays)
{
    struct Out {
        std::int32_t flags;
        std::uint32_t platform;
    };
    const Out outward[] = {
        {55, 29},       // the preset list's operations: Generic, Move, Copy (16 and 32 stay behind)
        {0, 8},         // none: Private alone
        {GS_DragDrop::Generic, 12},
        {GS_DragDrop::Copy, 9},
        {GS_DragDrop::Link, 10},
        {15, 31},
    };
    for (const Out& c : outward) EXPECT_EQ(GS_DragOperations::toPlatform(c.flags), c.platform) << c.flags;
    struct In {
        std::uint32_t platform;
        std::int32_t flags;
    };
    const In inward[] = {
        {17, 6},  // Copy and Move
        {29, 7},
        {8, 0},   // Private means nothing to the editor
        {2, GS_DragDrop::Link},
        {32 | 64, 0},
        {0xFFFFFFFFu, 15},
    };
    for (const In& c : inward) EXPECT_EQ(GS_DragOperations::fromPlatform(c.platform), c.flags) << c.platform;
}

// --- the clipboard model --------------------------------------------------------------------------

// The typed accessors answer only the content an item holds; promises count one, path items
// their paths, anything else nothing.
TEST(ClipboardItems, AccessorsRefuseOtherContentAndCountsFollowTheKind)
{
    TestPromiser promiser;
    GS_Clipboard::Items items;
    items.push_back(pathsItem(GS_Clipboard::MainModulePreset, {"a.qvp", "b.qvp", "c.qvp"}));
    items.push_back(promiseItem(&promiser, "Hall"));
    auto text = std::make_unique<GS_Clipboard::Item>();
    text->kind = GS_Clipboard::kText;
    text->content = std::string("words");
    items.push_back(std::move(text));
    auto bytes = std::make_unique<GS_Clipboard::Item>();
    bytes->kind = GS_Clipboard::kBytes;
    bytes->content = std::vector<std::uint8_t>{1, 2};
    items.push_back(std::move(bytes));
    items.push_back(nullptr);
    EXPECT_EQ(GS_Clipboard::countDropItems(items), 4);

    EXPECT_EQ(items[0]->getPaths().size(), 3u);
    EXPECT_THROW(items[0]->getText(), std::bad_variant_access);
    EXPECT_THROW(items[0]->getBytes(), std::bad_variant_access);
    EXPECT_EQ(items[2]->getText(), "words");
    EXPECT_THROW(items[2]->getPaths(), std::bad_variant_access);
    EXPECT_EQ(items[3]->getBytes().size(), 2u);
    // A path item is no promise; a promise without a promiser keeps nothing.
    EXPECT_THROW(items[0]->getPromisedPaths("/x"), std::bad_variant_access);
    EXPECT_THROW(promiseItem(nullptr, "Hall")->getPromisedPaths("/x"), std::bad_variant_access);
    auto oddName = promiseItem(&promiser, nullptr);
    oddName->setUserData("DropName", 3);
    EXPECT_THROW(oddName->requireUserData<std::string>("DropName"), std::bad_any_cast);

    GS_Clipboard::Clipboard clipboard;
    clipboard.mItems = std::move(items);
    clipboard.mInitiator = reinterpret_cast<GS_Clipboard::Initiator*>(&promiser);
    clipboard.mAllowedOperations = 7;
    clipboard.clear();
    EXPECT_TRUE(clipboard.empty());
    EXPECT_EQ(clipboard.mInitiator, nullptr);
    EXPECT_EQ(clipboard.mAllowedOperations, 0);
    EXPECT_TRUE(promiser.destinations.empty());
}

// A "PromisedPath" equal to the destination keeps the promise without writing anything; any
// other destination asks the promiser, and a "PromisedPath" that is not text is refused.
TEST(ClipboardItems, PromisedPathsComeFromThePromiserUnlessAlreadyThere)
{
    const fs::path destination = gs::test::makeTempDir("promised");
    TestPromiser promiser;
    auto item = promiseItem(&promiser, "Hall");
    item->setUserData("PromisedPath", (destination / "Hall.qvp").string());
    EXPECT_EQ(item->getPromisedPaths(destination / "Hall.qvp"), Paths{destination / "Hall.qvp"});
    EXPECT_TRUE(promiser.destinations.empty());
    EXPECT_EQ(item->getPromisedPaths(destination), Paths{destination / "Hall.qvp"});
    EXPECT_EQ(promiser.destinations, Paths{destination});
    EXPECT_TRUE(fs::exists(destination / "Hall.qvp"));

    item->setUserData("PromisedPath", 12);
    EXPECT_THROW(item->getPromisedPaths(destination), std::bad_any_cast);
}

// Whether dropped files lie on the destination's device.
TEST(ClipboardItems, PathsOnSameVolume)
{
    const fs::path here = gs::test::makeTempDir("volume");
    gs::test::writeFile(here / "a.qvp", "a");
    TestPromiser promiser;
    auto text = std::make_unique<GS_Clipboard::Item>();
    text->kind = GS_Clipboard::kText;
    text->content = std::string("a");
    EXPECT_EQ(GS_Clipboard::pathsOnSameVolume(*text, here), std::nullopt);
    EXPECT_EQ(GS_Clipboard::pathsOnSameVolume(*promiseItem(&promiser, "x"), here), std::nullopt);

    struct Case {
        Paths paths;
        fs::path destination;
        bool same;
    };
    const Case cases[] = {
        {{}, here, true},                                   // nothing to examine
        {{here / "gone", here / "also gone"}, here, true},  // nothing could be examined
        {{here / "a.qvp"}, here, true},
        {{here / "a.qvp"}, here / "missing", true},  // a destination that cannot be examined
    };
    for (const Case& c : cases)
        EXPECT_EQ(GS_Clipboard::pathsOnSameVolume(*pathsItem(GS_Clipboard::MainModulePreset, c.paths), c.destination),
                  c.same)
            << c.paths.size();

    // Another file system, where the machine has one in memory.
    struct stat ours {};
    struct stat shm {};
    if (::stat("/dev/shm", &shm) != 0 || ::stat(here.c_str(), &ours) != 0 || ours.st_dev == shm.st_dev)
        GTEST_SKIP() << "no second file system";
    EXPECT_EQ(GS_Clipboard::pathsOnSameVolume(*pathsItem(GS_Clipboard::MainModulePreset, {here / "a.qvp"}), "/dev/shm"),
              false);
    EXPECT_EQ(GS_Clipboard::pathsOnSameVolume(
                  *pathsItem(GS_Clipboard::MainModulePreset, {here / "gone", here / "a.qvp"}), "/dev/shm"),
              false);
}

// --- the session core -------------------------------------------------------------------------------

// The core's states: armed by a control and reset by the release; adopted from outside and
// reset at the end; a drag entering again keeps what it had.
TEST_F(DragAndDrop, TheSessionCoreGoesThroughItsStates)
{
    struct Step {
        const char* what;
        std::function<void()> act;
        std::int32_t state;
    };
    const Paths presets = writePresets({"One.qvp"});
    std::int32_t reentryValid = -1;
    const Step steps[] = {
        {"press on the arming control", [&] { press({50, 50}); }, 1},
        {"release without a drag", [&] { release({50, 50}); }, 0},
        {"a drag from outside enters", [&] { incoming(fileItems(presets)); moveTo(kOverNothing); }, 2},
        {"it moves over the receiver", [&] { moveTo(kOverReceiver); }, 2},
        {"it leaves", [&] { drag->exit(); }, 2},
        {"it enters again",
         [&] {
             moveTo(kOverReceiver);
             reentryValid = drag->numberOfValidItems();
         },
         2},
        {"it ends", [&] { captureLog([&] { drag->end(); }); }, 0},
    };
    for (const Step& step : steps) {
        step.act();
        EXPECT_EQ(core().mState, step.state) << step.what;
    }
    // Re-entry reports the stored info instead of adopting again: the exit left the count of
    // the clipboard's one path.
    EXPECT_EQ(reentryValid, 1);
    EXPECT_TRUE(core().mClipboard.empty());
    EXPECT_TRUE(ak::Pasteboard::drag().pasteboardItems().empty());
}

// --- drags from other applications ------------------------------------------------------------------

// Three presets: adopted as the items the view manager makes of them, reported as valid items
// with no operation on entry; over the receiver its operation (with Private); elsewhere
// "Not Allowed", Private alone and no drop; the drop goes to the receiver.
TEST_F(DragAndDrop, PresetFilesFromOutsideReachTheReceiverUnderThePointer)
{
    const Paths presets = writePresets({"A.qvp", "B.qvp", "C.qvp"});
    incoming(fileItems(presets), ak::kDragOperationGeneric | ak::kDragOperationCopy);
    EXPECT_EQ(moveTo(kOverNothing), ak::kDragOperationNone);
    GS_DragDrop::Session* session = harness->viewMan()->getDragSession();
    ASSERT_NE(session, nullptr);
    EXPECT_EQ(&session->getCore(), &core());
    ASSERT_EQ(core().mClipboard.size(), 1u);
    EXPECT_EQ(core().mClipboard[0]->getPaths(), presets);
    EXPECT_TRUE(core().mClipboard[0]->hasUserData("DropSource"));
    EXPECT_EQ(drag->numberOfValidItems(), 3);
    EXPECT_EQ(core().mClipboard.mAllowedOperations, GS_DragDrop::Generic | GS_DragDrop::Copy);

    const int heardBefore = listener.heard;
    EXPECT_EQ(moveTo(kOverReceiver, ak::kOptionKey), 12u);  // Generic 4 + Private 8
    EXPECT_EQ(receiver->modifiers, 4u);
    EXPECT_EQ(core().mInfo.mMessage, "Load Preset");
    EXPECT_EQ(drag->numberOfValidItems(), 1);
    EXPECT_EQ(listener.heard, heardBefore + 1);
    EXPECT_EQ(moveTo(kOverReceiver), 12u);
    EXPECT_EQ(listener.heard, heardBefore + 1);  // the text did not change

    EXPECT_EQ(moveTo(kOverNothing), 8u);
    EXPECT_EQ(core().mInfo.mMessage, "Not Allowed");
    EXPECT_EQ(listener.heard, heardBefore + 2);
    EXPECT_FALSE(drag->drop());
    EXPECT_FALSE(drag->prepared());
    EXPECT_EQ(receiver->dropped, -1);

    receiver->answer = {2, "Copy To %1", "Hall", GS_DragDrop::Copy};
    EXPECT_EQ(moveTo(kOverReceiver), 9u);
    EXPECT_EQ(drag->numberOfValidItems(), 2);
    EXPECT_TRUE(drag->drop());
    EXPECT_EQ(receiver->dropped, 3);
    EXPECT_TRUE(core().mPathsDroppedOnTarget);
    captureLog([&] { drag->end(); });
    EXPECT_EQ(core().mState, 0);
}

// What the view reports as valid items when a drag leaves it, by what its clipboard holds.
TEST_F(DragAndDrop, LeavingReportsTheClipboardsItems)
{
    TestPromiser promiser;
    struct Case {
        const char* what;
        std::function<void(GS_Clipboard::Clipboard&)> fill;
        std::int32_t valid;
    };
    const Case cases[] = {
        {"one item of three paths",
         [](GS_Clipboard::Clipboard& c) { c.push_back(pathsItem(GS_Clipboard::MainModulePreset, {"a", "b", "c"})); }, 3},
        {"one promise", [&](GS_Clipboard::Clipboard& c) { c.push_back(promiseItem(&promiser, "p")); }, 1},
        {"two items",
         [&](GS_Clipboard::Clipboard& c) {
             c.push_back(pathsItem(GS_Clipboard::MainModulePreset, {"a", "b", "c"}));
             c.push_back(promiseItem(&promiser, "p"));
         },
         2},
    };
    const Paths presets = writePresets({"A.qvp"});
    for (const Case& c : cases) {
        incoming(fileItems(presets));
        moveTo(kOverNothing);
        core().mClipboard.clear();
        c.fill(core().mClipboard);
        captureLog([&] { drag->exit(); });
        EXPECT_EQ(drag->numberOfValidItems(), c.valid) << c.what;
        captureLog([&] { drag->end(); });
    }
}

// Which drags the view adopts: file URLs and promised files do, the program's own and media
// types alone do not.
TEST_F(DragAndDrop, OnlyFilesAndPromisesAreAdopted)
{
    struct Case {
        const char* what;
        std::vector<std::shared_ptr<ak::PasteboardItem>> items;
        std::int32_t state;
        std::int32_t valid;
    };
    const Case cases[] = {
        {"promised files only", {ak::DragSimulator::promiseItem(), ak::DragSimulator::promiseItem()}, 2, 0},
        {"preset, preset folder, MIDI and WAVE types",
         {ak::DragSimulator::typedItem("com.nolt.preset"), ak::DragSimulator::typedItem("com.nolt.presetDir"),
          ak::DragSimulator::typedItem("public.midi-audio"), ak::DragSimulator::typedItem("com.microsoft.waveform-audio")},
         0, 0},
    };
    for (const Case& c : cases) {
        GS_DragDrop::Session* before = harness->viewMan()->getDragSession();
        incoming(c.items);
        EXPECT_EQ(moveTo(kOverNothing), ak::kDragOperationNone) << c.what;
        EXPECT_EQ(core().mState, c.state) << c.what;
        EXPECT_TRUE(core().mClipboard.empty()) << c.what;
        EXPECT_EQ(drag->numberOfValidItems(), c.valid) << c.what;
        if (c.state == 0) {
            EXPECT_EQ(harness->viewMan()->getDragSession(), before) << c.what;
        }
        captureLog([&] { drag->end(); });
    }
    // The view registered its types in this order.
    EXPECT_EQ(view->registeredDraggedTypes(),
              (std::vector<std::string>{"public.file-url", "com.nolt.preset", "com.nolt.presetDir", "public.midi-audio",
                                        "com.microsoft.waveform-audio", "public.folder",
                                        "com.apple.pasteboard.promised-file-url"}));
}

// A receiver that fails mid-drop does not take the host down: the drop answers false and the
// failure is logged.
TEST_F(DragAndDrop, AFailingDropIsLoggedAndRefused)
{
    incoming(fileItems(writePresets({"A.qvp"})));
    moveTo(kOverReceiver);
    moveTo(kOverReceiver);
    receiver->failure = true;
    bool dropped = true;
    const std::string log = captureLog([&] { dropped = drag->drop(); });
    EXPECT_FALSE(dropped);
    EXPECT_NE(log.find("Exception:drop failed"), std::string::npos) << log;
    captureLog([&] { drag->end(); });
}

// The not-allowed cursor follows an empty operation set; the view's own answers always hold
// Private, so moving a drag never shows it.
TEST_F(DragAndDrop, TheNotAllowedCursorShowsOnlyForNoOperationAtAll)
{
    ak::Cursor::clearHistory();
    incoming(fileItems(writePresets({"A.qvp"})));
    moveTo(kOverNothing);
    moveTo(kOverNothing);
    EXPECT_TRUE(ak::Cursor::history().empty());
    view->updateCursorImageFor(0);
    view->updateCursorImageFor(0);
    view->updateCursorImageFor(ak::kDragOperationCopy);
    view->updateCursorImageFor(ak::kDragOperationCopy);
    EXPECT_EQ(ak::Cursor::history(), (std::vector<std::string>{"push operationNotAllowed", "pop operationNotAllowed"}));
    captureLog([&] { drag->end(); });
    ak::Cursor::clearHistory();
}

// --- drags out of the editor -------------------------------------------------------------------------

// The armed drag begins once the pointer moved 10 points (across plus down) and 0.25 seconds
// passed since the press.
TEST_F(DragAndDrop, AnArmedDragBeginsPastDistanceAndTime)
{
    initiator.items.push_back([] { return pathsItem(GS_Clipboard::MainModulePreset, {"/p/a.qvp"}); });
    struct Case {
        double seconds;
        float dx, dy;
        bool begins;
    };
    const Case cases[] = {
        {0.3, 6, -5, true},   // 11 points, 6 right and 5 up
        {1.0, 5, 4, false},   // 9 points
        {0.2, 30, 0, false},  // too soon
    };
    for (const Case& c : cases) {
        ak::Pasteboard::drag().clearContents();
        pressAndDrag(c.seconds, c.dx, c.dy);
        EXPECT_NE(arming->armed, nullptr);
        EXPECT_EQ(ak::Pasteboard::drag().pasteboardItems().size(), c.begins ? 1u : 0u) << c.seconds;
        if (c.begins) {
            ak::DraggingSession* session = ak::runningDraggingSession();
            ASSERT_NE(session, nullptr);
            EXPECT_EQ(session->draggingFormation(), ak::DraggingFormation::stack);
            ak::DragSimulator(*session).end(ak::kDragOperationCopy);
        }
        release({50, 50});
        EXPECT_EQ(core().mState, 0) << c.seconds;
    }
}

// Each path item gives one dragging item per path, its file URL on the drag pasteboard;
// the operations offered are the initiator's, translated.
TEST_F(DragAndDrop, PathItemsGiveOneDraggingItemPerPath)
{
    initiator.items.push_back([] { return pathsItem(GS_Clipboard::MainModulePreset, {"/p/a.qvp", "/p/b c.qvp"}); });
    initiator.items.push_back([] {
        auto item = pathsItem(GS_Clipboard::MainModulePreset, {"/q/1.qvp", "/q/2.qvp", "/q/3.qvp"});
        item->setUserData("PathItemPositions", std::vector<vec2>{{10, 20}, {10, 40}, {10, 60}});
        return item;
    });
    initiator.items.push_back([] {
        auto text = std::make_unique<GS_Clipboard::Item>();
        text->kind = GS_Clipboard::kText;
        text->content = std::string("not dragged");
        return text;
    });
    pressAndDrag(0.3, 20, 0);
    ak::DraggingSession* session = ak::runningDraggingSession();
    ASSERT_NE(session, nullptr);
    ASSERT_EQ(session->draggingItems().size(), 5u);
    const std::vector<std::string> urls = {"file:///p/a.qvp", "file:///p/b%20c.qvp", "file:///q/1.qvp",
                                           "file:///q/2.qvp", "file:///q/3.qvp"};
    for (std::size_t i = 0; i < urls.size(); ++i)
        EXPECT_EQ(session->draggingItems()[i].item()->storedString(ak::kTypeFileURL), urls[i]) << i;
    EXPECT_EQ(core().mLocalPathsInClipboard, (Paths{"/q/1.qvp", "/q/2.qvp", "/q/3.qvp"}));

    // Positions: the event's location without "PathItemPositions", else each path's own
    // (editor points, flipped into the view).
    const ak::Point pressed = view->convertPointFromWindow(harness->toWindow({70, 50}));
    EXPECT_EQ(session->draggingItems()[0].draggingFrame().x, pressed.x);
    EXPECT_EQ(session->draggingItems()[0].draggingFrame().y, pressed.y);
    const ak::Point second = view->localToNSView({10, 40});
    EXPECT_EQ(session->draggingItems()[3].draggingFrame().x, second.x);
    EXPECT_EQ(session->draggingItems()[3].draggingFrame().y, second.y);
    // Image records are asked with each item's first path.
    ASSERT_EQ(initiator.imageRequests.size(), 5u);
    EXPECT_EQ(initiator.imageRequests[4].first, "/q/1.qvp");

    ak::DragSimulator out(*session);
    EXPECT_EQ(out.sourceOperationMask(), 29u);
    out.end(ak::kDragOperationCopy);
    release({70, 50});
}

// The drag image: an icon and the name on a plate 4 points wider than the name, side by side.
TEST_F(DragAndDrop, DragImagesPutTheIconBesideTheNamePlate)
{
    struct Case {
        ak::Size icon;
        ak::Size label;
        ak::Rect frame;
    };
    const Case cases[] = {
        {{16, 16}, {40, 14}, {5, 7, 60, 16}},
        {{0, 0}, {40, 14}, {5, 7, 44, 14}},
        {{10, 30}, {40, 14}, {5, 7, 54, 30}},
    };
    for (const Case& c : cases) EXPECT_EQ(GS_Quorivane_Coco2View::dragImageFrame({5, 7}, c.icon, c.label), c.frame);

    // A real item: no icon, one plate component of the label's measured size plus 4, painted
    // grey at 0.8 alpha.
    const ak::DraggingItem item =
        view->draggingItemForPasteboardItem(std::make_shared<ak::PasteboardItem>(), "Big Room", nullptr, {3, 4});
    const ak::Size label = ak::AttributedString{"Big Room"}.size();
    EXPECT_EQ(item.draggingFrame(), (ak::Rect{3, 4, label.width + 4, label.height}));
    const std::vector<ak::DraggingImageComponent> components = item.imageComponents();
    ASSERT_EQ(components.size(), 1u);
    EXPECT_EQ(components[0].key, ak::kDraggingImageComponentIconKey);
    EXPECT_EQ(components[0].frame, (ak::Rect{0, 0, label.width + 4, label.height}));
    const auto pixels = components[0].contents->render();
    ASSERT_TRUE(pixels.has_value());
    const std::size_t width = static_cast<std::size_t>(std::ceil(label.width + 4));
    const std::uint8_t* inside = pixels->data() + (static_cast<std::size_t>(label.height / 2) * width + 1) * 4;
    EXPECT_NEAR(inside[3], 204, 1);  // the plate, left of the text
    EXPECT_NEAR(inside[0], 102, 1);
    EXPECT_EQ((*pixels)[3], 0);  // the rounded corner stays clear
}

// An icon the source draws with (a PNG graphic) goes in front of the name plate, at the size
// the source asks for, for promises and path items alike.
TEST_F(DragAndDrop, TheSourcesIconLeadsTheDragImage)
{
    std::vector<std::uint8_t> green(4 * 4 * 4);
    for (std::size_t i = 0; i < green.size(); i += 4) green[i + 1] = green[i + 3] = 255;
    const fs::path png = folder / "icon.png";
    ASSERT_TRUE(gs::plat::imageio::encodePNG(png.string(), 4, 4, green.data(), false));
    GS_CG_Graphic icon(harness->viewMan(), 7, png.string());
    initiator.image.icon = &icon;
    initiator.image.iconWidth = 16;
    initiator.image.iconHeight = 16;
    TestPromiser promiser;
    initiator.items.push_back([&promiser] { return promiseItem(&promiser, "Hall"); });
    initiator.items.push_back([] { return pathsItem(GS_Clipboard::MainModulePreset, {"/p/Cave.qvp"}); });
    pressAndDrag(0.3, 20, 0);
    ak::DraggingSession* session = ak::runningDraggingSession();
    ASSERT_NE(session, nullptr);
    ASSERT_EQ(session->draggingItems().size(), 2u);
    for (const auto& [index, name] : {std::pair<std::size_t, const char*>{0, "Hall"}, {1, "Cave.qvp"}}) {
        const ak::DraggingItem& item = session->draggingItems()[index];
        const ak::Size label = ak::AttributedString{name}.size();
        EXPECT_EQ(item.draggingFrame().width, 16 + label.width + 4) << name;
        EXPECT_EQ(item.draggingFrame().height, std::max(16.0, label.height)) << name;
        const std::vector<ak::DraggingImageComponent> components = item.imageComponents();
        ASSERT_EQ(components.size(), 2u) << name;
        EXPECT_EQ(components[0].frame, (ak::Rect{0, 0, 16, 16})) << name;
        EXPECT_EQ(components[1].frame, (ak::Rect{16, 0, label.width + 4, label.height})) << name;
        const auto pixels = components[0].contents->render();
        ASSERT_TRUE(pixels.has_value()) << name;
        ASSERT_EQ(pixels->size(), 16u * 16u * 4u);
        const std::uint8_t* middle = pixels->data() + (8 * 16 + 8) * 4;
        EXPECT_EQ(middle[0], 0) << name;
        EXPECT_EQ(middle[1], 255) << name;
        EXPECT_EQ(middle[3], 255) << name;
    }
    ak::DragSimulator(*session).end(ak::kDragOperationCopy);
    release({70, 50});
}

// A source that names what it drags (a folder of the preset tree) names both its promises and
// its files by that text; without one the promise's "DropName" and the file's name stand.
TEST_F(DragAndDrop, TheSourcesTextNamesTheDragImage)
{
    TestPromiser promiser;
    initiator.items.push_back([&promiser] { return promiseItem(&promiser, "Hall.zip"); });
    initiator.items.push_back([] { return pathsItem(GS_Clipboard::Folder, {"/p/Cave"}); });
    for (const char* text : {"Big Room", ""}) {
        initiator.image.text = text;
        pressAndDrag(0.3, 20, 0);
        ak::DraggingSession* session = ak::runningDraggingSession();
        ASSERT_NE(session, nullptr) << text;
        ASSERT_EQ(session->draggingItems().size(), 2u);
        const bool named = *text != 0;
        for (const auto& [index, fallback] : {std::pair<std::size_t, const char*>{0, "Hall.zip"}, {1, "Cave"}}) {
            const ak::Size label = ak::AttributedString{named ? text : fallback}.size();
            EXPECT_EQ(session->draggingItems()[index].draggingFrame().width, label.width + 4) << text << index;
        }
        ak::DragSimulator(*session).end(ak::kDragOperationCopy);
        release({70, 50});
    }
}

// How an outgoing drag ends: a move dropped in another application tells the initiator the
// paths of the last path item; one performed on the editor itself, a copy, or a drag without
// paths does not.
TEST_F(DragAndDrop, AMoveElsewhereTellsTheInitiatorWhichFilesLeft)
{
    struct Case {
        const char* what;
        std::uint32_t operation;
        bool overEditor;
        bool withPaths;
        bool told;
    };
    const Case cases[] = {
        {"move to another application", ak::kDragOperationMove, false, true, true},
        {"move dropped on the editor", ak::kDragOperationMove, true, true, false},
        {"copy to another application", ak::kDragOperationCopy, false, true, false},
        {"move and copy", ak::kDragOperationMove | ak::kDragOperationCopy, false, true, false},
        {"move of promises only", ak::kDragOperationMove, false, false, false},
    };
    TestPromiser promiser;
    for (const Case& c : cases) {
        initiator.items.clear();
        initiator.endings.clear();
        initiator.items.push_back([] { return pathsItem(GS_Clipboard::MainModulePreset, {"/p/a.qvp"}); });
        initiator.items.push_back([&promiser] { return promiseItem(&promiser, "Hall"); });
        if (c.withPaths)
            initiator.items.push_back([] { return pathsItem(GS_Clipboard::MainModulePreset, {"/q/1.qvp", "/q/2.qvp"}); });
        else
            initiator.items.erase(initiator.items.begin());
        pressAndDrag(0.3, 20, 0);
        ak::DraggingSession* session = ak::runningDraggingSession();
        ASSERT_NE(session, nullptr) << c.what;
        ak::DragSimulator out(*session);
        if (c.overEditor) {
            // The editor's own drag entering reports the info it holds; the receiver takes it.
            EXPECT_EQ(out.moveOver(*view, harness->toWindow(kOverReceiver)), 8u) << c.what;
            captureLog([&] { out.moveOver(*view, harness->toWindow(kOverReceiver)); });
            EXPECT_TRUE(out.drop()) << c.what;
        }
        captureLog([&] { out.end(c.operation); });
        EXPECT_EQ(view->getCurrentMouseButton(), 0) << c.what;
        EXPECT_EQ(core().mState, 0) << c.what;
        ASSERT_EQ(initiator.endings.size(), c.told ? 1u : 0u) << c.what;
        if (c.told) {
            EXPECT_EQ(initiator.endings[0].first, (Paths{"/q/1.qvp", "/q/2.qvp"}));
            EXPECT_FALSE(initiator.endings[0].second);
        }
        release({70, 50});
    }
}

// A receiving application asks for the promised files with its folder, during the drag or
// after it ended: the promiser writes them there and the first file's URL is set under the
// type the item's content type names.
TEST_F(DragAndDrop, PromisedFilesAreWrittenWhenTheReceiverAsks)
{
    TestPromiser promiser;
    initiator.items.push_back([&promiser] { return promiseItem(&promiser, "First"); });
    initiator.items.push_back([] { return pathsItem(GS_Clipboard::MainModulePreset, {"/p/a.qvp"}); });
    initiator.items.push_back([&promiser] { return promiseItem(&promiser, "Big Room"); });
    pressAndDrag(0.3, 20, 0);
    ak::DraggingSession* session = ak::runningDraggingSession();
    ASSERT_NE(session, nullptr);
    ASSERT_EQ(session->draggingItems().size(), 3u);
    EXPECT_EQ(initiator.imageRequests.front(), (std::pair<std::string, std::int32_t>{"", GS_Clipboard::MainModulePreset}));
    const fs::path during = folder / "during";
    fs::create_directories(during);
    EXPECT_EQ(ak::DragSimulator::requestPromisedFiles(during).size(), 2u);
    EXPECT_TRUE(fs::exists(during / "Big Room.qvp"));
    ak::DragSimulator(*session).end(ak::kDragOperationCopy);
    release({70, 50});

    // After the drag: the last promise item answers, for each promise the receiver asks.
    const fs::path destination = folder / "dest dir";
    fs::create_directories(destination);
    const std::vector<std::string> urls = ak::DragSimulator::requestPromisedFiles(destination);
    const std::string expected = ak::fileURLForPath(destination, true) + "Big%20Room.qvp";
    EXPECT_EQ(urls, (std::vector<std::string>{expected, expected}));
    EXPECT_EQ(promiser.destinations, (Paths{during, during, destination, destination}));
    EXPECT_TRUE(fs::exists(destination / "Big Room.qvp"));
    const auto promise = session->draggingItems()[0].item();
    EXPECT_EQ(promise->storedString(ak::kFileTypeDirectory), expected);
    EXPECT_EQ(view->namesOfPromisedFilesDroppedAtDestination(destination), (std::vector<std::string>{"Big Room.qvp"}));

    // The text type answers the view's clipboard text.
    view->setClipboardText("copied");
    ak::PasteboardItem plain;
    view->provideDataForType(ak::Pasteboard::drag(), plain, ak::kPasteboardTypeString);
    EXPECT_EQ(plain.storedString(ak::kPasteboardTypeString), "copied");
    // Once the pasteboard lets go of the view's items, the text offered with them goes too.
    ak::Pasteboard::drag().clearContents();
    EXPECT_EQ(view->clipboardText(), "");

    // The next armed drag clears the clipboard: the old promise has nothing to answer.
    press({50, 50});
    EXPECT_TRUE(view->namesOfPromisedFilesDroppedAtDestination(destination).empty());
    release({50, 50});
}

// A closed editor keeps no promise: its items leave the drag pasteboard with the view, and the
// session it began is forgotten.
TEST_F(DragAndDrop, ClosingTheEditorWithdrawsItsPromises)
{
    TestPromiser promiser;
    initiator.items.push_back([&promiser] { return promiseItem(&promiser, "Hall"); });
    pressAndDrag(0.3, 20, 0);
    ASSERT_NE(ak::runningDraggingSession(), nullptr);
    ak::DragSimulator(*ak::runningDraggingSession()).end(ak::kDragOperationCopy);
    release({70, 50});
    ASSERT_EQ(ak::Pasteboard::drag().pasteboardItems().size(), 1u);
    harness->close();
    EXPECT_EQ(ak::runningDraggingSession(), nullptr);
    EXPECT_TRUE(ak::Pasteboard::drag().pasteboardItems().empty());
    EXPECT_TRUE(ak::DragSimulator::requestPromisedFiles(folder).empty());
    EXPECT_TRUE(promiser.destinations.empty());
}

// Failures inside the drag source do not escape to the window system: nothing begins.
TEST_F(DragAndDrop, AFailingSourceBeginsNoDrag)
{
    struct Case {
        const char* what;
        std::function<void()> arrange;
        const char* logged;
    };
    TestPromiser promiser;
    const Case cases[] = {
        {"the initiator fails", [&] { initiator.failure = true; }, "Exception:no presets to drag"},
        {"a promise without a name",
         [&] { initiator.items.push_back([&promiser] { return promiseItem(&promiser, nullptr); }); }, "Exception:"},
        {"positions for fewer paths than the item has",
         [&] {
             initiator.items.push_back([] {
                 auto item = pathsItem(GS_Clipboard::MainModulePreset, {"/a.qvp", "/b.qvp"});
                 item->setUserData("PathItemPositions", std::vector<vec2>{{1, 1}});
                 return item;
             });
         },
         "Exception:"},
    };
    for (const Case& c : cases) {
        initiator.items.clear();
        initiator.failure = false;
        c.arrange();
        ak::Pasteboard::drag().clearContents();
        press({50, 50});
        captureLog([&] { harness->advance(0.3); });
        const std::string log = captureLog([&] { harness->drag({70, 50}); });
        EXPECT_NE(log.find(c.logged), std::string::npos) << c.what << ": " << log;
        EXPECT_TRUE(ak::Pasteboard::drag().pasteboardItems().empty()) << c.what;
        EXPECT_EQ(core().mState, 0) << c.what;
        // Later moves of the same press do not try again.
        EXPECT_EQ(captureLog([&] { harness->drag({90, 50}); }), "") << c.what;
        release({90, 50});
    }
}

}  // namespace
