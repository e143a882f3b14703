#pragma once
// The hosting side of the Audio Unit interface, as a host and an editor see it: the process's
// component registry, instances made from it, the unit calls on any instance, parameter and
// event listeners, and the registry of editor view factories.
//
// Unit calls go through the instance's way in (`plugIn` or `entry`, AUComponent.h), so they
// work on an instance made here and on one a test host opened itself.
//
// Listeners are process-wide. A change reaches every listener registered for it except the
// sender: a registration of `sendingListener` is skipped when `sendingObject` is null, is the
// object it was registered under, or is the listener's own reference (so an editor that sets
// a value through its own listener, naming itself, never hears its own change). A delivery is
// queued on the listener's run loop and runs one notification interval (for event listeners
// the longer of interval and granularity) after the first change that queued it; changes of a
// parameter meanwhile merge into its latest value, gesture events are kept one by one,
// repeated property changes merge. Disposing a listener drops what it had queued: once
// AUListenerDispose has returned, its procedure is never called again.
//
// THREADS: registries and listeners take a lock of their own; changes may be announced from
// any thread but the render thread (they allocate); deliveries run on the listener's run loop,
// only when its owner thread runs the loop. Property listeners (AudioUnitAddPropertyListener)
// are the unit's: they are called on the thread that announces the change.

#include "platform/au/AUComponent.h"

namespace gs::plat {
class RunLoop;
}

namespace gs::plat::appkit {
class View;
struct Size;
}  // namespace gs::plat::appkit

namespace gs::auk {

// --- components and instances -----------------------------------------------------------------

struct OpaqueAudioComponent;
using AudioComponent = OpaqueAudioComponent*;

// Registers a component made by a factory (or by a Component Manager entry); a component of
// the same description and way in is answered as registered before. The component lives as
// long as the process. Null without a description or a way in. [main thread]
AudioComponent AudioComponentRegister(const AudioComponentDescription* description, const char* name, UInt32 version,
                                      AudioComponentFactoryFunction factory);
AudioComponent AudioComponentRegisterEntry(const AudioComponentDescription* description, const char* name,
                                           UInt32 version, ComponentEntryFunction entry);

// The next registered component after `after` (null: the first) that matches `description`:
// a zero type, subtype or manufacturer matches any. Null when none follows. [any thread]
AudioComponent AudioComponentFindNext(AudioComponent after, const AudioComponentDescription* description);
OSStatus AudioComponentGetDescription(AudioComponent component, AudioComponentDescription* outDescription);
OSStatus AudioComponentGetVersion(AudioComponent component, UInt32* outVersion);
// A new string of the component's name; the caller releases it.
OSStatus AudioComponentCopyName(AudioComponent component, CFStringRef* outName);

// Makes and opens an instance whose host services are the kit's own (AUParameterSet sets the
// parameter and tells the listeners). The open's status when it fails, with *outInstance
// null. [main thread]
OSStatus AudioComponentInstanceNew(AudioComponent component, AudioComponentInstance* outInstance);
// Closes the unit, forgets every listener registration on it, frees the instance. [main thread]
OSStatus AudioComponentInstanceDispose(AudioComponentInstance instance);
// The component of an instance made here; null for one a host opened itself.
AudioComponent AudioComponentInstanceGetComponent(AudioComponentInstance instance);

// --- unit calls ------------------------------------------------------------------------------
// kAudio_ParamError without an instance or one whose unit is not open; badComponentSelector
// when the unit does not offer the call. [the call's thread, see AUBase.h]
OSStatus AudioUnitInitialize(AudioUnit unit);
OSStatus AudioUnitUninitialize(AudioUnit unit);
OSStatus AudioUnitGetPropertyInfo(AudioUnit unit, AudioUnitPropertyID id, AudioUnitScope scope,
                                  AudioUnitElement element, UInt32* outDataSize, Boolean* outWritable);
OSStatus AudioUnitGetProperty(AudioUnit unit, AudioUnitPropertyID id, AudioUnitScope scope, AudioUnitElement element,
                              void* outData, UInt32* ioDataSize);
OSStatus AudioUnitSetProperty(AudioUnit unit, AudioUnitPropertyID id, AudioUnitScope scope, AudioUnitElement element,
                              const void* inData, UInt32 inDataSize);
OSStatus AudioUnitGetParameter(AudioUnit unit, AudioUnitParameterID id, AudioUnitScope scope,
                               AudioUnitElement element, AudioUnitParameterValue* outValue);
// Sets the value on the unit only; listeners hear of it through AUParameterSet.
OSStatus AudioUnitSetParameter(AudioUnit unit, AudioUnitParameterID id, AudioUnitScope scope,
                               AudioUnitElement element, AudioUnitParameterValue value, UInt32 bufferOffsetInFrames);
OSStatus AudioUnitReset(AudioUnit unit, AudioUnitScope scope, AudioUnitElement element);
OSStatus AudioUnitRender(AudioUnit unit, AudioUnitRenderActionFlags* ioActionFlags, const AudioTimeStamp* timeStamp,
                         UInt32 outputBusNumber, UInt32 frames, AudioBufferList* ioData);
OSStatus MusicDeviceMIDIEvent(AudioUnit unit, UInt32 status, UInt32 data1, UInt32 data2, UInt32 offsetSampleFrame);
OSStatus MusicDeviceSysEx(AudioUnit unit, const UInt8* data, UInt32 length);
// Property listeners are called synchronously by the unit; after the removal has returned on
// the announcing thread, the procedure is not called again for that reference.
OSStatus AudioUnitAddPropertyListener(AudioUnit unit, AudioUnitPropertyID id, AudioUnitPropertyListenerProc proc,
                                      void* refCon);
OSStatus AudioUnitRemovePropertyListenerWithUserData(AudioUnit unit, AudioUnitPropertyID id,
                                                     AudioUnitPropertyListenerProc proc, void* refCon);

// --- parameter and event listeners -----------------------------------------------------------

using AUEventListenerRef = AUParameterListenerRef;

using AUParameterListenerProc = void (*)(void* refCon, void* object, const AudioUnitParameter* parameter,
                                         AudioUnitParameterValue value);

enum AudioUnitEventType : UInt32 {
    kAudioUnitEvent_ParameterValueChange = 0,
    kAudioUnitEvent_BeginParameterChangeGesture = 1,
    kAudioUnitEvent_EndParameterChangeGesture = 2,
    kAudioUnitEvent_PropertyChange = 3,
};

struct AudioUnitProperty {
    AudioUnit mAudioUnit;
    AudioUnitPropertyID mPropertyID;
    AudioUnitScope mScope;
    AudioUnitElement mElement;
};
static_assert(sizeof(AudioUnitProperty) == 24);

struct AudioUnitEvent {
    AudioUnitEventType mEventType;
    union {
        AudioUnitParameter mParameter;
        AudioUnitProperty mProperty;
    } mArgument;
};
static_assert(sizeof(AudioUnitEvent) == 32);

// `eventHostTime` is the monotonic time (nanoseconds) of the change; `value` the parameter's
// value for a value change, 0 for other events.
using AUEventListenerProc = void (*)(void* refCon, void* object, const AudioUnitEvent* event, UInt64 eventHostTime,
                                     AudioUnitParameterValue value);

// A listener whose deliveries run on `runLoop` (kept alive by the listener), at most every
// `notificationInterval` seconds. Our run loop has one mode: any `mode`, or none, is it.
// kAudio_ParamError without a procedure, a run loop or an out-pointer. [any thread]
OSStatus AUListenerCreate(AUParameterListenerProc proc, void* refCon, gs::plat::RunLoop* runLoop, CFStringRef mode,
                          Float32 notificationInterval, AUParameterListenerRef* outListener);
OSStatus AUEventListenerCreate(AUEventListenerProc proc, void* refCon, gs::plat::RunLoop* runLoop, CFStringRef mode,
                               Float32 notificationInterval, Float32 notificationGranularity,
                               AUEventListenerRef* outListener);
// Forgets the listener's registrations and queued deliveries. From inside one of its own
// deliveries the rest of that delivery is dropped. [any thread]
OSStatus AUListenerDispose(AUParameterListenerRef listener);

// Value changes of one parameter, delivered under `object`; adding the same pair again adds
// nothing. Removing answers kAudio_ParamError for a pair that was not added and drops that
// pair's queued deliveries. [any thread]
OSStatus AUListenerAddParameter(AUParameterListenerRef listener, void* object, const AudioUnitParameter* parameter);
OSStatus AUListenerRemoveParameter(AUParameterListenerRef listener, void* object, const AudioUnitParameter* parameter);
// The same for one event type of one parameter or property. A property-change registration
// also listens to the unit itself (a property listener on it), so changes the unit announces
// arrive like those sent through AUEventListenerNotify. [any thread]
OSStatus AUEventListenerAddEventType(AUEventListenerRef listener, void* object, const AudioUnitEvent* event);
OSStatus AUEventListenerRemoveEventType(AUEventListenerRef listener, void* object, const AudioUnitEvent* event);

// Tells the listeners of a parameter its present value (read from the unit). [any thread]
OSStatus AUParameterListenerNotify(AUParameterListenerRef sendingListener, void* sendingObject,
                                   const AudioUnitParameter* parameter);
// Sends an event: a value change as AUParameterListenerNotify, a gesture or a property change
// to the listeners registered for that event type. [any thread]
OSStatus AUEventListenerNotify(AUEventListenerRef sendingListener, void* sendingObject, const AudioUnitEvent* event);

// The services the kit's own instances offer: AUParameterSet sets the parameter on the unit,
// then tells the listeners as AUParameterListenerNotify. Hosts that keep their own instance
// record may hand these out too.
const AudioComponentHostServices* AUHostServices() noexcept;

// Drops every listener registration on `unit` and what was queued for it; a host calls it
// before it closes a unit it opened itself. [main thread]
void AUListenersForgetUnit(AudioUnit unit);

// --- editor view factories -------------------------------------------------------------------
// The class a unit names in property 31 is found by that name: first through the unit itself
// (the kit's view-factory selector, answered from the registry of the unit's own library),
// else in this process's registry.

// The kit's view-factory protocol.
class AUCocoaUIBase {
public:
    virtual ~AUCocoaUIBase() = default;
    virtual UInt32 interfaceVersion() = 0;
    // A new string; the caller releases it.
    virtual CFStringRef description() = 0;
    // A new view for `unit` with one reference, which the caller takes over; null on failure.
    // [main thread]
    virtual gs::plat::appkit::View* uiViewForAudioUnit(AudioUnit unit, const gs::plat::appkit::Size& preferredSize) = 0;
};

// Kit-defined selector: params {class name (const char*), AUCocoaUIBase** out}.
inline constexpr SInt16 kAudioUnitKitViewFactorySelect = 0x7E01;
using AudioUnitViewFactoryProc = OSStatus (*)(void* self, const char* className, AUCocoaUIBase** outFactory);

// Registers the factory of a view class under its name; it must live as long as the process.
// A second registration of the name replaces the first. kAudio_ParamError without a name or a
// factory. [main thread, usually at load time]
OSStatus AUViewFactoryRegister(const char* className, AUCocoaUIBase* factory);
// The factory registered in this process under `className`, or null. [any thread]
AUCocoaUIBase* AUViewFactoryFind(const char* className);
// The factory of `className` for `unit`: through the unit, then this process's registry;
// kAudioUnitErr_InvalidProperty when neither knows the class, kAudio_ParamError without a
// name or an out-pointer. [main thread]
OSStatus AudioUnitGetViewFactory(AudioUnit unit, CFStringRef className, AUCocoaUIBase** outFactory);

}  // namespace gs::auk
