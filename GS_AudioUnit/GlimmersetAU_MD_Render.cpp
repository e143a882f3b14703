// The Audio Unit music device's render path, notes and MIDI.

#include "GS_AudioUnit/GlimmersetAU_MD.h"

#include "GS_AudioUnit/GS_AU_MidiEvents.h"
#include "GS_AudioUnit/GS_AU_MusicalTime.h"
#include "GlimmersetFrame/GS_AudioManager.h"
#include "GlimmersetFrame/GS_HostSyncInfo.h"
#include "GlimmersetFrame/GS_RenderSupport.h"
#include "GlimmersetFrame/GS_STD.h"
#include "platform/machine/FloatingPointMode.h"

#include <algorithm>
#include <iterator>

using namespace gs::auk;

namespace {

// The ceiling of a uint16_t key count: countNoteOn stops there instead of wrapping to 0, so a key
// struck 65536 times still reads 65535.
constexpr std::uint16_t kMaxNoteCount = 0xFFFF;

// The caller keeps `buffer` below the list's mNumberBuffers; the data is read as floats.
float* bufferData(const AudioBufferList& list, UInt32 buffer) noexcept
{
    return static_cast<float*>(list.mBuffers[buffer].mData);
}

}  // namespace

// --- render ----------------------------------------------------------------------------------

OSStatus GlimmersetMD::Render(AudioUnitRenderActionFlags& ioActionFlags, const AudioTimeStamp& timeStamp, UInt32 frames)
{
    // All render work lives in Render12001, so the kit's call and RenderBus share one path.
    return Render12001(ioActionFlags, timeStamp, frames);
}

OSStatus GlimmersetMD::RenderBus(AudioUnitRenderActionFlags& ioActionFlags, const AudioTimeStamp& timeStamp, UInt32 bus,
                                 UInt32 frames)
{
    // Bus 0 records its sample time before rendering, so a later call for a further bus at the
    // same time stamp finds its buffers already filled and does not render again.
    if (bus == 0) {
        lastRenderedSampleTime = timeStamp.mSampleTime;
        return Render(ioActionFlags, timeStamp, frames);
    }
    // The number of busses comes from the engine's process description; with no engine, every bus
    // but 0 is refused.
    if (engine == nullptr || bus >= engine->getProcessDescription()->outputBusses) return kAudioUnitErr_InvalidElement;
    AUOutputElement* output = GetOutput(bus);
    // The NaN held before the first render compares unequal to any sample time, so the first call
    // for a further bus always renders. Example: once bus 0 has rendered at 512, bus 1 at 512 only
    // prepares its buffers, but bus 1 at 1024 renders first.
    if (timeStamp.mSampleTime != lastRenderedSampleTime) {
        // Bus 0 has not rendered this time stamp: render all busses now, bus 0 into its own
        // buffers, as no host buffers of bus 0 belong to this call.
        GetOutput(0)->PrepareBuffer(frames);
        lastRenderedSampleTime = timeStamp.mSampleTime;
        const OSStatus result = Render(ioActionFlags, timeStamp, frames);
        if (result != noErr) return result;
    }
    // The render of bus 0 left this bus's channels in its own buffers.
    output->PrepareBuffer(frames);
    return noErr;
}

OSStatus GlimmersetMD::Render12001(AudioUnitRenderActionFlags& ioActionFlags, const AudioTimeStamp& timeStamp,
                                   UInt32 frames)
{
    const GS_STD::RealTimeLogScope realTime;
    // The silence flag is cleared before any early return, so the host never takes this unit's
    // output as silent.
    ioActionFlags &= ~kAudioUnitRenderAction_OutputIsSilence;
    GS_HostSyncInfo* sync = engine != nullptr ? engine->getHostSyncInfo() : nullptr;
    // With no engine or no sync info, the output buffers are left as they are and the call still
    // reports noErr.
    if (sync == nullptr) return noErr;
    const GS_ProcessDescription& description = *engine->getProcessDescription();
    // Both pointer arrays are emptied first, so an input or bus missing from this call keeps no
    // pointer from an earlier render.
    std::fill(std::begin(sync->outputs), std::end(sync->outputs), nullptr);
    std::fill(std::begin(sync->inputs), std::end(sync->inputs), nullptr);
    // The guard stays in scope through engine->render at the end of the call.
    const gs::plat::DenormalGuard denormals;

    // The unit's own input; a failed or silent pull leaves the engine without input.
    auto* input = static_cast<AUInputElement*>(Inputs().GetIOElement(0));
    if (description.inputBusses != 0 && input != nullptr && input->IsActive()) {
        // The pull gets a copy of the flags, so its silence report does not change the flags
        // returned to the host.
        AudioUnitRenderActionFlags pullFlags = ioActionFlags;
        const OSStatus pulled = input->PullInput(pullFlags, timeStamp, 0, frames);
        if (pulled == noErr && (pullFlags & kAudioUnitRenderAction_OutputIsSilence) == 0) {
            if (!input->IsBufferListValid()) throw -1;
            const AudioBufferList& list = input->GetBufferList();
            const UInt32 channels = input->NumberChannels();
            // This message is only a diagnostic; the smaller of the two counts is the one used.
            if (channels < list.mNumberBuffers) {
                GS_STD::printf("ARRRGH! theInput->NumberChannels() = %d, inBuffer.mNumberBuffers = %d\n", channels,
                               list.mNumberBuffers);
            }
            const UInt32 n = std::min(channels, list.mNumberBuffers);
            // Only mono or stereo input reaches the engine. With n == 1 both input slots point at
            // the one buffer; with n == 2 they point at buffers 0 and 1; any other count leaves
            // the input null.
            if (n == 2 || n == 1) {
                sync->inputs[0] = bufferData(list, 0);
                sync->inputs[1] = bufferData(list, n - 1);
            }
        }
    }

    // Output bus 0, then the further busses in the following channel slots.
    AUOutputElement* main = GetOutput(0);
    if (!main->IsBufferListValid()) throw -1;
    const AudioBufferList& mainList = main->GetBufferList();
    const UInt32 buffers = mainList.mNumberBuffers;
    const UInt32 channelsPerBus = description.channelsPerBus;
    constexpr UInt32 channelPointers = gs::render::kHostChannels;
    // The index of the next free output pointer. Bus 0 takes two slots when busses are stereo and
    // one otherwise.
    UInt32 slots = 1;
    if (channelsPerBus == 2) {
        if (buffers > 0) {
            sync->outputs[0] = bufferData(mainList, 0);
            // A one-buffer list on a stereo bus feeds both sides from the same buffer.
            sync->outputs[1] = bufferData(mainList, buffers >= 2 ? 1 : 0);
        }
        slots = 2;
    } else if (channelsPerBus == 1) {
        if (buffers > 0) sync->outputs[0] = bufferData(mainList, 0);
        if (buffers >= 2) GS_STD::printf("ALERT! GlimmersetMD::AUMDRender numOutChannels is %d", buffers);
    }
    // The walk stops once no pointer is left. Example: with stereo busses and 16 pointers, bus 7
    // takes slots 14 and 15; bus 8 then sees slots == 16 and ends the loop.
    for (UInt32 bus = 1; bus < description.outputBusses && slots <= channelPointers - 1; ++bus) {
        // A bus's slots end at the last of the 16 channel pointers.
        const UInt32 busSlots = std::min(channelsPerBus, channelPointers - slots);
        std::fill_n(sync->outputs + slots, busSlots, nullptr);
        AUOutputElement* output = GetOutput(bus);
        // A bus without channels keeps null pointers. Otherwise PrepareBuffer gives the bus
        // buffers of its own, which RenderBus later hands to the host.
        if (output->NumberChannels() > 0) {
            const AudioBufferList& list = output->PrepareBuffer(frames);
            // When a list has fewer buffers than the bus has slots, the remaining slots stay null.
            const UInt32 filled = std::min(list.mNumberBuffers, busSlots);
            for (UInt32 c = 0; c < filled; ++c) sync->outputs[slots + c] = bufferData(list, c);
        }
        // The full bus width is added even when the bus was clipped, so the loop condition ends
        // the walk.
        slots += channelsPerBus;
    }

    // The rate is read from output bus 0 on each render, so a format change takes effect at the
    // next block.
    setSampleRate(main->GetStreamFormat().mSampleRate);
    // The transport is written before engine->render, so the engine sees this block's position.
    writeHostMusicalTime(*sync, readHostMusicalTime(*this), frames);

    engine->render();
    return noErr;
}

// --- notes -----------------------------------------------------------------------------------

void GlimmersetMD::countNoteOn(UInt32 channel, float pitch) noexcept
{
    // Pitches are floats from the host; only keys 0 ... 127 have a count.
    if (!(pitch >= 0.0f && pitch < static_cast<float>(kKeys))) return;
    // The cast truncates: a pitch of 60.7 counts as key 60.
    std::uint16_t& count = noteCounts[channel][static_cast<UInt32>(pitch)];
    if (count == kMaxNoteCount) return;
    ++count;
    // The channel sum grows only when a key count grows, so it stays equal to the sum of that
    // channel's key counts.
    ++channelNoteCounts[channel];
}

void GlimmersetMD::countNoteOff(UInt32 channel, UInt32 key) noexcept
{
    if (key >= static_cast<UInt32>(kKeys)) return;
    std::uint16_t& count = noteCounts[channel][key];
    // A note-off with no counted note-on changes nothing, so counts never go below 0.
    if (count == 0) return;
    --count;
    if (channelNoteCounts[channel] > 0) --channelNoteCounts[channel];
}

OSStatus GlimmersetMD::StartNote(MusicDeviceInstrumentID, MusicDeviceGroupID group, NoteInstanceID* outNoteInstanceID,
                                 UInt32 offsetSampleFrame, const MusicDeviceNoteParams& params)
{
    if (engine == nullptr) return noErr;
    GS_AU_Midi::queueStartNote(*engine, group, params, offsetSampleFrame, outNoteInstanceID);
    // `group & 15` folds any group onto channels 0 ... 15; group 17 is counted on channel 1.
    countNoteOn(group & 15, params.mPitch);
    return noErr;
}

OSStatus GlimmersetMD::StopNote(MusicDeviceGroupID group, NoteInstanceID noteInstanceID, UInt32 offsetSampleFrame)
{
    if (engine == nullptr) return noErr;
    GS_AU_Midi::queueStopNote(*engine, group, noteInstanceID, offsetSampleFrame);
    // The low byte of the instance id is taken as the key; a low byte from 128 to 255 is not
    // counted.
    countNoteOff(group & 15, noteInstanceID & 255);
    return noErr;
}

// --- MIDI ------------------------------------------------------------------------------------

OSStatus GlimmersetMD::HandleAllNotesOff(UInt8)
{
    if (engine == nullptr) return noErr;
    // The channel argument is not used: one all-notes-off event on channel 0 goes to the engine.
    engine->addMidiEvent(kMidiKindAllNotesOff, 0, 0.0f, 0.0f, 0);
    return noErr;
}

OSStatus GlimmersetMD::HandleAllSoundOff(UInt8 channel)
{
    if (engine == nullptr) return noErr;
    GS_STD::printf("NOLT HandleAllSoundOff");
    // Each StopNote queues a note-off and uncounts one note of the key.
    for (NoteInstanceID key = 0; key < static_cast<NoteInstanceID>(kKeys); ++key) StopNote(channel, key, 0);
    // One note-off per key released the keys; a key held more than once is silent all the same.
    const UInt32 group = channel & 15;
    // The counts are zeroed afterwards, so keys held more than once leave no count behind for
    // Reset to release again.
    std::fill(std::begin(noteCounts[group]), std::end(noteCounts[group]), 0);
    channelNoteCounts[group] = 0;
    engine->addMidiEvent(kMidiKindAllNotesOff, 0, 0.0f, 0.0f, 0);
    // The engine is reset after the all-notes-off event has been queued.
    engine->reset();
    return noErr;
}

OSStatus GlimmersetMD::HandleControlChange(UInt8 channel, UInt8 controller, UInt8 value, UInt32 offsetSampleFrame)
{
    if (engine == nullptr) return noErr;
    // Unlike the effect, the music device passes the host's sample offset with every controller.
    engine->handleMidiController(channel, controller, value, static_cast<std::int32_t>(offsetSampleFrame));
    return noErr;
}

