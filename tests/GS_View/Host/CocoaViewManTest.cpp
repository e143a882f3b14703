// The platform view manager: its set-up and frame timer, the frame rate and update mode, the
// colour space, the dirty rectangles it turns into invalidations of the host view (cut around
// a native overlay), the painting of a region, presses and moves, the preset name, sizes and
// dialogs, its graphics made from files, the general pasteboard and the drag sessions it makes.
#include "GS_View/Host/GS_Cocoa_ViewMan.h"

#include "GS_Files/GS_ModulePresetList.h"
#include "GS_View/GS_CG_Context.h"
#include "GS_View/GS_CG_Graphic.h"
#include "GS_View/GS_RectOps.h"
#include "GS_View/GS_ViewControl.h"
#include "GlimmersetFrame/GS_SpecialFolders.h"
#include "GS_Files/GS_ArchiveReceiver.h"
#include "platform/appkit/Pasteboard.h"
#include "platform/appkit/Window.h"
#include "platform/cf/FileURL.h"
#include "platform/graphics/ColourSpace.h"
#include "platform/runloop/ManualClock.h"
#include "platform/runloop/RunLoop.h"
#include "tests/GS_View/ViewTestRig.h"
#include "tests/support/EditorSandbox.h"
#include "tests/support/GS_ScopedEnv.h"
#include "tests/support/GS_TestSupport.h"
#include "tests/support/LogCapture.h"
#include "tests/support/PresetListRig.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace pg = gs::plat::graphics;
using gs::test::captureLog;

namespace {

namespace ak = gs::plat::appkit;

// A host view that is in a window or not, whose window is on a screen or not; it records the
// regions it is asked to invalidate and its timer updates.
struct TestHostView : GS_CocoaHostView {
    ak::Window* hostWindow() const override
    {
        if (!window) return nullptr;
        onScreen.setScreen(screen ? &display : nullptr);
        display.setColourSpace(space);
        return &onScreen;
    }
    void flippedUpdateRegion(GS_Rect* rect) override { regions.push_back(*rect); }
    void doTimerBasedUpdate() override { ++timerUpdates; }
    ak::Size viewSafeSize() override { return safeSize; }
    std::vector<GS_Rect> regions;  // each invalidation, in editor points
    std::int32_t timerUpdates = 0;
    ak::Size safeSize{-1, -1};
    bool window = false;
    bool screen = false;
    std::shared_ptr<const pg::ColourSpace> space;
    mutable ak::Screen display{{0, 0, 1280, 800}, {0, 0, 1280, 775}, 1, nullptr};
    mutable ak::Window onScreen{{100, 100, 200, 100}, nullptr};
};

struct CocoaViewMan : testing::Test {
    void SetUp() override
    {
        captureLog([&] { vm = std::make_unique<GS_Cocoa_ViewMan>(nullptr, nullptr, nullptr, &view); });
    }
    void TearDown() override
    {
        captureLog([&] { vm.reset(); });
        pg::setCurrentColourSpace(nullptr);  // process-wide: back to device RGB
    }
    TestHostView view;
    std::unique_ptr<GS_Cocoa_ViewMan> vm;
};

// Each step of a session in which the view is placed in a window, on a screen, and the
// window moves between screens of different colour spaces.
TEST_F(CocoaViewMan, FollowsTheScreensColourSpace)
{
    const auto p3 = pg::ColourSpace::make("Display P3");
    const auto unnamed = pg::ColourSpace::make(std::nullopt);
    struct Step {
        const char* what;
        bool window, screen;
        std::shared_ptr<const pg::ColourSpace> space;
        const char* log;
        std::uint32_t generation;  // colour-space switches counted so far
        std::shared_ptr<const pg::ColourSpace> current;
    };
    const Step steps[] = {
        {"no window", false, false, p3, "can't update ColorSpace - no window object yet\n", 0, pg::ColourSpace::deviceRGB()},
        {"no screen", true, false, p3, "can't update ColorSpace - no screen object yet\n", 0, pg::ColourSpace::deviceRGB()},
        {"screen without space", true, true, nullptr, "can't update ColorSpace - no object yet\n", 0, pg::ColourSpace::deviceRGB()},
        {"named space", true, true, p3, "Switching to ColorSpace Display P3 \n", 1, p3},
        {"same screen again", true, true, p3, "", 1, p3},
        {"unnamed space", true, true, unnamed, "Switching to unnamed ColorSpace\n", 1, unnamed},
        {"back to the named one", true, true, p3, "Switching to ColorSpace Display P3 \n", 2, p3},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        view.window = step.window;
        view.screen = step.screen;
        view.space = step.space;
        EXPECT_EQ(captureLog([&] { vm->updateColorSpace(); }), step.log);
        EXPECT_EQ(vm->getColourSpaceGeneration(), step.generation);
        EXPECT_EQ(pg::currentColourSpace(), step.current);
    }
    EXPECT_EQ(vm->getColorSpace(), p3);
    // A named switch asks for the pictures again and a redraw once they are made.
    EXPECT_TRUE(vm->isImageLoadRequested());
    EXPECT_TRUE(vm->isRedrawAfterImageLoad());
}

TEST_F(CocoaViewMan, WithoutViewThereIsNoWindow)
{
    std::unique_ptr<GS_Cocoa_ViewMan> bare;
    captureLog([&] { bare = std::make_unique<GS_Cocoa_ViewMan>(nullptr, nullptr, nullptr, nullptr); });
    EXPECT_EQ(captureLog([&] { bare->updateColorSpace(); }), "can't update ColorSpace - no window object yet\n");
    EXPECT_FALSE(bare->isImageLoadRequested());
    EXPECT_NE(bare->getContext(), nullptr);
    captureLog([&] { bare.reset(); });
}

TEST_F(CocoaViewMan, GraphicFromAFileURL)
{
    struct Case {
        const char* url;
        const char* name;  // null: no graphic
    };
    const std::string tooLong(64, 'k');
    const Case cases[] = {
        {"file:///usr/share/skin/knob_big.png", "knob_big"},
        {"FILE:///skin/a%20b.png", "a b"},
        {"file:///skin/ab", "ab"},
        {"file:///skin/", nullptr},
        {"http://example.org/knob.png", nullptr},
        {"file:///skin/bad%zz.png", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        std::unique_ptr<GS_CG_Graphic> graphic(vm->createGraphicFromURL(gs::plat::FileURL(c.url), 7));
        if (c.name == nullptr) {
            EXPECT_EQ(graphic, nullptr);
            continue;
        }
        ASSERT_NE(graphic, nullptr);
        EXPECT_STREQ(graphic->getName(), c.name);
        EXPECT_FALSE(graphic->isLoaded());  // loaded on first use
    }
    std::unique_ptr<GS_CG_Graphic> sixtyFour(vm->createGraphicFromURL(gs::plat::FileURL("file:///skin/" + tooLong), 1));
    EXPECT_EQ(sixtyFour, nullptr);
    std::unique_ptr<GS_CG_Graphic> sixtyThree(vm->createGraphicFromURL(gs::plat::FileURL("file:///skin/" + tooLong.substr(1)), 1));
    EXPECT_NE(sixtyThree, nullptr);
}

// Copying puts the text on the process's general pasteboard, where any editor pastes it from.
TEST_F(CocoaViewMan, TextGoesThroughTheGeneralPasteboard)
{
    gs::plat::appkit::Pasteboard::general().clear();
    EXPECT_EQ(vm->pasteTextFromClipboard(), "");
    EXPECT_FALSE(vm->copyTextToClipboard(nullptr));
    EXPECT_TRUE(vm->copyTextToClipboard("first"));
    EXPECT_TRUE(vm->copyTextToClipboard("second\nline"));
    EXPECT_EQ(vm->pasteTextFromClipboard(), "second\nline");
    EXPECT_EQ(gs::plat::appkit::Pasteboard::general().text(), "second\nline");
    EXPECT_TRUE(vm->copyTextToClipboard(""));
    EXPECT_EQ(vm->pasteTextFromClipboard(), "");
    gs::plat::appkit::Pasteboard::general().clear();
}

// A core the host view adopted a drag into becomes the current session (the core is not
// copied); a drag of sound-set folders gets the archive receiver, the next drag replaces both.
TEST_F(CocoaViewMan, IncomingDragsBecomeSessions)
{
    EXPECT_EQ(vm->setDragSession(nullptr), nullptr);
    const std::filesystem::path root = gs::test::makeTempDir("drag");
    std::filesystem::create_directories(root / "Set");
    gs::test::writeFile(root / "Set" / "config.json", "{}");
    GS_DragDrop::SessionCore core;
    vm->makeClipboardItemsForPaths({root / "Set"}, core.mClipboard.mItems);
    GS_DragDrop::Session* first = vm->setDragSession(&core);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(vm->getDragSession(), first);
    EXPECT_EQ(&first->getCore(), &core);
    ASSERT_EQ(first->getCore().mClipboard.size(), 1u);
    EXPECT_EQ(first->getCore().mClipboard[0]->type, 1);
    EXPECT_NE(dynamic_cast<GS_ArchiveReceiver*>(vm->getWholeViewReceiver()), nullptr);

    GS_DragDrop::SessionCore other;
    captureLog([&] { vm->makeClipboardItemsForPaths({root / "missing.qvp"}, other.mClipboard.mItems); });
    GS_DragDrop::Session* second = vm->setDragSession(&other);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(vm->getDragSession(), second);
    EXPECT_TRUE(second->getCore().mClipboard.empty());
    EXPECT_EQ(vm->getWholeViewReceiver(), nullptr);
}

// A drag out of the editor is armed in the host view's core; a host view that takes no drags
// (this one) arms nothing.
TEST_F(CocoaViewMan, DragsOutOfTheEditorNeedAHostViewThatTakesThem)
{
    struct Offer : GS_Clipboard::Initiator {
        void fillClipboardItems(GS_Clipboard::Clipboard&) override {}
        std::int32_t getAllowedOperations() override { return 0; }
        void dragEnded(const std::vector<std::filesystem::path>&, bool) override {}
        std::string getTitle() override { return {}; }
        GS_Clipboard::DragImageInfo getDragImageInfo(const std::string&, std::int32_t) override { return {}; }
    } offer;
    EXPECT_EQ(vm->startDragSession(nullptr, {1, 1}), nullptr);
    EXPECT_EQ(vm->startDragSession(&offer, {5, 6}), nullptr);
    EXPECT_EQ(vm->getDragSession(), nullptr);
}

// A reason not to follow the colour space is logged when it begins; its repeats (one per
// tick while the view is out of a window) are counted when it ends.
TEST_F(CocoaViewMan, ARefusalThatLastsIsLoggedOnceThenCounted)
{
    const std::string refused = captureLog([&] {
        for (int i = 0; i < 3; ++i) vm->updateColorSpace();
    });
    EXPECT_EQ(refused, "can't update ColorSpace - no window object yet\n");
    view.window = view.screen = true;
    view.space = pg::ColourSpace::make("Display P3");
    EXPECT_EQ(captureLog([&] { vm->updateColorSpace(); }),
              "can't update ColorSpace - no window object yet repeated 2 times\nSwitching to ColorSpace Display P3 \n");
    EXPECT_EQ(captureLog([&] { vm->updateColorSpace(); }), "");
}

TEST_F(CocoaViewMan, TheSafeSizeComesFromTheHostView)
{
    EXPECT_EQ(vm->getSafeViewSize(), std::nullopt);  // (-1, -1): no window
    view.safeSize = {800, 500};
    EXPECT_EQ(vm->getSafeViewSize(), (vec2{800, 500}));
    std::unique_ptr<GS_Cocoa_ViewMan> bare;
    captureLog([&] { bare = std::make_unique<GS_Cocoa_ViewMan>(nullptr, nullptr, nullptr, nullptr); });
    EXPECT_EQ(bare->getSafeViewSize(), std::nullopt);
    captureLog([&] { bare.reset(); });
}

// A dialog lays the native overlay over the view while it is open; its delegate belongs to
// the view manager, which deletes it on close or when another dialog replaces it.
TEST_F(CocoaViewMan, ADialogHoldsTheOverlayAndItsDelegate)
{
    struct Counted : GS_Dialog::Delegate {
        explicit Counted(int& deleted) : deleted(deleted) {}
        ~Counted() override { ++deleted; }
        int& deleted;
    };
    int deleted = 0;
    EXPECT_FALSE(vm->isNativeOverlayActive());
    vm->openDialog(new Counted(deleted));
    EXPECT_TRUE(vm->isNativeOverlayActive());
    vm->openDialog(new Counted(deleted));
    EXPECT_EQ(deleted, 1);
    vm->closeDialog();
    EXPECT_EQ(deleted, 2);
    EXPECT_FALSE(vm->isNativeOverlayActive());
}

TEST_F(CocoaViewMan, OffscreenContextsTakeTheWholePixelsOfTheRectangle)
{
    EXPECT_EQ(vm->createContext(nullptr), nullptr);
    const GS_Rect r{5, 5, 30.7f, 20.2f};
    std::unique_ptr<GS_Context> context(vm->createContext(&r));
    ASSERT_NE(context, nullptr);
    EXPECT_EQ(context->getWidth(), 30);
    EXPECT_EQ(context->getHeight(), 20);
    const GS_Rect huge{0, 0, 1e30f, 10};
    std::unique_ptr<GS_Context> refused;
    EXPECT_NE(captureLog([&] { refused.reset(vm->createContext(&huge)); }), "");
    ASSERT_NE(refused, nullptr);
    EXPECT_EQ(refused->getWidth(), 0);
}

// The update mode is read on the first call and then on every 600th; a text the view manager
// does not know leaves the mode as it was.
TEST_F(CocoaViewMan, TheUpdateModeFollowsItsPreferenceEvery600Calls)
{
    struct Counting : GS_Cocoa_ViewMan {
        using GS_Cocoa_ViewMan::GS_Cocoa_ViewMan;
        std::int32_t onViewUpdateModeChanged() override { return ++reads; }
        std::int32_t reads = 0;
    };
    std::unique_ptr<Counting> made;
    captureLog([&] { made = std::make_unique<Counting>(nullptr, nullptr, nullptr, &view); });
    Counting& counting = *made;
    GS_Cocoa_ViewMan::resetViewUpdateModeForTesting();
    std::int32_t mode = -1;
    const std::string first = captureLog([&] { mode = counting.updateViewUpdateMode(); });
    EXPECT_FALSE(gs::test::contains(first, "Cocoa")) << first;
    EXPECT_EQ(mode, 0);  // "ECO" when nothing is stored
    EXPECT_EQ(counting.reads, 1);

    struct Step {
        const char* text;
        std::int32_t mode;
        const char* log;
    };
    const Step steps[] = {
        {"SMOOTH", 1, "Cocoa draws optimized (artifacts? issues?)\n"},
        {"SMOOTH", 1, ""},
        {"AUTO", 0, "Cocoa schedules rectangles itself\n"},
        {"SMOOTH", 1, "Cocoa draws optimized (artifacts? issues?)\n"},
        {"fast", 1, "Unknown COCOA_VIEW_UPDATE_STRATEGY: fast\n"},
        {"ECO", 0, "Cocoa schedules rectangles itself\n"},
        {"ECO", 0, ""},
        {"", 0, "Unknown COCOA_VIEW_UPDATE_STRATEGY: \n"},
    };
    std::int32_t previous = 0;
    for (const Step& step : steps) {
        SCOPED_TRACE(step.text);
        captureLog([&] { counting.setPreference("AllViews", "Cocoa View Updates", step.text, 0, 1, false); });
        std::vector<std::int32_t> modes;
        const std::string log = captureLog([&] {
            for (int i = 0; i < 600; ++i) modes.push_back(counting.updateViewUpdateMode());
        });
        // The first 599 calls answer the mode as it was; the 600th reads the preference.
        EXPECT_EQ(std::count(modes.begin(), modes.end() - 1, previous), 599);
        EXPECT_EQ(modes.back(), step.mode);
        EXPECT_EQ(log, step.log);
        previous = step.mode;
    }
    EXPECT_EQ(counting.reads, 1 + static_cast<std::int32_t>(std::size(steps)));
    // The mode is the process's: another view manager answers it without reading again.
    EXPECT_EQ(vm->updateViewUpdateMode(), previous);
    GS_Cocoa_ViewMan::resetViewUpdateModeForTesting();
    captureLog([&] { made.reset(); });
}

// --- the editor: set-up, timer, drawing and events over a control tree ---------------------------

// A control that records how it is painted and drawn on top, may cover regions opaquely, and
// may join the display chain, where it records the preset names it is told.
class PaintProbe : public GS_ViewControl {
public:
    PaintProbe(GS_ViewMan* viewMan, const GS_Rect& rect, bool displays = false) : GS_ViewControl(viewMan, rect)
    {
        if (displays) typeMask |= kDisplayChainBit;
    }
    const char* getTypeName() override { return "Probe"; }
    void paint(GS_Context*, const GS_Rect& clip, bool, bool, bool) override { painted.push_back(clip); }
    void drawOnTop(GS_Context*, const GS_Rect& clip) override { onTop.push_back(clip); }
    bool isOpaqueOver(const GS_Rect&) override { return opaque; }
    void receiveMessage(GS_Object* sender, GS_Message message, std::int32_t argument, void* data) override
    {
        if (message == GS_Message::kPresetNameChanged) {
            presetNames.emplace_back(static_cast<const char*>(data));
            return;
        }
        GS_ViewControl::receiveMessage(sender, message, argument, data);
    }
    bool opaque = false;
    std::vector<GS_Rect> painted, onTop;
    std::vector<std::string> presetNames;
};

// The platform view manager with the regions it invalidates recorded in GUI units, before
// they are widened and sent to the host view, and the GUI scale open to the test.
class RecordingCocoa : public GS_Cocoa_ViewMan {
public:
    using GS_Cocoa_ViewMan::GS_Cocoa_ViewMan;
    void invalidateViewRegion(const GS_Rect* rect) override
    {
        if (recording) pieces.push_back(*rect);
        else GS_Cocoa_ViewMan::invalidateViewRegion(rect);
    }
    void setScale(float scale)
    {
        guiScale = scale;
        inverseGuiScale = 1 / scale;
    }
    bool recording = true;
    std::vector<GS_Rect> pieces;
};

// Hears message kTextInputEnded when a text input ends, with its argument (1: cancelled).
struct InputEndTarget : GS_Object {
    void receiveMessage(GS_Object*, GS_Message message, std::int32_t argument, void*) override
    {
        if (message == GS_Message::kTextInputEnded) endings.push_back(argument);
    }
    std::vector<std::int32_t> endings;
};

class CocoaEditor : public testing::Test {
protected:
    void SetUp() override
    {
        viewMan = gs::test::makeViewManOf<RecordingCocoa>(&fake, nullptr, nullptr, &host);
        root = addRoot(*viewMan);
        flush();  // the root's first redraw; the ring index is then at slot 7
    }
    void TearDown() override
    {
        captureLog([&] {
            if (viewMan) viewMan->beforeDelete();
            viewMan.reset();
        });
        if (savedFactory) GS_PresetManager::instance().setListFactory(std::move(*savedFactory));
    }
    static PaintProbe* addRoot(GS_ViewMan& owner)
    {
        auto* made = new PaintProbe(&owner, {0, 0, 1000, 600});
        owner.addControl(made, nullptr);
        made->setVisible(true, 0xFFFFFFFFu, false);
        made->setEditMode(false);
        return made;
    }
    // A visible child of the root, outside edit mode.
    PaintProbe* addChild(GS_Rect rect, bool displays = false)
    {
        auto* made = new PaintProbe(viewMan.get(), rect, displays);
        root->addChildControl(made, 0xFFFFFFFFu, false);
        made->setVisible(true, 0xFFFFFFFFu, false);
        made->setEditMode(false);
        return made;
    }
    void invalidate(GS_Rect r) { viewMan->invalidateRect(&r); }
    std::vector<GS_Rect> flush()
    {
        viewMan->pieces.clear();
        captureLog([&] { viewMan->drawRect(nullptr); });
        return viewMan->pieces;
    }
    // Makes the editor interface's list "Presets" (a plain preset list).
    ModulePresetList* openPresetList()
    {
        savedFactory = GS_PresetManager::instance().setListFactory(
            [](GS_ViewMan* owner, const char* name, const char*, std::int32_t kind, std::uint64_t) {
                return new gs::test::RescanCountingList(owner, name, kind);
            });
        fake.openPresetManager("Presets", "main", 0, 0);
        return fake.findModulePresetList("Presets");
    }

    TestHostView host;
    gs::test::FakeView fake;
    std::unique_ptr<RecordingCocoa> viewMan;
    PaintProbe* root = nullptr;
    std::optional<GS_PresetManager::ListFactory> savedFactory;  // the process's, while replaced
};

using Rects = std::vector<GS_Rect>;

float area(const GS_Rect& r) { return r.width * r.height; }

// Pieces around the overlay: none of a rectangle inside it, four of one around it; in every
// case the pieces lie in the rectangle, outside the overlay, and add up to what is left.
TEST_F(CocoaEditor, DirtyRectanglesAreCutAroundTheNativeOverlay)
{
    const GS_Rect overlay{100, 100, 80, 20};
    struct Case {
        const char* what;
        GS_Rect rect;
        Rects pieces;
    };
    const Case cases[] = {
        {"inside", {110, 105, 20, 10}, {}},
        {"the overlay itself", overlay, {}},
        {"around it",
         {90, 90, 100, 40},
         {{90, 90, 100, 10}, {90, 120, 100, 10}, {90, 100, 10, 20}, {180, 100, 10, 20}}},
        {"over its left end", {50, 105, 60, 10}, {{50, 105, 50, 10}}},
        {"over its top edge", {120, 80, 20, 30}, {{120, 80, 20, 20}}},
        {"touching its right edge", {180, 100, 10, 20}, {{180, 100, 10, 20}}},
        {"apart from it", {0, 0, 10, 10}, {{0, 0, 10, 10}}},
    };
    viewMan->setTextInputRect(&overlay);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        viewMan->pieces.clear();
        viewMan->drawRect(&c.rect);
        EXPECT_EQ(viewMan->pieces, c.pieces);
        float covered = 0;
        for (const GS_Rect& piece : viewMan->pieces) {
            covered += area(piece);
            EXPECT_EQ(unionOf(piece, c.rect), c.rect) << piece;
            const float ix = std::min(piece.x + piece.width, overlay.x + overlay.width) - std::max(piece.x, overlay.x);
            const float iy = std::min(piece.y + piece.height, overlay.y + overlay.height) - std::max(piece.y, overlay.y);
            EXPECT_FALSE(ix > 0 && iy > 0) << piece << " lies over the overlay";
        }
        const float ix = std::max(0.0f, std::min(c.rect.x + c.rect.width, overlay.x + overlay.width) - std::max(c.rect.x, overlay.x));
        const float iy = std::max(0.0f, std::min(c.rect.y + c.rect.height, overlay.y + overlay.height) - std::max(c.rect.y, overlay.y));
        EXPECT_EQ(covered, area(c.rect) - ix * iy);
    }
    // Without an overlay every rectangle goes whole.
    viewMan->setTextInputRect(nullptr);
    viewMan->pieces.clear();
    viewMan->drawRect(&cases[0].rect);
    EXPECT_EQ(viewMan->pieces, Rects{cases[0].rect});
}

// A flush takes every slot of the ring, in ring order from the ring index, leaves them
// empty, skips what has an area of 1 or less and cuts around the overlay. Every flush looks
// at all eight slots and leaves the index at the last it looked at, one slot before where it
// began.
TEST_F(CocoaEditor, AFlushEmptiesTheRingInRingOrder)
{
    Rects eight;
    for (int i = 0; i < GS_ViewMan::kDirtyRectCount; ++i) eight.push_back({100.0f * i, 0, 10, 10});
    // The eight in ring order from `slot`.
    const auto from = [&](int slot) {
        Rects ordered(eight.begin() + slot, eight.end());
        ordered.insert(ordered.end(), eight.begin(), eight.begin() + slot);
        return ordered;
    };

    EXPECT_EQ(flush(), Rects{});  // from slot 7
    invalidate({5, 5, 1, 1});
    EXPECT_EQ(viewMan->getDirtyRect(0), (GS_Rect{5, 5, 1, 1}));
    EXPECT_EQ(flush(), Rects{});  // from slot 6
    EXPECT_EQ(viewMan->getDirtyRect(0), (GS_Rect{}));

    for (const GS_Rect& r : eight) invalidate(r);  // slots 0 to 7
    EXPECT_EQ(flush(), from(5));
    for (int i = 0; i < GS_ViewMan::kDirtyRectCount; ++i) EXPECT_EQ(viewMan->getDirtyRect(i), (GS_Rect{})) << i;
    EXPECT_EQ(flush(), Rects{});  // from slot 4
    for (const GS_Rect& r : eight) invalidate(r);
    EXPECT_EQ(flush(), from(3));

    const GS_Rect overlay{100, 0, 10, 5};
    viewMan->setTextInputRect(&overlay);
    invalidate({100, 0, 10, 10});
    EXPECT_EQ(flush(), (Rects{{100, 5, 10, 5}}));
}

// A region goes to the host view a pixel wider on each side, in device units, not above or
// left of the view and not beyond the root control's scaled right and bottom edges.
TEST_F(CocoaEditor, RegionsAreWidenedAndEndAtTheRoot)
{
    viewMan->recording = false;
    struct Case {
        const char* what;
        float scale;
        GS_Rect rect;
        Rects regions;
    };
    const Case cases[] = {
        {"at the top left", 1, {0, 0, 10, 10}, {{0, 0, 11, 11}}},
        {"a probe", 1, {100, 100, 50, 20}, {{99, 99, 52, 22}}},
        {"between pixels", 1, {10.3f, 5, 20, 10}, {{9, 4, 22, 12}}},
        {"over the bottom right corner", 1, {990, 590, 20, 20}, {{989, 589, 11, 11}}},
        {"beyond the root", 1, {1200, 0, 10, 10}, {}},
        {"at scale 2", 2, {10, 10, 10, 10}, {{19, 19, 22, 22}}},
        {"at scale 2 over the corner", 2, {995, 595, 10, 10}, {{1989, 1189, 11, 11}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        viewMan->setScale(c.scale);
        host.regions.clear();
        viewMan->invalidateViewRegion(&c.rect);
        EXPECT_EQ(host.regions, c.regions);
    }

    // Before the editor is built there is no root to end at.
    TestHostView early;
    auto bare = gs::test::makeViewManOf<GS_Cocoa_ViewMan>(&fake, nullptr, nullptr, &early);
    const GS_Rect corner{990, 590, 20, 20};
    bare->invalidateViewRegion(&corner);
    EXPECT_EQ(early.regions, (Rects{{989, 589, 22, 22}}));
    captureLog([&] { bare.reset(); });
}

// A whole redraw is one dirty rectangle of the root's bounds, invalidated at the next tick;
// asked from another thread it only raises the flag the next tick serves.
TEST_F(CocoaEditor, RedrawAllInvalidatesTheRootAtTheNextTick)
{
    viewMan->redrawAll();
    EXPECT_EQ(viewMan->getDirtyRect(0), (GS_Rect{0, 0, 1000, 600}));
    EXPECT_TRUE(root->painted.empty());
    EXPECT_EQ(flush(), (Rects{{0, 0, 1000, 600}}));

    std::thread([&] { viewMan->redrawAll(); }).join();
    EXPECT_EQ(viewMan->getDirtyRect(0), (GS_Rect{}));
    EXPECT_TRUE(viewMan->isRedrawRequested());
    viewMan->pieces.clear();
    captureLog([&] { viewMan->timerTick(); });
    EXPECT_EQ(viewMan->pieces, (Rects{{0, 0, 1000, 600}}));
    EXPECT_FALSE(viewMan->isRedrawRequested());
}

// The tick: the view manager's own, the host view's timer update, the colour space.
TEST_F(CocoaEditor, TheTickFlushesThenUpdatesTheHostView)
{
    invalidate({100, 100, 50, 20});
    viewMan->pieces.clear();
    const std::string log = captureLog([&] { viewMan->timerTick(); });
    EXPECT_EQ(viewMan->pieces, (Rects{{100, 100, 50, 20}}));
    EXPECT_EQ(host.timerUpdates, 1);
    EXPECT_TRUE(gs::test::contains(log, "can't update ColorSpace - no window object yet"));
}

// A region is painted clipped to the view points times the inverse GUI scale; a top-level
// control that covers it opaquely spares the root, and every top-level control meeting it
// draws on top.
TEST_F(CocoaEditor, PaintingARegion)
{
    PaintProbe* top = addChild({0, 0, 50, 50});
    viewMan->setTopLevelControl(top, true, false);
    const GS_Rect points{10, 20, 30, 40};

    captureLog([&] { viewMan->paintRegion(&points); });
    EXPECT_EQ(root->painted, (Rects{{10, 20, 30, 40}}));
    EXPECT_EQ(top->onTop, (Rects{{10, 20, 30, 40}}));

    struct Case {
        const char* what;
        float scale;
        bool opaque;
        bool suspended;
        GS_Rect region;
        Rects rootPainted, drawnOnTop;
    };
    const Case cases[] = {
        {"at scale 2", 2, false, false, {10, 20, 30, 40}, {{5, 10, 15, 20}}, {{5, 10, 15, 20}}},
        {"under an opaque top-level control", 1, true, false, {10, 20, 30, 40}, {}, {{10, 20, 30, 40}}},
        {"apart from the top-level control", 1, true, false, {100, 100, 10, 10}, {{100, 100, 10, 10}}, {}},
        {"with the top-level controls suspended", 1, true, true, {10, 20, 30, 40}, {{10, 20, 30, 40}}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        viewMan->setScale(c.scale);
        top->opaque = c.opaque;
        captureLog([&] { viewMan->suspendTopLevelControls(c.suspended); });
        root->painted.clear();
        top->onTop.clear();
        captureLog([&] { viewMan->paintRegion(&c.region); });
        EXPECT_EQ(root->painted, c.rootPainted);
        EXPECT_EQ(top->onTop, c.drawnOnTop);
        captureLog([&] {
            if (c.suspended) viewMan->suspendTopLevelControls(false);
        });
    }
}

// The first press asks the preset list to look for changes on disk; later presses do not.
TEST_F(CocoaEditor, OnlyTheFirstPressRescansThePresets)
{
    ModulePresetList* list = openPresetList();
    ASSERT_NE(list, nullptr);
    for (int press = 1; press <= 3; ++press) {
        vec2 point{500, 300};
        captureLog([&] { viewMan->handleMouseDown(point, 0); });
        EXPECT_EQ(gs::test::RescanCountingList::requestsOf(list), 1) << "press " << press;
    }
}

// A press beside an open in-place field ends the input as committed, not cancelled, and
// reaches the editor; moves are dropped while the field is open.
TEST_F(CocoaEditor, APressCommitsAnOpenInPlaceFieldAndMovesWaitForIt)
{
    InputEndTarget target;
    char buffer[32] = "typed";
    viewMan->openTextInputOnce(&target, sizeof buffer, buffer, nullptr);
    ASSERT_TRUE(viewMan->isInPlaceTextInputOpen());

    const vec2 before = viewMan->getHoverInfo().position;
    viewMan->handleMouseMove({300, 200});
    EXPECT_EQ(viewMan->getHoverInfo().position, before);

    vec2 point{500, 300};
    captureLog([&] { viewMan->handleMouseDown(point, 0); });
    EXPECT_EQ(target.endings, (std::vector<std::int32_t>{0}));
    EXPECT_FALSE(viewMan->isInPlaceTextInputOpen());
    EXPECT_EQ(viewMan->getTextInputState(), 0);
    EXPECT_STREQ(buffer, "typed");

    captureLog([&] { viewMan->handleMouseMove({300, 200}); });
    EXPECT_NE(viewMan->getHoverInfo().position, before);
}

// The pointer at drawing time is the host view's latest pointer event of this editor,
// converted as routed events are (origin off, GUI scale undone, rounded); the desktop's
// pointer, which every editor of the process shares, does not move it.
TEST_F(CocoaEditor, ThePointerIsTheLatestHostEventInControlUnits)
{
    EXPECT_EQ(viewMan->mouseLocationInView(), viewMan->getMousePosition());  // no event yet
    struct Case {
        float scale;
        vec2 origin;
        const char* event;
        vec2 point;
        vec2 expected;
    };
    const Case cases[] = {
        {1.0f, {0, 0}, "move", {300, 200}, {300, 200}},
        {1.5f, {0, 0}, "move", {151, 46}, {101, 31}},
        {1.5f, {0, 0}, "press", {150, 45}, {100, 30}},
        {1.5f, {0, 0}, "drag", {301.2f, 150}, {201, 100}},
        {1.5f, {0, 0}, "release", {30, 15}, {20, 10}},
        {1.5f, {10, 20}, "move", {25, 50}, {10, 20}},
        {1.5f, {10, 20}, "wheel", {160, 170}, {100, 100}},
        {1.0f, {10, 20}, "move", {110, 50}, {100, 30}},
    };
    for (const Case& c : cases) {
        captureLog([&] {
            viewMan->setGUIScale(c.scale);
            viewMan->setViewOrigin(c.origin.x, c.origin.y);
            vec2 p = c.point;
            const std::string event = c.event;
            if (event == "move") viewMan->handleMouseMove(p);
            if (event == "press") viewMan->handleMouseDown(p, 0);
            if (event == "drag") viewMan->handleMouseDrag(p);
            if (event == "release") viewMan->handleMouseUp(p);
            if (event == "wheel") viewMan->handleMouseWheel(p, 0, 1);
        });
        EXPECT_EQ(viewMan->mouseLocationInView(), c.expected) << c.event << " at scale " << c.scale;
        ak::setMouseLocation({900, 5});  // another editor's pointer
        EXPECT_EQ(viewMan->mouseLocationInView(), c.expected) << c.event << " at scale " << c.scale;
    }
}

// The display controls hear the preset list's current name; without any the view manager
// says so.
TEST_F(CocoaEditor, ThePresetNameGoesToTheDisplayChain)
{
    EXPECT_EQ(captureLog([&] { viewMan->handlePresetNameChanged(); }),
              "void GS_Cocoa_ViewMan::handlePresetNameChanged displayChain == NULL\n");
    ModulePresetList* list = openPresetList();
    ASSERT_NE(list, nullptr);
    list->setCurrentPreset("Hall A", "qvp", 0, false);
    PaintProbe* display = addChild({10, 10, 100, 20}, true);
    ASSERT_EQ(viewMan->getDisplayChain(), display);
    EXPECT_EQ(captureLog([&] { viewMan->handlePresetNameChanged(); }), "");
    EXPECT_EQ(display->presetNames, (std::vector<std::string>{"Hall A"}));
}

// --- set-up and the frame timer -------------------------------------------------------------------

GS_ProcessDescription productDescription()
{
    GS_ProcessDescription description{};
    std::strcpy(description.manufacturer, "nolt");
    std::strcpy(description.main, "Quorivane");
    std::strcpy(description.sub, "Quorivane");
    return description;
}

class CocoaSetUp : public CocoaEditor {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(sandbox.ready());
        gs::plat::ManualClock::install();
        viewMan = makeEditor();
    }
    // As the embedders make it: the instance's description copied in before the set-up.
    std::unique_ptr<RecordingCocoa> makeEditor()
    {
        auto made = gs::test::makeViewManOf<RecordingCocoa>(&fake, nullptr, nullptr, &host);
        made->setProcessDescription(productDescription());
        return made;
    }
    void TearDown() override
    {
        CocoaEditor::TearDown();
        gs::plat::ManualClock::uninstall();
        // The last editor wrote the product's preferences; the next test starts without them.
        const SFolderNames maker{"nolt", "", ""};
        if (const auto folder = SFindPluginDirectory(SDirectoryType::MakerSupport, 0, &maker, SDirectoryMode::ExistingOnly)) {
            std::error_code ignored;
            std::filesystem::remove(std::filesystem::path(folder->string()) / "com.nolt.Quorivane.Preferences.txt", ignored);
        }
    }
    std::string setUp(GS_Rect& rect)
    {
        const GS_ProcessDescription description = productDescription();
        return captureLog([&] { viewMan->setUpGUI(&description, &rect); });
    }
    gs::test::EditorSandbox sandbox;
};

// The frame rate: "Editor Frame Rate" read as a whole number, 20 when it is none, clamped to
// 12..120; 30 when nothing is stored.
TEST_F(CocoaEditor, TheFrameRateIsTheStoredOneWithinItsLimits)
{
    struct Case {
        const char* text;  // null: none stored
        std::int32_t rate;
    };
    const Case cases[] = {{nullptr, 30}, {"5", 12}, {"11", 12}, {"12", 12}, {"60", 60},
                          {"120", 120}, {"121", 120}, {"500", 120}, {"abc", 20}, {"-4", 12}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text != nullptr ? c.text : "none");
        if (c.text != nullptr)
            captureLog([&] { viewMan->setPreference("AllViews", "Editor Frame Rate", c.text, 0, 1, false); });
        std::int32_t rate = 0;
        captureLog([&] { rate = viewMan->getEditorFrameRate(); });
        EXPECT_EQ(rate, c.rate);
    }
}

// Without a skin the resource folders are made under the user's own product folder (never the
// machine's) and become path kinds 3, 4 and 5; the editor is built into the caller's origin and
// reports its size; the frame timer starts on this thread's loop at the stored frame rate.
TEST_F(CocoaSetUp, BuildsTheEditorAndStartsTheTimer)
{
    GS_Rect rect{7, 9, 1300, 700};
    const std::string log = setUp(rect);
    EXPECT_FALSE(gs::test::contains(log, "ERROR(setUpGUI)"));
    const SFolderNames names{"nolt", "Quorivane", ""};
    const auto user = SFindPluginDirectory(SDirectoryType::ProductSupport, kUserDomain, &names, SDirectoryMode::AllowMissing);
    ASSERT_TRUE(user);
    const std::filesystem::path product = user->string();
    const struct {
        std::int32_t kind;
        const char* folder;
    } paths[] = {{3, "Scripts"}, {4, "Images"}, {5, "Fonts"}};
    for (const auto& p : paths) {
        EXPECT_TRUE(std::filesystem::is_directory(product / p.folder)) << p.folder;
        EXPECT_EQ(viewMan->getPath(p.kind), product / p.folder) << p.folder;
    }
    EXPECT_EQ(rect.x, 7);
    EXPECT_EQ(rect.y, 9);
    EXPECT_GT(rect.width, 0);
    ASSERT_NE(viewMan->getViewTimer(), nullptr);
    EXPECT_TRUE(gs::plat::RunLoop::current()->contains(viewMan->getViewTimer()));
    EXPECT_EQ(viewMan->getViewTimer()->intervalNanoseconds(), 33'333'333u);
}

// The stored frame rate, as the editor reads it back from the product's preferences file:
// ticks in the second after the first one.
TEST_F(CocoaSetUp, TheTimerTicksAtTheStoredFrameRate)
{
    struct Case {
        const char* text;  // null: none stored
        std::int32_t ticks;
    };
    const Case cases[] = {{nullptr, 30}, {"5", 12}, {"500", 120}, {"abc", 20}};
    const auto loop = gs::plat::RunLoop::current();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text != nullptr ? c.text : "none");
        captureLog([&] {
            viewMan->beforeDelete();
            viewMan.reset();
        });
        viewMan = makeEditor();
        // Written to the file at once: the set-up reads the file again.
        if (c.text != nullptr)
            captureLog([&] { viewMan->setPreference("AllViews", "Editor Frame Rate", c.text, 0, 1, true); });
        host.timerUpdates = 0;
        const std::uint64_t start = gs::plat::ManualClock::now();
        GS_Rect rect{0, 0, 100, 100};
        setUp(rect);
        captureLog([&] { loop->runUntil(start + 300'000'000u); });
        const std::int32_t first = host.timerUpdates;
        captureLog([&] { loop->runUntil(start + 1'299'000'000u); });
        EXPECT_EQ(first, 0);
        EXPECT_EQ(host.timerUpdates, c.ticks);
    }
}

// No tick before 0.3 s, then one every 1/30 s; after the view manager is gone its timer has
// left the loop and nothing fires.
TEST_F(CocoaSetUp, TheFirstTickComesAfterAMomentThenOneAFrame)
{
    GS_Rect rect{0, 0, 100, 100};
    const std::uint64_t start = gs::plat::ManualClock::now();
    setUp(rect);
    const auto loop = gs::plat::RunLoop::current();
    const auto runTo = [&](std::uint64_t ms) { captureLog([&] { loop->runUntil(start + ms * 1'000'000u); }); };
    runTo(290);
    EXPECT_EQ(host.timerUpdates, 0);
    runTo(310);
    EXPECT_EQ(host.timerUpdates, 1);
    runTo(1290);  // 0.3 s + 29 frames of 1/30 s = 1.2667 s
    EXPECT_EQ(host.timerUpdates, 30);

    const std::int32_t timers = loop->timerCount();
    captureLog([&] {
        viewMan->beforeDelete();
        viewMan.reset();
    });
    EXPECT_EQ(loop->timerCount(), timers - 1);
    runTo(3000);
    EXPECT_EQ(host.timerUpdates, 30);
}

// Without a product folder (it cannot be made) the set-up says so and goes on.
TEST_F(CocoaSetUp, WithoutAProductFolderTheSetUpGoesOn)
{
    const gs::test::ScopedEnv nowhere("XDG_DATA_DIRS", std::string("/dev/null"));
    const gs::test::ScopedEnv nowhereOfTheUser("XDG_DATA_HOME", std::string("/dev/null"));
    GS_Rect rect{0, 0, 100, 100};
    const std::string log = setUp(rect);
    EXPECT_TRUE(gs::test::contains(log, "ERROR(setUpGUI): could not create pathes.\n"));
    EXPECT_FALSE(viewMan->getPath(3).has_value());
    EXPECT_NE(viewMan->getViewTimer(), nullptr);
}

// The live-instance count is the process's: a timer fire after the last view manager has
// gone only logs; one while any lives ticks the view manager it names.
GS_CHILD_SCENARIO(cocoa_timer_after_last_view)
{
    TestHostView host;
    int marker = 0;
    std::printf("start %d\n", GS_Cocoa_ViewMan::liveInstanceCount());
    GS_Cocoa_ViewMan::viewTimerCallback(nullptr, nullptr);  // no view manager named: nothing
    GS_Cocoa_ViewMan::viewTimerCallback(nullptr, &marker);
    {
        auto first = std::make_unique<GS_Cocoa_ViewMan>(nullptr, nullptr, nullptr, &host);
        auto second = std::make_unique<GS_Cocoa_ViewMan>(nullptr, nullptr, nullptr, nullptr);
        std::printf("two %d\n", GS_Cocoa_ViewMan::liveInstanceCount());
        GS_Cocoa_ViewMan::viewTimerCallback(nullptr, first.get());
        std::printf("ticked %d\n", host.timerUpdates);
        first.reset();
        std::printf("one %d\n", GS_Cocoa_ViewMan::liveInstanceCount());
    }
    std::printf("none %d\n", GS_Cocoa_ViewMan::liveInstanceCount());
    GS_Cocoa_ViewMan::viewTimerCallback(nullptr, &marker);
    return 0;
}

TEST(CocoaViewManProcess, ATimerFireAfterTheLastViewManagerOnlyLogs)
{
    const gs::test::ChildResult child = gs::test::runChild("cocoa_timer_after_last_view");
    ASSERT_EQ(child.exitCode, 0) << child.err;
    EXPECT_EQ(child.out, "start 0\ntwo 2\nticked 1\none 1\nnone 0\n");
    std::size_t bad = 0;
    for (std::size_t at = 0; (at = child.err.find("BAD TIMER AFTER ALL VIEWS CLOSED\n", at)) != std::string::npos; ++at) ++bad;
    EXPECT_EQ(bad, 2u) << child.err;
}

}  // namespace
