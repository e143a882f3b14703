// The VST 2 effect: creation, identity and capability answers, pins, speaker arrangements,
// the editor's size and destruction.

#include "GS_VST/common/GS_VST_base.h"

#include "GS_VST/common/GS_VST_Editor.h"
#include "GS_VST/common/GS_VST_Text.h"
#include "GlimmersetFrame/GS_NameTables.h"
#include "GlimmersetFrame/GS_AudioManager.h"
#include "GlimmersetFrame/GS_Parameter.h"
#include "GlimmersetFrame/GS_STD.h"
#include "ObjectLibrary/Quorivane_AudioMan.h"
#include "platform/machine/MonotonicClock.h"
#include "platform/machine/ProcessName.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string_view>

using namespace gs::vst2;

namespace {

constexpr std::string_view kAntiCollideName = "QuorivaneANTICOLLIDE";
constexpr const char* kProductName = "Quorivane";

// Editor scale by "GUI Scale" + 3 (the parameter runs from -3 to 10).
constexpr const float* kGuiScales = guiScaleFactors;
constexpr std::int32_t kGuiScaleCount = uiSizeOptionCount;

// The capabilities the effect claims; everything else is answered 0.
constexpr std::string_view kCapabilities[] = {"receiveVstEvents",    "receiveVstMidiEvent", "receiveVstTimeInfo",
                                              "2in2out",             "plugAsChannelInsert", "plugAsSend"};

GS_AudioMan* makeProductEngine(std::uint32_t uniqueID)
{
    return new Quorivane_AudioMan(uniqueID);
}

// Replaces `*arrangement` by one of the effect's own: `channels` channels of their standard type.
void ownArrangement(VstSpeakerArrangement** arrangement, std::int32_t channels)
{
    if (AudioEffectX::allocateArrangement(arrangement, channels)) (*arrangement)->type = vstArrangementType(channels);
}

}  // namespace

VstInt32 vstArrangementType(std::int32_t channels)
{
    switch (channels) {
    case 0: return kSpeakerArrEmpty;
    case 1: return kSpeakerArrMono;
    case 2: return kSpeakerArrStereo;
    case 3: return kSpeakerArr30Music;
    case 4: return kSpeakerArr40Music;
    case 5: return kSpeakerArr50;
    case 6: return kSpeakerArr51;
    case 7: return kSpeakerArr70Music;
    case 8: return kSpeakerArr71Music;
    default: break;
    }
    if (channels >= 9 && channels <= 11) return kSpeakerArr81Music;
    if (channels >= 12 && channels <= 18) return kSpeakerArr102;
    // Wider busses have no standard layout; the host is told the speakers are its to name.
    return kSpeakerArrUserDefined;
}

double gsVstNow() noexcept
{
    return static_cast<double>(gs::plat::monotonicNanoseconds()) * 1e-9;
}

GS_VST_Identity findVstIdentity(const GS_PluginDefinition* definitions)
{
    if (definitions == nullptr) return {};
    const auto identityOf = [](const GS_PluginDefinition& row) {
        return GS_VST_Identity{row.pluginID, row.kind == 0, row.editorWidth, row.editorHeight};
    };
    if (definitions[0].pluginID == 0) return identityOf(definitions[0]);

    for (std::int32_t row = 0; row < kPluginDefinitionRows; ++row) {
        const GS_PluginDefinition& candidate = definitions[row];
        if (row > 0 && candidate.pluginID == 0) break;
        if (candidate.productName != nullptr && kAntiCollideName == candidate.productName) return identityOf(candidate);
    }
    return identityOf(definitions[0]);
}

// --- creation --------------------------------------------------------------------------------

GS_VST_base::GS_VST_base(audioMasterCallback host, const GS_VST_Construction& construction)
    : AudioEffectX(host, 1, 1)
{
    GS_STD::sprintf(programName, "%s", "initialize");

    const GS_VST_Identity identity =
        findVstIdentity(construction.definitions != nullptr ? construction.definitions : GS_PluginDefinitions);
    isInstrument = identity.isInstrument;
    editorWidth = identity.editorWidth;
    editorHeight = identity.editorHeight;
    setUniqueID(static_cast<VstInt32>(identity.uniqueID));

    try {
        engine.reset((construction.makeEngine != nullptr ? construction.makeEngine : &makeProductEngine)(
            identity.uniqueID));

        // A host that names itself is known by that name, any other by its process name.
        char hostProduct[128] = {};
        if (getHostProductString(hostProduct)) {
            hostProduct[sizeof hostProduct - 1] = '\0';
            engine->setHostName(hostProduct);
        } else {
            engine->setHostName(gs::plat::processName().c_str());
        }
        if (std::strcmp(engine->getHostName(), "noltStandAlone") == 0) engine->setStandAloneHost(nullptr);
        engine->setPluginAPI("VST2");
        engine->engage();

        GS_ProcessDescription& description = *engine->getProcessDescription();
        if (isInstrument && std::strcmp(engine->getHostName(), "Digital Performer") == 0) {
            GS_STD::printf("fix for Digital Performer VST2 (no inputs)");
            description.inputBusses = 0;
        }
        setNumParams(engine->getNumParametersOfKind(1));

        if (getHostCallback() != nullptr) {
            const auto perBus = static_cast<std::int32_t>(description.channelsPerBus);
            const auto inputs = perBus * static_cast<std::int32_t>(description.inputBusses);
            const auto outputs = perBus * static_cast<std::int32_t>(description.outputBusses);
            setNumInputs(inputs);
            setNumOutputs(outputs);
            if (description.inputBusses != 0 && allocateArrangement(&plugInput, perBus)) {
                plugInput->type = kSpeakerArrStereo;
            }
            if (allocateArrangement(&plugOutput, perBus)) plugOutput->type = kSpeakerArrStereo;
            surroundAware = false;
            canProcessReplacing();
            setInitialDelay(static_cast<VstInt32>(description.latencySamples));
            isSynth(isInstrument);
            noTail(false);
            programsAreChunks(true);
        }

        suspend();
        creationTime = gsVstNow();
        engine->setHostCallback(&GS_VST_base::hostNotificationCallback, this);

        // The key state is optional: a product without it (this one) is not worth a line.
        const auto keyParameter = [&](const char* module) {
            const GS_parameter* record = engine->findParameter(module, "KeyP");
            return record != nullptr ? record->ParamID : -1;
        };
        keyParamIndex = keyParameter("VCC");
        if (keyParamIndex < 1) keyParamIndex = keyParameter("MIDI");
    } catch (...) {
        deallocateArrangement(&plugInput);
        deallocateArrangement(&plugOutput);
        if (engine != nullptr) engine->shutDown();
        engine.reset();
        throw;
    }
}

GS_VST_base::~GS_VST_base()
{
    delete editor;
    editor = nullptr;
    if (engine != nullptr) {
        if (engine->getInstanceCount() == 1) engine->storeMidiSettings();
        engine->shutDown();
        engine.reset();
    }
    if (plugInput != nullptr) deallocateArrangement(&plugInput);
    if (plugOutput != nullptr) deallocateArrangement(&plugOutput);
}

void GS_VST_base::hostNotificationCallback(std::int32_t kind, std::int32_t value, void* userData)
{
    if (userData != nullptr) static_cast<GS_VST_base*>(userData)->handleHostNotification(kind, value);
}

void GS_VST_base::handleCallFailure(VstInt32 opcode, const char* what) noexcept
{
    GS_STD::printf("ALERT! GS_VST_base: host call %d failed: %s", opcode, what != nullptr ? what : "unknown error");
}

// --- identity --------------------------------------------------------------------------------

bool GS_VST_base::getEffectName(char* name)
{
    if (engine == nullptr) {
        copyBounded(name, kVstMaxEffectNameLength, "empty fx");
    } else {
        const GS_ProcessDescription& description = *engine->getProcessDescription();
        copyBounded(name, kVstMaxEffectNameLength, description.sub, sizeof description.sub);
    }
    return true;
}

bool GS_VST_base::getProductString(char* text)
{
    if (engine == nullptr) {
        copyBounded(text, kVstMaxProductStringLength, "empty fx");
    } else {
        const GS_ProcessDescription& description = *engine->getProcessDescription();
        copyBounded(text, kVstMaxProductStringLength, description.name, sizeof description.name);
    }
    return true;
}

bool GS_VST_base::getVendorString(char* text)
{
    if (engine == nullptr) {
        copyBounded(text, kVstMaxVendorStringLength, "nolt fx");
    } else {
        const GS_ProcessDescription& description = *engine->getProcessDescription();
        copyBounded(text, kVstMaxVendorStringLength, description.manufacturer, sizeof description.manufacturer);
    }
    return true;
}

VstInt32 GS_VST_base::getVendorVersion()
{
    return engine != nullptr ? static_cast<VstInt32>(engine->getProcessDescription()->Version) : 0;
}

VstInt32 GS_VST_base::canDo(char* text)
{
    if (text == nullptr) return 0;
    for (std::string_view capability : kCapabilities) {
        if (capability == text) return 1;
    }
    return 0;
}

VstInt32 GS_VST_base::getPlugCategory()
{
    return isInstrument ? kPlugCategSynth : kPlugCategEffect;
}

VstInt32 GS_VST_base::getNextShellPlugin(char*)
{
    return 0;
}

// --- editor size -----------------------------------------------------------------------------

std::int32_t GS_VST_base::getEditorWidth()
{
    return editorWidth;
}

std::int32_t GS_VST_base::getEditorHeight()
{
    return editorHeight;
}

namespace {

// The factor of the "GUI Scale" parameter of "PCore"; 1 without one.
float guiScale(GS_AudioMan* engine)
{
    if (engine == nullptr) return 1.0f;
    const GS_parameter* record = engine->findParameter("PCore", "GScale");
    if (record == nullptr) return 1.0f;
    const float value = engine->getParameterValue(record->ParamID, false);
    if (value == 0.0f || value != value) return 1.0f;
    const auto entry = std::clamp(static_cast<std::int32_t>(value + 3.0f), 0, kGuiScaleCount - 1);
    return kGuiScales[entry];
}

}  // namespace

std::int32_t GS_VST_base::getSizedWidth()
{
    const float scale = guiScale(engine.get());
    const auto width = static_cast<std::int32_t>(static_cast<float>(getEditorWidth()) * scale);
    return width;
}

std::int32_t GS_VST_base::getSizedHeight()
{
    return static_cast<std::int32_t>(static_cast<float>(getEditorHeight()) * guiScale(engine.get()));
}

GS_VST_Editor* GS_VST_base::vstEditor() const
{
    return dynamic_cast<GS_VST_Editor*>(editor);
}

// --- pins ------------------------------------------------------------------------------------

namespace {

// Label, short label and flags of one pin.
void describePin(VstPinProperties* properties, const GS_ProcessDescription& description, const char* label,
                 char shortLabelDigit)
{
    copyBounded(properties->label, kVstMaxLabelLength, label);
    // The first six bytes of the module name and a digit, as hosts show in narrow places.
    std::memcpy(properties->shortLabel, description.sub, 6);
    properties->shortLabel[6] = shortLabelDigit;
    properties->shortLabel[7] = '\0';
    properties->flags = kVstPinIsActive | (description.channelsPerBus != 1 ? kVstPinIsStereo : 0);
}

}  // namespace

// A host may ask without a record whether a pin exists: it is answered, and nothing is written.
bool GS_VST_base::getInputProperties(VstInt32 index, VstPinProperties* properties)
{
    if (engine == nullptr) return true;
    const GS_ProcessDescription& description = *engine->getProcessDescription();
    if (index < 0 || index >= static_cast<VstInt32>(description.inputBusses * description.channelsPerBus)) {
        return false;
    }
    if (properties == nullptr) return true;
    const std::string sub = fieldText(description.sub, sizeof description.sub);
    char label[kVstMaxLabelLength];
    if (description.inputBusses == 2 && index == 2 && description.outputBusses == 1) {
        GS_STD::sprintf(label, "%s External Sidechain", sub.c_str());
    } else {
        GS_STD::sprintf(label, "%s-In%d", sub.c_str(), index);
    }
    describePin(properties, description, label, static_cast<char>('0' + index));
    return true;
}

bool GS_VST_base::getOutputProperties(VstInt32 index, VstPinProperties* properties)
{
    if (engine == nullptr) return true;
    const GS_ProcessDescription& description = *engine->getProcessDescription();
    if (index < 0 || index >= static_cast<VstInt32>(description.outputBusses * description.channelsPerBus)) {
        return false;
    }
    if (properties == nullptr) return true;
    char label[kVstMaxLabelLength];
    GS_STD::sprintf(label, "%s-Out%d", fieldText(description.sub, sizeof description.sub).c_str(), index + 1);
    describePin(properties, description, label, static_cast<char>('1' + index));
    return true;
}

// --- speaker arrangements --------------------------------------------------------------------

bool GS_VST_base::setSpeakerArrangement(VstSpeakerArrangement* input, VstSpeakerArrangement* output)
{
    if (engine == nullptr) return true;
    if (input == nullptr || output == nullptr) return false;
    surroundAware = true;
    const GS_ProcessDescription& description = *engine->getProcessDescription();
    const auto perBus = static_cast<std::int32_t>(description.channelsPerBus);
    const std::int32_t inputLimit = perBus * static_cast<std::int32_t>(description.inputBusses);

    // A host layout the product can take is copied; any other (a negative count included, and
    // no input at all for a product that has inputs: it would render silence) is replaced by
    // the product's own and refused.
    const std::int32_t inputMinimum = inputLimit > 0 ? 1 : 0;
    bool taken = true;
    if (input->numChannels >= inputMinimum && input->numChannels <= inputLimit) {
        matchArrangement(&plugInput, input);
    } else {
        ownArrangement(&plugInput, perBus);
        taken = false;
    }
    if (output->numChannels >= 0 && output->numChannels <= perBus) {
        matchArrangement(&plugOutput, output);
    } else {
        ownArrangement(&plugOutput, perBus);
        taken = false;
    }
    return taken;
}

// Both places are needed, as setSpeakerArrangement needs both sides: a call that cannot be
// answered whole writes nothing, answers 0 and leaves the channel mapping as it was.
bool GS_VST_base::getSpeakerArrangement(VstSpeakerArrangement** input, VstSpeakerArrangement** output)
{
    if (input == nullptr || output == nullptr) return false;
    *input = plugInput;
    *output = plugOutput;
    surroundAware = true;
    return true;
}
