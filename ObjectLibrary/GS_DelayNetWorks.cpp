#include "ObjectLibrary/GS_DelayNetWorks.h"

#include <cstddef>

namespace {

constexpr std::int32_t kKindInteger = 0;
constexpr std::int32_t kKindFloat = 1;
constexpr std::int32_t kKindText = 0x604;

struct ParameterRow {
    const char* shortName;
    const char* longName;
    std::int32_t kind;
    float minimum;
    float maximum;
    float defaultValue;
    std::uint32_t flags;
};

constexpr ParameterRow kParameterRows[GS_DelayNetWorks::kParameterCount] = {
    {"Mode", "Mode", kKindInteger, 0, 2, 0, 0x100},
    {"FB", "Feedback", kKindFloat, 0, 100, 50, 0x7},
    {"Dry", "Dry", kKindFloat, 0, 100, 100, 0x7},
    {"Wet", "Wet", kKindFloat, 0, 100, 30, 0x7},
    {"Ord", "Rand Delay", kKindInteger, 0, 1, 0, 0x40000080},
    {"Rnd", "Random Model", kKindInteger, 0, 1, 0, 0x40000080},
    {"Matrix", "Matrix", kKindInteger, 0, 1, 0, 0x100},
    {"Freq", "Frequency kHz", kKindFloat, 1, 20, 20, 0x100},
    {"Params", "Params", kKindText, 0, 32, 0, 0x4080},
};

// Built on first use, so that building it can log once the log is ready.
struct ParameterTable {
    GS_parameter records[GS_DelayNetWorks::kParameterCount] = {};

    ParameterTable()
    {
        for (std::int32_t n = 0; n < GS_DelayNetWorks::kParameterCount; ++n) {
            const ParameterRow& row = kParameterRows[n];
            initParamInfo(&records[n], row.shortName, row.longName, row.kind, "", row.minimum, row.maximum,
                          row.defaultValue);
            records[n].flags |= row.flags;
        }
    }
};

GS_parameter* parameterTable()
{
    static ParameterTable table;
    return table.records;
}

}  // namespace

GS_DelayNetWorks::GS_DelayNetWorks(GS_AudioMan* audioManager, const char* moduleName)
    : GS_AudioObject(audioManager, moduleName)
{
    parameterCount = kParameterCount;
    channels = 2;
    typeMask |= kTypeMultichannel | kTypeBypassable;
}

std::int32_t GS_DelayNetWorks::getVoiceStateSize()
{
    return 0;
}

std::int32_t GS_DelayNetWorks::getParameterBlockSize()
{
    return static_cast<std::int32_t>(sizeof(GS_DelayNetWorksParameters));
}

GS_parameter* GS_DelayNetWorks::getParameterInfo(std::int32_t n)
{
    if (n < 0 || n >= kParameterCount) return nullptr;
    return &parameterTable()[n];
}

void* GS_DelayNetWorks::getParameterValuePointer(std::int32_t n)
{
    auto* block = static_cast<GS_DelayNetWorksParameters*>(parameterBlock);
    if (block == nullptr || n < 0 || n >= kParameterCount) return nullptr;
    if (n == 8) return block->paramString;
    // Parameters 0 to 7 are the floats at the start of the block, in order.
    return reinterpret_cast<std::uint8_t*>(block) + offsetof(GS_DelayNetWorksParameters, Mode) +
           static_cast<std::size_t>(n) * sizeof(float);
}
