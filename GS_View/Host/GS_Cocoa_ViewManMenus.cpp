// Native menus: the view manager's flat menu table becomes a tree of native menus, shown
// modally; the chosen entry goes back through the host view's menu action to the dispatch.
#include "GS_View/Host/GS_Cocoa_ViewMan.h"

#include "GS_View/GS_CG_Graphic.h"
#include "GS_View/GS_Menu.h"
#include "GlimmersetFrame/GS_STD.h"
#include "platform/appkit/Menu.h"
#include "platform/appkit/Window.h"
#include "platform/graphics/Image.h"
#include "platform/runloop/RunLoop.h"

#include <cstdio>
#include <memory>

namespace ak = gs::plat::appkit;

namespace {

// The item with `tag` in `menu`, else the first in its submenus, depth first in item order.
ak::MenuItem* findByTag(const ak::Menu& menu, std::int64_t tag)
{
    if (ak::MenuItem* own = menu.itemWithTag(tag)) return own;
    for (const auto& item : menu.items()) {
        if (!item->hasSubmenu()) continue;
        if (ak::MenuItem* found = findByTag(*item->submenu(), tag)) return found;
    }
    return nullptr;
}

// Swaps the Option alternates of the shown menu while it is open: the menu's tracking loop
// runs the before-waiting observers, so the Option key is polled between events.
class OptionAlternatesDelegate final : public ak::MenuDelegate {
public:
    explicit OptionAlternatesDelegate(const GS_ViewMan& viewMan) : viewMan(viewMan) {}
    ~OptionAlternatesDelegate() override { stopObserving(); }

    void menuWillOpen(ak::Menu& menu) override
    {
        shownMenu = &menu;
        updateMenu();
        if (observer != nullptr) return;
        observer = std::make_unique<gs::plat::RunLoopObserver>(gs::plat::kRunLoopBeforeWaiting, true, 0,
                                                               &OptionAlternatesDelegate::poll, this);
        if (!gs::plat::RunLoop::current()->addObserver(observer.get())) observer.reset();
    }
    void menuDidClose(ak::Menu&) override { stopObserving(); }

    // Applies the Option state when it changed since it was last applied.
    void updateMenu()
    {
        const bool option = (ak::currentModifierFlags() & ak::kOptionKey) != 0;
        if (option == optionPressed || shownMenu == nullptr) return;
        optionPressed = option;
        const std::int32_t count = viewMan.getMenuItemCount();
        for (std::int32_t i = 0; i <= count && i < GS_ViewMan::kMaxMenuItems; ++i) {
            const std::uint32_t flags = viewMan.getMenuItem(i).flags;
            if ((flags & (GS_Menu::kAlternateFlag | GS_Menu::kHasAlternateFlag)) == 0) continue;
            ak::MenuItem* item = findByTag(*shownMenu, i);
            if (item == nullptr) continue;
            if (flags & GS_Menu::kAlternateFlag) item->setHidden(!option);
            if (flags & GS_Menu::kHasAlternateFlag) item->setHidden(option);
        }
        // Taking the last item out and back makes the open menu lay itself out anew.
        const std::int32_t last = shownMenu->numberOfItems() - 1;
        if (last >= 0) {
            std::shared_ptr<ak::MenuItem> item = shownMenu->items()[static_cast<std::size_t>(last)];
            shownMenu->removeItemAtIndex(last);
            shownMenu->addItem(std::move(item));
        }
    }

private:
    static void poll(gs::plat::RunLoopObserver*, std::uint32_t, void* info)
    {
        static_cast<OptionAlternatesDelegate*>(info)->updateMenu();
    }
    void stopObserving()
    {
        if (observer == nullptr) return;
        gs::plat::RunLoop::current()->removeObserver(observer.get());
        observer.reset();
    }

    const GS_ViewMan& viewMan;
    ak::Menu* shownMenu = nullptr;
    bool optionPressed = false;
    std::unique_ptr<gs::plat::RunLoopObserver> observer;
};

std::shared_ptr<ak::Menu> newMenu()
{
    auto menu = std::make_shared<ak::Menu>("");
    menu->setAutoenablesItems(false);
    return menu;
}

}  // namespace

ak::Menu* GS_Cocoa_ViewMan::nativeMenu(std::int32_t number) const
{
    if (number < 0 || number >= kNativeMenuSlots) return nullptr;
    return mMenus[static_cast<std::size_t>(number)].get();
}

std::int32_t GS_Cocoa_ViewMan::runMenu(std::int32_t positionIndex, std::int32_t)
{
    const ak::Event* event = mView != nullptr ? mView->getCurrentEvent() : nullptr;
    ak::View* view = mView != nullptr ? mView->hostNativeView() : nullptr;

    // Every slot starts empty, so an entry can only land in a menu this build made.
    mMenus.fill(nullptr);
    std::shared_ptr<ak::Menu> root = newMenu();
    mMenus[0] = root;
    const double p = root->font().pointSize;
    std::array<std::uint16_t, kNativeMenuSlots> inserted{};

    GS_CocoaHostView* host = mView;
    ak::MenuItem* positioningItem = nullptr;
    const std::int32_t count = getMenuItemCount();
    for (std::int32_t i = 1; i <= count && i < kMaxMenuItems; ++i) {
        const GS_MenuItem& entry = getMenuItem(i);
        const std::uint32_t number = entry.flags & GS_Menu::kMenuNumberMask;
        ak::Menu* menu = mMenus[number].get();
        if (menu == nullptr) {
            GS_STD::printf("GS_Cocoa_ViewMan::runMenu: entry %d names menu %u, which has no opening entry before it",
                           i, number);
            continue;
        }
        std::shared_ptr<ak::MenuItem> item;
        if (entry.flags & GS_Menu::kSeparatorFlag) {
            item = ak::MenuItem::separatorItem();
        } else {
            item = std::make_shared<ak::MenuItem>(
                entry.title != nullptr ? entry.title : "",
                [host](ak::MenuItem& sender) {
                    if (host != nullptr) host->parseMenu(static_cast<std::int32_t>(sender.tag()));
                },
                "");
            if (auto* graphic = dynamic_cast<GS_CG_Graphic*>(entry.icon)) {
                if (const gs::plat::graphics::Image* image = graphic->getCGImage()) {
                    // Not owned: the graphic outlives the menu, which lives only in this call.
                    item->setImage(std::shared_ptr<const gs::plat::graphics::Image>(std::shared_ptr<void>(), image),
                                   ak::Size{p, p});
                }
            }
            item->setTag(i);
            if (i == positionIndex) positioningItem = item.get();
        }
        menu->insertItemAtIndex(item, inserted[number]++);
        item->setEnabled((entry.flags & GS_Menu::kDisabledFlag) == 0);
        if (entry.flags & GS_Menu::kAlternateFlag) item->setHidden(true);
        if (entry.flags & GS_Menu::kCheckedFlag) item->setState(ak::kOnState);
        if ((entry.flags & GS_Menu::kSubMenuFlag) && !(entry.flags & GS_Menu::kSeparatorFlag)) {
            const std::int32_t opened = entry.id.value;
            if (opened < 0 || opened >= kNativeMenuSlots) {
                GS_STD::printf("GS_Cocoa_ViewMan::runMenu: entry %d opens menu %d, outside 0..255; shown as a plain entry",
                               i, opened);
            } else {
                std::shared_ptr<ak::Menu> submenu = newMenu();
                mMenus[static_cast<std::size_t>(opened)] = submenu;
                item->setSubmenu(std::move(submenu));
            }
        }
    }

    OptionAlternatesDelegate delegate(*this);
    root->setDelegate(&delegate);
    if (positioningItem != nullptr || event == nullptr) {
        // Given with the host's view (the same screen point), so that a window system that shows
        // this window's menus itself knows the menu is its own.
        if (view != nullptr && view->window() != nullptr) {
            const ak::Point inView = view->convertPointFromWindow(view->window()->convertPointFromScreen(ak::mouseLocation()));
            root->popUpPositioningItem(positioningItem, inView, view);
        } else {
            root->popUpPositioningItem(positioningItem, ak::mouseLocation(), nullptr);
        }
    } else {
        ak::Menu::popUpContextMenu(*root, *event, view);
    }
    root->setDelegate(nullptr);

    std::int32_t chosen = mView != nullptr ? mView->getMenuResult() : 0;
    if (chosen < 1 || chosen > count) chosen = 0;
    const bool handled = dispatchMenuCommand(getMenuControl(), getMenuPosition(), getMenuValue(), chosen,
                                             const_cast<GS_MenuItem*>(&getMenuItem(chosen)));
    if (chosen >= 1 && !handled) {
        GS_STD::printf("Control doesn't want to handle Menu :-(\n");
    }
    endMenu();
    mMenus.fill(nullptr);
    return 0;
}
