#pragma once
// How a host reaches an Audio Unit: the component instance, the plug-in record a factory
// returns (open, close, method lookup), the Component Manager entry's parameter block, the
// method signatures of every selector, and what the hosting side offers a unit back
// (AUParameterSet and the parameter listeners behind it).
//
// Our own binary shape: the host owns the component instance record, which tells the unit
// its component description and carries the host's services; selector numbers, status codes
// and the meaning of every call are the interface's.
//
// THREADS: as each method's host call (see AUBase.h); the records are plain data.

#include "platform/au/AudioUnitTypes.h"

namespace gs::auk {

struct AudioComponentHostServices;
struct AudioComponentPlugInInterface;
struct ComponentParameters;

// The host's record of one unit instance; the host creates it before opening the unit and
// keeps it until the unit is closed. The way in (`plugIn` or `entry`) lets any code holding
// the instance call the unit through the kit's unit calls (AUHosting.h).
struct OpaqueAudioComponentInstance {
    AudioComponentDescription description;     // the component the instance was made from
    void* storage;                             // the unit object of a Component Manager entry
    const AudioComponentHostServices* services;  // the hosting side's services, or null
    void* servicesContext;                     // handed back to every service call
    AudioComponentPlugInInterface* plugIn;     // the factory's record of an opened unit, or null
    OSStatus (*entry)(ComponentParameters* params, void* storage);  // the entry of an opened unit, or null
};
using AudioComponentInstance = OpaqueAudioComponentInstance*;
using AudioUnit = AudioComponentInstance;

// A listener registered with the hosting side; opaque to units.
struct OpaqueAUListener;
using AUParameterListenerRef = OpaqueAUListener*;

struct AudioUnitParameter {
    AudioUnit mAudioUnit;
    AudioUnitParameterID mParameterID;
    AudioUnitScope mScope;
    AudioUnitElement mElement;
};
static_assert(sizeof(AudioUnitParameter) == 24);

// What the hosting side of the component system does for a unit.
struct AudioComponentHostServices {
    // AUParameterSet: sets the parameter on its unit (as the unit's SetParameter) and tells
    // every parameter listener of it except `sendingListener`.
    OSStatus (*parameterSet)(void* context, AUParameterListenerRef sendingListener, void* sendingObject,
                             const AudioUnitParameter* parameter, AudioUnitParameterValue value,
                             UInt32 bufferOffsetInFrames);
};

// Sets a parameter through the hosting side of `parameter->mAudioUnit`, so that the host's
// listeners learn of it (hosts record it as automation). kAudio_ParamError without a
// parameter, an instance or a host that offers the service. [any thread the host allows]
OSStatus AUParameterSet(AUParameterListenerRef sendingListener, void* sendingObject, const AudioUnitParameter* parameter,
                        AudioUnitParameterValue value, UInt32 bufferOffsetInFrames);

// A property listener (selector 10): called after a property changed.
using AudioUnitPropertyListenerProc = void (*)(void* refCon, AudioUnit unit, AudioUnitPropertyID id,
                                               AudioUnitScope scope, AudioUnitElement element);

// --- selectors --------------------------------------------------------------------------------
enum : SInt16 {
    kComponentOpenSelect = -1,
    kComponentCloseSelect = -2,
    kComponentCanDoSelect = -3,
    kComponentVersionSelect = -4,
    kAudioUnitInitializeSelect = 1,
    kAudioUnitUninitializeSelect = 2,
    kAudioUnitGetPropertyInfoSelect = 3,
    kAudioUnitGetPropertySelect = 4,
    kAudioUnitSetPropertySelect = 5,
    kAudioUnitGetParameterSelect = 6,
    kAudioUnitSetParameterSelect = 7,
    kAudioUnitResetSelect = 9,
    kAudioUnitAddPropertyListenerSelect = 10,
    kAudioUnitRemovePropertyListenerSelect = 11,
    kAudioUnitRenderSelect = 14,
    kAudioUnitRemovePropertyListenerWithUserDataSelect = 18,
    kMusicDeviceMIDIEventSelect = 0x0101,
    kMusicDeviceSysExSelect = 0x0102,
    kMusicDevicePrepareInstrumentSelect = 0x0103,
    kMusicDeviceReleaseInstrumentSelect = 0x0104,
    kMusicDeviceStartNoteSelect = 0x0105,
    kMusicDeviceStopNoteSelect = 0x0106,
};

// The answer to a selector a unit does not know.
inline constexpr OSStatus badComponentSelector = static_cast<OSStatus>(0x80008002u);

// --- method signatures, by selector; `self` is the plug-in record -----------------------------
using AudioComponentMethod = OSStatus (*)(void* self, ...);
using AudioUnitInitializeProc = OSStatus (*)(void* self);
using AudioUnitUninitializeProc = OSStatus (*)(void* self);
using AudioUnitGetPropertyInfoProc = OSStatus (*)(void* self, AudioUnitPropertyID id, AudioUnitScope scope,
                                                  AudioUnitElement element, UInt32* outDataSize, Boolean* outWritable);
using AudioUnitGetPropertyProc = OSStatus (*)(void* self, AudioUnitPropertyID id, AudioUnitScope scope,
                                              AudioUnitElement element, void* outData, UInt32* ioDataSize);
using AudioUnitSetPropertyProc = OSStatus (*)(void* self, AudioUnitPropertyID id, AudioUnitScope scope,
                                              AudioUnitElement element, const void* inData, UInt32 inDataSize);
using AudioUnitGetParameterProc = OSStatus (*)(void* self, AudioUnitParameterID id, AudioUnitScope scope,
                                               AudioUnitElement element, AudioUnitParameterValue* outValue);
using AudioUnitSetParameterProc = OSStatus (*)(void* self, AudioUnitParameterID id, AudioUnitScope scope,
                                               AudioUnitElement element, AudioUnitParameterValue value,
                                               UInt32 bufferOffsetInFrames);
using AudioUnitResetProc = OSStatus (*)(void* self, AudioUnitScope scope, AudioUnitElement element);
using AudioUnitAddPropertyListenerProc = OSStatus (*)(void* self, AudioUnitPropertyID id,
                                                      AudioUnitPropertyListenerProc proc, void* refCon);
using AudioUnitRemovePropertyListenerProc = OSStatus (*)(void* self, AudioUnitPropertyID id,
                                                         AudioUnitPropertyListenerProc proc);
using AudioUnitRemovePropertyListenerWithUserDataProc = OSStatus (*)(void* self, AudioUnitPropertyID id,
                                                                     AudioUnitPropertyListenerProc proc, void* refCon);
using AudioUnitRenderProc = OSStatus (*)(void* self, AudioUnitRenderActionFlags* ioActionFlags,
                                         const AudioTimeStamp* timeStamp, UInt32 outputBusNumber, UInt32 frames,
                                         AudioBufferList* ioData);
using MusicDeviceMIDIEventProc = OSStatus (*)(void* self, UInt32 status, UInt32 data1, UInt32 data2,
                                              UInt32 offsetSampleFrame);
using MusicDeviceSysExProc = OSStatus (*)(void* self, const UInt8* data, UInt32 length);
using MusicDevicePrepareInstrumentProc = OSStatus (*)(void* self, MusicDeviceInstrumentID instrument);
using MusicDeviceReleaseInstrumentProc = OSStatus (*)(void* self, MusicDeviceInstrumentID instrument);
using MusicDeviceStartNoteProc = OSStatus (*)(void* self, MusicDeviceInstrumentID instrument,
                                              MusicDeviceGroupID group, NoteInstanceID* outNoteInstanceID,
                                              UInt32 offsetSampleFrame, const MusicDeviceNoteParams* params);
using MusicDeviceStopNoteProc = OSStatus (*)(void* self, MusicDeviceGroupID group, NoteInstanceID noteInstanceID,
                                             UInt32 offsetSampleFrame);

// Property 5 (fast dispatch) hands out these for a Component Manager instance; `storage` is
// the unit object (the instance's storage).
using FastDispatchMIDIEventProc = OSStatus (*)(void* storage, UInt32 status, UInt32 data1, UInt32 data2,
                                               UInt32 offsetSampleFrame);
using FastDispatchStartNoteProc = OSStatus (*)(void* storage, MusicDeviceInstrumentID instrument,
                                               MusicDeviceGroupID group, NoteInstanceID* outNoteInstanceID,
                                               UInt32 offsetSampleFrame, const MusicDeviceNoteParams* params);
using FastDispatchStopNoteProc = OSStatus (*)(void* storage, MusicDeviceGroupID group,
                                              NoteInstanceID noteInstanceID, UInt32 offsetSampleFrame);

// --- the factory's plug-in record -------------------------------------------------------------
// What a factory returns. Open constructs the unit for `instance` (a failure answers its
// status and leaves no unit); Close destroys the unit and frees the record; Lookup answers
// the method of a selector, or null for one the unit does not offer.
struct AudioComponentPlugInInterface {
    OSStatus (*Open)(void* self, AudioComponentInstance instance);
    OSStatus (*Close)(void* self);
    AudioComponentMethod (*Lookup)(SInt16 selector);
    void* reserved;
};

using AudioComponentFactoryFunction = AudioComponentPlugInInterface* (*)(const AudioComponentDescription* description);

// --- the Component Manager entry --------------------------------------------------------------
// One call of an entry: the selector and its arguments in the order of the method's
// parameters after `self` (pointers and integers as they are, a float parameter value as its
// 32-bit pattern). Open passes the instance in params[0] and the entry keeps the new unit in
// the instance's `storage`; every later call passes that storage as the entry's second
// argument.
struct ComponentParameters {
    SInt16 what;
    UInt8 paramCount;
    std::intptr_t params[8];
};

using ComponentEntryFunction = OSStatus (*)(ComponentParameters* params, void* storage);

}  // namespace gs::auk
