// Setting, queueing and smoothing parameter values; the block process that advances ramps and
// applies the XY axes; complex and text values; the manager's reactions to its own parameters.

#include "GlimmersetFrame/GS_ParaMan.h"

#include "GlimmersetFrame/GS_AudioManager.h"
#include "GlimmersetFrame/GS_HostSyncInfo.h"
#include "GlimmersetFrame/GS_STD.h"
#include "GlimmersetFrame/GS_SharedValue.h"


#include <atomic>
#include <bit>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace {

// Parameter values reach modules here: setParam clamps each value and either writes it at once
// into the module's field and the manager's copy V, or stores a smoothing slot's target and posts
// a ramp request to the block thread. processBlock takes those requests through takeRampRequests
// and steps every queued ramp once per block. It then writes the stepped values into the fields,
// adds the XY-axis offsets to their target fields and clamps those to range. getParameterValue
// reports a smoothed parameter's target rather than its moving value; complex and text values are
// copied into module memory after size checks, and parameterChanged decodes the manager's own
// parameter numbers into axis cells, matrix targets and host commands.
constexpr float kStepFactor = 1.0f / GS_ParaMan::kRampSteps;
// Scales an axis value times a cell range into an offset: x = 50 with upRange 2 gives 2 * 50 *
// 0.01 = 1.0.
constexpr float kOffsetScale = 0.01f;
// Marks in scratchMarks during the XY pass: applied means the target already got its base plus one
// offset this block, so later axes add to the field; clean means it has been clamped and reset.
constexpr std::int32_t kMarkApplied = -3;
constexpr std::int32_t kMarkClean = -1;

// floor(v + 0.5) as int32; the value has been clamped to the record's range, which may
// still exceed what an int32 holds.
std::int32_t roundToInt(float value)
{
    // Halves round up: 2.5 gives 3, -2.5 gives floor(-2.0) = -2; results beyond int32 saturate at
    // its limits instead of overflowing the cast.
    const double rounded = std::floor(static_cast<double>(value) + 0.5);
    if (rounded >= 2147483647.0) return 2147483647;
    if (rounded <= -2147483648.0) return -2147483647 - 1;
    return static_cast<std::int32_t>(rounded);
}

// Values cross into module fields as single 32-bit words of whatever kind the field is.
float loadFloat(const void* pointer) noexcept
{
    // The field's bits are read as one integer word and reinterpreted, so a float field shares the
    // integer read path.
    return std::bit_cast<float>(gs::readShared(*static_cast<const std::uint32_t*>(pointer)));
}

void storeFloatAt(void* pointer, float value) noexcept
{
    gs::writeShared(*static_cast<std::uint32_t*>(pointer), std::bit_cast<std::uint32_t>(value));
}

std::int32_t loadInt(const void* pointer) noexcept
{
    return gs::readShared(*static_cast<const std::int32_t*>(pointer));
}

void storeIntAt(void* pointer, std::int32_t value) noexcept
{
    gs::writeShared(*static_cast<std::int32_t*>(pointer), value);
}

// The manager's own copy V of a value, shared the same way.
float loadValue(const float& value) noexcept
{
    return gs::readShared(value);
}

void storeValue(float& value, float v) noexcept
{
    gs::writeShared(value, v);
}

}  // namespace

void GS_ParaMan::storeFloat(std::int32_t index, float value) noexcept
{
    // A parameter without a field pointer keeps only its copy V; nothing is written then.
    void* pointer = state->valuePointers[index];
    if (pointer != nullptr) storeFloatAt(pointer, value);
}

float GS_ParaMan::rampTarget(std::int32_t index) const noexcept
{
    // A negative slot index means the parameter has no smoothing slot, so its target is simply V.
    const std::int32_t slot = state->smoothingIndex[index];
    return slot >= 0 ? loadValue(state->slots[slot].target) : loadValue(state->values[index]);
}

// --- the ramp hand-off ---------------------------------------------------------------------------

void GS_ParaMan::postRampRequest(std::int32_t slot, RampRequest kind) noexcept
{
    // Only the latest request per slot survives; the flag is raised after the slot's request so
    // the block thread finds the request when it sees the flag.
    rampRequests[static_cast<std::size_t>(slot)].store(kind, std::memory_order_release);
    rampRequestPosted.store(true, std::memory_order_release);
}

void GS_ParaMan::stopRamps() noexcept
{
    // Taken on the next block: every queued ramp is disarmed and its value left wherever the ramp
    // had carried it.
    rampStopRequested.store(true, std::memory_order_release);
}

void GS_ParaMan::setImmediateUntilNextBlock() noexcept
{
    // Until processBlock consumes it, every setParam is treated as immediate and the ramp queue is
    // emptied on that block.
    setsImmediate.store(true, std::memory_order_release);
}

void GS_ParaMan::takeRampRequests() noexcept
{
    // Removes a slot by moving the last queue entry into its place, so queue order is not kept; a
    // slot appears at most once, since takeRampRequests only appends slots not yet queued.
    const auto dequeue = [this](std::int32_t slotIndex) {
        for (std::int32_t q = 0; q < state->queueLength; ++q) {
            if (state->rampQueue[q] != slotIndex) continue;
            state->rampQueue[q] = state->rampQueue[--state->queueLength];
            return;
        }
    };
    // Each flag is read plainly before it is taken: a locked exchange on every block costs
    // more than the rare request it finds.
    if (rampStopRequested.load(std::memory_order_relaxed) && rampStopRequested.exchange(false, std::memory_order_acquire)) {
        // The stop is handled before new requests, so a request posted together with a stop still
        // starts its ramp.
        for (std::int32_t q = 0; q < state->queueLength; ++q) {
            GS_SmoothingSlot& slot = state->slots[state->rampQueue[q]];
            slot.stepsLeft = -1;
            slot.step = 0.0f;
        }
        state->queueLength = 0;
    }
    // No posted flag means no slot request to scan; the per-slot exchanges below are skipped
    // entirely.
    if (!rampRequestPosted.load(std::memory_order_relaxed) || !rampRequestPosted.exchange(false, std::memory_order_acquire)) {
        return;
    }
    bool jumped = false;
    for (std::int32_t s = 0; s < state->smoothedCount; ++s) {
        // Exchanging with kNoRequest clears the slot's request so each one is acted on once.
        const auto kind = rampRequests[static_cast<std::size_t>(s)].exchange(kNoRequest, std::memory_order_acquire);
        if (kind == kNoRequest) continue;
        GS_SmoothingSlot& slot = state->slots[s];
        const std::int32_t parameter = slot.parameter;
        const float target = loadValue(slot.target);
        // A slot sits in rampQueue exactly while stepsLeft is positive; this decides whether it
        // must be removed or added.
        const bool queued = slot.stepsLeft > 0;
        if (kind == kJumpToTarget) {
            // The setting thread has stored the value already; a ramp still running would
            // carry the field away from it.
            if (queued) dequeue(s);
            slot.stepsLeft = -1;
            slot.step = 0.0f;
            // Only a jump that actually changed V counts as a value change.
            jumped = jumped || loadValue(state->values[parameter]) != target;
            storeValue(state->values[parameter], target);
            storeFloat(parameter, target);
            continue;
        }
        // Measured from the current V, so a new target mid-ramp restarts a full ramp from where
        // the value stands.
        float delta = target - loadValue(state->values[parameter]);
        const GS_parameter& record = records[parameter];
        if ((gs::readShared(record.flags) & GS_ParamFlags::cyclic) != 0) {
            // The other way round the range; the range, not the maximum, so that ranges that do
            // not start at 0 wrap correctly too.
            const float range = record.maxValue - record.minValue;
            // Example with range 0 to 360: V 350, target 10 gives delta -340; the other way is
            // -340 + 360 = 20, which is shorter, so the ramp climbs past the maximum and
            // processBlock wraps it.
            const float other = delta >= 0.0f ? delta - range : delta + range;
            if (std::fabs(other) < std::fabs(delta)) delta = other;
        }
        // Target already reached: the slot is disarmed and leaves the queue.
        if (delta == 0.0f) {
            if (queued) dequeue(s);
            slot.stepsLeft = -1;
            slot.step = 0.0f;
            continue;
        }
        // processBlock adds this step kRampSteps - 1 times and then stores the target exactly, so
        // rounding in the step never leaves the value off target.
        slot.step = kStepFactor * delta;
        slot.stepsLeft = kRampSteps;
        // A queued slot keeps its place and just gets the new step and count; the length check
        // keeps the queue within its smoothedCount entries.
        if (!queued && state->queueLength < state->smoothedCount) state->rampQueue[state->queueLength++] = s;
    }
    // Ramp progress is noted by processBlock; here only jumps are reported.
    if (jumped) noteValueChange();
}

// --- setting -----------------------------------------------------------------------------------

void GS_ParaMan::setParameter(std::int32_t index, float value, bool immediate, float sampleRate) noexcept
{
    setParam(index, value, immediate, sampleRate);
}

void GS_ParaMan::setParam(std::int32_t index, float value, bool immediate, float sampleRate) noexcept
{
    // Out-of-range ids and a missing state are refused with a log line.
    if (state == nullptr || index < 0 || index >= parameterTotal) {
        GS_STD::printf("Can't set Parmeter with ID %d\n", index);
        return;
    }
    // Besides the caller's wish, a set is immediate while immediateSet is on, while a
    // setsImmediate request is pending, or while readerLevel is above zero.
    immediate = immediate || immediateSet || setsImmediate.load(std::memory_order_acquire) || readerLevel > 0;

    GS_parameter& record = records[index];
    // Other threads set and clear marks in this word meanwhile (the state writer does).
    const std::uint32_t flags = gs::readShared(record.flags);
    const std::int32_t low = kindOf(record);
    // Complex values go through setParameterValueComplex; meters are refused.
    if (low == k_complex) return;
    if (low == k_meter) {
        GS_STD::printf("GS_ParaMan::setParam k_meter %d %s\n", index, record.longName);
        return;
    }
    // A value that is not a number would pass both range checks and reach the module.
    if (std::isnan(value)) {
        GS_STD::printf("ALERT! GS_ParaMan::setParam value is not a number: id=%d, %s\n", index, record.longName);
        return;
    }
    // Out-of-range values are clamped, not refused; the Revision record only changes the log
    // message.
    if (value > record.maxValue) {
        GS_STD::printf("value > params_Info[ id ].maxValue: maxValue %f, id=%d value=%f, %s", record.maxValue, index,
                       value, record.longName);
        value = record.maxValue;
    } else if (value < record.minValue) {
        if (std::strcmp(record.longName, "Revision") == 0) {
            GS_STD::printf("Preset for rev %d loaded into rev %d, %s", roundToInt(std::trunc(value)),
                           roundToInt(std::trunc(record.minValue)), record.longName);
        } else {
            GS_STD::printf("value < params_Info[ id ].minValue %s %f < %f", record.longName, value, record.minValue);
        }
        value = record.minValue;
    }

    void* pointer = state->valuePointers[index];
    float& current = state->values[index];
    // When a ramp carries the change, the value is not stored now: the block process does.
    bool rampCarries = false;
    const std::int32_t slotIndex = state->smoothingIndex[index];
    // The target is stored first, so getParameterValue already reports the new value while a ramp
    // is still carrying it.
    if ((flags & GS_ParamFlags::smoothed) != 0 && slotIndex >= 0) {
        GS_SmoothingSlot& slot = state->slots[slotIndex];
        const float oldTarget = loadValue(slot.target);
        storeValue(slot.target, value);
        // New value equal to both old target and V: the set becomes an immediate jump and
        // state->changed is raised.
        if (value == oldTarget && value == loadValue(current)) {
            // Nothing moves: nothing to ramp.
            state->changed = 1;
            immediate = true;
        }
        // The jump request is still posted so the block thread drops any ramp this slot was
        // running.
        if (immediate) {
            storeValue(current, value);
            if (pointer != nullptr) storeFloatAt(pointer, value);
            postRampRequest(slotIndex, kJumpToTarget);
            rampCarries = true;
        } else {
            // V and the field stay as they are; processBlock moves them step by step.
            postRampRequest(slotIndex, kRampToTarget);
            rampCarries = true;
        }
    }

    float reported = value;
    if (!rampCarries) {
        // Integer kinds are rounded before V is written: 2.5 is stored as V 3.0 and field value 3.
        if (isIntegerKind(record.type)) reported = static_cast<float>(roundToInt(value));
        storeValue(current, reported);
        if (pointer != nullptr) {
            if (isIntegerKind(record.type)) {
                storeIntAt(pointer, roundToInt(value));
                // A source selector change recounts modulation usage when its module is active or
                // usage-dependent; a missing module counts as active.
                if ((flags & GS_ParamFlags::sourceSelector) != 0) {
                    GS_AudioObject* module = moduleByID(record.moduleID);
                    const bool active = module == nullptr || module->isActive(module->getModuleID());
                    const bool usageDependent = module != nullptr && (module->typeMask & kTypeUsageDependent) != 0;
                    if (active || usageDependent) recountModulationUsage(false);
                }
            } else if (low == k_float) {
                storeFloatAt(pointer, value);
            }
        }
    }

    GS_AudioObject* module = nullptr;
    // The module hears of the change when it has no field to read or asks to be notified; it gets
    // copies of number, value and rate, and for k_target its possibly changed value is written
    // back to V.
    if (pointer == nullptr || (flags & GS_ParamFlags::notifyModule) != 0) {
        module = moduleByID(record.moduleID);
        if (module != nullptr) {
            auto number = static_cast<std::int32_t>(record.number);
            float rate = sampleRate;
            module->parameterChanged(&number, &reported, &rate);
            if (low == k_target) storeValue(current, reported);
        }
    }
    // After the module's reaction, which may have written values of its own.
    noteValueChange();
    // Parameters flagged for it also send the module's whole parameter block to the host.
    if ((flags & GS_ParamFlags::sendParameterBlock) != 0) {
        if (module == nullptr) module = moduleByID(record.moduleID);
        if (module != nullptr) module->sendToHost(kTypeModule, GS_Message::kParameterBlock, 0, module->getParameterBlock());
    }
}

// --- reading -----------------------------------------------------------------------------------

float GS_ParaMan::getParameterValue(std::int32_t index, bool published) noexcept
{
    if (state == nullptr || records == nullptr) return 0.0f;
    if (published) {
        // Published indices are mapped to parameter indices through publishedTable first.
        if (index < 0 || index >= publishedCount) return 0.0f;
        index = state->publishedTable[index];
    }
    if (index < 0 || index >= parameterTotal) return 0.0f;
    const GS_parameter& record = records[index];
    // A smoothed parameter reports its target, not the value a ramp has reached.
    if ((gs::readShared(record.flags) & GS_ParamFlags::smoothed) != 0 && state->smoothingIndex[index] >= 0) {
        return loadValue(state->slots[state->smoothingIndex[index]].target);
    }
    const void* pointer = state->valuePointers[index];
    const std::int32_t low = kindOf(record);
    // Integer and meter kinds read the live field when there is one; the others read V.
    if (low == k_int) {
        return pointer != nullptr ? static_cast<float>(loadInt(pointer)) : loadValue(state->values[index]);
    }
    if (low == k_meter) {
        return pointer != nullptr ? loadFloat(pointer) : loadValue(state->values[index]);
    }
    return loadValue(state->values[index]);
}

void* GS_ParaMan::getValuePointer(std::int32_t index) noexcept
{
    if (state == nullptr || index < 0 || index >= parameterTotal) return nullptr;
    // Null for a missing state or an out-of-range index.
    return state->valuePointers[index];
}

void GS_ParaMan::setValuePointer(std::int32_t index, void* pointer)
{
    if (state == nullptr || index < 0 || index >= parameterTotal) return;
    // A null pointer turns the parameter into one that lives only in V and notifies its module on
    // each set.
    state->valuePointers[index] = pointer;
}

// --- complex values ----------------------------------------------------------------------------

void* GS_ParaMan::complexValueAddress(std::int32_t index)
{
    GS_AudioObject* module = moduleByID(records[index].moduleID);
    if (module == nullptr) return nullptr;
    const auto number = static_cast<std::int32_t>(records[index].number);
    // The module's value pointer is preferred; its data buffer is the fallback.
    void* address = module->getParameterValuePointer(number);
    return address != nullptr ? address : module->getParameterData(number);
}

void GS_ParaMan::setParameterValueComplex(std::int32_t index, const void* data, std::uint32_t size)
{
    if (data == nullptr) {
        GS_STD::printf("GS_ParaMan::setParameterValueComplex with NULL data");
        return;
    }
    if (records == nullptr || index < 0 || index >= parameterTotal) {
        GS_STD::printf("WTF? GS_ParaMan::setParameterValueComplex Param %d is NULL", index);
        return;
    }
    const GS_parameter& record = records[index];
    if (kindOf(record) != k_complex) return;

    GS_AudioObject* module = moduleByID(record.moduleID);
    // maxValue holds the byte capacity: 64.0 gives 64 bytes, and zero or negative gives none.
    const std::uint32_t capacity = record.maxValue > 0.0f ? static_cast<std::uint32_t>(record.maxValue) : 0u;
    // Text is not refused for size here; it is checked for a terminator below instead.
    if (record.type != k_complexText && size > capacity) {
        GS_STD::printf("ALERT! PARAMAN COMPLEX PARAM TOO BIG (%d - %d) - %s %s", static_cast<std::int32_t>(size),
                       static_cast<std::int32_t>(capacity), module != nullptr ? module->getName() : "",
                       record.longName);
        return;
    }
    // Size zero means the full capacity; otherwise the smaller: size 10 in capacity 64 copies 10
    // bytes.
    std::uint32_t length = size == 0 ? capacity : std::min(size, capacity);
    if (record.type == k_complexText) {
        // The caller's text is measured only within the bytes it may hand over, so text without
        // a terminator there is refused instead of read past its end.
        const std::size_t textLength = strnlen(static_cast<const char*>(data), length);
        if (textLength >= length) {
            GS_STD::printf("ALERT! GS_AudioMan::setParameterValueComplex text too long for %s (%d)", record.longName,
                           static_cast<std::int32_t>(length));
            GS_STD::logCallStack();
            return;
        }
        length = static_cast<std::uint32_t>(textLength) + 1;
    }
    if (module == nullptr) return;

    auto number = static_cast<std::int32_t>(record.number);
    const bool notify = (gs::readShared(record.flags) & GS_ParamFlags::notifyModule) != 0;
    // With a value pointer the data is copied straight in; without notifyModule that copy is the
    // whole update, otherwise the module also receives it through setParameterComplex and
    // parameterChanged.
    if (void* address = module->getParameterValuePointer(number); address != nullptr) {
        // Program changes write data values on the audio thread, the host on its own.
        gs::copyToShared(address, data, length);
        if (!notify) {
            noteValueChange();
            return;
        }
    }
    module->setParameterComplex(&number, data, static_cast<std::int32_t>(length));
    if (notify) {
        float value = 0.0f;
        // Complex changes carry no value and no real sample rate; these fixed numbers are what the
        // module receives.
        float rate = 44100.0f;
        module->parameterChanged(&number, &value, &rate);
    }
    noteValueChange();
}

// --- meta parameters ---------------------------------------------------------------------------

void GS_ParaMan::updateMetaParameters() noexcept
{
    if (state == nullptr) return;
    bool updated = false;
    for (std::int32_t i = 0; i < parameterTotal; ++i) {
        const GS_parameter& record = records[i];
        // Meta parameters have their fields rewritten from V; meters and complex kinds are
        // skipped.
        if ((gs::readShared(record.flags) & GS_ParamFlags::meta) == 0) continue;
        const std::int32_t low = kindOf(record);
        if (low == k_meter || low == k_complex) continue;
        void* pointer = state->valuePointers[i];
        if (pointer == nullptr) {
            GS_STD::printf("ALERT! Metaparam has nullptr %d: %s", i, record.longName);
            continue;
        }
        const float base = state->values[i];
        if (isIntegerKind(record.type)) {
            const std::int32_t stored = loadInt(pointer);
            // Compared after rounding: V 2.6 against a stored 3 is equal and nothing is written.
            if (stored != roundToInt(base)) {
                GS_STD::printf("Updating %s %f -> %f", record.longName, static_cast<float>(stored), base);
                storeIntAt(pointer, roundToInt(base));
                updated = true;
            }
        } else {
            const float stored = loadFloat(pointer);
            if (stored != base) {
                GS_STD::printf("Updating %s %f -> %f", record.longName, stored, base);
                storeFloatAt(pointer, base);
                updated = true;
            }
        }
    }
    if (updated) noteValueChange();
}

// --- the block process -------------------------------------------------------------------------

void GS_ParaMan::processBlock(std::int32_t*, std::int32_t*, GS_RenderContext*, GS_HostSyncInfo*) noexcept
{
    if (state == nullptr) return;
    // restore is a one-shot flag: cleared here and answered by syncing meta fields from V before
    // any ramp runs.
    if (state->restore != 0) {
        state->restore = 0;
        updateMetaParameters();
    }

    // Ramps: the requests of the setting threads first, then one step per block for every
    // queued slot; finished slots leave the queue. After a load the first block only arms.
    std::int32_t touchedCount = 0;
    takeRampRequests();
    // While setsImmediate is pending the queue is emptied and nothing is stepped this block.
    if (setsImmediate.load(std::memory_order_relaxed) && setsImmediate.exchange(false, std::memory_order_acq_rel)) {
        state->queueLength = 0;
    } else {
        std::int32_t i = 0;
        while (i < state->queueLength) {
            GS_SmoothingSlot& slot = state->slots[state->rampQueue[i]];
            const std::int32_t parameter = slot.parameter;
            // had is the count before this step; a count of 1 or less means the final step, which
            // stores the target exactly.
            const std::int32_t had = slot.stepsLeft--;
            if (had <= 1) {
                slot.stepsLeft = -1;
                storeValue(state->values[parameter], loadValue(slot.target));
                --state->queueLength;
                // The last entry moves into the freed place and i stays, so the moved slot still
                // gets its step this block.
                if (i < state->queueLength) state->rampQueue[i] = state->rampQueue[state->queueLength];
            } else {
                float value = loadValue(state->values[parameter]) + slot.step;
                const GS_parameter& record = records[parameter];
                if ((gs::readShared(record.flags) & GS_ParamFlags::cyclic) != 0) {
                    const float range = record.maxValue - record.minValue;
                    // Cyclic values wrap by one range: with 0 to 360, 370 becomes 10 and -5
                    // becomes 355.
                    const float y = value < record.minValue ? value + range : value;
                    value = y > record.maxValue ? y - range : y;
                }
                storeValue(state->values[parameter], value);
                ++i;
            }
            // Finishing slots are recorded too, so their final target reaches the field below.
            state->touched[touchedCount++] = parameter;
        }
        for (std::int32_t t = touchedCount - 1; t >= 0; --t) {
            const std::int32_t parameter = state->touched[t];
            storeFloat(parameter, loadValue(state->values[parameter]));
        }
    }
    bool moved = touchedCount > 0;

    // XY axes: every target gets its base value plus the offsets of all axes aimed at it.
    std::int32_t touchedTargets = 0;
    for (std::int32_t a = 0; a < xyCount; ++a) {
        const float x = state->values[state->xyList[a]];
        for (std::int32_t c = 0; c < axisColumns; ++c) {
            GS_MetaCell& cell = state->cells[a * axisColumns + c];
            const std::int32_t target = cell.target;
            if (target < 0 || target >= parameterTotal) continue;
            void* pointer = state->valuePointers[target];
            if (pointer == nullptr) continue;
            // The field value before this block's offsets is kept for each target seen first, up
            // to kMaxCells of them, to tell afterwards whether the field moved.
            if (state->scratchMarks[target] != kMarkApplied && touchedTargets < kMaxCells) {
                xyTargetsBefore[touchedTargets] = loadFloat(pointer);
                state->touchedTargets[touchedTargets++] = target;
            }
            // Positive x scales upRange, negative x scales downRange with the sign flipped: x =
            // -50, downRange 4 gives 4 * -50 * -0.01 = 2.
            const float offset = x > 0.0f ? cell.upRange * x * kOffsetScale : cell.downRange * x * -kOffsetScale;
            cell.offset = offset;
            // The first axis on a target starts from its V base, later ones add to the field, so
            // offsets never pile up across blocks.
            if (state->scratchMarks[target] == kMarkApplied) {
                storeFloatAt(pointer, loadFloat(pointer) + offset);
            } else {
                storeFloatAt(pointer, state->values[target] + offset);
                state->scratchMarks[target] = kMarkApplied;
            }
        }
    }
    state->changed = 0;
    for (std::int32_t t = 0; t < touchedTargets; ++t) {
        const std::int32_t target = state->touchedTargets[t];
        if (state->scratchMarks[target] == kMarkClean) continue;
        state->scratchMarks[target] = kMarkClean;
        const GS_parameter& record = records[target];
        void* pointer = state->valuePointers[target];
        const float v = loadFloat(pointer);
        const float lo = record.minValue;
        const float hi = record.maxValue;
        // Equals clamping to the range when lo ≤ hi: with 0 to 10, v 12 gives (12 + 10 - 2) / 2 =
        // 10, v -3 gives (3 + 10 - 13) / 2 = 0, v 4 stays 4.
        const float clamped = (std::fabs(v - lo) + hi + lo - std::fabs(v - hi)) * 0.5f;
        storeFloatAt(pointer, clamped);
        // A field that ends where it started does not count as a change.
        if (clamped != xyTargetsBefore[t]) moved = true;
    }
    if (moved) noteValueChange();
}

// --- the manager's own parameters changed ------------------------------------------------------

void GS_ParaMan::parameterChanged(std::int32_t* number, float* value, float*)
{
    if (number == nullptr || value == nullptr) return;
    std::int32_t j = *number;
    // Numbers run: axisRows ignored entries, then target cells in triples, then two ignored
    // entries, then five entries per matrix slot, then global controls.
    if (j < axisRows) return;
    j -= axisRows;

    const std::int32_t targetBlock = 3 * axisRows * axisColumns;
    if (j < targetBlock) {
        // Example with axisColumns 4: j 17 gives row 17 / 12 = 1, column (17 - 12) / 3 = 1, and j
        // % 3 = 2 re-applies that cell's existing target.
        const std::int32_t row = j / (3 * axisColumns);
        const std::int32_t column = (j - 3 * axisColumns * row) / 3;
        if (j % 3 == 0) {
            std::int32_t target = roundToInt(*value);
            if (target != -1) {
                // A target must lie between targetBlock and parameterTotal and be a float;
                // otherwise -1 is written back to the caller's value and the cell is cleared.
                const bool valid = target >= targetBlock && target < parameterTotal && records != nullptr &&
                                   records[target].type == k_float;
                if (!valid) {
                    *value = -1.0f;
                    target = -1;
                }
            }
            setMatrixEntry(row, column, target);
        } else if (state != nullptr) {
            setMatrixEntry(row, column, state->cells[row * axisColumns + column].target);
        }
        return;
    }
    j -= targetBlock;
    // Two entries between the cells and the matrix slots are ignored.
    if (j < 2) return;
    j -= 2;

    if (j < 5 * matrixSlots) {
        // Only the first of each slot's five entries selects a target.
        if (j % 5 != 0) return;
        std::int32_t target = roundToInt(*value);
        if (target != -1) {
            // A matrix target must not come before this parameter's own number, must be a float,
            // and must belong to a module whose group is zero or higher.
            bool valid = records != nullptr && target >= *number && target < parameterTotal &&
                         records[target].type == k_float;
            if (valid) {
                GS_AudioObject* module = moduleByID(records[target].moduleID);
                valid = module != nullptr && module->getGroup() >= 0;
            }
            if (!valid) {
                *value = -1.0f;
                target = -1;
            }
        }
        matrix[static_cast<std::size_t>(j / 5)].target = target;
        // The automation map is rebuilt after each matrix target change.
        if (audioManager != nullptr) audioManager->requestAutomationMapUpdate();
        return;
    }
    j -= 5 * matrixSlots;

    if (audioManager == nullptr) return;
    switch (j) {
    case gCtrlA:
    case gCtrlB:
        audioManager->notifyHost(8, 0);
        break;
    case gMidiC: {
        // midiCommand holds the parameter in its first entry and the command code in its second;
        // other codes are ignored.
        const std::int32_t parameter = midiCommand[0];
        switch (midiCommand[1]) {
        case 0: audioManager->removeMidiAssign(parameter); break;
        case 1: audioManager->setSelectedParameter(parameter); break;
        case 3: audioManager->addSelectedParameter(parameter); break;
        case 4: audioManager->clearMidiAssigns(); break;
        default: break;
        }
        break;
    }
    case gPFile:
        // No host notice while state is being read.
        if (!readingState) audioManager->notifyHost(2, 0);
        break;
    default:
        break;
    }
}
