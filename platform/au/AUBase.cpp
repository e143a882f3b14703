#include "platform/au/AUBase.h"
#include "platform/au/AUHosting.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <vector>

namespace gs::auk {

namespace {

constexpr UInt32 kPointerSize = sizeof(void*);

bool isIOScope(AudioUnitScope scope) noexcept
{
    return scope == kAudioUnitScope_Input || scope == kAudioUnitScope_Output;
}

// The SInt32 under `key`, or nothing.
bool readSInt32(CFDictionaryRef dictionary, const char* key, SInt32& value)
{
    const plat::CFNumberRef number = plat::asCFNumber(plat::CFDictionaryGetValue(dictionary, plat::CFStringMakeConstant(key)));
    return number != nullptr && plat::CFNumberGetValue(number, plat::kCFNumberSInt32Type, &value);
}

void setSInt32(plat::CFMutableDictionaryRef dictionary, const char* key, SInt32 value)
{
    const plat::CFNumberRef number = plat::CFNumberCreate(plat::kCFNumberSInt32Type, &value);
    plat::CFDictionarySetValue(dictionary, plat::CFStringMakeConstant(key), number);
    plat::CFRelease(number);
}

void putBigEndian(std::vector<std::uint8_t>& bytes, std::uint32_t word)
{
    for (int shift = 24; shift >= 0; shift -= 8) bytes.push_back(static_cast<std::uint8_t>(word >> shift));
}

std::uint32_t getBigEndian(const std::uint8_t* bytes) noexcept
{
    return (std::uint32_t{bytes[0]} << 24) | (std::uint32_t{bytes[1]} << 16) | (std::uint32_t{bytes[2]} << 8) |
           std::uint32_t{bytes[3]};
}

}  // namespace

AUBase::AUBase(AudioComponentInstance instance, UInt32 numInputElements, UInt32 numOutputElements,
               UInt32 numGroupElements)
    : ComponentBase(instance),
      mInitialInputs(numInputElements),
      mInitialOutputs(numOutputElements),
      mInitialGroups(numGroupElements),
      mGlobal(*this, kAudioUnitScope_Global),
      mInputs(*this, kAudioUnitScope_Input),
      mOutputs(*this, kAudioUnitScope_Output),
      mGroups(*this, kAudioUnitScope_Group)
{
}

AUBase::~AUBase()
{
    plat::CFRelease(mCurrentPreset.presetName);
}

void AUBase::CreateElements()
{
    if (mElementsCreated) return;
    mElementsCreated = true;
    mGlobal.SetNumberOfElements(1);
    mInputs.SetNumberOfElements(mInitialInputs);
    mOutputs.SetNumberOfElements(mInitialOutputs);
    mGroups.SetNumberOfElements(mInitialGroups);
}

// --- initialisation ---------------------------------------------------------------------------

OSStatus AUBase::DoInitialize()
{
    if (mInitialized) return noErr;
    const OSStatus result = Initialize();
    if (result != noErr) return result;
    mInitialized = true;
    ReallocateBuffers();
    return noErr;
}

void AUBase::DoCleanup()
{
    if (!mInitialized) return;
    Cleanup();
    mInitialized = false;
}

OSStatus AUBase::DoReset(AudioUnitScope scope, AudioUnitElement element)
{
    return Reset(scope, element);
}

void AUBase::ReallocateBuffers()
{
    for (AUScope* scope : {&mInputs, &mOutputs}) {
        for (UInt32 i = 0; i < scope->GetNumberOfElements(); ++i) scope->GetIOElement(i)->AllocateBuffer(mMaxFramesPerSlice);
    }
}

OSStatus AUBase::Initialize() { return noErr; }
void AUBase::Cleanup() {}
OSStatus AUBase::Reset(AudioUnitScope, AudioUnitElement) { return noErr; }

// --- property dispatch ------------------------------------------------------------------------

OSStatus AUBase::DispatchGetPropertyInfo(AudioUnitPropertyID id, AudioUnitScope scope, AudioUnitElement element,
                                         UInt32* outDataSize, Boolean* outWritable)
{
    UInt32 size = 0;
    bool writable = false;
    const OSStatus result = GetPropertyInfo(id, scope, element, size, writable);
    if (result != noErr) return result;
    if (outDataSize != nullptr) *outDataSize = size;
    if (outWritable != nullptr) *outWritable = writable ? 1 : 0;
    return noErr;
}

OSStatus AUBase::DispatchGetProperty(AudioUnitPropertyID id, AudioUnitScope scope, AudioUnitElement element,
                                     void* outData, UInt32* ioDataSize)
{
    UInt32 size = 0;
    bool writable = false;
    OSStatus result = GetPropertyInfo(id, scope, element, size, writable);
    if (result != noErr) return result;
    if (ioDataSize == nullptr) return kAudio_ParamError;
    if (outData == nullptr) {
        *ioDataSize = size;
        return noErr;
    }
    if (*ioDataSize >= size) {
        result = GetProperty(id, scope, element, outData);
        if (result == noErr) *ioDataSize = size;
        return result;
    }
    // The host's buffer is too small for the property: the unit writes a whole one and the
    // host receives what fits. In/out properties see the host's bytes first.
    std::vector<std::max_align_t> temporary((size + sizeof(std::max_align_t) - 1) / sizeof(std::max_align_t));
    std::memcpy(temporary.data(), outData, *ioDataSize);
    result = GetProperty(id, scope, element, temporary.data());
    if (result == noErr) std::memcpy(outData, temporary.data(), *ioDataSize);
    return result;
}

OSStatus AUBase::DispatchSetProperty(AudioUnitPropertyID id, AudioUnitScope scope, AudioUnitElement element,
                                     const void* inData, UInt32 inDataSize)
{
    const OSStatus result = SetProperty(id, scope, element, inData, inDataSize);
    if (result == noErr && inData != nullptr) PropertyChanged(id, scope, element);
    return result;
}

OSStatus AUBase::GetPropertyInfo(AudioUnitPropertyID id, AudioUnitScope scope, AudioUnitElement element,
                                 UInt32& outDataSize, bool& outWritable)
{
    outWritable = false;
    switch (id) {
    case kAudioUnitProperty_ClassInfo:
    case kAudioUnitProperty_ClassInfoFromDocument:
        if (scope != kAudioUnitScope_Global) return kAudioUnitErr_InvalidScope;
        outDataSize = sizeof(CFPropertyListRef);
        outWritable = true;
        return noErr;
    case kAudioUnitProperty_SampleRate:
    case kAudioUnitProperty_StreamFormat:
        if (!isIOScope(scope)) return kAudioUnitErr_InvalidScope;
        if (GetElement(scope, element) == nullptr) return kAudioUnitErr_InvalidElement;
        outDataSize = id == kAudioUnitProperty_SampleRate ? sizeof(Float64) : sizeof(AudioStreamBasicDescription);
        outWritable = true;
        return noErr;
    case kAudioUnitProperty_ParameterList: {
        UInt32 count = 0;
        const OSStatus result = GetParameterList(scope, nullptr, count);
        if (result != noErr) return result;
        outDataSize = count * sizeof(AudioUnitParameterID);
        return noErr;
    }
    case kAudioUnitProperty_ParameterInfo:
        outDataSize = sizeof(AudioUnitParameterInfo);
        return noErr;
    case kAudioUnitProperty_FastDispatch:
        if (FastDispatchMethod(static_cast<SInt16>(element)) == nullptr) return kAudioUnitErr_InvalidProperty;
        outDataSize = kPointerSize;
        return noErr;
    case kAudioUnitProperty_ElementCount:
        GetScope(scope);
        outDataSize = sizeof(UInt32);
        outWritable = isIOScope(scope);
        return noErr;
    case kAudioUnitProperty_Latency:
    case kAudioUnitProperty_TailTime:
        if (scope != kAudioUnitScope_Global) return kAudioUnitErr_InvalidScope;
        if (id == kAudioUnitProperty_TailTime && !SupportsTail()) return kAudioUnitErr_InvalidProperty;
        outDataSize = sizeof(Float64);
        return noErr;
    case kAudioUnitProperty_SupportedNumChannels: {
        if (scope != kAudioUnitScope_Global) return kAudioUnitErr_InvalidScope;
        const AUChannelInfo* table = nullptr;
        const UInt32 count = SupportedNumChannels(&table);
        if (count == 0 || table == nullptr) return kAudioUnitErr_InvalidProperty;
        outDataSize = count * sizeof(AUChannelInfo);
        return noErr;
    }
    case kAudioUnitProperty_MaximumFramesPerSlice:
    case kAudioUnitProperty_OfflineRender:
        outDataSize = sizeof(UInt32);
        outWritable = true;
        return noErr;
    case kAudioUnitProperty_ParameterValueStrings: {
        const OSStatus result = GetParameterValueStrings(scope, element, nullptr);
        if (result != noErr) return result;
        outDataSize = sizeof(CFArrayRef);
        return noErr;
    }
    case kAudioUnitProperty_LastRenderError:
        outDataSize = sizeof(OSStatus);
        return noErr;
    case kAudioUnitProperty_SetRenderCallback:
        if (scope != kAudioUnitScope_Input) return kAudioUnitErr_InvalidScope;
        outDataSize = sizeof(AURenderCallbackStruct);
        outWritable = true;
        return noErr;
    case kAudioUnitProperty_FactoryPresets: {
        const OSStatus result = GetPresets(nullptr);
        if (result != noErr) return result;
        outDataSize = sizeof(CFArrayRef);
        return noErr;
    }
    case kAudioUnitProperty_HostCallbacks:
        outDataSize = sizeof(HostCallbackInfo);
        outWritable = true;
        return noErr;
    case kAudioUnitProperty_CurrentPreset:
    case kAudioUnitProperty_PresentPreset:
        outDataSize = sizeof(AUPreset);
        outWritable = true;
        return noErr;
    case kAudioUnitProperty_ElementName:
        if (GetElement(scope, element) == nullptr) return kAudioUnitErr_InvalidElement;
        outDataSize = sizeof(CFStringRef);
        outWritable = true;
        return noErr;
    default: return kAudioUnitErr_InvalidProperty;
    }
}

OSStatus AUBase::GetProperty(AudioUnitPropertyID id, AudioUnitScope scope, AudioUnitElement element, void* outData)
{
    switch (id) {
    case kAudioUnitProperty_ClassInfo:
    case kAudioUnitProperty_ClassInfoFromDocument:
        return SaveState(static_cast<CFPropertyListRef*>(outData));
    case kAudioUnitProperty_SampleRate:
    case kAudioUnitProperty_StreamFormat: {
        const AUIOElement* io = GetScope(scope).GetIOElement(element);
        if (io == nullptr) return kAudioUnitErr_InvalidElement;
        if (id == kAudioUnitProperty_SampleRate) {
            *static_cast<Float64*>(outData) = io->GetStreamFormat().mSampleRate;
        } else {
            *static_cast<AudioStreamBasicDescription*>(outData) = io->GetStreamFormat();
        }
        return noErr;
    }
    case kAudioUnitProperty_ParameterList: {
        UInt32 count = 0;
        return GetParameterList(scope, static_cast<AudioUnitParameterID*>(outData), count);
    }
    case kAudioUnitProperty_ParameterInfo: {
        auto* info = static_cast<AudioUnitParameterInfo*>(outData);
        *info = AudioUnitParameterInfo{};
        return GetParameterInfo(scope, element, *info);
    }
    case kAudioUnitProperty_FastDispatch: {
        const AudioComponentMethod function = FastDispatchMethod(static_cast<SInt16>(element));
        if (function == nullptr) return kAudioUnitErr_InvalidProperty;
        *static_cast<AudioComponentMethod*>(outData) = function;
        return noErr;
    }
    case kAudioUnitProperty_ElementCount:
        *static_cast<UInt32*>(outData) = GetScope(scope).GetNumberOfElements();
        return noErr;
    case kAudioUnitProperty_Latency:
        *static_cast<Float64*>(outData) = GetLatency();
        return noErr;
    case kAudioUnitProperty_TailTime:
        *static_cast<Float64*>(outData) = GetTailTime();
        return noErr;
    case kAudioUnitProperty_SupportedNumChannels: {
        const AUChannelInfo* table = nullptr;
        const UInt32 count = SupportedNumChannels(&table);
        if (count == 0 || table == nullptr) return kAudioUnitErr_InvalidProperty;
        std::memcpy(outData, table, count * sizeof(AUChannelInfo));
        return noErr;
    }
    case kAudioUnitProperty_MaximumFramesPerSlice:
        *static_cast<UInt32*>(outData) = mMaxFramesPerSlice;
        return noErr;
    case kAudioUnitProperty_OfflineRender:
        *static_cast<UInt32*>(outData) = mOfflineRender;
        return noErr;
    case kAudioUnitProperty_ParameterValueStrings:
        return GetParameterValueStrings(scope, element, static_cast<CFArrayRef*>(outData));
    case kAudioUnitProperty_LastRenderError:
        *static_cast<OSStatus*>(outData) = mLastRenderError;
        mLastRenderError = noErr;
        return noErr;
    case kAudioUnitProperty_FactoryPresets:
        return GetPresets(static_cast<CFArrayRef*>(outData));
    case kAudioUnitProperty_HostCallbacks:
        *static_cast<HostCallbackInfo*>(outData) = mHostCallbackInfo;
        return noErr;
    case kAudioUnitProperty_CurrentPreset:
    case kAudioUnitProperty_PresentPreset: {
        auto* preset = static_cast<AUPreset*>(outData);
        *preset = mCurrentPreset;
        plat::CFRetain(preset->presetName);
        return noErr;
    }
    case kAudioUnitProperty_ElementName: {
        const AUElement* named = GetElement(scope, element);
        if (named == nullptr) return kAudioUnitErr_InvalidElement;
        if (!named->HasName()) return kAudioUnitErr_InvalidProperty;
        *static_cast<CFStringRef*>(outData) = static_cast<CFStringRef>(plat::CFRetain(named->GetName()));
        return noErr;
    }
    default: return kAudioUnitErr_InvalidProperty;
    }
}

OSStatus AUBase::SetProperty(AudioUnitPropertyID id, AudioUnitScope scope, AudioUnitElement element,
                             const void* inData, UInt32 inDataSize)
{
    const auto needs = [inData, inDataSize](std::size_t bytes) { return inData != nullptr && inDataSize >= bytes; };
    switch (id) {
    case kAudioUnitProperty_ClassInfo:
    case kAudioUnitProperty_ClassInfoFromDocument:
        if (scope != kAudioUnitScope_Global) return kAudioUnitErr_InvalidScope;
        if (!needs(sizeof(CFPropertyListRef))) return kAudioUnitErr_InvalidPropertyValue;
        return RestoreState(*static_cast<const CFPropertyListRef*>(inData), id == kAudioUnitProperty_ClassInfoFromDocument);
    case kAudioUnitProperty_SampleRate:
    case kAudioUnitProperty_StreamFormat: {
        if (!isIOScope(scope)) return kAudioUnitErr_InvalidScope;
        AUIOElement* io = GetScope(scope).GetIOElement(element);
        if (io == nullptr) return kAudioUnitErr_InvalidElement;
        AudioStreamBasicDescription format = io->GetStreamFormat();
        if (id == kAudioUnitProperty_SampleRate) {
            if (!needs(sizeof(Float64))) return kAudioUnitErr_InvalidPropertyValue;
            std::memcpy(&format.mSampleRate, inData, sizeof(Float64));
        } else {
            if (!needs(sizeof(AudioStreamBasicDescription))) return kAudioUnitErr_InvalidPropertyValue;
            std::memcpy(&format, inData, sizeof format);
        }
        const AudioStreamBasicDescription previous = io->GetStreamFormat();
        if (!IsCanonicalStreamFormat(format)) return kAudioUnitErr_FormatNotSupported;
        if (!StreamFormatWritable(scope, element)) return kAudioUnitErr_PropertyNotWritable;
        return ChangeStreamFormat(scope, element, previous, format);
    }
    case kAudioUnitProperty_ElementCount:
        if (!needs(sizeof(UInt32))) return kAudioUnitErr_InvalidPropertyValue;
        return SetBusCount(scope, *static_cast<const UInt32*>(inData));
    case kAudioUnitProperty_MaximumFramesPerSlice: {
        if (!needs(sizeof(UInt32))) return kAudioUnitErr_InvalidPropertyValue;
        if (mInitialized) return kAudioUnitErr_Initialized;
        const UInt32 frames = *static_cast<const UInt32*>(inData);
        if (frames == 0) return kAudioUnitErr_InvalidPropertyValue;
        mMaxFramesPerSlice = frames;
        return noErr;
    }
    case kAudioUnitProperty_OfflineRender:
        if (!needs(sizeof(UInt32))) return kAudioUnitErr_InvalidPropertyValue;
        mOfflineRender = *static_cast<const UInt32*>(inData);
        return noErr;
    case kAudioUnitProperty_SetRenderCallback: {
        if (scope != kAudioUnitScope_Input) return kAudioUnitErr_InvalidScope;
        if (!needs(sizeof(AURenderCallbackStruct))) return kAudioUnitErr_InvalidPropertyValue;
        auto* input = static_cast<AUInputElement*>(mInputs.GetIOElement(element));
        if (input == nullptr) return kAudioUnitErr_InvalidElement;
        AURenderCallbackStruct callback;
        std::memcpy(&callback, inData, sizeof callback);
        input->SetInputCallback(callback.inputProc, callback.inputProcRefCon);
        return noErr;
    }
    case kAudioUnitProperty_HostCallbacks:
        if (inData == nullptr) return kAudioUnitErr_InvalidPropertyValue;
        mHostCallbackInfo = HostCallbackInfo{};
        std::memcpy(&mHostCallbackInfo, inData, std::min<std::size_t>(inDataSize, sizeof mHostCallbackInfo));
        return noErr;
    case kAudioUnitProperty_CurrentPreset:
    case kAudioUnitProperty_PresentPreset: {
        if (!needs(sizeof(AUPreset))) return kAudioUnitErr_InvalidPropertyValue;
        AUPreset preset;
        std::memcpy(&preset, inData, sizeof preset);
        return preset.presetNumber < 0 ? NewCustomPresetSet(preset) : NewFactoryPresetSet(preset);
    }
    case kAudioUnitProperty_ElementName: {
        if (!needs(sizeof(CFStringRef))) return kAudioUnitErr_InvalidPropertyValue;
        AUElement* named = GetElement(scope, element);
        if (named == nullptr) return kAudioUnitErr_InvalidElement;
        named->SetName(plat::asCFString(*static_cast<const plat::CFTypeRef*>(inData)));
        return noErr;
    }
    default: return kAudioUnitErr_InvalidProperty;
    }
}

// --- parameters -------------------------------------------------------------------------------

OSStatus AUBase::DispatchGetParameter(AudioUnitParameterID id, AudioUnitScope scope, AudioUnitElement element,
                                      AudioUnitParameterValue* outValue)
{
    if (outValue == nullptr) return kAudio_ParamError;
    return GetParameter(id, scope, element, *outValue);
}

OSStatus AUBase::DispatchSetParameter(AudioUnitParameterID id, AudioUnitScope scope, AudioUnitElement element,
                                      AudioUnitParameterValue value, UInt32 bufferOffsetInFrames)
{
    return SetParameter(id, scope, element, value, bufferOffsetInFrames);
}

OSStatus AUBase::GetParameter(AudioUnitParameterID id, AudioUnitScope scope, AudioUnitElement element,
                              AudioUnitParameterValue& outValue)
{
    const AUElement* store = GetElement(scope, element);
    if (store == nullptr) return kAudioUnitErr_InvalidElement;
    if (!store->HasParameter(id)) return kAudioUnitErr_InvalidParameter;
    outValue = store->GetParameter(id);
    return noErr;
}

OSStatus AUBase::SetParameter(AudioUnitParameterID id, AudioUnitScope scope, AudioUnitElement element,
                              AudioUnitParameterValue value, UInt32)
{
    AUElement* store = GetElement(scope, element);
    if (store == nullptr) return kAudioUnitErr_InvalidElement;
    store->SetParameter(id, value);
    return noErr;
}

OSStatus AUBase::GetParameterList(AudioUnitScope scope, AudioUnitParameterID* outParameterList,
                                  UInt32& outNumParameters)
{
    const AUElement* store = GetScope(scope).GetElement(0);
    outNumParameters = store != nullptr ? store->GetNumberOfParameters() : 0;
    if (store != nullptr) store->GetParameterList(outParameterList);
    return noErr;
}

OSStatus AUBase::GetParameterInfo(AudioUnitScope, AudioUnitParameterID, AudioUnitParameterInfo&)
{
    return kAudioUnitErr_InvalidParameter;
}

OSStatus AUBase::GetParameterValueStrings(AudioUnitScope, AudioUnitParameterID, CFArrayRef*)
{
    return kAudioUnitErr_InvalidProperty;
}

// --- state and presets ------------------------------------------------------------------------

OSStatus AUBase::SaveState(CFPropertyListRef* outData)
{
    if (outData == nullptr) return kAudio_ParamError;
    const AudioComponentDescription description = GetComponentDescription();
    plat::CFMutableDictionaryRef state = plat::CFDictionaryCreateMutable();
    setSInt32(state, "version", 0);
    setSInt32(state, "type", static_cast<SInt32>(description.componentType));
    setSInt32(state, "subtype", static_cast<SInt32>(description.componentSubType));
    setSInt32(state, "manufacturer", static_cast<SInt32>(description.componentManufacturer));

    std::vector<std::uint8_t> bytes;
    if (const AUElement* global = mGlobal.GetElement(0)) {
        std::vector<AudioUnitParameterID> ids(global->GetNumberOfParameters());
        global->GetParameterList(ids.data());
        for (const AudioUnitParameterID id : ids) {
            putBigEndian(bytes, id);
            putBigEndian(bytes, std::bit_cast<std::uint32_t>(global->GetParameter(id)));
        }
    }
    const plat::CFDataRef data = plat::CFDataCreate(bytes.data(), static_cast<plat::CFIndex>(bytes.size()));
    plat::CFDictionarySetValue(state, CFSTR("data"), data);
    plat::CFRelease(data);

    if (mCurrentPreset.presetName != nullptr) plat::CFDictionarySetValue(state, CFSTR("name"), mCurrentPreset.presetName);

    plat::CFMutableDictionaryRef elementNames = nullptr;
    const AUScope* scopes[] = {&mGlobal, &mInputs, &mOutputs, &mGroups};
    for (int s = 0; s < 4; ++s) {
        plat::CFMutableDictionaryRef names = scopes[s]->CopyElementNames();
        if (names == nullptr) continue;
        if (elementNames == nullptr) elementNames = plat::CFDictionaryCreateMutable();
        const char key[2] = {static_cast<char>('0' + s), '\0'};
        plat::CFDictionarySetValue(elementNames, plat::CFStringMakeConstant(key), names);
        plat::CFRelease(names);
    }
    if (elementNames != nullptr) {
        plat::CFDictionarySetValue(state, CFSTR("element-name"), elementNames);
        plat::CFRelease(elementNames);
    }
    *outData = state;
    return noErr;
}

OSStatus AUBase::RestoreState(CFPropertyListRef plist, bool)
{
    const CFDictionaryRef state = plat::asCFDictionary(plist);
    if (state == nullptr) return kAudioUnitErr_InvalidPropertyValue;
    const AudioComponentDescription description = GetComponentDescription();
    SInt32 type = 0;
    SInt32 subtype = 0;
    SInt32 manufacturer = 0;
    if (!readSInt32(state, "type", type) || !readSInt32(state, "subtype", subtype) ||
        !readSInt32(state, "manufacturer", manufacturer) || static_cast<OSType>(type) != description.componentType ||
        static_cast<OSType>(subtype) != description.componentSubType ||
        static_cast<OSType>(manufacturer) != description.componentManufacturer) {
        return kAudioUnitErr_InvalidPropertyValue;
    }
    if (const plat::CFDataRef data = plat::asCFData(plat::CFDictionaryGetValue(state, CFSTR("data")))) {
        const std::uint8_t* bytes = plat::CFDataGetBytePtr(data);
        const auto length = static_cast<std::size_t>(plat::CFDataGetLength(data));
        AUElement* global = mGlobal.GetElement(0);
        for (std::size_t at = 0; global != nullptr && at + 8 <= length; at += 8) {
            global->SetParameter(getBigEndian(bytes + at), std::bit_cast<float>(getBigEndian(bytes + at + 4)));
        }
    }
    if (const CFStringRef name = plat::asCFString(plat::CFDictionaryGetValue(state, CFSTR("name")))) {
        NewCustomPresetSet(AUPreset{-1, name});
    }
    if (const CFDictionaryRef names = plat::asCFDictionary(plat::CFDictionaryGetValue(state, CFSTR("element-name")))) {
        AUScope* scopes[] = {&mGlobal, &mInputs, &mOutputs, &mGroups};
        for (int s = 0; s < 4; ++s) {
            const char key[2] = {static_cast<char>('0' + s), '\0'};
            scopes[s]->RestoreElementNames(plat::asCFDictionary(plat::CFDictionaryGetValue(names, plat::CFStringMakeConstant(key))));
        }
    }
    return noErr;
}

OSStatus AUBase::GetPresets(CFArrayRef*) { return kAudioUnitErr_InvalidProperty; }

OSStatus AUBase::NewFactoryPresetSet(const AUPreset&) { return kAudioUnitErr_InvalidProperty; }

OSStatus AUBase::NewCustomPresetSet(const AUPreset& preset)
{
    SetAFactoryPresetAsCurrent(preset);
    return noErr;
}

void AUBase::SetAFactoryPresetAsCurrent(const AUPreset& preset)
{
    plat::CFRetain(preset.presetName);
    plat::CFRelease(mCurrentPreset.presetName);
    mCurrentPreset = preset;
}

UInt32 AUBase::GetNumCustomUIComponents() { return 0; }
void AUBase::GetUIComponentDescs(AudioComponentDescription*) {}
Float64 AUBase::GetLatency() { return 0.0; }
Float64 AUBase::GetTailTime() { return 0.0; }
bool AUBase::SupportsTail() { return false; }
bool AUBase::StreamFormatWritable(AudioUnitScope, AudioUnitElement) { return true; }

UInt32 AUBase::SupportedNumChannels(const AUChannelInfo** outInfo)
{
    if (outInfo != nullptr) *outInfo = nullptr;
    return 0;
}

OSStatus AUBase::ChangeStreamFormat(AudioUnitScope scope, AudioUnitElement element, const AudioStreamBasicDescription&,
                                    const AudioStreamBasicDescription& newFormat)
{
    AUIOElement* io = GetScope(scope).GetIOElement(element);
    if (io == nullptr) return kAudioUnitErr_InvalidElement;
    const OSStatus result = io->SetStreamFormat(newFormat);
    if (result == noErr) PropertyChanged(kAudioUnitProperty_StreamFormat, scope, element);
    return result;
}

AudioComponentMethod AUBase::FastDispatchMethod(SInt16 selector)
{
    switch (selector) {
    case kAudioUnitGetParameterSelect:
    case kAudioUnitSetParameterSelect:
    case kAudioUnitRenderSelect: return ComponentFastDispatchFunction(selector);
    default: return nullptr;
    }
}

// --- render -----------------------------------------------------------------------------------

OSStatus AUBase::DoRender(AudioUnitRenderActionFlags* ioActionFlags, const AudioTimeStamp* timeStamp, UInt32 bus,
                          UInt32 frames, AudioBufferList* ioData)
{
    if (ioActionFlags == nullptr || timeStamp == nullptr || ioData == nullptr) return kAudio_ParamError;
    if (!mInitialized) return kAudioUnitErr_Uninitialized;
    if (frames > mMaxFramesPerSlice) return kAudioUnitErr_TooManyFramesToProcess;
    AUIOElement* output = mOutputs.GetIOElement(bus);
    if (output == nullptr) return kAudioUnitErr_InvalidElement;
    if (ioData->mNumberBuffers != output->NumberChannels()) return kAudio_ParamError;

    const bool hostBuffers = ioData->mNumberBuffers > 0 && ioData->mBuffers[0].mData != nullptr;
    for (UInt32 b = 0; hostBuffers && b < ioData->mNumberBuffers; ++b) {
        if (ioData->mBuffers[b].mData == nullptr || ioData->mBuffers[b].mDataByteSize < frames * sizeof(Float32)) {
            return kAudio_ParamError;
        }
    }

    OSStatus result = noErr;
    try {
        if (hostBuffers) {
            output->SetBufferList(*ioData);
        } else {
            output->PrepareBuffer(frames);
        }
        result = RenderBus(*ioActionFlags, *timeStamp, bus, frames);
        // What the unit left in the element reaches the host: the host's own buffers when
        // the unit rendered into others, else the element's pointers.
        const AudioBufferList& rendered = output->GetBufferList();
        const UInt32 count = std::min(rendered.mNumberBuffers, ioData->mNumberBuffers);
        for (UInt32 b = 0; result == noErr && b < count; ++b) {
            if (!hostBuffers) {
                ioData->mBuffers[b].mData = rendered.mBuffers[b].mData;
                ioData->mBuffers[b].mDataByteSize = frames * sizeof(Float32);
            } else if (rendered.mBuffers[b].mData != nullptr && rendered.mBuffers[b].mData != ioData->mBuffers[b].mData) {
                std::memcpy(ioData->mBuffers[b].mData, rendered.mBuffers[b].mData, frames * sizeof(Float32));
            }
        }
    } catch (...) {
        result = StatusOfCurrentException();
    }
    if (result != noErr) mLastRenderError = result;
    return result;
}

OSStatus AUBase::RenderBus(AudioUnitRenderActionFlags& ioActionFlags, const AudioTimeStamp& timeStamp, UInt32 bus,
                           UInt32 frames)
{
    if (bus != 0) return kAudioUnitErr_InvalidElement;
    return Render(ioActionFlags, timeStamp, frames);
}

OSStatus AUBase::Render(AudioUnitRenderActionFlags&, const AudioTimeStamp&, UInt32)
{
    return kAudio_UnimplementedError;
}

// --- listeners, scopes, busses ----------------------------------------------------------------

OSStatus AUBase::AddPropertyListener(AudioUnitPropertyID id, AudioUnitPropertyListenerProc proc, void* refCon)
{
    if (proc == nullptr) return kAudio_ParamError;
    mPropertyListeners.push_back({id, proc, refCon});
    return noErr;
}

OSStatus AUBase::RemovePropertyListener(AudioUnitPropertyID id, AudioUnitPropertyListenerProc proc, bool anyRefCon,
                                        void* refCon)
{
    const auto removed = [&](const PropertyListener& listener) {
        return listener.id == id && listener.proc == proc && (anyRefCon || listener.refCon == refCon);
    };
    if (mNotifyingListeners > 0) {
        // A listener removed while the listeners are being called is only marked, so that the
        // running loop neither calls it again nor skips the one after it.
        for (PropertyListener& listener : mPropertyListeners) {
            if (removed(listener)) listener.proc = nullptr;
        }
        return noErr;
    }
    std::erase_if(mPropertyListeners, removed);
    return noErr;
}

OSStatus AUBase::FindViewFactory(const char* className, AUCocoaUIBase** outFactory)
{
    if (outFactory == nullptr) return kAudio_ParamError;
    *outFactory = AUViewFactoryFind(className);
    return *outFactory != nullptr ? noErr : kAudioUnitErr_InvalidProperty;
}

void AUBase::PropertyChanged(AudioUnitPropertyID id, AudioUnitScope scope, AudioUnitElement element)
{
    // By index, without a copy: this may run on the render thread, and a listener may add or
    // remove listeners meanwhile (removals are swept once the outermost call is done).
    ++mNotifyingListeners;
    for (std::size_t i = 0; i < mPropertyListeners.size(); ++i) {
        const PropertyListener listener = mPropertyListeners[i];
        if (listener.id == id && listener.proc != nullptr) {
            listener.proc(listener.refCon, GetComponentInstance(), id, scope, element);
        }
    }
    if (--mNotifyingListeners == 0) {
        std::erase_if(mPropertyListeners, [](const PropertyListener& listener) { return listener.proc == nullptr; });
    }
}

AUScope& AUBase::GetScope(AudioUnitScope scope)
{
    switch (scope) {
    case kAudioUnitScope_Global: return mGlobal;
    case kAudioUnitScope_Input: return mInputs;
    case kAudioUnitScope_Output: return mOutputs;
    case kAudioUnitScope_Group: return mGroups;
    default: throw CAXException(kAudioUnitErr_InvalidScope, "GetScope");
    }
}

AUElement* AUBase::GetElement(AudioUnitScope scope, AudioUnitElement element) noexcept
{
    switch (scope) {
    case kAudioUnitScope_Global: return mGlobal.GetElement(element);
    case kAudioUnitScope_Input: return mInputs.GetElement(element);
    case kAudioUnitScope_Output: return mOutputs.GetElement(element);
    case kAudioUnitScope_Group: return mGroups.GetElement(element);
    default: return nullptr;
    }
}

AUInputElement* AUBase::GetInput(AudioUnitElement element)
{
    return static_cast<AUInputElement*>(mInputs.SafeGetElement(element));
}

AUOutputElement* AUBase::GetOutput(AudioUnitElement element)
{
    return static_cast<AUOutputElement*>(mOutputs.SafeGetElement(element));
}

AUElement* AUBase::GlobalElement()
{
    return mGlobal.SafeGetElement(0);
}

OSStatus AUBase::SetBusCount(AudioUnitScope scope, UInt32 count)
{
    if (mInitialized) return kAudioUnitErr_Initialized;
    if (!isIOScope(scope)) return kAudioUnitErr_InvalidScope;
    GetScope(scope).SetNumberOfElements(count);
    return noErr;
}

// --- the host's musical time ------------------------------------------------------------------

OSStatus AUBase::CallHostBeatAndTempo(Float64* outCurrentBeat, Float64* outCurrentTempo) const
{
    if (mHostCallbackInfo.beatAndTempoProc == nullptr) return kAudioUnitErr_CannotDoInCurrentContext;
    return mHostCallbackInfo.beatAndTempoProc(mHostCallbackInfo.hostUserData, outCurrentBeat, outCurrentTempo);
}

OSStatus AUBase::CallHostMusicalTimeLocation(UInt32* outDeltaSampleOffsetToNextBeat, Float32* outTimeSigNumerator,
                                             UInt32* outTimeSigDenominator, Float64* outCurrentMeasureDownBeat) const
{
    if (mHostCallbackInfo.musicalTimeLocationProc == nullptr) return kAudioUnitErr_CannotDoInCurrentContext;
    return mHostCallbackInfo.musicalTimeLocationProc(mHostCallbackInfo.hostUserData, outDeltaSampleOffsetToNextBeat,
                                                     outTimeSigNumerator, outTimeSigDenominator,
                                                     outCurrentMeasureDownBeat);
}

OSStatus AUBase::CallHostTransportState(Boolean* outIsPlaying, Boolean* outTransportStateChanged,
                                        Float64* outCurrentSampleInTimeLine, Boolean* outIsCycling,
                                        Float64* outCycleStartBeat, Float64* outCycleEndBeat) const
{
    if (mHostCallbackInfo.transportStateProc == nullptr) return kAudioUnitErr_CannotDoInCurrentContext;
    return mHostCallbackInfo.transportStateProc(mHostCallbackInfo.hostUserData, outIsPlaying, outTransportStateChanged,
                                                outCurrentSampleInTimeLine, outIsCycling, outCycleStartBeat,
                                                outCycleEndBeat);
}

}  // namespace gs::auk
