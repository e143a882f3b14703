// The product's preset browser in a host's X11 window, with other applications on the display
// (a file manager's drags and folder windows, over XDND): presets dragged in from a file
// manager land in the folder under the pointer as a drag inside the editor would, and presets
// and folders dragged out of the list or the tree reach another application's window as their
// files, or, with Shift and Control (the Command key), as a promised archive saved through XDS
// at the very name the receiving window asks for.
// The pointer is a real one (XTest); time runs on the harness's manual clock.
#include "GS_Files/GS_ModulePresetList.h"
#include "GS_View/Controls/presets/GS_View_PresetManager.h"
#include "GS_View/Host/GS_Cocoa_ViewMan.h"
#include "GlimmersetFrame/GS_SpecialFolders.h"
#include "ObjectLibrary/Quorivane_AudioMan.h"
#include "platform/appkit/Pasteboard.h"
#include "platform/appkit/Window.h"
#include "platform/x11/X11DragAndDrop.h"
#include "platform/x11/X11Embedding.h"
#include "presets/GS_PresetDatabase.h"
#include "tests/platform/x11/X11InputDriver.h"
#include "tests/GS_View/AlertResponder.h"
#include "tests/support/EditorHarness.h"
#include "tests/support/GS_TestSupport.h"
#include "tests/support/HarnessedProduct.h"
#include "tests/support/LogCapture.h"
#include "tests/support/XdndPeer.h"
#include "tests/support/XvfbDisplay.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <iterator>
#include <memory>
#include <optional>
#include <string>

namespace {

namespace ak = gs::plat::appkit;
namespace fs = std::filesystem;
using gs::test::captureLog;
using gs::test::exchangeUntil;
using gs::test::X11InputDriver;
using gs::test::XdndSourcePeer;
using gs::test::XdndTargetPeer;

constexpr std::uint32_t kShiftLeft = 0xffe1;

gs::test::XvfbDisplay::Options wideScreen()
{
    gs::test::XvfbDisplay::Options options;
    options.screen = "1600x900x24";
    return options;
}

class X11PresetDrags : public testing::Test, protected gs::test::HarnessedProduct {
protected:
    void SetUp() override
    {
        GS_SKIP_WITHOUT_XVFB(display);
        startProduct();
        const GS_ProcessDescription& description = *engine->getProcessDescription();
        const auto found = SFindDirectory(SDirectoryType::ProductPresets, kUserDomain, description.manufacturer,
                                          description.main, description.sub, SDirectoryMode::CreateMissing);
        ASSERT_TRUE(found);
        pads = fs::path(found->string()) / "Pads";
        fs::create_directories(pads);
        for (const char* name : {"Warm Pad", "Glass Pad"}) gs::test::writeFile(pads / (std::string(name) + ".qvp"), preset());
        harness->sandbox().writeScript("Quorivane.txt", gs::test::productScript().c_str());
        harness->open(editorInterface.get(), description);
        ASSERT_TRUE(harness->settlePresetDatabase());
        frame();
        host.emplace(display.name());
        driver.emplace(display.name());
        ASSERT_TRUE(driver->ok());
        ak::Window& window = *harness->window();
        parent = host->makeParent(static_cast<std::uint16_t>(window.surfaceWidth()),
                                  static_cast<std::uint16_t>(window.surfaceHeight()));
        embedding = ak::X11Embedding::open(display.name().c_str(), parent, window);
        ASSERT_NE(embedding, nullptr);
        outside = gs::test::makeTempDir("file manager");
    }
    void TearDown() override
    {
        embedding.reset();
        stopProduct();
        ak::Pasteboard::drag().clearContents();
        ak::setCurrentModifierFlags(0);
    }

    // A preset as the product saves it.
    std::string preset() const
    {
        std::int32_t size = 0;
        std::string state;
        captureLog([&] {
            const char* text = engine->getStateInfo(&size, 0, nullptr);
            state.assign(text, static_cast<std::size_t>(size));
        });
        return state;
    }
    // A frame later: the timer ticks and the window draws what changed.
    void frame()
    {
        captureLog([&] {
            harness->advance(1.0 / 30);
            harness->displayIfNeeded();
        });
    }
    ModulePresetList* list() { return editorInterface->findModulePresetList("Presets"); }
    GS_View_PresetManager* tree() { return dynamic_cast<GS_View_PresetManager*>(harness->control("_PresetManagerView")); }

    // An editor point on the root.
    std::pair<int, int> onRoot(vec2 p)
    {
        const ak::Point w = harness->toWindow(p);
        const double scale = harness->window()->backingScaleFactor();
        return driver->onRoot(embedding->presenter().window(), static_cast<int>(w.x * scale),
                              static_cast<int>((harness->window()->contentRect().height - w.y) * scale));
    }
    // Where the tree shows the "Pads" folder's name, in editor points; none when it does not.
    std::optional<vec2> padsRow()
    {
        GS_View_PresetManager* view = tree();
        if (view == nullptr) return std::nullopt;
        const GS_Rect bounds = *view->getBounds();
        for (float y = bounds.y + 8; y < bounds.y + bounds.height; y += 16) {
            PresetFolder* folder = nullptr;
            captureLog([&] { folder = view->folderAtPoint({bounds.x + 60, y}); });
            if (folder != nullptr && folder->getName() == "Pads") return vec2{bounds.x + 60, y};
        }
        return std::nullopt;
    }
    // Presses at `from` (with Shift and Control when `archive`), lets the drag threshold's time
    // pass and drags out onto `target`, then lets go; answers the log.
    std::string dragOut(vec2 from, XdndTargetPeer& target, bool archive)
    {
        return captureLog([&] {
            {
                const auto [x, y] = onRoot(from);
                driver->moveTo(x, y);
                if (archive) {
                    driver->keyDown(kShiftLeft);
                    driver->keyDown(X11InputDriver::kControlLeft);
                }
                driver->press();
                EXPECT_TRUE(exchangeUntil(*embedding, {&target}, [&] { return ak::currentModifierFlags() != 0 || !archive; }));
                harness->advance(0.3);
                driver->moveTo(x + 20, y + 20);
                EXPECT_TRUE(exchangeUntil(*embedding, {&target}, [&] { return embedding->drags().isDraggingOut(); }));
                driver->moveTo(target.centre().first, target.centre().second);
                EXPECT_TRUE(exchangeUntil(*embedding, {&target}, [&] { return target.positions > 0; }));
                driver->release();
                if (archive) {
                    driver->keyUp(X11InputDriver::kControlLeft);
                    driver->keyUp(kShiftLeft);
                }
                EXPECT_TRUE(exchangeUntil(*embedding, {&target}, [&] { return !embedding->drags().isDraggingOut(); }));
            }
        });
    }

    gs::test::XvfbDisplay display{wideScreen()};
    std::optional<gs::test::X11TestHost> host;
    std::optional<X11InputDriver> driver;
    std::uint32_t parent = 0;
    std::unique_ptr<ak::X11Embedding> embedding;
    fs::path pads;
    fs::path outside;
};

// A preset a file manager drags onto the tree's "Pads" folder is taken as the folder takes one
// dragged inside the editor: copied into it, or moved for a Move, which the file manager hears as
// a copy (the editor moved the file itself once it had answered). A URI named many times, or a
// file named through a linked folder and directly, is one file, copied once without a
// complaint. A symbolic link is checked as the preset it names and copied under its own name,
// never moved: the link and the preset it names stay where they are.
TEST_F(X11PresetDrags, APresetFromAFileManagerLandsInTheFolderUnderThePointer)
{
    const std::optional<vec2> row = padsRow();
    ASSERT_TRUE(row.has_value());
    const fs::path linked = outside / "Linked Pad.qvp";
    gs::test::writeFile(linked, preset());
    fs::create_symlink(linked, outside / "Link.qvp");
    fs::create_symlink(linked, outside / "Move Link.qvp");
    fs::create_directories(outside / "real");
    gs::test::writeFile(outside / "real" / "Twice.qvp", preset());
    fs::create_directory_symlink(outside / "real", outside / "linked");
    constexpr const char* kCopy = "XdndActionCopy";
    constexpr const char* kMove = "XdndActionMove";
    struct Case {
        const char* what;
        std::vector<const char*> dragged;
        int times;
        const char* action;    // what the file manager asks for
        const char* answered;  // what the editor's status answers while the drag hovers
        const char* landed;
        bool draggedStays;
    };
    const Case cases[] = {
        {"a preset", {"Dropped Pad.qvp"}, 1, kCopy, kCopy, "Dropped Pad.qvp", true},
        {"a preset moved", {"Moved Pad.qvp"}, 1, kMove, kMove, "Moved Pad.qvp", false},
        {"3,000 copies of one URI", {"Repeated Pad.qvp"}, 3000, kCopy, kCopy, "Repeated Pad.qvp", true},
        {"one file through a linked folder", {"real/Twice.qvp", "linked/Twice.qvp"}, 1, kCopy, kCopy, "Twice.qvp",
         true},
        {"a link", {"Link.qvp"}, 1, kCopy, kCopy, "Link.qvp", true},
        {"a link moved", {"Move Link.qvp"}, 1, kMove, kCopy, "Move Link.qvp", true},
    };
    for (const Case& c : cases) {
        std::string uris;
        for (const char* name : c.dragged) {
            const fs::path dragged = outside / name;
            if (!fs::exists(dragged)) gs::test::writeFile(dragged, preset());
            for (int i = 0; i < c.times; ++i) uris += ak::fileURLForPath(dragged, false) + "\r\n";
        }
        XdndSourcePeer fileManager(display.name(), uris);
        gs::test::AlertResponderGuard alerts(gs::test::pressButtonTitled("Stop"));
        const auto [x, y] = onRoot(*row);
        const std::string log = captureLog([&] {
            fileManager.enter(embedding->presenter().window());
            fileManager.position(embedding->presenter().window(), x, y, c.action);
            ASSERT_TRUE(exchangeUntil(*embedding, {&fileManager}, [&] { return !fileManager.statuses.empty(); }));
            ASSERT_TRUE(fileManager.statuses[0].accepted) << c.what;
            EXPECT_EQ(fileManager.statuses[0].action, c.answered) << c.what;
            fileManager.drop(embedding->presenter().window());
            ASSERT_TRUE(exchangeUntil(*embedding, {&fileManager}, [&] { return fileManager.finished.has_value(); }));
        });
        ASSERT_TRUE(fileManager.finished.has_value()) << c.what;
        EXPECT_TRUE(fileManager.finished->accepted) << c.what;
        EXPECT_EQ(fileManager.finished->action, kCopy) << c.what;
        frame();
        EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(pads / c.landed))) << c.what;
        for (const char* name : c.dragged) EXPECT_EQ(fs::exists(fs::symlink_status(outside / name)), c.draggedStays) << c.what;
        EXPECT_TRUE(alerts.seen.empty()) << c.what << ": " << alerts.seen.front().message;
        EXPECT_LT(std::count(log.begin(), log.end(), '\n'), 20) << c.what << ": " << log.substr(0, 2000);
    }
    // The links led to one preset, which stays where it is, and nothing came in under its name.
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(linked)));
    EXPECT_FALSE(fs::exists(pads / "Linked Pad.qvp"));
    EXPECT_EQ(std::distance(fs::directory_iterator(pads), fs::directory_iterator()), 8);
}

// A name that is taken asks the user what to do only once the file manager heard that the drop
// was finished: the question never holds its drag open. What the file manager hears is a copy,
// whatever it asked for, since the user may still stop the drop: a move the user stops leaves the
// file where it was, and one the user lets go on is done by the editor.
TEST_F(X11PresetDrags, TheQuestionOfADropComesAfterItsSourceIsDone)
{
    const std::optional<vec2> row = padsRow();
    ASSERT_TRUE(row.has_value());
    const fs::path dragged = outside / "Warm Pad.qvp";
    struct Case {
        const char* answer;
        const char* action;
        bool draggedStays;
        long presetsInPads;
    };
    const Case cases[] = {
        {"Stop", "XdndActionMove", true, 2},
        {"Keep Both", "XdndActionCopy", true, 3},
        {"Keep Both", "XdndActionMove", false, 4},
    };
    for (const Case& c : cases) {
        const std::string what = std::string(c.answer) + " after " + c.action;
        gs::test::writeFile(dragged, preset());
        XdndSourcePeer fileManager(display.name(), ak::fileURLForPath(dragged, false) + "\r\n");
        bool finishedBeforeTheAnswer = false;
        gs::test::AlertResponderGuard alerts([&](const ak::Alert& alert) {
            finishedBeforeTheAnswer = exchangeUntil({&fileManager}, [&] { return fileManager.finished.has_value(); });
            return gs::test::pressButtonTitled(c.answer)(alert);
        });
        const auto [x, y] = onRoot(*row);
        captureLog([&] {
            fileManager.enter(embedding->presenter().window());
            fileManager.position(embedding->presenter().window(), x, y, c.action);
            ASSERT_TRUE(exchangeUntil(*embedding, {&fileManager}, [&] { return !fileManager.statuses.empty(); }));
            EXPECT_EQ(fileManager.statuses[0].action, c.action) << what;
            fileManager.drop(embedding->presenter().window());
            ASSERT_TRUE(exchangeUntil(*embedding, {&fileManager}, [&] { return !alerts.seen.empty(); }));
        });
        ASSERT_EQ(alerts.seen.size(), 1u) << what;
        EXPECT_NE(alerts.seen[0].message.find("already exists"), std::string::npos) << alerts.seen[0].message;
        EXPECT_TRUE(finishedBeforeTheAnswer) << what;
        ASSERT_TRUE(fileManager.finished.has_value()) << what;
        EXPECT_TRUE(fileManager.finished->accepted) << what;
        EXPECT_EQ(fileManager.finished->action, "XdndActionCopy") << what;
        frame();
        EXPECT_EQ(fs::exists(dragged), c.draggedStays) << what;
        EXPECT_EQ(std::distance(fs::directory_iterator(pads), fs::directory_iterator()), c.presetsInPads) << what;
    }
}

// A preset dragged out of the list reaches another application's window as its file.
TEST_F(X11PresetDrags, APresetDraggedOutOfTheListIsOfferedAsItsFile)
{
    const std::optional<vec2> row = padsRow();
    ASSERT_TRUE(row.has_value());
    captureLog([&] { harness->click(*row); });
    frame();
    ASSERT_EQ(list()->getShownPresets().size(), 2u);
    const std::string first = list()->getShownPresets().front().getFullPath();
    XdndTargetPeer fileManager(display.name(), 1250, 100, 300, 300, {});
    const GS_Rect selector = *harness->control("_PresetSelectorView")->getBounds();
    dragOut({selector.x + 40, selector.y + 8}, fileManager, false);
    EXPECT_EQ(fileManager.types, std::vector<std::string>{"text/uri-list"});
    EXPECT_EQ(fileManager.uriList, ak::fileURLForPath(first, false) + "\r\n");
    EXPECT_TRUE(fileManager.finishedSent);
}

// With Shift and Control the list's selection goes out as a promised "Presets.zip" and the tree's
// folder as "Pads.zip", each written through the direct save into the folder the receiving
// window names.
TEST_F(X11PresetDrags, ShiftControlDragsSaveAPromisedArchive)
{
    const std::optional<vec2> row = padsRow();
    ASSERT_TRUE(row.has_value());
    captureLog([&] { harness->click(*row); });
    frame();
    const GS_Rect selector = *harness->control("_PresetSelectorView")->getBounds();
    struct Case {
        const char* what;
        vec2 from;
        const char* archive;
        const char* saveAs;  // what the window asks for, where a file of that name lies; none: the archive's name
    };
    const Case cases[] = {{"the list", {selector.x + 40, selector.y + 8}, "Presets.zip", nullptr},
                          {"the tree", *row, "Pads.zip", nullptr},
                          {"the list, saved over another name", {selector.x + 40, selector.y + 8}, "Presets.zip", "Renamed.zip"}};
    for (const Case& c : cases) {
        const fs::path saved = gs::test::makeTempDir("saved");
        XdndTargetPeer::Options options;
        options.saveInto = saved;
        if (c.saveAs != nullptr) {
            options.saveAs = c.saveAs;
            gs::test::writeFile(saved / c.saveAs, "old");
        }
        XdndTargetPeer fileManager(display.name(), 1250, 100, 300, 300, options);
        dragOut(c.from, fileManager, true);
        const fs::path file = saved / (c.saveAs != nullptr ? c.saveAs : c.archive);
        EXPECT_EQ(fileManager.types, std::vector<std::string>{"XdndDirectSave0"}) << c.what;
        EXPECT_EQ(fileManager.proposedName, c.archive) << c.what;
        EXPECT_EQ(fileManager.directSaveAnswer, "S") << c.what;
        EXPECT_TRUE(fs::is_regular_file(file)) << c.what;
        EXPECT_EQ(gs::test::readFile(file).substr(0, 2), "PK") << c.what;
        // The archive is the one file there: no numbered neighbour, nothing temporary left.
        EXPECT_EQ(std::distance(fs::directory_iterator(saved), fs::directory_iterator()), 1) << c.what;
    }
}

}  // namespace
