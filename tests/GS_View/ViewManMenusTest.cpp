// The view manager's menu table, read back after building, the menu model and the dispatch of
// the chosen entry through the headless view manager's chooser.
#include "GS_View/GS_Graphic.h"
#include "GS_View/GS_Menu.h"
#include "GS_View/GS_ViewControl.h"
#include "GS_View/GS_ViewMan.h"
#include "GlimmersetFrame/GS_MemoryRecord.h"
#include "tests/GS_View/HeadlessViewMan.h"
#include "tests/GS_View/ViewTestRig.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

namespace {

using gs::test::captureLog;
using gs::test::HeadlessViewMan;
using Entry = gs::test::MenuEntry;

using gs::test::contains;
using gs::test::PlainGraphic;

// A control that records the menu commands it is handed.
class CommandRecorder : public GS_ViewControl {
public:
    struct Call {
        std::int32_t menuValue;
        std::int32_t index;
        std::int32_t id;
        bool operator==(const Call&) const = default;
    };
    CommandRecorder(GS_ViewMan* viewMan, const char* controlName) : GS_ViewControl(viewMan, GS_Rect{0, 0, 10, 10})
    {
        setName(controlName);
        initialize(0, 0, nullptr, 0, nullptr, 0, nullptr, 0, nullptr, false);
    }
    const char* getTypeName() override { return "Recorder"; }
    bool handleMenuCommand(vec2*, std::int32_t menuValue, std::int32_t index, GS_MenuItem* item) override
    {
        calls.push_back({menuValue, index, item != nullptr ? item->id.value : -1});
        return answer;
    }
    std::vector<Call> calls;
    bool answer = false;
};

class ViewManMenusTest : public testing::Test {
protected:
    void SetUp() override { viewMan = gs::test::makeHeadlessViewMan(&view); }
    void TearDown() override
    {
        captureLog([&] { viewMan.reset(); });
    }
    // A control of the editor's tree (deleted with the view manager).
    CommandRecorder* addRecorder(const char* controlName)
    {
        auto* control = new CommandRecorder(viewMan.get(), controlName);
        viewMan->addControl(control, nullptr);
        return control;
    }
    std::vector<Entry> table() const { return gs::test::readMenuTable(*viewMan); }

    gs::test::FakeView view;
    std::unique_ptr<HeadlessViewMan> viewMan;
};

TEST_F(ViewManMenusTest, BeginMenuWritesTheTopEntryAndOpensTheMenu)
{
    vec2 where{12, 34};
    EXPECT_FALSE(viewMan->isMenuOpen());
    viewMan->beginMenu(nullptr, &where, 77);
    EXPECT_TRUE(viewMan->isMenuOpen());
    const GS_MenuItem& top = viewMan->getMenuItem(0);
    EXPECT_STREQ(top.title, "MainMenu");
    EXPECT_EQ(top.flags, 0x10000u);
    EXPECT_EQ(top.id.value, 77) << "the top entry keeps the menu value";
    EXPECT_EQ(viewMan->getMenuItemCount(), 0);
    EXPECT_EQ(viewMan->getMenuPosition()->x, 12);
    captureLog([&] { viewMan->endMenu(); });
    EXPECT_FALSE(viewMan->isMenuOpen());
}

TEST_F(ViewManMenusTest, RepeatedAndLeadingSeparatorsAreDropped)
{
    viewMan->beginMenu(nullptr, nullptr, 0);
    EXPECT_EQ(viewMan->addMenuItem(0, GS_MenuItemId{}, "-", nullptr, 0x80000, nullptr), 0);
    EXPECT_EQ(viewMan->addMenuItem(0, GS_MenuItemId::of(0, 5), "One", nullptr, 0, nullptr), 1);
    EXPECT_EQ(viewMan->addMenuItem(0, GS_MenuItemId{}, "-", nullptr, 0x80000, nullptr), 2);
    EXPECT_EQ(viewMan->addMenuItem(0, GS_MenuItemId{}, "-", nullptr, 0x80000, nullptr), 0);
    // A submenu entry leaves the separator state alone.
    EXPECT_EQ(viewMan->addSubMenu(0, "Sub", nullptr, false), 1);
    EXPECT_EQ(viewMan->addMenuItem(0, GS_MenuItemId{}, "-", nullptr, 0x80000, nullptr), 0);
    EXPECT_EQ(table(), (std::vector<Entry>{{0, 5, "One", 0, nullptr}, {0, 0, "-", 0x80000, nullptr},
                                           {0, 1, "Sub", 0x10000, nullptr}}));
}

TEST_F(ViewManMenusTest, FullTablesWarnInTheLogAndReuseTheLastSlot)
{
    viewMan->beginMenu(nullptr, nullptr, 0);
    for (std::int32_t i = 1; i < 8191; ++i) ASSERT_EQ(viewMan->addMenuItem(0, GS_MenuItemId::of(0, i), "x", nullptr, 0, nullptr), i);
    std::int32_t last = 0;
    EXPECT_EQ(captureLog([&] { last = viewMan->addMenuItem(0, GS_MenuItemId::of(0, 8191), "last", nullptr, 0, nullptr); }), "");
    EXPECT_EQ(last, 8191);
    const std::string out =
        captureLog([&] { last = viewMan->addMenuItem(0, GS_MenuItemId::of(0, 9000), "over", nullptr, 0, nullptr); });
    EXPECT_EQ(out, "WARNING: more than max MenuItems!\n");
    EXPECT_EQ(last, 8191);
    EXPECT_EQ(viewMan->getMenuItemCount(), 8191);
    EXPECT_EQ(viewMan->getMenuItem(8191).id, GS_MenuItemId::of(0, 9000));
    EXPECT_STREQ(viewMan->getMenuItem(8191).title, "over");

    viewMan->beginMenu(nullptr, nullptr, 0);
    for (std::int32_t i = 1; i <= 255; ++i) ASSERT_EQ(viewMan->addSubMenu(0, "s", nullptr, false), i);
    std::int32_t number = 0;
    EXPECT_EQ(captureLog([&] { number = viewMan->addSubMenu(0, "s", nullptr, false); }),
              "WARNING: more than max SubMenus!\n");
    EXPECT_EQ(number, 255);
    EXPECT_EQ(viewMan->getSubMenuCount(), 255);
    EXPECT_EQ(viewMan->getMenuItemCount(), 256);
}

TEST_F(ViewManMenusTest, MenuNumbersOutsideTheFlagsAreRefused)
{
    viewMan->beginMenu(nullptr, nullptr, 0);
    const struct {
        std::int32_t menu;
        std::int32_t expected;
    } cases[] = {{255, 1}, {256, 0}, {-1, 0}, {0x10001, 0}};
    for (const auto& c : cases) {
        std::int32_t index = -1;
        const std::string log =
            captureLog([&] { index = viewMan->addMenuItem(c.menu, GS_MenuItemId::of(0, 3), "t", nullptr, 0, nullptr); });
        EXPECT_EQ(index, c.expected) << c.menu;
        if (c.expected == 0) {
            EXPECT_TRUE(contains(log, "refused menu number " + std::to_string(c.menu)));
        }
    }
    EXPECT_EQ(viewMan->getMenuItemCount(), 1);
    EXPECT_EQ(viewMan->getMenuItem(1).flags, 255u);  // no submenu or other flag bits set
}

TEST_F(ViewManMenusTest, CopiedTitlesAreCutOnACharacterBoundaryAndFreedByEndMenu)
{
    const auto before = GS_MemoryRecord::counts();
    const std::string exact(63, 'a');
    const std::string accented = std::string(62, 'b') + "\xC3\xA9" + "cc";  // é straddles byte 63
    char source[16] = "Preset A";
    viewMan->beginMenu(nullptr, nullptr, 0);
    viewMan->addMenuItem(0, GS_MenuItemId::of(0, 1), exact.c_str(), nullptr, 0x100000, nullptr);
    viewMan->addMenuItem(0, GS_MenuItemId::of(0, 2), accented.c_str(), nullptr, 0x100000, nullptr);
    viewMan->addMenuItem(0, GS_MenuItemId::of(0, 3), source, nullptr, 0x100000, nullptr);
    viewMan->addMenuItem(0, GS_MenuItemId::of(0, 4), "kept", nullptr, 0, nullptr);
    std::strcpy(source, "changed");
    EXPECT_EQ(std::string(viewMan->getMenuItem(1).title), exact);
    EXPECT_EQ(std::string(viewMan->getMenuItem(2).title), std::string(62, 'b'));
    EXPECT_STREQ(viewMan->getMenuItem(3).title, "Preset A");

    viewMan->endMenu();
    EXPECT_EQ(viewMan->getMenuItem(3).title, nullptr);
    EXPECT_EQ(viewMan->getMenuItem(3).flags, 0u);
    EXPECT_STREQ(viewMan->getMenuItem(4).title, "kept");
    EXPECT_EQ(viewMan->getMenuItem(4).id, GS_MenuItemId::of(0, 4));
    const auto after = GS_MemoryRecord::counts();
    EXPECT_EQ(after.allocated - after.freed, before.allocated - before.freed);
}

TEST_F(ViewManMenusTest, AMenuLeftOpenIsEndedByTheNextBeginMenu)
{
    const auto before = GS_MemoryRecord::counts();
    viewMan->beginMenu(nullptr, nullptr, 0);
    viewMan->addSubMenu(0, "copied", nullptr, true);
    viewMan->beginMenu(nullptr, nullptr, 0);
    const auto after = GS_MemoryRecord::counts();
    EXPECT_EQ(after.allocated - after.freed, before.allocated - before.freed);
}

TEST_F(ViewManMenusTest, ClosingTheEditorEndsAnOpenMenu)
{
    const auto before = GS_MemoryRecord::counts();
    gs::test::FakeView otherView;
    auto other = gs::test::makeViewMan(&otherView);  // its runMenu shows nothing and ends nothing
    other->beginMenu(nullptr, nullptr, 0);
    other->addMenuItem(0, GS_MenuItemId::of(0, 1), "copied title", nullptr, 0x100000, nullptr);
    GS_Menu::Menu model;
    model.addAction("held", nullptr);
    other->addMenuModel(model, 0);
    EXPECT_TRUE(other->isMenuOpen());
    captureLog([&] { other.reset(); });
    const auto after = GS_MemoryRecord::counts();
    EXPECT_EQ(after.allocated - after.freed, before.allocated - before.freed);
}

// The model of the menu's own examples: two actions, an alternate on the first, and a
// sub-menu holding one action.
struct ModelFixture {
    GS_Menu::Menu model{"root"};
    GS_Menu::Action* first = nullptr;
    GS_Menu::Action* alternate = nullptr;
    GS_Menu::Action* second = nullptr;
    GS_Menu::Action* inner = nullptr;
    std::vector<std::string> ran;
    std::uint32_t flagsSeenByCallback = 0;

    ModelFixture()
    {
        first = model.addAction("First", [this] { ran.push_back("First"); });
        second = model.addAction("Second", [this] {
            ran.push_back("Second");
            flagsSeenByCallback = second->flags;
        });
        second->flags = 0x20000;
        GS_Menu::Menu* sub = model.addSubMenu("Sub");
        inner = sub->addAction("Inner", [this] { ran.push_back("Inner"); });
        alternate = first->setAlternate("First Alt", [this] { ran.push_back("First Alt"); }, nullptr);
    }
};

TEST_F(ViewManMenusTest, AModelIsFlattenedWithNumberedActionsAndHeldWhileTheMenuIsOpen)
{
    ModelFixture m;
    viewMan->beginMenu(nullptr, nullptr, 0);
    std::vector<Entry> seen;
    viewMan->chooser = [&](HeadlessViewMan& v) {
        seen = gs::test::readMenuTable(v);
        return 0;
    };
    captureLog([&] { viewMan->addMenuModel(m.model, 0); });
    EXPECT_EQ(seen, (std::vector<Entry>{{0, 0x20, "First", 0x1000000, nullptr},
                                        {0, 0x10020, "First Alt", 0x800000, nullptr},
                                        {0, 0x20020, "Second", 0x20000, nullptr},
                                        {0, 1, "Sub", 0x110000, nullptr},
                                        {1, 0x30020, "Inner", 0, nullptr}}));
    EXPECT_TRUE(m.model.items.empty());  // the items moved into the held model
    EXPECT_EQ(viewMan->menusRun, 1);
    EXPECT_TRUE(viewMan->lastDispatchHandled);  // a model and no control: handled
    EXPECT_TRUE(m.ran.empty());
    EXPECT_FALSE(viewMan->isMenuOpen());
}

TEST_F(ViewManMenusTest, ChosenModelActionsRunTheirCallbacks)
{
    const struct {
        const char* title;
        std::vector<std::string> ran;
        std::uint32_t secondFlags;
    } cases[] = {
        {"First", {"First"}, 0x20000},
        {"First Alt", {"First Alt"}, 0x20000},
        {"Second", {"Second"}, 0x60000},  // toggled before the callback saw it
        {"Inner", {"Inner"}, 0x20000},
    };
    for (const auto& c : cases) {
        ModelFixture m;
        CommandRecorder* control = addRecorder("Menu Owner");
        viewMan->beginMenu(control, nullptr, 5);
        viewMan->chooser = HeadlessViewMan::choose(c.title);
        captureLog([&] { viewMan->addMenuModel(m.model, 0); });
        EXPECT_EQ(m.ran, c.ran) << c.title;
        EXPECT_TRUE(viewMan->lastDispatchHandled) << c.title;
        EXPECT_TRUE(control->calls.empty()) << c.title;  // the model took it
        if (std::string(c.title) == "Second") {
            EXPECT_EQ(m.flagsSeenByCallback, 0x60000u);
        }
    }
}

TEST_F(ViewManMenusTest, TheModelFindsItsActionsAndTogglesCheckedOnEveryChoice)
{
    ModelFixture m;
    EXPECT_EQ(m.model.findItem(GS_MenuItemId{}), m.first);  // ids are 0 until the model is placed
    viewMan->beginMenu(nullptr, nullptr, 0);
    viewMan->chooser = [&](HeadlessViewMan&) {
        EXPECT_EQ(m.second->id, GS_MenuItemId::of(2, 32));
        return 0;
    };
    captureLog([&] { viewMan->addMenuModel(m.model, 0); });
    GS_Menu::Menu standalone;
    GS_Menu::Action* check = standalone.addAction("Check", nullptr);
    check->flags = 0x20000;
    EXPECT_TRUE(standalone.handleSelection(GS_MenuItemId{}));
    EXPECT_EQ(check->flags, 0x60000u);
    EXPECT_TRUE(standalone.handleSelection(GS_MenuItemId{}));
    EXPECT_EQ(check->flags, 0x20000u);
    EXPECT_FALSE(standalone.handleSelection(GS_MenuItemId::of(0, 7)));
    EXPECT_EQ(standalone.findItem(GS_MenuItemId::of(0, 7)), nullptr);

    GS_Menu::Menu other{"Other"};
    other.addAction("A", nullptr);
    GS_Menu::Menu* moved = standalone.addMenu(other);
    EXPECT_EQ(moved->title, "Other");
    EXPECT_EQ(moved->items.size(), 1u);
    EXPECT_TRUE(other.items.empty());
}

TEST_F(ViewManMenusTest, ImmediateEntriesGoToTheMenusControl)
{
    CommandRecorder* control = addRecorder("Owner");
    control->answer = true;
    viewMan->beginMenu(control, nullptr, 0x7FFFFFFF);
    viewMan->addMenuItem(0, GS_MenuItemId::of(0, 42), "Do", nullptr, 0, nullptr);
    viewMan->chooser = HeadlessViewMan::choose("Do");
    EXPECT_EQ(viewMan->runMenu(0, 0), 1);
    EXPECT_EQ(control->calls, (std::vector<CommandRecorder::Call>{{0x7FFFFFFF, 1, 42}}));
    EXPECT_TRUE(viewMan->lastDispatchHandled);

    // Nothing chosen still reaches the control, with index 0 and the top entry.
    viewMan->beginMenu(control, nullptr, 3);
    viewMan->chooser = nullptr;
    EXPECT_EQ(viewMan->runMenu(0, 0), 0);
    EXPECT_EQ(control->calls.back(), (CommandRecorder::Call{3, 0, 3}));
}

TEST_F(ViewManMenusTest, ASelectionEntryOfTheInspectedControlGoesToEverySelectedControl)
{
    CommandRecorder* a = addRecorder("A");
    CommandRecorder* b = addRecorder("B");
    CommandRecorder* c = addRecorder("C");
    a->setEditState(a->getEditState() | GS_ViewControl::kSelectedBit);
    b->setEditState(b->getEditState() | GS_ViewControl::kSelectedBit);
    viewMan->setSelection(a);
    a->setNextSelected(b);
    b->answer = true;

    viewMan->beginMenu(a, nullptr, 0);
    viewMan->addMenuItem(0, GS_MenuItemId::of(0, 9), "All", nullptr, 0x200000, nullptr);
    viewMan->addMenuItem(0, GS_MenuItemId::of(0, 10), "One", nullptr, 0, nullptr);
    viewMan->chooser = HeadlessViewMan::choose("All");
    viewMan->runMenu(0, 0);
    EXPECT_EQ(a->calls.size(), 1u);
    EXPECT_EQ(b->calls.size(), 1u);
    EXPECT_TRUE(c->calls.empty());
    EXPECT_TRUE(viewMan->lastDispatchHandled);

    viewMan->beginMenu(a, nullptr, 0);
    viewMan->addMenuItem(0, GS_MenuItemId::of(0, 10), "One", nullptr, 0, nullptr);
    viewMan->chooser = HeadlessViewMan::choose("One");
    viewMan->runMenu(0, 0);
    EXPECT_EQ(a->calls.size(), 2u);
    EXPECT_EQ(b->calls.size(), 1u);
    EXPECT_FALSE(viewMan->lastDispatchHandled);
    viewMan->setSelection(nullptr);
}

TEST_F(ViewManMenusTest, ADeletedMenuControlIsForgotten)
{
    CommandRecorder* owner = addRecorder("Owner");
    CommandRecorder* doomed = new CommandRecorder(viewMan.get(), "Doomed");
    owner->addChildControl(doomed, 0xFFFFFFFFu, false);
    viewMan->beginMenu(doomed, nullptr, 0);
    owner->firstChild = nullptr;
    doomed->parent = nullptr;
    delete doomed;
    EXPECT_EQ(viewMan->getMenuControl(), nullptr);
    viewMan->chooser = [](HeadlessViewMan&) { return 0; };
    EXPECT_EQ(viewMan->runMenu(0, 0), 0);
    EXPECT_FALSE(viewMan->lastDispatchHandled);
}

TEST_F(ViewManMenusTest, OpenMenuModelBeginsAMenuWithoutControl)
{
    ModelFixture m;
    vec2 where{3, 4};
    viewMan->chooser = HeadlessViewMan::choose("Inner");
    captureLog([&] { viewMan->openMenuModel(&where, 0, m.model); });
    EXPECT_EQ(m.ran, std::vector<std::string>{"Inner"});
    EXPECT_EQ(viewMan->getMenuControl(), nullptr);
    EXPECT_EQ(viewMan->getMenuValue(), 0);
}

TEST_F(ViewManMenusTest, GraphicCategoriesByIndexAndName)
{
    EXPECT_EQ(viewMan->getNumGraphicCategories(), 9);
    const char* names[] = {"no path", "Shapes", "Controls", "Panes", "Animations", "Icons", "Stickers", "Other", "Stacks"};
    for (std::int32_t i = 0; i < 9; ++i) {
        EXPECT_STREQ(viewMan->getGraphicCategoryName(i), names[i]);
        EXPECT_EQ(viewMan->indexOfGraphicCategory(names[i]), i);
    }
    EXPECT_STREQ(viewMan->getGraphicCategoryName(9), "no path");
    EXPECT_STREQ(viewMan->getGraphicCategoryName(-1), "no path");
    EXPECT_EQ(viewMan->indexOfGraphicCategory("x"), 0);
    EXPECT_EQ(viewMan->indexOfGraphicCategory("shapes"), 0);
    EXPECT_EQ(viewMan->indexOfGraphicCategory(nullptr), 0);
    EXPECT_TRUE(contains(captureLog([&] { viewMan->sortMenus(); }), "GS_ViewMan::sortMenus() is not yet ready to go (Cocoa menu Index bug)"));
}

TEST_F(ViewManMenusTest, TheGraphicsMenuSortsEditableGraphicsIntoCategorySubmenus)
{
    auto makeGraphic = [&](const char* name, std::int32_t path) {
        auto* g = new PlainGraphic(viewMan.get(), 0);
        g->setName(name);
        g->setPathIndex(path);
        viewMan->addGraphic(g);
        return g;
    };
    GS_Graphic* plain = makeGraphic("plain", 0);
    GS_Graphic* pane = makeGraphic("pane", 3);
    GS_Graphic* odd = makeGraphic("odd", 12);
    GS_Graphic* imported = makeGraphic("imported", 1);
    imported->setScriptOwnership(false, true, false);
    GS_Graphic* stack = makeGraphic("stack", 8);
    auto* frame = new PlainGraphic(viewMan.get(), 0);
    frame->setName("frame");
    stack->addChild(frame);

    viewMan->beginMenu(nullptr, nullptr, 0);
    const std::int32_t slot = viewMan->addSubMenu(0, "Slot", nullptr, false);
    viewMan->addGraphicsMenu(slot, GS_MenuItemId::of(1, 4));
    std::vector<Entry> entries = table();
    ASSERT_EQ(entries.size(), 1u + 8u + 4u);
    for (std::int32_t c = 1; c <= 8; ++c)
        EXPECT_EQ(entries[static_cast<std::size_t>(c)], (Entry{slot, slot + c, viewMan->getGraphicCategoryName(c), 0x10000, nullptr}));
    EXPECT_EQ(entries[9], (Entry{slot, 0x10004, "plain", 0, plain}));
    EXPECT_EQ(entries[10], (Entry{slot + 3, 0x10004, "pane", 0, pane}));
    EXPECT_EQ(entries[11], (Entry{slot, 0x10004, "odd", 0, odd}));
    EXPECT_EQ(entries[12], (Entry{slot + 8, 0x10004, "stack", 0, stack}));
    EXPECT_EQ(viewMan->getMenuItem(13).icon, frame);  // the first child shows the graphic
    EXPECT_EQ(viewMan->getMenuItem(11).icon, pane);
    viewMan->endMenu();
    viewMan->setImagePath("/nowhere", 1);  // nothing here; the platform layer registers images
}

// The id's parts, negative ids included: each reading of the argument keeps the answer its
// callers have always had (an arithmetic shift, the unsigned high half, a division toward zero).
TEST(MenuItemIdTest, TheAccessorsReadEachPartOfAnyWord)
{
    constexpr std::int32_t kMin = std::numeric_limits<std::int32_t>::min();
    constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();
    const struct {
        std::int32_t value;
        std::int32_t command;
        std::int32_t argument;
        std::int32_t argumentBits;
        std::int32_t argumentTowardZero;
        const char* why;
    } cases[] = {
        {0x30005, 5, 3, 3, 3, "an ordinary own item"},
        {0, 0, 0, 0, 0, "a separator"},
        {0xFFFF, 0xFFFF, 0, 0, 0, "the widest command, no argument"},
        {kMax, 0xFFFF, 0x7FFF, 0x7FFF, 0x7FFF, "the widest positive id"},
        {-1, 0xFFFF, -1, 0xFFFF, 0, "all bits set: the three readings differ"},
        {-65531, 5, -1, 0xFFFF, 0, "argument -1 over command 5"},
        {-65537, 0xFFFF, -2, 0xFFFE, -1, "a shift rounds down, a division toward zero"},
        {-131072, 0, -2, 0xFFFE, -2, "a whole negative argument: shift and division agree"},
        {kMin, 0, -0x8000, 0x8000, -0x8000, "only the sign bit"},
    };
    for (const auto& c : cases) {
        const GS_MenuItemId id = GS_MenuItemId::fromWord(c.value);
        EXPECT_EQ(id.command(), c.command) << c.why;
        EXPECT_EQ(id.argument(), c.argument) << c.why;
        EXPECT_EQ(id.argumentBits(), c.argumentBits) << c.why;
        EXPECT_EQ(id.argumentTowardZero(), c.argumentTowardZero) << c.why;
    }
}

// The makers give the words stored menus and tests have always used: argument × 65536 +
// command wrapping in 32 bits, and the assign-to-meta layout with its source cut to 8 bits.
TEST(MenuItemIdTest, TheMakersPackTheWordsCallersHaveAlwaysUsed)
{
    const struct {
        GS_MenuItemId id;
        std::int32_t value;
        const char* why;
    } cases[] = {
        {GS_MenuItemId::of(3, 5), 0x30005, "argument above command"},
        {GS_MenuItemId::of(0, 0), 0, "nothing"},
        {GS_MenuItemId::of(1, 0xFFFF), 0x1FFFF, "the widest command stays below the argument"},
        {GS_MenuItemId::of(-1, 5), -65531, "a negative argument"},
        {GS_MenuItemId::of(0x8000, 0), std::numeric_limits<std::int32_t>::min(), "wraps into the sign bit"},
        {GS_MenuItemId::assignMeta(2, 0), 0x02000018, "port 2, source 0"},
        {GS_MenuItemId::assignMeta(2, 1), 0x02010018, "port 2, source 1"},
        {GS_MenuItemId::assignMeta(255, 0x1FF), -65512, "the top port; the source keeps its low 8 bits"},
        {GS_MenuItemId::fromWord(-65531), -65531, "a word from the platform's menus comes back whole"},
        {GS_MenuItemId{}, 0, "the default id: a separator's"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.id.value, c.value) << c.why;

    const GS_MenuItemId meta = GS_MenuItemId::assignMeta(255, 0x1FF);
    EXPECT_EQ(meta.port(), 255);
    EXPECT_EQ(meta.source(), 255);
    EXPECT_EQ(meta.command(), GS_MenuItemId::kAssignMetaCommand);
    const GS_MenuItemId second = GS_MenuItemId::assignMeta(2, 1);
    EXPECT_EQ(second.port(), 2);
    EXPECT_EQ(second.source(), 1);
}

// A bare number is not an id: the menu table, its entries and the model take ids made by the
// makers, so a word whose command and argument nobody chose does not compile.
template <typename ViewMan>
constexpr bool kAddsBareNumber = requires(ViewMan& viewMan) { viewMan.addMenuItem(0, 5, "", nullptr, 0u, nullptr); };
template <typename Item>
constexpr bool kEntryFromBareNumber = requires { Item{"", 0u, 5, nullptr, nullptr}; };
template <typename Model>
constexpr bool kModelTakesBareNumber = requires(Model& model) { model.handleSelection(5); };
static_assert(!std::is_convertible_v<std::int32_t, GS_MenuItemId>);
static_assert(!std::is_constructible_v<GS_MenuItemId, std::int32_t>);
static_assert(!kAddsBareNumber<GS_ViewMan>);
static_assert(!kEntryFromBareNumber<GS_MenuItem>);
static_assert(!kModelTakesBareNumber<GS_Menu::Menu>);
// The same shapes with an id do compile, so the checks above fail for the number alone.
static_assert(requires(GS_ViewMan& viewMan) { viewMan.addMenuItem(0, GS_MenuItemId::of(0, 5), "", nullptr, 0u, nullptr); });
static_assert(requires { GS_MenuItem{"", 0u, GS_MenuItemId::of(0, 5), nullptr, nullptr}; });

}  // namespace
