#pragma once
// GS_GuiObject: the base of every named object of an open editor (controls, colours,
// graphics, fonts, undo records): a short name, the owning view manager, a unique number,
// the two script-ownership bits, and the list of adjustable settings. Also the name search
// over a tree of such objects and the walks over a tree of undo records.
//
// THREADS: the editor's thread only; nothing here locks.

#include "GlimmersetFrame/GS_Object.h"
#include "GlimmersetFrame/GS_Types.h"

#include <cstdint>
#include <string>

class GS_ViewMan;
class GS_UndoObject;

// What the member of a setting holds. The numbers are the kinds as inspectors and scripts of
// older versions knew them, so they stay as they are.
enum class GS_PropertyKind : std::int32_t {
    kFloat = 0,
    kInteger = 1,  // an integer, or an enumeration when the row names its values
    kString = 2,
    kBool = 3,
};

// One adjustable setting of an object, as PROPERTY records and the inspector show it.
struct GS_PropertyDescriptor {
    GS_PropertyKind kind = GS_PropertyKind::kFloat;
    char name[36] = {};
    const FixedString32* enumerationNames = nullptr;  // ended by an empty name; kInteger only
    void* member = nullptr;  // float, int32, character buffer or bool of the object
    float minimum = 0;
    float maximum = 0;
    float defaultValue = 0;  // kBool: 1.0 means true
    float step = 0;          // kFloat: below 0.01 the value is written with five decimals
    std::int32_t capacity = 0;  // kString: size of the character buffer, terminator included
};

// A row of `kind` named `name` (cut to the row's room) over `member`; the other fields as given.
GS_PropertyDescriptor propertyRow(GS_PropertyKind kind, const char* name, const FixedString32* enumerationNames,
                                  void* member, float minimum, float maximum, float defaultValue, float step = 1);

// Stores `text` (null: empty) in the character buffer of string setting `row`, cut to the
// row's capacity without splitting a UTF-8 character; a row without capacity or member stores
// nothing. Answers whether the whole text fitted. Script records, the inspector and cloning
// all store string settings through this.
bool storeStringSetting(const GS_PropertyDescriptor& row, const char* text);

class iView_PropertyInterface {
public:
    virtual ~iView_PropertyInterface() = default;
    // Fills `table` (room for kMaxProperties rows) and returns the number of rows.
    virtual std::int32_t getProperties(GS_PropertyDescriptor* table) = 0;
    static constexpr std::int32_t kMaxProperties = 100;
};

class GS_GuiObject : public GS_Tree, public iView_PropertyInterface {
public:
    static constexpr std::uint32_t kGuiObjectBit = 0x400;
    static constexpr std::uint32_t kControlBit = 0x800;
    static constexpr std::uint32_t kGraphicBit = 0x1000;
    static constexpr std::uint32_t kColourBit = 0x2000;
    static constexpr std::uint32_t kEditableBit = 0x100000;
    static constexpr std::uint32_t kImportedBit = 0x200000;

    // The unique number comes from the view manager's nextUniqueId when one is given.
    explicit GS_GuiObject(GS_ViewMan* viewMan);

    const char* getName() const override;
    void receiveMessage(GS_Object* sender, GS_Message message, std::int32_t argument, void* data) override;

    // Keeps at most 31 characters; null gives an empty name.
    virtual void setName(const char* text);
    virtual void setNameString(const std::string& text);
    virtual bool isOutputEnabled();
    // Sets the editable and imported bits on this object and its subtree; with `withSiblings`
    // also on every following sibling (with their subtrees).
    virtual void setScriptOwnership(bool editable, bool imported, bool withSiblings);
    virtual bool isEditable();
    virtual bool isWrittenToScript();
    virtual std::uint32_t getObjectFlags();
    // A text message from the engine addressed to this object by name; nothing here.
    virtual void receiveCom(const char* subject, const char* text);
    // Logs "<name> @ <address>" for this object, its children and its following siblings.
    virtual void printTree();
    virtual GS_ViewMan* getViewMan();
    std::int32_t getProperties(GS_PropertyDescriptor* table) override;

    std::int32_t getUniqueId() const { return uniqueId; }

protected:
    FixedString32 name{};
    GS_ViewMan* viewMan = nullptr;
    std::int32_t uniqueId = 0;
};

// Copies the value of every setting of `from` into the same row of `to` (objects of one
// class, whose tables agree row by row): a string through storeStringSetting with the target
// row's capacity, one byte for a bool, four bytes otherwise. Rows of another kind or without
// member in either table are skipped.
void copySettings(GS_GuiObject* from, GS_GuiObject* to);

// Keeps every float and integer setting of `object` within its row's range; a float that is
// not finite takes the row's default. Controls whose settings size or divide what they build
// call it after a GUI Script record was applied, since the records are outside input.
void clampSettingsToRanges(GS_GuiObject* object);

// Pre-order search of `start`, its descendants and its following siblings (with theirs) for
// a GUI object named exactly `name`. Null when none is, or when either argument is null.
GS_GuiObject* findChildByName(GS_Tree* start, const char* name);

// Walks over a tree of undo records: the record, everything below it, then (unless `single`)
// its following siblings with everything below them.
void beginUndoTree(GS_UndoObject* record, bool single);
bool endUndoTree(GS_UndoObject* record, bool single);  // true when any end answered true
void undoTree(GS_UndoObject* record, bool single);     // then marks the record not done
void redoTree(GS_UndoObject* record, bool single);     // then marks the record done
