#pragma once
// The parameter description record: one per engine parameter, owned by the parameter manager.
// Its layout is fixed (224 bytes): editors, host properties and the state code copy it whole.

#include <cstddef>
#include <cstdint>

// Parameter kinds (GS_parameter::type). The kind is the low byte (kindOf): the two complex
// variants below are k_complex in their low byte; the bits above it are the manager's.
inline constexpr std::int32_t k_int = 0;               // stored as int32, rounded with floor(v + 0.5)
inline constexpr std::int32_t k_float = 1;
inline constexpr std::int32_t k_xy = 2;                // an XY axis of the manager
inline constexpr std::int32_t k_meter = 3;             // read-only display value
inline constexpr std::int32_t k_complex = 4;           // a data block of maxValue bytes
inline constexpr std::int32_t k_target = 5;            // internal index of another parameter, -1 none
inline constexpr std::int32_t k_complexDisplay = 260;  // data read through getParameterData
inline constexpr std::int32_t k_complexText = 1540;    // text of at most maxValue bytes with terminator
// Complex kinds whose second byte names the record layout the editor's controls expect.
inline constexpr std::int32_t k_multipointCurves = 0x204;  // a multipoint editor's point curves
inline constexpr std::int32_t k_scaleCurves = 0x304;       // a scale editor's key and velocity curves
inline constexpr std::int32_t k_multipointWaves = 0x404;   // a multipoint editor's drawn waves
inline constexpr std::int32_t k_multiStageEnvelope = 0x504;
inline constexpr std::int32_t k_stepArray = 0x904;     // float steps; the maximum is their bytes
inline constexpr std::int32_t k_pointPairs = 1796;     // float (x, y) pairs; the maximum counts floats

// Flag bits of GS_parameter::flags.
namespace GS_ParamFlags {
inline constexpr std::uint32_t performance = 0x1;  // a continuous performance control; no test reads it
inline constexpr std::uint32_t smoothed = 0x2;
inline constexpr std::uint32_t automatable = 0x4;  // published to hosts: it gets a published index
inline constexpr std::uint32_t meta = 0x8;         // a meta parameter, the kind MIDI learn may take
inline constexpr std::uint32_t sourceSelector = 0x10;
inline constexpr std::uint32_t sendParameterBlock = 0x20;   // the module sends message kParameterBlock after a change
inline constexpr std::uint32_t notifyModule = 0x80;         // parameterChanged after every change
inline constexpr std::uint32_t hidden = 0x100;
inline constexpr std::uint32_t cyclic = 0x200;
inline constexpr std::uint32_t noSnapshot = 0x400;
inline constexpr std::uint32_t locked = 0x800;
inline constexpr std::uint32_t managerInternal = 0x1000;  // the manager's "MidiC" and "UI_op"
inline constexpr std::uint32_t trigger = 0x2000;        // the main circuit's randomize trigger; from the editor, refreshes all
inline constexpr std::uint32_t valueNames = 0x4000;
inline constexpr std::uint32_t notInSnapshot = 0x8000;
inline constexpr std::uint32_t sourceKindMask = 0xF0000;
// The mask's low bit: a parameter whose source may be assigned by a modulation source's drop.
inline constexpr std::uint32_t sourceKindLowBit = 0x10000;
inline constexpr std::uint32_t firstListedDefault = 0x100000;  // default: first bit-20 source of list B
inline constexpr std::uint32_t secondList = 0x400000;          // chooses among the bit-22 sources
inline constexpr std::uint32_t markedSourceDefault = 0x800000;
inline constexpr std::uint32_t noMidiLearn = 0x1000000;        // set by every hiding declaration
inline constexpr std::uint32_t stateMark = 0x4000000;     // set and cleared within one state or name pass
inline constexpr std::uint32_t byteData = 0x8000000;      // complex bytes never swapped; also on file parameters
inline constexpr std::uint32_t presetOnly = 0x10000000;   // stored in presets only
inline constexpr std::uint32_t formatControl = 0x20000000;  // the manager's format, compression and GUI parameters
inline constexpr std::uint32_t button = 0x40000000;       // a one-shot button of its module
// The usual flags of a published continuous control: performance, smoothed, automatable.
inline constexpr std::uint32_t continuousControl = performance | smoothed | automatable;
}  // namespace GS_ParamFlags

// The value names of a parameter (GS_ParamFlags::valueNames) are a list of entries of this many
// bytes each, as getParameterArray and getParameterValueStrings answer them.
inline constexpr std::size_t kValueNameBytes = 32;

struct GS_parameter {
    std::int32_t ParamID;         // index of the parameter in the engine's list
    char shortName[32];           // at most 7 characters, or an alias list when hasAliases
    char longName[60];            // display name, at most 59 characters
    char pairedName[8];           // for a source selector: short name of the depth it feeds
    char unitText[16];            // at most 15 characters
    char auxText[16];
    std::int32_t type;            // k_int, k_float, ... (compared as a whole 32-bit value)
    float minValue;
    float maxValue;               // for complex parameters: the capacity in bytes
    float defaultValue;
    float curve;                  // display curve of the editor's controls
    std::uint32_t flags;
    std::int32_t moduleID;        // owning module, -1 when none
    std::uint32_t number;         // position within the owning module
    std::int32_t publishedIndex;  // index in the published order that hosts address, -1 when not published
    std::uint32_t revision;
    std::uint32_t moreFlags;
    std::uint32_t sourceMask[4];  // 128-bit mask of the modulation sources a selector offers
    bool sourceMaskSet;
    bool hasAliases;
    std::int32_t reserved1;
    std::uint64_t reserved2;
    void (*reserved3)();
};

// Fills a new record: the names (short name at most 8 bytes, long name 59, unit text 15; longer
// ones are logged and cut), type, range and default, curve 0.5, module ID -1, a full source
// mask and zero elsewhere; auxText is left as it was. Callers add flag bits afterwards.
void initParamInfo(GS_parameter* record, const char* shortName, const char* longName, std::int32_t type,
                   const char* unitText, float minValue, float maxValue, float defaultValue);

static_assert(sizeof(GS_parameter) == 224);
static_assert(offsetof(GS_parameter, shortName) == 4);
static_assert(offsetof(GS_parameter, longName) == 36);
static_assert(offsetof(GS_parameter, pairedName) == 96);
static_assert(offsetof(GS_parameter, unitText) == 104);
static_assert(offsetof(GS_parameter, auxText) == 120);
static_assert(offsetof(GS_parameter, type) == 136);
static_assert(offsetof(GS_parameter, minValue) == 140);
static_assert(offsetof(GS_parameter, curve) == 152);
static_assert(offsetof(GS_parameter, flags) == 156);
static_assert(offsetof(GS_parameter, moduleID) == 160);
static_assert(offsetof(GS_parameter, number) == 164);
static_assert(offsetof(GS_parameter, publishedIndex) == 168);
static_assert(offsetof(GS_parameter, revision) == 172);
static_assert(offsetof(GS_parameter, moreFlags) == 176);
static_assert(offsetof(GS_parameter, sourceMask) == 180);
static_assert(offsetof(GS_parameter, sourceMaskSet) == 196);
static_assert(offsetof(GS_parameter, hasAliases) == 197);
static_assert(offsetof(GS_parameter, reserved1) == 200);
static_assert(offsetof(GS_parameter, reserved2) == 208);
static_assert(offsetof(GS_parameter, reserved3) == 216);

// The kind of a record: the low byte of its type.
constexpr std::int32_t kindOf(const GS_parameter& record) noexcept
{
    return record.type & 0xFF;
}

// Kinds whose values are whole numbers: the engine rounds them with floor(v + 0.5). Takes a
// kind or a whole type.
constexpr bool isIntegerKind(std::int32_t type) noexcept
{
    const std::int32_t kind = type & 0xFF;
    return kind == k_int || kind == k_target;
}

// Whether hosts see the record (GS_ParamFlags::automatable).
constexpr bool isAutomatable(const GS_parameter& record) noexcept
{
    return (record.flags & GS_ParamFlags::automatable) != 0;
}

// The mapping between a host's normalised value (0..1) and the record's plain value, in the
// engine's float arithmetic. toPlain: minimum + (maximum - minimum) * normalised, integer kinds
// rounded; a range of one value answers its minimum. toNormalized: the position of `plain` in
// the range, limited to 0..1; a range of one value answers 0. [any thread]
float toPlain(const GS_parameter& record, double normalized) noexcept;
float toNormalized(const GS_parameter& record, double plain) noexcept;
