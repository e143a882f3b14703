#pragma once
// GS_AU_EngineLink: what the two Audio Unit faces of the product (the effect GlimmersetAU and
// the music device GlimmersetMD) share: the engine they wrap, the state transfer of private
// property 100006, the creation time of the project-load rule, and every operation that
// depends only on those and on the unit's kit base. Each face derives from its kit base
// first and from this second, and routes its overrides here.
//
// Private properties (the editor bridge's way to the engine of the same process): 100000 the
// engine's address, 100001 all parameter records, 100002 the module records, 100003 the value
// name of an indexed parameter, 100004 the plug-in description, 100005 (listened to, never
// answered), 100006 the state blob, 100007 the process id, 200000 + i the value of parameter
// i, 300000 + i a copy of its record. Info and set answer in every scope, get in the global
// scope only.
//
// THREADS: construction, destruction, properties, parameter descriptions and state on the
// host's main thread; parameter values on any host thread; notifications on whatever thread
// the engine raises them. The link takes no locks.

#include "platform/au/AUBase.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

class GS_AudioMan;
struct GS_parameter;

// The notification function a face registers with its engine (GS_HostCallback).
using GS_AU_HostCallback = void (*)(std::int32_t kind, std::int32_t value, void* userData);

// What a new face is made from. The default is the product's engine; tests give others to
// reach layouts the product never has (a side chain, a mono bus).
struct GS_AU_Construction {
    // Makes the engine for the plug-in id (the component's subtype); null: the product's.
    GS_AudioMan* (*makeEngine)(std::uint32_t pluginID) = nullptr;
};

// The texts that differ between the two faces.
struct GS_AU_FaceTexts {
    const char* parameterAfterDestruction;  // "ALERT: AU MF revceives parameter change after AU is destroyed"
};

class GS_AU_EngineLink {
public:
    // Private property numbers.
    static constexpr gs::auk::AudioUnitPropertyID kEngineAddress = 100000;
    static constexpr gs::auk::AudioUnitPropertyID kParameterRecords = 100001;
    static constexpr gs::auk::AudioUnitPropertyID kModuleRecords = 100002;
    static constexpr gs::auk::AudioUnitPropertyID kValueName = 100003;
    static constexpr gs::auk::AudioUnitPropertyID kProcessDescription = 100004;
    static constexpr gs::auk::AudioUnitPropertyID kEditorNotice = 100005;
    static constexpr gs::auk::AudioUnitPropertyID kStateTransfer = 100006;
    static constexpr gs::auk::AudioUnitPropertyID kProcessID = 100007;
    static constexpr gs::auk::AudioUnitPropertyID kParameterValueBase = 200000;
    static constexpr gs::auk::AudioUnitPropertyID kParameterRecordBase = 300000;
    static constexpr std::uint32_t kPrivateParameterRange = 100000;
    // Host parameter ids from here on address the internal order.
    static constexpr gs::auk::AudioUnitParameterID kInternalParameterBase = 10000;
    // The bundle identifier under which the library declares its bundle.
    static constexpr const char* kBundleIdentifier = "com.nolt.Quorivane";
    static constexpr const char* kCocoaViewFactory = "GS_Quorivane_Coco2ViewFactory";

    // [main thread]
    GS_AU_EngineLink(gs::auk::AUBase& unit, const GS_AU_FaceTexts& texts) noexcept : unit_(unit), texts_(texts) {}
    ~GS_AU_EngineLink();
    GS_AU_EngineLink(const GS_AU_EngineLink&) = delete;
    GS_AU_EngineLink& operator=(const GS_AU_EngineLink&) = delete;

    // --- life [main thread] ------------------------------------------------------------------
    // Creates the engine for the component's subtype, registers `callback` with the unit as
    // user data, names the host (the process name) and the interface, clears the state
    // transfer, engages the engine and stores every published parameter's value in the
    // global element (-10877 raised without one). Registers the editor's view factory first.
    // Throws what the engine throws.
    void createEngine(const GS_AU_Construction& construction, const char* pluginAPI, GS_AU_HostCallback callback,
                      void* userData);
    // The last instance of the plug-in id stores the MIDI settings; the engine is shut down
    // and deleted, and `engine` is null from the first step on.
    void destroyEngine();
    // The five sample-rate fields of the process record from `rate`.
    void setSampleRate(double rate);
    // Whether a restore now is a project load (within 1.5 s of creationTime); a project load
    // also sets the description's `stored`.
    bool takeProjectLoad();

    // --- properties [main thread] ------------------------------------------------------------
    static bool isPrivateProperty(gs::auk::AudioUnitPropertyID id) noexcept;
    // The private properties and the standard ones both faces answer alike (18, 31, 35, 37);
    // nothing for any other id.
    std::optional<gs::auk::OSStatus> propertyInfo(gs::auk::AudioUnitPropertyID id, gs::auk::AudioUnitScope scope,
                                                  gs::auk::AudioUnitElement element, gs::auk::UInt32& outDataSize,
                                                  bool& outWritable);
    // `outData` holds at least the size propertyInfo reported (the kit's dispatch sees to it).
    std::optional<gs::auk::OSStatus> getProperty(gs::auk::AudioUnitPropertyID id, gs::auk::AudioUnitScope scope,
                                                 gs::auk::AudioUnitElement element, void* outData);
    std::optional<gs::auk::OSStatus> setProperty(gs::auk::AudioUnitPropertyID id, gs::auk::AudioUnitScope scope,
                                                 gs::auk::AudioUnitElement element, const void* inData,
                                                 gs::auk::UInt32 inDataSize);

    // --- parameters --------------------------------------------------------------------------
    // [main thread]
    gs::auk::OSStatus getParameterList(gs::auk::AudioUnitScope scope, gs::auk::AudioUnitParameterID* outList,
                                       gs::auk::UInt32& outCount);
    // [any host thread]
    gs::auk::OSStatus getParameter(gs::auk::AudioUnitParameterID id, gs::auk::AudioUnitScope scope,
                                   gs::auk::AudioUnitElement element, gs::auk::AudioUnitParameterValue& outValue);
    gs::auk::OSStatus setParameter(gs::auk::AudioUnitParameterID id, gs::auk::AudioUnitScope scope,
                                   gs::auk::AudioUnitElement element, gs::auk::AudioUnitParameterValue value,
                                   gs::auk::UInt32 bufferOffsetInFrames);
    // [main thread]
    gs::auk::OSStatus getParameterValueStrings(gs::auk::AudioUnitScope scope, gs::auk::AudioUnitParameterID id,
                                               gs::auk::CFArrayRef* outStrings);
    // The record a host parameter id names (below 10000 published, from 10000 on internal),
    // or null after the engine's log line. [any host thread]
    GS_parameter* hostParameter(gs::auk::AudioUnitParameterID id);
    // `latencySamples` over output element 0's sample rate; -10877 raised without the element.
    // [main thread]
    double latencySeconds();
    // What a parameter description takes from its record alike in both faces: the name (the
    // long name, cut to the field), the clump (module + 1) and the range. [main thread]
    static void describeParameterRange(const GS_parameter& record, gs::auk::AudioUnitParameterInfo& outInfo);
    // The long name (cut to its field) as a CFString the host releases, with the flags that say
    // so; none when it cannot be made. [main thread]
    static void giveParameterCFName(const GS_parameter& record, gs::auk::AudioUnitParameterInfo& outInfo);

    // --- fixed answers both faces give [main thread] ----------------------------------------
    static constexpr double kTailSeconds = 4.0;
    // The engine's version number.
    gs::auk::OSStatus engineVersion() const;
    // The editor's view component ('auvw', 'nlQV', 'NOfX'); nothing for a null pointer.
    static void editorViewDescription(gs::auk::AudioComponentDescription* outDescription) noexcept;

    // --- notifications, presets, state -------------------------------------------------------
    // Kinds 1 (parameter), 2 (preset name) and 3 (latency); others are ignored.
    // [the engine's thread]
    void hostNotification(std::int32_t kind, std::int32_t value);
    // Offers {-1, name} as the present preset (announcing 36 when taken), then announces 28.
    // [main thread; a MIDI program change on the MIDI thread]
    void setPresentPreset(gs::auk::CFStringRef name);
    // The kit's class-info dictionary plus "GS_STATE" with the engine's blob (save flag 1),
    // when it has one. [main thread]
    gs::auk::OSStatus saveState(gs::auk::CFPropertyListRef* outData);
    // The class-info dictionary when it is one and names this component (type, subtype and
    // manufacturer as SInt32, no "part"); else null after a log line. [main thread]
    gs::auk::CFDictionaryRef acceptedClassInfo(gs::auk::CFPropertyListRef plist);
    // "render-quality", "cpu-load" and "element-name" of an accepted dictionary. [main thread]
    void restoreUnitEntries(gs::auk::CFDictionaryRef classInfo);

    // --- the fields --------------------------------------------------------------------------
    std::unique_ptr<GS_AudioMan> engine;  // null once destruction began
    // Private property 100006: the blob of the last size query, kept as our own copy until
    // its fetch, so that a serialisation in between (a host saving its project) cannot move
    // it.
    char* stateTransferData = nullptr;
    std::int32_t stateTransferSize = 0;
    std::int32_t stateTransferPending = 0;
    double creationTime = 0.0;  // absolute time of construction, seconds

private:
    // Serialises into the transfer copy unless a size query is pending.
    void prepareStateTransfer();
    gs::auk::OSStatus valueNameProperty(void* data);

    gs::auk::AUBase& unit_;
    GS_AU_FaceTexts texts_;
    std::vector<char> stateTransferCopy_;
};

// Releases a Core Foundation object; a null one is logged with the caller's source file and
// line instead. [any thread]
void guardedCFRelease(gs::plat::CFTypeRef object, const char* file, int line);
