// The platform view manager's menus when its host view lives in a window shown in a host's X11
// window: they pop up on the display, the user's choice (keys and clicks through XTest) reaches
// the control, Escape tells it nothing was chosen, and holding Alt swaps the Option
// alternates while the menu is open.
#include "GS_View/Host/GS_Cocoa_ViewMan.h"

#include "GS_View/GS_ViewControl.h"
#include "platform/appkit/Menu.h"
#include "platform/appkit/Window.h"
#include "platform/x11/X11Embedding.h"
#include "platform/graphics/Text.h"
#include "platform/runloop/RunLoop.h"
#include "tests/platform/x11/X11HandFixture.h"
#include "tests/platform/x11/X11InputDriver.h"
#include "tests/support/LogCapture.h"
#include "tests/support/XvfbDisplay.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

namespace ak = gs::plat::appkit;
using gs::test::captureLog;
using gs::test::MenuScript;
using gs::test::X11InputDriver;
using gs::test::XvfbDisplay;
using Host = gs::test::X11TestHost;

constexpr const char* kFontFile = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

// The host view of an embedded window: its native view is the window's content view.
struct EmbeddedHostView final : GS_CocoaHostView {
    explicit EmbeddedHostView(ak::View* content) : native(content) {}
    ak::Window* hostWindow() const override { return native->window(); }
    void flippedUpdateRegion(GS_Rect*) override {}
    void doTimerBasedUpdate() override {}
    ak::Size viewSafeSize() override { return {-1, -1}; }
    ak::View* hostNativeView() override { return native; }
    const ak::Event* getCurrentEvent() const override { return event; }
    void parseMenu(std::int32_t tag) override { result = tag; }
    std::int32_t getMenuResult() override
    {
        const std::int32_t r = result;
        result = 0;
        return r;
    }
    ak::View* native;
    const ak::Event* event = nullptr;
    std::int32_t result = 0;
};

class MenuProbe : public GS_ViewControl {
public:
    explicit MenuProbe(GS_ViewMan* viewMan) : GS_ViewControl(viewMan, GS_Rect{0, 0, 10, 10})
    {
        setName("probe");
        initialize(0, 0, nullptr, 0, nullptr, 0, nullptr, 0, nullptr, false);
    }
    const char* getTypeName() override { return "Probe"; }
    bool handleMenuCommand(vec2*, std::int32_t, std::int32_t index, GS_MenuItem*) override
    {
        indices.push_back(index);
        return true;
    }
    std::vector<std::int32_t> indices;
};

class X11NativeMenus : public gs::test::X11HandFixture {
protected:
    void SetUp() override
    {
        X11HandFixture::SetUp();
        if (!ready()) return;
        gs::plat::text::setFallbackFaceFile(kFontFile);
        window.emplace(ak::Rect{0, 0, 320, 200}, &screen);
        parent = host->makeParent(320, 200);
        embedding = ak::X11Embedding::open(display.name().c_str(), parent, *window);
        ASSERT_NE(embedding, nullptr);
        hostView.emplace(window->contentView());
        captureLog([&] { vm = std::make_unique<GS_Cocoa_ViewMan>(nullptr, nullptr, nullptr, &*hostView); });
        probe = new MenuProbe(vm.get());
        vm->addControl(probe, nullptr);
        // The press the menu opens for, over the editor.
        ak::setMouseLocation(window->convertPointToScreen({60, 140}));
    }
    void TearDown() override
    {
        ak::setCurrentModifierFlags(0);
        captureLog([&] { vm.reset(); });
        embedding.reset();
        gs::plat::text::setFallbackFaceFile("");
    }
    // The probe's menu: Checked, a separator, Sub (Item 1, Item 2), then Plain with its Option
    // alternate.
    void buildProbeMenu()
    {
        vec2 where{5, 5};
        vm->beginMenu(probe, &where, 42);
        vm->addMenuItem(0, GS_MenuItemId::of(0, 10), "Checked", nullptr, 0x40000, nullptr);      // 1
        vm->addMenuItem(0, GS_MenuItemId{}, "-", nullptr, 0x80000, nullptr);             // 2
        const std::int32_t sub = vm->addSubMenu(0, "Sub", nullptr, false);  // 3
        vm->addMenuItem(sub, GS_MenuItemId::of(0, 12), "Item 1", nullptr, 0, nullptr);           // 4
        vm->addMenuItem(sub, GS_MenuItemId::of(0, 15), "Item 2", nullptr, 0, nullptr);           // 5
        vm->addMenuItem(0, GS_MenuItemId::of(0, 13), "Plain", nullptr, 0x1000000, nullptr);      // 6
        vm->addMenuItem(0, GS_MenuItemId::of(0, 14), "Alternate with a longer title", nullptr, 0x800000, nullptr);  // 7
    }
    // Builds the menu, runs it with the view manager while `steps` act, and answers whether the
    // script got through.
    bool run(std::vector<MenuScript::Step> steps, std::int32_t positionIndex)
    {
        buildProbeMenu();
        MenuScript script(*driver, std::move(steps));
        captureLog([&] { vm->runMenu(positionIndex, 0); });
        return script.finished() && !script.timedOut();
    }
    MenuScript::Step popups(std::size_t count)
    {
        return [this, count] {
            shown = driver->popups();
            return shown.size() == count;
        };
    }
    static MenuScript::Step act(std::function<void()> action)
    {
        return [action] {
            action();
            return true;
        };
    }

    ak::Screen screen{{0, 0, 1024, 768}, {0, 0, 1024, 768}, 1, nullptr};
    std::optional<ak::Window> window;
    std::uint32_t parent = 0;
    std::unique_ptr<ak::X11Embedding> embedding;
    std::optional<EmbeddedHostView> hostView;
    std::unique_ptr<GS_Cocoa_ViewMan> vm;
    MenuProbe* probe = nullptr;
    std::vector<X11InputDriver::Popup> shown;
};

// Positioned at an item or as a context menu, the menu pops up on the display; the keys choose
// a submenu's item, Escape dismisses (the control hears index 0), and nothing stays open.
TEST_F(X11NativeMenus, ChoiceAndDismissalReachTheControl)
{
    using D = X11InputDriver;
    ak::Event press;
    press.type = ak::EventType::rightMouseDown;
    press.window = &*window;
    press.locationInWindow = {60, 140};
    struct Case {
        const char* why;
        std::int32_t positionIndex;
        bool contextEvent;
        std::vector<std::uint32_t> keys;
        std::int32_t index;
    };
    const Case cases[] = {
        {"positioned at Checked: Down, Down to Sub, Right, Down, Return", 1, false,
         {D::kDown, D::kDown, D::kRight, D::kDown, D::kReturn}, 5},
        {"a context menu: Escape", 0, true, {D::kEscape}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        hostView->event = c.contextEvent ? &press : nullptr;
        probe->indices.clear();
        EXPECT_TRUE(run({popups(1), act([&] {
                             for (const std::uint32_t key : c.keys) driver->tap(key);
                         })},
                        c.positionIndex));
        EXPECT_EQ(probe->indices, std::vector<std::int32_t>{c.index});
        EXPECT_TRUE(driver->popups().empty());
        EXPECT_TRUE(driver->inputIsFree());
        EXPECT_FALSE(vm->isMenuOpen());
    }
    hostView->event = nullptr;
}

// Holding Alt while the menu is open shows the alternate in place of Plain; a click on it
// chooses the alternate.
TEST_F(X11NativeMenus, HoldingAltSwapsTheAlternatesWhileOpen)
{
    int plainWidth = 0;
    EXPECT_TRUE(run({popups(1), act([&] {
                         plainWidth = shown[0].width;
                         driver->keyDown(X11InputDriver::kAltLeft);
                     }),
                     [&] {
                         const auto now = driver->popups();
                         return now.size() == 1 && now[0].width > plainWidth;
                     },
                     act([&] {
                         // The last row is the alternate now.
                         const auto p = driver->popups()[0];
                         driver->click(p.x + 40, p.y + p.height - 12);
                     })},
                    1));
    driver->keyUp(X11InputDriver::kAltLeft);
    EXPECT_EQ(probe->indices, std::vector<std::int32_t>{7});
}

}  // namespace
