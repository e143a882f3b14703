#pragma once
// GS_ClientLink: the eight client slots that a palette or a range slider drives. A client is a
// control that also implements the owner's client interface and keeps a back pointer to the
// one owner it is attached to; only this link writes that pointer.
//
// Connecting takes a client out of every slot that holds it, detaches it from another owner,
// and puts it into the first free slot (a ninth client is ignored). Slots never shift. Clients
// are not owned: a client that goes away is let go by its own destructor (it disconnects
// itself), by message kControlGone from it, or by the view manager's observer list when a whole tree is
// torn down (`forget`, which never calls into the half-destroyed client).
//
// The same link writes one "client" PROPERTY record per client, reads them back by control
// name, and fills the owner's "... Clients" submenu by walking the control tree.
//
// THREADS: the editor's thread only.

#include "GS_View/GS_GuiObject.h"
#include "GS_View/GS_Menu.h"
#include "GS_View/GS_ViewControl.h"
#include "GS_View/GS_ViewMan.h"
#include "GlimmersetFrame/GS_CFormat.h"
#include "GlimmersetFrame/GS_STD.h"
#include "GlimmersetFrame/GS_ScriptRecord.h"

#include <cstdint>
#include <cstdio>
#include <cstring>

// The texts in which the two owners differ.
struct GS_ClientLinkTexts {
    const char* ownerTag;     // "Palette": "Palette %X", "Palette %X -> NULL"
    const char* notAClient;   // the line for a "client" record naming a control that is no client
    const char* subMenu;      // "Palette Clients"
    const char* menuMakerLine;  // "Palette_MenuMaker visitied %d controls, found %d Palettes"
};

// The low 32 bits of an object's address: how the link's log lines name an owner.
inline unsigned clientLinkIdentity(const void* object)
{
    return static_cast<unsigned>(reinterpret_cast<std::uintptr_t>(object));
}

template <class Owner, class Client>
class GS_ClientLink {
public:
    static constexpr std::int32_t kSlots = 8;
    // The kind of the submenu's items (a control offered), as in every edit menu.
    static constexpr std::int32_t kClientItem = GS_ViewControl::kOfferCommand;

    GS_ClientLink(Owner* owner, Owner* Client::*backPointer, const GS_ClientLinkTexts& texts)
        : owner(owner), back(backPointer), texts(texts)
    {
    }

    Client* client(std::int32_t slot) const { return slot >= 0 && slot < kSlots ? clients[slot] : nullptr; }
    GS_ViewControl* clientControl(std::int32_t slot) const
    {
        return slot >= 0 && slot < kSlots ? controls[slot] : nullptr;
    }

    bool isConnected(const Client* c) const
    {
        if (c == nullptr) return false;
        for (const Client* held : clients)
            if (held == c) return true;
        return false;
    }

    // Steps 1 to 7 of connecting; answers whether `c` now sits in a slot.
    bool connect(Client* c, bool on)
    {
        if (c == nullptr) return false;
        for (std::int32_t k = 0; k < kSlots; ++k)
            if (clients[k] == c) release(k);
        if (!on) return false;
        std::int32_t free = 0;
        while (free < kSlots && clients[free] != nullptr) ++free;
        if (free == kSlots) return false;
        GS_STD::printf("inConnect! %X", clientLinkIdentity(owner));
        if (Owner* other = c->*back; other != nullptr && other != owner) {
            GS_STD::printf("disconnecting");
            other->connectClient(c, false);
        }
        GS_STD::printf("%s %X", texts.ownerTag, clientLinkIdentity(c->*back));
        c->*back = owner;
        clients[free] = c;
        controls[free] = dynamic_cast<GS_ViewControl*>(c);
        return true;
    }

    // The owner goes: every client that points here is told.
    void detachAll()
    {
        for (std::int32_t k = 0; k < kSlots; ++k)
            if (clients[k] != nullptr) release(k);
    }

    // `gone` is being destroyed: its slots are emptied without reading through it. With
    // `announced` (message kControlGone: the control is disposed in the editor, and an undo may bring it
    // back) its back pointer is cleared too. Answers whether it held a slot.
    bool forget(const GS_Object* gone, bool announced)
    {
        bool held = false;
        for (std::int32_t k = 0; k < kSlots; ++k) {
            if (gone == nullptr || controls[k] == nullptr || static_cast<const GS_Object*>(controls[k]) != gone) continue;
            if (announced && clients[k]->*back == owner) clients[k]->*back = nullptr;
            clients[k] = nullptr;
            controls[k] = nullptr;
            held = true;
        }
        return held;
    }

    // One "client" record per slot whose client is a control, in slot order.
    void writeRecords(std::FILE* file, const char* ownerName) const
    {
        if (file == nullptr) return;
        for (std::int32_t k = 0; k < kSlots; ++k) {
            GS_ViewControl* control = controls[k];
            if (control == nullptr) continue;
            putScriptText(file, propertyRecord(ownerName, "client", k, control->getName()));
            GS_STD::printf("Name %d %s", k, control->getName());
        }
    }

    // A "client" record: true when taken (connected, or named a control that is no client);
    // false when no control has the name, so that the record goes on to the base.
    bool readRecord(GS_ViewMan* viewMan, const char* controlName)
    {
        GS_ViewControl* root = viewMan != nullptr ? viewMan->getRootControl() : nullptr;
        if (root == nullptr || controlName == nullptr) return false;
        auto* found = dynamic_cast<GS_ViewControl*>(findChildByName(root, controlName));
        if (found == nullptr) return false;
        if (auto* c = dynamic_cast<Client*>(found)) owner->connectClient(c, true);
        else GS_STD::printf("%s", texts.notAClient);
        return true;
    }

    // The owner's edit menu: the standard entries, then the "... Clients" submenu; with a
    // header the menu is begun and run here.
    bool buildEditMenu(GS_ViewMan* viewMan, vec2* where, bool withHeader) const
    {
        if (viewMan == nullptr) return false;
        if (withHeader) owner->beginEditMenu(where);
        owner->GS_ViewControl::buildEditMenu(where, false);
        addClientsMenu(viewMan);
        return withHeader ? viewMan->runMenu(0, 0) != 0 : true;
    }

    // The "... Clients" submenu: every client control of the tree, ticked when connected.
    void addClientsMenu(GS_ViewMan* viewMan) const
    {
        if (viewMan == nullptr) return;
        const std::int32_t menu = viewMan->addSubMenu(0, texts.subMenu, nullptr, false);
        std::int32_t visited = 0;
        std::int32_t found = 0;
        if (GS_ViewControl* root = viewMan->getRootControl()) {
            forEachViewControl(root, [&](GS_ViewControl* control) {
                ++visited;
                if ((control->getEditState() & GS_ViewControl::kDisposeBit) != 0) return;
                auto* c = dynamic_cast<Client*>(control);
                if (c == nullptr) return;
                ++found;
                const std::uint32_t flags = isConnected(c) ? GS_Menu::checkableFlags(true) : 0u;
                viewMan->addMenuItem(menu, GS_MenuItemId::of(0, kClientItem), control->getName(), nullptr, flags, control);
            });
        }
        GS_STD::printf(texts.menuMakerLine, visited, found);
    }

    // A chosen item of the submenu toggles its client's connection; false for other items.
    // The item's data is trusted only as a control found in the tree.
    bool clientMenuCommand(GS_ViewMan* viewMan, std::int32_t menuValue, const GS_MenuItem* item)
    {
        if (menuValue != kEditMenuValue || item == nullptr || item->id.command() != kClientItem) return false;
        GS_ViewControl* root = viewMan != nullptr ? viewMan->getRootControl() : nullptr;
        GS_ViewControl* offered = nullptr;
        if (root != nullptr && item->userData != nullptr)
            forEachViewControl(root, [&](GS_ViewControl* control) {
                if (control == item->userData) offered = control;
            });
        auto* c = dynamic_cast<Client*>(offered);
        if (c == nullptr) return false;
        owner->connectClient(c, !isConnected(c));
        return true;
    }

private:
    // Empties slot `k`, letting its client go when it points here.
    void release(std::int32_t k)
    {
        Client* c = clients[k];
        GS_STD::printf("disConnect!");
        if (c->*back == owner) {
            GS_STD::printf("%s %X -> NULL", texts.ownerTag, clientLinkIdentity(owner));
            c->*back = nullptr;
        }
        clients[k] = nullptr;
        controls[k] = nullptr;
    }

    Owner* owner;
    Owner* Client::*back;
    GS_ClientLinkTexts texts;
    Client* clients[kSlots] = {};
    GS_ViewControl* controls[kSlots] = {};
};
