// The XY grid's cells and the bookkeeping of which modulation sources are in use.

#include "GlimmersetFrame/GS_ParaMan.h"

#include "GlimmersetFrame/GS_HostSyncInfo.h"
#include "GlimmersetFrame/GS_STD.h"

#include <algorithm>
#include <cstring>

namespace {

// The sample-rate argument of the manager's own re-sets; nothing reads it for these.
constexpr float kResetRate = 44.1f;
constexpr std::int32_t kPermanent = 255;
// The usage words keep the exponent of 1.0, so that they read as floats in [1, 2).
constexpr std::uint32_t kUsageExponent = 0x3F800000u;
constexpr std::uint32_t kUsageBits = 0x7FFFFFu;

}  // namespace

// --- XY cells ----------------------------------------------------------------------------------

GS_MetaCell* GS_ParaMan::getMatrixEntry(std::int32_t row, std::int32_t column) noexcept
{
    if (state == nullptr || row < 0 || row >= axisRows || column < 0 || column >= axisColumns) return nullptr;
    return &state->cells[row * axisColumns + column];
}

void GS_ParaMan::clearMatrix()
{
    for (std::int32_t row = 0; row < axisRows; ++row) {
        for (std::int32_t column = 0; column < axisColumns; ++column) setMatrixEntry(row, column, -1);
    }
}

void GS_ParaMan::setMatrixEntry(std::int32_t row, std::int32_t column, std::int32_t target) noexcept
{
    GS_MetaCell* cell = getMatrixEntry(row, column);
    if (cell == nullptr || row >= xyCount) return;
    state->changed = 1;
    const std::int32_t axis = state->xyList[row];
    const float x = rampTarget(axis);

    // Re-setting a parameter through the ramp makes its base value V current again.
    auto resetValue = [this](std::int32_t index) { setParam(index, getParameterValue(index, false), false, kResetRate); };

    if (target != -2) {
        if (target >= parameterTotal) {
            GS_STD::printf("ALERT! GS_ParaMan::setMatrixEntry target %d out of range", target);
            target = -1;
        }
        bool retarget = false;
        if (target >= 0) {
            resetValue(target);
            const float d = records[target].maxValue - records[target].minValue;
            const std::int32_t cellLocal = axisRows + 3 * (row * axisColumns + column);
            for (std::int32_t part = 1; part <= 2; ++part) {
                GS_parameter& range = records[ownIndex(cellLocal + part)];
                range.minValue = -d;
                range.maxValue = d;
            }
            cell->upRange = std::clamp(cell->upRange, -d, d);
            cell->downRange = std::clamp(cell->downRange, -d, d);
            retarget = target != cell->target;
        } else {
            target = -1;
            retarget = cell->target != -1;
        }
        if (retarget) {
            if (cell->target >= 0) {
                resetValue(cell->target);
                state->restore = 1;
            }
            cell->target = target;
        }
    }
    cell->offset = x > 0.0f ? x * 0.01f * cell->upRange : x * -0.01f * cell->downRange;
    setParam(axis, x, false, kResetRate);
}

// --- modulation sources ------------------------------------------------------------------------

void GS_ParaMan::setUsageBit(std::int32_t source, bool on) noexcept
{
    if (hostSync == nullptr || source < 1 || source > kMaxModulationSources) return;
    const std::int32_t word = (source - 1) / 23;
    const std::uint32_t bit = 1u << ((source - 1) % 23);
    std::uint32_t value = hostSync->usageBits[word];
    value = on ? value | bit : value & ~bit;
    hostSync->usageBits[word] = (value & kUsageBits) | kUsageExponent;
}

void GS_ParaMan::markModulationSourceUsed(std::int32_t source) noexcept
{
    if (source < 1 || source > kSourceCounters) return;
    sourceCounters[source - 1] = kPermanent;
    setUsageBit(source, true);
}

void GS_ParaMan::countModulationSourceUse(std::int32_t source, bool used) noexcept
{
    if (source < 1 || source > kSourceCounters) return;
    std::int32_t& counter = sourceCounters[source - 1];
    if (counter == kPermanent) {
        setUsageBit(source, true);
    } else if (used) {
        if (counter == 0) setUsageBit(source, true);
        // Counting never reaches the permanent mark.
        counter = std::min(counter + 1, kPermanent - 1);
    } else if (counter <= 1) {
        counter = 0;
        setUsageBit(source, false);
    } else {
        --counter;
    }
}

void GS_ParaMan::recountModulationUsage(bool resetInactive) noexcept
{
    if (hostSync == nullptr || state == nullptr || parameterTotal <= 0) return;
    hostSync->usageBits[0] = kUsageExponent;
    hostSync->usageBits[1] = kUsageExponent;
    for (std::int32_t s = 1; s <= kSourceCounters; ++s) {
        if (sourceCounters[s - 1] == kPermanent) {
            countModulationSourceUse(s, true);
        } else {
            sourceCounters[s - 1] = 0;
        }
    }

    // From "SBase" downwards, wrapping to the last parameter.
    const std::int32_t start = std::clamp(ownIndex(globalLocal(gSBase)), 0, parameterTotal - 1);
    std::int32_t previousModule = -2;
    bool active = true;
    bool usageDependent = false;
    for (std::int32_t k = 0; k < parameterTotal; ++k) {
        const std::int32_t i = (start - k + parameterTotal) % parameterTotal;
        const GS_parameter& record = records[i];
        if ((record.flags & GS_ParamFlags::sourceSelector) == 0) continue;
        if (record.moduleID != previousModule) {
            previousModule = record.moduleID;
            GS_AudioObject* module = moduleByID(record.moduleID);
            active = module == nullptr || module->isActive(module->getModuleID());
            usageDependent = module != nullptr && (module->typeMask & kTypeUsageDependent) != 0;
        }
        void* pointer = state->valuePointers[i];
        if (pointer == nullptr) continue;
        std::int32_t selected;
        std::memcpy(&selected, pointer, sizeof selected);
        if (selected == 0) continue;
        if (active || usageDependent) {
            std::int32_t used = selected;
            if ((record.flags & GS_ParamFlags::secondList) != 0) {
                used = selected >= 0 && selected < secondListCount ? secondList[selected] : 0;
            }
            countModulationSourceUse(used, true);
        } else if (resetInactive) {
            state->values[i] = record.defaultValue;
            const auto reset = static_cast<std::int32_t>(record.defaultValue);
            std::memcpy(pointer, &reset, sizeof reset);
            noteValueChange();
        }
    }
}
