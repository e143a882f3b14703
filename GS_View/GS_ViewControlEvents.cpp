// What every control does with the mouse, the wheel and the keys before its own handlers:
// host edit gestures and undo records around a press, moving and resizing in edit mode, wheel
// gestures, and typed value entry on the first port.

#include "GS_View/GS_UndoRecords.h"
#include "GlimmersetFrame/GS_ValueMenus.h"
#include "GS_View/GS_ViewControl.h"
#include "GS_View/GS_ViewMan.h"
#include "GS_View/GS_View_Interface.h"
#include "GlimmersetFrame/GS_Parameter.h"
#include "GlimmersetFrame/GS_STD.h"

#include <atomic>
#include <cstring>

// Shared by every control: the characters typed toward a value on the first port, at most 10 plus
// the terminator, kept from one keyPressed call to the next.
char GS_ViewControl::typedText[11] = {};
// True while typedText holds a text still being typed. Each entry point that finds it false
// empties typedText first, so a press or a finished entry makes the next key start a new text.
bool GS_ViewControl::typingValue = false;

namespace {

// Edit-state bits read here.
constexpr std::uint32_t kDragMove = 0x1;
constexpr std::uint32_t kDragLeft = 0x2;
constexpr std::uint32_t kDragTop = 0x4;
constexpr std::uint32_t kDragRight = 0x8;
constexpr std::uint32_t kDragBottom = 0x10;
// The five drag bits together. A release in edit mode clears exactly these, and a press clears
// them along with the rest of the low 16 bits before it sets new ones.
constexpr std::uint32_t kDragBits = kDragMove | kDragLeft | kDragTop | kDragRight | kDragBottom;
// While this edit-state bit is set, the control offers no resize handles and every edit-mode press
// moves it.
constexpr std::uint32_t kFixedSizeBit = 0x80000;

// Parameter flags as the control events read them.
constexpr std::uint32_t kChangesWholeState = GS_ParamFlags::button;  // a press may load a new state
// A pressed parameter with this flag still opens its host gesture, but it gets no parameter undo
// record.
constexpr std::uint32_t kNoUndoRecord = GS_ParamFlags::formatControl;
// Keeps typed digits, value names and the +/- keys away from the first port's parameter; see
// takesTypedValue.
constexpr std::uint32_t kNoTypedValue = GS_ParamFlags::noSnapshot;

// The resize handles in the order a press tests them: the square's left and top (relative to
// the bounds, in units of the width w, height h, handle size s and inset d) and its edges.
struct Handle {
    float wx, dx, sx;  // left = x + wx * w - dx * d - sx * s
    float hy, dy, sy;  // top  = y + hy * h - dy * d - sy * s
    std::uint32_t edges;
};
// A press tests these squares in this order and takes the first one that holds the point. Where
// squares overlap on a small control, a side handle therefore wins over a corner.
constexpr Handle kHandles[8] = {
    {0.5f, 1, 0, 1, 0, 1, kDragBottom},             // 5 bottom-centre
    {1, 0, 1, 0.5f, 1, 0, kDragRight},              // 3 right-middle
    {0, 0, 0, 0.5f, 1, 0, kDragLeft},               // 7 left-middle
    {0.5f, 1, 0, 0, 0, 0, kDragTop},                // 1 top-centre
    {0, 0, 0, 0, 0, 0, kDragLeft | kDragTop},       // 0 top-left
    {1, 0, 1, 0, 0, 0, kDragTop | kDragRight},      // 2 top-right
    {0, 0, 0, 1, 0, 1, kDragBottom | kDragLeft},    // 6 bottom-left
    {1, 0, 1, 1, 0, 1, kDragRight | kDragBottom},   // 4 bottom-right
};

// Kinds a press or wheel turn records: integer, float, binary, complex and reference values.
bool recordsKind(std::int32_t kind)
{
    // Only parameters of these kinds get a ParameterUndo record on a press or a wheel gesture.
    // Other kinds still open their host gesture, but without a record.
    return kind == k_int || kind == k_float || kind == k_xy || kind == k_complex || kind == k_target;
}

// True only for an int or float parameter without kNoTypedValue; a port with no parameter takes no
// typed value.
bool takesTypedValue(const GS_parameter* record)
{
    if (record == nullptr) return false;
    const std::int32_t kind = kindOf(*record);
    return (kind == k_int || kind == k_float) && (record->flags & kNoTypedValue) == 0;
}

// Clamps to the record's range, testing the minimum first: with min 0 and max 1, 1.4 gives 1 and
// -0.2 gives 0.
float limited(float v, const GS_parameter& record)
{
    if (v < record.minValue) return record.minValue;
    if (v > record.maxValue) return record.maxValue;
    return v;
}

// Copies at most 31 characters and always terminates the target; a null text leaves the target
// empty.
void copyText(char (&target)[32], const char* text)
{
    const std::size_t n = text != nullptr ? strnlen(text, sizeof target - 1) : 0;
    if (n > 0) std::memcpy(target, text, n);
    target[n] = '\0';
}

// Fills display slot index of the view manager. In this file slot 0 shows typed values and slot 1
// the bounds. Without a view manager or without that slot it does nothing.
void showInDisplay(GS_ViewMan* viewMan, std::int32_t index, const void* object, const char* name, const char* text)
{
    GS_displayInfo* info = viewMan != nullptr ? viewMan->getDisplayInfo(index) : nullptr;
    if (info == nullptr) return;
    info->object = object;
    copyText(info->name, name);
    copyText(info->text, text);
}

bool inSquare(const vec2& p, float left, float top, float side)
{
    // Edges count as inside, so a point on a square's border hits it.
    return left <= p.x && p.x <= left + side && top <= p.y && p.y <= top + side;
}

}  // namespace

// --- presses ------------------------------------------------------------------------------------

bool GS_ViewControl::dispatchMouseDown(vec2* where, std::uint32_t modifiers)
{
    if (where == nullptr) return false;
    // Any press ends a typed entry in progress, so the next key starts a new text.
    typingValue = false;
    // The press point and modifiers are the origin that every later drag of this press measures
    // from.
    mouseDownPoint = *where;
    mouseDownModifiers = modifiers;

    // Outside edit mode the press goes to the control's parameters and its own handlers.
    if ((editState & kEditModeBit) == 0) {
        // Marks the press gesture as open, so beginWheelGesture starts no second gesture on top of
        // it.
        mouseGestureOpen = true;
        GS_View_Interface* editor = editorInterfaceOf(viewMan);
        for (std::int32_t i = 0; i < numPorts; ++i) {
            GS_parameter* record = ports[i].ParamInfo;
            if (record == nullptr) continue;
            // Only automatable parameters get a host gesture. It stays open until mouse up, or
            // until it turns out below that no handler takes the press.
            if ((record->flags & GS_ParamFlags::automatable) != 0 && editor != nullptr)
                editor->setParameterGesture(record->ParamID, true);
            if (viewMan == nullptr) continue;
            // A parameter that may change the whole state is recorded as the state, and
            // nothing after it is.
            if ((record->flags & kChangesWholeState) != 0) {
                viewMan->addUndoObject(new GS_ViewControl_StateUndo(viewMan, "preset"));
                break;
            }
            if ((record->flags & kNoUndoRecord) == 0 && recordsKind(kindOf(*record)))
                viewMan->addUndoObject(new GS_ViewControl_ParameterUndo(viewMan, "Change Parameter", record, this));
        }
        // A disabled control still claims the press and keeps its gestures and undo records open;
        // dispatchMouseUp ends them.
        if (!enabled) return true;
        if (mouseDown(where, modifiers)) return true;
        // No handler took the press: what it opened closes at once.
        if (viewMan != nullptr) viewMan->checkUndoObjects();
        if (editor != nullptr)
            for (std::int32_t i = 0; i < numPorts; ++i) {
                const GS_parameter* record = ports[i].ParamInfo;
                if (record != nullptr && (record->flags & GS_ParamFlags::automatable) != 0)
                    editor->setParameterGesture(record->ParamID, false);
            }
        mouseGestureOpen = false;
        return false;
    }

    // Clears the low 16 bits, the drag bits among them, so only the handle chosen below is active
    // for this press.
    editState &= ~0xFFFFu;
    // Control-click opens the edit menu instead of starting a move or a resize.
    if ((modifiers & GS_Modifiers::kControl) != 0) {
        buildEditMenu(where, true);
        return false;
    }
    // A control with this bit also gets its own mouseDown in edit mode, besides the move or
    // resize.
    if ((editState & kPressInEditModeBit) != 0) mouseDown(where, modifiers);
    showBoundsInfo();
    // A locked control shows its bounds but neither moves nor resizes.
    if ((editState & kLockedBit) != 0) return false;
    // Drags add the total offset from the press to these saved bounds, not to the current ones.
    mouseDownBounds = bounds;

    // The undo records go to the head of the selection. Through createUndo they also reach each
    // control on its nextSelected chain.
    GS_ViewControl* first = viewMan != nullptr ? viewMan->getSelection() : nullptr;
    const vec2 p = *where;
    const float x = bounds.x, y = bounds.y, w = bounds.width, h = bounds.height;
    // Handles exist only on a control without kFixedSizeBit, and only while isEditorFlag1 answers
    // true.
    if ((editState & kFixedSizeBit) == 0 && viewMan != nullptr && viewMan->isEditorFlag1()) {
        // Controls wider and taller than 14 get 7-unit handles set 3 units out. Smaller ones get
        // 5-unit handles set 2 units out.
        const bool large = w > 14 && h > 14;
        const float s = large ? 7 : 5;
        const float d = large ? 3 : 2;
        // A point at least one handle size inside every edge can only move the control, so the
        // handle tests are skipped for it.
        const bool interior = x + s <= p.x && p.x <= x + w - s && y + s <= p.y && p.y <= y + h - s;
        if (!interior) {
            for (const Handle& handle : kHandles) {
                // Worked example with bounds 100/50 and size 40x20 (s 7, d 3), pressed at 117/68.
                // The point is not interior, since 68 > 50 + 20 - 7. The bottom-centre square has
                // left 100 + 20 - 3 = 117 and top 50 + 20 - 7 = 63. It spans 117..124 by 63..70,
                // holds the point, and gives kDragBottom.
                const float left = x + handle.wx * w - handle.dx * d - handle.sx * s;
                const float top = y + handle.hy * h - handle.dy * d - handle.sy * s;
                if (!inSquare(p, left, top, s)) continue;
                // Kind 0 records the bounds for a resize; the move below uses kind 1.
                if (first != nullptr) first->createUndo("resize", 0, false, false);
                editState |= handle.edges;
                return true;
            }
        }
    }
    // A press that hits no handle moves the control. So does any press on a fixed-size control or
    // inside the interior.
    if (first != nullptr) first->createUndo("move", 1, false, false);
    editState |= kDragMove;
    return true;
}

void GS_ViewControl::dispatchMouseDrag(vec2* where, std::uint32_t modifiers)
{
    if (where == nullptr) return;
    // Outside edit mode a drag only reaches the control's own mouseDrag, and a disabled control
    // does not get it.
    if ((editState & kEditModeBit) == 0) {
        if (enabled) mouseDrag(where, modifiers);
        return;
    }
    if (viewMan == nullptr) return;
    // The total offset since the press, which is added to the bounds saved at the press.
    const vec2 d{where->x - mouseDownPoint.x, where->y - mouseDownPoint.y};
    const GS_Rect b = mouseDownBounds;
    // Adds the correction that forwardToEditRoot reports for the point, so each dragged corner
    // lands where that correction puts it. A zero correction leaves the point unchanged.
    auto snap = [this](float px, float py) {
        vec2 c{0, 0};
        viewMan->forwardToEditRoot(vec2{px, py}, &c);
        return vec2{px + c.x, py + c.y};
    };
    // Each edge reads the bounds as the one before left them.
    if (GS_ViewControl* first = viewMan->getSelection()) {
        if ((editState & kDragMove) != 0) {
            const vec2 t = snap(b.x + d.x, b.y + d.y);
            // Passes the difference to the current bounds, so a second drag event with the same
            // offset moves nothing further.
            first->moveBy(false, true, t.x - bounds.x, t.y - bounds.y);
        }
        if ((editState & kDragLeft) != 0) {
            const vec2 l = snap(b.x + d.x, b.y + d.y);
            first->changeBounds(true, -(l.x - bounds.x), 0, 0, 0);
        }
        if ((editState & kDragTop) != 0) {
            const vec2 l = snap(b.x + d.x, b.y + d.y);
            first->changeBounds(true, 0, -(l.y - bounds.y), 0, 0);
        }
        if ((editState & kDragRight) != 0) {
            // The right and bottom edges follow the snapped bottom-right corner of the saved
            // bounds, and the left and top edges follow its top-left corner.
            const vec2 q = snap(b.x + b.width + d.x, b.y + b.height + d.y);
            first->changeBounds(true, 0, 0, q.x - (bounds.x + bounds.width), 0);
        }
        if ((editState & kDragBottom) != 0) {
            const vec2 q = snap(b.x + b.width + d.x, b.y + b.height + d.y);
            first->changeBounds(true, 0, 0, 0, q.y - (bounds.y + bounds.height));
        }
    }
    char text[32];
    // Shows whole numbers, for example "x/y 100/50 w/h 40x20".
    GS_STD::sprintf(text, "x/y %.0f/%.0f w/h %.0fx%.0f", bounds.x, bounds.y, bounds.width, bounds.height);
    showInDisplay(viewMan, 1, static_cast<GS_GuiObject*>(this), "Bounds", text);
    viewMan->setDisplayInfoState(1, true);
}

void GS_ViewControl::dispatchMouseUp(vec2* where, std::uint32_t modifiers)
{
    // In edit mode a release only ends the move or resize; no checkUndoObjects call is made on
    // this path.
    if ((editState & kEditModeBit) != 0) {
        editState &= ~kDragBits;
        return;
    }
    if (enabled && where != nullptr) mouseUp(where, modifiers);
    // Every gesture the press opened ends, a disabled control's too: a host must not be left
    // with an edit that never ends.
    if (GS_View_Interface* editor = editorInterfaceOf(viewMan))
        for (std::int32_t i = 0; i < numPorts; ++i)
            if (const GS_parameter* record = ports[i].ParamInfo) editor->setParameterGesture(record->ParamID, false);
    mouseGestureOpen = false;
    // Runs after mouseUp, so it comes once the handler has made its last change.
    if (viewMan != nullptr) viewMan->checkUndoObjects();
}

void GS_ViewControl::dispatchDoubleClick(vec2* where, std::uint32_t modifiers)
{
    // Double clicks reach only an enabled control; likewise a key press on a disabled control
    // counts as not handled.
    if (enabled) mouseDoubleClick(where, modifiers);
}

bool GS_ViewControl::dispatchKeyPressed(std::int32_t character, std::uint32_t modifiers)
{
    return enabled && keyPressed(character, modifiers);
}

// --- the wheel --------------------------------------------------------------------------------

void GS_ViewControl::mouseWheel(std::int32_t steps, std::uint32_t modifiers)
{
    // By default the wheel passes up through each parent that is a control. At the first parent
    // that is not a control, the turn stops.
    if (auto* above = dynamic_cast<GS_ViewControl*>(parent)) above->mouseWheel(steps, modifiers);
}

void GS_ViewControl::beginWheelGesture()
{
    // Set before the early return, so every call leaves it true and endWheelGesture clears it
    // again.
    wheelGestureOpen = true;
    // During a press, the press's gestures and records already cover the change. Without
    // wheelGesturesWanted the wheel opens nothing.
    if (mouseGestureOpen || !wheelGesturesWanted) return;
    GS_View_Interface* editor = editorInterfaceOf(viewMan);
    for (std::int32_t i = 0; i < numPorts; ++i) {
        GS_parameter* record = ports[i].ParamInfo;
        if (record == nullptr) continue;
        // Unlike a press, this gives every port's parameter a gesture, automatable or not. No
        // parameter is skipped here for kNoUndoRecord or kChangesWholeState.
        if (editor != nullptr) editor->setParameterGesture(record->ParamID, true);
        if (viewMan != nullptr && recordsKind(kindOf(*record)))
            viewMan->addUndoObject(new GS_ViewControl_ParameterUndo(viewMan, "Wheel Parameter", record, this));
    }
}

void GS_ViewControl::endWheelGesture()
{
    // Gestures and records are closed only when a gesture was begun on a control that wants wheel
    // gestures.
    if (wheelGestureOpen && wheelGesturesWanted) {
        if (GS_View_Interface* editor = editorInterfaceOf(viewMan))
            for (std::int32_t i = 0; i < numPorts; ++i)
                if (const GS_parameter* record = ports[i].ParamInfo) editor->setParameterGesture(record->ParamID, false);
        if (viewMan != nullptr) viewMan->checkUndoObjects();
    }
    wheelGestureOpen = false;
}

// --- typed value entry ----------------------------------------------------------------------------

bool GS_ViewControl::acceptsValueEntry()
{
    // Needs key control enabled in the view manager; without it typedText is not touched.
    if (viewMan == nullptr || !viewMan->isKeyControlEnabled()) return false;
    // Clears a stale text whenever no entry is in progress, even when the control then refuses.
    if (!typingValue) typedText[0] = '\0';
    // Containers and controls without ports take no typed value; otherwise the first port decides.
    if (container || numPorts == 0) return false;
    return takesTypedValue(ports[0].ParamInfo);
}

void GS_ViewControl::showCurrentValue()
{
    if (numPorts == 0 || !takesTypedValue(ports[0].ParamInfo)) return;
    // Shows nothing when the first port yields no value pointer.
    if (const void* value = getParameterValuePointer(0)) showParameterValue(0, value);
}

bool GS_ViewControl::keyPressed(std::int32_t character, std::uint32_t modifiers)
{
    // A letter that names no value after earlier letters starts a new text: the loop runs a
    // second time at most.
    for (;;) {
        if (!typingValue) typedText[0] = '\0';
        typingValue = false;
        // Only the first port's int or float parameter is ever edited by keys.
        if (numPorts == 0 || !takesTypedValue(ports[0].ParamInfo)) return false;
        const GS_parameter& record = *ports[0].ParamInfo;
        const std::int32_t kind = kindOf(record);
        const std::size_t length = std::strlen(typedText);

        // An int parameter with a value-name list is edited by typing a prefix of a name. Every
        // other case uses digits, a point, +/- and Return.
        const GS_ValueMenu* names = kind == k_int ? getValueNameList(0) : nullptr;
        if (names != nullptr && names->entries != nullptr && names->count > 0) {
            const GS_ValueMenuEntry* end = names->entries + names->count;
            if (character == GS_Keys::kReturn || character == GS_Keys::kEnter) {
                // Return with nothing typed is left unhandled.
                if (length == 0) return false;
                const GS_ValueMenuEntry* entry = findMenuItemByTypedPrefix(names->entries, end, typedText);
                typingValue = false;
                // A prefix that names nothing ends the entry and answers true. A match sets its
                // value and answers false.
                if (entry == nullptr) return true;
                // The matched entry's value is clamped to the parameter's range before it is set.
                const float v = limited(static_cast<float>(entry->value), record);
                changeParameterValue(0, &v);
                return false;
            }
            // Only characters 33 to 127 extend a name; space and control keys are not taken.
            if (character < 33 || character > 127) return false;
            GS_STD::printf("oh the char!");
            // At most 10 characters are kept. Later ones are dropped, while the match for the kept
            // text still shows.
            if (length <= 9) {
                typedText[length] = static_cast<char>(character);
                typedText[length + 1] = '\0';
            }
            const GS_ValueMenuEntry* entry = findMenuItemByTypedPrefix(names->entries, end, typedText);
            typingValue = true;
            GS_STD::printf("%s", typedText);
            // Example: with "s" typed and no name starting with "sx", the entry ends and the loop
            // runs again with an empty text, so 'x' is tried as the first letter of a new name. A
            // first letter with no match stays and shows "?!?".
            if (entry == nullptr && length > 0) {
                typingValue = false;
                continue;
            }
            showInDisplay(viewMan, 0, nullptr, "Value", entry != nullptr ? entry->name.c_str() : "?!?");
            if (viewMan != nullptr) viewMan->setDisplayInfoState(0, true);
            invalidate();
            return false;
        }

        if (character == GS_Keys::kReturn || character == GS_Keys::kEnter) {
            if (length == 0) return false;
            float v = 0;
            if (kind == k_int) {
                std::int32_t n = 0;
                // An int parameter is read with %d, so "12.7" gives 12. Text with no number at its
                // start leaves the value unchanged.
                if (GS_STD::SScanf(typedText, "%d", &n) < 1) return false;
                v = static_cast<float>(n);
            } else if (GS_STD::SScanf(typedText, "%f", &v) < 1) {
                return false;
            }
            v = limited(v, record);
            changeParameterValue(0, &v);
            return false;
        }
        if (character == '+' || character == '-') {
            const void* current = getParameterValuePointer(0);
            if (current == nullptr) {
                if (character == '+') GS_STD::printf("value is NULL");
                return false;
            }
            float v;
            // The current value is read as a float's bytes, whatever the kind.
            std::memcpy(&v, current, sizeof v);
            // Shift gives 0.01, but only on a float parameter; Option gives 10; otherwise the step
            // is 1. For example, 0.50 on a float with Shift and '+' becomes 0.51.
            const float step = (modifiers & GS_Modifiers::kShift) != 0 && kind == k_float ? 0.01f
                               : (modifiers & GS_Modifiers::kOption) != 0           ? 10.0f
                                                                                     : 1.0f;
            if (character == '+') {
                v += step;
                // Only the side moved toward is clamped: '+' caps at maxValue and '-' stops at
                // minValue.
                if (v > record.maxValue) v = record.maxValue;
            } else {
                v -= step;
                if (v < record.minValue) v = record.minValue;
            }
            changeParameterValue(0, &v);
            return false;
        }
        // Digits and a point only collect the text and show it in slot 0; nothing is set until
        // Return.
        if (character == '.' || (character >= '0' && character <= '9')) {
            if (length <= 9) {
                typedText[length] = static_cast<char>(character);
                typedText[length + 1] = '\0';
            }
            typingValue = true;
            GS_STD::printf("%s", typedText);
            showInDisplay(viewMan, 0, nullptr, "Number", typedText);
            if (viewMan != nullptr) viewMan->setDisplayInfoState(0, true);
            invalidate();
            return false;
        }
        return false;
    }
}

// --- editor information and records ------------------------------------------------------------------

void GS_ViewControl::showBoundsInfo()
{
    // Only a control in edit mode shows its bounds.
    if ((editState & kEditModeBit) == 0 || viewMan == nullptr) return;
    char text[32];
    GS_STD::sprintf(text, "x/y %.0f/%.0f w/h %.0fx%.0f", bounds.x, bounds.y, bounds.width, bounds.height);
    showInDisplay(viewMan, 1, static_cast<GS_GuiObject*>(this), "Bounds", text);
    viewMan->setDisplayInfoState(1, false);
}

void GS_ViewControl::createUndo(const char* label, std::int32_t kind, bool withChildren, bool withSiblings)
{
    // Kinds 0 and 1 record bounds. The third argument is true for kind 0, used for a resize, and
    // false for kind 1, used for a move.
    if ((kind == 0 || kind == 1) && viewMan != nullptr)
        viewMan->addUndoObject(new GS_ViewControl_BoundsUndo(label, this, kind == 0));
    // Kind 4 records a deletion.
    if (kind == 4 && viewMan != nullptr) {
        // A control with neither parent nor previous sibling heads a chain of the view manager
        // (the editor's root): taking it out would orphan its siblings, and undo could not put
        // it back.
        if (parent == nullptr && previousSibling == nullptr)
            GS_STD::printf("GS_ViewControl::createUndo: %s heads its tree and is not deleted", name.c_str());
        else viewMan->addUndoObject(new GS_ViewControl_DeleteUndo(label, this));
    }
    // Children are recorded with their siblings and their own children, so the whole subtree below
    // this control follows.
    if (withChildren)
        if (GS_ViewControl* child = firstChildControl()) child->createUndo(label, kind, true, true);
    if (withSiblings)
        if (GS_ViewControl* next = nextSiblingControl()) next->createUndo(label, kind, withChildren, true);
    // Each further control on the selection chain records once, without its children or siblings.
    if (nextSelected != nullptr) nextSelected->createUndo(label, kind, false, false);
}

// Deletion goes through createUndo with kind 4, for this control and for any further selected
// ones.
void GS_ViewControl::deleteControl() { createUndo("delete control", 4, false, false); }
