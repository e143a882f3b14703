#pragma once
// Value-to-string formatters: small named objects that turn a parameter's value into the text
// the editor shows for it ("1.00kHz", "-6dB", "70 : 30"). The controls registrar makes one of
// each kind per editor and the view manager registers them in the registrar's chain, where
// ports find them by name.
//
// The texts follow the C library's printf rounding, but are formatted locale-free and without
// allocating; every call takes the capacity of its output and cuts what does not fit.
//
// THREADS: the editor's thread (valueToString reads the view manager's active control).

#include "GlimmersetFrame/GS_Object.h"
#include "GlimmersetFrame/GS_Types.h"

#include <cstddef>

struct GS_parameter;
class GS_ViewMan;

class GS_ValueToStringObject : public GS_Tree {
public:
    GS_ValueToStringObject();
    explicit GS_ValueToStringObject(const char* formatterName);

    const char* getName() const override;

    using GS_Tree::findByName;
    // This formatter, the first child's search, then the next sibling's: any formatter of a
    // registry chain by name; null when none has it.
    virtual GS_ValueToStringObject* findByName(const FixedString32& formatterName);
    // True for every standard formatter.
    virtual bool isAvailable(const GS_parameter* record);
    // Writes the text of `*value` for `record` into `out` (at most capacity - 1 characters and
    // a terminator). Without a record or a value nothing is written. `viewMan` may be null; it
    // serves the fine-adjustment test and the parameter lookup of reference parameters.
    virtual void valueToString(GS_ViewMan* viewMan, const GS_parameter* record, const float* value, char* out,
                               std::size_t capacity);

    FixedString32 name{"GS_ValueToStringObject"};

protected:
    // The generic text ("%.2f", "%d", "none", "module: parameter", "unknown value").
    void writeGeneric(GS_ViewMan* viewMan, const GS_parameter* record, float v, char* out, std::size_t capacity);
    // True when a view manager is given, it has an active control, and that control's last
    // press held Shift.
    static bool isFine(GS_ViewMan* viewMan);
};

class GS_RatioValueToStringObject : public GS_ValueToStringObject {
public:
    using GS_ValueToStringObject::GS_ValueToStringObject;
    void valueToString(GS_ViewMan*, const GS_parameter*, const float*, char*, std::size_t) override;
};

class GS_HertzValueToStringObject : public GS_ValueToStringObject {
public:
    using GS_ValueToStringObject::GS_ValueToStringObject;
    void valueToString(GS_ViewMan*, const GS_parameter*, const float*, char*, std::size_t) override;
};

class GS_MsecValueToStringObject : public GS_ValueToStringObject {
public:
    using GS_ValueToStringObject::GS_ValueToStringObject;
    void valueToString(GS_ViewMan*, const GS_parameter*, const float*, char*, std::size_t) override;
};

class GS_PercentValueToStringObject : public GS_ValueToStringObject {
public:
    using GS_ValueToStringObject::GS_ValueToStringObject;
    void valueToString(GS_ViewMan*, const GS_parameter*, const float*, char*, std::size_t) override;
};

class GS_MixValueToStringObject : public GS_ValueToStringObject {
public:
    using GS_ValueToStringObject::GS_ValueToStringObject;
    void valueToString(GS_ViewMan*, const GS_parameter*, const float*, char*, std::size_t) override;
};

class GS_BalanceValueToStringObject : public GS_ValueToStringObject {
public:
    using GS_ValueToStringObject::GS_ValueToStringObject;
    void valueToString(GS_ViewMan*, const GS_parameter*, const float*, char*, std::size_t) override;
};

class GS_DBValueToStringObject : public GS_ValueToStringObject {
public:
    using GS_ValueToStringObject::GS_ValueToStringObject;
    void valueToString(GS_ViewMan*, const GS_parameter*, const float*, char*, std::size_t) override;
};

class GS_IpsValueToStringObject : public GS_ValueToStringObject {
public:
    using GS_ValueToStringObject::GS_ValueToStringObject;
    void valueToString(GS_ViewMan*, const GS_parameter*, const float*, char*, std::size_t) override;
};

// Two states: integer values up to 0 show `offText`, above 0 `onText`; other kinds generic.
class GS_BtnValueToStringObject : public GS_ValueToStringObject {
public:
    GS_BtnValueToStringObject(const char* formatterName, const char* offText, const char* onText);
    void valueToString(GS_ViewMan*, const GS_parameter*, const float*, char*, std::size_t) override;

private:
    const char* offText;  // static texts, not owned
    const char* onText;
};

// An empty text for every parameter.
class GS_EmptyValueToStringObject : public GS_ValueToStringObject {
public:
    using GS_ValueToStringObject::GS_ValueToStringObject;
    void valueToString(GS_ViewMan*, const GS_parameter*, const float*, char*, std::size_t) override;
};
