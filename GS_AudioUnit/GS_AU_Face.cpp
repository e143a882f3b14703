// The answers both Audio Unit faces give alike, compiled once for each face.

#include "GS_AudioUnit/GS_AU_Face.h"

#include "GS_AudioUnit/GS_AU_MidiEvents.h"
#include "GS_AudioUnit/GlimmersetAU.h"
#include "GS_AudioUnit/GlimmersetAU_MD.h"
#include "GlimmersetFrame/GS_AudioManager.h"

using namespace gs::auk;

// The engine hands back the context registered in createFaceEngine, which is the Face-typed
// pointer, so this cast restores that very object and hostNotification resolves on the derived
// face; a null context is ignored.
template <class Face, class Kit>
void GS_AU_Face<Face, Kit>::hostNotificationCallback(std::int32_t kind, std::int32_t value, void* unit)
{
    if (unit == nullptr) return;
    static_cast<Face*>(unit)->hostNotification(kind, value);
}

// The steps run in a fixed order: the kit's elements exist before the factory preset is made
// current, the engine is created with this face's notification function and Face-typed address,
// and the creation time is stamped only after the engine exists.
template <class Face, class Kit>
void GS_AU_Face<Face, Kit>::createFaceEngine(const GS_AU_Construction& construction, const char* pluginAPI)
{
    this->CreateElements();
    this->SetAFactoryPresetAsCurrent(AUPreset{0, CFSTR("initialize")});
    createEngine(construction, pluginAPI, &GS_AU_Face::hostNotificationCallback, static_cast<Face*>(this));
    creationTime = gs::plat::CFAbsoluteTimeGetCurrent();
}

// Throws CAXException with kAudioUnitErr_InvalidElement and the caller's operation name when
// output element 0 is absent; the rate is stored before engine->reset is called, so the reset
// comes after the new rate is in place.
template <class Face, class Kit>
void GS_AU_Face<Face, Kit>::resetAtOutputRate(const char* operation)
{
    const AUIOElement* output = this->Outputs().GetIOElement(0);
    if (output == nullptr) throw CAXException(kAudioUnitErr_InvalidElement, operation);
    setSampleRate(output->GetStreamFormat().mSampleRate);
    engine->reset();
}

// --- small fixed answers ---------------------------------------------------------------------

template <class Face, class Kit>
OSStatus GS_AU_Face<Face, Kit>::Version()
{
    // The version number comes from the engine link, not from the kit.
    return engineVersion();
}

template <class Face, class Kit>
OSStatus GS_AU_Face<Face, Kit>::GetPresets(CFArrayRef*)
{
    // Refusing the property leaves the host with no factory preset list to offer.
    return kAudioUnitErr_InvalidProperty;
}

template <class Face, class Kit>
OSStatus GS_AU_Face<Face, Kit>::NewFactoryPresetSet(const AUPreset&)
{
    // Host requests to switch factory presets are refused the same way; createFaceEngine sets the
    // 'initialize' preset directly instead.
    return kAudioUnitErr_InvalidProperty;
}

template <class Face, class Kit>
UInt32 GS_AU_Face<Face, Kit>::GetNumCustomUIComponents()
{
    // Exactly one editor view, whose description GetUIComponentDescs fills.
    return 1;
}

template <class Face, class Kit>
void GS_AU_Face<Face, Kit>::GetUIComponentDescs(AudioComponentDescription* outDescriptions)
{
    editorViewDescription(outDescriptions);
}

template <class Face, class Kit>
double GS_AU_Face<Face, Kit>::GetTailTime()
{
    // A fixed tail length in seconds, asked for because SupportsTail answers true.
    return kTailSeconds;
}

template <class Face, class Kit>
bool GS_AU_Face<Face, Kit>::SupportsTail()
{
    return true;
}

template <class Face, class Kit>
bool GS_AU_Face<Face, Kit>::StreamFormatWritable(AudioUnitScope, AudioUnitElement)
{
    // Every scope and element accepts a new stream format.
    return true;
}

template <class Face, class Kit>
OSStatus GS_AU_Face<Face, Kit>::PrepareInstrument(MusicDeviceInstrumentID)
{
    // Instruments need no preparation; the request succeeds and the ID is ignored.
    return noErr;
}

template <class Face, class Kit>
OSStatus GS_AU_Face<Face, Kit>::ReleaseInstrument(MusicDeviceInstrumentID)
{
    return noErr;
}

// --- parameters and state --------------------------------------------------------------------

template <class Face, class Kit>
OSStatus GS_AU_Face<Face, Kit>::GetParameterList(AudioUnitScope scope, AudioUnitParameterID* outParameterList,
                                                 UInt32& outNumParameters)
{
    // These parameter and state calls forward unchanged to the engine link's lower-case namesakes,
    // which supply the status.
    return getParameterList(scope, outParameterList, outNumParameters);
}

template <class Face, class Kit>
OSStatus GS_AU_Face<Face, Kit>::GetParameter(AudioUnitParameterID id, AudioUnitScope scope, AudioUnitElement element,
                                             AudioUnitParameterValue& outValue)
{
    return getParameter(id, scope, element, outValue);
}

template <class Face, class Kit>
OSStatus GS_AU_Face<Face, Kit>::SetParameter(AudioUnitParameterID id, AudioUnitScope scope, AudioUnitElement element,
                                             AudioUnitParameterValue value, UInt32 bufferOffsetInFrames)
{
    return setParameter(id, scope, element, value, bufferOffsetInFrames);
}

template <class Face, class Kit>
OSStatus GS_AU_Face<Face, Kit>::GetParameterValueStrings(AudioUnitScope scope, AudioUnitParameterID id,
                                                         CFArrayRef* outStrings)
{
    return getParameterValueStrings(scope, id, outStrings);
}

template <class Face, class Kit>
OSStatus GS_AU_Face<Face, Kit>::SaveState(CFPropertyListRef* outData)
{
    return saveState(outData);
}

// --- MIDI ------------------------------------------------------------------------------------

template <class Face, class Kit>
OSStatus GS_AU_Face<Face, Kit>::MIDIEvent(UInt32 status, UInt32 data1, UInt32 data2, UInt32 offsetSampleFrame)
{
    // With no engine the event is swallowed with success; otherwise the kit base decodes the
    // status byte and calls back into the Handle methods below.
    if (engine == nullptr) return noErr;
    return Kit::MIDIEvent(status, data1, data2, offsetSampleFrame);
}

template <class Face, class Kit>
OSStatus GS_AU_Face<Face, Kit>::SysEx(const UInt8*, UInt32)
{
    // The message bytes are never examined; only the initialisation state decides the result.
    if (!this->IsInitialized()) return kAudioUnitErr_Uninitialized;
    return noErr;
}

template <class Face, class Kit>
OSStatus GS_AU_Face<Face, Kit>::HandleNoteOn(UInt8 channel, UInt8 noteNumber, UInt8 velocity, UInt32 offsetSampleFrame)
{
    if (engine == nullptr) return noErr;
    // A note-on with velocity 0 follows the MIDI convention for note-off and ends the note instead
    // of starting one.
    if (velocity == 0) return this->StopNote(channel, noteNumber, offsetSampleFrame);
    // Instrument 0, the MIDI channel as group and no note-ID out-parameter; for key 60 at velocity
    // 100 the params hold pitch 60.0 and velocity 100.0.
    return this->StartNote(0, channel, nullptr, offsetSampleFrame, GS_AU_Midi::noteOnParams(noteNumber, velocity));
}

template <class Face, class Kit>
OSStatus GS_AU_Face<Face, Kit>::HandleNoteOff(UInt8 channel, UInt8 noteNumber, UInt8, UInt32 offsetSampleFrame)
{
    if (engine == nullptr) return noErr;
    // The release velocity is dropped.
    return this->StopNote(channel, noteNumber, offsetSampleFrame);
}

template <class Face, class Kit>
OSStatus GS_AU_Face<Face, Kit>::HandlePitchWheel(UInt8 channel, UInt8 pitch1, UInt8 pitch2, UInt32 offsetSampleFrame)
{
    // pitch1 carries the low seven bits and pitch2 the high ones; the centre position, 0 and 64,
    // queues a bend of 0.
    if (engine != nullptr) GS_AU_Midi::queuePitchWheel(*engine, channel, pitch1, pitch2, offsetSampleFrame);
    return noErr;
}

template <class Face, class Kit>
OSStatus GS_AU_Face<Face, Kit>::HandleProgramChange(UInt8, UInt8 program)
{
    // The channel is ignored; changeProgram itself returns when there is no engine.
    GS_AU_Midi::changeProgram(*this, program);
    return noErr;
}

template <class Face, class Kit>
OSStatus GS_AU_Face<Face, Kit>::HandleChannelPressure(UInt8 channel, UInt8 value, UInt32 offsetSampleFrame)
{
    // A key of -1 marks the pressure as applying to the whole channel.
    if (engine != nullptr) GS_AU_Midi::queuePressure(*engine, channel, -1.0f, value, offsetSampleFrame);
    return noErr;
}

template <class Face, class Kit>
OSStatus GS_AU_Face<Face, Kit>::HandlePolyPressure(UInt8 channel, UInt8 noteNumber, UInt8 value,
                                                   UInt32 offsetSampleFrame)
{
    if (engine != nullptr) {
        // The note number becomes the float key, which sets it apart from channel pressure's -1.
        GS_AU_Midi::queuePressure(*engine, channel, static_cast<float>(noteNumber), value, offsetSampleFrame);
    }
    return noErr;
}

// Because the member definitions live in this file, only these two face and kit pairings are
// compiled and can be linked.
template class GS_AU_Face<GlimmersetAU, AUMIDIEffectBase>;
template class GS_AU_Face<GlimmersetMD, MusicDeviceBase>;
