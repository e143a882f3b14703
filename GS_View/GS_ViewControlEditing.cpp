// Control editing: the selection flags and chain, messages through the selection, and copies
// of controls with their children, settings and parameter bindings.
#include "GS_View/GS_ViewControl.h"

#include "GS_View/GS_ViewMan.h"
#include "GS_View/GS_View_Interface.h"
#include "GlimmersetFrame/GS_AudioObject.h"
#include "GlimmersetFrame/GS_Parameter.h"
#include "GlimmersetFrame/GS_STD.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

// Editor values from 1 to this bind a copy's ports that many parameters further on; larger
// values bind them to the parameter of the same short name in the next module.
constexpr std::int32_t kLargestParameterStep = 16;

// The parameter of `moduleIndex` whose short name is `shortName`, searched directly so that
// two modules of one name are told apart.
GS_parameter* findInModule(GS_View_Interface* editor, std::int32_t moduleIndex, const char* shortName)
{
    if (editor->getModuleInfo(moduleIndex) == nullptr) return nullptr;
    const std::int32_t n = editor->getNumParameters();
    for (std::int32_t i = 0; i < n; ++i) {
        GS_parameter* record = editor->getParamInfo(i, false);
        if (record != nullptr && record->moduleID == moduleIndex && std::strcmp(record->shortName, shortName) == 0)
            return record;
    }
    return nullptr;
}

// The copy's ports, as the editor's clone settings say: the same parameters when copies keep
// their connections; otherwise none for editor value 0, the parameter that many places further
// for values up to 16, the same short name in the next module for larger ones.
void bindClonedPorts(GS_ViewControl& from, GS_ViewControl& other)
{
    GS_ViewMan* viewMan = from.getViewMan();
    if (viewMan == nullptr) return;
    const std::int32_t count = std::min(from.getNumPorts(), other.getNumPorts());
    auto boundTo = [&from](std::int32_t i) -> GS_parameter* {
        const GS_ViewControl_PortInstance* port = from.getPortInstance(i);
        return port != nullptr ? port->ParamInfo : nullptr;
    };
    if (viewMan->isEditorFlag3()) {
        for (std::int32_t i = 0; i < count; ++i)
            if (GS_parameter* record = boundTo(i)) other.connectParameterPort(i, record);
        return;
    }
    const std::int32_t step = viewMan->getEditorValue();
    GS_View_Interface* editor = viewMan->getEditorInterface();
    if (step <= 0 || editor == nullptr) return;
    for (std::int32_t i = 0; i < count; ++i) {
        const GS_parameter* bound = boundTo(i);
        if (bound == nullptr) continue;
        GS_parameter* record = step <= kLargestParameterStep
                                   ? editor->getParamInfo(bound->ParamID + step, false)
                                   : findInModule(editor, bound->moduleID + 1, bound->shortName);
        if (record != nullptr) other.connectParameterPort(i, record);
    }
}

}  // namespace

void GS_ViewControl::updateSelection(GS_ViewControl**& cursor, GS_ViewControl* clicked, bool insideSelected,
                                     bool reset)
{
    // The sibling chain in a loop, the children by recursion: the depth stays the tree's.
    for (GS_ViewControl* c = this; c != nullptr; c = c->nextSiblingControl()) {
        if (reset && (c->editState & (kSelectedBit | kInsideSelectedBit)) != 0) {
            c->invalidate();
            c->editState &= ~(kSelectedBit | kInsideSelectedBit);
        }
        if (c == clicked) {
            c->editState |= kSelectedBit;
            c->invalidate();
            c->updateInspector();
        }
        if (insideSelected) {
            if ((c->editState & kInsideSelectedBit) == 0) {
                c->editState |= kInsideSelectedBit;
                c->invalidate();
            }
        } else if ((c->editState & kInsideSelectedBit) != 0) {
            c->editState &= ~kInsideSelectedBit;
            c->invalidate();
        }
        c->nextSelected = nullptr;
        const bool selected = (c->editState & kSelectedBit) != 0;
        if (selected && !insideSelected) {
            *cursor = c;
            cursor = &c->nextSelected;
        }
        if (GS_ViewControl* child = c->firstChildControl())
            child->updateSelection(cursor, clicked, selected || insideSelected, reset);
    }
}

void GS_ViewControl::selectionMessage(GS_Object* receiver, GS_Message message, std::int32_t argument, void* data)
{
    GS_STD::printf("GS_ViewControl::selectionMessage %s", name.c_str());
    if (receiver != nullptr) receiver->receiveMessage(this, message, argument, data);
    if (nextSelected != nullptr) nextSelected->selectionMessage(receiver, message, argument, data);
}

GS_ViewControl* GS_ViewControl::clone(bool withSiblings, GS_ViewControl* newParent, float dx, float dy)
{
    // A copy placed inside the control it copies would be copied again while its children are.
    for (GS_Tree* p = newParent; p != nullptr; p = p->parent) {
        if (p != this) continue;
        GS_STD::printf("GS_ViewControl::clone: %s can't be copied into itself", name.c_str());
        return nullptr;
    }
    // The copies of the later siblings join the same sibling chain when no new parent is
    // given: the originals are taken before anything is added.
    std::vector<GS_ViewControl*> laterSiblings;
    if (withSiblings)
        for (GS_ViewControl* s = nextSiblingControl(); s != nullptr; s = s->nextSiblingControl())
            laterSiblings.push_back(s);

    GS_ViewControl* made = nullptr;
    if (factory != nullptr) {
        GS_Rect place{getRelativeX() + dx, getRelativeY() + dy, bounds.width, bounds.height};
        made = factory(viewMan, &place);
    }
    if (made != nullptr) {
        made->setVisible(visible, GS_ViewControl::kAllLayers, true);
        for (std::int32_t s = 0; s < numColours; ++s) made->setColour(colours[s], s);
        for (std::int32_t s = 0; s < numGraphics; ++s) made->setGraphic(graphics[s], s);

        auto* target = newParent != nullptr ? newParent : dynamic_cast<GS_ViewControl*>(parent);
        if (target != nullptr) {
            target->addChildControl(made, layerMask, true);
        } else {
            made->setLayerMask(layerMask);
            if (viewMan != nullptr) viewMan->addControl(made, nullptr);
        }

        made->setEditState(editState);
        made->setPrototype(this);
        made->setScriptOwnership(isEditable(), !isWrittenToScript(), false);
        editState &= ~kSelectedBit;

        copySettings(this, made);
        bindClonedPorts(*this, *made);

        for (GS_ViewControl* child = firstChildControl(); child != nullptr; child = child->nextSiblingControl())
            if (child->clone(false, made, 0, 0) == nullptr) {
                GS_STD::printf("ERROR: couldn't clone child of %s\n", name.c_str());
            }
        copySettingsTo(made);
    }

    for (GS_ViewControl* s : laterSiblings) {
        auto* target = newParent != nullptr ? newParent : dynamic_cast<GS_ViewControl*>(s->parent);
        s->clone(false, target, 0, 0);
    }
    if (nextSelected != nullptr) nextSelected->clone(false, nullptr, dx, dy);
    return made;
}
