/*
 * Implements the base of the editor's named objects. The constructor takes a unique number from
 * the view manager, and the editable and imported bits of typeMask decide whether an object may be
 * edited and whether it is written to script. Messages clear the host, log a line, or answer a
 * request back to the sender. The free functions work on the settings tables that getProperties
 * fills: they build rows, store strings, copy values between two objects and clamp values to their
 * ranges. One shared walker visits undo records depth-first for begin, end, undo and redo.
 */
#include "GS_View/GS_GuiObject.h"

#include "GS_View/GS_UndoObject.h"
#include "GS_View/GS_ViewMan.h"
#include "GlimmersetFrame/GS_STD.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {
// Logged for message kNumberSections; the bytes are kept exactly as they are.
constexpr const char kMessage12Line[] = "ˆ‰¸÷ƒ‹ﬂﬂ$ß%&$?¸ˆ‰mnp¸ˆ‰¸ˆ¸‰ˆ¸‰ˆ(ˆ}{ˆ}{ˆ}¸ˆ";
}  // namespace

GS_GuiObject::GS_GuiObject(GS_ViewMan* owner) : viewMan(owner)
{
    // Without a view manager the number is 0, so such objects all share it.
    uniqueId = owner != nullptr ? owner->nextUniqueId() : 0;
    // A new object is editable, and because the imported bit is clear it is also written to
    // script.
    typeMask = kGuiObjectBit | kEditableBit;
}

const char* GS_GuiObject::getName() const { return name.c_str(); }

void GS_GuiObject::receiveMessage(GS_Object* sender, GS_Message message, std::int32_t argument, void* data)
{
    switch (message) {
    case GS_Message::kHostGone: host = nullptr; break;
    case GS_Message::kNumberSections: GS_STD::printf("%s", kMessage12Line); break;
    case GS_Message::kAnswerRequest:
        // Answers the sender with the message whose number is `argument`, passing kAnswerRequest's
        // number as the argument and handing `data` through unchanged.
        if (sender != nullptr) sender->receiveMessage(this, messageFromNumber(argument), messageNumber(GS_Message::kAnswerRequest), data);
        break;
    default: break;
    }
}

void GS_GuiObject::setName(const char* text) { name = FixedString32(text); }

void GS_GuiObject::setNameString(const std::string& text) { setName(text.c_str()); }

bool GS_GuiObject::isOutputEnabled() { return isWrittenToScript(); }

void GS_GuiObject::setScriptOwnership(bool editable, bool imported, bool withSiblings)
{
    typeMask = editable ? (typeMask | kEditableBit) : (typeMask & ~kEditableBit);
    typeMask = imported ? (typeMask | kImportedBit) : (typeMask & ~kImportedBit);
    // The child is walked with siblings set, so the whole subtree below this object is covered. A
    // child or sibling that is not a GS_GuiObject ends the walk at that point.
    if (auto* child = dynamic_cast<GS_GuiObject*>(firstChild)) child->setScriptOwnership(editable, imported, true);
    if (withSiblings)
        if (auto* next = dynamic_cast<GS_GuiObject*>(nextSibling)) next->setScriptOwnership(editable, imported, true);
}

bool GS_GuiObject::isEditable() { return (typeMask & kEditableBit) != 0; }

bool GS_GuiObject::isWrittenToScript() { return (typeMask & kImportedBit) == 0; }

std::uint32_t GS_GuiObject::getObjectFlags() { return typeMask; }

void GS_GuiObject::receiveCom(const char*, const char*) {}

void GS_GuiObject::printTree()
{
    // The object's address is logged as 32 bits, in hex.
    GS_STD::printf("%s @ %X", name.c_str(), static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(this)));
    if (auto* child = dynamic_cast<GS_GuiObject*>(firstChild)) child->printTree();
    if (auto* next = dynamic_cast<GS_GuiObject*>(nextSibling)) next->printTree();
}

GS_ViewMan* GS_GuiObject::getViewMan() { return viewMan; }

std::int32_t GS_GuiObject::getProperties(GS_PropertyDescriptor*) { return 0; }

GS_PropertyDescriptor propertyRow(GS_PropertyKind kind, const char* name, const FixedString32* enumerationNames,
                                  void* member, float minimum, float maximum, float defaultValue, float step)
{
    GS_PropertyDescriptor r;
    r.kind = kind;
    // The row's name array starts zeroed, and at most 35 bytes are copied, so the last byte always
    // stays the terminator. Longer names are cut.
    std::strncpy(r.name, name, sizeof r.name - 1);
    r.enumerationNames = enumerationNames;
    r.member = member;
    r.minimum = minimum;
    r.maximum = maximum;
    r.defaultValue = defaultValue;
    r.step = step;
    return r;
}

bool storeStringSetting(const GS_PropertyDescriptor& row, const char* text)
{
    // A row without a buffer, or with a capacity of 0 or less, has no room even for the
    // terminator.
    if (row.member == nullptr || row.capacity <= 0) return false;
    if (text == nullptr) text = "";
    auto* buffer = static_cast<char*>(row.member);
    const std::size_t room = static_cast<std::size_t>(row.capacity) - 1;
    // At most room + 1 bytes are scanned, so `text` need not be terminated within reach. A result
    // above `room` means the text does not fit.
    std::size_t n = strnlen(text, room + 1);
    const bool whole = n <= room;
    if (!whole) {
        n = room;
        // Back off to the start of the character the cut would split.
        while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) --n;
    }
    // memmove is used because `text` may overlap the buffer.
    std::memmove(buffer, text, n);
    buffer[n] = '\0';
    return whole;
}

void copySettings(GS_GuiObject* from, GS_GuiObject* to)
{
    if (from == nullptr || to == nullptr || from == to) return;
    GS_PropertyDescriptor source[iView_PropertyInterface::kMaxProperties];
    GS_PropertyDescriptor target[iView_PropertyInterface::kMaxProperties];
    // Only the rows present in both tables, and never more than kMaxProperties, are visited. Rows
    // are paired by index, not by name.
    const std::int32_t count = std::min({from->getProperties(source), to->getProperties(target),
                                         iView_PropertyInterface::kMaxProperties});
    for (std::int32_t i = 0; i < count; ++i) {
        const GS_PropertyDescriptor& s = source[i];
        const GS_PropertyDescriptor& t = target[i];
        if (s.member == nullptr || t.member == nullptr || s.kind != t.kind) continue;
        switch (s.kind) {
        case GS_PropertyKind::kString: {
            if (s.capacity <= 0) break;
            const auto* text = static_cast<const char*>(s.member);
            // The source buffer is read to at most its capacity, so a source without a terminator
            // still gives a bounded, terminated copy.
            storeStringSetting(t, std::string(text, strnlen(text, static_cast<std::size_t>(s.capacity))).c_str());
            break;
        }
        case GS_PropertyKind::kBool: std::memcpy(t.member, s.member, 1); break;
        // Floats and integers are both four-byte members.
        default: std::memcpy(t.member, s.member, 4); break;
        }
    }
}

void clampSettingsToRanges(GS_GuiObject* object)
{
    if (object == nullptr) return;
    GS_PropertyDescriptor rows[iView_PropertyInterface::kMaxProperties];
    const std::int32_t count = std::min(object->getProperties(rows), iView_PropertyInterface::kMaxProperties);
    for (std::int32_t i = 0; i < count; ++i) {
        const GS_PropertyDescriptor& row = rows[i];
        // Rows whose minimum is above their maximum are skipped because std::clamp needs the low
        // bound to be no greater than the high one.
        if (row.member == nullptr || row.minimum > row.maximum) continue;
        if (row.kind == GS_PropertyKind::kFloat) {
            auto* value = static_cast<float*>(row.member);
            *value = std::isfinite(*value) ? std::clamp(*value, row.minimum, row.maximum) : row.defaultValue;
        } else if (row.kind == GS_PropertyKind::kInteger) {
            // The float bounds are truncated toward zero for integer rows; for example, a range of
            // 0.9 to 2.7 clamps to 0 through 2.
            auto* value = static_cast<std::int32_t*>(row.member);
            *value = std::clamp(*value, static_cast<std::int32_t>(row.minimum), static_cast<std::int32_t>(row.maximum));
        }
    }
}

GS_GuiObject* findChildByName(GS_Tree* start, const char* name)
{
    if (start == nullptr || name == nullptr) return nullptr;
    // A node is found by GS_Tree's search; if the found node is not a GS_GuiObject, the result is
    // null.
    return dynamic_cast<GS_GuiObject*>(start->findByName(name));
}

namespace {

template <typename Visit>
void walkUndoTree(GS_UndoObject* record, bool single, Visit&& visit)
{
    // Siblings are followed only while they are undo records.
    for (GS_UndoObject* r = record; r != nullptr; r = dynamic_cast<GS_UndoObject*>(r->nextSibling)) {
        visit(r);
        // Children are always walked with their siblings; `single` limits only the top level.
        if (auto* child = dynamic_cast<GS_UndoObject*>(r->firstChild)) walkUndoTree(child, false, visit);
        if (single) break;
    }
}

}  // namespace

void beginUndoTree(GS_UndoObject* record, bool single)
{
    walkUndoTree(record, single, [](GS_UndoObject* r) { r->begin(); });
}

bool endUndoTree(GS_UndoObject* record, bool single)
{
    bool any = false;
    // end() is called before `any` is tested, so every record's end runs even after one has
    // answered true.
    walkUndoTree(record, single, [&any](GS_UndoObject* r) { any = r->end() || any; });
    return any;
}

void undoTree(GS_UndoObject* record, bool single)
{
    walkUndoTree(record, single, [](GS_UndoObject* r) { r->undo(); });
    // Only the top record's done flag changes; the records below it keep theirs.
    if (record != nullptr) record->setDone(false);
}

void redoTree(GS_UndoObject* record, bool single)
{
    walkUndoTree(record, single, [](GS_UndoObject* r) { r->redo(); });
    if (record != nullptr) record->setDone(true);
}
