// The VST 2 effect's parameters, program and chunks: the host's parameter numbering (below
// 10000 the published parameters, from 10000 on the internal ones) with normalised values and
// texts, the one program's name, the state as the program chunk with a first line "#pgm=" that
// carries the program name, the project-load rule, and the engine's notifications.

#include "GS_VST/common/GS_VST_base.h"

#include "GS_VST/common/GS_VST_Editor.h"
#include "GS_VST/common/GS_VST_Text.h"
#include "GlimmersetFrame/GS_HostNumbers.h"
#include "GlimmersetFrame/GS_AudioManager.h"
#include "GlimmersetFrame/GS_AudioObject.h"
#include "GlimmersetFrame/GS_FileView.h"
#include "GlimmersetFrame/GS_Parameter.h"
#include "GlimmersetFrame/GS_STD.h"
#include "GlimmersetFrame/GS_SharedValue.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

using namespace gs::vst2;

namespace {

constexpr VstInt32 kInternalIndexBase = 10000;
// Hosts give 8 bytes by the interface's letter, and more in practice; the effect's texts
// (up to 31 characters) take 32.
constexpr std::size_t kParameterTextBytes = 32;
constexpr std::int32_t kLongNameLimit = 24;
constexpr std::size_t kShownProgramNameLength = 20;
constexpr std::int32_t kHeaderScanLimit = 255;

}  // namespace

GS_parameter* GS_VST_base::hostParameter(VstInt32 index, std::int32_t* engineIndex, bool* published)
{
    *published = index < kInternalIndexBase;
    *engineIndex = *published ? index : index - kInternalIndexBase;
    return engine != nullptr ? engine->getParamInfo(*engineIndex, *published) : nullptr;
}

// --- values ----------------------------------------------------------------------------------

void GS_VST_base::setParameter(VstInt32 index, float normalised)
{
    // A value that is not a number cannot be placed in any range; one outside 0..1 is clamped.
    double checked = normalised;
    if (engine == nullptr || !gs::host::normalizedFromHost(checked)) return;
    std::int32_t engineIndex = 0;
    bool published = false;
    const GS_parameter* record = hostParameter(index, &engineIndex, &published);
    if (record == nullptr) return;
    float value = toPlain(*record, checked);
    engine->setParameterValue(record->ParamID, false, value);
    if (GS_VST_Editor* shown = vstEditor()) shown->forwardHostParameter(record->ParamID, &value);
}

float GS_VST_base::getParameter(VstInt32 index)
{
    if (engine == nullptr) return 0.0f;
    std::int32_t engineIndex = 0;
    bool published = false;
    const GS_parameter* record = hostParameter(index, &engineIndex, &published);
    if (record == nullptr) return 0.0f;
    // Hosts take only 0..1: a parameter without a range answers 0, a meter above its range 1.
    if (record->maxValue == record->minValue) return 0.0f;
    const float value = engine->getParameterValue(engineIndex, published);
    return static_cast<float>(gs::host::normalizedForHost(toNormalized(*record, value)));
}

// --- texts -----------------------------------------------------------------------------------

void GS_VST_base::getParameterLabel(VstInt32 index, char* label)
{
    if (engine == nullptr) {
        copyBounded(label, kParameterTextBytes, "");
        return;
    }
    std::int32_t engineIndex = 0;
    bool published = false;
    const GS_parameter* record = hostParameter(index, &engineIndex, &published);
    if (record == nullptr) {
        GS_STD::printf("Warning: GS_VST_base::getParameterLabel paramInfo is null. That's unexpected!");
        copyBounded(label, kParameterTextBytes, "unit");
    } else if (record->unitText[0] != '\0') {
        copyBounded(label, kParameterTextBytes, record->unitText, sizeof record->unitText);
    } else if ((record->minValue == 0.0f || record->minValue == -100.0f) && record->maxValue == 100.0f) {
        copyBounded(label, kParameterTextBytes, "%");
    } else {
        copyBounded(label, kParameterTextBytes, "");
    }
}

void GS_VST_base::getParameterDisplay(VstInt32 index, char* text)
{
    if (engine == nullptr) {
        copyBounded(text, kParameterTextBytes, "empty");
        return;
    }
    std::int32_t engineIndex = 0;
    bool published = false;
    const GS_parameter* record = hostParameter(index, &engineIndex, &published);
    const float value = engine->getParameterValue(engineIndex, published);
    if (record != nullptr && kindOf(*record) == k_int && std::isfinite(value)) {
        const char* names = nullptr;
        const std::int32_t count = engine->getParameterValueStrings(record->ParamID, &names, false);
        const float position = value - record->minValue;
        if (names != nullptr && position > -1.0f && position < static_cast<float>(count)) {
            const auto k = static_cast<std::int32_t>(position);
            copyBounded(text, kParameterTextBytes, names + static_cast<std::size_t>(k) * kValueNameBytes,
                        kValueNameBytes);
            return;
        }
    }
    GS_STD::sprintf(text, kParameterTextBytes, "%.2f", value);
}

void GS_VST_base::getParameterName(VstInt32 index, char* text)
{
    if (engine == nullptr) {
        copyBounded(text, kParameterTextBytes, "empty");
        return;
    }
    std::int32_t engineIndex = 0;
    bool published = false;
    const GS_parameter* record = hostParameter(index, &engineIndex, &published);
    if (record == nullptr) return;
    const GS_parameterModuleInfo* info = engine->getModuleInfo(record->moduleID);
    const std::string module = info != nullptr ? fieldText(info->shortID, sizeof info->shortID) : std::string();
    char name[160];
    GS_STD::sprintf(name, "%s: %s", module.c_str(), fieldText(record->longName, sizeof record->longName).c_str());
    if (std::strlen(name) >= kLongNameLimit) {
        GS_STD::sprintf(name, "%s: %s", module.c_str(), fieldText(record->shortName, sizeof record->shortName).c_str());
    }
    copyBounded(text, kParameterTextBytes, name);
}

// --- programs --------------------------------------------------------------------------------

void GS_VST_base::setProgram(VstInt32 program)
{
    programNumber = program;
}

void GS_VST_base::setProgramName(char* name)
{
    if (name == nullptr) return;
    char current[kProgramNameBytes];
    copyProgramName(current);
    if (std::strncmp(name, current, sizeof current - 1) == 0) return;
    setCurrentProgramName(name);
    if (GS_VST_Editor* shown = vstEditor()) shown->forwardPresetName(name);
}

void GS_VST_base::setCurrentProgramName(const char* name)
{
    char kept[kProgramNameBytes] = {};
    copyBounded(kept, sizeof kept, name);
    // A MIDI program change writes the name on the audio thread while the main thread reads it.
    gs::copyToShared(programName, kept, sizeof programName);
    updateDisplay();
}

void GS_VST_base::copyProgramName(char (&name)[kProgramNameBytes]) const noexcept
{
    gs::copyFromShared(name, programName, sizeof programName);
    name[sizeof name - 1] = '\0';
}

std::string GS_VST_base::getCurrentProgramName() const
{
    char name[kProgramNameBytes];
    copyProgramName(name);
    return name;
}

void GS_VST_base::getProgramName(char* text)
{
    if (text == nullptr) return;
    char name[kProgramNameBytes];
    copyProgramName(name);
    const std::size_t length = std::strlen(name);
    if (length < kVstMaxProgramNameLength) {
        copyBounded(text, kVstMaxProgramNameLength, name);
    } else {
        std::memcpy(text, name, kShownProgramNameLength);
        std::memcpy(text + kShownProgramNameLength, "...", 4);
    }
    // This host shows that byte as a broken character.
    if (engine != nullptr && std::strcmp(engine->getHostName(), "Tracktion") == 0) {
        for (char* c = text; *c != '\0'; ++c) {
            if (static_cast<unsigned char>(*c) == 0xAB) *c = '_';
        }
    }
}

bool GS_VST_base::getProgramNameIndexed(VstInt32, VstInt32, char* text)
{
    getProgramName(text);
    return true;
}

// --- chunks ----------------------------------------------------------------------------------

VstInt32 GS_VST_base::getChunk(void** data, bool isPreset)
{
    if (engine == nullptr) return 0;
    std::int32_t size = 0;
    char* blob = nullptr;
    if (isPreset) {
        blob = engine->getStateInfo(&size, 0, nullptr);
    } else {
        char name[kVstMaxProgramNameLength];
        getProgramName(name);
        char header[8 + kVstMaxProgramNameLength];
        GS_STD::sprintf(header, "#pgm=%s", name);
        blob = engine->getStateInfo(&size, 1, header);
    }
    // A host may ask for the size alone; the address goes only where there is a place for it.
    if (data != nullptr) *data = blob;
    return blob != nullptr ? size : 0;
}

VstInt32 GS_VST_base::setChunk(void* data, VstInt32 byteSize, bool)
{
    if (engine == nullptr) return 0;
    // Fewer than 9 bytes hold no state, and the engine takes none beyond its cap: either is
    // refused here, before the program name changes, and the host hears that nothing was loaded.
    if (data == nullptr || byteSize <= 8) {
        GS_STD::printf("ALERT! VST2 setChunk refused: %d bytes at %s hold no state", byteSize,
                       data == nullptr ? "null" : "a pointer");
        return 0;
    }
    if (static_cast<std::uint64_t>(byteSize) > GS_FileView::kStateChunkCap) {
        GS_STD::printf("ALERT! VST2 setChunk refused: %d bytes, more than a state can hold", byteSize);
        return 0;
    }
    const char* bytes = static_cast<const char*>(data);

    const double elapsed = gsVstNow() - creationTime;
    bool projectLoad = false;
    if (elapsed < GS_AudioMan::kProjectLoadSeconds) {
        engine->getProcessDescription()->stored = true;
        projectLoad = true;
    }

    bool hasHeader = false;
    if (std::memcmp(bytes, "#pgm=", 5) == 0) {
        const std::int32_t limit = std::min(byteSize - 5, kHeaderScanLimit);
        char name[kHeaderScanLimit + 1];
        std::int32_t length = 0;
        while (length < limit && bytes[5 + length] != '\n') {
            name[length] = bytes[5 + length];
            ++length;
        }
        name[length] = '\0';
        setProgramName(name);
        updateDisplay();
        hasHeader = true;
    }

    engine->setStateInfo(bytes, byteSize, projectLoad);

    if (GS_VST_Editor* shown = vstEditor(); shown != nullptr && shown->isOpen()) {
        shown->forwardPresetChanged();
        if (hasHeader) {
            char name[kProgramNameBytes];
            copyProgramName(name);
            if (std::strcmp(name, "...") == 0) {
                GS_STD::printf("Program Name is ...");
            } else {
                shown->forwardPresetName(name);
            }
        }
    }
    engine->sendToHost(0, GS_Message::kStateRestored, static_cast<std::int32_t>(elapsed / 1000000.0), nullptr);
    return 1;
}

// --- engine notifications --------------------------------------------------------------------

void GS_VST_base::handleHostNotification(std::int32_t kind, std::int32_t value)
{
    if (engine == nullptr) return;
    switch (kind) {
    case 1: {
        const GS_parameter* record = engine->getParamInfo(value, false);
        if (record == nullptr) return;
        if (kindOf(*record) == k_complex) {
            if (GS_VST_Editor* shown = vstEditor())
                shown->forwardHostParameter(record->ParamID, engine->getParameterValueComplex(value));
            return;
        }
        const float current = engine->getParameterValue(value, false);
        const VstInt32 hostIndex =
            isAutomatable(*record) ? record->publishedIndex : value + kInternalIndexBase;
        setParameter(hostIndex, toNormalized(*record, current));
        break;
    }
    case 2: {
        char name[64] = {};
        engine->getPresetName(name, sizeof name);
        name[sizeof name - 1] = '\0';
        setProgramName(name);
        break;
    }
    case 3: {
        const GS_ProcessDescription& description = *engine->getProcessDescription();
        GS_STD::printf("%s VST telling %s about %d samples latency",
                       fieldText(description.sub, sizeof description.sub).c_str(), engine->getHostName(),
                       static_cast<std::int32_t>(description.latencySamples));
        setInitialDelay(static_cast<VstInt32>(description.latencySamples));
        ioChanged();
        break;
    }
    default:
        break;
    }
}
