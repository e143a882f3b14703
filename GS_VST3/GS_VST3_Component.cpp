// The processor side of the VST 3 object: initialise and terminate, busses and their
// arrangements, the sample-size, latency and tail queries, the processing set-up, and the
// block function with its four steps (parameter changes, events, transport, audio).

#include "GS_VST3/GS_VST3_Processor.h"

#include "GS_VST3/GS_VST3_Text.h"
#include "GS_VST3/GS_VST3_ViewInterface.h"
#include "GS_VST3/NoltParameter.h"
#include "GlimmersetFrame/GS_AudioManager.h"
#include "GlimmersetFrame/GS_Exception.h"
#include "GlimmersetFrame/GS_HostNumbers.h"
#include "GlimmersetFrame/GS_HostSyncInfo.h"
#include "GlimmersetFrame/GS_RenderSupport.h"
#include "GlimmersetFrame/GS_SharedValue.h"
#include "GlimmersetFrame/GS_HostTransport.h"
#include "GlimmersetFrame/GS_STD.h"
#include "ObjectLibrary/Quorivane_AudioMan.h"
#include "platform/machine/FloatingPointMode.h"
#include "platform/machine/ProcessName.h"
#include "platform/machine/WallClock.h"
#include "platform/vst3/HostApplication.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

using namespace gs::vst3;

namespace {

// Size of both the host-name buffer and its narrow working copy, so copying the one into the other
// with "%s" always fits.
constexpr std::size_t kHostNameBytes = 256;

// The host's name through IHostApplication, or "Unknown".
void readHostName(FUnknown* context, char (&name)[kHostNameBytes])
{
    // The fallback text goes in first, so the name holds a readable text whether the interface
    // query fails or getName does not answer kResultOk.
    GS_STD::sprintf(name, "%s", "Unknown");
    const Owned<IHostApplication> application = queryInterface<IHostApplication>(context);
    if (!application) return;
    String128 wide{};
    if (application->getName(wide) == kResultOk) {
        // String128 holds 128 UTF-16 units; zeroing the last one bounds the conversion even if the
        // host filled every unit without a terminator.
        wide[127] = 0;
        char narrow[kHostNameBytes];
        // The conversion is told the full 128 input units and the size of the narrow buffer, so a
        // long name is cut to fit rather than overrunning it.
        gs::vst3text::toUtf8(wide, 128, narrow, sizeof narrow);
        GS_STD::sprintf(name, "%s", narrow);
    }
}

// The engine's channel of an event: a channel outside 0..15 would reach the engine's
// per-channel state, so it becomes 0 for every kind of event.
std::int32_t midiChannel(std::int16_t channel)
{
    // For example, channel 9 stays 9, while 16 or -1 both become 0.
    return channel >= 0 && channel < 16 ? channel : 0;
}

// The channel pointers of a bus: its first channel, and a second that is the first again
// for a single channel or a mono arrangement.
void stereoPair(const AudioBusBuffers& bus, SpeakerArrangement arrangement, float*& left, float*& right)
{
    // A bus whose channel array is null gives two null pointers; the engine then gets no buffer
    // for either side.
    float** channels = bus.channelBuffers32;
    left = channels != nullptr ? channels[0] : nullptr;
    // A bus that reports two channels but carries a mono arrangement is still treated as one
    // channel, so the second buffer of that bus is never handed over.
    const bool single = bus.numChannels == 1 || arrangement == SpeakerArr::kMono;
    // For a single channel, left and right are the same pointer, so the engine reads or writes one
    // buffer for both sides.
    right = channels == nullptr ? nullptr : single ? left : channels[1];
}

}  // namespace

// --- lifecycle -----------------------------------------------------------------------------------

tresult GS_VST3_Processor::initialize(FUnknown* context)
{
    // The work runs inside GS_guardEntry, with kInternalError named as the answer for a body that
    // does not complete.
    return GS_guardEntry("VST 3 initialize", kInternalError, [&] { return initializeEngine(context); });
}

tresult GS_VST3_Processor::initializeEngine(FUnknown* context)
{
    // A host may initialise without a context; the engine then marks the object as set up.
    if (getHostContext() != nullptr || engine != nullptr) return kResultFalse;
    // Reached only on a first initialise: an object that already holds a host context or an engine
    // was refused just above, so a repeated call never builds a second engine.
    const tresult base = AudioEffect::initialize(context);
    if (base != kResultOk) return base;

    char hostName[kHostNameBytes];
    readHostName(context, hostName);
    // This test decides elsewhere whether the program parameter and the program list are offered
    // at all: getParameterCount, describeParameter and the program-list calls all check
    // hostIsCubase.
    hostIsCubase = gs::vst3text::containsIgnoringAsciiCase(hostName, "cubase");

    // makeEngine, when set, chooses the engine class; otherwise the default audio manager is
    // built. The engine pointer is released again by destroyEngine in terminate.
    engine = makeEngine != nullptr ? makeEngine(pluginID) : new Quorivane_AudioMan(pluginID);
    engine->setHostName(gs::plat::processName().c_str());
    engine->setPluginAPI("VST3");
    // engage runs before the listener is set and before the PFile text is touched, so the
    // parameter records exist for the lookups below.
    engine->engage();
    // With the processor as listener, parameterChanged fills changeQueue during a block, and
    // sendChangeQueue hands those changes to the host at the end of processAudio.
    if (GS_ParaMan* manager = engine->getParaMan()) manager->setParameterChangeListener(this);

    // A fresh instance shows "initialize" rather than the file its defaults came from.
    if (const GS_parameter* record = engine->findParameter("PCore", "PFile")) {
        // The PFile value is used as a char buffer whose capacity is the record's maxValue,
        // clamped to 0..4096. A null buffer or a capacity of 0 leaves the text as it is.
        auto* text = static_cast<char*>(engine->getParameterValueComplex(record->ParamID));
        const auto capacity = static_cast<std::size_t>(std::clamp(record->maxValue, 0.0f, 4096.0f));
        if (text != nullptr && capacity > 0) {
            // strnlen stops at the capacity, so a buffer without a terminator is not read past its
            // end.
            const std::size_t length = strnlen(text, capacity);
            const std::string_view current(text, length);
            // Both the default file name and the "..." placeholder are replaced, and the new text
            // is written within the same capacity.
            if (current == "default.qvp" || current == "...") GS_STD::sprintf(text, capacity, "%s", "initialize");
        }
    }

    initTime = gs::plat::wallClockSeconds();
    // The engine calls back through the static hostCallback, with this object passed along as the
    // context that identifies the instance.
    engine->setHostCallback(&GS_VST3_Processor::hostCallback, this);

    // Busses are built from the plugin definition row. An ID with no row gets no audio busses and
    // no event bus.
    if (const GS_PluginDefinition* row = findPluginDefinition(engine->getPluginID())) {
        const SpeakerArrangement arrangement =
            row->channelsPerBus == 2 ? SpeakerArr::kStereo : SpeakerArr::kEightSpeakers;
        // Two channels per bus give a stereo arrangement; any other count gives the eight-speaker
        // one, used for every audio bus.
        addAudioInput(u"Audio Input", arrangement);
        // The sidechain is an auxiliary input, added only when the definition asks for exactly two
        // input busses.
        if (row->inputBusses == 2) addAudioInput(u"Audio Sidechain", arrangement, kAux);
        addAudioOutput(u"Audio Output", arrangement);
        // The event input spans 16 channels, matching the 0..15 range that midiChannel keeps.
        addEventInput(u"Midi In", 16);
    }
    return kResultOk;
}

tresult GS_VST3_Processor::terminate()
{
    return GS_guardEntry("VST 3 terminate", kInternalError, [&] { return terminateEngine(); });
}

tresult GS_VST3_Processor::terminateEngine()
{
    // The engine goes before the base class is terminated; from then on renderBlock answers
    // kNotInitialized and process writes silence.
    destroyEngine();
    return AudioEffect::terminate();
}

tresult GS_VST3_Processor::setActive(TBool state)
{
    return GS_guardEntry("VST 3 setActive", kInternalError, [&] {
        // Only activation resets the engine; deactivation, or a call before initialise, changes
        // nothing and still answers kResultOk.
        if (state != 0 && engine != nullptr) engine->reset();
        return kResultOk;
    });
}

tresult GS_VST3_Processor::setProcessing(TBool state)
{
    return GS_guardEntry("VST 3 setProcessing", kInternalError, [&] {
        // The engine is reset when processing starts, and the base class then records the new
        // state in every case.
        if (state != 0 && engine != nullptr) engine->reset();
        return AudioEffect::setProcessing(state);
    });
}

// --- busses and set-up -----------------------------------------------------------------------------

tresult GS_VST3_Processor::setBusArrangements(SpeakerArrangement* inputs, int32 numIns, SpeakerArrangement* outputs,
                                              int32 numOuts)
{
    return GS_guardEntry("VST 3 setBusArrangements", kInternalError,
                         [&] { return arrangeBusses(inputs, numIns, outputs, numOuts); });
}

tresult GS_VST3_Processor::arrangeBusses(SpeakerArrangement* inputs, int32 numIns, SpeakerArrangement* outputs,
                                         int32 numOuts)
{
    // Before initialise there is no process description to compare with, so every layout is
    // refused.
    if (engine == nullptr) {
        GS_STD::printf("AudioMan == NULL in GS_VST3_Processor::setBusArrangements");
        return kResultFalse;
    }
    // A null array is counted as zero busses, so it is never read below.
    if (inputs == nullptr) numIns = 0;
    if (outputs == nullptr) numOuts = 0;

    const GS_ProcessDescription* description = engine->getProcessDescription();
    const auto inputBusses = static_cast<int32>(description->inputBusses);
    const auto outputBusses = static_cast<int32>(description->outputBusses);
    GS_STD::printf("GS_VST3_Processor::setBusArrangements %d %d vs %d %d", numIns, numOuts, inputBusses, outputBusses);

    // Only the bus counts decide: hosts rely on any layout of the right counts being taken.
    // The engine renders its own channels of it, and process writes silence on the others.
    const bool outputsFit = numOuts == 1 || numOuts == 2 || outputBusses == 0;
    // A layout is taken when its counts match the description exactly, or when it has 1 or 2
    // output busses (any count if the engine has none) and 0..2 inputs (none if the engine has
    // none). For example, an engine with one input and one output accepts 2 inputs and 1 output,
    // but refuses 3 inputs. An engine with no inputs refuses a host that offers one.
    const bool inputsFit = inputBusses == 0 ? numIns == 0 : numIns >= 0 && numIns <= 2;
    if (!(numIns == inputBusses && numOuts == outputBusses) && !(outputsFit && inputsFit)) return kResultFalse;

    // What is taken is what the busses then report and what process reads.
    if (numIns >= 1) inputArrangement = inputs[0];
    // A second input is kept as the sidechain arrangement even when the object built no sidechain
    // bus.
    if (numIns >= 2) sidechainArrangement = inputs[1];
    if (numOuts >= 1) outputArrangement = outputs[0];
    // Only busses that exist take the arrangement; any extra host bus is reflected only in the
    // fields above.
    for (int32 i = 0; i < std::min(numIns, audioInputs.size()); ++i) {
        static_cast<AudioBus*>(audioInputs.at(i))->setArrangement(inputs[i]);
    }
    // Only the first output bus is arranged, because it is the only one the object creates.
    if (numOuts >= 1 && audioOutputs.size() >= 1) {
        static_cast<AudioBus*>(audioOutputs.at(0))->setArrangement(outputs[0]);
    }
    return kResultTrue;
}

tresult GS_VST3_Processor::canProcessSampleSize(int32 symbolicSampleSize)
{
    // Only 32-bit float is offered, matching setUpProcessing and the channelBuffers32 pointers
    // that process reads.
    return GS_guardEntry("VST 3 canProcessSampleSize", kInternalError,
                         [&] { return symbolicSampleSize == kSample32 ? kResultTrue : kResultFalse; });
}

uint32 GS_VST3_Processor::getLatencySamples()
{
    return GS_guardEntry<uint32>("VST 3 getLatencySamples", 0, [&]() -> uint32 {
        if (engine == nullptr) return 0;
        // The latency is read from the process description on each call, so a change there reaches
        // the host on its next query.
        const std::uint32_t latency = engine->getProcessDescription()->latencySamples;
        // Only the first query is logged; after it the flag stays cleared.
        if (latencyLogPending) {
            GS_STD::printf("GS_VST3_Processor::getLatencySamples (%d)", static_cast<std::int32_t>(latency));
            latencyLogPending = false;
        }
        return latency;
    });
}

uint32 GS_VST3_Processor::getTailSamples()
{
    // kInfiniteTail is both the answer and the fallback, so the host is always told the tail never
    // ends.
    return GS_guardEntry<uint32>("VST 3 getTailSamples", kInfiniteTail, [] { return kInfiniteTail; });
}

tresult GS_VST3_Processor::setupProcessing(ProcessSetup& setup)
{
    return GS_guardEntry("VST 3 setupProcessing", kInternalError, [&] { return setUpProcessing(setup); });
}

tresult GS_VST3_Processor::setUpProcessing(ProcessSetup& setup)
{
    // 64-bit processing is refused here as well, since canProcessSampleSize offers only 32-bit.
    if (setup.symbolicSampleSize != kSample32) return kResultFalse;
    GS_HostSyncInfo* record = engine != nullptr ? engine->getHostSyncInfo() : nullptr;
    if (record == nullptr) return kResultFalse;
    // A rate that usableSampleRate rejects, or a block size below one sample, is refused before
    // the sync record is touched.
    if (!gs::host::usableSampleRate(setup.sampleRate) || setup.maxSamplesPerBlock < 1) {
        GS_STD::printf("ALERT! GS_VST3_Processor::setupProcessing refused the sample rate %f with blocks of %d",
                       setup.sampleRate, static_cast<std::int32_t>(setup.maxSamplesPerBlock));
        return kResultFalse;
    }
    // Each form is stored in float and double. For example, 48000 gives a samplePeriod of 1/48000,
    // about 2.083e-5.
    record->sampleRate = static_cast<float>(setup.sampleRate);
    record->samplePeriod = 1.0f / static_cast<float>(setup.sampleRate);
    record->sampleRateExact = setup.sampleRate;
    record->samplePeriodExact = 1.0 / setup.sampleRate;
    // The whole-number form truncates: 44100.0 gives 44100 and 88200.5 gives 88200.
    record->sampleRateInt = static_cast<std::int32_t>(setup.sampleRate);
    // The reset follows the new rate, so the engine restarts its state at that rate.
    engine->reset();
    // The set-up is copied only when it was taken; a refused one leaves the previous set-up in
    // place.
    processSetup = setup;
    return kResultOk;
}

// --- the block -------------------------------------------------------------------------------------

tresult GS_VST3_Processor::process(ProcessData& data)
{
    // Every block goes through the noexcept entry point, so nothing thrown while rendering reaches
    // the host.
    return process12001(data);
}

tresult GS_VST3_Processor::process12001(ProcessData& data) noexcept
{
    // Inside the scope the guard's line is queued for the main thread, never written here.
    const GS_STD::RealTimeLogScope realTime;
    // Set only once renderBlock has returned; it stays false when the guard ends the body early.
    bool rendered = false;
    // kResultOk is named as the guard's answer for a failed body, so a failing block does not
    // report an error to the host; blockFailures is handed to the guard with it.
    const tresult result = GS_guardEntry(blockFailures, "VST 3 process", kResultOk, [&] {
        const tresult answer = renderBlock(data);
        rendered = true;
        return answer;
    });
    // Whatever the failed block left in the outputs is not for the host's ears, and a block
    // without an engine (before initialize, after terminate) still owes the host its buffers.
    if (!rendered || result == kNotInitialized) silenceOutputs(data);
    return result;
}

void GS_VST3_Processor::silenceOutputs(ProcessData& data, std::span<float* const> rendered) noexcept
{
    // Null outputs or an empty or negative block size leave nothing to write.
    if (data.outputs == nullptr || data.numSamples <= 0) return;
    const auto frames = static_cast<std::size_t>(data.numSamples);
    for (int32 b = 0; b < data.numOutputs; ++b) {
        AudioBusBuffers& bus = data.outputs[b];
        if (bus.channelBuffers32 == nullptr) continue;
        for (int32 c = 0; c < bus.numChannels; ++c) {
            float* channel = bus.channelBuffers32[c];
            // Channels are matched by pointer. A channel that aliases a rendered one, as in a mono
            // pair, is kept. With the default empty span, every channel is zeroed.
            if (channel == nullptr || std::find(rendered.begin(), rendered.end(), channel) != rendered.end()) continue;
            std::fill_n(channel, frames, 0.0f);
        }
    }
}

tresult GS_VST3_Processor::renderBlock(ProcessData& data)
{
    // kNotInitialized makes process12001 silence the outputs, so a block before initialise or
    // after terminate still returns zeroed buffers.
    if (engine == nullptr || engine->getHostSyncInfo() == nullptr) return kNotInitialized;
    {
        // The guard object lives only for the four steps. They run in this order so that the audio
        // step renders with this block's parameter values, events and transport.
        gs::plat::DenormalGuard denormals;
        processInputParameterChanges(data.inputParameterChanges);
        processInputEvents(data.inputEvents);
        processContext(data);
        processAudio(data);
    }
    // The flags are taken before the host hears them: a handler that throws costs this block,
    // not every block after it.
    if (componentHandler != nullptr && pendingRestartFlags != 0) {
        // std::exchange clears the flags before the handler runs, so flags raised in this block
        // are sent once.
        componentHandler->restartComponent(std::exchange(pendingRestartFlags, 0));
    }
    return kResultOk;
}

void GS_VST3_Processor::processInputParameterChanges(IParameterChanges* changes)
{
    if (changes == nullptr) return;
    const int32 queues = changes->getParameterCount();
    for (int32 q = 0; q < queues; ++q) {
        IParamValueQueue* queue = changes->getParameterData(q);
        if (queue == nullptr) continue;
        const int32 points = queue->getPointCount();
        int32 offset = 0;
        ParamValue value = 0.0;
        // Only the last point of each queue is used, so earlier points within the block are
        // dropped and the offset is that of the last point.
        if (points <= 0 || queue->getPoint(points - 1, offset, value) != kResultOk) continue;
        const ParamID id = queue->getParameterId();
        // A point that is not a number names no value; the idle step says so once.
        if (!gs::host::normalizedFromHost(value)) {
            engine->noteRefusedHostNumber();
            continue;
        }
        // A negative offset from the host is moved to the start of the block.
        offset = std::max<int32>(offset, 0);

        // Ids below kControllerIdBase name engine parameters, published or hidden; the proxies,
        // the program id and the bypass id are told apart by the checks that follow.
        if (id < kControllerIdBase) {
            const GS_parameter* record = recordForProcessorId(id);
            if (record == nullptr) continue;
            // The engine is given the record's own ParamID rather than the host's id, because
            // hidden ids are not engine indices.
            const NoltParameter parameter(*record);
            float plain = static_cast<float>(parameter.toPlain(value));
            engine->setParameterValue(record->ParamID, false, plain);
            if (view != nullptr && view->isAttached()) {
                // The editor is told in the host's id space, and only while it is attached.
                view->extern_setParameter(static_cast<std::int32_t>(id), &plain, 1);
            }
        } else if (isProxyId(id)) {
            // A bank select renames the programs.
            if (routeControllerProxy(id, value, offset) == 0) pendingRestartFlags |= kParamTitlesChanged;
        } else if (isProgramId(id)) {
            // The value is scaled to a program number with halves rounded up: 0.5 gives
            // floor(64.0) = 64, and 1.0 gives floor(127.5) = 127.
            const auto program = static_cast<std::int32_t>(std::floor(127.0 * value + 0.5));
            if (program != currentProgram) {
                GS_STD::printf("Program %d -> %d", currentProgram, program);
                currentProgram = program;
                char name[64] = {};
                engine->setMidiProgram(program, name);
                if (view != nullptr) view->presentPresetChanged();
                // The restart flags are only collected here; renderBlock sends them to the
                // component handler once the audio step has run.
                pendingRestartFlags |= kParamValuesChanged | kParamTitlesChanged;
            }
        } else if (id == kBypassId) {
            // The bypass switches on above 0.5, so 0.5 itself leaves it off.
            engine->setHostBypass(value > 0.5);
        } else {
            // Any other id is logged and otherwise ignored.
            GS_STD::printf("VST3 got bad parameter %d", static_cast<std::int32_t>(id));
        }
    }
}

void GS_VST3_Processor::processInputEvents(IEventList* events)
{
    if (events == nullptr) return;
    const int32 count = events->getEventCount();
    for (int32 i = 0; i < count; ++i) {
        Event event{};
        // An event the list cannot hand over is skipped, and the rest of the list is still read.
        if (events->getEvent(i, event) != kResultOk) continue;
        switch (event.type) {
        case Event::kNoteOnEvent:
            // Tuning in cents is added as a fraction of a semitone, and velocity is scaled from
            // 0..1 to 0..127. For example, pitch 60 with tuning 50 gives 60.5, and velocity 0.5
            // gives 63.5.
            engine->addMidiEvent(kMidiKindNote, midiChannel(event.noteOn.channel),
                                 static_cast<float>(event.noteOn.pitch) + event.noteOn.tuning / 100.0f,
                                 event.noteOn.velocity * 127.0f, event.sampleOffset);
            break;
        case Event::kNoteOffEvent:
            // A note-off is sent as a note event with velocity 0.
            engine->addMidiEvent(kMidiKindNote, midiChannel(event.noteOff.channel),
                                 static_cast<float>(event.noteOff.pitch) + event.noteOff.tuning / 100.0f, 0.0f,
                                 event.sampleOffset);
            break;
        case Event::kPolyPressureEvent:
            // Poly pressure is passed on in its 0..1 range, without the 127 scaling used for
            // velocity.
            engine->addMidiEvent(kMidiKindPressure, midiChannel(event.polyPressure.channel),
                                 static_cast<float>(event.polyPressure.pitch), event.polyPressure.pressure,
                                 event.sampleOffset);
            break;
        // All other event types are ignored.
        default: break;
        }
    }
}

void GS_VST3_Processor::processContext(ProcessData& data)
{
    GS_HostSyncInfo& record = *engine->getHostSyncInfo();
    // A negative block size is stored as 0, which makes processAudio skip the buffer binding.
    record.frames = std::max(0, data.numSamples);

    bool playing = false;
    // These defaults stand for a block without a process context: stopped, 120 BPM, 4/4, and
    // position 0.
    double tempo = 120.0;
    float quartersPerBar = 4.0f;
    double position = 0.0;
    double barStart = 0.0;
    if (const ProcessContext* context = data.processContext) {
        playing = (context->state & ProcessContext::kPlaying) != 0;
        // Only a change of the playing state marks the transport, and only a start resets the
        // engine, so a host that sends the same state on every block does not reset it.
        if (playing != transportPlaying) {
            transportPlaying = playing;
            engine->markTransportChanged();
            if (playing) engine->reset();
        }
        // A tempo of 0 falls back to 120 BPM.
        tempo = context->tempo != 0.0 ? context->tempo : 120.0;
        // A host that sends no time signature (0/0) plays in 4/4.
        if (context->timeSigNumerator > 0 && context->timeSigDenominator > 0) {
            // A bar's length is measured in quarters. For example, 6/8 gives 6 * 4 / 8 = 3
            // quarters, and 7/4 gives 7.
            quartersPerBar = static_cast<float>(context->timeSigNumerator) * 4.0f /
                             static_cast<float>(context->timeSigDenominator);
        }
        position = context->projectTimeMusic;
        barStart = context->barPositionMusic;
    }
    record.tempo = tempo;
    record.quartersPerBar = quartersPerBar;
    setCurrentQuarter(record, playing, position, barStart);
    record.barStart = barStart;
}

void GS_VST3_Processor::processAudio(ProcessData& data)
{
    GS_HostSyncInfo& record = *engine->getHostSyncInfo();
    // An empty block skips the binding below and goes straight to render and the change queue.
    if (record.frames > 0) {
        const AudioBusBuffers* output =
            data.numOutputs >= 1 && data.outputs != nullptr ? &data.outputs[0] : nullptr;
        // A bus without channels, or without buffers to write to, renders nothing this block;
        // the queued changes wait for the next rendered one, and any other bus is silence.
        if (output == nullptr || output->numChannels < 1 || output->channelBuffers32 == nullptr) {
            // The early return also skips render and sendChangeQueue, so queued changes wait for
            // the next rendered block.
            silenceOutputs(data);
            return;
        }
        const AudioBusBuffers* input = data.numInputs >= 1 && data.inputs != nullptr ? &data.inputs[0] : nullptr;
        const int32 inputChannels = input != nullptr ? input->numChannels : 0;
        const GS_ProcessDescription& description = *engine->getProcessDescription();

        // The choice rests on the input channel count alone. For example, a stereo input with an
        // eight-channel output takes this path and binds only two output slots.
        if (inputChannels < 4) {
            // All slots are cleared first, so no pointer from an earlier block survives into this
            // one.
            std::fill(std::begin(record.inputs), std::end(record.inputs), nullptr);
            std::fill(std::begin(record.sideChains), std::end(record.sideChains), nullptr);
            // Input pointers are bound only when the engine has input busses.
            if (inputChannels > 0 && description.inputBusses != 0) {
                stereoPair(*input, inputArrangement, record.inputs[0], record.inputs[1]);
            }
            // The sidechain is bound only when the engine has at least two input busses and the
            // host's second bus carries buffers.
            if (description.inputBusses >= 2 && input != nullptr && data.numInputs >= 2 &&
                data.inputs[1].channelBuffers32 != nullptr &&
                data.inputs[1].numChannels > 0) {
                stereoPair(data.inputs[1], sidechainArrangement, record.sideChains[0], record.sideChains[1]);
            }
            record.outputs[0] = output->channelBuffers32[0];
            // Right is left again for a mono arrangement, the second channel when the bus has one,
            // and null otherwise. For example, a one-channel bus with a stereo arrangement leaves
            // the right slot null.
            record.outputs[1] = outputArrangement == SpeakerArr::kMono ? record.outputs[0]
                                : output->numChannels >= 2         ? output->channelBuffers32[1]
                                                                   : nullptr;
            // Slots past the stereo pair are cleared, so the engine sees no further outputs.
            std::fill(std::begin(record.outputs) + 2, std::end(record.outputs), nullptr);
        } else {
            if (description.inputBusses == 0) {
                record.inputs[0] = nullptr;
                record.inputs[1] = nullptr;
            } else {
                // Up to kHostChannels input channels are taken in order, and the remaining slots
                // are null. A null channel array also leaves every slot null.
                const int32 taken = std::min(inputChannels, gs::render::kHostChannels);
                for (int32 c = 0; c < gs::render::kHostChannels; ++c) {
                    record.inputs[c] =
                        c < taken && input->channelBuffers32 != nullptr ? input->channelBuffers32[c] : nullptr;
                }
            }
            // Outputs are taken the same way, up to the number of slots.
            const int32 taken = std::min(output->numChannels, gs::render::kHostChannels);
            for (int32 c = 0; c < gs::render::kHostChannels; ++c) {
                record.outputs[c] = c < taken ? output->channelBuffers32[c] : nullptr;
            }
            // A single output channel is mirrored into the second slot, as in the stereo path.
            if (taken == 1) record.outputs[1] = record.outputs[0];
        }
    }
    engine->render();
    // The engine writes the channels of its own width; every other channel the host handed
    // over (the rest of a surround bus, a further bus) is silence, not the host's old samples.
    const auto renderedChannels = static_cast<std::size_t>(gs::render::hostChannels(*engine));
    silenceOutputs(data, std::span<float* const>(record.outputs, renderedChannels));
    // Changes the engine reported during render go out as output parameter changes of this same
    // block.
    sendChangeQueue(data.outputParameterChanges);
}

void GS_VST3_Processor::sendChangeQueue(IParameterChanges* changes)
{
    // The loop stops at once when the host gives no change list, but the count is still reset
    // below, so those changes are dropped.
    for (std::int32_t i = 0; i < changeCount && changes != nullptr; ++i) {
        const GS_parameter* record = engine->parameterRecord(changeQueue[i].index);
        // Parameters that are not automatable, read through readShared, or that have no published
        // index, are not reported to the host.
        if (record == nullptr || (gs::readShared(record->flags) & GS_ParamFlags::automatable) == 0 ||
            record->publishedIndex < 0) {
            continue;
        }
        const NoltParameter parameter(*record);
        // The id comes from the parameter's info, so the host sees the id it knows rather than the
        // engine index.
        const ParamID id = parameter.getInfo().id;
        int32 queueIndex = 0;
        IParamValueQueue* queue = changes->addParameterData(id, queueIndex);
        if (queue == nullptr) continue;
        int32 pointIndex = 0;
        // Each change becomes one point at offset 0 of the block.
        queue->addPoint(0, parameter.toNormalized(changeQueue[i].value), pointIndex);
    }
    // The queue is emptied after every rendered block.
    changeCount = 0;
}

void GS_VST3_Processor::parameterChanged(std::int32_t index, float value)
{
    // Once kChangeQueueSize changes are waiting, further ones are dropped until sendChangeQueue
    // empties the queue.
    if (changeCount >= kChangeQueueSize) return;
    changeQueue[changeCount++] = QueuedChange{index, value};
}

// --- lookups ---------------------------------------------------------------------------------------

GS_parameter* GS_VST3_Processor::recordForProcessorId(ParamID id) const noexcept
{
    if (engine == nullptr) return nullptr;
    // Ids below kHiddenIdBase are published places mapped through internalIndex; for example,
    // kHiddenIdBase + 5 names engine record 5 directly.
    if (id < kHiddenIdBase) return publishedRecord(id);
    return engine->parameterRecord(static_cast<std::int32_t>(id - kHiddenIdBase));
}

GS_parameter* GS_VST3_Processor::publishedRecord(ParamID id) const noexcept
{
    if (engine == nullptr || id >= kHiddenIdBase) return nullptr;
    // An id at or above kHiddenIdBase answers null here, so hidden parameters cannot be reached
    // through the published lookups.
    return engine->parameterRecord(engine->internalIndex(static_cast<std::int32_t>(id), true));
}
