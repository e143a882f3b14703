// The platform view manager's native menus: the tree the presenter is shown, the chosen entry's
// way back to the control, Option alternates swapped while the menu is open, and bad tables.
#include "GS_View/Host/GS_Cocoa_ViewMan.h"

#include "GS_View/GS_ViewControl.h"
#include "platform/appkit/Menu.h"
#include "platform/appkit/Window.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

namespace ak = gs::plat::appkit;
using gs::test::captureLog;

struct MenuHostView : GS_CocoaHostView {
    ak::Window* hostWindow() const override { return nullptr; }
    void flippedUpdateRegion(GS_Rect*) override {}
    void doTimerBasedUpdate() override {}
    ak::Size viewSafeSize() override { return {-1, -1}; }
    // Releases the native view that the member initializer below creates for each host.
    ~MenuHostView() { native->release(); }
    ak::View* hostNativeView() override { return native; }
    const ak::Event* getCurrentEvent() const override { return event; }
    void parseMenu(std::int32_t tag) override { result = tag; }
    // Hands out the tag that parseMenu stored, then resets it to 0, so a second read without a new
    // parseMenu reports no choice.
    std::int32_t getMenuResult() override
    {
        const std::int32_t r = result;
        result = 0;
        return r;
    }
    ak::View* native = new ak::View(ak::Rect{0, 0, 100, 100});
    // Null unless a test sets it; PositioningItemOrContextMenu points it at the fixture's click
    // event.
    const ak::Event* event = nullptr;
    std::int32_t result = 0;
};

class MenuProbe : public GS_ViewControl {
public:
    // Names the control "probe" and initializes it with every table empty and count zero, so it
    // only serves as a menu target.
    explicit MenuProbe(GS_ViewMan* viewMan) : GS_ViewControl(viewMan, GS_Rect{0, 0, 10, 10})
    {
        setName("probe");
        initialize(0, 0, nullptr, 0, nullptr, 0, nullptr, 0, nullptr, false);
    }
    const char* getTypeName() override { return "Probe"; }
    bool handleMenuCommand(vec2*, std::int32_t menuValue, std::int32_t index, GS_MenuItem* item) override
    {
        // Records the title as an empty string when the item or its title is null, so a call
        // always leaves a comparable record.
        calls.push_back({menuValue, index, item != nullptr && item->title != nullptr ? item->title : ""});
        // Returning false makes the view manager log the refusal line checked in
        // TheChoiceReachesTheControlOrIsRefusedOrDismissed.
        return answer;
    }
    struct Call {
        std::int32_t menuValue;
        std::int32_t index;
        std::string title;
    };
    std::vector<Call> calls;
    bool answer = true;
};

// One line per displayed or hidden item: indentation per submenu level, then the title and its
// marks (tag, [x] checked, [off] disabled, [hidden], [sep]).
void describe(const ak::Menu& menu, int depth, std::string& out)
{
    for (const auto& item : menu.items()) {
        out += std::string(static_cast<std::size_t>(depth) * 2, ' ');
        if (item->isSeparatorItem()) {
            out += "[sep]\n";
            continue;
        }
        out += item->title() + " #" + std::to_string(item->tag());
        if (item->state() == ak::kOnState) out += " [x]";
        if (!item->isEnabled()) out += " [off]";
        if (item->isHidden()) out += " [hidden]";
        out += "\n";
        // Recurses one level deeper per submenu, so submenu items print indented by two more
        // spaces and directly below their parent item.
        if (item->hasSubmenu()) describe(*item->submenu(), depth + 1, out);
    }
}

class NativeMenus : public testing::Test {
protected:
    void SetUp() override
    {
        // The host is passed as the fourth argument; because it is declared before vm, it is built
        // before and destroyed after the view manager.
        captureLog([&] { vm = std::make_unique<GS_Cocoa_ViewMan>(nullptr, nullptr, nullptr, &host); });
        probe = new MenuProbe(vm.get());
        vm->addControl(probe, nullptr);
    }
    void TearDown() override
    {
        // The presenter and modifier flags are process-wide, so they are reset here to keep one
        // test's presenter or held Option key from reaching the next.
        ak::setMenuPresenter({});
        ak::setCurrentModifierFlags(0);
        captureLog([&] { vm.reset(); });
    }
    // The probe's context menu: a checked entry, a disabled one, a separator, a submenu and
    // an Option pair.
    void buildProbeMenu()
    {
        vec2 where{5, 5};
        // The 42 given here is what handleMenuCommand later receives as menuValue for every choice
        // made from this menu.
        vm->beginMenu(probe, &where, 42);
        // The trailing numbers are the tags the items get, assigned in order of addition across
        // the whole table, submenus and separators included.
        vm->addMenuItem(0, GS_MenuItemId::of(0, 10), "Checked", nullptr, 0x40000, nullptr);      // 1
        vm->addMenuItem(0, GS_MenuItemId::of(0, 11), "Disabled", nullptr, 0x400000, nullptr);    // 2
        // A separator takes a tag too, which is why the submenu that follows is number 4.
        vm->addMenuItem(0, GS_MenuItemId{}, "-", nullptr, 0x80000, nullptr);             // 3
        // The returned menu number is the first argument for items meant to go under "Sub".
        const std::int32_t sub = vm->addSubMenu(0, "Sub", nullptr, false);  // 4
        vm->addMenuItem(sub, GS_MenuItemId::of(0, 12), "Item 1", nullptr, 0, nullptr);           // 5
        vm->addMenuItem(0, GS_MenuItemId::of(0, 13), "Plain", nullptr, 0x1000000, nullptr);      // 6
        // Plain (0x1000000) and Alternate (0x800000) form the Option pair; the tree shows
        // Alternate hidden until Option is held.
        vm->addMenuItem(0, GS_MenuItemId::of(0, 14), "Alternate", nullptr, 0x800000, nullptr);   // 7
        vm->addMenuItem(sub, GS_MenuItemId::of(0, 15), "Item 2", nullptr, 0, nullptr);           // 8
    }
    // Runs the menu with `presenter`; answers what it logged.
    std::string run(ak::MenuPresenter presenter, std::int32_t positionIndex = 0)
    {
        ak::setMenuPresenter(std::move(presenter));
        std::string out;
        // positionIndex becomes runMenu's first argument, which selects the item the menu is
        // positioned on.
        out = captureLog([&] { vm->runMenu(positionIndex, 0); });
        return out;
    }

    MenuHostView host;
    ak::Event click;  // the event a context menu is shown for; outlives every menu run
    std::unique_ptr<GS_Cocoa_ViewMan> vm;
    MenuProbe* probe = nullptr;
};

TEST_F(NativeMenus, ThePresenterSeesTheTableAsATreeInTableOrder)
{
    buildProbeMenu();
    std::string tree;
    run([&](ak::MenuTracking& t) {
        describe(t.menu(), 0, tree);
        return nullptr;
    });
    EXPECT_EQ(tree,
              "Checked #1 [x]\n"
              "Disabled #2 [off]\n"
              "[sep]\n"
              "Sub #4\n"
              "  Item 1 #5\n"
              "  Item 2 #8\n"
              "Plain #6\n"
              "Alternate #7 [hidden]\n");
    // runMenu builds the native menu and drops it before returning, so nothing is left to look up
    // afterwards.
    EXPECT_EQ(vm->nativeMenu(0), nullptr) << "no native menu outlives the call";
    EXPECT_FALSE(vm->isMenuOpen());
}

TEST_F(NativeMenus, TheChoiceReachesTheControlOrIsRefusedOrDismissed)
{
    struct Case {
        const char* what;
        std::vector<std::string> path;  // empty: dismissed
        bool answer;
        std::int32_t index;
        const char* title;
        const char* out;
    };
    // A dismissal still reaches the control once, with index 0 and the title "MainMenu"; only a
    // refusal produces a log line.
    const Case cases[] = {
        {"submenu entry", {"Sub", "Item 2"}, true, 8, "Item 2", ""},
        {"refused", {"Checked"}, false, 1, "Checked", "Control doesn't want to handle Menu :-(\n"},
        {"dismissed", {}, false, 0, "MainMenu", ""},
        {"disabled counts as dismissed", {"Disabled"}, true, 0, "MainMenu", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The table is rebuilt for each case because a run consumes the menu it was given.
        buildProbeMenu();
        probe->calls.clear();
        probe->answer = c.answer;
        const std::string out = run([&](ak::MenuTracking& t) -> ak::MenuItem* {
            if (c.path.empty()) return nullptr;
            if (c.path.size() == 1) return t.itemAtPath({c.path[0]});
            return t.itemAtPath({c.path[0], c.path[1]});
        });
        // Exactly one call is expected even for a dismissal or a disabled choice.
        ASSERT_EQ(probe->calls.size(), 1u);
        EXPECT_EQ(probe->calls[0].menuValue, 42);
        EXPECT_EQ(probe->calls[0].index, c.index);
        EXPECT_EQ(probe->calls[0].title, c.title);
        EXPECT_EQ(out, c.out);
    }
}

TEST_F(NativeMenus, PositioningItemOrContextMenu)
{
    // Every run in this test sees a left mouse-down as the host's current event.
    click.type = ak::EventType::leftMouseDown;
    host.event = &click;
    struct Case {
        std::int32_t index;
        const char* positioned;  // null: a context menu
    };
    // Tags 1 and 6 name real items and give a positioned menu; 0 names nothing and 3 is the
    // separator, and both give a context menu.
    const Case cases[] = {{1, "Checked"}, {6, "Plain"}, {0, nullptr}, {3, nullptr}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.index);
        buildProbeMenu();
        bool context = false;
        std::string positioned;
        run(
            [&](ak::MenuTracking& t) {
                context = t.isContextMenu();
                if (t.positioningItem() != nullptr) positioned = t.positioningItem()->title();
                return nullptr;
            },
            c.index);
        EXPECT_EQ(context, c.positioned == nullptr);
        EXPECT_EQ(positioned, c.positioned != nullptr ? c.positioned : "");
    }
}

TEST_F(NativeMenus, OptionSwapsTheAlternatesWhileOpen)
{
    buildProbeMenu();
    std::vector<std::string> seen;
    auto shown = [](ak::MenuTracking& t) {
        std::string titles;
        // A separator contributes an empty title, which is why each expected string has ",," after
        // "Disabled".
        for (ak::MenuItem* item : ak::MenuTracking::displayedItems(t.menu())) titles += item->title() + ",";
        return titles;
    };
    run([&](ak::MenuTracking& t) {
        seen.push_back(shown(t));
        // While Option is held, Alternate is displayed in Plain's place; releasing the key at the
        // next step brings Plain back.
        t.holdModifiers(ak::kOptionKey);
        seen.push_back(shown(t));
        t.holdModifiers(0);
        seen.push_back(shown(t));
        return nullptr;
    });
    const std::vector<std::string> expected = {
        "Checked,Disabled,,Sub,Plain,",
        "Checked,Disabled,,Sub,Alternate,",
        "Checked,Disabled,,Sub,Plain,",
    };
    EXPECT_EQ(seen, expected);
}

TEST_F(NativeMenus, BadMenuNumbersAreLoggedNotFollowed)
{
    vec2 where{0, 0};
    vm->beginMenu(probe, &where, 1);
    vm->addMenuItem(0, GS_MenuItemId::of(0, 1), "A", nullptr, 0, nullptr);                      // 1
    // 0x10000 makes this item open menu 300, which does not exist; the item is kept but gets no
    // submenu, and a log line names the menu.
    vm->addMenuItem(0, GS_MenuItemId::of(0, 300), "Too far", nullptr, 0x10000, nullptr);        // 2: opens menu 300
    // Menu 7 was never opened, so the item is left out of the tree and logged instead.
    vm->addMenuItem(7, GS_MenuItemId::of(0, 2), "Orphan", nullptr, 0, nullptr);                 // 3: menu 7 never opened
    std::string tree;
    ak::setMenuPresenter([&](ak::MenuTracking& t) {
        describe(t.menu(), 0, tree);
        return nullptr;
    });
    const std::string log = captureLog([&] { vm->runMenu(0, 0); });
    EXPECT_EQ(tree, "A #1\nToo far #2\n");
    EXPECT_NE(log.find("opens menu 300"), std::string::npos) << log;
    EXPECT_NE(log.find("names menu 7"), std::string::npos) << log;

    // A later menu finds no stale submenu in slot 7 from this or an earlier build.
    vm->beginMenu(probe, &where, 1);
    // This submenu gets number 1, so the following item goes under it.
    vm->addSubMenu(0, "S", nullptr, false);
    vm->addMenuItem(1, GS_MenuItemId::of(0, 3), "In S", nullptr, 0, nullptr);
    // Slot 7 is still unopened in this build, so this item must be dropped as well rather than
    // attached to anything left from the earlier build.
    vm->addMenuItem(7, GS_MenuItemId::of(0, 4), "Orphan again", nullptr, 0, nullptr);
    tree.clear();
    captureLog([&] { vm->runMenu(0, 0); });
    EXPECT_EQ(tree, "S #1\n  In S #2\n");
}

}  // namespace
