// The platform view manager's colour space, its graphics made from files, the general
// pasteboard and the drag sessions it makes.
#include "GS_View/GS_Cocoa_ViewMan.h"

#include "GS_View/GS_CG_Graphic.h"
#include "archives/GS_ArchiveReceiver.h"
#include "platform/appkit/Window.h"
#include "platform/appkit/Pasteboard.h"
#include "platform/cf/FileURL.h"
#include "platform/graphics/ColourSpace.h"
#include "tests/support/GS_TestSupport.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace pg = gs::plat::graphics;
using gs::test::captureLog;

namespace {

namespace ak = gs::plat::appkit;

// A host view that is in a window or not, whose window is on a screen or not.
struct TestHostView : GS_CocoaHostView {
    ak::Window* hostWindow() const override
    {
        if (!window) return nullptr;
        onScreen.setScreen(screen ? &display : nullptr);
        display.setColourSpace(space);
        return &onScreen;
    }
    void flippedUpdateRegion(GS_Rect*) override {}
    void doTimerBasedUpdate() override {}
    ak::Size viewSafeSize() override { return {-1, -1}; }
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

// An incoming drag becomes the current session with its point, modifiers and files as items
// (not marked as the editor's own); a drag of sound-set folders gets the archive receiver, the
// next drag replaces both.
TEST_F(CocoaViewMan, IncomingDragsBecomeSessions)
{
    EXPECT_EQ(vm->setDragSession(nullptr), nullptr);
    const std::filesystem::path root = gs::test::makeTempDir("drag");
    std::filesystem::create_directories(root / "Set");
    gs::test::writeFile(root / "Set" / "config.json", "{}");
    gs::plat::appkit::Drag drag{{root / "Set"}, 12, 34, 8};
    GS_DragDrop::Session* first = vm->setDragSession(&drag);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(vm->getDragSession(), first);
    EXPECT_EQ(first->getCore().mMousePoint, (vec2{12, 34}));
    EXPECT_EQ(first->getCore().mModifierKeys, 8u);
    ASSERT_EQ(first->getCore().mClipboard.size(), 1u);
    EXPECT_EQ(first->getCore().mClipboard[0]->type, 1);
    EXPECT_FALSE(first->getCore().mClipboard[0]->hasUserData("DropSource"));
    EXPECT_NE(dynamic_cast<GS_ArchiveReceiver*>(vm->getWholeViewReceiver()), nullptr);

    gs::plat::appkit::Drag other{{root / "missing.qvp"}, 1, 2, 0};
    GS_DragDrop::Session* second = nullptr;
    captureLog([&] { second = vm->setDragSession(&other); });
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(vm->getDragSession(), second);
    EXPECT_TRUE(second->getCore().mClipboard.empty());
    EXPECT_EQ(vm->getWholeViewReceiver(), nullptr);
}

// A drag out of the editor: the initiator fills the new session's clipboard.
TEST_F(CocoaViewMan, DragsOutOfTheEditorTakeTheInitiatorsItems)
{
    struct Offer : GS_Clipboard::Initiator {
        void provideItems(GS_Clipboard::Items& items) override
        {
            auto item = std::make_unique<GS_Clipboard::Item>();
            item->kind = GS_Clipboard::kFilePaths;
            item->content = std::vector<std::filesystem::path>{"a.qvp"};
            items.push_back(std::move(item));
        }
    } offer;
    EXPECT_EQ(vm->startDragSession(nullptr, {1, 1}), nullptr);
    GS_DragDrop::Session* session = vm->startDragSession(&offer, {5, 6});
    ASSERT_NE(session, nullptr);
    EXPECT_EQ(vm->getDragSession(), session);
    EXPECT_EQ(session->getCore().mMousePoint, (vec2{5, 6}));
    EXPECT_EQ(session->getCore().countClipboardThings(), 1);
}

}  // namespace
