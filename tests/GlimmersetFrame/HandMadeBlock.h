#pragma once
// What the circuit tests build by hand in place of an engaged engine's process block: the
// engine's channel count and the record's modulation sections, and the memory that a tree
// of modules takes its parameter blocks and states from.

#include "GlimmersetFrame/GS_AudioObject.h"
#include "GlimmersetFrame/GS_Circuit.h"
#include "GlimmersetFrame/GS_HostSyncInfo.h"
#include "GlimmersetFrame/GS_NameTables.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace gs::test {

// Circuit channels of the test engine and of its hand-made process record.
inline constexpr std::int32_t kEngineChannels = 10;
// Modulation sections of the hand-made process record.
inline constexpr std::int32_t kSections = 8;

// Sizes `memory` for the parameter blocks and states of the tree under `top`, in 16-byte
// units as engage aligns its block, and hands it out, which runs every set-up in the tree.
// Answers the context a parent hands `top` for a run (inherited value 2, flags 3); its
// process function is left to the caller.
inline GS_RenderContext handOutMemory(GS_AudioObject& top, GS_HostSyncInfo& record, std::vector<GS_Float4>& memory)
{
    const std::int32_t parameterBytes = top.sumParameterBlockSizes();
    const std::int32_t stateBytes = top.sumStateSizes();
    memory.assign(static_cast<std::size_t>(parameterBytes + stateBytes) / sizeof(GS_Float4) + 1, GS_Float4{});
    auto* parameterCursor = reinterpret_cast<std::uint8_t*>(memory.data());
    std::uint8_t* stateCursor = parameterCursor + parameterBytes;
    top.setBuffers(stateCursor, parameterCursor, &record);

    GS_RenderContext context{};
    context.state = top.getChannelBuffer(0);
    context.parameters = top.getParameterBlock();
    context.module = &top;
    context.inheritedValue = 2;
    context.flags = 3;
    return context;
}

}  // namespace gs::test
