#include "platform/vst2/AudioEffect.h"

#include <climits>
#include <cstdio>
#include <cstring>
#include <exception>
#include <new>

namespace gs::vst2 {

namespace {

constexpr VstInt32 kPlaceholderID = 0x4E6F4566;  // 'NoEf'
constexpr VstInt32 kInterfaceVersion = 2400;
constexpr VstInt32 kSetParameterCall = -1;
constexpr VstInt32 kGetParameterCall = -2;

AudioEffect* effectOf(AEffect* record)
{
    return record != nullptr ? static_cast<AudioEffect*>(record->object) : nullptr;
}

// The record's functions: the only ways in from the host. Nothing thrown gets past them.
VstIntPtr dispatchEntry(AEffect* record, VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt)
{
    AudioEffect* effect = effectOf(record);
    if (effect == nullptr) return 0;
    try {
        return effect->dispatcher(opcode, index, value, ptr, opt);
    } catch (const std::exception& error) {
        effect->handleCallFailure(opcode, error.what());
    } catch (...) {
        effect->handleCallFailure(opcode, nullptr);
    }
    return 0;
}

void processEntry(AEffect* record, float** inputs, float** outputs, VstInt32 frames)
{
    if (AudioEffect* effect = effectOf(record); effect != nullptr) effect->process(inputs, outputs, frames);
}

void processReplacingEntry(AEffect* record, float** inputs, float** outputs, VstInt32 frames)
{
    if (AudioEffect* effect = effectOf(record); effect != nullptr) effect->processReplacing(inputs, outputs, frames);
}

void setParameterEntry(AEffect* record, VstInt32 index, float value)
{
    AudioEffect* effect = effectOf(record);
    if (effect == nullptr) return;
    try {
        effect->setParameter(index, value);
    } catch (const std::exception& error) {
        effect->handleCallFailure(kSetParameterCall, error.what());
    } catch (...) {
        effect->handleCallFailure(kSetParameterCall, nullptr);
    }
}

float getParameterEntry(AEffect* record, VstInt32 index)
{
    AudioEffect* effect = effectOf(record);
    if (effect == nullptr) return 0.0f;
    try {
        return effect->getParameter(index);
    } catch (const std::exception& error) {
        effect->handleCallFailure(kGetParameterCall, error.what());
    } catch (...) {
        effect->handleCallFailure(kGetParameterCall, nullptr);
    }
    return 0.0f;
}

// A byte count from the host's pointer-sized value; anything outside int32 becomes -1.
VstInt32 byteCount(VstIntPtr value)
{
    return value >= 0 && value <= INT_MAX ? static_cast<VstInt32>(value) : -1;
}

std::size_t arrangementBytes(VstInt32 channels)
{
    const std::size_t extra = channels > 8 ? static_cast<std::size_t>(channels - 8) : 0;
    return sizeof(VstSpeakerArrangement) + extra * sizeof(VstSpeakerProperties);
}

}  // namespace

// --- editor ----------------------------------------------------------------------------------

AEffEditor::AEffEditor(AudioEffect* owner) : effect(owner) {}

AEffEditor::~AEffEditor() = default;

bool AEffEditor::getRect(ERect** out)
{
    if (out == nullptr) return false;
    *out = &rect;
    return true;
}

bool AEffEditor::open(void*)
{
    return false;
}

void AEffEditor::close() {}

bool AEffEditor::isOpen()
{
    return false;
}

void AEffEditor::idle() {}

bool AEffEditor::onKeyDown(VstKeyCode&)
{
    return false;
}

bool AEffEditor::onKeyUp(VstKeyCode&)
{
    return false;
}

bool AEffEditor::onWheel(float)
{
    return false;
}

bool AEffEditor::setKnobMode(VstInt32)
{
    return false;
}

// --- AudioEffect -----------------------------------------------------------------------------

AudioEffect::AudioEffect(audioMasterCallback host, VstInt32 programs, VstInt32 parameters)
    : audioMaster(host), numPrograms(programs), numParams(parameters)
{
    cEffect.magic = kEffectMagic;
    cEffect.dispatcher = &dispatchEntry;
    cEffect.process = &processEntry;
    cEffect.setParameter = &setParameterEntry;
    cEffect.getParameter = &getParameterEntry;
    cEffect.processReplacing = &processReplacingEntry;
    cEffect.numPrograms = programs;
    cEffect.numParams = parameters;
    cEffect.numInputs = 1;
    cEffect.numOutputs = 2;
    cEffect.ioRatio = 1.0f;
    cEffect.object = this;
    cEffect.uniqueID = kPlaceholderID;
    cEffect.version = 1;
}

AudioEffect::~AudioEffect()
{
    delete editor;
    editor = nullptr;
    cEffect.object = nullptr;
}

VstIntPtr AudioEffect::dispatcher(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt)
{
    char* text = static_cast<char*>(ptr);
    switch (opcode) {
    case kEffOpen:
        open();
        return 0;
    case kEffClose:
        close();
        delete this;
        return 1;
    case kEffSetProgram:
        if (value >= 0 && value < numPrograms) setProgram(static_cast<VstInt32>(value));
        return 0;
    case kEffGetProgram:
        return getProgram();
    case kEffSetProgramName:
        if (text != nullptr) setProgramName(text);
        return 0;
    case kEffGetProgramName:
        if (text != nullptr) getProgramName(text);
        return 0;
    case kEffGetParamLabel:
        if (text != nullptr) getParameterLabel(index, text);
        return 0;
    case kEffGetParamDisplay:
        if (text != nullptr) getParameterDisplay(index, text);
        return 0;
    case kEffGetParamName:
        if (text != nullptr) getParameterName(index, text);
        return 0;
    case kEffSetSampleRate:
        setSampleRate(opt);
        return 0;
    case kEffSetBlockSize:
        setBlockSize(static_cast<VstInt32>(value));
        return 0;
    case kEffMainsChanged:
        if (value != 0) {
            resume();
        } else {
            suspend();
        }
        return 0;
    case kEffEditGetRect:
        return editor != nullptr && editor->getRect(static_cast<ERect**>(ptr)) ? 1 : 0;
    case kEffEditOpen:
        return editor != nullptr && editor->open(ptr) ? 1 : 0;
    case kEffEditClose:
        if (editor != nullptr) editor->close();
        return 0;
    case kEffEditIdle:
        if (editor != nullptr) editor->idle();
        return 0;
    case kEffGetChunk:
        return getChunk(static_cast<void**>(ptr), index != 0);
    case kEffSetChunk:
        return setChunk(ptr, byteCount(value), index != 0);
    case kEffCanBeAutomated:
        return canParameterBeAutomated(index) ? 1 : 0;
    case kEffGetVstVersion:
        return getVstVersion();
    default:
        return 0;
    }
}

void AudioEffect::open() {}
void AudioEffect::close() {}
void AudioEffect::suspend() {}
void AudioEffect::resume() {}

void AudioEffect::setSampleRate(float rate)
{
    sampleRate = rate;
}

void AudioEffect::setBlockSize(VstInt32 size)
{
    blockSize = size;
}

void AudioEffect::process(float**, float**, VstInt32) noexcept {}
void AudioEffect::setParameter(VstInt32, float) {}

float AudioEffect::getParameter(VstInt32)
{
    return 0.0f;
}

void AudioEffect::setProgram(VstInt32 program)
{
    curProgram = program;
}

VstInt32 AudioEffect::getProgram()
{
    return curProgram;
}

void AudioEffect::setProgramName(char*) {}

void AudioEffect::getProgramName(char* name)
{
    *name = '\0';
}

void AudioEffect::getParameterLabel(VstInt32, char* label)
{
    *label = '\0';
}

void AudioEffect::getParameterDisplay(VstInt32, char* text)
{
    *text = '\0';
}

void AudioEffect::getParameterName(VstInt32, char* text)
{
    *text = '\0';
}

VstInt32 AudioEffect::getChunk(void**, bool)
{
    return 0;
}

VstInt32 AudioEffect::setChunk(void*, VstInt32, bool)
{
    return 0;
}

bool AudioEffect::canParameterBeAutomated(VstInt32)
{
    return true;
}

VstInt32 AudioEffect::getVstVersion()
{
    return kInterfaceVersion;
}

void AudioEffect::handleCallFailure(VstInt32 opcode, const char* what) noexcept
{
    std::fprintf(stderr, "ALERT! VST 2 call %d failed: %s\n", static_cast<int>(opcode),
                 what != nullptr ? what : "unknown error");
}

void AudioEffect::setNumParams(VstInt32 parameters)
{
    numParams = parameters;
    cEffect.numParams = parameters;
}

void AudioEffect::setEditor(AEffEditor* newEditor)
{
    editor = newEditor;
    setFlag(kFlagHasEditor, newEditor != nullptr);
}

VstIntPtr AudioEffect::callHost(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt) const
{
    if (audioMaster == nullptr) return 0;
    return audioMaster(const_cast<AEffect*>(&cEffect), opcode, index, value, ptr, opt);
}

bool AudioEffect::updateDisplay()
{
    return callHost(kHostUpdateDisplay) != 0;
}

void AudioEffect::setParameterAutomated(VstInt32 index, float value)
{
    setParameter(index, value);
    callHost(kHostAutomate, index, 0, nullptr, value);
}

void AudioEffect::setFlag(VstInt32 flag, bool state)
{
    if (state) {
        cEffect.flags |= flag;
    } else {
        cEffect.flags &= ~flag;
    }
}

// --- AudioEffectX ----------------------------------------------------------------------------

AudioEffectX::AudioEffectX(audioMasterCallback host, VstInt32 programs, VstInt32 parameters)
    : AudioEffect(host, programs, parameters)
{
}

AudioEffectX::~AudioEffectX() = default;

VstIntPtr AudioEffectX::dispatcher(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt)
{
    char* text = static_cast<char*>(ptr);
    switch (opcode) {
    case kEffProcessEvents:
        return processEvents(static_cast<VstEvents*>(ptr));
    case kEffGetProgramNameIndexed:
        return getProgramNameIndexed(static_cast<VstInt32>(value), index, text) ? 1 : 0;
    case kEffConnectInput:
        inputConnected(index, static_cast<VstInt32>(value));
        return 1;
    case kEffConnectOutput:
        outputConnected(index, static_cast<VstInt32>(value));
        return 1;
    case kEffGetInputProperties:
        return getInputProperties(index, static_cast<VstPinProperties*>(ptr)) ? 1 : 0;
    case kEffGetOutputProperties:
        return getOutputProperties(index, static_cast<VstPinProperties*>(ptr)) ? 1 : 0;
    case kEffGetPlugCategory:
        return getPlugCategory();
    case kEffSetSpeakerArrangement:
        return setSpeakerArrangement(reinterpret_cast<VstSpeakerArrangement*>(value),
                                     static_cast<VstSpeakerArrangement*>(ptr))
                   ? 1
                   : 0;
    case kEffGetSpeakerArrangement:
        return getSpeakerArrangement(reinterpret_cast<VstSpeakerArrangement**>(value),
                                     static_cast<VstSpeakerArrangement**>(ptr))
                   ? 1
                   : 0;
    case kEffGetEffectName:
        return text != nullptr && getEffectName(text) ? 1 : 0;
    case kEffGetVendorString:
        return text != nullptr && getVendorString(text) ? 1 : 0;
    case kEffGetProductString:
        return text != nullptr && getProductString(text) ? 1 : 0;
    case kEffGetVendorVersion:
        return getVendorVersion();
    case kEffVendorSpecific:
        return vendorSpecific(index, value, ptr, opt);
    case kEffCanDo:
        return text != nullptr ? canDo(text) : 0;
    case kEffGetTailSize:
        return getGetTailSize();
    case kEffShellGetNextPlugin:
        return text != nullptr ? getNextShellPlugin(text) : 0;
    case kEffStartProcess:
        return startProcess();
    case kEffStopProcess:
        return stopProcess();
    case kEffEditKeyDown:
    case kEffEditKeyUp: {
        if (editor == nullptr) return 0;
        VstKeyCode key{};
        key.character = index;
        key.virt = static_cast<unsigned char>(value);
        // The modifier bits travel as a float; one that is no byte carries none.
        key.modifier = opt >= 0.0f && opt < 256.0f ? static_cast<unsigned char>(opt) : 0;
        const bool taken = opcode == kEffEditKeyDown ? editor->onKeyDown(key) : editor->onKeyUp(key);
        return taken ? 1 : 0;
    }
    case kEffSetEditKnobMode:
        return editor != nullptr && editor->setKnobMode(static_cast<VstInt32>(value)) ? 1 : 0;
    default:
        return AudioEffect::dispatcher(opcode, index, value, ptr, opt);
    }
}

VstInt32 AudioEffectX::processEvents(VstEvents*) noexcept
{
    return 0;
}

bool AudioEffectX::getProgramNameIndexed(VstInt32, VstInt32, char*)
{
    return false;
}

bool AudioEffectX::getInputProperties(VstInt32, VstPinProperties*)
{
    return false;
}

bool AudioEffectX::getOutputProperties(VstInt32, VstPinProperties*)
{
    return false;
}

bool AudioEffectX::setSpeakerArrangement(VstSpeakerArrangement*, VstSpeakerArrangement*)
{
    return false;
}

bool AudioEffectX::getSpeakerArrangement(VstSpeakerArrangement** input, VstSpeakerArrangement** output)
{
    if (input != nullptr) *input = nullptr;
    if (output != nullptr) *output = nullptr;
    return false;
}

VstInt32 AudioEffectX::startProcess()
{
    return 0;
}

VstInt32 AudioEffectX::stopProcess()
{
    return 0;
}

bool AudioEffectX::getEffectName(char*)
{
    return false;
}

bool AudioEffectX::getVendorString(char*)
{
    return false;
}

bool AudioEffectX::getProductString(char*)
{
    return false;
}

VstInt32 AudioEffectX::getVendorVersion()
{
    return 0;
}

VstIntPtr AudioEffectX::vendorSpecific(VstInt32, VstIntPtr, void*, float)
{
    return 0;
}

VstInt32 AudioEffectX::canDo(char*)
{
    return 0;
}

VstInt32 AudioEffectX::getPlugCategory()
{
    return 0;
}

VstInt32 AudioEffectX::getNextShellPlugin(char*)
{
    return 0;
}

VstInt32 AudioEffectX::getGetTailSize()
{
    return 0;
}

void AudioEffectX::inputConnected(VstInt32, VstInt32) {}
void AudioEffectX::outputConnected(VstInt32, VstInt32) {}

VstTimeInfo* AudioEffectX::getTimeInfo(VstInt32 filter) const noexcept
{
    return reinterpret_cast<VstTimeInfo*>(callHost(kHostGetTime, 0, filter));
}

VstInt32 AudioEffectX::getCurrentProcessLevel() const noexcept
{
    return static_cast<VstInt32>(callHost(kHostGetCurrentProcessLevel));
}

bool AudioEffectX::getHostProductString(char* text) const
{
    if (text == nullptr) return false;
    text[0] = '\0';
    return callHost(kHostGetProductString, 0, 0, text) != 0;
}

VstInt32 AudioEffectX::canHostDo(const char* text) const
{
    return callHost(kHostCanDo, 0, 0, const_cast<char*>(text)) != 0 ? 1 : 0;
}

VstIntPtr AudioEffectX::hostVendorSpecific(VstInt32 index, VstIntPtr value, void* ptr, float opt) const
{
    return callHost(kHostVendorSpecific, index, value, ptr, opt);
}

bool AudioEffectX::wantEvents(VstInt32 filter)
{
    return callHost(kHostWantMidi, 0, filter) != 0;
}

bool AudioEffectX::ioChanged()
{
    return callHost(kHostIOChanged) != 0;
}

bool AudioEffectX::sizeWindow(VstInt32 width, VstInt32 height)
{
    return callHost(kHostSizeWindow, width, height) != 0;
}

bool AudioEffectX::beginEdit(VstInt32 index)
{
    return callHost(kHostBeginEdit, index) != 0;
}

bool AudioEffectX::endEdit(VstInt32 index)
{
    return callHost(kHostEndEdit, index) != 0;
}

bool AudioEffectX::allocateArrangement(VstSpeakerArrangement** arrangement, VstInt32 channels)
{
    if (arrangement == nullptr || channels < 0) return false;
    deallocateArrangement(arrangement);
    void* block = ::operator new(arrangementBytes(channels), std::nothrow);
    if (block == nullptr) return false;
    std::memset(block, 0, arrangementBytes(channels));
    *arrangement = static_cast<VstSpeakerArrangement*>(block);
    (*arrangement)->numChannels = channels;
    return true;
}

bool AudioEffectX::deallocateArrangement(VstSpeakerArrangement** arrangement)
{
    if (arrangement == nullptr) return false;
    ::operator delete(*arrangement);
    *arrangement = nullptr;
    return true;
}

bool AudioEffectX::matchArrangement(VstSpeakerArrangement** to, const VstSpeakerArrangement* from)
{
    if (to == nullptr || from == nullptr) return false;
    if (!allocateArrangement(to, from->numChannels)) return false;
    (*to)->type = from->type;
    std::memcpy((*to)->speakers, from->speakers, static_cast<std::size_t>(from->numChannels) * sizeof(VstSpeakerProperties));
    return true;
}

}  // namespace gs::vst2
