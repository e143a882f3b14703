// The view manager's menu table and the menu model: building a menu entry by entry or from a
// model, dispatching the chosen entry, ending the menu, and the graphics menu by category.
#include "GS_View/GS_Graphic.h"
#include "GS_View/GS_Menu.h"
#include "GS_View/GS_ViewControl.h"
#include "GS_View/GS_ViewMan.h"
#include "GlimmersetFrame/GS_MemoryRecord.h"
#include "GlimmersetFrame/GS_STD.h"

#include <cstdio>
#include <cstring>
#include <utility>

namespace {

// A copied title lives in a block of this size, terminator included.
constexpr std::size_t kTitleBlock = 64;

// Index 0, "no path", is the fallback name and index for anything unknown; only entries from index
// 1 on become submenus in addGraphicsMenu.
constexpr const char* kGraphicCategories[] = {"no path", "Shapes",    "Controls", "Panes", "Animations",
                                               "Icons",   "Stickers", "Other",    "Stacks"};
// Taken from the array itself, so adding a name to the list above raises the count (nine names
// give 9) with no second place to edit.
constexpr std::int32_t kGraphicCategoryCount = sizeof kGraphicCategories / sizeof kGraphicCategories[0];

// A copy of `title` in a block of the tagged allocator: at most 63 bytes, cut before a
// character that would not fit whole. Null when the block cannot be had.
char* copyTitle(const char* title)
{
    // A failed allocation gives null, and both callers then add no entry and return 0.
    auto* block = static_cast<char*>(GS_MemoryRecord::tryAllocate(kTitleBlock, __FILE__, __LINE__));
    if (block == nullptr) return nullptr;
    // strnlen stops at 64 bytes, so a long title is never read further than the block could hold;
    // a null title becomes an empty string.
    std::size_t length = title != nullptr ? strnlen(title, kTitleBlock) : 0;
    // A length of 64 means the title has at least 64 bytes. It is cut to 63, then stepped back
    // while the first byte left out is a UTF-8 continuation byte (10xxxxxx). For example, a
    // two-byte character at bytes 62 and 63 moves the cut to 62, and the character is dropped
    // whole.
    if (length >= kTitleBlock) {
        length = kTitleBlock - 1;
        while (length > 0 && (static_cast<unsigned char>(title[length]) & 0xC0) == 0x80) --length;
    }
    if (length > 0) std::memcpy(block, title, length);
    block[length] = '\0';
    return block;
}

// A menu number the entry flags can hold; others are refused with a log line.
bool validMenuNumber(std::int32_t menu, const char* operation)
{
    // The accepted range is 0 to kMaxSubMenus inclusive. The number is ORed into the entry's
    // flags, so a larger or negative one would spill into the flag bits.
    if (menu >= 0 && menu <= GS_ViewMan::kMaxSubMenus) return true;
    GS_STD::printf("GS_ViewMan::%s() refused menu number %d", operation, menu);
    return false;
}

}  // namespace

// --- the menu model --------------------------------------------------------------------------------

namespace GS_Menu {

Action::Action(std::string title, Callback callback, GS_Graphic* icon)
    : Item(std::move(title), icon), callback(std::move(callback))
{
}

// On a matching id, a checkable action flips its checked flag and counts as handled even without a
// callback. Any other id is passed along the alternate chain.
bool Action::handleSelection(GS_MenuItemId chosen)
{
    if (chosen != id) return alternate != nullptr && alternate->handleSelection(chosen);
    if ((flags & kCheckableFlag) != 0) flags ^= kCheckedFlag;
    if (callback) callback();
    return true;
}

Action* Action::findItem(GS_MenuItemId chosen)
{
    if (chosen == id) return this;
    return alternate != nullptr ? alternate->findItem(chosen) : nullptr;
}

// Each action, and its alternate right after it, takes the next counter value as its id under the
// base's command. The ids that handleSelection later compares with are therefore those handed out
// in this order.
void Action::addToViewMan(GS_ViewMan* viewMan, std::int32_t menu, GS_MenuItemId baseId, std::int32_t& counter)
{
    id = GS_MenuItemId::of(counter, baseId.command());
    ++counter;
    viewMan->addMenuItem(menu, id, title.c_str(), icon, flags, nullptr);
    if (alternate != nullptr) alternate->addToViewMan(viewMan, menu, baseId, counter);
}

// Replaces any earlier alternate. The two flag lines make this action only the holder of an
// alternate and the new one only an alternate, whatever flags either had before.
Action* Action::setAlternate(std::string altTitle, Callback altCallback, GS_Graphic* altIcon)
{
    alternate = std::make_unique<Action>(std::move(altTitle), std::move(altCallback), altIcon);
    flags = (flags | kHasAlternateFlag) & ~kAlternateFlag;
    alternate->flags = (alternate->flags | kAlternateFlag) & ~kHasAlternateFlag;
    return alternate.get();
}

void Separator::addToViewMan(GS_ViewMan* viewMan, std::int32_t menu, GS_MenuItemId, std::int32_t&)
{
    // Separators get an empty id and may be dropped by addMenuItem when one directly follows
    // another or opens the menu.
    viewMan->addMenuItem(menu, GS_MenuItemId{}, "-", nullptr, kSeparatorFlag, nullptr);
}

bool Menu::handleSelection(GS_MenuItemId chosen)
{
    // Items are asked in order, and the first to claim the id ends the search.
    for (auto& item : items)
        if (item->handleSelection(chosen)) return true;
    return false;
}

Action* Menu::findItem(GS_MenuItemId chosen)
{
    for (auto& item : items)
        if (Action* found = item->findItem(chosen)) return found;
    return nullptr;
}

void Menu::addToViewMan(GS_ViewMan* viewMan, std::int32_t menu, GS_MenuItemId baseId, std::int32_t& counter)
{
    // The submenu's title is copied, and its items go into the number it returns. They use the
    // same counter, so ids stay distinct across nested menus.
    const std::int32_t own = viewMan->addSubMenu(menu, title.c_str(), icon, true);
    for (auto& item : items) item->addToViewMan(viewMan, own, baseId, counter);
}

Action* Menu::addAction(std::string actionTitle, Action::Callback callback, GS_Graphic* actionIcon)
{
    items.push_back(std::make_unique<Action>(std::move(actionTitle), std::move(callback), actionIcon));
    // The returned pointer is owned by `items` and stays valid only as long as this menu holds the
    // action.
    return static_cast<Action*>(items.back().get());
}

Action* Menu::addActionCopy(const std::string& actionTitle, const Action::Callback& callback, GS_Graphic* actionIcon)
{
    return addAction(actionTitle, callback, actionIcon);
}

Menu* Menu::addSubMenu(std::string menuTitle, GS_Graphic* menuIcon)
{
    items.push_back(std::make_unique<Menu>(std::move(menuTitle), menuIcon, owner));
    return static_cast<Menu*>(items.back().get());
}

Menu* Menu::addMenu(Menu& menu)
{
    // Takes the items out of `menu`, leaving it with its title and no items; the new submenu
    // copies the title, icon and owner.
    auto sub = std::make_unique<Menu>(menu.title, menu.icon, menu.owner);
    sub->items = std::move(menu.items);
    menu.items.clear();
    items.push_back(std::move(sub));
    return static_cast<Menu*>(items.back().get());
}

}  // namespace GS_Menu

// --- the table -------------------------------------------------------------------------------------

void GS_ViewMan::beginMenu(GS_ViewControl* control, vec2* position, std::int32_t menuValue)
{
    // A menu the platform layer never ended would keep its copied titles and model.
    if (menuOpen || heldMenuModel != nullptr) endMenu();
    menuControl = control;
    menuPosition = position != nullptr ? *position : vec2{};
    // Entry 0 is the main menu and carries menuValue as its id. Counting then restarts, so added
    // entries begin at index 1.
    menuItems[0] = GS_MenuItem{"MainMenu", GS_Menu::kSubMenuFlag, GS_MenuItemId::fromWord(menuValue), nullptr, nullptr};
    menuItemCount = 0;
    subMenuCount = 0;
    // Starting as if after a separator drops a separator that would open the menu.
    lastWasSeparator = true;
    menuOpen = true;
}

bool GS_ViewMan::isMenuOpen() { return menuOpen; }

std::int32_t GS_ViewMan::runMenu(std::int32_t, std::int32_t) { return 0; }

namespace {

// Raises the item count by one, or keeps it at the last entry with the warning.
std::int32_t nextEntry(std::int32_t& count)
{
    // Once the count is at the last index it stays there, and every further entry overwrites that
    // last slot.
    if (count >= GS_ViewMan::kMaxMenuItems - 1) {
        GS_STD::printf("WARNING: more than max MenuItems!\n");
        count = GS_ViewMan::kMaxMenuItems - 1;
    } else {
        ++count;
    }
    return count;
}

}  // namespace

std::int32_t GS_ViewMan::addMenuItem(std::int32_t menu, GS_MenuItemId id, const char* title, GS_Graphic* icon,
                                     std::uint32_t flags, void* userData)
{
    const bool separator = (flags & GS_Menu::kSeparatorFlag) != 0;
    // A separator directly after another, or first in the menu, adds nothing and returns 0.
    if (separator && lastWasSeparator) return 0;
    if (!validMenuNumber(menu, "addMenuItem")) return 0;
    const char* stored = title;
    if ((flags & GS_Menu::kCopiedTitleFlag) != 0) {
        stored = copyTitle(title);
        if (stored == nullptr) return 0;
    }
    // Set only after the checks above pass, so a refused entry does not change how the next
    // separator is judged.
    lastWasSeparator = separator;
    const std::int32_t index = nextEntry(menuItemCount);
    GS_MenuItem& entry = menuItems[index];
    // An overwritten last entry gives its copied title back first.
    if ((entry.flags & GS_Menu::kCopiedTitleFlag) != 0 && index == kMaxMenuItems - 1)
        GS_MemoryRecord::release(const_cast<char*>(entry.title), __FILE__, __LINE__);
    // The parent menu number goes into the low flag bits alongside the caller's flags.
    entry = GS_MenuItem{stored, flags | static_cast<std::uint32_t>(menu), id, userData, icon};
    return index;
}

// Returns the new submenu's number, not its entry index; callers pass that number as `menu` when
// adding the submenu's entries.
std::int32_t GS_ViewMan::addSubMenu(std::int32_t menu, const char* title, GS_Graphic* icon, bool copy)
{
    if (!validMenuNumber(menu, "addSubMenu")) return 0;
    const char* stored = title;
    std::uint32_t flags = static_cast<std::uint32_t>(menu) | GS_Menu::kSubMenuFlag;
    if (copy) {
        stored = copyTitle(title);
        if (stored == nullptr) return 0;
        flags |= GS_Menu::kCopiedTitleFlag;
    }
    const std::int32_t index = nextEntry(menuItemCount);
    // Past the limit the number stays at kMaxSubMenus, so later submenus share the last number.
    if (subMenuCount >= kMaxSubMenus) {
        GS_STD::printf("WARNING: more than max SubMenus!\n");
        subMenuCount = kMaxSubMenus;
    } else {
        ++subMenuCount;
    }
    GS_MenuItem& entry = menuItems[index];
    if ((entry.flags & GS_Menu::kCopiedTitleFlag) != 0 && index == kMaxMenuItems - 1)
        GS_MemoryRecord::release(const_cast<char*>(entry.title), __FILE__, __LINE__);
    entry = GS_MenuItem{stored, flags, GS_MenuItemId::fromWord(subMenuCount), nullptr, icon};
    return subMenuCount;
}

void GS_ViewMan::sortMenus() { GS_STD::printf("GS_ViewMan::sortMenus() is not yet ready to go (Cocoa menu Index bug)"); }

// Top-level items go into menu 0 with ids counted from 0. The items are then moved into a held
// copy, which replaces any earlier one, so that dispatchMenuCommand can reach their callbacks
// until endMenu. The caller's model is left empty.
void GS_ViewMan::addMenuModel(GS_Menu::Menu& model, std::int32_t extra)
{
    std::int32_t counter = 0;
    for (auto& item : model.items) item->addToViewMan(this, 0, GS_MenuItemId::of(0, GS_Menu::kModelCommand), counter);
    auto* held = new GS_Menu::Menu(model.title, model.icon, model.owner);
    held->items = std::move(model.items);
    model.items.clear();
    delete heldMenuModel;
    heldMenuModel = held;
    runMenu(0, extra);
}

void GS_ViewMan::openMenuModel(vec2* position, std::int32_t extra, GS_Menu::Menu& model)
{
    // No control is set, so for a model menu dispatchMenuCommand reports the choice as handled
    // even when no item took it.
    beginMenu(nullptr, position, 0);
    addMenuModel(model, extra);
}

bool GS_ViewMan::dispatchMenuCommand(GS_ViewControl* control, vec2* position, std::int32_t menuValue,
                                     std::int32_t index, GS_MenuItem* item)
{
    // The held model is asked first. An unclaimed choice still reaches the control when there is
    // one.
    if (heldMenuModel != nullptr) {
        const bool handled = item != nullptr && heldMenuModel->handleSelection(item->id);
        if (handled || control == nullptr) return true;
    }
    if (control == nullptr) return false;
    if (control->isInspected() && item != nullptr && (item->flags & GS_Menu::kSelectionFlag) != 0) {
        bool handled = false;
        // Every selected control gets the command, with no short circuit since the call comes
        // before `||`. The result is true if any of them handled it.
        for (GS_ViewControl* c = getSelection(); c != nullptr; c = c->getNextSelected())
            handled = c->handleMenuCommand(position, menuValue, index, item) || handled;
        return handled;
    }
    return control->handleMenuCommand(position, menuValue, index, item);
}

void GS_ViewMan::endMenu()
{
    // Entries 0 through menuItemCount are inclusive, bounded by the table size. Only copied titles
    // are given back, and those entries are blanked so a second endMenu cannot release them twice.
    for (std::int32_t i = 0; i <= menuItemCount && i < kMaxMenuItems; ++i) {
        GS_MenuItem& entry = menuItems[i];
        if ((entry.flags & GS_Menu::kCopiedTitleFlag) == 0) continue;
        GS_MemoryRecord::release(const_cast<char*>(entry.title), __FILE__, __LINE__);
        entry.title = nullptr;
        entry.flags = 0;
    }
    menuOpen = false;
    delete heldMenuModel;
    heldMenuModel = nullptr;
}

// --- graphics by category --------------------------------------------------------------------------

std::int32_t GS_ViewMan::getNumGraphicCategories() { return kGraphicCategoryCount; }

std::int32_t GS_ViewMan::indexOfGraphicCategory(const char* name)
{
    // A null or unknown name gives 0, the same as "no path" itself.
    if (name == nullptr) return 0;
    for (std::int32_t i = 0; i < kGraphicCategoryCount; ++i)
        if (std::strcmp(kGraphicCategories[i], name) == 0) return i;
    return 0;
}

const char* GS_ViewMan::getGraphicCategoryName(std::int32_t index)
{
    // An out-of-range index gives the "no path" name rather than failing.
    return index >= 0 && index < kGraphicCategoryCount ? kGraphicCategories[index] : kGraphicCategories[0];
}

void GS_ViewMan::addGraphicsMenu(std::int32_t menu, GS_MenuItemId id)
{
    // Submenus are added for categories 1 onwards, in list order.
    for (std::int32_t category = 1; category < kGraphicCategoryCount; ++category)
        addSubMenu(menu, kGraphicCategories[category], nullptr, false);
    for (GS_Tree* node = firstGraphic; node != nullptr; node = node->nextSibling) {
        auto* graphic = dynamic_cast<GS_Graphic*>(node);
        if (graphic == nullptr || !graphic->isEditable()) continue;
        // Each editable graphic goes under menu number `menu` plus its category, with the graphic
        // as user data. An out-of-range path index counts as category 0, which puts it in `menu`
        // itself.
        std::int32_t category = graphic->getPathIndex();
        if (category < 0 || category >= kGraphicCategoryCount) category = 0;
        // The graphic's first child serves as the icon when it is a graphic; otherwise the graphic
        // is its own icon.
        auto* icon = dynamic_cast<GS_Graphic*>(graphic->firstChild);
        addMenuItem(menu + category, id, graphic->getName(), icon != nullptr ? icon : graphic, 0, graphic);
    }
}

void GS_ViewMan::setImagePath(const std::filesystem::path&, std::int32_t) {}
