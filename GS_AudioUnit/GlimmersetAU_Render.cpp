// The Audio Unit effect's render path, the host's transport, and MIDI.

#include "GS_AudioUnit/GlimmersetAU.h"

#include "GS_AudioUnit/GS_AU_MidiEvents.h"
#include "GS_AudioUnit/GS_AU_MusicalTime.h"
#include "GlimmersetFrame/GS_AudioManager.h"
#include "GlimmersetFrame/GS_HostSyncInfo.h"
#include "GlimmersetFrame/GS_RenderSupport.h"
#include "GlimmersetFrame/GS_STD.h"
#include "platform/machine/FloatingPointMode.h"

#include <algorithm>
#include <cmath>
#include <cstring>

using namespace gs::auk;

namespace {

// MIDI controller 64 is the sustain pedal.
constexpr UInt8 kSustainController = 64;

// Copies the data pointers of the first `count` buffers into `channels` (16 slots): the rest
// become null, and a single channel feeds both sides of a stereo pair.
void takeChannels(float** channels, const AudioBufferList& list, UInt32 count) noexcept
{
    constexpr UInt32 slots = gs::render::kHostChannels;
    // The count is clipped to the list's buffers and to the 16 slots, so no buffer past the list's
    // end is read.
    count = std::min({count, list.mNumberBuffers, slots});
    for (UInt32 c = 0; c < slots; ++c) {
        channels[c] = c < count ? static_cast<float*>(list.mBuffers[c].mData) : nullptr;
    }
    // Example: with count 1, slots 0 and 1 both point at buffer 0 and slots 2 ... 15 are null.
    if (count == 1) channels[1] = channels[0];
}

}  // namespace

// --- render ----------------------------------------------------------------------------------

OSStatus GlimmersetAU::Render(AudioUnitRenderActionFlags& ioActionFlags, const AudioTimeStamp& timeStamp, UInt32 frames)
{
    const GS_STD::RealTimeLogScope realTime;
    const auto* input = static_cast<const AUInputElement*>(Inputs().GetIOElement(0));
    // Without an active main input there is nothing to process, and the host gets
    // kAudioUnitErr_NoConnection.
    if (input == nullptr || !input->IsActive()) return kAudioUnitErr_NoConnection;
    if (engine->getProcessDescription()->inputBusses >= 2) {
        auto* sideChain = static_cast<AUInputElement*>(Inputs().GetIOElement(1));
        if (sideChain != nullptr && sideChain->IsActive()) {
            // The side chain is pulled here with a copy of the flags, and its result is ignored.
            // ProcessBufferLists12001 later reads its buffer list from element 1.
            AudioUnitRenderActionFlags flags = ioActionFlags;
            sideChain->PullInput(flags, timeStamp, 1, frames);
        }
    }
    // The base render pulls the main input and calls ProcessBufferLists with the input and output
    // lists.
    const OSStatus result = AUMIDIEffectBase::Render(ioActionFlags, timeStamp, frames);
    if (result != noErr) GS_STD::printf("error %d", result);
    return result;
}

OSStatus GlimmersetAU::ProcessBufferLists(AudioUnitRenderActionFlags& ioActionFlags, const AudioBufferList& inBuffer,
                                          AudioBufferList& outBuffer, UInt32 frames)
{
    // The result of ProcessBufferLists12001 is discarded, and the host always receives noErr from
    // this path.
    ProcessBufferLists12001(ioActionFlags, inBuffer, outBuffer, frames);
    return noErr;
}

OSStatus GlimmersetAU::ProcessBufferLists12001(AudioUnitRenderActionFlags& ioActionFlags,
                                               const AudioBufferList& inBuffer, AudioBufferList& outBuffer,
                                               UInt32 frames)
{
    const GS_STD::RealTimeLogScope realTime;
    // The flag is cleared before the sync check, so an early return still reports output that is
    // not silent.
    ioActionFlags &= ~kAudioUnitRenderAction_OutputIsSilence;
    const gs::plat::DenormalGuard denormals;
    GS_HostSyncInfo* sync = engine->getHostSyncInfo();
    const GS_ProcessDescription& description = *engine->getProcessDescription();
    if (sync == nullptr) return noErr;

    // A side chain that is absent now leaves no pointers of an earlier call behind.
    std::fill(std::begin(sync->sideChains), std::end(sync->sideChains), nullptr);
    if (description.inputBusses >= 2) {
        auto* sideChain = static_cast<AUInputElement*>(Inputs().GetIOElement(1));
        if (sideChain != nullptr && sideChain->IsActive()) {
            const UInt32 channels = sideChain->NumberChannels();
            if (channels > 0) {
                if (!sideChain->IsBufferListValid()) throw -1;
                takeChannels(sync->sideChains, sideChain->GetBufferList(), channels);
            }
        }
    }

    const AUIOElement* input = Inputs().GetIOElement(0);
    if (input == nullptr) throw CAXException(kAudioUnitErr_InvalidElement, "ProcessBufferLists");
    // The input pointers are limited to the channels of input element 0, even when the list holds
    // more buffers.
    takeChannels(sync->inputs, inBuffer, std::min(inBuffer.mNumberBuffers, input->NumberChannels()));
    takeChannels(sync->outputs, outBuffer, outBuffer.mNumberBuffers);

    const GS_AU_MusicalTime time = readHostMusicalTime(*this);
    // The cycle fields are copied here from the same time that writeHostMusicalTime then writes,
    // so both describe one block.
    sync->cycleStart = time.cycleStart;
    sync->cycleEnd = time.cycleEnd;
    sync->isCycling = time.cycling ? 1 : 0;
    writeHostMusicalTime(*sync, time, frames);

    engine->render();
    return noErr;
}

// --- MIDI ------------------------------------------------------------------------------------

OSStatus GlimmersetAU::StartNote(MusicDeviceInstrumentID, MusicDeviceGroupID group, NoteInstanceID* outNoteInstanceID,
                                 UInt32 offsetSampleFrame, const MusicDeviceNoteParams& params)
{
    if (engine == nullptr) return noErr;
    GS_AU_Midi::queueStartNote(*engine, group, params, offsetSampleFrame, outNoteInstanceID);
    return noErr;
}

OSStatus GlimmersetAU::StopNote(MusicDeviceGroupID group, NoteInstanceID noteInstanceID, UInt32 offsetSampleFrame)
{
    if (engine == nullptr) return noErr;
    GS_AU_Midi::queueStopNote(*engine, group, noteInstanceID, offsetSampleFrame);
    return noErr;
}

OSStatus GlimmersetAU::HandleAllNotesOff(UInt8 channel)
{
    if (engine == nullptr) return noErr;
    // In the effect, all-notes-off becomes 128 separate note-offs on the channel, one per key.
    for (NoteInstanceID key = 0; key < 128; ++key) StopNote(channel, key, 0);
    return noErr;
}

OSStatus GlimmersetAU::HandleControlChange(UInt8 channel, UInt8 controller, UInt8 value, UInt32 offsetSampleFrame)
{
    if (engine == nullptr) return noErr;
    // A sustain change becomes a sustain event carrying the host's offset. Every other controller
    // goes to the engine with offset 0.
    if (controller == kSustainController) {
        engine->addMidiEvent(kMidiKindSustain, channel, static_cast<float>(kSustainController), static_cast<float>(value),
                             static_cast<std::int32_t>(offsetSampleFrame));
    } else {
        engine->handleMidiController(channel, controller, value, 0);
    }
    return noErr;
}

