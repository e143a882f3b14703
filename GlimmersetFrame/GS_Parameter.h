#pragma once
// The parameter description record: one per engine parameter, owned by the parameter manager.
// Its layout is fixed (224 bytes): editors, host properties and the state code copy it whole.

#include <cstddef>
#include <cstdint>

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
