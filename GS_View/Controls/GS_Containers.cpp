#include "GS_View/Controls/GS_Containers.h"

#include "GS_View/GS_Context.h"
#include "GS_View/GS_Menu.h"
#include "GS_View/GS_ViewMan.h"
#include "GlimmersetFrame/GS_CFormat.h"
#include "GlimmersetFrame/GS_STD.h"

#include <cstring>
#include <string>

GS_View_EditMenus::GS_View_EditMenus(GS_ViewMan* owner, const GS_Rect& rect) : GS_ViewControl(owner, rect)
{
    setLabelName(getTypeName());
    factory = &GS_View_EditMenus::create;
    initialize(0, 0, nullptr, 0, nullptr, 0, nullptr, 0, nullptr, false);
}

GS_ViewControl* GS_View_EditMenus::create(GS_ViewMan* owner, GS_Rect* rect) { return new GS_View_EditMenus(owner, *rect); }

const char* GS_View_EditMenus::getTypeName() { return "EditMenus"; }

void GS_View_EditMenus::record(const char* operation, GS_ViewControl* control, std::int32_t index, const char* text)
{
    calls.push_back({operation, control, index, text != nullptr ? text : ""});
    shown = control;
    shownIndex = index;
    invalidate();
}

void GS_View_EditMenus::editColourSlot(GS_ViewControl* control, std::int32_t slot) { record("colour", control, slot, nullptr); }
void GS_View_EditMenus::editGraphicSlot(GS_ViewControl* control, std::int32_t slot) { record("graphic", control, slot, nullptr); }
void GS_View_EditMenus::editParameterPort(GS_ViewControl* control, std::int32_t port) { record("port", control, port, nullptr); }

void GS_View_EditMenus::editProperty(GS_ViewControl* control, const GS_PropertyDescriptor& property)
{
    record("setting", control, -1, property.name);
}

void GS_View_EditMenus::editText(GS_ViewControl* control, char*, std::int32_t, const char* label)
{
    record("text", control, -1, label);
}

void GS_View_EditMenus::editInteger(GS_ViewControl* owner, const char*, std::int32_t* value, const char (*names)[32],
                                  std::int32_t first, std::int32_t last)
{
    if (value == nullptr) return;
    const std::int32_t current = *value;
    const bool named = names != nullptr && current >= first && current <= last;
    // Not a shown item: a colour picked later must not reach the owner.
    calls.push_back({"value", owner, current, named ? names[current] : ""});
    invalidate();
}

void GS_View_EditMenus::receiveMessage(GS_Object* sender, std::int32_t message, std::int32_t argument, void* data)
{
    if (message != 107) {
        GS_ViewControl::receiveMessage(sender, message, argument, data);
        return;
    }
    cellColour = static_cast<GS_Colour*>(data);
    record("cell", dynamic_cast<GS_ViewControl*>(sender), argument, nullptr);
}

void GS_View_EditMenus::pickColour(GS_Colour* colour)
{
    if (shown == nullptr || viewMan == nullptr || viewMan->getRootControl() == nullptr) return;
    // The control may have gone since it was shown: use it only while the tree still holds it.
    bool present = false;
    forEachViewControl(viewMan->getRootControl(), [&](GS_ViewControl* c) { present = present || c == shown; });
    if (!present) return;
    cellColour = colour;
    shown->receiveMessage(this, 108, shownIndex, colour);
}
