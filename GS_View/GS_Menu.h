#pragma once
// The menu model: a tree of titled items whose actions carry callbacks. The view manager
// flattens a model into its menu table (GS_ViewMan::addMenuModel), holds it while the menu is
// open and runs the callback of the chosen action.
//
// THREADS: the editor's thread only.

#include "GS_View/GS_MenuItemId.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class GS_Graphic;
class GS_ViewMan;

namespace GS_Menu {

// The flags word of an entry of the view manager's menu table: the low byte names the menu
// the entry belongs to (or, with kSubMenuFlag, the menu it opens).
inline constexpr std::uint32_t kMenuNumberMask = 0xFF;
inline constexpr std::uint32_t kSubMenuFlag = 0x10000;
inline constexpr std::uint32_t kCheckableFlag = 0x20000;
inline constexpr std::uint32_t kCheckedFlag = 0x40000;
inline constexpr std::uint32_t kSeparatorFlag = 0x80000;
inline constexpr std::uint32_t kCopiedTitleFlag = 0x100000;
inline constexpr std::uint32_t kSelectionFlag = 0x200000;
inline constexpr std::uint32_t kDisabledFlag = 0x400000;
// Shown only while Option is held, in place of the entry before it.
inline constexpr std::uint32_t kAlternateFlag = 0x800000;
// Hidden while Option is held: the entry after it is its alternate.
inline constexpr std::uint32_t kHasAlternateFlag = 0x1000000;

// The command of the entries a menu model's actions become (GS_ViewMan::addMenuModel); each
// action's argument is its place in the model.
inline constexpr std::int32_t kModelCommand = 32;

// The flags of a checkable item, checked or not.
constexpr std::uint32_t checkableFlags(bool checked) { return kCheckableFlag | (checked ? kCheckedFlag : 0u); }

class Action;

class Item {
public:
    Item(std::string title, GS_Graphic* icon) : title(std::move(title)), icon(icon) {}
    virtual ~Item() = default;
    Item(const Item&) = delete;
    Item& operator=(const Item&) = delete;
    Item(Item&&) = default;

    // The chosen entry's id: true when this item (or one below it) took it.
    virtual bool handleSelection(GS_MenuItemId id) = 0;
    // The action of that id below this item, or none.
    virtual Action* findItem(GS_MenuItemId id) = 0;
    // Writes this item into menu `menu` of `viewMan`'s open menu. Actions take the id
    // GS_MenuItemId::of(counter, command of baseId) and raise the counter.
    virtual void addToViewMan(GS_ViewMan* viewMan, std::int32_t menu, GS_MenuItemId baseId, std::int32_t& counter) = 0;

    std::string title;
    GS_Graphic* icon = nullptr;
};

class Action : public Item {
public:
    using Callback = std::function<void()>;
    Action(std::string title, Callback callback, GS_Graphic* icon);

    // A checkable action toggles its checked flag, then its callback runs.
    bool handleSelection(GS_MenuItemId id) override;
    Action* findItem(GS_MenuItemId id) override;
    void addToViewMan(GS_ViewMan* viewMan, std::int32_t menu, GS_MenuItemId baseId, std::int32_t& counter) override;

    // Replaces the alternate (shown instead of this action while Option is held).
    Action* setAlternate(std::string title, Callback callback, GS_Graphic* icon);

    Callback callback;
    std::uint32_t flags = 0;  // entry flags of GS_MenuItem
    GS_MenuItemId id;         // 0 until the action is placed in a menu
    std::unique_ptr<Action> alternate;
};

class Separator : public Item {
public:
    Separator() : Item("-", nullptr) {}
    bool handleSelection(GS_MenuItemId) override { return false; }
    Action* findItem(GS_MenuItemId) override { return nullptr; }
    void addToViewMan(GS_ViewMan* viewMan, std::int32_t menu, GS_MenuItemId baseId, std::int32_t& counter) override;
};

class Menu : public Item {
public:
    explicit Menu(std::string title = {}, GS_Graphic* icon = nullptr, GS_ViewMan* owner = nullptr)
        : Item(std::move(title), icon), owner(owner)
    {
    }
    // A menu can be handed back from the function that built it.
    Menu(Menu&&) = default;

    // Asks the items in order; the first that takes the id ends the walk.
    bool handleSelection(GS_MenuItemId id) override;
    Action* findItem(GS_MenuItemId id) override;
    // A sub-menu opens a submenu of `menu` and writes its items there.
    void addToViewMan(GS_ViewMan* viewMan, std::int32_t menu, GS_MenuItemId baseId, std::int32_t& counter) override;

    Action* addAction(std::string title, Action::Callback callback, GS_Graphic* icon = nullptr);
    Action* addActionCopy(const std::string& title, const Action::Callback& callback, GS_Graphic* icon = nullptr);
    // A new empty sub-menu with this menu's owner.
    Menu* addSubMenu(std::string title, GS_Graphic* icon = nullptr);
    // A new sub-menu that takes over `menu`'s items, title, icon and owner.
    Menu* addMenu(Menu& menu);

    std::vector<std::unique_ptr<Item>> items;
    GS_ViewMan* owner = nullptr;
};

// The parameter kind word of a menu the engine offers; its value is a ParameterMenu.
inline constexpr std::int32_t kParameterMenuKind = 0x804;
// The kind list of a port that takes a menu parameter.
inline constexpr std::int32_t kParameterMenuKinds[] = {kParameterMenuKind};

// The value of a menu parameter (kParameterMenuKind): whoever sets the menu sets `pending`; the
// control that shows it takes the menu and clears the flag, so each menu is shown once.
struct ParameterMenu {
    Menu menu;
    std::uint8_t pending = 0;
};

}  // namespace GS_Menu
