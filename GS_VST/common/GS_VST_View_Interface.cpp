// The VST 2 editor bridge: the engine of its own instance, the host through the effect.

#include "GS_VST/common/GS_VST_View_Interface.h"

#include "GS_Files/GS_ModulePresetList.h"
#include "GS_VST/common/GS_VST_Editor.h"
#include "GS_VST/common/GS_VST_base.h"
#include "GS_View/GS_ViewControl.h"
#include "GS_View/GS_ViewMan.h"
#include "GlimmersetFrame/GS_AudioManager.h"
#include "GlimmersetFrame/GS_Parameter.h"
#include "GlimmersetFrame/GS_STD.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

constexpr const char* kPresetFileExtension = "fxp";

// The value truncated toward zero, held inside int32 (NaN is 0).
std::int32_t truncated(float v)
{
    if (std::isnan(v)) return 0;
    if (v >= 2147483520.0f) return INT32_MAX;
    if (v <= -2147483520.0f) return INT32_MIN;
    return static_cast<std::int32_t>(v);
}

void writeText(char* out, std::size_t capacity, const char* text, std::size_t length)
{
    const std::size_t n = std::min(length, capacity - 1);
    std::memcpy(out, text, n);
    out[n] = '\0';
}

}  // namespace

GS_VST_View_Interface::GS_VST_View_Interface(GS_VST_Editor* owner, GS_VST_base* vstEffect, GS_AudioMan* audioMan)
    : GS_Bridge_View_Interface(audioMan), editor(owner), effect(vstEffect)
{
    std::snprintf(presetExtension, sizeof presetExtension, "%s", kPresetFileExtension);
}

GS_VST_View_Interface::~GS_VST_View_Interface()
{
    clearInstanceTag();
    ModuleInfo.clear();
    automatableTable.clear();
}

GS_parameterModuleInfo* GS_VST_View_Interface::getModuleInfo(std::int32_t index)
{
    if (index < 0 || index >= numModules || static_cast<std::size_t>(index) >= ModuleInfo.size()) return nullptr;
    return &ModuleInfo[static_cast<std::size_t>(index)];
}

void GS_VST_View_Interface::buildParameterConnections(GS_ViewMan* owner)
{
    GS_Bridge_View_Interface::buildParameterConnections(owner);
    ready = true;
}

void GS_VST_View_Interface::resizeView(float width, float height)
{
    if (!GS_VST_Editor::isEditorSize(width, height)) {
        GS_STD::printf("GS_VST_View_Interface::resizeView: size refused");
        return;
    }
    // The editor asks the host itself, once.
    if (editor != nullptr) editor->setEditorBounds(width, height);
}

void GS_VST_View_Interface::view_setParameter(std::int32_t index, const void* value)
{
    const GS_parameter* record = getParamInfo(index, false);
    GS_AudioMan* audioMan = getAudioMan();
    if (record == nullptr || value == nullptr || audioMan == nullptr) {
        GS_STD::printf("GS_VST_View_Interface::view_setParameter: parameter %d refused", index);
        return;
    }
    if (!acceptsValue(*record, value, valueRefusals)) return;
    if (kindOf(*record) == k_complex) {
        audioMan->setParameterValueComplex(index, value, static_cast<std::int32_t>(record->maxValue));
    } else {
        const float v = readFloat(value);
        audioMan->setParameterValue(index, false, v);
        if (isAutomatable(*record) && effect != nullptr) {
            // The host takes only 0..1: a value outside the range is automated at its end.
            const float span = record->maxValue - record->minValue;
            float normalised = span != 0.0f ? (v - record->minValue) / span : 0.0f;
            normalised = std::isfinite(normalised) ? std::clamp(normalised, 0.0f, 1.0f) : 0.0f;
            effect->setParameterAutomated(record->publishedIndex, normalised);
        }
    }
    GS_View_Interface::view_setParameter(index, value);
}

void GS_VST_View_Interface::getParameterValueText(std::int32_t index, const void* value, char* out,
                                                  std::size_t capacity)
{
    if (out == nullptr || capacity == 0) return;
    const GS_parameter* record = getParamInfo(index, false);
    GS_AudioMan* audioMan = getAudioMan();
    if (record == nullptr || kindOf(*record) != k_int || audioMan == nullptr) {
        GS_Bridge_View_Interface::getParameterValueText(index, value, out, capacity);
        return;
    }
    if (value == nullptr) value = getParameterValuePointer(index);
    if (value == nullptr) {
        writeText(out, capacity, "void", 4);
        return;
    }
    const std::int32_t whole = truncated(readFloat(value));
    const char* names = nullptr;
    const std::int32_t count = audioMan->getParameterValueStrings(index, &names, false);
    const std::int64_t entry = static_cast<std::int64_t>(whole) - truncated(record->minValue);
    if (names != nullptr && entry >= 0 && entry < count) {
        const char* name = names + static_cast<std::size_t>(entry) * kValueNameBytes;
        writeText(out, capacity, name, strnlen(name, kValueNameBytes));
        return;
    }
    const std::string text = std::to_string(whole);
    writeText(out, capacity, text.c_str(), text.size());
}

void GS_VST_View_Interface::setParameterGesture(std::int32_t index, bool begin)
{
    const GS_parameter* record = getParamInfo(index, false);
    if (record == nullptr || !isAutomatable(*record) || effect == nullptr) return;
    if (begin) {
        effect->beginEdit(record->publishedIndex);
    } else {
        effect->endEdit(record->publishedIndex);
    }
}

void GS_VST_View_Interface::getProcessDescription(GS_ProcessDescription& description)
{
    GS_AudioMan* audioMan = getAudioMan();
    if (audioMan == nullptr || audioMan->getProcessDescription() == nullptr) return;
    description = *audioMan->getProcessDescription();
}

void GS_VST_View_Interface::nativePresetChanged(const char* name)
{
    if (GS_ViewMan* owner = getViewMan()) {
        owner->scheduleParameterRefresh();
        owner->handlePresetNameChanged();
    }
    if (effect != nullptr) effect->setCurrentProgramName(name != nullptr ? name : "");
}

void GS_VST_View_Interface::presentPresetChanged()
{
    // A MIDI program change announces itself on the audio thread: the base raises the flag
    // that the editor's next tick serves by calling this again.
    if (!onEditorThread()) {
        GS_View_Interface::presentPresetChanged();
        return;
    }
    if (!ready) return;
    const GS_parameter* file = findParameter("PCore", "PFile");
    ModulePresetList* list = findModulePresetList(kPresetList);
    if (file == nullptr || list == nullptr) return;
    const auto* text = static_cast<const char*>(getParameterValuePointer(file->ParamID));
    if (text == nullptr || file->maxValue < 1.0f) return;
    // The parameter's bytes need not hold a terminator: read no further than their size.
    const std::string fileName(text, strnlen(text, static_cast<std::size_t>(file->maxValue)));
    std::string name;
    std::string extension;
    if (!splitPresetFileName(fileName.c_str(), name, extension)) return;
    list->setPendingPreset(name.c_str(), extension.c_str());
}

void GS_VST_View_Interface::setStateInfo(const void* bytes, std::size_t size, const char* listName)
{
    GS_AudioMan* audioMan = getAudioMan();
    if (audioMan == nullptr || bytes == nullptr || size == 0 || size > static_cast<std::size_t>(INT32_MAX)) {
        GS_STD::printf("GS_VST_View_Interface::setStateInfo: a state of %u bytes refused", static_cast<unsigned>(size));
        return;
    }
    GS_parameter* select = listName != nullptr ? selectModuleForState(listName, false) : nullptr;
    audioMan->setStateInfo(static_cast<const char*>(bytes), static_cast<std::int32_t>(size), false);
    if (effect != nullptr) effect->updateDisplay();
    if (select != nullptr) {
        const float none = 0.0f;
        view_setParameter(select->ParamID, &none);
    }
}

std::vector<std::uint8_t> GS_VST_View_Interface::getStateInfo()
{
    return makeProgramFileImage();
}

void GS_VST_View_Interface::externSetPresetName(const char* name)
{
    if (!onEditorThread()) {
        // Nothing of the editor may be touched here; the next tick follows the preset the
        // state names instead.
        GS_View_Interface::presentPresetChanged();
        return;
    }
    const char* shown = name != nullptr ? name : "";
    ModulePresetList* list = findModulePresetList(kPresetList);
    if (list != nullptr && list->getCurrentPresetName() != shown)
        list->setCurrentPreset(shown, kPresetFileExtension, 0, false);
    if (GS_ViewMan* owner = getViewMan()) owner->handlePresetNameChanged();
}
