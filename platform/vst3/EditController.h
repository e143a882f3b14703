/*
 * A controller describes each parameter to the host by index through a ParameterInfo record,
 * converts its values between normalised, plain and text forms, and reports the user's changes
 * back through the host's IComponentHandler. IMidiMapping and IUnitInfo are optional interfaces
 * the host queries beside IEditController. The static_asserts fix the record sizes and offsets
 * that the host's binary layout expects, so fields must not be reordered or resized. Parameter
 * bundles one ParameterInfo with the current normalised value.
 */
#pragma once
// The controller side of the VST 3 interface: IEditController (parameters, their texts and
// values, the editor view), the host's IComponentHandler, IMidiMapping (MIDI controllers to
// parameters), IUnitInfo (units and program lists) with their records, and Parameter, the
// base of one parameter's description and value conversion.
//
// THREADS: the host calls these interfaces on its main thread.

#include "platform/vst3/Component.h"
#include "platform/vst3/PlugView.h"

namespace gs::vst3 {

using UnitID = int32;
using ProgramListID = int32;
using CtrlNumber = int16;

// Units form a tree under this root; the root's parentUnitId is kNoParentUnitId, and a unit
// without programs uses kNoProgramListId.
inline constexpr UnitID kRootUnitId = 0;
inline constexpr UnitID kNoParentUnitId = -1;
inline constexpr ProgramListID kNoProgramListId = -1;

struct ParameterInfo {
    // Single bits combined in `flags`; bits 5 to 14 are not given names here.
    enum ParameterFlags : int32 {
        kNoFlags = 0,
        kCanAutomate = 1 << 0,
        kIsReadOnly = 1 << 1,
        kIsWrapAround = 1 << 2,
        kIsList = 1 << 3,
        kIsHidden = 1 << 4,
        kIsProgramChange = 1 << 15,
        kIsBypass = 1 << 16,
    };

    ParamID id;
    String128 title;
    String128 shortTitle;
    String128 units;
    // Zero means a continuous parameter; n > 0 means n + 1 discrete values, so 1 is an on/off
    // switch.
    int32 stepCount;
    ParamValue defaultNormalizedValue;
    UnitID unitId;
    int32 flags;
};
static_assert(sizeof(ParameterInfo) == 792);
// The offsets show String128 is 256 bytes: 4 for id plus 3 × 256 gives 772; 776 aligns the double
// to 8, and 784 + 4 + 4 gives 792.
static_assert(offsetof(ParameterInfo, stepCount) == 772);
static_assert(offsetof(ParameterInfo, defaultNormalizedValue) == 776);

struct UnitInfo {
    UnitID id;
    UnitID parentUnitId;
    String128 name;
    ProgramListID programListId;
};
// 4 + 4 + 256 + 4 bytes.
static_assert(sizeof(UnitInfo) == 268);

struct ProgramListInfo {
    ProgramListID id;
    String128 name;
    int32 programCount;
};
// 4 + 256 + 4 bytes.
static_assert(sizeof(ProgramListInfo) == 264);

// Bits combined into the single argument of restartComponent.
enum RestartFlags : int32 {
    kReloadComponent = 1 << 0,
    kIoChanged = 1 << 1,
    kParamValuesChanged = 1 << 2,
    kLatencyChanged = 1 << 3,
    kParamTitlesChanged = 1 << 4,
    kMidiCCAssignmentChanged = 1 << 5,
};

// The host's side of the controller: edits and restarts.
class IComponentHandler : public FUnknown {
public:
    // performEdit calls for a parameter belong between its beginEdit and endEdit, so the host can
    // group them into one automation gesture.
    virtual tresult beginEdit(ParamID id) = 0;
    virtual tresult performEdit(ParamID id, ParamValue valueNormalized) = 0;
    virtual tresult endEdit(ParamID id) = 0;
    // `flags` combines RestartFlags bits.
    virtual tresult restartComponent(int32 flags) = 0;

    static constexpr FUID iid = FUID::fromWords(0x93A0BEA3, 0x0BD045DB, 0x8E890B0C, 0xC1E46AC6);

protected:
    ~IComponentHandler() = default;
};

class IEditController : public IPluginBase {
public:
    // Receives the processor's state, as written by IComponent::getState, so the controller can
    // mirror it.
    virtual tresult setComponentState(IBStream* state) = 0;
    virtual tresult setState(IBStream* state) = 0;
    virtual tresult getState(IBStream* state) = 0;
    virtual int32 getParameterCount() = 0;
    virtual tresult getParameterInfo(int32 paramIndex, ParameterInfo& info) = 0;
    virtual tresult getParamStringByValue(ParamID id, ParamValue valueNormalized, String128 string) = 0;
    // The string is passed non-const but is only read by the usual implementations.
    virtual tresult getParamValueByString(ParamID id, TChar* string, ParamValue& valueNormalized) = 0;
    virtual ParamValue normalizedParamToPlain(ParamID id, ParamValue valueNormalized) = 0;
    virtual ParamValue plainParamToNormalized(ParamID id, ParamValue plainValue) = 0;
    virtual ParamValue getParamNormalized(ParamID id) = 0;
    virtual tresult setParamNormalized(ParamID id, ParamValue value) = 0;
    virtual tresult setComponentHandler(IComponentHandler* handler) = 0;
    virtual IPlugView* createView(FIDString name) = 0;

    static constexpr FUID iid = FUID::fromWords(0xDCD7BBE3, 0x7742448D, 0xA874AACC, 0x979C759E);

protected:
    ~IEditController() = default;
};

class IMidiMapping : public FUnknown {
public:
    // On success `id` is the parameter that the controller number on that bus and channel drives.
    virtual tresult getMidiControllerAssignment(int32 busIndex, int16 channel, CtrlNumber midiControllerNumber,
                                                ParamID& id) = 0;

    static constexpr FUID iid = FUID::fromWords(0xDF0FF9F7, 0x49B74669, 0xB63AB732, 0x7ADBF5E5);

protected:
    ~IMidiMapping() = default;
};

class IUnitInfo : public FUnknown {
public:
    virtual int32 getUnitCount() = 0;
    virtual tresult getUnitInfo(int32 unitIndex, UnitInfo& info) = 0;
    virtual int32 getProgramListCount() = 0;
    virtual tresult getProgramListInfo(int32 listIndex, ProgramListInfo& info) = 0;
    // Fills `name` with the program's name in the list `listId`.
    virtual tresult getProgramName(ProgramListID listId, int32 programIndex, String128 name) = 0;
    virtual tresult getProgramInfo(ProgramListID listId, int32 programIndex, CString attributeId,
                                   String128 attributeValue) = 0;
    virtual tresult hasProgramPitchNames(ProgramListID listId, int32 programIndex) = 0;
    virtual tresult getProgramPitchName(ProgramListID listId, int32 programIndex, int16 midiPitch,
                                        String128 name) = 0;
    virtual UnitID getSelectedUnit() = 0;
    virtual tresult selectUnit(UnitID unitId) = 0;
    virtual tresult getUnitByBus(MediaType type, BusDirection direction, int32 busIndex, int32 channel,
                                 UnitID& unitId) = 0;
    // `listOrUnitId` names either a program list or a unit.
    virtual tresult setUnitProgramData(int32 listOrUnitId, int32 programIndex, IBStream* data) = 0;

    static constexpr FUID iid = FUID::fromWords(0x3D4BD6B5, 0x913A4FD2, 0xA886E768, 0xA5EB92C1);

protected:
    ~IUnitInfo() = default;
};

// One parameter: its description, its normalised value and the precision of its text. The
// base converts linearly between normalised and plain values and prints the plain value.
class Parameter : public FObject {
public:
    Parameter();

    // The description. [any thread]
    virtual const ParameterInfo& getInfo() const { return info; }
    // The unit lives in `info`, so getInfo reports it from then on.
    virtual void setUnitID(UnitID id) { info.unitId = id; }
    virtual UnitID getUnitID() { return info.unitId; }
    virtual ParamValue getNormalized() const { return valueNormalized; }
    // Clamps to 0..1; answers whether the value changed. [any thread]
    virtual bool setNormalized(ParamValue value);
    // The plain value's text with `precision` decimals. [any thread]
    virtual void toString(ParamValue valueNormalized, String128 string) const;
    // Parses the text as a plain value and converts it with toNormalized; false for null or text
    // without a leading number.
    virtual bool fromString(const TChar* string, ParamValue& valueNormalized) const;
    // Identity in the base, so a parameter that needs a range or a curve overrides both this and
    // toNormalized, as inverses.
    virtual ParamValue toPlain(ParamValue valueNormalized) const;
    virtual ParamValue toNormalized(ParamValue plainValue) const;
    // toString clamps this to 0..16 decimals.
    virtual int32 getPrecision() const { return precision; }
    virtual void setPrecision(int32 value) { precision = value; }

    const char* isA() const override { return "Parameter"; }

    using FObject::isA;
    bool isTypeOf(const char* className, bool askBaseClass = true) const override;

protected:
    // Zero-filled until a subclass sets it up.
    ParameterInfo info{};
    // Starts at 0.0, not at info.defaultNormalizedValue.
    ParamValue valueNormalized = 0.0;
    int32 precision = 4;
};

}  // namespace gs::vst3
