#pragma once
// The root of every unit object, the status exception the kit and the units throw, and the
// two ways a unit class is reached from outside: the plug-in record of a factory and the
// Component Manager entry.
//
// A unit is built under the process-wide initialisation lock and then given its
// post-constructor; it is torn down by its pre-destructor and its destructor. Every host call
// that reaches a unit through the record or the entry is guarded: a CAXException answers its
// status, running out of memory -108, a thrown integer (OSStatus or short) its value, and
// anything else -1.
//
// THREADS: construction, destruction and the entry's open and close on the host's main
// thread; the rest as each call (AUBase.h).

#include "platform/au/AUComponent.h"

#include <cstddef>
#include <mutex>

namespace gs::auk {

// A host status raised inside a unit or the kit.
class CAXException {
public:
    explicit CAXException(OSStatus error, const char* operation = "") noexcept : mError(error), mOperation(operation) {}
    OSStatus mError;
    const char* mOperation;
};

// Raises CAXException(error) when error is not noErr.
void ThrowIfError(OSStatus error, const char* operation);

// The status of the exception being handled; call only inside a catch block.
// [any thread; allocates nothing]
OSStatus StatusOfCurrentException() noexcept;

class ComponentBase {
public:
    // [main thread]
    explicit ComponentBase(AudioComponentInstance instance);
    virtual ~ComponentBase();
    ComponentBase(const ComponentBase&) = delete;
    ComponentBase& operator=(const ComponentBase&) = delete;

    // Runs right after construction, still under the initialisation lock. [main thread]
    virtual void PostConstructor();
    // Runs right before destruction. [main thread]
    virtual void PreDestructor();
    // The component's version (Component Manager version selector). [main thread]
    virtual OSStatus Version();

    // The host's handle of this instance (null for a unit made without one). [any thread]
    AudioComponentInstance GetComponentInstance() const noexcept { return mComponentInstance; }
    // The description of the component the instance was made from; zeros without an
    // instance. [any thread]
    AudioComponentDescription GetComponentDescription() const noexcept;

    // The lock under which every unit of the process is constructed. [main thread]
    static std::recursive_mutex& InitializationMutex();

    // What the Component Manager entry does with a selector the unit class does not route
    // itself (AUBase answers the Audio Unit selectors). [the selector's thread]
    virtual OSStatus ComponentEntryDispatch(ComponentParameters* params);

private:
    AudioComponentInstance mComponentInstance;
};

// How a unit class is made: its kind (which selectors its record and entry offer), its
// size and alignment, and a function that constructs it in `memory`.
enum class UnitKind { Effect, MIDIEffect, MusicDevice };

struct UnitClass {
    UnitKind kind;
    std::size_t size;
    std::size_t alignment;
    ComponentBase* (*construct)(void* memory, AudioComponentInstance instance);
};

// A new plug-in record for one instance of the class (the factory's answer); null when no
// memory can be had. Close frees it. [main thread]
AudioComponentPlugInInterface* NewPlugInRecord(const UnitClass& unitClass);

// The unit of a plug-in record, or null before Open succeeded. [any thread]
ComponentBase* UnitOfPlugInRecord(void* record) noexcept;

// The Component Manager entry of a unit class: open makes the unit (under the
// initialisation lock, then its post-constructor) and keeps it in the instance's storage;
// close destroys it; a missing unit answers kAudio_ParamError; 257 and 258 go to the MIDI
// base of a MIDI effect or music device, 259 to 262 to the music device's note and
// instrument calls; everything else to the unit's ComponentEntryDispatch.
// [the selector's thread]
OSStatus ComponentEntry(const UnitClass& unitClass, ComponentParameters* params, void* storage);

// The fast-dispatch function of a selector (6, 7, 14, 257, 261, 262), called with the storage
// that the entry keeps in the instance (or with a plug-in record); null for other
// selectors. Units hand them out through property 5. [any thread]
AudioComponentMethod ComponentFastDispatchFunction(SInt16 selector) noexcept;

}  // namespace gs::auk
