// The engine side shared by both Audio Unit faces: life of the engine, private properties and
// the standard properties both answer alike, parameters, notifications, presets and state.

#include "GS_AudioUnit/GS_AU_EngineLink.h"
#include "GS_View/Host/GS_CocoaView.h"

#include "GlimmersetFrame/GS_AudioManager.h"
#include "GlimmersetFrame/GS_AudioObject.h"
#include "GlimmersetFrame/GS_HostNumbers.h"
#include "GlimmersetFrame/GS_HostSyncInfo.h"
#include "GlimmersetFrame/GS_Parameter.h"
#include "GlimmersetFrame/GS_STD.h"
#include "ObjectLibrary/Quorivane_AudioMan.h"
#include "platform/machine/ProcessName.h"

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>

using namespace gs::auk;
using gs::plat::CFRelease;

namespace {

// Size of the in/out buffer that valueNameProperty works in: an int32 parameter index at offset 0,
// a float value at offset 4 and the answer text from offset 8.
constexpr UInt32 kValueNamePropertySize = 40;
constexpr UInt32 kRecordSize = sizeof(GS_parameter);
constexpr UInt32 kModuleRecordSize = sizeof(GS_parameterModuleInfo);
constexpr UInt32 kDescriptionSize = sizeof(GS_ProcessDescription);
// The private properties copy records and the description byte for byte with these sizes, so any
// change to these structs changes what the editor bridge reads.
static_assert(kRecordSize == 224 && kModuleRecordSize == 68 && kDescriptionSize == 1240);

// The byte size of a complex parameter: the integer part of its maximum, 0 when that is not
// a usable size.
UInt32 complexSize(const GS_parameter& record)
{
    // propertyInfo and getProperty both use this size, so the reported size and the copied bytes
    // of a complex value always agree.
    const float size = record.maxValue;
    // A NaN maximum fails this test too, giving 0; a maximum of 16.7 gives 16, and 2.0e9 is capped
    // at 1000000000.
    if (!(size >= 1.0f)) return 0;
    return size >= 1.0e9f ? 1000000000u : static_cast<UInt32>(size);
}

// A float as an int32, truncated towards zero; NaN is 0 and the ends of the range stand for
// anything beyond them.
std::int32_t truncatedInt(float value)
{
    if (std::isnan(value)) return 0;
    // 2147483520 is the largest float below 2^31, so every float at or above it saturates; 3.9
    // gives 3 and -3.9 gives -3.
    if (value >= 2147483520.0f) return std::numeric_limits<std::int32_t>::max();
    if (value <= -2147483648.0f) return std::numeric_limits<std::int32_t>::min();
    return static_cast<std::int32_t>(value);
}

// A new string of at most `limit` bytes of `text`; bytes that are not UTF-8 become '?'.
gs::plat::CFStringRef makeBoundedString(const char* text, std::size_t limit)
{
    // strnlen stops at `limit`, so fixed fields without a terminator are read no further than
    // their end.
    std::string copy(text, strnlen(text, limit));
    // A null result means the bytes were not valid UTF-8; the retry replaces every byte from 0x80
    // up, including those of valid multibyte characters.
    if (gs::plat::CFStringRef string = gs::plat::CFStringCreateWithCString(copy.c_str(), gs::plat::kCFStringEncodingUTF8)) {
        return string;
    }
    for (char& c : copy) {
        if (static_cast<unsigned char>(c) >= 0x80) c = '?';
    }
    // Callers still check this result for null.
    return gs::plat::CFStringCreateWithCString(copy.c_str(), gs::plat::kCFStringEncodingUTF8);
}

// Declared once per process: the lookup of property 31 finds the library through it.
void declareBundle()
{
    // The identifier is the one getProperty uses to find the bundle for the Cocoa view property,
    // and the address given lies inside this library.
    gs::plat::CFBundleDeclareLoaded(GS_AU_EngineLink::kBundleIdentifier, reinterpret_cast<const void*>(&declareBundle));
}

}  // namespace

void guardedCFRelease(gs::plat::CFTypeRef object, const char* file, int line)
{
    if (object == nullptr) {
        // Only the file name after the last '/' is logged.
        const char* name = std::strrchr(file, '/');
        GS_STD::printf("nl_CF_Releaseing NULL in %s %d", name != nullptr ? name + 1 : file, line);
        return;
    }
    CFRelease(object);
}

// If destroyEngine was never called, the unique_ptr deletes the engine here without shutDown or
// storeMidiSettings.
GS_AU_EngineLink::~GS_AU_EngineLink() = default;

// --- life ------------------------------------------------------------------------------------

void GS_AU_EngineLink::createEngine(const GS_AU_Construction& construction, const char* pluginAPI,
                                    GS_AU_HostCallback callback, void* userData)
{
    // The bundle is declared before the engine exists, so the Cocoa view lookup can find it from
    // the first unit on.
    declareBundle();
    // The editor's view class that property 31 names is found from the first unit on.
    GS_Quorivane_Coco2ViewFactory::registerFactory();
    // The subtype is the plug-in id handed to the engine factory.
    const std::uint32_t pluginID = unit_.GetComponentDescription().componentSubType;
    // The construction hook lets tests supply another engine; without one the product's
    // Quorivane_AudioMan is made.
    engine.reset(construction.makeEngine != nullptr ? construction.makeEngine(pluginID)
                                                    : new Quorivane_AudioMan(pluginID));
    // Callback, host name and interface all reach the engine before engage is called.
    engine->setHostCallback(callback, userData);
    engine->setHostName(gs::plat::processName().c_str());
    engine->setPluginAPI(pluginAPI);
    // A cleared pending flag makes the first size query of property 100006 serialise afresh.
    stateTransferData = nullptr;
    stateTransferSize = 0;
    stateTransferPending = 0;
    engine->engage();

    AUElement* global = unit_.GlobalElement();
    // Kind 1 counts the published parameters; published index i is host parameter id i. Seeding
    // the kit's store keeps its listeners and the fallback in getParameter in step with the engine
    // from the start.
    const std::int32_t published = engine->getNumParametersOfKind(1);
    for (std::int32_t i = 0; i < published; ++i) {
        global->SetParameter(static_cast<AudioUnitParameterID>(i), engine->getParameterValue(i, true));
    }
}

void GS_AU_EngineLink::destroyEngine()
{
    // Moving the pointer out first leaves `engine` null while shutDown runs, so parameter calls
    // and notifications arriving meanwhile take their no-engine paths.
    std::unique_ptr<GS_AudioMan> closing = std::move(engine);
    // A second call finds nothing and returns.
    if (closing == nullptr) return;
    // A count of 1 means this is the last live instance.
    if (closing->getInstanceCount() == 1) closing->storeMidiSettings();
    closing->shutDown();
    closing.reset();
}

void GS_AU_EngineLink::setSampleRate(double rate)
{
    GS_HostSyncInfo* record = engine != nullptr ? engine->getHostSyncInfo() : nullptr;
    // Without an engine or sync record nothing changes.
    if (record == nullptr) return;
    // A refused rate leaves all five fields as they were.
    if (!gs::host::usableSampleRate(rate)) {
        GS_STD::printf("ALERT! GS_AU_EngineLink::setSampleRate refused the sample rate %f", rate);
        return;
    }
    // The exact double fields and the float fields are all set together; 44100 gives a period of
    // about 2.2676e-5 and an int of 44100, while 44100.7 gives an int of 44100.
    record->sampleRateExact = rate;
    record->samplePeriodExact = 1.0 / rate;
    record->sampleRate = static_cast<float>(rate);
    record->samplePeriod = 1.0f / static_cast<float>(rate);
    record->sampleRateInt = truncatedInt(static_cast<float>(rate));
}

bool GS_AU_EngineLink::takeProjectLoad()
{
    // The comparison uses >=, so a restore exactly at the limit is not a project load and sets
    // nothing.
    if (gs::plat::CFAbsoluteTimeGetCurrent() - creationTime >= GS_AudioMan::kProjectLoadSeconds) return false;
    // The answer is true even when no engine is left to mark.
    if (engine != nullptr) engine->getProcessDescription()->stored = true;
    return true;
}

// --- properties ------------------------------------------------------------------------------

bool GS_AU_EngineLink::isPrivateProperty(AudioUnitPropertyID id) noexcept
{
    // Two ranges: 100000 to 100007, and 200000 up to but not including 400000, which covers both
    // the value and record bases. For example, 250012 is the value of parameter 50012, 300005 is
    // the record of parameter 5, and 100008 or 400000 fall through to the standard properties.
    return (id >= kEngineAddress && id <= kProcessID) ||
           (id >= kParameterValueBase && id < kParameterRecordBase + kPrivateParameterRange);
}

void GS_AU_EngineLink::prepareStateTransfer()
{
    // While a size query is pending its copy is kept, so repeated info calls and the following get
    // see the same bytes.
    if (stateTransferPending == 1) return;
    std::int32_t size = 1000;
    // getStateInfo reports the blob's length through `size`.
    const char* blob = engine->getStateInfo(&size, 0, nullptr);
    // A null blob or negative length becomes an empty transfer.
    if (blob == nullptr || size < 0) size = 0;
    // The copy is the link's own, so later engine serialisations cannot change the bytes the
    // reported size describes.
    stateTransferCopy_.assign(blob, blob + size);
    stateTransferData = stateTransferCopy_.data();
    stateTransferSize = size;
    // Only a get of property 100006 clears this flag again.
    stateTransferPending = 1;
}

std::optional<OSStatus> GS_AU_EngineLink::propertyInfo(AudioUnitPropertyID id, AudioUnitScope scope,
                                                       AudioUnitElement element, UInt32& outDataSize, bool& outWritable)
{
    if (isPrivateProperty(id)) {
        // Without an engine every private id, even a well-formed one, is refused.
        if (engine == nullptr) return kAudioUnitErr_InvalidProperty;
        // Only the state transfer and parameter values are reported writable, which matches what
        // setProperty accepts.
        outWritable = false;
        switch (id) {
        case kEngineAddress:
        // getProperty writes the address as a uint64 and the pid as an int64, so both take 8 bytes
        // on any pointer width.
        case kProcessID: outDataSize = 8; return noErr;
        case kParameterRecords:
            // Kind 0 counts every parameter record; negative counts clamp to 0. For example, 10
            // records report 2240 bytes.
            outDataSize = static_cast<UInt32>(std::max(engine->getNumParametersOfKind(0), 0)) * kRecordSize;
            return noErr;
        case kModuleRecords:
            // For example, 3 modules report 204 bytes.
            outDataSize = static_cast<UInt32>(std::max(engine->getNumModules(), 0)) * kModuleRecordSize;
            return noErr;
        case kValueName: outDataSize = kValueNamePropertySize; return noErr;
        case kProcessDescription: outDataSize = kDescriptionSize; return noErr;
        // 100005 lies in the private range but is refused both here and in getProperty.
        case kEditorNotice: return kAudioUnitErr_InvalidProperty;
        case kStateTransfer:
            // This size query is what captures the blob that the next get returns.
            prepareStateTransfer();
            outDataSize = static_cast<UInt32>(stateTransferSize);
            outWritable = true;
            return noErr;
        default: break;
        }
        // For example, 200007 gives value index 7 and 300007 gives record index 7, both in
        // internal order; an index with no record is refused.
        const bool value = id < kParameterRecordBase;
        const auto index = static_cast<std::int32_t>(id - (value ? kParameterValueBase : kParameterRecordBase));
        const GS_parameter* record = engine->getParamInfo(index, false);
        if (record == nullptr) return kAudioUnitErr_InvalidProperty;
        if (!value) {
            outDataSize = kRecordSize;
            return noErr;
        }
        // A complex value's size comes from its maximum (0 when that is unusable); every other
        // kind is one float.
        outDataSize = kindOf(*record) == k_complex ? complexSize(*record) : sizeof(float);
        outWritable = true;
        return noErr;
    }
    switch (id) {
    case kAudioUnitProperty_GetUIComponentList:
        outDataSize = unit_.GetNumCustomUIComponents() * sizeof(AudioComponentDescription);
        outWritable = false;
        return noErr;
    case kAudioUnitProperty_CocoaUI:
        outDataSize = sizeof(AudioUnitCocoaViewInfo);
        outWritable = false;
        return noErr;
    case kAudioUnitProperty_ParameterClumpName:
        outDataSize = sizeof(AudioUnitParameterNameInfo);
        outWritable = false;
        return noErr;
    // No answer tells the face to hand the id to its kit base.
    default: return std::nullopt;
    }
}

std::optional<OSStatus> GS_AU_EngineLink::getProperty(AudioUnitPropertyID id, AudioUnitScope scope,
                                                      AudioUnitElement element, void* outData)
{
    if (isPrivateProperty(id)) {
        // get alone requires the global scope; info and set answer in any scope.
        if (scope != kAudioUnitScope_Global || engine == nullptr) return kAudioUnitErr_InvalidProperty;
        switch (id) {
        case kEngineAddress: {
            const auto address = reinterpret_cast<std::uintptr_t>(engine.get());
            const std::uint64_t bytes = address;
            std::memcpy(outData, &bytes, sizeof bytes);
            return noErr;
        }
        case kParameterRecords: {
            const std::int32_t count = engine->getNumParametersOfKind(0);
            // Copying `count` records from the first relies on the engine keeping them in one
            // array from index 0; with no records nothing is written.
            const GS_parameter* first = count > 0 ? engine->getParamInfo(0, false) : nullptr;
            if (first != nullptr) std::memcpy(outData, first, static_cast<std::size_t>(count) * kRecordSize);
            return noErr;
        }
        case kModuleRecords: {
            const std::int32_t count = engine->getNumModules();
            const GS_parameterModuleInfo* first = count > 0 ? engine->getModuleInfo(0) : nullptr;
            if (first != nullptr) std::memcpy(outData, first, static_cast<std::size_t>(count) * kModuleRecordSize);
            return noErr;
        }
        case kValueName: return valueNameProperty(outData);
        case kProcessDescription: std::memcpy(outData, engine->getProcessDescription(), kDescriptionSize); return noErr;
        case kEditorNotice: return kAudioUnitErr_InvalidProperty;
        case kStateTransfer:
            prepareStateTransfer();
            // The copied bytes are exactly those the size query reported; a get without a
            // preceding info call prepares its own copy first.
            if (stateTransferSize > 0) std::memcpy(outData, stateTransferData, static_cast<std::size_t>(stateTransferSize));
            // Clearing the flag makes the next size query serialise afresh.
            stateTransferPending = 0;
            return noErr;
        case kProcessID: {
            const std::int64_t pid = getpid();
            std::memcpy(outData, &pid, sizeof pid);
            return noErr;
        }
        default: break;
        }
        const bool value = id < kParameterRecordBase;
        const auto index = static_cast<std::int32_t>(id - (value ? kParameterValueBase : kParameterRecordBase));
        const GS_parameter* record = engine->getParamInfo(index, false);
        if (record == nullptr) return kAudioUnitErr_InvalidProperty;
        if (!value) {
            std::memcpy(outData, record, kRecordSize);
        } else if (kindOf(*record) == k_complex) {
            // A null complex value leaves the buffer untouched and still answers noErr.
            if (const void* bytes = engine->getParameterValueComplex(index)) std::memcpy(outData, bytes, complexSize(*record));
        } else {
            const float current = engine->getParameterValue(index, false);
            std::memcpy(outData, &current, sizeof current);
        }
        return noErr;
    }
    switch (id) {
    case kAudioUnitProperty_GetUIComponentList:
        unit_.GetUIComponentDescs(static_cast<AudioComponentDescription*>(outData));
        return noErr;
    case kAudioUnitProperty_CocoaUI: {
        // The bundle is the one declareBundle registered under kBundleIdentifier; without its URL
        // the answer is fnfErr.
        const gs::plat::CFBundleRef bundle = gs::plat::CFBundleGetBundleWithIdentifier(gs::plat::CFStringMakeConstant(kBundleIdentifier));
        const gs::plat::CFURLRef location = gs::plat::CFBundleCopyBundleURL(bundle);
        if (location == nullptr) return fnfErr;
        auto* info = static_cast<AudioUnitCocoaViewInfo*>(outData);
        // The URL comes from a Copy call and the class name from a Create call, so whoever
        // receives the info owns both.
        info->mCocoaAUViewBundleLocation = location;
        info->mCocoaAUViewClass[0] =
            gs::plat::CFStringCreateWithCString(kCocoaViewFactory, gs::plat::kCFStringEncodingUTF8);
        return noErr;
    }
    case kAudioUnitProperty_ParameterClumpName: {
        if (engine == nullptr) return kAudioUnitErr_InvalidProperty;
        auto* info = static_cast<AudioUnitParameterNameInfo*>(outData);
        // Clump ids are module index + 1, as describeParameterRange sets them, so clump 1 names
        // module 0 and clump 0 is refused.
        const std::int32_t clump = info->inID;
        // A clump beyond the module table names no module.
        if (clump < 1 || clump > engine->getNumModules()) return kAudioUnitErr_InvalidProperty;
        const GS_parameterModuleInfo* module = engine->getModuleInfo(clump - 1);
        if (module == nullptr) return kAudioUnitErr_InvalidProperty;
        const std::size_t longLength = strnlen(module->displayName, sizeof module->displayName);
        // A desired length of 0 means no limit. For example, with a 12-byte display name, a
        // desired length of 8 picks the short id and 20 picks the display name.
        const bool useShort = info->inDesiredLength != 0 && info->inDesiredLength < static_cast<std::int32_t>(longLength);
        info->outName = useShort ? makeBoundedString(module->shortID, sizeof module->shortID)
                                 : makeBoundedString(module->displayName, longLength);
        // A name that cannot be made as a string is reported as an invalid value.
        return info->outName != nullptr ? noErr : kAudioUnitErr_InvalidPropertyValue;
    }
    default: return std::nullopt;
    }
}

OSStatus GS_AU_EngineLink::valueNameProperty(void* data)
{
    // A null buffer is answered without an answer, as the bridge expects.
    if (data == nullptr) return noErr;
    auto* bytes = static_cast<std::uint8_t*>(data);
    std::int32_t index = 0;
    float value = 0.0f;
    std::memcpy(&index, bytes, sizeof index);
    std::memcpy(&value, bytes + 4, sizeof value);
    // The index is in internal order; an index with no record is an invalid parameter.
    const GS_parameter* record = engine->getParamInfo(index, false);
    if (record == nullptr) return kAudioUnitErr_InvalidParameter;
    // For any kind other than integer the buffer is left as it came, with noErr.
    if (kindOf(*record) != k_int) return noErr;

    char* text = reinterpret_cast<char*>(bytes + 8);
    const char* names = nullptr;
    const std::int32_t count = engine->getParameterValueStrings(index, &names, false);
    // For example, with minimum 1 and value 3.0, position 2 picks the third name. With minimum 0,
    // value 7.6 and five names, position 7 is out of range, so the text is "7".
    const float offset = value - record->minValue;
    const std::int32_t position = truncatedInt(offset);
    if (names != nullptr && !std::isnan(offset) && position >= 0 && position < count) {
        // The names form a table of fixed kValueNameBytes slots.
        const char* name = names + static_cast<std::ptrdiff_t>(position) * kValueNameBytes;
        // At most kValueNameBytes - 1 bytes are copied, leaving room for the terminator.
        const std::size_t length = strnlen(name, kValueNameBytes - 1);
        std::memcpy(text, name, length);
        text[length] = '\0';
    } else {
        GS_STD::sprintf(text, kValueNameBytes, "%d", truncatedInt(value));
    }
    return noErr;
}

std::optional<OSStatus> GS_AU_EngineLink::setProperty(AudioUnitPropertyID id, AudioUnitScope scope,
                                                      AudioUnitElement element, const void* inData, UInt32 inDataSize)
{
    if (isPrivateProperty(id)) {
        if (engine == nullptr) return kAudioUnitErr_InvalidProperty;
        if (id == kStateTransfer) {
            // setStateInfo takes an int32 length, so larger blocks are refused with a log line.
            if (inData == nullptr || inDataSize > static_cast<UInt32>(std::numeric_limits<std::int32_t>::max())) {
                GS_STD::printf("ALERT! GlimmersetAU: state transfer of %u bytes refused", inDataSize);
                return kAudioUnitErr_InvalidPropertyValue;
            }
            // The incoming blob goes straight to the engine; the transfer copy and its pending
            // flag stay as they were.
            engine->setStateInfo(static_cast<const char*>(inData), static_cast<std::int32_t>(inDataSize), false);
            return noErr;
        }
        // Of the private ids only the state transfer and parameter values can be set; records and
        // the other fixed ids are refused.
        if (id < kParameterValueBase || id >= kParameterRecordBase) return kAudioUnitErr_InvalidProperty;
        const auto index = static_cast<std::int32_t>(id - kParameterValueBase);
        const GS_parameter* record = engine->getParamInfo(index, false);
        if (record == nullptr) return kAudioUnitErr_InvalidProperty;
        if (inData == nullptr) return kAudioUnitErr_InvalidPropertyValue;
        if (kindOf(*record) == k_complex) {
            // The caller's own byte count: a shorter block is never read past its end.
            engine->setParameterValueComplex(index, inData, static_cast<std::int32_t>(std::min<UInt32>(
                                                                inDataSize, std::numeric_limits<std::int32_t>::max())));
            return noErr;
        }
        // A non-complex value needs at least one float's bytes.
        if (inDataSize < sizeof(float)) return kAudioUnitErr_InvalidPropertyValue;
        float value = 0.0f;
        std::memcpy(&value, inData, sizeof value);
        // NaN is refused here because std::clamp passes NaN through unchanged.
        if (std::isnan(value)) return kAudioUnitErr_InvalidPropertyValue;
        // For example, a range of 0 to 1 turns 1.7 into 1.
        engine->setParameterValue(index, false, std::clamp(value, record->minValue, record->maxValue));
        return noErr;
    }
    if (id == kAudioUnitProperty_OfflineRender) {
        GS_STD::printf("AU OFFLINE");
        // A null block is logged and accepted without changing the render mode.
        if (inData == nullptr) {
            GS_STD::printf("is NULL");
            return noErr;
        }
        if (inDataSize < sizeof(UInt32)) return kAudioUnitErr_InvalidPropertyValue;
        UInt32 offline = 0;
        std::memcpy(&offline, inData, sizeof offline);
        GS_STD::printf("is %d", static_cast<std::int32_t>(offline));
        // Any nonzero flag selects mode 1 and zero selects mode 0; without an engine the flag is
        // only logged.
        if (engine != nullptr) engine->setRenderMode(offline != 0 ? 1 : 0);
        return noErr;
    }
    return std::nullopt;
}

// --- parameters ------------------------------------------------------------------------------

GS_parameter* GS_AU_EngineLink::hostParameter(AudioUnitParameterID id)
{
    if (engine == nullptr) return nullptr;
    // For example, 42 is published index 42 and 10003 is internal index 3.
    if (id < kInternalParameterBase) return engine->getParamInfo(static_cast<std::int32_t>(id), true);
    return engine->getParamInfo(static_cast<std::int32_t>(id - kInternalParameterBase), false);
}

OSStatus GS_AU_EngineLink::getParameterList(AudioUnitScope scope, AudioUnitParameterID* outList, UInt32& outCount)
{
    // Other scopes use the kit's own list.
    if (scope != kAudioUnitScope_Global) return unit_.AUBase::GetParameterList(scope, outList, outCount);
    const std::int32_t published = engine != nullptr ? std::max(engine->getNumParametersOfKind(1), 0) : 0;
    outCount = static_cast<UInt32>(published);
    // A null list is a count query; published ids run from 0 to count - 1.
    for (std::int32_t k = 0; outList != nullptr && k < published; ++k) outList[k] = static_cast<AudioUnitParameterID>(k);
    return noErr;
}

OSStatus GS_AU_EngineLink::getParameter(AudioUnitParameterID id, AudioUnitScope scope, AudioUnitElement element,
                                        AudioUnitParameterValue& outValue)
{
    // These cases read the kit's store, which createEngine and setParameter keep mirrored for
    // published ids.
    if (scope != kAudioUnitScope_Global || element != 0 || engine == nullptr) {
        unit_.AUBase::GetParameter(id, scope, element, outValue);
        return noErr;
    }
    const bool published = id < kInternalParameterBase;
    const auto index = static_cast<std::int32_t>(published ? id : id - kInternalParameterBase);
    const GS_parameter* record = hostParameter(id);
    // The value is read before the record check, so a parameter without a record returns the
    // engine's value unclamped.
    outValue = engine->getParameterValue(index, published);
    if (record == nullptr) {
        GS_STD::printf(published ? "Ouch! GlimmersetMD::GetParameter 2 (automatable)" : "Ouch! GlimmersetMD::GetParameter 1");
        return noErr;
    }
    outValue = std::clamp(outValue, record->minValue, record->maxValue);
    return noErr;
}

OSStatus GS_AU_EngineLink::setParameter(AudioUnitParameterID id, AudioUnitScope scope, AudioUnitElement element,
                                        AudioUnitParameterValue value, UInt32 bufferOffsetInFrames)
{
    // After destroyEngine, changes reach only the kit's store, after a log line.
    if (engine == nullptr) {
        GS_STD::printf("%s", texts_.parameterAfterDestruction);
        unit_.AUBase::SetParameter(id, scope, element, value, bufferOffsetInFrames);
        return noErr;
    }
    if (scope != kAudioUnitScope_Global || element != 0) {
        unit_.AUBase::SetParameter(id, scope, element, value, bufferOffsetInFrames);
        return noErr;
    }
    const GS_parameter* record = hostParameter(id);
    if (id < kInternalParameterBase) {
        if (record != nullptr) {
            // A published id without a record goes to the engine unclamped.
            value = std::clamp(value, record->minValue, record->maxValue);
        } else {
            GS_STD::printf("Ouch! GlimmersetMD::SetParameter 2 (automatable)");
        }
        engine->setParameterValue(static_cast<std::int32_t>(id), true, value);
        // The kit's store mirrors the published values, so its listeners stay in step.
        unit_.AUBase::SetParameter(id, scope, element, value, bufferOffsetInFrames);
        return noErr;
    }
    // An internal id without a record is kept only in the kit's store.
    if (record == nullptr) {
        GS_STD::printf("Ouch! GlimmersetMD::SetParameter 1");
        unit_.AUBase::SetParameter(id, scope, element, value, bufferOffsetInFrames);
        return noErr;
    }
    // Internal values are not mirrored into the kit's store.
    engine->setParameterValue(static_cast<std::int32_t>(id - kInternalParameterBase), false,
                              std::clamp(value, record->minValue, record->maxValue));
    return noErr;
}

OSStatus GS_AU_EngineLink::getParameterValueStrings(AudioUnitScope scope, AudioUnitParameterID id,
                                                    gs::auk::CFArrayRef* outStrings)
{
    if (scope != kAudioUnitScope_Global) return kAudioUnitErr_InvalidProperty;
    // A null destination is answered with noErr and nothing made.
    if (outStrings == nullptr) return noErr;
    if (engine == nullptr) return kAudioUnitErr_InvalidProperty;
    const bool published = id < kInternalParameterBase;
    const auto index = static_cast<std::int32_t>(published ? id : id - kInternalParameterBase);
    const char* names = nullptr;
    const std::int32_t count = engine->getParameterValueStrings(index, &names, published);
    // With no names, the parameter is reported as having no value strings.
    if (count <= 0 || names == nullptr) return kAudioUnitErr_InvalidProperty;
    // The caller receives the array and its reference.
    gs::plat::CFMutableArrayRef strings = gs::plat::CFArrayCreateMutable();
    for (std::int32_t k = 0; k < count; ++k) {
        const gs::plat::CFStringRef name = makeBoundedString(names + static_cast<std::ptrdiff_t>(k) * kValueNameBytes, kValueNameBytes);
        gs::plat::CFArrayAppendValue(strings, name);
        // Releasing each name right after the append leaves the array holding its own reference.
        guardedCFRelease(name, __FILE__, __LINE__);
    }
    *outStrings = strings;
    return noErr;
}

double GS_AU_EngineLink::latencySeconds()
{
    const AUIOElement* output = unit_.Outputs().GetIOElement(0);
    // A missing output element throws even when no engine is left.
    if (output == nullptr) throw CAXException(kAudioUnitErr_InvalidElement, "GetLatency");
    if (engine == nullptr) return 0.0;
    const double rate = output->GetStreamFormat().mSampleRate;
    // For example, 512 samples at 48000 Hz give about 0.010667 s.
    return static_cast<double>(engine->getProcessDescription()->latencySamples) / rate;
}

void GS_AU_EngineLink::describeParameterRange(const GS_parameter& record, AudioUnitParameterInfo& outInfo)
{
    // The long name need not hold a terminator; the copy stops at the field's end.
    const std::size_t length = strnlen(record.longName, std::min(sizeof record.longName, sizeof outInfo.name - 1));
    std::memcpy(outInfo.name, record.longName, length);
    outInfo.name[length] = '\0';
    // The clump is module + 1, which the ParameterClumpName answer reverses.
    outInfo.clumpID = static_cast<UInt32>(record.moduleID + 1);
    outInfo.minValue = record.minValue;
    outInfo.maxValue = record.maxValue;
    outInfo.defaultValue = record.defaultValue;
}

void GS_AU_EngineLink::giveParameterCFName(const GS_parameter& record, AudioUnitParameterInfo& outInfo)
{
    // The extra zeroed byte terminates a long name that fills its field.
    char longName[sizeof record.longName + 1] = {};
    std::memcpy(longName, record.longName, strnlen(record.longName, sizeof record.longName));
    outInfo.cfNameString = gs::plat::CFStringCreateWithCString(longName, gs::plat::kCFStringEncodingUTF8);
    if (outInfo.cfNameString != nullptr) {
        // The flags are set only when the string exists; CFNameRelease hands its release to the
        // host.
        outInfo.flags |= kAudioUnitParameterFlag_HasCFNameString | kAudioUnitParameterFlag_CFNameRelease;
    }
}

OSStatus GS_AU_EngineLink::engineVersion() const
{
    // This requires a live engine; there is no null check.
    return static_cast<OSStatus>(engine->getProcessDescription()->Version);
}

void GS_AU_EngineLink::editorViewDescription(AudioComponentDescription* outDescription) noexcept
{
    if (outDescription == nullptr) return;
    *outDescription = AudioComponentDescription{fourCharCode("auvw"), fourCharCode("nlQV"), fourCharCode("NOfX"), 0, 0};
}

// --- notifications, presets, state -----------------------------------------------------------

void GS_AU_EngineLink::hostNotification(std::int32_t kind, std::int32_t value)
{
    if (engine == nullptr) return;
    switch (kind) {
    // The value is an internal parameter index.
    case 1: {
        const GS_parameter* record = engine->getParamInfo(value, false);
        if (record == nullptr) return;
        // An automatable parameter with a published index is announced to host listeners under
        // that id; any other parameter announces private property 200000 + index instead.
        if (isAutomatable(*record) && record->publishedIndex >= 0) {
            const AudioUnitParameter parameter{unit_.GetComponentInstance(),
                                               static_cast<AudioUnitParameterID>(record->publishedIndex),
                                               kAudioUnitScope_Global, 0};
            AUParameterSet(nullptr, nullptr, &parameter, engine->getParameterValue(value, false), 0);
        } else {
            unit_.PropertyChanged(kParameterValueBase + static_cast<AudioUnitPropertyID>(value), kAudioUnitScope_Global, 0);
        }
        return;
    }
    case 2: {
        char name[256] = {};
        engine->getPresetName(name, sizeof name);
        // Terminating the last byte bounds the name whatever the engine wrote.
        name[sizeof name - 1] = '\0';
        if (const gs::plat::CFStringRef string = makeBoundedString(name, sizeof name)) {
            setPresentPreset(string);
            guardedCFRelease(string, __FILE__, __LINE__);
        } else {
            // Without a usable name the current preset is still announced.
            unit_.PropertyChanged(kAudioUnitProperty_CurrentPreset, kAudioUnitScope_Global, 0);
        }
        return;
    }
    // The host can then re-read latencySeconds.
    case 3: unit_.PropertyChanged(kAudioUnitProperty_Latency, kAudioUnitScope_Global, 0); return;
    default: return;
    }
}

void GS_AU_EngineLink::setPresentPreset(gs::auk::CFStringRef name)
{
    // Preset number -1 marks a custom preset.
    if (unit_.NewCustomPresetSet(AUPreset{-1, name}) == noErr) {
        unit_.PropertyChanged(kAudioUnitProperty_PresentPreset, kAudioUnitScope_Global, 0);
    }
    unit_.PropertyChanged(kAudioUnitProperty_CurrentPreset, kAudioUnitScope_Global, 0);
}

OSStatus GS_AU_EngineLink::saveState(gs::auk::CFPropertyListRef* outData)
{
    // The kit's class info is written first; when it fails, or no engine is left, its result
    // stands alone.
    const OSStatus result = unit_.AUBase::SaveState(outData);
    if (result != noErr || engine == nullptr) return result;
    // The engine's entry is added to the dictionary the kit just made; a non-dictionary gets
    // nothing added.
    auto* classInfo = const_cast<gs::plat::CFDictionary*>(gs::plat::asCFDictionary(*outData));
    std::int32_t size = 0;
    const char* blob = engine->getStateInfo(&size, 1, nullptr);
    // Without a blob, the kit's dictionary is saved as it is, with noErr.
    if (classInfo == nullptr || blob == nullptr || size <= 0) return noErr;
    const gs::plat::CFDataRef data = gs::plat::CFDataCreate(reinterpret_cast<const std::uint8_t*>(blob), size);
    if (data != nullptr) gs::plat::CFDictionarySetValue(classInfo, CFSTR("GS_STATE"), data);
    // The dictionary keeps its own reference to the data; a null data object is only logged here.
    guardedCFRelease(data, __FILE__, __LINE__);
    return noErr;
}

gs::auk::CFDictionaryRef GS_AU_EngineLink::acceptedClassInfo(gs::auk::CFPropertyListRef plist)
{
    const gs::plat::CFDictionaryRef classInfo = gs::plat::asCFDictionary(plist);
    if (classInfo == nullptr) {
        GS_STD::printf("ALERT! RestoreState: the class info is no dictionary");
        return nullptr;
    }
    // Class info holding a "part" entry is refused whatever else it holds.
    if (gs::plat::CFDictionaryContainsKey(classInfo, CFSTR("part"))) {
        GS_STD::printf("ALERT! RestoreState: class info of a part refused");
        return nullptr;
    }
    const AudioComponentDescription own = unit_.GetComponentDescription();
    const std::pair<const char*, OSType> identity[] = {
        {"type", own.componentType}, {"subtype", own.componentSubType}, {"manufacturer", own.componentManufacturer}};
    // Each of type, subtype and manufacturer must be present, readable as SInt32 and equal to this
    // component's; comparing as OSType keeps codes above 0x7fffffff equal after signed storage.
    for (const auto& [key, expected] : identity) {
        std::int32_t value = 0;
        const gs::plat::CFNumberRef number =
            gs::plat::asCFNumber(gs::plat::CFDictionaryGetValue(classInfo, gs::plat::CFStringMakeConstant(key)));
        if (number == nullptr || !gs::plat::CFNumberGetValue(number, gs::plat::kCFNumberSInt32Type, &value) ||
            static_cast<OSType>(value) != expected) {
            GS_STD::printf("ALERT! RestoreState: class info of another component (%s) refused", key);
            return nullptr;
        }
    }
    return classInfo;
}

void GS_AU_EngineLink::restoreUnitEntries(gs::auk::CFDictionaryRef classInfo)
{
    // Each of the three entries is optional and is restored on its own.
    if (const gs::plat::CFNumberRef quality =
            gs::plat::asCFNumber(gs::plat::CFDictionaryGetValue(classInfo, CFSTR("render-quality")))) {
        std::int32_t value = 0;
        // If the conversion fails, value stays 0.
        gs::plat::CFNumberGetValue(quality, gs::plat::kCFNumberSInt32Type, &value);
        const auto setting = static_cast<UInt32>(value);
        // The change is announced only when the kit accepts the setting.
        if (unit_.SetProperty(kAudioUnitProperty_RenderQuality, kAudioUnitScope_Global, 0, &setting, sizeof setting) ==
            noErr) {
            unit_.PropertyChanged(kAudioUnitProperty_RenderQuality, kAudioUnitScope_Global, 0);
        }
    }
    if (const gs::plat::CFNumberRef load =
            gs::plat::asCFNumber(gs::plat::CFDictionaryGetValue(classInfo, CFSTR("cpu-load")))) {
        float value = 0.0f;
        gs::plat::CFNumberGetValue(load, gs::plat::kCFNumberFloat32Type, &value);
        if (unit_.SetProperty(kAudioUnitProperty_CPULoad, kAudioUnitScope_Global, 0, &value, sizeof value) == noErr) {
            unit_.PropertyChanged(kAudioUnitProperty_CPULoad, kAudioUnitScope_Global, 0);
        }
    }
    if (const gs::plat::CFDictionaryRef names =
            gs::plat::asCFDictionary(gs::plat::CFDictionaryGetValue(classInfo, CFSTR("element-name")))) {
        constexpr const char* kScopeKeys[] = {"0", "1", "2", "3"};
        // Keys "0" to "3" are indexed by scope number, which runs from Global (0) to Group (3).
        for (AudioUnitScope scope = kAudioUnitScope_Global; scope <= kAudioUnitScope_Group; ++scope) {
            const gs::plat::CFDictionaryRef scopeNames = gs::plat::asCFDictionary(
                gs::plat::CFDictionaryGetValue(names, gs::plat::CFStringMakeConstant(kScopeKeys[scope])));
            // A scope without its own dictionary passes null on to RestoreElementNames.
            unit_.GetScope(scope).RestoreElementNames(scopeNames);
        }
    }
}
