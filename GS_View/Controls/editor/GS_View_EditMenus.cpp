/*
 * Edits one value of another control through a single field, in the mode chosen by the attach call
 * made last. The modes are an integer member, a colour slot, a graphic slot or parameter port of
 * an inspected control, a colour component, a layer, a text buffer, or a property descriptor. Each
 * attach call starts with detach, so the previous mode's pointers never carry over. Clicks, drags
 * and the wheel change value, and applyValue writes it to the target and notifies the reference
 * control. Slot and port clicks instead open menus that the inspected control carries out. timer
 * compares the target with the shown value and redraws on change, and draw renders displayedText
 * plus, for colour components, a strip or bar.
 */
#include "GS_View/Controls/editor/GS_View_EditMenus.h"

#include "GS_View/Controls/text/GS_View_TextInput.h"
#include "GS_View/Controls/common/GS_WholeValue.h"
#include "GS_View/GS_Context.h"
#include "GS_View/GS_Graphic.h"
#include "GS_View/GS_Menu.h"
#include "GS_View/GS_ViewMan.h"
#include "GS_View/GS_View_Interface.h"
#include "GlimmersetFrame/GS_Messages.h"
#include "GlimmersetFrame/GS_AudioObject.h"
#include "GlimmersetFrame/GS_CFormat.h"
#include "GlimmersetFrame/GS_Parameter.h"
#include "GlimmersetFrame/GS_STD.h"
#include "GlimmersetFrame/GS_ScriptRecord.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string_view>

// One buffer is shared by every field, so a colour copied in one field can be pasted in another.
GS_View_EditMenus::CopiedColour GS_View_EditMenus::copiedColour;

namespace {

// The four colour slots are read by draw as background, border and text colour.
const FixedString32 kEditMenusColours[] = {"Background", "Border", "Text", "HiLite"};

// Item kinds of the menus this field opens (the low 16 bits of an item's id). The edit-menu
// kinds are carried out by the inspected control's own edit-menu handler.
constexpr std::int32_t kFieldSetGraphic = 4;
constexpr std::int32_t kFieldConnectParameter = 6;
constexpr std::int32_t kFieldSelectModule = 7;
constexpr std::int32_t kFieldSetColour = 18;
constexpr std::int32_t kFieldSelectValue = 23;
// The field's own items (kind 5): "iterate" in its edit menu, "copy" and "paste" in the
// component menu.
constexpr std::int32_t kFieldIterateItem = 1;
constexpr std::int32_t kFieldCopyItem = 1;
constexpr std::int32_t kFieldPasteItem = 2;
// A menu the field opens for itself.
constexpr std::int32_t kFieldControlMenu = 0;
// Parameters with this bit set in their flags are left out of the parameter menu.
constexpr std::uint32_t kFieldHiddenParameter = 0x10000000;
// Shown when a slot or port holds nothing.
constexpr const char* kFieldNothingShown = " . ";
// Integer fields move one step per this many pixels of drag.
constexpr float kFieldPixelsPerStep = 5;
// Turns a 0..255 value back into 0..1. For example, 128 becomes about 0.502.
constexpr float kFieldBackScale = 1.0f / 255.0f;

// One row per component number: the value's maximum, the named colour used as text colour, and
// whether the component is hue, saturation or value.
struct FieldComponentRow {
    std::int32_t maximum;
    const char* textColour;
    bool hsv;
};
// Rows 5..7 are the HSV ones. Only row 5 has maximum 360, which matches hue being stored in
// degrees.
constexpr FieldComponentRow kFieldComponents[GS_View_EditMenus::kComponentCount] = {
    {255, "trans red", false},   {255, "trans green", false}, {255, "trans blue", false},
    {255, "trans black", false}, {255, "trans white", false}, {360, "green", true},
    {255, "orange", true},       {255, "trans white", true},
};

GS_MenuItemId fieldItemId(std::int32_t sub, std::int32_t kind) { return GS_ViewControl::menuCommand(sub, kind); }

void addFieldSeparator(GS_ViewMan& viewMan, std::int32_t menu)
{
    viewMan.addMenuItem(menu, GS_MenuItemId{}, "-", nullptr, GS_Menu::kSeparatorFlag, nullptr);
}

// `format` (fmt notation) into `out`, cut to what the buffer holds; allocates nothing.
template <typename... Args>
void formatFieldText(char (&out)[GS_View_EditMenus::kShownTextBytes], const char* format, const Args&... args)
{
    // format_to_n writes at most size-1 characters. Its end iterator stops at that limit, so a
    // longer result is cut but still terminated.
    const auto end = fmt::format_to_n(out, sizeof out - 1, fmt::runtime(format), args...);
    *end.out = '\0';
}

}  // namespace

// Plain char rows take precedence over the enumeration. An index outside 0..count-1 yields null.
const char* GS_View_EditMenus::ValueNames::row(std::int32_t k) const
{
    if (k < 0 || k >= count) return nullptr;
    if (rows != nullptr) return rows[k];
    return enumeration != nullptr ? enumeration[k].c_str() : nullptr;
}

GS_View_EditMenus::GS_View_EditMenus(GS_ViewMan* owner, const GS_Rect& rect)
    : GS_ViewControl(owner, rect), GS_ControlObserver(owner)
{
    setLabelName(getTypeName());
    factory = &GS_View_EditMenus::create;
    initialize(0, 0, nullptr, 0, nullptr, 4, kEditMenusColours, 0, nullptr, true);
}

GS_View_EditMenus::~GS_View_EditMenus() = default;

GS_ViewControl* GS_View_EditMenus::create(GS_ViewMan* owner, GS_Rect* rect) { return new GS_View_EditMenus(owner, *rect); }

const char* GS_View_EditMenus::getTypeName() { return "EditMenus"; }

// --- references ----------------------------------------------------------------------------------

void GS_View_EditMenus::detach()
{
    // Clears only the target pointers, the names and the descriptor. menuMode, referenceIndex,
    // value and the limits survive, so each attach call sets those itself.
    referenceControl = nullptr;
    referencePointer = nullptr;
    text = nullptr;
    intValue = nullptr;
    componentValue = nullptr;
    valueNames = {};
    descriptor = {};
}

void GS_View_EditMenus::controlDestroyed(GS_ViewControl* control)
{
    // Drops every pointer into the dying control, so timer and draw stop reading from it.
    if (control != nullptr && control == referenceControl) detach();
}

void GS_View_EditMenus::receiveMessage(GS_Object* sender, GS_Message message, std::int32_t argument, void* data)
{
    if (message == GS_Message::kTextInputEnded) {
        // When text input closes, the shown text is reread from the buffer unless the field is in
        // edit mode.
        if ((getEditState() & kEditModeBit) == 0) updateText();
        invalidate();
        return;
    }
    // The same release as controlDestroyed, delivered as a message from the control itself.
    if (message == GS_Message::kControlGone && sender != nullptr && referenceControl != nullptr &&
        static_cast<GS_Object*>(referenceControl) == sender) {
        detach();
        invalidate();
    }
    GS_ViewControl::receiveMessage(sender, message, argument, data);
}

GS_Colour* GS_View_EditMenus::attachedColour() const
{
    // Outside component mode the stored pointer belongs to another kind of target, so null is
    // returned instead.
    if (menuMode != k_EditmenuMode_ColourComponent) return nullptr;
    return static_cast<GS_Colour*>(const_cast<void*>(referencePointer));
}

bool GS_View_EditMenus::referenceHasColourSlot() const
{
    // These three checks bound referenceIndex against the reference's current counts before any
    // lookup.
    return referenceControl != nullptr && referenceIndex >= 0 && referenceIndex < referenceControl->getNumColours();
}

bool GS_View_EditMenus::referenceHasGraphicSlot() const
{
    return referenceControl != nullptr && referenceIndex >= 0 && referenceIndex < referenceControl->getNumGraphics();
}

bool GS_View_EditMenus::referenceHasPort() const
{
    return referenceControl != nullptr && referenceIndex >= 0 && referenceIndex < referenceControl->getNumPorts();
}

const void* GS_View_EditMenus::currentReference() const
{
    // Reads what the reference holds now. timer compares it with the cached referencePointer to
    // notice changes made elsewhere.
    switch (menuMode) {
    case k_EditmenuMode_ColourSlot: return referenceHasColourSlot() ? referenceControl->getColour(referenceIndex) : nullptr;
    case k_EditmenuMode_GraphicSlot:
        return referenceHasGraphicSlot() ? referenceControl->getGraphic(referenceIndex) : nullptr;
    case k_EditmenuMode_ParameterPort: {
        const GS_ViewControl_PortInstance* port = referenceHasPort() ? referenceControl->getPortInstance(referenceIndex) : nullptr;
        return port != nullptr ? port->ParamInfo : nullptr;
    }
    default: return nullptr;
    }
}

// --- attaching -----------------------------------------------------------------------------------

GS_View_EditMenus::ValueNames GS_View_EditMenus::enumerationRows(const FixedString32* names, std::int32_t low,
                                                                 std::int32_t high)
{
    ValueNames rows;
    // An empty table or an inverted range gives no names, and the value then shows as a number.
    if (names == nullptr || high < low) return rows;
    // The table ends at its empty name; no row beyond the range (or the bound) is read.
    const std::int64_t span = std::min<std::int64_t>(static_cast<std::int64_t>(high) - low + 1, GS_View_Interface::kMaxValueRows);
    rows.enumeration = names;
    while (rows.count < span && names[rows.count].text[0] != '\0') ++rows.count;
    return rows;
}

void GS_View_EditMenus::editProperty(GS_ViewControl* control, const GS_PropertyDescriptor& property)
{
    descriptor = property;
    // The name is forced to be terminated, since it is later used as a label and passed to
    // propertyChanged.
    descriptor.name[sizeof descriptor.name - 1] = '\0';
    const std::int32_t low = wholeValue(property.minimum);
    const std::int32_t high = wholeValue(property.maximum);
    // Integer properties are edited through the member pointer. attachInteger keeps the descriptor
    // just stored, so it still names the property.
    if (property.kind == GS_PropertyKind::kInteger) {
        attachInteger(control, descriptor.name, static_cast<std::int32_t*>(property.member),
                      enumerationRows(property.enumerationNames, low, high), low, high);
        return;
    }
    if (property.kind == GS_PropertyKind::kString) {
        // Attaching forgets the descriptor: the label goes over in a copy.
        char label[sizeof descriptor.name];
        std::memcpy(label, descriptor.name, sizeof label);
        editText(control, static_cast<char*>(property.member), property.capacity, label);
        return;
    }
    // detach clears the descriptor, so it is stored again afterwards.
    detach();
    descriptor = property;
    descriptor.name[sizeof descriptor.name - 1] = '\0';
    menuMode = k_EditmenuMode_Property;
    referenceControl = control;
    setLabelText(descriptor.name);
    // Bool and float properties are edited through descriptor.member by the mouse handlers. The
    // names and limits here only affect how the value is shown.
    valueNames = enumerationRows(property.enumerationNames, low, high);
    minimum = low;
    maximum = high;
    invalidate();
}

void GS_View_EditMenus::editInteger(GS_ViewControl* owner, const char* label, std::int32_t* member,
                                    const char (*names)[32], std::int32_t first, std::int32_t last)
{
    ValueNames table;
    // The table is used only when the range fits kMaxValueRows. The difference is taken in 64
    // bits. For example, first 0 and last 3 give 4 rows. A larger range falls back to showing
    // numbers.
    if (names != nullptr && last >= first && static_cast<std::int64_t>(last) - first < GS_View_Interface::kMaxValueRows) {
        table.rows = names;
        table.count = last - first + 1;
    }
    // An integer edited directly has no descriptor, and attachInteger keeps whatever this field
    // holds, so it is cleared first.
    descriptor = {};
    attachInteger(owner, label, member, table, first, last);
}

void GS_View_EditMenus::attachInteger(GS_ViewControl* owner, const char* label, std::int32_t* member, ValueNames names,
                                      std::int32_t first, std::int32_t last)
{
    // Kept across detach, so editProperty's descriptor reaches the integer mode.
    const GS_PropertyDescriptor kept = descriptor;
    detach();
    descriptor = kept;
    referenceControl = owner;
    intValue = member;
    valueNames = names;
    minimum = first;
    maximum = last;
    // A null member leaves value at whatever the previous mode left.
    if (intValue != nullptr) value = *intValue;
    if (label != nullptr) setLabelText(label);
    menuMode = k_EditmenuMode_Integer;
    invalidate();
}

void GS_View_EditMenus::attachToSlot(GS_ViewControl* control, std::int32_t index, MenuMode mode, const char* without)
{
    detach();
    referenceControl = control;
    referenceIndex = index;
    // With no control the label gives the reason; with an out-of-range slot it says "n/a".
    menuMode = mode;
    // The label names the slot or port, or says why there is nothing to edit.
    const char* slotName = nullptr;
    if (mode == k_EditmenuMode_ColourSlot && referenceHasColourSlot()) slotName = control->getColourSlotName(index);
    if (mode == k_EditmenuMode_GraphicSlot && referenceHasGraphicSlot()) slotName = control->getGraphicSlotName(index);
    if (mode == k_EditmenuMode_ParameterPort && referenceHasPort()) {
        const GS_ViewControl_PortDescriptor* d = control->getPortDescriptor(index);
        slotName = d != nullptr ? d->name : nullptr;
    }
    setLabelText(control == nullptr ? without : (slotName != nullptr ? slotName : "n/a"));
    // updateText also caches referencePointer, which gives timer its baseline for comparison.
    updateText();
    invalidate();
}

void GS_View_EditMenus::editColourSlot(GS_ViewControl* control, std::int32_t slot)
{
    attachToSlot(control, slot, k_EditmenuMode_ColourSlot, "no colour object");
}

void GS_View_EditMenus::editGraphicSlot(GS_ViewControl* control, std::int32_t slot)
{
    attachToSlot(control, slot, k_EditmenuMode_GraphicSlot, "no graphic object");
}

void GS_View_EditMenus::editParameterPort(GS_ViewControl* control, std::int32_t port)
{
    attachToSlot(control, port, k_EditmenuMode_ParameterPort, "no parameters");
}

void GS_View_EditMenus::editColourComponent(GS_ViewControl* colourView, GS_Colour* colour, std::int32_t componentNumber)
{
    // The limits start at 0..255. A valid component takes its maximum and hsv flag from the table
    // and points at the colour's HSV field or channel. A null colour, as used when parking rows,
    // leaves the field in component mode with nothing to edit.
    detach();
    referenceControl = colourView;
    referencePointer = colour;
    minimum = 0;
    maximum = 255;
    component = componentNumber;
    hsvComponent = false;
    if (colour != nullptr && componentNumber >= 0 && componentNumber < kComponentCount) {
        const FieldComponentRow& row = kFieldComponents[componentNumber];
        hsvComponent = row.hsv;
        maximum = row.maximum;
        switch (componentNumber) {
        case kHue: componentValue = &colour->hue; break;
        case kSaturation: componentValue = &colour->saturation; break;
        case kValue: componentValue = &colour->value; break;
        default: componentValue = colour->channelField(componentNumber); break;
        }
        if (viewMan != nullptr) setColour(viewMan->findColour(row.textColour), kText);
        value = readComponent();
    } else if (colour != nullptr) {
        GS_STD::printf("EditMenus %s: colour component %d refused", getName(), componentNumber);
        referencePointer = nullptr;
    }
    menuMode = k_EditmenuMode_ColourComponent;
    invalidate();
}

std::int32_t GS_View_EditMenus::readComponent() const
{
    // Without a component pointer the last value is kept.
    if (componentValue == nullptr) return value;
    const float v = *componentValue;
    // Hue is stored in degrees and is converted directly. The other components are scaled to
    // maximum with 0.5 added, so 0.5 becomes 128.0, which is 128.
    if (component == kHue) return wholeValue(v);
    return wholeValue(v * static_cast<float>(maximum) + 0.5f);
}

void GS_View_EditMenus::editLayer(GS_ViewControl* control, std::int32_t layer)
{
    detach();
    referenceControl = control;
    referenceIndex = layer;
    menuMode = k_EditmenuMode_Layer;
    invalidate();
}

void GS_View_EditMenus::editText(GS_ViewControl* control, char* buffer, std::int32_t capacity, const char* label)
{
    detach();
    referenceControl = control;
    // A capacity of zero or less is refused. text stays null from detach, and the field shows
    // nothing.
    if (buffer != nullptr && capacity > 0) {
        text = buffer;
        textSize = capacity;
    } else if (buffer != nullptr) {
        GS_STD::printf("EditMenus %s: text of size %d refused", getName(), capacity);
    }
    if (label != nullptr) setLabelText(label);
    menuMode = k_EditmenuMode_Text;
    updateText();
    invalidate();
}

void GS_View_EditMenus::setShownText(const char* shown)
{
    // strncpy pads but may not terminate, so the last byte is set to zero.
    std::strncpy(shownText, shown != nullptr ? shown : "", sizeof shownText - 1);
    shownText[sizeof shownText - 1] = '\0';
}

void GS_View_EditMenus::readText(char (&out)[kShownTextBytes]) const
{
    // The buffer's end may lie anywhere within its size; at most 62 characters are shown.
    const std::size_t n = text != nullptr ? strnlen(text, static_cast<std::size_t>(std::min(textSize, 62))) : 0;
    if (n > 0) std::memcpy(out, text, n);
    out[n] = '\0';
}

void GS_View_EditMenus::updateText()
{
    switch (menuMode) {
    case k_EditmenuMode_ColourSlot:
    case k_EditmenuMode_GraphicSlot: {
        // The reference is reread and cached before its name is shown.
        referencePointer = currentReference();
        const GS_GuiObject* object = nullptr;
        if (menuMode == k_EditmenuMode_ColourSlot) object = static_cast<const GS_Colour*>(referencePointer);
        else object = static_cast<const GS_Graphic*>(referencePointer);
        setShownText(object != nullptr ? object->getName() : kFieldNothingShown);
        return;
    }
    case k_EditmenuMode_ParameterPort: {
        referencePointer = currentReference();
        const auto* record = static_cast<const GS_parameter*>(referencePointer);
        if (record == nullptr) {
            setShownText(kFieldNothingShown);
            return;
        }
        GS_View_Interface* editor = viewMan != nullptr ? viewMan->getEditorInterface() : nullptr;
        const GS_parameterModuleInfo* module = editor != nullptr ? editor->getModuleInfo(record->moduleID) : nullptr;
        // Without module info the shown text keeps its previous contents.
        if (module == nullptr) return;
        // Both names are measured only within their arrays, so one that fills its array without a
        // terminator is still read within bounds.
        formatFieldText(shownText, "{}: {}", std::string_view(module->shortID, strnlen(module->shortID, sizeof module->shortID)),
                   std::string_view(record->longName, strnlen(record->longName, sizeof record->longName)));
        return;
    }
    case k_EditmenuMode_Text: readText(shownText); return;
    default: return;
    }
}

// --- values ----------------------------------------------------------------------------------------

void GS_View_EditMenus::applyValue()
{
    // Integer values are clamped to the limits. For example, minimum 0, maximum 10 and value 12
    // write 10. The member is written only when it differs.
    if (menuMode == k_EditmenuMode_Integer) {
        value = std::max(std::min(value, maximum), minimum);
        if (intValue != nullptr && *intValue != value) {
            *intValue = value;
            invalidate();
        }
        if (referenceControl != nullptr) referenceControl->invalidate();
    } else if (menuMode == k_EditmenuMode_ColourComponent) {
        value = std::clamp(value, 0, maximum);
        // Hue is written in degrees. Other components go back to 0..1, so 128 becomes about 0.502.
        const float written = component == kHue ? static_cast<float>(value) : static_cast<float>(value) * kFieldBackScale;
        if (componentValue != nullptr && *componentValue != written) {
            *componentValue = written;
            invalidate();
        }
        GS_Colour* colour = attachedColour();
        // Editing hue, saturation or value recomputes RGB, so the colour's channels follow the HSV
        // field.
        if (hsvComponent && colour != nullptr) colour->updateRGB();
        // A zero-step wheel call tells a colour view to relabel, republish and redraw without
        // moving to another colour.
        if (referenceControl != nullptr) referenceControl->mouseWheel(0, 0);
    } else if (menuMode == k_EditmenuMode_Property) {
        if (referenceControl != nullptr) referenceControl->invalidate();
    }
    // Every mode ends by telling the reference control that a value was applied.
    if (referenceControl != nullptr) referenceControl->receiveMessage(this, GS_Message::kEditMenusValueApplied, 0, nullptr);
    invalidate();
}

std::int32_t GS_View_EditMenus::addValueMenuItems()
{
    // Adds one item per named value from minimum upward, stopping at the first missing name. The
    // item carries the offset k, and handleMenuCommand adds minimum back. The loop runs in 64
    // bits, so maximum INT32_MAX ends it.
    if (!valueNames.exists() || minimum > maximum || viewMan == nullptr) return 0;
    std::int32_t checkedIndex = 0;
    for (std::int64_t v = minimum; v <= maximum; ++v) {
        const auto k = static_cast<std::int32_t>(v - minimum);
        const char* name = valueNames.row(k);
        if (name == nullptr) break;
        const std::int32_t index = viewMan->addMenuItem(0, fieldItemId(k, kFieldSelectValue), name, nullptr,
                                                       GS_Menu::checkableFlags(v == value), nullptr);
        if (v == value) checkedIndex = index;
    }
    // Returns the menu index of the checked item for runMenu, or 0 when value has no name.
    return checkedIndex;
}

// --- mouse -------------------------------------------------------------------------------------------

bool GS_View_EditMenus::mouseDown(vec2* where, std::uint32_t modifiers)
{
    switch (menuMode) {
    case k_EditmenuMode_Integer:
        // A 0..1 range toggles on each click instead of being dragged.
        if (minimum == 0 && maximum == 1) {
            value = value == 0 ? 1 : 0;
            applyValue();
            return false;
        }
        if (valueNames.exists() && viewMan != nullptr) {
            viewMan->beginMenu(this, where, kFieldControlMenu);
            const std::int32_t current = addValueMenuItems();
            return viewMan->runMenu(current, 0) != 0;
        }
        // A plain integer field records where the drag starts. It returns true, unlike the menu
        // and toggle paths.
        if (where != nullptr) anchor = *where;
        return true;
    case k_EditmenuMode_ColourSlot:
        if (referenceHasColourSlot()) runColourSlotMenu(where);
        return false;
    case k_EditmenuMode_GraphicSlot:
        if (referenceHasGraphicSlot()) runGraphicSlotMenu(where);
        return false;
    case k_EditmenuMode_ParameterPort:
        if (referenceHasPort()) runParameterMenu(where);
        return false;
    case k_EditmenuMode_ColourComponent:
        // Control-click opens copy/paste. A plain click starts a horizontal drag.
        if ((modifiers & GS_Modifiers::kControl) != 0) {
            runComponentMenu(where);
            return false;
        }
        if (where != nullptr) anchor = *where;
        return true;
    case k_EditmenuMode_Layer:
        // A click switches the reference control to this field's layer.
        if (referenceControl != nullptr) referenceControl->setLayer(referenceIndex);
        invalidate();
        return false;
    case k_EditmenuMode_Property:
        // A click flips the bool property in place, then applyValue notifies the reference.
        if (descriptor.kind == GS_PropertyKind::kBool && descriptor.member != nullptr && referenceControl != nullptr) {
            bool* flag = static_cast<bool*>(descriptor.member);
            *flag = !*flag;
            applyValue();
        }
        return false;
    default: return false;
    }
}

void GS_View_EditMenus::mouseDrag(vec2* where, std::uint32_t)
{
    // Non-finite pointer positions are ignored, so they never reach the value.
    if (where == nullptr || !std::isfinite(where->x) || !std::isfinite(where->y)) return;
    if (menuMode == k_EditmenuMode_Integer) {
        // Integer drags count upward movement in 5-pixel steps. For example, 12 pixels up gives
        // 2.4 before wholeValue. The anchor moves only when a step is made, and then it moves
        // fully, so the remainder of a step is dropped.
        const std::int32_t steps = wholeValue((anchor.y - where->y) / kFieldPixelsPerStep);
        if (steps == 0) return;
        anchor = *where;
        // Adding in 64 bits and clamping keeps the value from wrapping past INT32 limits.
        value = static_cast<std::int32_t>(std::clamp<std::int64_t>(static_cast<std::int64_t>(value) + steps, INT32_MIN, INT32_MAX));
        applyValue();
    } else if (menuMode == k_EditmenuMode_ColourComponent) {
        // Colour components move one unit per horizontal pixel. applyValue clamps the result to
        // 0..maximum.
        value = wholeValue(static_cast<float>(value) + (where->x - anchor.x));
        anchor = *where;
        applyValue();
    }
}

void GS_View_EditMenus::mouseUp(vec2*, std::uint32_t) {}

void GS_View_EditMenus::mouseWheel(std::int32_t steps, std::uint32_t)
{
    if (menuMode == k_EditmenuMode_Integer || menuMode == k_EditmenuMode_ColourComponent) {
        // Each wheel step is one unit. applyValue then clamps the value.
        value = static_cast<std::int32_t>(std::clamp<std::int64_t>(static_cast<std::int64_t>(value) + steps, INT32_MIN, INT32_MAX));
        applyValue();
    } else if (menuMode == k_EditmenuMode_Property && descriptor.kind == GS_PropertyKind::kFloat && descriptor.member != nullptr &&
               referenceControl != nullptr) {
        float* member = static_cast<float*>(descriptor.member);
        // A float property moves by descriptor.step per wheel step. A non-finite result is
        // dropped, and otherwise the value is clamped to the descriptor's limits before
        // propertyChanged is called.
        float next = *member + static_cast<float>(steps) * descriptor.step;
        if (!std::isfinite(next)) return;
        next = std::max(std::min(next, descriptor.maximum), descriptor.minimum);
        *member = next;
        referenceControl->propertyChanged(descriptor.name);
        applyValue();
    }
}

void GS_View_EditMenus::mouseDoubleClick(vec2*, std::uint32_t)
{
    if (menuMode == k_EditmenuMode_Text) {
        // Double-click opens text input on the buffer, with its full capacity.
        if (text != nullptr && viewMan != nullptr) viewMan->openTextInput(this, textSize, text, nullptr, false);
    } else if (menuMode == k_EditmenuMode_Property && descriptor.kind == GS_PropertyKind::kFloat && descriptor.member != nullptr &&
               referenceControl != nullptr) {
        *static_cast<float*>(descriptor.member) = descriptor.defaultValue;
        applyValue();
    }
}

// --- timer -------------------------------------------------------------------------------------------

void GS_View_EditMenus::timer()
{
    // Hidden fields are not polled.
    if (!isVisible(true)) return;
    switch (menuMode) {
    case k_EditmenuMode_Integer:
        // Picks up integer changes made outside this field.
        if (intValue != nullptr && *intValue != value) {
            value = *intValue;
            invalidate();
        }
        return;
    case k_EditmenuMode_ColourSlot:
    case k_EditmenuMode_GraphicSlot:
    case k_EditmenuMode_ParameterPort:
        // Rereads the slot or port only when what it holds changed since the last updateText.
        if (referenceControl != nullptr && currentReference() != referencePointer) {
            updateText();
            invalidate();
        }
        return;
    case k_EditmenuMode_Text: {
        if (text == nullptr) return;
        char now[kShownTextBytes];
        readText(now);
        // Compares the buffer's current text with what is shown, and reformats only on a
        // difference.
        if (std::strcmp(now, shownText) != 0) {
            updateText();
            invalidate();
        }
        return;
    }
    case k_EditmenuMode_ColourComponent:
        if (componentValue != nullptr) {
            // Follows component changes made by another field or by paste.
            const std::int32_t now = readComponent();
            if (now != value) {
                value = now;
                invalidate();
            }
        }
        return;
    default: return;
    }
}

// --- menus -------------------------------------------------------------------------------------------

void GS_View_EditMenus::runColourSlotMenu(vec2* where)
{
    GS_ViewMan& vm = *viewMan;
    // The menu belongs to the inspected control and is tagged kEditMenuValue, so the control's own
    // edit-menu handler carries out the chosen item.
    vm.beginMenu(referenceControl, where, kEditMenuValue);
    vm.addMenuItem(0, fieldItemId(referenceIndex, kFieldSetColour), "None", nullptr, 0, nullptr);
    addFieldSeparator(vm, 0);
    const std::int32_t standard = vm.addSubMenu(0, "Standard", nullptr, false);
    vm.addSubMenu(0, "Default", nullptr, false);
    // The colours answer through the inspected control: script colours land in menu 0,
    // built-in ones in "Standard" (the menu after it), "default..." ones in "Default".
    std::int32_t offer[3] = {standard - 1, messageNumber(GS_Message::kColourMenuOffer), referenceIndex};
    referenceControl->sendToHost(GS_GuiObject::kColourBit, GS_Message::kAnswerRequest, messageNumber(GS_Message::kColourMenuOffer), offer);
    vm.runMenu(0, 0);
    // Called right after runMenu returns, so the shown name is checked against the slot at once.
    timer();
}

void GS_View_EditMenus::runGraphicSlotMenu(vec2* where)
{
    GS_ViewMan& vm = *viewMan;
    GS_Graphic* copied = vm.getCopiedGraphic();
    char title[kShownTextBytes];
    // The title is bounded by the field's text size.
    if (copied != nullptr) formatFieldText(title, "Paste {}", copied->getName());
    else formatFieldText(title, "Paste Copied");
    vm.beginMenu(referenceControl, where, kEditMenuValue);
    // Without a copied graphic the item would empty the slot: it is shown, not offered.
    vm.addMenuItem(0, fieldItemId(referenceIndex, kFieldSetGraphic), title, nullptr,
                   GS_Menu::kCopiedTitleFlag | (copied == nullptr ? GS_Menu::kDisabledFlag : 0u), copied);
    // The graphic items carry the slot index in the same item kind as Paste.
    vm.addGraphicsMenu(0, fieldItemId(referenceIndex, kFieldSetGraphic));
    vm.runMenu(0, 0);
    timer();
}

void GS_View_EditMenus::runParameterMenu(vec2* where)
{
    GS_ViewMan& vm = *viewMan;
    GS_View_Interface* editor = vm.getEditorInterface();
    const std::int32_t port = referenceIndex;
    const GS_ViewControl_PortInstance* instance = referenceControl->getPortInstance(port);
    // -1 when no parameter is connected, so no item is checked.
    const std::int32_t current = instance != nullptr && instance->ParamInfo != nullptr ? instance->ParamInfo->ParamID : -1;
    const std::int32_t modules = editor != nullptr ? editor->getNumModules() : 0;
    // An out-of-range module index, including the case of no modules, falls back to module 0.
    std::int32_t m = getEditModuleIndex();
    if (m < 0 || m >= modules) m = 0;
    vm.beginMenu(referenceControl, where, kEditMenuValue);
    char title[kShownTextBytes];
    const GS_parameterModuleInfo* shown = editor != nullptr ? editor->getModuleInfo(m) : nullptr;
    formatFieldText(title, "Module: {}",
               shown != nullptr ? std::string_view(shown->displayName, strnlen(shown->displayName, sizeof shown->displayName))
                                : std::string_view());
    const std::int32_t moduleMenu = vm.addSubMenu(0, title, nullptr, true);
    for (std::int32_t k = 0; k < modules; ++k) {
        const GS_parameterModuleInfo* info = editor->getModuleInfo(k);
        vm.addMenuItem(moduleMenu, fieldItemId(k, kFieldSelectModule), info != nullptr ? info->displayName : "", nullptr,
                       GS_Menu::checkableFlags(k == m), nullptr);
    }
    GS_STD::printf("index %d", port);
    const GS_ViewControl_PortDescriptor* accepted = referenceControl->getPortDescriptor(port);
    const std::int32_t n = editor != nullptr ? editor->getNumParameters() : 0;
    for (std::int32_t j = 0; j < n; ++j) {
        GS_parameter* record = editor->getParamInfo(j, false);
        if (record == nullptr || (record->flags & kFieldHiddenParameter) != 0) continue;
        if (accepted == nullptr) {
            // Without a descriptor no parameter can be offered; once is enough to say so.
            GS_STD::printf("menu error - ctrl port null");
            break;
        }
        // Only parameters of the shown module are listed. Other modules are reached through the
        // module submenu.
        if (record->moduleID != m) continue;
        // The port's accepted type list is searched. A negative numTypes is treated as an empty
        // list, so nothing is offered.
        if (std::find(accepted->types, accepted->types + std::max(accepted->numTypes, 0), record->type) ==
            accepted->types + std::max(accepted->numTypes, 0))
            continue;
        // An item is checked when its index j equals the current ParamID. The record rides along
        // as userData.
        vm.addMenuItem(0, fieldItemId(port, kFieldConnectParameter), record->longName, nullptr, GS_Menu::checkableFlags(j == current),
                       record);
    }
    vm.runMenu(0, 0);
    timer();
}

void GS_View_EditMenus::runComponentMenu(vec2* where)
{
    if (viewMan == nullptr) return;
    viewMan->beginMenu(this, where, kFieldControlMenu);
    viewMan->addMenuItem(0, ownCommand(kFieldCopyItem), "copy", nullptr, 0, nullptr);
    // Paste is offered only after something has been copied.
    if (copiedColour.made) viewMan->addMenuItem(0, ownCommand(kFieldPasteItem), "paste", nullptr, 0, nullptr);
    viewMan->runMenu(0, 0);
}

bool GS_View_EditMenus::buildEditMenu(vec2* where, bool withHeader)
{
    if (viewMan == nullptr) return false;
    if (withHeader) beginEditMenu(where);
    GS_ViewControl::buildEditMenu(where, false);
    addFieldSeparator(*viewMan, 0);
    viewMan->addMenuItem(0, ownCommand(kFieldIterateItem), "iterate", nullptr, GS_Menu::checkableFlags(iterate), nullptr);
    return withHeader ? viewMan->runMenu(0, 0) != 0 : true;
}

bool GS_View_EditMenus::handleMenuCommand(vec2* where, std::int32_t menuValue, std::int32_t index, GS_MenuItem* item)
{
    // Index 0 counts as handled. A missing item is refused.
    if (index == 0) return true;
    if (item == nullptr) return false;
    // The iterate toggle is recognised only from this field's edit menu.
    if (menuValue == kEditMenuValue && item->id == ownCommand(kFieldIterateItem)) {
        iterate = !iterate;
        return true;
    }
    if (menuValue == kFieldControlMenu) {
        GS_STD::printf("GS_MenuType_ControlMenu");
        const std::int32_t kind = item->id.command();
        const std::int32_t sub = item->id.argument();
        if (kind == kFieldSelectValue) {
            if (menuMode == k_EditmenuMode_Integer) {
                // The item's offset is added back to minimum in 64 bits. For example, minimum -2
                // and item 3 give 1.
                value = static_cast<std::int32_t>(std::clamp<std::int64_t>(static_cast<std::int64_t>(minimum) + sub, INT32_MIN, INT32_MAX));
                applyValue();
                if (referenceControl != nullptr) referenceControl->updateInspector();
            }
            return true;
        }
        if (kind == kOwnCommand) {
            GS_STD::printf("GS_EditMenuCmd_ControlSpecific");
            GS_Colour* colour = attachedColour();
            // A field that holds no colour swallows copy and paste.
            if (colour == nullptr) return true;
            GS_STD::printf("menuMode == k_EditmenuMode_ColourComponent && referencePointer != nullptr");
            if (sub == kFieldCopyItem) {
                GS_STD::printf("copy");
                // All four channels are stored, and made marks the buffer as filled.
                copiedColour = {colour->getRed(), colour->getGreen(), colour->getBlue(), colour->getAlpha(), true};
                return true;
            }
            if (sub == kFieldPasteItem && copiedColour.made) {
                GS_STD::printf("paste");
                // Pasting writes RGBA and recomputes HSV, so HSV fields bound to the same colour
                // show the new values.
                colour->setRGBA(copiedColour.red, copiedColour.green, copiedColour.blue, copiedColour.alpha);
                colour->updateHSV();
                if (referenceControl != nullptr) referenceControl->invalidate();
                return true;
            }
            return true;
        }
    }
    // Any item not handled above goes to the base class.
    return GS_ViewControl::handleMenuCommand(where, menuValue, index, item);
}

// --- script ------------------------------------------------------------------------------------------

void GS_View_EditMenus::copySettingsTo(GS_ViewControl* other)
{
    // Copies display settings and iterate. The target, mode and value are not copied, so a clone
    // starts unattached. layoutSliderPanel rebinds its clones for that reason.
    GS_ViewControl::copySettingsTo(other);
    auto* copy = dynamic_cast<GS_View_EditMenus*>(other);
    if (copy == nullptr) return;
    copy->iterate = iterate;
    copy->horizontalAlignment = horizontalAlignment;
    copy->verticalAlignment = verticalAlignment;
    copy->fontSize = fontSize;
    copy->textOffsetY = textOffsetY;
}

void GS_View_EditMenus::outputProperties(std::FILE* file)
{
    GS_ViewControl::outputProperties(file);
    if (file == nullptr || !iterate) return;
    // iterate is written only when set. setProperty turns it on for any value.
    std::fputs(propertyRecord(getName(), "iterate", 1, "yes").c_str(), file);
}

void GS_View_EditMenus::setProperty(const char* key, std::int32_t index, const char* text)
{
    GS_ViewControl::setProperty(key, index, text);
    if (key != nullptr && std::strcmp(key, "iterate") == 0) iterate = true;
}

// --- drawing -----------------------------------------------------------------------------------------

const char* GS_View_EditMenus::displayedText(char (&out)[kShownTextBytes]) const
{
    // Named values win in every mode. For example, minimum 1 with three names shows value 4 as its
    // number, because offset 3 is past the table.
    out[0] = '\0';
    if (valueNames.exists()) {
        const std::int64_t k = static_cast<std::int64_t>(value) - minimum;
        const char* name = k >= 0 && k < valueNames.count ? valueNames.row(static_cast<std::int32_t>(k)) : nullptr;
        if (name != nullptr) {
            std::strncpy(out, name, sizeof out - 1);
            out[sizeof out - 1] = '\0';
            return out;
        }
        // A value outside the table shows as its number.
        formatFieldText(out, "{}", value);
        return out;
    }
    switch (menuMode) {
    case k_EditmenuMode_Integer: formatFieldText(out, "{}", value); return out;
    case k_EditmenuMode_ColourSlot:
    case k_EditmenuMode_GraphicSlot:
    case k_EditmenuMode_ParameterPort:
    // These modes show the text cached by updateText.
    case k_EditmenuMode_Text: std::memcpy(out, shownText, sizeof out); return out;
    case k_EditmenuMode_Layer: {
        if (referenceControl == nullptr) return nullptr;
        const char* name = referenceControl->getLayerName(referenceIndex);
        if (name == nullptr) return nullptr;
        // The control's current layer is marked with "* ".
        if (referenceControl->getCurrentLayer() == referenceIndex) formatFieldText(out, "* {}", name);
        else formatFieldText(out, "{}", name);
        return out;
    }
    case k_EditmenuMode_Property:
        if (descriptor.member == nullptr) return nullptr;
        // Precision follows the step size: a step under 0.01 shows 4 decimals, otherwise 2. For
        // example, step 0.001 shows 0.1250.
        if (descriptor.kind == GS_PropertyKind::kBool) formatFieldText(out, "{}", *static_cast<const bool*>(descriptor.member) ? "YES" : "NO");
        else if (descriptor.step < 0.01f) formatFieldText(out, "{:.4f}", *static_cast<const float*>(descriptor.member));
        else formatFieldText(out, "{:.2f}", *static_cast<const float*>(descriptor.member));
        return out;
    default: return nullptr;
    }
}

void GS_View_EditMenus::draw(GS_Context* context)
{
    if (context == nullptr) return;
    context->setFontSize(fontSize);
    const GS_Rect r = bounds;
    if (GS_Colour* background = getColour(kBackground)) {
        context->setColour(background);
        context->fillRect(r);
    }
    if (GS_Colour* border = getColour(kBorder)) {
        context->setColour(border);
        // The half-pixel offset keeps the 1-wide border inside the bounds.
        context->strokeRect({r.x + 0.5f, r.y + 0.5f, r.width - 1, r.height - 1}, 1);
    }
    GS_Colour* paint = getColour(kText);
    if (paint != nullptr) context->setColour(paint);
    else context->setColourPacked(GS_Colour::kOpaqueBlack);
    const GS_Rect textRect{r.x, r.y + textOffsetY, r.width, r.height};
    char shown[kShownTextBytes];
    const char* line = displayedText(shown);
    if (menuMode == k_EditmenuMode_Layer && !valueNames.exists()) {
        // A missing layer name is logged once until a name appears again, and end() resets that.
        if (line == nullptr && referenceControl != nullptr) missingLayerName.log("eeek, layername is NULL");
        else missingLayerName.end();
    }
    if (line != nullptr) {
        // Layer and property texts without names are drawn left-aligned. Everything else uses the
        // field's alignment.
        const bool leftAligned = !valueNames.exists() && (menuMode == k_EditmenuMode_Layer || menuMode == k_EditmenuMode_Property);
        context->drawText(line, textRect, leftAligned ? 0 : horizontalAlignment, verticalAlignment);
    }
    // The component strip is inset by one pixel, inside the border.
    if (menuMode == k_EditmenuMode_ColourComponent) drawComponent(context, {r.x + 1, r.y + 1, r.width - 2, r.height - 2});
}

void GS_View_EditMenus::drawComponent(GS_Context* context, const GS_Rect& r)
{
    if (!(r.width > 0) || !(r.height > 0)) return;
    // Alpha and location are shown as a filled bar instead of a colour strip.
    const bool bar = !hsvComponent && (component == kAlpha || component == kLocation);
    if (bar) {
        // The fraction comes from the component itself, or else from value over maximum. A
        // non-finite fraction draws nothing.
        const float f = componentValue != nullptr ? *componentValue
                                                  : (maximum != 0 ? static_cast<float>(value) / static_cast<float>(maximum) : 0.0f);
        if (!std::isfinite(f)) return;
        context->fillRect({r.x, r.y, r.width * std::clamp(f, 0.0f, 1.0f), r.height});
        return;
    }
    // A field left without a colour has nothing to mix and no value to mark.
    GS_Colour* colour = attachedColour();
    if (colour == nullptr || componentValue == nullptr) return;
    // One column per pixel. For example, width 101 gives n = 101, so column c shows c*span/100;
    // for hue, column 50 is 180 degrees.
    const std::int32_t n = wholeValue(r.width);
    if (n < 2) return;
    const float span = component == kHue ? 360.0f : 1.0f;
    // A copy with alpha 1 keeps the stripes opaque. Only the edited channel varies across the
    // strip.
    scratch.setRGBA(colour->getRed(), colour->getGreen(), colour->getBlue(), 1.0f);
    if (hsvComponent) scratch.updateHSV();
    float* channel = nullptr;
    switch (component) {
    case kHue: channel = &scratch.hue; break;
    case kSaturation: channel = &scratch.saturation; break;
    case kValue: channel = &scratch.value; break;
    default: channel = scratch.channelField(component); break;
    }
    if (channel == nullptr) return;
    for (std::int32_t c = 0; c < n; ++c) {
        *channel = static_cast<float>(c) * span / static_cast<float>(n - 1);
        if (hsvComponent) scratch.updateRGB();
        context->setColourRGBA(scratch.getRed(), scratch.getGreen(), scratch.getBlue(), 1.0f);
        context->fillRect({r.x + static_cast<float>(c), r.y, 1, r.height});
    }
    // Hue is divided by 360 so it is placed on the same 0..1 scale as the others.
    const float f = component == kHue ? *componentValue / 360.0f : *componentValue;
    if (!std::isfinite(f)) return;
    // The marker is a 3-pixel black band with a 1-pixel white line in its middle, centred one
    // pixel left of the value's position.
    const float x = r.x + f * r.width - 2;
    context->setColourPacked(0x000000FFu);
    context->fillRect({x, r.y, 3, r.height});
    context->setColourPacked(0xFFFFFFFFu);
    context->fillRect({x + 1, r.y, 1, r.height});
}
