#pragma once
// Menus: a tree of menus and items, popped up modally at a point or as a context menu for an
// event. A window shown on a real display (an editor in a host's window) has its menus shown
// there by the window system's presenter (setWindowMenuPresenter); every other window has no
// screen to track the pointer on, so showing its menu hands it to the current MenuPresenter,
// which answers at once with the item the user chose (or none). While
// it "tracks", a presenter lets the main run loop's before-waiting observers run (idle), as
// the real tracking loop does each time it waits for the next event; that is how a menu's
// delegate sees the modifier keys change while the menu is open.
//
// Showing a menu, in order: the menu's delegate hears menuWillOpen; the presenter answers;
// the delegate hears menuDidClose; then the chosen item (if any) sends its action. Only an
// item the user could have chosen counts: one displayed in the tree (not hidden, reached
// through displayed, enabled submenu items), enabled, neither a separator nor the opener of
// a submenu; anything else counts as dismissal. Only the root menu's delegate is told.
//
// Ownership: menus and items are shared. A menu holds its items, an item holds its submenu;
// an item knows its menu and a submenu its supermenu without holding them.
//
// THREADS: main thread only (the thread that owns the main run loop); showing a menu blocks
// until the presenter answers.

#include "platform/appkit/Control.h"
#include "platform/appkit/Window.h"

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

namespace gs::plat::graphics {
class Image;
}

namespace gs::plat::appkit {

class Menu;

// An item's check mark.
enum ControlStateValue : std::int32_t {
    kMixedState = -1,
    kOffState = 0,
    kOnState = 1,
};

class MenuItem {
public:
    using Action = std::function<void(MenuItem& sender)>;

    // A separator line: no title, no action, not choosable.
    static std::shared_ptr<MenuItem> separatorItem();

    MenuItem(std::string title, Action action, std::string keyEquivalent);
    ~MenuItem();
    MenuItem(const MenuItem&) = delete;
    MenuItem& operator=(const MenuItem&) = delete;

    const std::string& title() const { return title_; }
    void setTitle(std::string title) { title_ = std::move(title); }
    std::int64_t tag() const { return tag_; }
    void setTag(std::int64_t tag) { tag_ = tag; }
    bool isEnabled() const { return enabled_; }
    void setEnabled(bool on) { enabled_ = on; }
    bool isHidden() const { return hidden_; }
    void setHidden(bool on) { hidden_ = on; }
    ControlStateValue state() const { return state_; }
    void setState(ControlStateValue state) { state_ = state; }
    bool isSeparatorItem() const { return separator_; }

    // The image shown beside the title, drawn at `size` points (null: none).
    void setImage(std::shared_ptr<const graphics::Image> image, Size size);
    const std::shared_ptr<const graphics::Image>& image() const { return image_; }
    Size imageSize() const { return imageSize_; }

    // Attaches `submenu` (null detaches); false when it is already another item's submenu or
    // would contain this item's own menu.
    bool setSubmenu(std::shared_ptr<Menu> submenu);
    const std::shared_ptr<Menu>& submenu() const { return submenu_; }
    bool hasSubmenu() const { return submenu_ != nullptr; }
    // The menu the item is in; null when in none.
    Menu* menu() const { return menu_; }

    // Key equivalent and alternates: an alternate item is displayed in place of the item just
    // before it, with the same key equivalent, while exactly its modifier mask is held.
    const std::string& keyEquivalent() const { return keyEquivalent_; }
    void setKeyEquivalent(std::string key) { keyEquivalent_ = std::move(key); }
    std::uint32_t keyEquivalentModifierMask() const { return modifierMask_; }
    void setKeyEquivalentModifierMask(std::uint32_t mask) { modifierMask_ = mask; }
    bool isAlternate() const { return alternate_; }
    void setAlternate(bool on) { alternate_ = on; }

    // The target and action: run with this item when it is chosen.
    void setAction(Action action) { action_ = std::move(action); }
    bool hasAction() const { return static_cast<bool>(action_); }

private:
    friend class Menu;
    friend class MenuTracking;

    std::string title_;
    Action action_;
    std::string keyEquivalent_;
    std::int64_t tag_ = 0;
    bool enabled_ = true;
    bool hidden_ = false;
    bool separator_ = false;
    bool alternate_ = false;
    ControlStateValue state_ = kOffState;
    std::uint32_t modifierMask_ = kCommandKey;
    std::shared_ptr<const graphics::Image> image_;
    Size imageSize_;
    std::shared_ptr<Menu> submenu_;
    Menu* menu_ = nullptr;
};

// Told when a menu opens and closes. A menu keeps a plain pointer: the delegate outlives the
// showing or is cleared first.
class MenuDelegate {
public:
    virtual ~MenuDelegate() = default;
    virtual void menuWillOpen(Menu& menu);
    virtual void menuDidClose(Menu& menu);
};

class Menu {
public:
    explicit Menu(std::string title);
    // Its items leave it (their menu becomes none); its submenus stay with their items.
    ~Menu();
    Menu(const Menu&) = delete;
    Menu& operator=(const Menu&) = delete;

    const std::string& title() const { return title_; }
    void setTitle(std::string title) { title_ = std::move(title); }
    // Recorded: an item is enabled exactly when its own flag says so.
    bool autoenablesItems() const { return autoenables_; }
    void setAutoenablesItems(bool on) { autoenables_ = on; }
    // The font items are drawn in (14 points unless set).
    const Font& font() const { return font_; }
    void setFont(Font font) { font_ = std::move(font); }
    MenuDelegate* delegate() const { return delegate_; }
    void setDelegate(MenuDelegate* delegate) { delegate_ = delegate; }
    // The menu whose item opens this one; null for a root.
    Menu* supermenu() const;

    std::int32_t numberOfItems() const { return static_cast<std::int32_t>(items_.size()); }
    const std::vector<std::shared_ptr<MenuItem>>& items() const { return items_; }
    // Null outside 0 .. numberOfItems − 1.
    MenuItem* itemAtIndex(std::int32_t index) const;
    // -1 when the item is not in this menu.
    std::int32_t indexOfItem(const MenuItem* item) const;
    // The first item of this menu (not its submenus) with the tag or title; null when none.
    MenuItem* itemWithTag(std::int64_t tag) const;
    MenuItem* itemWithTitle(const std::string& title) const;

    // Inserts `item` at `index` (0 .. numberOfItems); false for an index outside that, a null
    // item or one that is in a menu already.
    bool insertItemAtIndex(std::shared_ptr<MenuItem> item, std::int32_t index);
    bool addItem(std::shared_ptr<MenuItem> item);
    // The item leaves the menu (and is deleted unless someone else holds it).
    void removeItem(MenuItem* item);
    void removeItemAtIndex(std::int32_t index);
    void removeAllItems();

    // Shows the menu so that `item` (one of its own items; otherwise none) lies at
    // `location`, which is in `view`'s coordinates, or in global screen points when `view` is
    // null; without an item the menu's top left lies there. Answers whether an item was
    // chosen (its action has run by then). [main thread]
    bool popUpPositioningItem(MenuItem* item, Point location, View* view);
    // Shows `menu` as a context menu at the event's location, for `view`. [main thread]
    static void popUpContextMenu(Menu& menu, const Event& event, View* view);

private:
    friend class MenuItem;
    friend class MenuTracking;

    std::string title_;
    std::vector<std::shared_ptr<MenuItem>> items_;
    bool autoenables_ = true;
    Font font_{"system", 14};
    MenuDelegate* delegate_ = nullptr;
    MenuItem* parentItem_ = nullptr;  // the item whose submenu this is
};

// What a presenter sees of a menu being shown.
class MenuTracking {
public:
    Menu& menu() const { return menu_; }
    // The item to place under the point; null for a context menu or a popup without one.
    MenuItem* positioningItem() const { return positioningItem_; }
    bool isContextMenu() const { return event_ != nullptr; }
    // Where the menu opens, in global screen points.
    Point screenPoint() const { return screenPoint_; }
    View* view() const { return view_; }
    // The event of a context menu; null otherwise.
    const Event* event() const { return event_; }

    // Lets the main run loop's before-waiting observers run once, as the tracking loop does
    // before it waits for the next event. Answers the observers told.
    std::int32_t idle() const;
    // The user now holds `flags` (the current modifier flags change), then idle.
    std::int32_t holdModifiers(std::uint32_t flags) const;

    // The items `menu` displays now, in order: each item that is not hidden (separators
    // too), where an alternate replaces the item before it while exactly its modifier mask is
    // held (the current modifier flags) and is left out otherwise.
    static std::vector<MenuItem*> displayedItems(const Menu& menu);
    // The displayed item reached through the titles in `path` ("Sub", "Item 2"); null when
    // none.
    MenuItem* itemAtPath(std::initializer_list<std::string> path) const;
    // Whether the user could choose `item` now (see the top of this file).
    bool isChoosable(const MenuItem* item) const;

private:
    friend class Menu;
    MenuTracking(Menu& menu, MenuItem* item, Point screenPoint, View* view, const Event* event)
        : menu_(menu), positioningItem_(item), screenPoint_(screenPoint), view_(view), event_(event)
    {
    }
    // Opens, asks the presenter, closes, then runs the chosen item's action; answers whether
    // an item was chosen.
    bool run();

    Menu& menu_;
    MenuItem* positioningItem_;
    Point screenPoint_;
    View* view_;
    const Event* event_;
};

// Answers a menu being shown with the item chosen, or null for a dismissal.
using MenuPresenter = std::function<MenuItem*(MenuTracking& tracking)>;

// Installs `presenter` (an empty one restores the default, which chooses nothing) and
// returns the one it replaces. [main thread]
MenuPresenter setMenuPresenter(MenuPresenter presenter);

// A window system that shows the menus of some windows on a real screen (an editor shown in a
// host's window) is asked before the MenuPresenter: it answers false for a menu that is not
// its own, which the MenuPresenter then answers; true once it has shown the menu and the user
// chose `chosen` (null: dismissed).
using WindowMenuPresenter = std::function<bool(MenuTracking& tracking, MenuItem*& chosen)>;
// Installs `presenter` (empty: none) and returns the one it replaces. [main thread]
WindowMenuPresenter setWindowMenuPresenter(WindowMenuPresenter presenter);

}  // namespace gs::plat::appkit
