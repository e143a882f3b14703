/*
 * Connects host calls to the C++ unit objects in two ways. The plug-in interface is a record whose
 * Open builds the unit and whose Lookup maps a selector to a static function. The component entry
 * instead takes a parameter block and switches on its `what` field. Both ways keep a PlugInRecord,
 * which owns the unit's raw storage and the constructed unit, and every call to a unit goes
 * through guarded: it refuses a record without an opened unit and turns any exception into an
 * OSStatus. The lifetime order is: allocate the record, open it (construct under
 * InitializationMutex, then PostConstructor), make method calls, and close it (PreDestructor,
 * destructor, free the storage and the record).
 */
#include "platform/au/ComponentBase.h"

#include "platform/au/AUBase.h"
#include "platform/au/AUHosting.h"
#include "platform/au/AUMIDIBase.h"

#include <bit>
#include <cstdint>
#include <memory>
#include <new>

namespace gs::auk {

namespace {

// What a factory returns and what the entry keeps in an instance's storage: the host's
// `self` points at the interface, the first member.
struct PlugInRecord {
    // The interface must stay the first member. Its address is then the record's address, which
    // lets recordOf turn the host's `self` back into the record; the offsetof assertion below
    // enforces this.
    AudioComponentPlugInInterface interface;
    const UnitClass* unitClass;
    void* memory;            // the unit's storage
    ComponentBase* unit;     // constructed in `memory`, null before Open succeeded
    // The unit viewed as an AUBase, or null if it is not one. guarded refuses every call while
    // this is null, just as it does while `unit` is null.
    AUBase* audioUnit;
    AUMIDIBase* midi;        // null for plain effects
};
static_assert(offsetof(PlugInRecord, interface) == 0);

PlugInRecord* recordOf(void* self) noexcept
{
    // Only valid for pointers that came from newRecord: either the interface handed to the host,
    // or the record stored in an instance's `storage` by ComponentEntry.
    return static_cast<PlugInRecord*>(self);
}

// Runs `call` on the record's unit with every exception turned into its status.
template <typename Call>
OSStatus guarded(void* self, Call&& call) noexcept
{
    PlugInRecord* record = recordOf(self);
    // A record whose Open never ran, or whose Open failed, still has `unit` null. Such a record
    // answers kAudio_ParamError instead of reaching into unconstructed storage.
    if (record == nullptr || record->unit == nullptr || record->audioUnit == nullptr) return kAudio_ParamError;
    try {
        return call(*record);
    } catch (...) {
        // Rethrows inside StatusOfCurrentException so that each exception type maps to its status
        // there.
        return StatusOfCurrentException();
    }
}

template <typename Call>
OSStatus guardedMIDI(void* self, Call&& call) noexcept
{
    return guarded(self, [&](PlugInRecord& record) -> OSStatus {
        // Needed because the fast-dispatch table hands out the MIDI functions whatever the unit's
        // kind. A unit that is not an AUMIDIBase therefore answers badComponentSelector instead of
        // dereferencing a null `midi`.
        if (record.midi == nullptr) return badComponentSelector;
        return call(record);
    });
}

// Constructs the unit in the record's storage under the initialisation lock.
OSStatus openUnit(PlugInRecord& record, AudioComponentInstance instance) noexcept
{
    // A second Open on the same record is a no-op returning noErr, so each record's storage
    // receives at most one unit.
    if (record.unit != nullptr) return noErr;
    try {
        // The lock is held across both construction and PostConstructor. Because it is recursive,
        // code running inside either of them on the same thread can take it again without
        // deadlocking.
        const std::lock_guard<std::recursive_mutex> lock(ComponentBase::InitializationMutex());
        // Places the unit in the already-allocated `memory`. The storage's size and alignment come
        // from the same UnitClass.
        ComponentBase* unit = record.unitClass->construct(record.memory, instance);
        try {
            unit->PostConstructor();
        } catch (...) {
            // A unit whose PostConstructor throws is destroyed before the exception goes on.
            // `record.unit` stays null and the storage holds no live object, so a later closeUnit
            // only frees the memory.
            unit->~ComponentBase();
            throw;
        }
        // Published only after PostConstructor succeeded, so guarded never hands out a half-built
        // unit.
        record.unit = unit;
        record.audioUnit = dynamic_cast<AUBase*>(unit);
        // Both casts run once at open time. `midi` stays null for plain effects, which is what
        // guardedMIDI tests.
        record.midi = dynamic_cast<AUMIDIBase*>(unit);
        return noErr;
    } catch (...) {
        // Also catches failures from the lock and from `construct`, reporting them as statuses.
        // The record then stays unopened.
        return StatusOfCurrentException();
    }
}

// Destroys the unit (an exception from a destructor ends the process) and frees the record.
void closeUnit(PlugInRecord* record) noexcept
{
    if (record == nullptr) return;
    if (record->unit != nullptr) {
        // PreDestructor runs while the whole object is still alive, before the destructor chain
        // starts taking it apart.
        record->unit->PreDestructor();
        record->unit->~ComponentBase();
    }
    ::operator delete(record->memory, std::align_val_t(record->unitClass->alignment));
    // The record came from make_unique in newRecord, so a plain delete matches it. After this, the
    // host's `self` no longer points at a live record.
    delete record;
}

// --- the record's methods ---------------------------------------------------------------------

OSStatus recordOpen(void* self, AudioComponentInstance instance)
{
    PlugInRecord* record = recordOf(self);
    if (record == nullptr) return kAudio_ParamError;
    // Open on the plug-in path. The record already exists from NewPlugInRecord, so only the unit
    // is built here.
    return openUnit(*record, instance);
}

OSStatus recordClose(void* self)
{
    // Close always reports noErr, and it also frees a record whose unit was never opened.
    closeUnit(recordOf(self));
    return noErr;
}

OSStatus methodInitialize(void* self)
{
    return guarded(self, [](PlugInRecord& r) { return r.audioUnit->DoInitialize(); });
}

OSStatus methodUninitialize(void* self)
{
    return guarded(self, [](PlugInRecord& r) {
        // DoCleanup gives no status, so this call reports noErr unless DoCleanup throws.
        r.audioUnit->DoCleanup();
        return noErr;
    });
}

OSStatus methodGetPropertyInfo(void* self, AudioUnitPropertyID id, AudioUnitScope scope, AudioUnitElement element,
                               UInt32* outDataSize, Boolean* outWritable)
{
    return guarded(self, [&](PlugInRecord& r) {
        return r.audioUnit->DispatchGetPropertyInfo(id, scope, element, outDataSize, outWritable);
    });
}

OSStatus methodGetProperty(void* self, AudioUnitPropertyID id, AudioUnitScope scope, AudioUnitElement element,
                           void* outData, UInt32* ioDataSize)
{
    return guarded(self, [&](PlugInRecord& r) {
        return r.audioUnit->DispatchGetProperty(id, scope, element, outData, ioDataSize);
    });
}

OSStatus methodSetProperty(void* self, AudioUnitPropertyID id, AudioUnitScope scope, AudioUnitElement element,
                           const void* inData, UInt32 inDataSize)
{
    return guarded(self, [&](PlugInRecord& r) {
        return r.audioUnit->DispatchSetProperty(id, scope, element, inData, inDataSize);
    });
}

OSStatus methodGetParameter(void* self, AudioUnitParameterID id, AudioUnitScope scope, AudioUnitElement element,
                            AudioUnitParameterValue* outValue)
{
    return guarded(self, [&](PlugInRecord& r) {
        return r.audioUnit->DispatchGetParameter(id, scope, element, outValue);
    });
}

OSStatus methodSetParameter(void* self, AudioUnitParameterID id, AudioUnitScope scope, AudioUnitElement element,
                            AudioUnitParameterValue value, UInt32 bufferOffsetInFrames)
{
    return guarded(self, [&](PlugInRecord& r) {
        return r.audioUnit->DispatchSetParameter(id, scope, element, value, bufferOffsetInFrames);
    });
}

OSStatus methodReset(void* self, AudioUnitScope scope, AudioUnitElement element)
{
    return guarded(self, [&](PlugInRecord& r) { return r.audioUnit->DoReset(scope, element); });
}

OSStatus methodAddPropertyListener(void* self, AudioUnitPropertyID id, AudioUnitPropertyListenerProc proc, void* refCon)
{
    return guarded(self, [&](PlugInRecord& r) { return r.audioUnit->AddPropertyListener(id, proc, refCon); });
}

OSStatus methodRemovePropertyListener(void* self, AudioUnitPropertyID id, AudioUnitPropertyListenerProc proc)
{
    return guarded(self,
                   [&](PlugInRecord& r) { return r.audioUnit->RemovePropertyListener(id, proc, true, nullptr); });
}

OSStatus methodRemovePropertyListenerWithUserData(void* self, AudioUnitPropertyID id,
                                                  AudioUnitPropertyListenerProc proc, void* refCon)
{
    return guarded(self,
                   [&](PlugInRecord& r) { return r.audioUnit->RemovePropertyListener(id, proc, false, refCon); });
}

OSStatus methodRender(void* self, AudioUnitRenderActionFlags* ioActionFlags, const AudioTimeStamp* timeStamp,
                      UInt32 outputBusNumber, UInt32 frames, AudioBufferList* ioData)
{
    return guarded(self, [&](PlugInRecord& r) {
        return r.audioUnit->DoRender(ioActionFlags, timeStamp, outputBusNumber, frames, ioData);
    });
}

OSStatus methodMIDIEvent(void* self, UInt32 status, UInt32 data1, UInt32 data2, UInt32 offsetSampleFrame)
{
    return guardedMIDI(self, [&](PlugInRecord& r) { return r.midi->MIDIEvent(status, data1, data2, offsetSampleFrame); });
}

OSStatus methodSysEx(void* self, const UInt8* data, UInt32 length)
{
    return guardedMIDI(self, [&](PlugInRecord& r) { return r.midi->SysEx(data, length); });
}

OSStatus methodPrepareInstrument(void* self, MusicDeviceInstrumentID instrument)
{
    return guardedMIDI(self, [&](PlugInRecord& r) { return r.midi->PrepareInstrument(instrument); });
}

OSStatus methodReleaseInstrument(void* self, MusicDeviceInstrumentID instrument)
{
    return guardedMIDI(self, [&](PlugInRecord& r) { return r.midi->ReleaseInstrument(instrument); });
}

OSStatus methodStartNote(void* self, MusicDeviceInstrumentID instrument, MusicDeviceGroupID group,
                         NoteInstanceID* outNoteInstanceID, UInt32 offsetSampleFrame,
                         const MusicDeviceNoteParams* params)
{
    return guardedMIDI(self, [&](PlugInRecord& r) -> OSStatus {
        // The initialisation check comes first. A null `params` sent to an uninitialised unit
        // therefore reports kAudioUnitErr_Uninitialized, not kAudio_ParamError.
        if (!r.audioUnit->IsInitialized()) return kAudioUnitErr_Uninitialized;
        if (params == nullptr) return kAudio_ParamError;
        // `params` is dereferenced only after the null check above, and StartNote receives a
        // reference to it.
        return r.midi->StartNote(instrument, group, outNoteInstanceID, offsetSampleFrame, *params);
    });
}

OSStatus methodStopNote(void* self, MusicDeviceGroupID group, NoteInstanceID noteInstanceID, UInt32 offsetSampleFrame)
{
    return guardedMIDI(self, [&](PlugInRecord& r) { return r.midi->StopNote(group, noteInstanceID, offsetSampleFrame); });
}

// The kit's view-factory selector, answered from this library's registry so that a host
// finds the editor of a unit loaded from another library.
OSStatus methodViewFactory(void* self, const char* className, AUCocoaUIBase** outFactory)
{
    return guarded(self, [&](PlugInRecord& r) { return r.audioUnit->FindViewFactory(className, outFactory); });
}

template <typename Function>
AudioComponentMethod method(Function function) noexcept
{
    // Every method is stored under one generic pointer type. The caller must call it back with the
    // signature that goes with the selector it looked up.
    return reinterpret_cast<AudioComponentMethod>(function);
}

AudioComponentMethod lookupAudioUnit(SInt16 selector)
{
    // Unknown selectors return null, which the host reads as not supported and ComponentEntry's
    // CanDo reads as 0.
    switch (selector) {
    case kAudioUnitInitializeSelect: return method(&methodInitialize);
    case kAudioUnitUninitializeSelect: return method(&methodUninitialize);
    case kAudioUnitGetPropertyInfoSelect: return method(&methodGetPropertyInfo);
    case kAudioUnitGetPropertySelect: return method(&methodGetProperty);
    case kAudioUnitSetPropertySelect: return method(&methodSetProperty);
    case kAudioUnitGetParameterSelect: return method(&methodGetParameter);
    case kAudioUnitSetParameterSelect: return method(&methodSetParameter);
    case kAudioUnitResetSelect: return method(&methodReset);
    case kAudioUnitAddPropertyListenerSelect: return method(&methodAddPropertyListener);
    case kAudioUnitRemovePropertyListenerSelect: return method(&methodRemovePropertyListener);
    case kAudioUnitRemovePropertyListenerWithUserDataSelect: return method(&methodRemovePropertyListenerWithUserData);
    case kAudioUnitRenderSelect: return method(&methodRender);
    case kAudioUnitKitViewFactorySelect: return method(&methodViewFactory);
    default: return nullptr;
    }
}

AudioComponentMethod lookupMIDIEffect(SInt16 selector)
{
    // The lookups form a chain: music device, then MIDI effect, then audio unit. A music device
    // therefore answers every selector, while an Effect asked for kMusicDeviceMIDIEventSelect
    // falls through to lookupAudioUnit and gets null.
    switch (selector) {
    case kMusicDeviceMIDIEventSelect: return method(&methodMIDIEvent);
    case kMusicDeviceSysExSelect: return method(&methodSysEx);
    default: return lookupAudioUnit(selector);
    }
}

AudioComponentMethod lookupMusicDevice(SInt16 selector)
{
    switch (selector) {
    case kMusicDevicePrepareInstrumentSelect: return method(&methodPrepareInstrument);
    case kMusicDeviceReleaseInstrumentSelect: return method(&methodReleaseInstrument);
    case kMusicDeviceStartNoteSelect: return method(&methodStartNote);
    case kMusicDeviceStopNoteSelect: return method(&methodStopNote);
    default: return lookupMIDIEffect(selector);
    }
}

using LookupFunction = AudioComponentMethod (*)(SInt16);

LookupFunction lookupOf(UnitKind kind) noexcept
{
    switch (kind) {
    case UnitKind::MIDIEffect: return &lookupMIDIEffect;
    case UnitKind::MusicDevice: return &lookupMusicDevice;
    case UnitKind::Effect: break;
    }
    // UnitKind::Effect, and any value not listed above, gets the plain audio-unit table.
    return &lookupAudioUnit;
}

// Null when no memory can be had.
PlugInRecord* newRecord(const UnitClass& unitClass) noexcept
{
    try {
        // The unique_ptr frees the record if the storage allocation below throws. Only bad_alloc
        // is caught, and that case returns null.
        auto record = std::make_unique<PlugInRecord>();
        record->interface.Open = &recordOpen;
        record->interface.Close = &recordClose;
        record->interface.Lookup = lookupOf(unitClass.kind);
        record->unitClass = &unitClass;
        // The storage is only allocated here; the unit is constructed in it later, by openUnit.
        record->memory = ::operator new(unitClass.size, std::align_val_t(unitClass.alignment));
        // Ownership passes to the caller. closeUnit is the matching release, whichever way the
        // record came in.
        return record.release();
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

float floatArgument(std::intptr_t argument) noexcept
{
    // A float argument arrives as its 32-bit pattern in the low bits of the slot. For example,
    // 0x3F800000 becomes 1.0f; higher bits are dropped by the conversion to uint32_t.
    return std::bit_cast<float>(static_cast<std::uint32_t>(argument));
}

}  // namespace

// --- exceptions -------------------------------------------------------------------------------

void ThrowIfError(OSStatus error, const char* operation)
{
    // Carries both the status and the operation name in a CAXException. StatusOfCurrentException
    // later gets the status back from it.
    if (error != noErr) throw CAXException(error, operation);
}

OSStatus StatusOfCurrentException() noexcept
{
    try {
        // Must be called from inside a catch block: a bare `throw;` with no active exception calls
        // std::terminate.
        throw;
    } catch (const CAXException& exception) {
        return exception.mError;
    } catch (const std::bad_alloc&) {
        return kAudio_MemFullError;
    } catch (int value) {
        // A status thrown as a plain int or short is returned unchanged. Any other exception type
        // becomes -1.
        return value;
    } catch (short value) {
        return value;
    } catch (...) {
        return -1;
    }
}

// --- ComponentBase ----------------------------------------------------------------------------

ComponentBase::ComponentBase(AudioComponentInstance instance) : mComponentInstance(instance) {}

ComponentBase::~ComponentBase() = default;

void ComponentBase::PostConstructor() {}

void ComponentBase::PreDestructor() {}

OSStatus ComponentBase::Version()
{
    return 0;
}

AudioComponentDescription ComponentBase::GetComponentDescription() const noexcept
{
    // Returns a zero-filled description when the unit was built without an instance.
    return mComponentInstance != nullptr ? mComponentInstance->description : AudioComponentDescription{};
}

std::recursive_mutex& ComponentBase::InitializationMutex()
{
    // A function-local static is built once, on first use, and that start-up is thread-safe in
    // C++11 and later. All units in the library share this one mutex.
    static std::recursive_mutex mutex;
    return mutex;
}

OSStatus ComponentBase::ComponentEntryDispatch(ComponentParameters*)
{
    // By default every selector is refused; AUBase overrides this with its own switch.
    return badComponentSelector;
}

// --- the two ways in --------------------------------------------------------------------------

AudioComponentPlugInInterface* NewPlugInRecord(const UnitClass& unitClass)
{
    PlugInRecord* record = newRecord(unitClass);
    // The returned pointer is the record's own address, because the interface is its first member.
    // The host passes it back as `self`.
    return record != nullptr ? &record->interface : nullptr;
}

ComponentBase* UnitOfPlugInRecord(void* record) noexcept
{
    // Null both for a null record and for one whose Open has not succeeded.
    return record != nullptr ? recordOf(record)->unit : nullptr;
}

OSStatus ComponentEntry(const UnitClass& unitClass, ComponentParameters* params, void* storage)
{
    if (params == nullptr) return kAudio_ParamError;
    // An index at or past paramCount reads as 0. For example, with paramCount 2, argument(3) gives
    // 0, so a missing pointer argument arrives as null.
    const auto argument = [params](int k) { return k < params->paramCount ? params->params[k] : 0; };
    const SInt16 selector = params->what;

    if (selector == kComponentOpenSelect) {
        // On Open, `storage` is ignored. The instance comes from argument 0, and its storage
        // receives the new record.
        auto* instance = reinterpret_cast<AudioComponentInstance>(argument(0));
        if (instance == nullptr) return kAudio_ParamError;
        PlugInRecord* record = newRecord(unitClass);
        if (record == nullptr) return kAudio_MemFullError;
        const OSStatus result = openUnit(*record, instance);
        if (result != noErr) {
            // A failed Open frees both the storage and the record, so nothing is left in the
            // instance.
            closeUnit(record);
            return result;
        }
        // Set only after a successful open. Later calls then find the record through `storage`.
        instance->storage = record;
        return noErr;
    }
    if (selector == kComponentCanDoSelect) {
        const auto asked = static_cast<SInt16>(argument(0));
        // Every selector from kComponentVersionSelect to kComponentOpenSelect inclusive counts as
        // supported. The answer is a 1 or 0 count, not a status.
        const bool componentCall = asked >= kComponentVersionSelect && asked <= kComponentOpenSelect;
        return componentCall || lookupOf(unitClass.kind)(asked) != nullptr ? 1 : 0;
    }

    PlugInRecord* record = recordOf(storage);
    // Every selector below this point needs an opened unit in `storage`.
    if (record == nullptr || record->unit == nullptr) return kAudio_ParamError;
    if (selector == kComponentCloseSelect) {
        // The instance's storage is cleared before the record is freed, so it never points at
        // freed memory.
        if (auto* instance = reinterpret_cast<AudioComponentInstance>(argument(0))) instance->storage = nullptr;
        closeUnit(record);
        return noErr;
    }
    if (selector == kComponentVersionSelect) {
        // Runs through guarded so that an exception from Version becomes a status.
        return guarded(record, [](PlugInRecord& r) { return r.unit->Version(); });
    }

    const LookupFunction lookup = lookupOf(unitClass.kind);
    switch (selector) {
    case kMusicDeviceMIDIEventSelect:
        // Checked against this kind's lookup first, so an effect answers badComponentSelector for
        // the music selectors before any arguments are decoded.
        if (lookup(selector) == nullptr) return badComponentSelector;
        return methodMIDIEvent(record, static_cast<UInt32>(argument(0)), static_cast<UInt32>(argument(1)),
                               static_cast<UInt32>(argument(2)), static_cast<UInt32>(argument(3)));
    case kMusicDeviceSysExSelect:
        if (lookup(selector) == nullptr) return badComponentSelector;
        return methodSysEx(record, reinterpret_cast<const UInt8*>(argument(0)), static_cast<UInt32>(argument(1)));
    case kMusicDevicePrepareInstrumentSelect:
    case kMusicDeviceReleaseInstrumentSelect:
    case kMusicDeviceStartNoteSelect:
    case kMusicDeviceStopNoteSelect:
        if (lookup(selector) == nullptr) return badComponentSelector;
        if (selector == kMusicDevicePrepareInstrumentSelect) {
            return methodPrepareInstrument(record, static_cast<MusicDeviceInstrumentID>(argument(0)));
        }
        if (selector == kMusicDeviceReleaseInstrumentSelect) {
            return methodReleaseInstrument(record, static_cast<MusicDeviceInstrumentID>(argument(0)));
        }
        if (selector == kMusicDeviceStartNoteSelect) {
            // Integer arguments are narrowed with static_cast and pointer arguments are
            // reinterpreted. The parameters are read from slot 4; methodStartNote rejects a null
            // one.
            return methodStartNote(record, static_cast<MusicDeviceInstrumentID>(argument(0)),
                                   static_cast<MusicDeviceGroupID>(argument(1)),
                                   reinterpret_cast<NoteInstanceID*>(argument(2)), static_cast<UInt32>(argument(3)),
                                   reinterpret_cast<const MusicDeviceNoteParams*>(argument(4)));
        }
        return methodStopNote(record, static_cast<MusicDeviceGroupID>(argument(0)),
                              static_cast<NoteInstanceID>(argument(1)), static_cast<UInt32>(argument(2)));
    default: break;
    }
    // Every other selector, including the audio-unit ones, goes to the unit's virtual
    // ComponentEntryDispatch. For an AUBase, that is the switch at the end of this file.
    return guarded(record, [params](PlugInRecord& r) { return r.unit->ComponentEntryDispatch(params); });
}

// --- fast dispatch ----------------------------------------------------------------------------

namespace {

OSStatus fastGetParameter(void* storage, AudioUnitParameterID id, AudioUnitScope scope, AudioUnitElement element,
                          AudioUnitParameterValue* outValue)
{
    // The fast path carries the same guarded checks as the plug-in method, so an unopened record
    // still answers kAudio_ParamError.
    return methodGetParameter(storage, id, scope, element, outValue);
}

OSStatus fastSetParameter(void* storage, AudioUnitParameterID id, AudioUnitScope scope, AudioUnitElement element,
                          AudioUnitParameterValue value, UInt32 bufferOffsetInFrames)
{
    return methodSetParameter(storage, id, scope, element, value, bufferOffsetInFrames);
}

}  // namespace

AudioComponentMethod ComponentFastDispatchFunction(SInt16 selector) noexcept
{
    // This table ignores the unit's kind. The MIDI and note functions depend on guardedMIDI to
    // refuse units that are not AUMIDIBase, and every other selector returns null.
    switch (selector) {
    case kAudioUnitGetParameterSelect: return method(&fastGetParameter);
    case kAudioUnitSetParameterSelect: return method(&fastSetParameter);
    case kAudioUnitRenderSelect: return method(&methodRender);
    case kMusicDeviceMIDIEventSelect: return method(&methodMIDIEvent);
    case kMusicDeviceStartNoteSelect: return method(&methodStartNote);
    case kMusicDeviceStopNoteSelect: return method(&methodStopNote);
    default: return nullptr;
    }
}

// --- AUBase's share of the entry ----------------------------------------------------------------

OSStatus AUBase::ComponentEntryDispatch(ComponentParameters* params)
{
    const auto argument = [params](int k) { return k < params->paramCount ? params->params[k] : 0; };
    // These three values are only meaningful for the property, parameter and listener selectors.
    // Reset, Render and ViewFactory read their own slots from 0 onward, and the listener selectors
    // read the procedure and refCon from slots 1 and 2.
    const auto id = static_cast<UInt32>(argument(0));
    const auto scope = static_cast<AudioUnitScope>(argument(1));
    const auto element = static_cast<AudioUnitElement>(argument(2));
    switch (params->what) {
    case kAudioUnitInitializeSelect: return DoInitialize();
    case kAudioUnitUninitializeSelect: DoCleanup(); return noErr;
    case kAudioUnitGetPropertyInfoSelect:
        return DispatchGetPropertyInfo(id, scope, element, reinterpret_cast<UInt32*>(argument(3)),
                                       reinterpret_cast<Boolean*>(argument(4)));
    case kAudioUnitGetPropertySelect:
        return DispatchGetProperty(id, scope, element, reinterpret_cast<void*>(argument(3)),
                                   reinterpret_cast<UInt32*>(argument(4)));
    case kAudioUnitSetPropertySelect:
        return DispatchSetProperty(id, scope, element, reinterpret_cast<const void*>(argument(3)),
                                   static_cast<UInt32>(argument(4)));
    case kAudioUnitGetParameterSelect:
        return DispatchGetParameter(id, scope, element, reinterpret_cast<AudioUnitParameterValue*>(argument(3)));
    case kAudioUnitSetParameterSelect:
        // The value comes through floatArgument because the slot holds the float's bit pattern,
        // not a converted integer.
        return DispatchSetParameter(id, scope, element, floatArgument(argument(3)), static_cast<UInt32>(argument(4)));
    case kAudioUnitResetSelect: return DoReset(static_cast<AudioUnitScope>(argument(0)), static_cast<AudioUnitElement>(argument(1)));
    case kAudioUnitAddPropertyListenerSelect:
        return AddPropertyListener(id, reinterpret_cast<AudioUnitPropertyListenerProc>(argument(1)),
                                   reinterpret_cast<void*>(argument(2)));
    case kAudioUnitRemovePropertyListenerSelect:
        return RemovePropertyListener(id, reinterpret_cast<AudioUnitPropertyListenerProc>(argument(1)), true, nullptr);
    case kAudioUnitRemovePropertyListenerWithUserDataSelect:
        return RemovePropertyListener(id, reinterpret_cast<AudioUnitPropertyListenerProc>(argument(1)), false,
                                      reinterpret_cast<void*>(argument(2)));
    case kAudioUnitRenderSelect:
        return DoRender(reinterpret_cast<AudioUnitRenderActionFlags*>(argument(0)),
                        reinterpret_cast<const AudioTimeStamp*>(argument(1)), static_cast<UInt32>(argument(2)),
                        static_cast<UInt32>(argument(3)), reinterpret_cast<AudioBufferList*>(argument(4)));
    case kAudioUnitKitViewFactorySelect:
        return FindViewFactory(reinterpret_cast<const char*>(argument(0)), reinterpret_cast<AUCocoaUIBase**>(argument(1)));
    // Unknown selectors are refused here as well, matching the base class's default.
    default: return badComponentSelector;
    }
}

}  // namespace gs::auk
