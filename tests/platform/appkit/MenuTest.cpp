// Menus in the headless window system: trees built item by item in table order, what a
// presenter may choose and what counts as a dismissal, where a menu opens, and a delegate
// that swaps Option alternates from a run-loop observer while the menu is open.
#include "platform/appkit/Menu.h"

#include "platform/graphics/Image.h"
#include "platform/runloop/RunLoop.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

namespace ak = gs::plat::appkit;

namespace {

// The flags a menu table row carries (as the editor's flat menu tables do).
enum RowFlag : std::uint32_t {
    kOpensSubmenu = 0x10000,
    kChecked = 0x40000,
    kSeparator = 0x80000,
    kDisabled = 0x400000,
    kShownWithOption = 0x800000,
    kHiddenWithOption = 0x1000000,
};

struct Row {
    std::uint32_t menu;  // the number of the menu the row belongs to; 0 is the root
    const char* title;
    std::uint32_t flags;
    std::uint32_t submenu;  // with kOpensSubmenu: the number of the menu it opens
};

// Builds the tree of `rows`: each row's item is inserted at its menu's own counter, so the
// items keep the table's order within each menu; the tag is the row's number from 1.
struct Built {
    std::array<std::shared_ptr<ak::Menu>, 4> menus;
    std::vector<std::string> chosen;  // titles whose action ran
};

std::unique_ptr<Built> build(const std::vector<Row>& rows, double imageSide = 0)
{
    auto built = std::make_unique<Built>();
    built->menus[0] = std::make_shared<ak::Menu>("");
    built->menus[0]->setAutoenablesItems(false);
    std::array<std::int32_t, 4> counters{};
    static const std::uint8_t pixel[4] = {255, 0, 0, 255};
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const Row& r = rows[i];
        ak::Menu* m = built->menus[r.menu].get();
        std::shared_ptr<ak::MenuItem> item;
        if ((r.flags & kSeparator) != 0) {
            item = ak::MenuItem::separatorItem();
        } else {
            Built* b = built.get();
            item = std::make_shared<ak::MenuItem>(r.title, [b](ak::MenuItem& sender) { b->chosen.push_back(sender.title()); }, "");
            if (imageSide > 0)
                item->setImage(gs::plat::graphics::Image::wrap(pixel, 1, 1, 4, gs::plat::graphics::Image::Alpha::premultipliedLast,
                                                                false, [] {}),
                               {imageSide, imageSide});
        }
        item->setTag(static_cast<std::int64_t>(i + 1));
        item->setEnabled((r.flags & kDisabled) == 0);
        item->setHidden((r.flags & kShownWithOption) != 0);
        item->setState((r.flags & kChecked) != 0 ? ak::kOnState : ak::kOffState);
        EXPECT_TRUE(m->insertItemAtIndex(item, counters[r.menu]++));
        if ((r.flags & kOpensSubmenu) != 0) {
            built->menus[r.submenu] = std::make_shared<ak::Menu>("");
            EXPECT_TRUE(item->setSubmenu(built->menus[r.submenu]));
        }
    }
    return built;
}

const std::vector<Row> kContextMenu = {
    {0, "Cut", 0, 0},
    {0, "Sub", kOpensSubmenu, 1},
    {1, "Item 1", kChecked, 0},
    {0, "", kSeparator, 0},
    {1, "Item 2", 0, 0},
    {0, "Disabled", kDisabled, 0},
    {0, "Copy", kHiddenWithOption, 0},
    {0, "Copy All", kShownWithOption, 0},
    {1, "Off", kDisabled | kOpensSubmenu, 2},
    {2, "Deep", 0, 0},
};

std::vector<std::string> titles(const ak::Menu& menu)
{
    std::vector<std::string> out;
    for (const auto& item : menu.items()) out.push_back(item->isSeparatorItem() ? "-" : item->title());
    return out;
}

std::vector<std::string> displayed(const ak::Menu& menu)
{
    std::vector<std::string> out;
    for (ak::MenuItem* item : ak::MenuTracking::displayedItems(menu)) out.push_back(item->isSeparatorItem() ? "-" : item->title());
    return out;
}

class Menus : public testing::Test {
protected:
    void TearDown() override
    {
        ak::setMenuPresenter({});
        ak::setCurrentModifierFlags(0);
    }
};

TEST_F(Menus, ATableBuildsATreeInItsOrder)
{
    const auto built = build(kContextMenu, 14);
    const ak::Menu& root = *built->menus[0];
    EXPECT_EQ(titles(root), (std::vector<std::string>{"Cut", "Sub", "-", "Disabled", "Copy", "Copy All"}));
    EXPECT_EQ(titles(*built->menus[1]), (std::vector<std::string>{"Item 1", "Item 2", "Off"}));
    EXPECT_EQ(titles(*built->menus[2]), (std::vector<std::string>{"Deep"}));
    EXPECT_FALSE(root.autoenablesItems());
    EXPECT_EQ(root.font().pointSize, 14);

    // Tags are table rows; a lookup by tag stays in its own menu.
    EXPECT_EQ(root.itemWithTag(2)->title(), "Sub");
    EXPECT_EQ(root.itemWithTag(5), nullptr);
    EXPECT_EQ(built->menus[1]->itemWithTag(5)->title(), "Item 2");
    EXPECT_EQ(built->menus[1]->itemWithTag(3)->state(), ak::kOnState);
    EXPECT_FALSE(root.itemWithTag(6)->isEnabled());
    EXPECT_TRUE(root.itemWithTag(8)->isHidden());
    EXPECT_TRUE(root.itemWithTag(4)->isSeparatorItem());
    EXPECT_EQ(root.itemWithTag(4)->image(), nullptr);
    EXPECT_EQ(root.itemWithTag(1)->imageSize().width, 14);
    EXPECT_EQ(root.itemWithTag(1)->imageSize().height, 14);

    // Parents: items know their menu, submenus their supermenu.
    EXPECT_EQ(built->menus[1]->supermenu(), &root);
    EXPECT_EQ(built->menus[2]->supermenu(), built->menus[1].get());
    EXPECT_EQ(root.supermenu(), nullptr);
    EXPECT_EQ(root.itemWithTag(2)->submenu(), built->menus[1]);
    EXPECT_EQ(built->menus[1]->itemAtIndex(0)->menu(), built->menus[1].get());
}

TEST_F(Menus, InsertionAndRemovalKeepTheTreeConsistent)
{
    const auto built = build(kContextMenu);
    ak::Menu& root = *built->menus[0];
    ak::Menu& sub = *built->menus[1];
    auto loose = std::make_shared<ak::MenuItem>("Loose", nullptr, "");
    struct Case {
        const char* why;
        std::shared_ptr<ak::MenuItem> item;
        std::int32_t index;
        bool accepted;
    };
    const Case cases[] = {
        {"before the first", nullptr, 0, false},
        {"a negative index", loose, -1, false},
        {"past the end", loose, root.numberOfItems() + 1, false},
        {"an item already in a menu", sub.items()[0], 0, false},
        {"right at the end", loose, root.numberOfItems(), true},
        {"again, now that it is in", loose, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        EXPECT_EQ(root.insertItemAtIndex(c.item, c.index), c.accepted);
    }
    EXPECT_EQ(root.indexOfItem(loose.get()), root.numberOfItems() - 1);

    // A menu opens from one item only, and never opens itself or a menu it lies in.
    auto top = std::make_shared<ak::Menu>("top");
    auto inner = std::make_shared<ak::Menu>("inner");
    auto a = std::make_shared<ak::MenuItem>("A", nullptr, "");
    auto b = std::make_shared<ak::MenuItem>("B", nullptr, "");
    auto c = std::make_shared<ak::MenuItem>("C", nullptr, "");
    ASSERT_TRUE(top->addItem(a));
    ASSERT_TRUE(a->setSubmenu(inner));
    ASSERT_TRUE(inner->addItem(b));
    EXPECT_FALSE(b->setSubmenu(top));
    EXPECT_FALSE(b->setSubmenu(inner));
    EXPECT_FALSE(c->setSubmenu(inner));  // "A" opens it already
    ASSERT_TRUE(c->setSubmenu(top));
    EXPECT_FALSE(inner->addItem(c));     // would put "top" inside itself
    EXPECT_EQ(inner->supermenu(), top.get());

    // Removing the last item and adding it again keeps the order (an open menu's relayout).
    const std::vector<std::string> before = titles(root);
    std::shared_ptr<ak::MenuItem> last = root.items().back();
    root.removeItem(last.get());
    EXPECT_EQ(last->menu(), nullptr);
    EXPECT_TRUE(root.addItem(last));
    EXPECT_EQ(titles(root), before);
    root.removeItemAtIndex(root.numberOfItems());  // out of range: nothing
    EXPECT_EQ(titles(root), before);

    // A destroyed menu lets its items go.
    std::weak_ptr<ak::MenuItem> deep = built->menus[2]->items()[0];
    std::shared_ptr<ak::MenuItem> keep = built->menus[2]->items()[0];
    sub.removeAllItems();     // "Off" goes, and with it its hold on its submenu
    built->menus[2].reset();  // the last hold
    EXPECT_EQ(keep->menu(), nullptr);
    keep.reset();
    EXPECT_TRUE(deep.expired());
}

// The presenter's answer and what it becomes: an item the user could choose runs its action
// after the menu closed; anything else is a dismissal.
TEST_F(Menus, OnlyAnItemTheUserCouldChooseCounts)
{
    struct Case {
        const char* why;
        std::vector<std::string> path;  // empty: choose nothing
        std::int64_t tagInstead;        // with an empty path: the root item with this tag
        bool chosen;
    };
    const Case cases[] = {
        {"an item of a submenu", {"Sub", "Item 2"}, 0, true},
        {"a checked item", {"Sub", "Item 1"}, 0, true},
        {"a dismissal", {}, 0, false},
        {"a disabled item", {}, 6, false},
        {"a separator", {}, 4, false},
        {"a hidden item", {}, 8, false},
        {"the opener of a submenu", {}, 2, false},
        {"an item under a disabled opener", {"Sub", "Off", "Deep"}, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        const auto built = build(kContextMenu);
        ak::Menu& root = *built->menus[0];
        std::vector<std::string> order;
        struct Delegate : ak::MenuDelegate {
            std::vector<std::string>* order;
            void menuWillOpen(ak::Menu&) override { order->push_back("open"); }
            void menuDidClose(ak::Menu&) override { order->push_back("close"); }
        } delegate;
        delegate.order = &order;
        root.setDelegate(&delegate);
        ak::setMenuPresenter([&](ak::MenuTracking& t) -> ak::MenuItem* {
            order.push_back("present");
            if (!c.path.empty()) {
                ak::MenuItem* found = nullptr;
                if (c.path.size() == 2) found = t.itemAtPath({c.path[0], c.path[1]});
                if (c.path.size() == 3) {
                    // The path runs through a disabled opener: reach the item directly.
                    ak::MenuItem* off = t.itemAtPath({c.path[0], c.path[1]});
                    found = off != nullptr ? off->submenu()->itemAtIndex(0) : nullptr;
                }
                EXPECT_NE(found, nullptr);
                return found;
            }
            return c.tagInstead != 0 ? t.menu().itemWithTag(c.tagInstead) : nullptr;
        });
        EXPECT_EQ(root.popUpPositioningItem(nullptr, {0, 0}, nullptr), c.chosen);
        std::vector<std::string> expected{"open", "present", "close"};
        EXPECT_EQ(order, expected);
        EXPECT_EQ(built->chosen.size(), c.chosen ? 1u : 0u);
        if (c.chosen) {
            EXPECT_EQ(built->chosen[0], c.path.back());
        }
    }
    // Without a presenter nothing is chosen.
    ak::setMenuPresenter({});
    const auto built = build(kContextMenu);
    EXPECT_FALSE(built->menus[0]->popUpPositioningItem(nullptr, {0, 0}, nullptr));
}

// Where a menu opens: a positioning item at a point of a view or of the screen, or a context
// menu at its event's location.
TEST_F(Menus, APopupOpensAtItsItemAndAContextMenuAtItsEvent)
{
    ak::Screen screen{{0, 0, 1280, 800}, {0, 0, 1280, 775}, 2, nullptr};
    ak::Window window{{100, 50, 400, 300}, &screen};
    auto* view = new ak::View({20, 30, 200, 100});
    window.contentView()->addSubview(view);
    view->release();
    const auto built = build(kContextMenu);
    ak::Menu& root = *built->menus[0];
    ak::MenuItem* cut = root.itemWithTag(1);
    ak::MenuItem* item2 = built->menus[1]->itemWithTag(5);

    struct Seen {
        ak::MenuItem* item = nullptr;
        bool context = false;
        ak::Point at;
        ak::View* view = nullptr;
        const ak::Event* event = nullptr;
    } seen;
    ak::setMenuPresenter([&](ak::MenuTracking& t) -> ak::MenuItem* {
        seen = {t.positioningItem(), t.isContextMenu(), t.screenPoint(), t.view(), t.event()};
        return nullptr;
    });

    struct Case {
        const char* why;
        ak::MenuItem* item;
        ak::Point location;
        ak::View* in;
        ak::MenuItem* expectedItem;
        ak::Point expectedAt;
    };
    const Case cases[] = {
        {"an item at a point of the view", cut, {5, 6}, view, cut, {125, 86}},
        {"an item at a screen point", cut, {640, 400}, nullptr, cut, {640, 400}},
        {"an item of a submenu is not the root's: no positioning item", item2, {1, 2}, nullptr, nullptr, {1, 2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        root.popUpPositioningItem(c.item, c.location, c.in);
        EXPECT_EQ(seen.item, c.expectedItem);
        EXPECT_FALSE(seen.context);
        EXPECT_EQ(seen.at.x, c.expectedAt.x);
        EXPECT_EQ(seen.at.y, c.expectedAt.y);
        EXPECT_EQ(seen.view, c.in);
        EXPECT_EQ(seen.event, nullptr);
    }

    ak::Event click;
    click.type = ak::EventType::rightMouseDown;
    click.locationInWindow = {70, 80};
    click.window = &window;
    ak::Menu::popUpContextMenu(root, click, view);
    EXPECT_TRUE(seen.context);
    EXPECT_EQ(seen.item, nullptr);
    EXPECT_EQ(seen.at.x, 170);
    EXPECT_EQ(seen.at.y, 130);
    EXPECT_EQ(seen.event, &click);
    EXPECT_EQ(seen.view, view);
}

// A delegate that, while its menu is open, follows the Option key from a before-waiting
// observer: items marked "shown with Option" appear and those marked "hidden with Option"
// go, and back when the key is released, without the menu reopening.
class OptionSwapDelegate : public ak::MenuDelegate {
public:
    explicit OptionSwapDelegate(const std::vector<Row>& rows) : rows(rows) {}

    void menuWillOpen(ak::Menu& menu) override
    {
        root = &menu;
        ++opened;
        update();
        if (observer == nullptr) {
            observer = std::make_unique<gs::plat::RunLoopObserver>(gs::plat::kRunLoopBeforeWaiting, true, 0, &OptionSwapDelegate::tick, this);
            gs::plat::RunLoop::current()->addObserver(observer.get());
        }
    }
    void menuDidClose(ak::Menu&) override { observer.reset(); }

    static void tick(gs::plat::RunLoopObserver*, std::uint32_t, void* info) { static_cast<OptionSwapDelegate*>(info)->update(); }

    void update()
    {
        const bool option = (ak::currentModifierFlags() & ak::kOptionKey) != 0;
        if (option == optionPressed) return;
        optionPressed = option;
        ++swaps;
        for (std::size_t i = 0; i < rows.size(); ++i) {
            ak::MenuItem* item = find(*root, static_cast<std::int64_t>(i + 1));
            if (item == nullptr) continue;
            if ((rows[i].flags & kShownWithOption) != 0) item->setHidden(!option);
            if ((rows[i].flags & kHiddenWithOption) != 0) item->setHidden(option);
        }
        // Take the last item out and put it back: an open menu lays itself out anew.
        std::shared_ptr<ak::MenuItem> last = root->items().back();
        root->removeItem(last.get());
        root->addItem(last);
    }

    static ak::MenuItem* find(const ak::Menu& menu, std::int64_t tag)
    {
        if (ak::MenuItem* own = menu.itemWithTag(tag)) return own;
        for (const auto& item : menu.items())
            if (item->hasSubmenu())
                if (ak::MenuItem* deeper = find(*item->submenu(), tag)) return deeper;
        return nullptr;
    }

    const std::vector<Row>& rows;
    ak::Menu* root = nullptr;
    std::unique_ptr<gs::plat::RunLoopObserver> observer;
    bool optionPressed = false;
    int opened = 0;
    int swaps = 0;
};

TEST_F(Menus, HoldingOptionWhileOpenSwapsTheAlternates)
{
    const auto built = build(kContextMenu);
    ak::Menu& root = *built->menus[0];
    OptionSwapDelegate delegate(kContextMenu);
    root.setDelegate(&delegate);
    std::shared_ptr<gs::plat::RunLoop> loop = gs::plat::RunLoop::current();
    const std::int32_t observersBefore = loop->observerCount();

    struct Step {
        std::uint32_t hold;
        std::vector<std::string> shown;
    };
    const std::vector<Step> steps = {
        {0, {"Cut", "Sub", "-", "Disabled", "Copy"}},
        {ak::kOptionKey, {"Cut", "Sub", "-", "Disabled", "Copy All"}},
        {ak::kOptionKey | ak::kShiftKey, {"Cut", "Sub", "-", "Disabled", "Copy All"}},
        {0, {"Cut", "Sub", "-", "Disabled", "Copy"}},
        {ak::kOptionKey, {"Cut", "Sub", "-", "Disabled", "Copy All"}},
    };
    ak::setMenuPresenter([&](ak::MenuTracking& t) -> ak::MenuItem* {
        EXPECT_EQ(loop->observerCount(), observersBefore + 1);
        for (const Step& s : steps) {
            SCOPED_TRACE(s.hold);
            t.holdModifiers(s.hold);
            EXPECT_EQ(displayed(t.menu()), s.shown);
        }
        // Still held: the alternate is what the user picks.
        return t.itemAtPath({"Copy All"});
    });
    EXPECT_TRUE(root.popUpPositioningItem(nullptr, {0, 0}, nullptr));
    EXPECT_EQ(built->chosen, std::vector<std::string>{"Copy All"});
    EXPECT_EQ(delegate.opened, 1);
    EXPECT_EQ(delegate.swaps, 3);
    EXPECT_EQ(loop->observerCount(), observersBefore);  // stopped at the close

    // Observers run while the loop waits, too, but the closed menu's no longer does.
    ak::setCurrentModifierFlags(0);
    loop->runObservers(gs::plat::kRunLoopBeforeWaiting);
    EXPECT_EQ(delegate.swaps, 3);
}

// The window system's own alternates: an item marked alternate stands in for the item before
// it (same key equivalent) while exactly its modifier mask is held.
TEST_F(Menus, AnAlternateTakesItsBaseItemsPlaceWhileItsModifiersAreHeld)
{
    ak::Menu menu("m");
    auto base = std::make_shared<ak::MenuItem>("Close", nullptr, "w");
    auto all = std::make_shared<ak::MenuItem>("Close All", nullptr, "w");
    all->setAlternate(true);
    all->setKeyEquivalentModifierMask(ak::kCommandKey | ak::kOptionKey);
    auto other = std::make_shared<ak::MenuItem>("Other", nullptr, "x");
    other->setAlternate(true);  // no base item before it: displayed as a plain item
    other->setKeyEquivalentModifierMask(ak::kCommandKey);
    menu.addItem(base);
    menu.addItem(all);
    menu.addItem(other);
    struct Case {
        std::uint32_t flags;
        std::vector<std::string> shown;
    };
    const Case cases[] = {
        {0, {"Close", "Other"}},
        {ak::kCommandKey, {"Close", "Other"}},
        {ak::kCommandKey | ak::kOptionKey, {"Close All", "Other"}},
        {ak::kOptionKey, {"Close", "Other"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.flags);
        ak::setCurrentModifierFlags(c.flags);
        EXPECT_EQ(displayed(menu), c.shown);
    }
}

}  // namespace
