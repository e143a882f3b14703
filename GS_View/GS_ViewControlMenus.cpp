// A control's menus: the edit menu of the GUI editor with the offers other objects add to it,
// the commands of the edit menu and of parameter context menus, renaming, and the filling of
// the editor's inspector.
#include "GS_View/GS_Colour.h"
#include "GS_View/GS_ControlsRegistrar.h"
#include "GS_View/GS_Graphic.h"
#include "GS_View/GS_InspectorRow.h"
#include "GlimmersetFrame/GS_Messages.h"
#include "GS_View/GS_UndoRecords.h"
#include "GS_View/GS_ValueToString.h"
#include "GS_View/GS_ViewControl.h"
#include "GS_View/GS_ViewMan.h"
#include "GS_View/GS_View_Interface.h"
#include "GlimmersetFrame/GS_AudioObject.h"
#include "GlimmersetFrame/GS_Parameter.h"
#include "GlimmersetFrame/GS_STD.h"

#include <cstdio>
#include <cstring>

// The control whose rename input is open, if any. There is one for all controls, so a second
// rename takes over from the first.
GS_ViewControl* GS_ViewControl::renamingControl = nullptr;
// The name before the rename, put back when the new name is refused.
char GS_ViewControl::renamingOldName[32] = {};

namespace {

constexpr std::uint32_t kCheckable = 0x20000;
// kChecked is kCheckable plus kCheckedBit, so a checked item stays checkable.
constexpr std::uint32_t kChecked = 0x60000;
constexpr std::uint32_t kCheckedBit = 0x40000;
constexpr std::uint32_t kSeparator = 0x80000;
// Parameters with this flag never appear in the port menus.
constexpr std::uint32_t kHiddenParameter = 0x10000000;
// While this edit-state bit is set, the "locked" item is left out of the edit menu.
constexpr std::uint32_t kLockHiddenBit = 0x40000;
// Inspector rows are shown or hidden by setting their layer mask to one of these two values.
constexpr std::uint32_t kRowShown = 1;
constexpr std::uint32_t kRowHidden = 4;
// Each inspector row, and each step between a cloned row and the one it copies, is 20 units high.
constexpr float kRowHeight = 20;

// The module chosen with "Select Module", and the title of the "Module: %s" item.
std::int32_t editModuleIndex = 0;
// Holds the "Module: %s" item's text beyond addParametersItems; the prefix takes 8 of the 48
// bytes.
char moduleTitle[48] = {};

void addSeparator(GS_ViewMan& viewMan, std::int32_t menu)
{
    // Separators carry an empty item id and kSeparator as their flags.
    viewMan.addMenuItem(menu, GS_MenuItemId{}, "-", nullptr, kSeparator, nullptr);
}

const char* moduleName(GS_View_Interface* editor, std::int32_t k)
{
    const GS_parameterModuleInfo* info = editor != nullptr ? editor->getModuleInfo(k) : nullptr;
    // A module without info gets an empty name.
    return info != nullptr ? info->displayName : "";
}

const char* layerTitle(std::int32_t i)
{
    // Built once, on first use, as "Layer 1" to "Layer 32"; i must lie from 0 to 31.
    static char titles[32][12] = {};
    if (titles[0][0] == '\0')
        for (std::int32_t k = 0; k < 32; ++k) GS_STD::sprintf(titles[k], "Layer %d", k + 1);
    return titles[i];
}

const char* portName(GS_ViewControl& control, std::int32_t i)
{
    const GS_ViewControl_PortDescriptor* port = control.getPortDescriptor(i);
    // A port without a descriptor gets an empty name.
    return port != nullptr ? port->name : "";
}

// Whether port `port` takes parameters of `record`'s kind word.
bool portAccepts(const GS_ViewControl_PortDescriptor* port, const GS_parameter* record)
{
    if (port == nullptr || record == nullptr) return false;
    // The record's type word must equal one of the port's types exactly.
    for (std::int32_t t = 0; t < port->numTypes; ++t)
        if (port->types[t] == record->type) return true;
    return false;
}

// One item per parameter of `module` (every module when negative) that `port` of `control`
// accepts and that is not hidden; into `menu`, or into firstModuleMenu + the parameter's module.
void addPortParameterItems(GS_ViewMan& viewMan, GS_ViewControl& control, std::int32_t port, std::int32_t module,
                           std::int32_t menu, bool byModule)
{
    GS_View_Interface* editor = viewMan.getEditorInterface();
    const GS_ViewControl_PortInstance* instance = control.getPortInstance(port);
    // Without an editor, or without a port instance, no items are added.
    if (editor == nullptr || instance == nullptr) return;
    const std::int32_t n = editor->getNumParameters();
    const std::int32_t m = editor->getNumModules();
    for (std::int32_t j = 0; j < n; ++j) {
        GS_parameter* record = editor->getParamInfo(j, false);
        if (record == nullptr || (record->flags & kHiddenParameter) != 0) continue;
        if (!portAccepts(instance->descriptor, record)) continue;
        if (module >= 0 && record->moduleID != module) continue;
        // In module mode, a parameter whose module number is out of range has no submenu and is
        // left out.
        if (byModule && (record->moduleID < 0 || record->moduleID >= m)) continue;
        // Example: a port submenu 7 with module submenus 8, 9 and 10 puts a parameter of module 2
        // into 7 + 1 + 2 = 10.
        const std::int32_t target = byModule ? menu + 1 + record->moduleID : menu;
        // The item is checked when the port is already bound to this record. The record goes along
        // as the item's data for kConnectPortCommand.
        viewMan.addMenuItem(target, GS_MenuItemId::of(port, GS_ViewControl::kConnectPortCommand), record->longName,
                            nullptr, instance->ParamInfo == record ? kChecked : kCheckable, record);
    }
}

void addCreateControlItems(GS_ViewMan& viewMan)
{
    GS_View_Interface* editor = viewMan.getEditorInterface();
    const std::int32_t m = editor != nullptr ? editor->getNumModules() : 0;
    const std::int32_t create = viewMan.addSubMenu(0, "create control", nullptr, false);
    bool any = false;
    // One item for each registered control type, with the type record as data for
    // kCreateControlCommand.
    for (GS_ControlTypeRecord* type = viewMan.getControlTypeList(); type != nullptr; type = type->next) {
        viewMan.addMenuItem(create, GS_MenuItemId::of(0, GS_ViewControl::kCreateControlCommand), type->name, nullptr, 0,
                            type);
        any = true;
    }
    // The separator appears only when at least one control type exists.
    if (any) addSeparator(viewMan, create);
    const std::int32_t module = viewMan.addSubMenu(create, "module", nullptr, false);
    for (std::int32_t k = 0; k < m; ++k)
        viewMan.addMenuItem(module, GS_MenuItemId::of(k, GS_ViewControl::kParameterControlsCommand),
                            moduleName(editor, k), nullptr, 0, nullptr);
    addSeparator(viewMan, create);
    const std::int32_t reassign = viewMan.addSubMenu(create, "reassign children", nullptr, false);
    // Each item's argument is the module number that kReassignCommand hands to reassignParameters.
    for (std::int32_t k = 0; k < m; ++k)
        viewMan.addMenuItem(reassign, GS_MenuItemId::of(k, GS_ViewControl::kReassignCommand), moduleName(editor, k),
                            nullptr, 0, nullptr);
}

void addParametersItems(GS_ViewMan& viewMan, GS_ViewControl& control)
{
    GS_View_Interface* editor = viewMan.getEditorInterface();
    const std::int32_t ports = control.getNumPorts();
    const std::int32_t m = editor != nullptr ? editor->getNumModules() : 0;
    const std::int32_t parameters = viewMan.addSubMenu(0, "Parameters", nullptr, false);
    // More than 100 port-and-module pairs switch the menu to one module at a time. For example, 12
    // modules by 9 ports gives 108, so only the chosen module's parameters are listed, plus a
    // "Select Module" submenu. The product is taken in 64 bits so it cannot overflow.
    if (static_cast<std::int64_t>(m) * ports > 100) {
        std::int32_t u = GS_ViewControl::getEditModuleIndex();
        // A stored choice outside 0..m-1 falls back to module 0, and that is stored.
        if (u < 0 || u >= m) {
            u = 0;
            GS_ViewControl::setEditModuleIndex(0);
        }
        GS_STD::sprintf(moduleTitle, "Module: %s", moduleName(editor, u));
        // The title item carries an empty id, so it names a command of its own to nobody.
        viewMan.addMenuItem(parameters, GS_MenuItemId{}, moduleTitle, nullptr, 0, nullptr);
        for (std::int32_t i = 0; i < ports; ++i) {
            const std::int32_t portMenu = viewMan.addSubMenu(parameters, portName(control, i), nullptr, false);
            addPortParameterItems(viewMan, control, i, u, portMenu, false);
        }
        const std::int32_t select = viewMan.addSubMenu(parameters, "Select Module", nullptr, false);
        for (std::int32_t k = 0; k < m; ++k)
            viewMan.addMenuItem(select, GS_MenuItemId::of(k, GS_ViewControl::kEditModuleCommand), moduleName(editor, k),
                                nullptr, k == u ? kChecked : kCheckable, nullptr);
        return;
    }
    for (std::int32_t i = 0; i < ports; ++i) {
        // The module submenus follow their port's submenu in creation order: port + 1 + k.
        const std::int32_t portMenu = viewMan.addSubMenu(parameters, portName(control, i), nullptr, false);
        // Every module gets a submenu, even one that ends up with no items.
        for (std::int32_t k = 0; k < m; ++k) viewMan.addSubMenu(portMenu, moduleName(editor, k), nullptr, false);
        addPortParameterItems(viewMan, control, i, -1, portMenu, true);
    }
}

void addListenerItems(GS_ViewMan& viewMan, GS_ViewControl& control)
{
    const std::int32_t listeners = viewMan.addSubMenu(0, "Listeners", nullptr, false);
    for (std::int32_t i = 0; i < control.getNumListeners(); ++i) {
        const GS_ViewControl_PortDescriptor* slot = control.getListenerName(i);
        std::int32_t slotMenu = viewMan.addSubMenu(listeners, slot != nullptr ? slot->name : "", nullptr, false);
        // The slot index goes as the argument and a pointer to the menu number as the data.
        // receiveMenuMessage reads them at kListenerPortOffer and adds the matching ports beneath.
        control.sendToHost(GS_GuiObject::kControlBit, GS_Message::kListenerPortOffer, i, &slotMenu);
    }
}

void addGraphicItems(GS_ViewMan& viewMan, GS_ViewControl& control)
{
    const std::int32_t graphics = viewMan.addSubMenu(0, "Graphics", nullptr, false);
    for (std::int32_t i = 0; i < control.getNumGraphics(); ++i) {
        const char* slotName = control.getGraphicSlotName(i);
        const std::int32_t slotMenu = viewMan.addSubMenu(graphics, slotName != nullptr ? slotName : "", nullptr, false);
        viewMan.addMenuItem(slotMenu, GS_MenuItemId::of(i, GS_ViewControl::kSetGraphicCommand), "none", nullptr, 0,
                            nullptr);
        viewMan.addGraphicsMenu(slotMenu, GS_MenuItemId::of(i, GS_ViewControl::kSetGraphicCommand));
    }
}

void addColourItems(GS_ViewMan& viewMan, GS_ViewControl& control)
{
    const std::int32_t colours = viewMan.addSubMenu(0, "Colours", nullptr, false);
    for (std::int32_t i = 0; i < control.getNumColours(); ++i) {
        const char* slotName = control.getColourSlotName(i);
        const std::int32_t slotMenu = viewMan.addSubMenu(colours, slotName != nullptr ? slotName : "", nullptr, false);
        // These two submenus are made right after slotMenu, so they are slotMenu + 1 and slotMenu
        // + 2. receiveMenuMessage files colours into them by those offsets.
        viewMan.addSubMenu(slotMenu, "standard", nullptr, false);
        viewMan.addSubMenu(slotMenu, "default", nullptr, false);
        viewMan.addMenuItem(slotMenu, GS_MenuItemId::of(i, GS_ViewControl::kSetColourCommand), "none", nullptr, 0,
                            nullptr);
        // Every colour answers with the offer message and this record.
        std::int32_t offer[3] = {slotMenu, messageNumber(GS_Message::kColourMenuOffer), i};
        // Sent to objects under kColourBit as an answer request naming kColourMenuOffer, with the
        // record as data.
        control.sendToHost(GS_GuiObject::kColourBit, GS_Message::kAnswerRequest, messageNumber(GS_Message::kColourMenuOffer),
                           offer);
    }
}

void addLayerItems(GS_ViewMan& viewMan, GS_ViewControl& control)
{
    // Layer names come from the parent when it is a control; otherwise, and for each unnamed
    // layer, the item reads "Layer n".
    auto* parent = dynamic_cast<GS_ViewControl*>(control.parent);
    const std::int32_t layerMask = viewMan.addSubMenu(0, "LayerMask", nullptr, false);
    const std::uint32_t mask = control.getLayerMask();
    for (std::int32_t i = 0; i < 32; ++i) {
        const char* title = parent != nullptr ? parent->getLayerName(i) : nullptr;
        // Item i toggles layer bit i and is checked when that bit is in the mask.
        viewMan.addMenuItem(layerMask, GS_MenuItemId::of(i, GS_ViewControl::kLayerMaskCommand),
                            title != nullptr ? title : layerTitle(i), nullptr,
                            (mask & (1u << i)) != 0 ? kChecked : kCheckable, nullptr);
    }
    addSeparator(viewMan, layerMask);
    // Argument 32, one past the last bit, selects all layers in handleMenuCommand.
    viewMan.addMenuItem(layerMask, GS_MenuItemId::of(32, GS_ViewControl::kLayerMaskCommand), "all layers", nullptr, 0,
                        nullptr);
    // The "Layers" section appears only for a control that has layers of its own.
    if (control.getNumLayers() <= 0) return;
    addSeparator(viewMan, 0);
    const std::int32_t layers = viewMan.addSubMenu(0, "Layers", nullptr, false);
    viewMan.addMenuItem(layers, GS_MenuItemId::of(0, GS_ViewControl::kAddLayerCommand), "Create New", nullptr, 0,
                        nullptr);
    addSeparator(viewMan, layers);
    for (std::int32_t j = 0; j < control.getNumLayers(); ++j) {
        const char* name = control.getLayerName(j);
        viewMan.addMenuItem(layers, GS_MenuItemId::of(j, GS_ViewControl::kSetLayerCommand), name != nullptr ? name : "",
                            nullptr, 0, nullptr);
    }
}

void addArrangeItems(GS_ViewMan& viewMan, GS_ViewControl& control)
{
    std::int32_t fitMenu = -1;
    for (std::int32_t i = 0; i < control.getNumGraphics(); ++i) {
        GS_Graphic* graphic = control.getGraphic(i);
        if (graphic == nullptr) continue;
        // The "size to fit" submenu is made at the first graphic found, so a control without
        // graphics gets none.
        if (fitMenu < 0) fitMenu = viewMan.addSubMenu(0, "size to fit", nullptr, false);
        viewMan.addMenuItem(fitMenu, GS_MenuItemId::of(0, GS_ViewControl::kSizeToFitCommand), graphic->getName(),
                            nullptr, 0, graphic);
    }
    addSeparator(viewMan, 0);
    viewMan.addMenuItem(0, GS_MenuItemId::of(0, GS_ViewControl::kRestackCommand), "bring to front", nullptr, 0,
                        nullptr);
    viewMan.addMenuItem(0, GS_MenuItemId::of(1, GS_ViewControl::kRestackCommand), "send to back", nullptr, 0, nullptr);
    const std::uint32_t state = control.getEditState();
    if ((state & kLockHiddenBit) == 0) {
        const bool locked = (state & GS_ViewControl::kLockedBit) != 0;
        viewMan.addMenuItem(0, GS_MenuItemId::of(0, GS_ViewControl::kLockControlCommand), "locked", nullptr,
                            locked ? kChecked : kCheckable, nullptr);
    }
    viewMan.addMenuItem(0, GS_MenuItemId::of(0, GS_ViewControl::kRenameControlCommand), "Rename Control", nullptr, 0,
                        nullptr);
    // "Select Children" appears only when the control has a child.
    if (control.firstChild != nullptr)
        viewMan.addMenuItem(0, GS_MenuItemId::of(0, GS_ViewControl::kSelectChildrenCommand), "Select Children", nullptr,
                            0, nullptr);
}

}  // namespace

// Moves control within its parent's list of siblings: toBack puts it first, otherwise it goes
// last. A control already at that end, or one without a parent, is left alone.
void restackControl(GS_ViewControl& control, bool toBack)
{
    GS_Tree* parent = control.parent;
    if (parent == nullptr) return;
    GS_Tree* node = &control;
    // This check also means the parent still has another child after the unlink, which the
    // relinking below relies on.
    if (toBack ? node->previousSibling == nullptr : node->nextSibling == nullptr) return;
    // Unlink.
    if (node->previousSibling != nullptr) node->previousSibling->nextSibling = node->nextSibling;
    else parent->firstChild = node->nextSibling;
    if (node->nextSibling != nullptr) node->nextSibling->previousSibling = node->previousSibling;
    if (toBack) {
        node->previousSibling = nullptr;
        node->nextSibling = parent->firstChild;
        parent->firstChild->previousSibling = node;
        parent->firstChild = node;
    } else {
        GS_Tree* last = parent->firstChild;
        while (last->nextSibling != nullptr) last = last->nextSibling;
        last->nextSibling = node;
        node->previousSibling = last;
        node->nextSibling = nullptr;
    }
}

// The chosen module is shared by the Parameters menu of every control.
std::int32_t GS_ViewControl::getEditModuleIndex() { return editModuleIndex; }
void GS_ViewControl::setEditModuleIndex(std::int32_t index) { editModuleIndex = index; }
bool GS_ViewControl::isInspected() { return (editState & kSelectedBit) != 0; }

void GS_ViewControl::beginEditMenu(vec2* where)
{
    if (viewMan == nullptr) return;
    // kEditMenuValue marks the menu, so handleMenuCommand treats its items as edit-menu commands.
    viewMan->beginMenu(this, where, kEditMenuValue);
    // The header item names the control and carries an empty id.
    viewMan->addMenuItem(0, GS_MenuItemId{}, getName(), nullptr, 0, nullptr);
}

bool GS_ViewControl::buildEditMenu(vec2* where, bool withHeader)
{
    if (viewMan == nullptr) return false;
    GS_ViewMan& menu = *viewMan;
    // Without a header, the items go into a menu the caller has begun, and nothing is run here.
    if (withHeader) beginEditMenu(where);
    // The menu gets items only while the GUI editor is visible; otherwise it holds just the
    // header.
    if (menu.isEditorVisible()) {
        if (isContainer()) addCreateControlItems(menu);
        if (getNumPorts() > 0) addParametersItems(menu, *this);
        if (getNumListeners() > 0) addListenerItems(menu, *this);
        if (getNumGraphics() > 0) addGraphicItems(menu, *this);
        if (getNumColours() > 0) addColourItems(menu, *this);
        addLayerItems(menu, *this);
        addArrangeItems(menu, *this);
    }
    // With a header the menu runs at once, and the answer is whether runMenu returned nonzero;
    // without a header the answer is true.
    return withHeader ? menu.runMenu(0, 0) != 0 : true;
}

// --- offers from other objects ---------------------------------------------------------------------

void GS_ViewControl::beginRename()
{
    // Copies the whole 32-byte buffer so the old name can be put back.
    std::memcpy(renamingOldName, name.text, sizeof renamingOldName);
    renamingControl = this;
    // The name buffer goes along as the input's user data too: message kTextInputEnded hands back the user
    // data, and that is how the control knows the closed input was its rename.
    if (viewMan != nullptr) viewMan->openTextInput(this, 32, name.text, name.text, false);
}

void GS_ViewControl::receiveMenuMessage(GS_Object* sender, GS_Message message, std::int32_t argument, void* data)
{
    if (viewMan == nullptr) return;
    const bool disposed = (editState & kDisposeBit) != 0;
    switch (message) {
    case GS_Message::kOfferLayeredPanes:
    case GS_Message::kOfferPanes:
        // Panes are offered only by containers; layered panes need at least two layers. The item
        // is checked when data is this control.
        if (disposed || !isContainer() || (message == GS_Message::kOfferLayeredPanes && getNumLayers() < 2)) return;
        viewMan->addMenuItem(argument, GS_MenuItemId::of(0, kOfferCommand), getName(), nullptr,
                             data == this ? kChecked : 0, this);
        return;
    case GS_Message::kControlTypeMenuOffer: {
        if (disposed || data == nullptr) return;
        const char* typeName = static_cast<const char*>(data);
        // data holds a type name that ends within its first 32 bytes, followed by the current
        // control's pointer; a name filling all 32 bytes is refused.
        if (strnlen(typeName, 32) == 32 || !isOfType(typeName)) return;
        GS_ViewControl* current = nullptr;
        // The pointer is copied out byte by byte, because it sits at an offset of 32 bytes into a
        // character buffer.
        std::memcpy(&current, static_cast<const char*>(data) + 32, sizeof current);
        viewMan->addMenuItem(argument, GS_MenuItemId::of(0, kOfferCommand), getName(), nullptr,
                             current == this ? kChecked : 0, this);
        return;
    }
    case GS_Message::kColourMenuOffer: {
        auto* colour = dynamic_cast<GS_Colour*>(sender);
        if (colour == nullptr || data == nullptr) return;
        std::int32_t offer[3];
        std::memcpy(offer, data, sizeof offer);
        const std::int32_t slot = offer[2];
        std::int32_t target = offer[0];
        // A colour not written to the script goes to "standard" (offer[0] + 1), and one whose name
        // starts with "default" goes to "default" (+2). Every other colour goes straight into the
        // slot menu.
        if (!colour->isWrittenToScript()) target = offer[0] + 1;
        else if (std::strncmp(colour->getName(), "default", 7) == 0) target = offer[0] + 2;
        viewMan->addMenuItem(target, GS_MenuItemId::of(slot, kSetColourCommand), colour->getName(), nullptr,
                             getColour(slot) == colour ? kChecked : kCheckable, colour);
        return;
    }
    case GS_Message::kListenerPortOffer: {
        auto* source = dynamic_cast<GS_ViewControl*>(sender);
        // Only controls whose names start with '_' offer their ports to listeners.
        if (source == nullptr || data == nullptr || disposed || name.text[0] != '_') return;
        GS_STD::printf("potential PortProvider: %s", getName());
        const GS_ViewControl_PortDescriptor* slot = source->getListenerName(argument);
        if (slot == nullptr) return;
        std::int32_t parentMenu;
        std::memcpy(&parentMenu, data, sizeof parentMenu);
        std::int32_t ownMenu = -1;
        for (std::int32_t p = 0; p < numPorts; ++p) {
            GS_STD::printf("testing for Port %d", p);
            const GS_ViewControl_PortDescriptor* port = ports[p].descriptor;
            bool match = false;
            // A port matches when any of its types equals any of the listener slot's types.
            for (std::int32_t l = 0; l < slot->numTypes && !match; ++l) {
                GS_STD::printf("testing for ListenerParamType %d, being %d", p, slot->types[l]);
                for (std::int32_t k = 0; port != nullptr && k < port->numTypes && !match; ++k) {
                    GS_STD::printf("testing for ProviderParamType %d which is %d", p, port->types[k]);
                    if (port->types[k] == slot->types[l]) match = true;
                    else GS_STD::printf("fail");
                }
            }
            if (!match) continue;
            GS_STD::printf("found...");
            // The control's own submenu is made at its first matching port, so a control with no
            // match adds nothing.
            if (ownMenu < 0) ownMenu = viewMan->addSubMenu(parentMenu, getName(), nullptr, false);
            // The item's data is the port instance, which kSetListenerCommand passes to
            // setListener together with the slot index.
            viewMan->addMenuItem(ownMenu, GS_MenuItemId::of(argument, kSetListenerCommand), port->name, nullptr, 0,
                                 &ports[p]);
        }
        return;
    }
    case GS_Message::kTextInputEnded: {
        // The end of the input is taken only by the control that opened the rename, only while it
        // is in edit mode, and only for its own name buffer.
        if (renamingControl != this || data != name.text || (editState & kEditModeBit) == 0) return;
        renamingControl = nullptr;
        const FixedString32 edited(name.text);
        // An unchanged name needs nothing more.
        if (std::strcmp(edited.c_str(), renamingOldName) == 0) return;
        // Names shorter than three characters are refused, and the old name comes back.
        if (std::strlen(edited.c_str()) > 2) {
            setName("###");  // so that the search below does not find this control itself
            // A name that another control already has is refused; the search runs from the view
            // manager's root.
            if (findChildByName(viewMan->getRootControl(), edited.c_str()) != nullptr) {
                GS_STD::printf("A Control called %s already exists!\n", edited.c_str());
                setName(renamingOldName);
            } else {
                setName(edited.c_str());
            }
            invalidate();
        } else {
            setName(renamingOldName);
        }
        return;
    }
    default: return;
    }
}

// --- commands --------------------------------------------------------------------------------------


bool GS_ViewControl::handleMenuCommand(vec2* where, std::int32_t menuValue, std::int32_t index, GS_MenuItem* item)
{
    // Index 0 is answered as handled without looking at the item.
    if (index == 0) return true;
    if (item == nullptr || viewMan == nullptr) return false;
    const std::int32_t code = item->id.command();
    const std::int32_t arg = item->id.argument();
    GS_View_Interface* editor = viewMan->getEditorInterface();
    if (menuValue == kEditMenuValue) {
        switch (code) {
        case kCreateControlCommand: {
            auto* type = static_cast<GS_ControlTypeRecord*>(item->userData);
            if (type == nullptr || type->factory == nullptr) return true;
            const vec2 point = where != nullptr ? *where : vec2{};
            // The child's rect is the click point taken relative to this control's origin, with
            // the type's default size: a click at 130/80 on a control at 100/50 gives 30/30.
            GS_Rect rect{point.x - bounds.x, point.y - bounds.y, type->defaultWidth, type->defaultHeight};
            GS_ViewControl* child = type->factory(viewMan, &rect);
            if (child == nullptr) return true;
            addChildControl(child, GS_ViewControl::kAllLayers, true);
            child->setEditMode(true);
            child->setVisible(true, GS_ViewControl::kAllLayers, true);
            child->invalidate();
            // A name label is made only when the type sets any bit under 0x3F00 in its label
            // flags; those bits are passed on.
            if ((type->labelFlags & 0x3F00u) != 0) child->createNameLabel(static_cast<std::uint32_t>(type->labelFlags & 0x3F00u));
            return true;
        }
        case kRenameControlCommand:
            beginRename();
            return true;
        case kParameterControlsCommand: viewMan->createParameterControls(this, arg); return true;
        case kSetGraphicCommand: setGraphic(static_cast<GS_Graphic*>(item->userData), arg); return true;
        case kConnectPortCommand: connectParameterPort(arg, static_cast<GS_parameter*>(item->userData)); return true;
        case kEditModuleCommand: setEditModuleIndex(arg); return true;
        case kSelectChildrenCommand:
            for (GS_ViewControl* child = firstChildControl(); child != nullptr; child = child->nextSiblingControl())
                if (child->isVisible(true)) viewMan->selectControl(child, true);
            return true;
        case kLockControlCommand: editState ^= kLockedBit; return true;
        case kRestackCommand:
            // Argument 1 is "send to back"; argument 0, "bring to front", moves the control to the
            // end of the list.
            restackControl(*this, arg == 1);
            invalidate();
            return true;
        case kSetLayerCommand: setLayer(arg); return true;
        case kAddLayerCommand: addLayer(nullptr); return true;
        case kLayerMaskCommand:
            if (arg < 0) return true;
            // Example: mask 0x4 with argument 2 gives 0, so the toggle is skipped. This command
            // never clears the last set bit.
            if (arg >= 32) layerMask = GS_ViewControl::kAllLayers;
            else if ((layerMask ^ (1u << arg)) != 0) layerMask ^= 1u << arg;
            return true;
        case kSetColourCommand:
            setColour(static_cast<GS_Colour*>(item->userData), arg);
            updateInspector();
            return true;
        case kSetListenerCommand:
            setListener(arg, static_cast<GS_ViewControl_PortInstance*>(item->userData));
            return true;
        case kSizeToFitCommand: {
            auto* graphic = static_cast<GS_Graphic*>(item->userData);
            if (graphic == nullptr) return false;
            // The bounds are recorded before the change, and the record is closed right after it.
            viewMan->addUndoObject(new GS_ViewControl_BoundsUndo("size to fit", this, true));
            changeBounds(true, 0, 0, graphic->getWidth() - bounds.width, graphic->getHeight() - bounds.height);
            viewMan->checkUndoObjects();
            return false;
        }
        case kReassignCommand:
            // Only the first child is asked, with true as the second argument.
            if (GS_ViewControl* child = firstChildControl()) child->reassignParameters(arg, true);
            return true;
        default: return false;
        }
    }
    // Besides the edit menu, only menu value 0, the parameter context menu, is handled here.
    if (menuValue != 0) return false;
    auto* record = static_cast<GS_parameter*>(item->userData);
    switch (code) {
    case GS_MenuItemId::kAssignMetaCommand: {
        const std::int32_t port = item->id.port();
        const std::int32_t source = item->id.source();
        // The port comes from the item id and must name one of this control's ports that holds a
        // parameter.
        if (port >= numPorts) {
            GS_STD::printf("AssignMeta Parameter Port exceeded");
            return false;
        }
        if (ports[port].ParamInfo == nullptr) {
            GS_STD::printf("AssignMeta Parameter Port empty");
            return false;
        }
        if (editor != nullptr) editor->getModulationSlotText(source, ports[port].ParamInfo->ParamID, -1);
        return true;
    }
    case kSetParameterValueCommand:
        if (record == nullptr) return false;
        GS_STD::printf("setting Param %d to %d", record->ParamID, arg);
        if (editor != nullptr) {
            // The item's argument becomes the value, as a float.
            const float value = static_cast<float>(arg);
            editor->view_setParameter(record->ParamID, &value);
        }
        return false;
    case kMidiLearnCommand:
        if (record != nullptr) viewMan->startMidiLearn(record->ParamID);
        return true;
    case kMidiUnlearnCommand:
        if (record != nullptr) viewMan->midiUnlearn(record->ParamID);
        return true;
    case kLockParametersCommand: {
        // The item's checked state decides: an unchecked item locks every lockable port parameter,
        // and a checked one unlocks them.
        const bool lock = (item->flags & kCheckedBit) == 0;
        for (std::int32_t i = 0; i < numPorts; ++i) {
            GS_parameter* bound = ports[i].ParamInfo;
            if (bound == nullptr) {
                GS_STD::printf("Port %d empty", i);
            } else if (!isLockableParameter(bound)) {
                GS_STD::printf("CAN NOT LOCK %s", bound->longName);
            } else {
                GS_STD::printf("LOCKING %s", bound->longName);
                if (editor != nullptr) editor->lockParameter(bound, lock);
            }
        }
        invalidate();
        return true;
    }
    case kWheelRasterCommand: {
        const char* raster = viewMan->getPreference("All", "MouseWheel Raster", 0);
        // Any value other than "YES", or no value, turns the raster on; "YES" turns it off.
        const bool on = raster != nullptr && std::strcmp(raster, "YES") == 0;
        viewMan->setPreference("All", "MouseWheel Raster", on ? "NO" : "YES", 0, 1, true);
        return false;
    }
    default: return false;
    }
}

// --- parameter context menus -----------------------------------------------------------------------

void GS_ViewControl::addAssignMenuItems(std::int32_t menu)
{
    GS_View_Interface* editor = viewMan != nullptr ? viewMan->getEditorInterface() : nullptr;
    if (editor == nullptr) return;
    const std::int32_t metas = editor->resetModulationCounter();
    // Without any meta, no "assign to" submenu is made.
    if (metas <= 0) return;
    const std::int32_t slots = editor->getNumModulationSources();
    for (std::int32_t i = 0; i < numPorts; ++i) {
        GS_parameter* record = ports[i].ParamInfo;
        // Only float parameters with the meta flag get an "assign to" submenu, one per such port.
        if (record == nullptr || kindOf(*record) != k_float || (record->flags & GS_ParamFlags::meta) == 0) continue;
        const std::int32_t assign = viewMan->addSubMenu(menu, "assign to", nullptr, false);
        for (std::int32_t j = 0; j < metas; ++j) {
            bool assigned = false;
            // A meta's item is checked when any of the modulation slots of meta j targets this
            // parameter.
            for (std::int32_t s = 0; s < slots && !assigned; ++s)
                assigned = editor->getModulationTarget(j, s) == record->ParamID;
            // The id carries the port and the meta index, which kAssignMetaCommand reads back as
            // port() and source().
            const GS_MenuItemId id = GS_MenuItemId::assignMeta(i, j);
            viewMan->addMenuItem(assign, id, editor->getMetaName(), nullptr, assigned ? kChecked : kCheckable, nullptr);
        }
    }
}

void GS_ViewControl::addParameterMenuItems(std::int32_t menu)
{
    std::int32_t filled = 0;
    // Cleared first, so entries past this control's ports are null.
    for (GS_parameter*& entry : menuParameters) entry = nullptr;
    // At most 20 ports are taken; a port without a parameter puts null in its place.
    for (std::int32_t i = 0; i < numPorts && filled < 20; ++i) menuParameters[filled++] = ports[i].ParamInfo;
    addStandardParameterMenuItems(menu, viewMan, menuParameters, filled);
}

void GS_ViewControl::addMidiLearnMenuItems(std::int32_t menu)
{
    if (viewMan == nullptr) return;
    std::vector<GS_parameter*> learnable;
    getMidiLearnableParameters(learnable);
    std::int32_t count = 0;
    for (GS_parameter*& entry : menuParameters) entry = nullptr;
    for (GS_parameter* record : learnable) {
        if (count == 20) break;
        menuParameters[count++] = record;
    }
    if (count == 0) return;
    // A single parameter gets two plain items. More parameters get "MidiLearn" and "MidiUnLearn"
    // submenus, each listing the parameters by long name.
    if (count == 1) {
        viewMan->addMenuItem(menu, GS_MenuItemId::of(0, kMidiLearnCommand), "MidiLearn", nullptr, 0, menuParameters[0]);
        viewMan->addMenuItem(menu, GS_MenuItemId::of(0, kMidiUnlearnCommand), "MidiUnLearn", nullptr, 0,
                             menuParameters[0]);
        return;
    }
    const std::int32_t learn = viewMan->addSubMenu(menu, "MidiLearn", nullptr, false);
    const std::int32_t unlearn = viewMan->addSubMenu(menu, "MidiUnLearn", nullptr, false);
    // The id argument is the parameter's index in menuParameters, and the record itself goes along
    // as data.
    for (std::int32_t k = 0; k < count; ++k) {
        viewMan->addMenuItem(learn, GS_MenuItemId::of(k, kMidiLearnCommand), menuParameters[k]->longName, nullptr, 0,
                             menuParameters[k]);
        viewMan->addMenuItem(unlearn, GS_MenuItemId::of(k, kMidiUnlearnCommand), menuParameters[k]->longName, nullptr,
                             0, menuParameters[k]);
    }
}

// --- the inspector ---------------------------------------------------------------------------------

GS_ViewControl* findControlNamed(GS_ViewMan* viewMan, const char* name)
{
    // Searches the whole tree from the root; a match that is not a control gives null.
    return viewMan != nullptr ? dynamic_cast<GS_ViewControl*>(findChildByName(viewMan->getRootControl(), name))
                              : nullptr;
}

namespace {

GS_ViewControl* findNumbered(GS_ViewMan& viewMan, const char* format, std::int32_t number)
{
    char name[40];
    GS_STD::sprintf(name, format, number);
    return findControlNamed(&viewMan, name);
}

// A copy of `previous` named by `format` and `number`, `dy` below it; none when cloning fails.
GS_ViewControl* cloneRow(GS_ViewControl* previous, const char* format, std::int32_t number, float dy, const char* line)
{
    if (previous == nullptr) return nullptr;
    GS_STD::printf("%s", line);
    // The clone sits dy below previous; it then takes the numbered name.
    GS_ViewControl* row = previous->clone(false, nullptr, 0, dy);
    if (row == nullptr) return nullptr;
    char name[40];
    GS_STD::sprintf(name, format, number);
    row->setName(name);
    return row;
}

void show(GS_ViewControl* row, bool shown) { row->setLayerMask(shown ? kRowShown : kRowHidden); }

enum class RowKind { colour, graphic, port };

// One pane of numbered rows; answers the number of rows shown.
std::int32_t fillRows(GS_ViewMan& viewMan, GS_ViewControl& control, RowKind kind, const char* format, std::int32_t rows,
                      std::int32_t count, const char* cloneLine)
{
    std::int32_t shown = 0;
    GS_ViewControl* previous = nullptr;
    for (std::int32_t i = 0; i < rows; ++i) {
        GS_ViewControl* row = findNumbered(viewMan, format, i);
        const bool inUse = i < count;
        if (row == nullptr) {
            // A missing row past the count is simply skipped.
            if (!inUse) continue;
            // A missing row that is in use is cloned from the last row found or made, 20 below it.
            // With no row before it, none is made.
            row = cloneRow(previous, format, i, kRowHeight, cloneLine);
            if (row == nullptr) continue;
        }
        previous = row;
        // Row 0 stays shown (and empty) for a control without items of this kind.
        const bool visibleRow = inUse || i == 0;
        if (auto* inspector = dynamic_cast<GS_InspectorRow*>(row)) {
            // Unused rows get null, which empties them.
            GS_ViewControl* shownControl = inUse ? &control : nullptr;
            switch (kind) {
            case RowKind::colour: inspector->editColourSlot(shownControl, i); break;
            case RowKind::graphic: inspector->editGraphicSlot(shownControl, i); break;
            case RowKind::port: inspector->editParameterPort(shownControl, i); break;
            }
        }
        show(row, visibleRow);
        // Example: with a count of 3, rows 0 to 2 show and the answer is 3. With a count of 0 only
        // row 0 shows, so the answer is 1 when row 0 exists.
        if (visibleRow) ++shown;
    }
    return shown;
}

void fillColourCells(GS_ViewMan& viewMan, GS_ViewControl& control)
{
    const std::int32_t count = control.getNumColours();
    GS_ViewControl* previous = nullptr;
    for (std::int32_t i = 0; i < 32; ++i) {
        // Cells are numbered from 1, unlike the rows, which are numbered from 0.
        GS_ViewControl* cell = findNumbered(viewMan, "*i*Ctrl_Co%d", i + 1);
        const bool inUse = i < count;
        if (cell == nullptr) {
            if (!inUse) continue;
            cell = cloneRow(previous, "*i*Ctrl_Co%d", i + 1, kRowHeight, "creating clone!");
            if (cell == nullptr) continue;
        } else if (inUse) {
            GS_STD::printf("UpdateInspector Colour on existing View");
        }
        previous = cell;
        // Each cell receives kSelectColour with its colour, or null when it is unused.
        cell->receiveMessage(&control, GS_Message::kSelectColour, i, inUse ? control.getColour(i) : nullptr);
        // Unlike fillRows, no cell stays shown for a control without colours.
        show(cell, inUse);
    }
}

}  // namespace

void GS_ViewControl::updateInspector()
{
    if (viewMan == nullptr || viewMan->getRootControl() == nullptr) return;
    GS_ViewMan& vm = *viewMan;

    GS_STD::printf("COLOURS");
    std::int32_t shown = fillRows(vm, *this, RowKind::colour, "*i*CtrlColour%d", 32, numColours, "creating clone!");
    fillColourCells(vm, *this);
    GS_STD::printf("/COLOURS");
    sizeInspector(findControlNamed(&vm, "*i*ColoursRider"), findControlNamed(&vm, "*i*CtrlColours"), shown);

    shown = fillRows(vm, *this, RowKind::graphic, "*i*CtrlGraphic%d", 32, numGraphics, "creating clone for graphics!");
    sizeInspector(findControlNamed(&vm, "*i*GraphicsRider"), findControlNamed(&vm, "*i*CtrlGraphics"), shown);

    // Parameter rows go up to 64; colour and graphic rows go up to 32.
    shown = fillRows(vm, *this, RowKind::port, "*i*CtrlParam%d", 64, numPorts, "creating clone for graphics!");
    sizeInspector(findControlNamed(&vm, "*i*ParamsRider"), findControlNamed(&vm, "*i*CtrlParams"), shown);

    GS_ViewControl* rider = findControlNamed(&vm, "*i*CtrlRider");
    GS_ViewControl* pane = findControlNamed(&vm, "*i*CtrlProps");
    GS_ViewControl* nameField = findControlNamed(&vm, "*i*CtrlName");
    // Without the name row, the property pane collapses to zero rows.
    if (nameField == nullptr) {
        sizeInspector(rider, pane, 0);
        return;
    }
    if (auto* row = dynamic_cast<GS_InspectorRow*>(nameField)) row->editText(this, name.text, 32, "Control");
    show(nameField, true);
    GS_PropertyDescriptor table[kMaxProperties];
    std::int32_t count = getProperties(table);
    if (count < 0) count = 0;
    if (count > kMaxProperties) count = kMaxProperties;
    for (std::int32_t j = 0; j < count; ++j) {
        GS_ViewControl* row = findNumbered(vm, "*i*CtrlProperty%d", j);
        if (row == nullptr)
            row = cloneRow(nameField, "*i*CtrlProperty%d", j, kRowHeight * static_cast<float>(j + 1), "creating clone for props!");
        if (row == nullptr) continue;
        show(row, true);
        if (auto* inspector = dynamic_cast<GS_InspectorRow*>(row)) inspector->editProperty(this, table[j]);
    }
    // Rows left over from a control with more properties are hidden, up to the first row that does
    // not exist.
    if (count < kMaxProperties)
        for (std::int32_t j = count; j < kMaxProperties; ++j) {
            GS_ViewControl* row = findNumbered(vm, "*i*CtrlProperty%d", j);
            if (row == nullptr) break;
            show(row, false);
        }
    // One row for the name plus one for each property.
    sizeInspector(rider, pane, count + 1);
}

void GS_ViewControl::sizeInspector(GS_ViewControl* rider, GS_ViewControl* pane, std::int32_t rows)
{
    if (pane == nullptr) {
        GS_STD::printf("sizeInsopector inPane NULL");
        return;
    }
    GS_STD::printf("sizeInsopector inPane %s", pane->getName());
    const char* layerName = pane->getLayerName(pane->getCurrentLayer());
    // The pane counts as expanded unless its current layer is named "-".
    const bool expanded = layerName == nullptr || std::strcmp(layerName, "-") != 0;
    // For example, 3 rows give a pane 60 high.
    const float height = kRowHeight * static_cast<float>(rows);
    pane->invalidate();
    pane->changeBounds(false, 0, 0, 0, height - pane->getBounds()->height);
    pane->invalidate();
    if (rider == nullptr) {
        GS_STD::printf("Rider NULL");
        return;
    }
    // The rider is one row high when it is on layer 1 or the pane is collapsed; otherwise it is
    // the pane plus one row, so 3 rows give 80.
    const float riderHeight = rider->getCurrentLayer() == 1 ? kRowHeight : (expanded ? height + kRowHeight : kRowHeight);
    rider->changeBounds(false, 0, 0, 0, riderHeight - rider->getBounds()->height);
    if (rider->getCurrentLayer() != 1) {
        rider->invalidate();
        if (rider->isVisible(true)) pane->setVisible(true, GS_ViewControl::kAllLayers, false);
    }
    const float top = rider->getBounds()->y + kRowHeight;
    // Keeps the pane's top one row below the rider's top.
    if (pane->getBounds()->y != top) pane->moveBy(false, false, 0, top - pane->getBounds()->y);
}

void GS_ViewControl::addValueToStringMenu(std::int32_t menu, GS_MenuItemId id, const char* title, std::int32_t portIndex)
{
    if (viewMan == nullptr || portIndex < 0 || portIndex >= numPorts) return;
    GS_ViewControl_PortInstance& port = ports[portIndex];
    // A port without a formatter is first given the one named "generic", so the check mark below
    // can match it.
    if (port.ValueToString == nullptr) {
        port.ValueToString = viewMan->findValueToStringObject("generic");
        if (port.ValueToString == nullptr) GS_STD::printf("WARNING: NO SUCH VALUE TO STRING OBJECT KNOWN: %s", "generic");
    }
    const std::int32_t formatters = viewMan->addSubMenu(menu, title, nullptr, false);
    // One item for each registered formatter, all with the same id and the formatter as data; the
    // port's current formatter is checked.
    GS_View_ControlsRegistrar::forEachFormatter([&](GS_ValueToStringObject* f) {
        viewMan->addMenuItem(formatters, id, f->getName(), nullptr, f == port.ValueToString ? kChecked : kCheckable, f);
    });
}

bool GS_ViewControl::takeValueToStringChoice(const GS_MenuItem& item, std::int32_t port)
{
    if (item.id.command() != kOfferCommand || port < 0 || port >= numPorts) return false;
    // The item's data is accepted only when it is a registered formatter.
    GS_ValueToStringObject* chosen = registeredFormatter(item.userData);
    if (chosen == nullptr) return false;
    ports[port].ValueToString = chosen;
    invalidate();
    return true;
}

GS_ValueToStringObject* GS_ViewControl::registeredFormatter(const void* itemData)
{
    // Other entries carry other objects under the same item kind: only a registered formatter
    // is taken as one.
    GS_ValueToStringObject* found = nullptr;
    // A linear search by pointer identity; null or unregistered data gives null.
    if (itemData != nullptr)
        GS_View_ControlsRegistrar::forEachFormatter([&](GS_ValueToStringObject* f) {
            if (f == itemData) found = f;
        });
    return found;
}
