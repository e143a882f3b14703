/*
 * Implements the menu tree and the modal showing of a menu. A menu holds its items and sets each
 * item's back pointer; an item holds its submenu and sets that submenu's parent pointer.
 * Destructors and removals clear those back pointers, so the pointers never dangle. Showing a menu
 * builds a MenuTracking and calls run. Run asks the window presenter first, then the
 * MenuPresenter; each is kept in a function-local static. The answer counts only if isChoosable
 * accepts it, and only then does the item's action run.
 */
#include "platform/appkit/Menu.h"

#include "platform/runloop/RunLoop.h"

#include <algorithm>

namespace gs::plat::appkit {

namespace {

// Only these four keys decide whether an alternate shows; any other bits in the current flags or
// in an item's mask are ignored.
constexpr std::uint32_t kModifierKeys = kShiftKey | kControlKey | kOptionKey | kCommandKey;

MenuPresenter& presenter()
{
    static MenuPresenter current;
    return current;
}

WindowMenuPresenter& windowPresenter()
{
    static WindowMenuPresenter current;
    return current;
}

// Whether `alternate` stands in for `base`, the item just before it.
bool isAlternateOf(const MenuItem& alternate, const MenuItem& base)
{
    // The item before must not itself be an alternate, so a run of alternates pairs only the first
    // with its base. Key equivalents must match exactly.
    return alternate.isAlternate() && !base.isAlternate() && alternate.keyEquivalent() == base.keyEquivalent();
}

bool alternateShows(const MenuItem& alternate)
{
    // Exact match on the four keys. With mask Command|Option, holding Option alone shows the base
    // item, holding Command+Option shows the alternate, and Command+Option+Shift shows the base
    // again.
    return (currentModifierFlags() & kModifierKeys) == (alternate.keyEquivalentModifierMask() & kModifierKeys);
}

}  // namespace

// --- MenuItem ----------------------------------------------------------------------------------

std::shared_ptr<MenuItem> MenuItem::separatorItem()
{
    // The separator keeps the default enabled flag, but isChoosable rejects separators regardless.
    auto item = std::make_shared<MenuItem>(std::string(), Action(), std::string());
    item->separator_ = true;
    return item;
}

MenuItem::MenuItem(std::string title, Action action, std::string keyEquivalent)
    : title_(std::move(title)), action_(std::move(action)), keyEquivalent_(std::move(keyEquivalent))
{
}

MenuItem::~MenuItem()
{
    // The submenu may be held elsewhere and outlive this item, so its parent pointer is cleared
    // only while it still names this item.
    if (submenu_ != nullptr && submenu_->parentItem_ == this) submenu_->parentItem_ = nullptr;
}

void MenuItem::setImage(std::shared_ptr<const graphics::Image> image, Size size)
{
    image_ = std::move(image);
    // A null image also resets the size, so imageSize reads empty whenever there is no image.
    imageSize_ = image_ != nullptr ? size : Size{};
}

bool MenuItem::setSubmenu(std::shared_ptr<Menu> submenu)
{
    // Re-attaching the current submenu succeeds here. The parent check below would otherwise
    // refuse it, since its parentItem_ is this item.
    if (submenu == submenu_) return true;
    if (submenu != nullptr) {
        // The walk starts at this item's own menu and climbs through supermenus. An item in no
        // menu skips it.
        if (submenu->parentItem_ != nullptr) return false;
        // A menu may not open itself or one of the menus it lies in.
        for (const Menu* m = menu_; m != nullptr; m = m->supermenu())
            if (m == submenu.get()) return false;
    }
    // The old submenu is detached first, so it reports no supermenu. Passing null stops here and
    // only detaches.
    if (submenu_ != nullptr) submenu_->parentItem_ = nullptr;
    submenu_ = std::move(submenu);
    if (submenu_ != nullptr) submenu_->parentItem_ = this;
    return true;
}

void MenuDelegate::menuWillOpen(Menu&) {}
void MenuDelegate::menuDidClose(Menu&) {}

// --- Menu --------------------------------------------------------------------------------------

Menu::Menu(std::string title) : title_(std::move(title)) {}

Menu::~Menu()
{
    // Items held elsewhere outlive the menu. Clearing menu_ keeps them from naming a freed menu
    // and lets them be inserted into another.
    for (const auto& item : items_) item->menu_ = nullptr;
}

// Null both for a root and for a submenu whose opening item sits in no menu.
Menu* Menu::supermenu() const { return parentItem_ != nullptr ? parentItem_->menu_ : nullptr; }

MenuItem* Menu::itemAtIndex(std::int32_t index) const
{
    return index >= 0 && index < numberOfItems() ? items_[static_cast<std::size_t>(index)].get() : nullptr;
}

std::int32_t Menu::indexOfItem(const MenuItem* item) const
{
    for (std::size_t i = 0; i < items_.size(); ++i)
        if (items_[i].get() == item) return static_cast<std::int32_t>(i);
    return -1;
}

MenuItem* Menu::itemWithTag(std::int64_t tag) const
{
    for (const auto& item : items_)
        if (item->tag() == tag) return item.get();
    return nullptr;
}

MenuItem* Menu::itemWithTitle(const std::string& title) const
{
    for (const auto& item : items_)
        if (item->title() == title) return item.get();
    return nullptr;
}

bool Menu::insertItemAtIndex(std::shared_ptr<MenuItem> item, std::int32_t index)
{
    if (item == nullptr || item->menu_ != nullptr || index < 0 || index > numberOfItems()) return false;
    // Refuses an item whose submenu is this menu or one above it, which would make the tree a
    // loop.
    for (const Menu* m = this; m != nullptr; m = m->supermenu())
        if (m == item->submenu_.get()) return false;
    item->menu_ = this;
    items_.insert(items_.begin() + index, std::move(item));
    return true;
}

bool Menu::addItem(std::shared_ptr<MenuItem> item) { return insertItemAtIndex(std::move(item), numberOfItems()); }

// An item not in this menu gives -1, which removeItemAtIndex ignores.
void Menu::removeItem(MenuItem* item) { removeItemAtIndex(indexOfItem(item)); }

void Menu::removeItemAtIndex(std::int32_t index)
{
    if (index < 0 || index >= numberOfItems()) return;
    // The local copy keeps the item alive past the erase, even when the menu held its last
    // reference, so its back pointer can still be cleared.
    const std::shared_ptr<MenuItem> item = items_[static_cast<std::size_t>(index)];
    items_.erase(items_.begin() + index);
    item->menu_ = nullptr;
}

void Menu::removeAllItems()
{
    // Items_ is emptied before any back pointer is cleared. The clear afterwards makes the
    // moved-from vector's emptiness certain.
    const std::vector<std::shared_ptr<MenuItem>> all = std::move(items_);
    items_.clear();
    for (const auto& item : all) item->menu_ = nullptr;
}

bool Menu::popUpPositioningItem(MenuItem* item, Point location, View* view)
{
    // An item from another menu is dropped, so the menu opens by its top left instead.
    if (item != nullptr && item->menu_ != this) item = nullptr;
    Point screen = location;
    if (view != nullptr) {
        const Point inWindow = view->convertPointToWindow(location);
        // View coordinates go to window, then to screen. A view with no window has its window
        // point used as the screen point.
        screen = view->window() != nullptr ? view->window()->convertPointToScreen(inWindow) : inWindow;
    }
    MenuTracking tracking(*this, item, screen, view, nullptr);
    return tracking.run();
}

void Menu::popUpContextMenu(Menu& menu, const Event& event, View* view)
{
    // The event's window wins, then the view's. With neither, the event location is taken as a
    // screen point.
    Window* window = event.window != nullptr ? event.window : view != nullptr ? view->window() : nullptr;
    const Point screen = window != nullptr ? window->convertPointToScreen(event.locationInWindow) : event.locationInWindow;
    MenuTracking tracking(menu, nullptr, screen, view, &event);
    tracking.run();
}

// --- MenuTracking ------------------------------------------------------------------------------

bool MenuTracking::run()
{
    if (MenuDelegate* d = menu_.delegate()) d->menuWillOpen(menu_);
    // A copy: a presenter may install another one while it runs.
    const WindowMenuPresenter windowSystem = windowPresenter();
    MenuItem* chosen = nullptr;
    if (!windowSystem || !windowSystem(*this, chosen)) {
        const MenuPresenter current = presenter();
        chosen = current ? current(*this) : nullptr;
    }
    // Held through the close and the action: either may change the menu.
    std::shared_ptr<MenuItem> held;
    // Passing isChoosable guarantees the item is in a menu, so indexOfItem cannot return -1 here.
    if (isChoosable(chosen)) {
        const std::vector<std::shared_ptr<MenuItem>>& siblings = chosen->menu()->items();
        held = siblings[static_cast<std::size_t>(chosen->menu()->indexOfItem(chosen))];
    }
    // The delegate hears of the close before the action runs, and it hears even when nothing was
    // chosen.
    if (MenuDelegate* d = menu_.delegate()) d->menuDidClose(menu_);
    if (held == nullptr) return false;
    if (held->action_) {
        // The action is copied, so it may replace or clear the item's own action while it runs.
        const MenuItem::Action action = held->action_;
        action(*held);
    }
    return true;
}

std::int32_t MenuTracking::idle() const { return RunLoop::current()->runObservers(kRunLoopBeforeWaiting); }

std::int32_t MenuTracking::holdModifiers(std::uint32_t flags) const
{
    // The flags change before the observers run, so a delegate observing the loop reads the new
    // state.
    setCurrentModifierFlags(flags);
    return idle();
}

std::vector<MenuItem*> MenuTracking::displayedItems(const Menu& menu)
{
    std::vector<MenuItem*> shown;
    const auto& items = menu.items();
    for (std::size_t i = 0; i < items.size(); ++i) {
        MenuItem& item = *items[i];
        if (item.isHidden()) continue;
        // The base is the previous stored item even if it is hidden. A hidden base means the
        // alternate is added without removing anything.
        const bool isAlternate = i > 0 && isAlternateOf(item, *items[i - 1]);
        if (isAlternate) {
            if (!alternateShows(item)) continue;
            // It takes the place of its base item, when that one is displayed.
            if (!shown.empty() && shown.back() == items[i - 1].get()) shown.pop_back();
            shown.push_back(&item);
            continue;
        }
        shown.push_back(&item);
    }
    return shown;
}

MenuItem* MenuTracking::itemAtPath(std::initializer_list<std::string> path) const
{
    const Menu* current = &menu_;
    MenuItem* found = nullptr;
    for (const std::string& title : path) {
        // A path longer than the tree, such as a title after an item with no submenu, answers
        // null.
        if (current == nullptr) return nullptr;
        found = nullptr;
        for (MenuItem* item : displayedItems(*current))
            if (!item->isSeparatorItem() && item->title() == title) {
                found = item;
                break;
            }
        if (found == nullptr) return nullptr;
        current = found->submenu().get();
    }
    return found;
}

bool MenuTracking::isChoosable(const MenuItem* item) const
{
    // The item itself is checked first; the loop then checks each level it lies in.
    if (item == nullptr || item->isSeparatorItem() || item->hasSubmenu() || !item->isEnabled()) return false;
    // Up from the item to the menu shown: displayed at each level, through enabled openers.
    for (const MenuItem* step = item; step != nullptr;) {
        const Menu* in = step->menu();
        if (in == nullptr) return false;
        // Displayed items are recomputed per level from the current modifier flags, so a hidden or
        // replaced item fails even if enabled.
        const std::vector<MenuItem*> shown = displayedItems(*in);
        if (std::find(shown.begin(), shown.end(), step) == shown.end()) return false;
        if (in == &menu_) return true;
        step = in->parentItem_;
        // Each submenu item on the way up must be enabled; reaching the shown root ends the walk
        // at true.
        if (step != nullptr && !step->isEnabled()) return false;
    }
    // Reached when the chain ends at a menu other than the one shown, for a detached submenu.
    return false;
}

// --- presenter ---------------------------------------------------------------------------------

WindowMenuPresenter setWindowMenuPresenter(WindowMenuPresenter replacement)
{
    // The previous presenter is moved out before the replacement is stored, and is returned to the
    // caller.
    WindowMenuPresenter previous = std::move(windowPresenter());
    windowPresenter() = std::move(replacement);
    return previous;
}

MenuPresenter setMenuPresenter(MenuPresenter replacement)
{
    MenuPresenter previous = std::move(presenter());
    presenter() = std::move(replacement);
    return previous;
}

}  // namespace gs::plat::appkit
