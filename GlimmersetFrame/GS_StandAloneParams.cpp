/*
 * Describes the stand-alone module's two parameters, "IF" and "IFList", and tells the host where
 * their values live. Both records come from one table that is built on first use.
 * getParameterValuePointer maps parameter 0 to the block's index field and parameter 1 to its list
 * buffer. setUpProcessing resets each channel instance's 4-byte state.
 */
#include "GlimmersetFrame/GS_StandAloneParams.h"

#include "GlimmersetFrame/GS_Parameter.h"
#include "GlimmersetFrame/GS_STD.h"

#include <cstdint>

namespace {

// Added to the flags of both records.
constexpr std::uint32_t kInternalFlags = 0x80 | 0x100;

GS_parameter standAloneRecord(const char* shortName, const char* longName, std::int32_t kind, float maximum,
                              float defaultValue)
{
    GS_parameter record{};
    // The unit is empty and the minimum is 0 for both parameters; only the kind, maximum and
    // default differ.
    initParamInfo(&record, shortName, longName, kind, "", 0.0f, maximum, defaultValue);
    // The bits are ORed in after initParamInfo has filled the record, so the flags it set stay.
    record.flags |= kInternalFlags;
    return record;
}

// Built on the first request; the static's guard keeps concurrent first requests to one
// build.
GS_parameter* parameterTable()
{
    // The order gives the parameter numbers: getParameterValuePointer relies on 0 being the index
    // and 1 the list.
    static GS_parameter records[GS_StandAloneParams::kParameterCount] = {
        standAloneRecord("IF", "Audio Interface", k_int, 100.0f, 0.0f),
        standAloneRecord("IFList", "Interface List", k_complexText, 2048.0f, 1.0f),
    };
    return records;
}

}  // namespace

GS_StandAloneParams::GS_StandAloneParams(GS_AudioMan* audioManager)
    : GS_AudioObject(audioManager, "StdAlne: StandAloneParams")
{
    parameterCount = kParameterCount;
    channels = 2;
    typeMask |= kTypeMultichannel;
}

std::int32_t GS_StandAloneParams::getVoiceStateSize() { return 4; }

std::int32_t GS_StandAloneParams::getParameterBlockSize()
{
    return static_cast<std::int32_t>(sizeof(GS_StandAloneParameterBlock));
}

GS_parameter* GS_StandAloneParams::getParameterInfo(std::int32_t n)
{
    // Any number outside 0 and 1, negative ones included, has no record.
    if (n < 0 || n >= kParameterCount) return nullptr;
    return &parameterTable()[n];
}

std::int32_t GS_StandAloneParams::getParameterArray(std::int32_t, const void** data)
{
    // A null `data` is allowed; the count 0 is returned either way.
    if (data != nullptr) *data = nullptr;
    return 0;
}

void* GS_StandAloneParams::getParameterValuePointer(std::int32_t n)
{
    auto* block = static_cast<GS_StandAloneParameterBlock*>(parameterBlock);
    // Before the engine assigns a parameter block, neither parameter has a place.
    if (block == nullptr) return nullptr;
    if (n == 0) return &block->interfaceIndex;
    if (n == 1) return block->interfaceList;
    return nullptr;
}

void* GS_StandAloneParams::getParameterData(std::int32_t n)
{
    if (n != 1) return nullptr;
    // The lambda runs once, so every call returns the same buffer; it is not the list stored in
    // the parameter block.
    static char* const list = [] {
        static char text[64];
        GS_STD::sprintf(text, "%s,%s", "comma separated", "list");
        return text;
    }();
    return list;
}

void GS_StandAloneParams::parameterChanged(std::int32_t*, float*, float*) {}

std::int32_t GS_StandAloneParams::setUpProcessing(GS_HostSyncInfo*)
{
    for (std::int32_t i = 0; i < channelInstances; ++i) {
        // Channel instances without a buffer are skipped; the 4 bytes written match
        // getVoiceStateSize.
        if (float* state = getChannelBuffer(i)) *reinterpret_cast<std::int32_t*>(state) = 0;
    }
    return 0;
}

void GS_StandAloneParams::setHostContext(void* context) { hostContext = context; }
