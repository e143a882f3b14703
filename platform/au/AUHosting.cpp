/*
 * Keeps the process's component registry, makes and disposes instances, forwards the unit calls to
 * an instance's way in, and keeps the registry of editor view factories. Components are held in
 * registration order behind one mutex and never freed. Each instance made here is recorded with
 * its component, so that dispose accepts only those and InstanceGetComponent can answer. A unit
 * call either calls the method the plug-in record's Lookup gives for the selector, or packs its
 * arguments into a Component Manager parameter block for the entry. A view factory is asked of the
 * unit first, then of this process's name-keyed map.
 */
#include "platform/au/AUHosting.h"

#include <bit>
#include <cstdint>
#include <iterator>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <vector>

namespace gs::auk {

// The registry's record of one component; the public register calls set exactly one of factory or
// entry, the other stays null.
struct OpaqueAudioComponent {
    AudioComponentDescription description;
    std::string name;
    UInt32 version;
    AudioComponentFactoryFunction factory;
    ComponentEntryFunction entry;
};

namespace {

// --- unit calls through the instance's way in ---------------------------------------------------

template <typename T>
std::intptr_t argument(T value) noexcept
{
    // Widens one argument to a pointer-sized slot of the parameter block. A pointer keeps its
    // address and other integers convert by value.
    if constexpr (std::is_pointer_v<T>) {
        return reinterpret_cast<std::intptr_t>(value);
    } else if constexpr (std::is_same_v<T, float>) {
        // A float keeps its bit pattern instead of being converted: 0.5f goes in as 0x3F000000,
        // where a value conversion would give 0.
        return static_cast<std::intptr_t>(std::bit_cast<std::uint32_t>(value));
    } else {
        return static_cast<std::intptr_t>(value);
    }
}

// Calls the method of `selector`: through the plug-in record as `Proc`, or through the entry
// with the arguments in the entry's parameter block.
template <typename Proc, typename... Args>
OSStatus callUnit(AudioUnit unit, SInt16 selector, Args... arguments) noexcept
{
    if (unit == nullptr) return kAudio_ParamError;
    // The plug-in path looks up the selector on every call and calls the method with the record as
    // its first argument, so `Proc` must match the selector's method signature.
    if (unit->plugIn != nullptr) {
        const AudioComponentMethod method = unit->plugIn->Lookup(selector);
        if (method == nullptr) return badComponentSelector;
        return reinterpret_cast<Proc>(method)(unit->plugIn, arguments...);
    }
    // The entry path needs both the entry and the instance's storage, which is handed to the entry
    // with the block.
    if (unit->entry == nullptr || unit->storage == nullptr) return kAudio_ParamError;
    // Refuses at compile time a call with more arguments than the block has slots.
    static_assert(sizeof...(Args) <= std::size(ComponentParameters{}.params));
    ComponentParameters params{};
    params.what = selector;
    params.paramCount = static_cast<UInt8>(sizeof...(Args));
    // The comma fold fills the slots in argument order: AudioUnitSetParameter puts id, scope,
    // element, the value's bits and the offset into params[0] to params[4], with paramCount 5.
    std::size_t k = 0;
    ((params.params[k++] = argument(arguments)), ...);
    return unit->entry(&params, unit->storage);
}

// --- the component registry ---------------------------------------------------------------------

struct Components {
    // One mutex guards both the registered components and the instance map.
    std::mutex mutex;
    // Held through unique_ptr so that a component pointer handed out stays valid when the vector
    // grows.
    std::vector<std::unique_ptr<OpaqueAudioComponent>> registered;  // in registration order
    std::unordered_map<AudioComponentInstance, AudioComponent> instances;  // made here
};

Components& components()
{
    static Components* const shared = new Components;  // lives past every static destructor
    return *shared;
}

// A zero field is a wildcard only in `wanted`: wanted {type T, 0, 0} matches every component of
// type T, while a registered zero field matches only a wanted zero or wildcard. Only type, subtype
// and manufacturer are compared.
bool matches(const AudioComponentDescription& wanted, const AudioComponentDescription& have) noexcept
{
    return (wanted.componentType == 0 || wanted.componentType == have.componentType) &&
           (wanted.componentSubType == 0 || wanted.componentSubType == have.componentSubType) &&
           (wanted.componentManufacturer == 0 || wanted.componentManufacturer == have.componentManufacturer);
}

// Exact comparison of the same three fields, used only to spot repeat registrations.
bool sameDescription(const AudioComponentDescription& a, const AudioComponentDescription& b) noexcept
{
    return a.componentType == b.componentType && a.componentSubType == b.componentSubType &&
           a.componentManufacturer == b.componentManufacturer;
}

// A repeat needs the same description and the same factory and entry pointers; the first
// registration's name and version stay. The same description with another way in becomes a second
// component, which FindNext reaches after the first.
AudioComponent registerComponent(const AudioComponentDescription* description, const char* name, UInt32 version,
                                 AudioComponentFactoryFunction factory, ComponentEntryFunction entry)
{
    if (description == nullptr || (factory == nullptr && entry == nullptr)) return nullptr;
    Components& all = components();
    const std::lock_guard<std::mutex> lock(all.mutex);
    for (const auto& component : all.registered) {
        if (sameDescription(component->description, *description) && component->factory == factory &&
            component->entry == entry) {
            return component.get();
        }
    }
    // A null name is kept as an empty string, so CopyName always has text to copy.
    all.registered.push_back(std::make_unique<OpaqueAudioComponent>(
        OpaqueAudioComponent{*description, name != nullptr ? name : "", version, factory, entry}));
    return all.registered.back().get();
}

// --- the kit's own host services -----------------------------------------------------------------

OSStatus kitParameterSet(void*, AUParameterListenerRef sendingListener, void* sendingObject,
                         const AudioUnitParameter* parameter, AudioUnitParameterValue value, UInt32 bufferOffsetInFrames)
{
    // Listeners are told only when the unit accepted the value; they then read the value back from
    // the unit.
    const OSStatus result = AudioUnitSetParameter(parameter->mAudioUnit, parameter->mParameterID, parameter->mScope,
                                                  parameter->mElement, value, bufferOffsetInFrames);
    if (result != noErr) return result;
    return AUParameterListenerNotify(sendingListener, sendingObject, parameter);
}

// One table shared by every instance made here and answered by AUHostServices.
const AudioComponentHostServices kKitServices{&kitParameterSet};

// --- view factories -------------------------------------------------------------------------------

struct ViewFactories {
    std::mutex mutex;
    // The transparent comparator lets AUViewFactoryFind look up a string_view without building a
    // std::string.
    std::map<std::string, AUCocoaUIBase*, std::less<>> byClass;
};

ViewFactories& viewFactories()
{
    static ViewFactories* const shared = new ViewFactories;
    return *shared;
}

}  // namespace

// --- components and instances -----------------------------------------------------------------------

AudioComponent AudioComponentRegister(const AudioComponentDescription* description, const char* name, UInt32 version,
                                      AudioComponentFactoryFunction factory)
{
    // Refusing a null factory here keeps a component from having no way in or both.
    return factory != nullptr ? registerComponent(description, name, version, factory, nullptr) : nullptr;
}

AudioComponent AudioComponentRegisterEntry(const AudioComponentDescription* description, const char* name,
                                           UInt32 version, ComponentEntryFunction entry)
{
    return entry != nullptr ? registerComponent(description, name, version, nullptr, entry) : nullptr;
}

AudioComponent AudioComponentFindNext(AudioComponent after, const AudioComponentDescription* description)
{
    if (description == nullptr) return nullptr;
    Components& all = components();
    const std::lock_guard<std::mutex> lock(all.mutex);
    // Walks the list without matching until `after` has been passed; an `after` that is not
    // registered is never passed, so the answer is null. With A, B, C registered and a description
    // matching all, after A answers B, after C answers null.
    bool passed = after == nullptr;
    for (const auto& component : all.registered) {
        if (!passed) {
            passed = component.get() == after;
            continue;
        }
        if (matches(*description, component->description)) return component.get();
    }
    return nullptr;
}

OSStatus AudioComponentGetDescription(AudioComponent component, AudioComponentDescription* outDescription)
{
    if (component == nullptr || outDescription == nullptr) return kAudio_ParamError;
    *outDescription = component->description;
    return noErr;
}

OSStatus AudioComponentGetVersion(AudioComponent component, UInt32* outVersion)
{
    if (component == nullptr || outVersion == nullptr) return kAudio_ParamError;
    *outVersion = component->version;
    return noErr;
}

OSStatus AudioComponentCopyName(AudioComponent component, CFStringRef* outName)
{
    if (component == nullptr || outName == nullptr) return kAudio_ParamError;
    *outName = gs::plat::CFStringCreateWithCString(component->name.c_str(), gs::plat::kCFStringEncodingUTF8);
    return *outName != nullptr ? noErr : kAudio_MemFullError;
}

OSStatus AudioComponentInstanceNew(AudioComponent component, AudioComponentInstance* outInstance)
{
    if (outInstance == nullptr) return kAudio_ParamError;
    *outInstance = nullptr;
    if (component == nullptr) return kAudio_ParamError;
    // Held by unique_ptr so any failed open frees the instance.
    auto instance = std::make_unique<OpaqueAudioComponentInstance>();
    instance->description = component->description;
    // Description and services are set before the open, so the unit can use them while it opens.
    instance->services = &kKitServices;
    OSStatus status = kAudio_ParamError;
    if (component->factory != nullptr) {
        // A null record counts as a memory failure; a record whose open fails is closed again
        // before returning.
        AudioComponentPlugInInterface* record = component->factory(&component->description);
        if (record == nullptr) return kAudio_MemFullError;
        status = record->Open(record, instance.get());
        if (status != noErr) {
            record->Close(record);
            return status;
        }
        instance->plugIn = record;
    } else {
        // The entry is opened with the instance as its only argument and null storage; a failed
        // open leaves nothing to close.
        ComponentParameters params{};
        params.what = kComponentOpenSelect;
        params.paramCount = 1;
        params.params[0] = reinterpret_cast<std::intptr_t>(instance.get());
        status = component->entry(&params, nullptr);
        if (status != noErr) return status;
        instance->entry = component->entry;
    }
    // The lock is taken only after the open, so the unit's open runs without holding the registry
    // mutex.
    Components& all = components();
    const std::lock_guard<std::mutex> lock(all.mutex);
    all.instances.emplace(instance.get(), component);
    *outInstance = instance.release();
    return noErr;
}

OSStatus AudioComponentInstanceDispose(AudioComponentInstance instance)
{
    if (instance == nullptr) return kAudio_ParamError;
    {
        Components& all = components();
        const std::lock_guard<std::mutex> lock(all.mutex);
        // Erasing under the lock first makes a second dispose of the same pointer, or of an
        // instance made elsewhere, answer kAudio_ParamError instead of freeing it again.
        if (all.instances.erase(instance) == 0) return kAudio_ParamError;
    }
    // Takes ownership now, so the instance is freed on return, after the unit has been closed.
    const std::unique_ptr<OpaqueAudioComponentInstance> owned(instance);
    // Listener registrations are dropped before the unit is closed.
    AUListenersForgetUnit(instance);
    if (instance->plugIn != nullptr) {
        instance->plugIn->Close(instance->plugIn);
    } else {
        ComponentParameters params{};
        params.what = kComponentCloseSelect;
        params.paramCount = 1;
        params.params[0] = reinterpret_cast<std::intptr_t>(instance);
        // The close's status is not checked; once the instance was found, dispose answers noErr.
        instance->entry(&params, instance->storage);
    }
    return noErr;
}

AudioComponent AudioComponentInstanceGetComponent(AudioComponentInstance instance)
{
    // Answers null for an instance that was not made here, including null.
    Components& all = components();
    const std::lock_guard<std::mutex> lock(all.mutex);
    const auto found = all.instances.find(instance);
    return found != all.instances.end() ? found->second : nullptr;
}

const AudioComponentHostServices* AUHostServices() noexcept
{
    return &kKitServices;
}

// --- unit calls ----------------------------------------------------------------------------------------

OSStatus AudioUnitInitialize(AudioUnit unit)
{
    // Each unit call below only picks the method type and selector; checking and packing are in
    // callUnit.
    return callUnit<AudioUnitInitializeProc>(unit, kAudioUnitInitializeSelect);
}

OSStatus AudioUnitUninitialize(AudioUnit unit)
{
    return callUnit<AudioUnitUninitializeProc>(unit, kAudioUnitUninitializeSelect);
}

OSStatus AudioUnitGetPropertyInfo(AudioUnit unit, AudioUnitPropertyID id, AudioUnitScope scope,
                                  AudioUnitElement element, UInt32* outDataSize, Boolean* outWritable)
{
    return callUnit<AudioUnitGetPropertyInfoProc>(unit, kAudioUnitGetPropertyInfoSelect, id, scope, element,
                                                  outDataSize, outWritable);
}

OSStatus AudioUnitGetProperty(AudioUnit unit, AudioUnitPropertyID id, AudioUnitScope scope, AudioUnitElement element,
                              void* outData, UInt32* ioDataSize)
{
    return callUnit<AudioUnitGetPropertyProc>(unit, kAudioUnitGetPropertySelect, id, scope, element, outData,
                                              ioDataSize);
}

OSStatus AudioUnitSetProperty(AudioUnit unit, AudioUnitPropertyID id, AudioUnitScope scope, AudioUnitElement element,
                              const void* inData, UInt32 inDataSize)
{
    return callUnit<AudioUnitSetPropertyProc>(unit, kAudioUnitSetPropertySelect, id, scope, element, inData,
                                              inDataSize);
}

OSStatus AudioUnitGetParameter(AudioUnit unit, AudioUnitParameterID id, AudioUnitScope scope,
                               AudioUnitElement element, AudioUnitParameterValue* outValue)
{
    return callUnit<AudioUnitGetParameterProc>(unit, kAudioUnitGetParameterSelect, id, scope, element, outValue);
}

OSStatus AudioUnitSetParameter(AudioUnit unit, AudioUnitParameterID id, AudioUnitScope scope,
                               AudioUnitElement element, AudioUnitParameterValue value, UInt32 bufferOffsetInFrames)
{
    // On the entry path `value` travels as its float bits, see argument().
    return callUnit<AudioUnitSetParameterProc>(unit, kAudioUnitSetParameterSelect, id, scope, element, value,
                                               bufferOffsetInFrames);
}

OSStatus AudioUnitReset(AudioUnit unit, AudioUnitScope scope, AudioUnitElement element)
{
    return callUnit<AudioUnitResetProc>(unit, kAudioUnitResetSelect, scope, element);
}

OSStatus AudioUnitRender(AudioUnit unit, AudioUnitRenderActionFlags* ioActionFlags, const AudioTimeStamp* timeStamp,
                         UInt32 outputBusNumber, UInt32 frames, AudioBufferList* ioData)
{
    return callUnit<AudioUnitRenderProc>(unit, kAudioUnitRenderSelect, ioActionFlags, timeStamp, outputBusNumber,
                                         frames, ioData);
}

OSStatus MusicDeviceMIDIEvent(AudioUnit unit, UInt32 status, UInt32 data1, UInt32 data2, UInt32 offsetSampleFrame)
{
    return callUnit<MusicDeviceMIDIEventProc>(unit, kMusicDeviceMIDIEventSelect, status, data1, data2,
                                              offsetSampleFrame);
}

OSStatus MusicDeviceSysEx(AudioUnit unit, const UInt8* data, UInt32 length)
{
    return callUnit<MusicDeviceSysExProc>(unit, kMusicDeviceSysExSelect, data, length);
}

OSStatus AudioUnitAddPropertyListener(AudioUnit unit, AudioUnitPropertyID id, AudioUnitPropertyListenerProc proc,
                                      void* refCon)
{
    return callUnit<AudioUnitAddPropertyListenerProc>(unit, kAudioUnitAddPropertyListenerSelect, id, proc, refCon);
}

OSStatus AudioUnitRemovePropertyListenerWithUserData(AudioUnit unit, AudioUnitPropertyID id,
                                                     AudioUnitPropertyListenerProc proc, void* refCon)
{
    return callUnit<AudioUnitRemovePropertyListenerWithUserDataProc>(
        unit, kAudioUnitRemovePropertyListenerWithUserDataSelect, id, proc, refCon);
}

// --- editor view factories -------------------------------------------------------------------------

OSStatus AUViewFactoryRegister(const char* className, AUCocoaUIBase* factory)
{
    // An empty name is refused like a null one; a name already present gets the new factory.
    if (className == nullptr || *className == '\0' || factory == nullptr) return kAudio_ParamError;
    ViewFactories& all = viewFactories();
    const std::lock_guard<std::mutex> lock(all.mutex);
    all.byClass[className] = factory;
    return noErr;
}

AUCocoaUIBase* AUViewFactoryFind(const char* className)
{
    if (className == nullptr) return nullptr;
    ViewFactories& all = viewFactories();
    const std::lock_guard<std::mutex> lock(all.mutex);
    const auto found = all.byClass.find(std::string_view(className));
    return found != all.byClass.end() ? found->second : nullptr;
}

OSStatus AudioUnitGetViewFactory(AudioUnit unit, CFStringRef className, AUCocoaUIBase** outFactory)
{
    if (outFactory == nullptr) return kAudio_ParamError;
    *outFactory = nullptr;
    // Class names are short identifiers; a longer one names no class of ours.
    char name[256] = {};
    // A name that does not fit the buffer or does not convert makes CFStringGetCString fail and
    // answers kAudio_ParamError instead of being cut short.
    if (className == nullptr ||
        !gs::plat::CFStringGetCString(className, name, sizeof name, gs::plat::kCFStringEncodingUTF8)) {
        return kAudio_ParamError;
    }
    AUCocoaUIBase* found = nullptr;
    // Any failure of the unit's own answer, a missing selector or a null unit included, only means
    // not found there, so the search falls back to this process's registry.
    if (callUnit<AudioUnitViewFactoryProc>(unit, kAudioUnitKitViewFactorySelect, static_cast<const char*>(name),
                                           &found) != noErr) {
        found = nullptr;
    }
    if (found == nullptr) found = AUViewFactoryFind(name);
    *outFactory = found;
    // Neither the unit nor the registry knows the class.
    return found != nullptr ? noErr : kAudioUnitErr_InvalidProperty;
}

}  // namespace gs::auk
