// The VST 2 effect's audio path: one host processing call becomes one engine render. The
// effect hands the engine the host's channel pointers (never copies of the data), fills the
// process record from the host's transport, follows the host's process level with the
// engine's render mode and queues the host's MIDI events.

#include "GS_VST/common/GS_VST_base.h"

#include "GS_VST/common/GS_VST_Editor.h"
#include "GlimmersetFrame/GS_AudioManager.h"
#include "GlimmersetFrame/GS_HostNumbers.h"
#include "GlimmersetFrame/GS_HostSyncInfo.h"
#include "GlimmersetFrame/GS_HostTransport.h"
#include "GlimmersetFrame/GS_RenderSupport.h"
#include "GlimmersetFrame/GS_STD.h"
#include "platform/machine/FloatingPointMode.h"

#include <algorithm>
#include <atomic>
#include <cmath>

using namespace gs::vst2;

namespace {

// Transport fields the effect asks the host for: playing, cycle, musical position, tempo, bar
// start, time signature and MIDI clock.
constexpr VstInt32 kTimeInfoRequest = kVstTransportPlaying | kVstTransportCycleActive | kVstPpqPosValid |
                                      kVstTempoValid | kVstBarsValid | kVstTimeSigValid | kVstClockValid;
static_assert(kTimeInfoRequest == 0xAE06);

constexpr double kDefaultTempo = 120.0;
constexpr float kDefaultQuartersPerBar = 4.0f;

// Each set once per process and never cleared.
std::atomic<bool> surroundBranchLogged{false};
std::atomic<bool> processCallLogged{false};

// The engine's render mode for a host process level.
std::int32_t renderModeFor(VstInt32 level)
{
    if (level == kProcessLevelOffline) return 1;
    if (level >= kProcessLevelUser && level <= kProcessLevelPrefetch) return 0;
    return -1;
}

// Quarters per bar of a time signature; a signature that gives no positive finite length
// (a denominator of 0 from a host, for one) counts as 4/4.
float quartersPerBar(VstInt32 numerator, VstInt32 denominator)
{
    if (denominator == 0) return kDefaultQuartersPerBar;
    const float quarters = static_cast<float>(numerator) * 4.0f / static_cast<float>(denominator);
    return std::isfinite(quarters) && quarters > 0.0f ? quarters : kDefaultQuartersPerBar;
}

}  // namespace

void GS_VST_base::processReplacing(float** inputs, float** outputs, VstInt32 frames) noexcept
{
    processReplacing12001(inputs, outputs, frames);
}

void GS_VST_base::process(float** inputs, float** outputs, VstInt32 frames) noexcept
{
    if (!processCallLogged.exchange(true)) GS_STD::printf("VST2.4 doesn't support process() anymore!");
    processReplacing(inputs, outputs, frames);
}

void GS_VST_base::processReplacing12001(float** inputs, float** outputs, VstInt32 frames) noexcept
{
    const GS_STD::RealTimeLogScope realTime;
    if (frames < 1 || engine == nullptr || outputs == nullptr) return;
    GS_HostSyncInfo* record = engine->getHostSyncInfo();
    if (record == nullptr) return;

    if (renderModeDirty != 0 || engine->getRenderMode() == 1) {
        engine->setRenderMode(renderModeFor(getCurrentProcessLevel()));
        renderModeDirty = 0;
    }

    const gs::plat::DenormalGuard denormals;
    const GS_ProcessDescription& description = *engine->getProcessDescription();
    const std::int32_t perBus = std::max<std::int32_t>(1, static_cast<std::int32_t>(description.channelsPerBus));
    // A bus the host fills only in part still counts: a mono input of a stereo bus feeds both
    // of the network's inputs.
    const std::int32_t inputChannelCount = plugInput != nullptr ? std::max<std::int32_t>(plugInput->numChannels, 0) : 0;
    const std::int32_t inputBusses =
        isInstrument || inputs == nullptr ? 0 : (inputChannelCount + perBus - 1) / perBus;

    if (!surroundAware) {
        record->sideChains[0] = record->sideChains[1] = nullptr;
        if (inputBusses == 0) {
            record->inputs[0] = record->inputs[1] = nullptr;
        } else {
            record->inputs[0] = inputs[0];
            record->inputs[1] = inputChannelCount >= 2 ? inputs[1] : nullptr;
            if (inputBusses >= 2 && inputs[2] != nullptr) {
                record->sideChains[0] = inputs[2];
                record->sideChains[1] = inputs[3];
            }
        }
        record->outputs[0] = outputs[0];
        record->outputs[1] = outputs[1];
    } else {
        const std::int32_t inputChannels = inputChannelCount;
        const std::int32_t outputChannels = plugOutput != nullptr ? plugOutput->numChannels : 0;
        if (!surroundBranchLogged.exchange(true)) {
            GS_STD::printf("SurroundAware! numInputBusses = %d", inputBusses);
            GS_STD::printf("plugOutput->numChannels = %d", outputChannels);
            if (inputBusses == 0) {
                GS_STD::printf("ERROR?: SurroundAware but busses == 0? not sure we cover that case at the moment?");
            } else {
                GS_STD::printf("VST2ProcessReplacing(): numInputBusses = %d, numChannels = %d", inputBusses,
                               inputChannels);
                if (inputBusses == 2 && inputChannels == 4) {
                    GS_STD::printf("yo, stereo input + stereo sidechain");
                } else if (inputBusses == 1 && inputChannels == 2) {
                    GS_STD::printf("hm, stereo input.. and nothing else.. thanks host.");
                }
            }
        }

        if (inputBusses == 0) {
            // Side-chain pointers of an earlier call would name buffers the host may have freed.
            for (std::int32_t i = 0; i < gs::render::kHostChannels; ++i) record->sideChains[i] = nullptr;
            record->inputs[0] = record->inputs[1] = nullptr;
        } else {
            // The host's channels in order: the main bus first, then the side chain.
            const std::int32_t mainChannels = std::min(inputChannels, perBus);
            for (std::int32_t i = 0; i < gs::render::kHostChannels; ++i) {
                record->inputs[i] = nullptr;
                record->sideChains[i] = nullptr;
            }
            for (std::int32_t i = 0; i < std::min(inputChannels, gs::render::kHostChannels); ++i) {
                if (i < mainChannels) {
                    record->inputs[i] = inputs[i];
                } else {
                    record->sideChains[i - mainChannels] = inputs[i];
                }
            }
            if (inputBusses == 2 && inputChannels == 2) {
                record->inputs[1] = record->inputs[0];
                record->sideChains[1] = record->sideChains[0];
            }
        }
        for (std::int32_t i = 0; i < gs::render::kHostChannels; ++i) record->outputs[i] = i < outputChannels ? outputs[i] : nullptr;
        if (outputChannels == 1) record->outputs[1] = record->outputs[0];
    }

    double position = 0.0;
    double tempo = kDefaultTempo;
    double barStart = 0.0;
    bool playing = false;
    if (const VstTimeInfo* time = getTimeInfo(kTimeInfoRequest); time != nullptr) {
        record->cycleStart = time->cycleStartPos;
        record->cycleEnd = time->cycleEndPos;
        record->isCycling = (time->flags & kVstTransportCycleActive) != 0 ? 1 : 0;
        if ((time->flags & kVstTransportChanged) != 0) engine->markTransportChanged();
        position = time->ppqPos;
        tempo = time->tempo;
        barStart = time->barStartPos;
        record->quartersPerBar = quartersPerBar(time->timeSigNumerator, time->timeSigDenominator);
        playing = (time->flags & kVstTransportPlaying) != 0;
    } else {
        record->quartersPerBar = kDefaultQuartersPerBar;
    }

    record->frames = frames;
    // A host that gives no usable tempo (0, negative or not a number) plays at 120.
    record->tempo = std::isfinite(tempo) && tempo > 0.0 ? tempo : kDefaultTempo;
    setCurrentQuarter(*record, playing, position, barStart);
    record->barStart = barStart;

    engine->render();
}

// --- state calls -----------------------------------------------------------------------------

void GS_VST_base::setSampleRate(float rate)
{
    if (!gs::host::usableSampleRate(rate)) {
        GS_STD::printf("ALERT! GS_VST_base::setSampleRate refused the sample rate %f", rate);
        return;
    }
    AudioEffectX::setSampleRate(rate);
    if (engine == nullptr) return;
    if (GS_HostSyncInfo* record = engine->getHostSyncInfo(); record != nullptr) {
        record->sampleRateExact = rate;
        record->samplePeriodExact = 1.0 / static_cast<double>(rate);
        record->sampleRate = rate;
        record->samplePeriod = 1.0f / rate;
        record->sampleRateInt = static_cast<std::int32_t>(rate);
    }
    engine->reset();
}

void GS_VST_base::suspend()
{
    renderModeDirty = 1;
}

void GS_VST_base::resume()
{
    if ((cEffect.flags & kFlagIsSynth) != 0 || canDo(const_cast<char*>("receiveVstMidiEvent")) == 1) wantEvents(1);
    if (engine != nullptr) engine->reset();
    renderModeDirty = 1;
}

VstInt32 GS_VST_base::startProcess()
{
    renderModeDirty = 1;
    return 1;
}

VstInt32 GS_VST_base::stopProcess()
{
    renderModeDirty = 1;
    return 1;
}

// --- events ----------------------------------------------------------------------------------

VstInt32 GS_VST_base::processEvents(VstEvents* events) noexcept
{
    // No list holds no events: nothing to refuse.
    if (events == nullptr || engine == nullptr) return 1;
    // The record declares room for two events and the host's list runs on past it: the list is
    // walked through a pointer, never indexed past the declared array.
    VstEvent* const* list = events->events;
    for (VstInt32 i = 0; i < events->numEvents; ++i) {
        const VstEvent* event = list[i];
        if (event == nullptr || event->type != kVstMidiType) continue;
        const auto* midi = reinterpret_cast<const VstMidiEvent*>(event);
        std::uint8_t bytes[3];
        std::memcpy(bytes, midi->midiData, sizeof bytes);
        GS_MidiProgramName program;
        engine->parseMidi(bytes, midi->deltaFrames, &program);
        if (program.found) {
            setCurrentProgramName(program.text);
            // The editor may be closing on the main thread: only its door lets this in.
            if (GS_VST_Editor* shown = vstEditor()) shown->forwardPresetChanged();
        }
    }
    return 1;
}

// --- pin connections -------------------------------------------------------------------------

void GS_VST_base::inputConnected(VstInt32 index, VstInt32 state)
{
    GS_STD::printf("inputConnected %d %d", index, state);
    if (index >= 1 && index <= 15) pinConnected[index] = state;
}

void GS_VST_base::outputConnected(VstInt32 index, VstInt32 state)
{
    if (index >= 1 && index <= 15) pinConnected[16 + index] = state & 0xFF;
}
