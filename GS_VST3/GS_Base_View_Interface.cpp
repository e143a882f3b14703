#include "GS_VST3/GS_Base_View_Interface.h"

#include "GS_Files/GS_ModulePresetList.h"
#include "GS_View/GS_ViewMan.h"
#include "GlimmersetFrame/GS_AudioManager.h"
#include "GlimmersetFrame/GS_AudioObject.h"
#include "GlimmersetFrame/GS_STD.h"

#include <cstring>

GS_Base_View_Interface::GS_Base_View_Interface(GS_AudioMan* audioMan) : GS_Bridge_View_Interface(audioMan)
{
    GS_STD::sprintf(presetExtension, "%s", "fxp");
}

GS_Base_View_Interface::~GS_Base_View_Interface()
{
    clearInstanceTag();
}

void GS_Base_View_Interface::buildParameterConnections(GS_ViewMan* owner)
{
    GS_AudioMan* audioMan = getAudioMan();
    std::vector<GS_parameterModuleInfo> modules;
    std::vector<GS_parameter> parameters;
    if (audioMan != nullptr) {
        const std::int32_t moduleCount = audioMan->getNumModules();
        for (std::int32_t m = 0; m < moduleCount; ++m)
            if (const GS_parameterModuleInfo* record = audioMan->getModuleInfo(m)) modules.push_back(*record);
        const std::int32_t parameterCount = audioMan->getNumParametersOfKind(0);
        for (std::int32_t p = 0; p < parameterCount; ++p) {
            const GS_parameter* record = audioMan->getParamInfo(p, false);
            if (record == nullptr) {
                // A hole would shift every later record off its index: keep the records before it.
                GS_STD::printf("GS_Base_View_Interface: parameter %d has no record, %d of %d copied", p, p,
                               parameterCount);
                break;
            }
            parameters.push_back(*record);
        }
    }
    // Complex automatable parameters count as automatable, as the engine publishes them.
    adoptRecords(modules.data(), static_cast<std::int32_t>(modules.size()), parameters.data(),
                 static_cast<std::int32_t>(parameters.size()), true);
    bindTables(owner);
    if (owner != nullptr) owner->handlePresetNameChanged();
}

void GS_Base_View_Interface::getProcessDescription(GS_ProcessDescription& description)
{
    GS_AudioMan* audioMan = getAudioMan();
    const GS_ProcessDescription* own = audioMan != nullptr ? audioMan->getProcessDescription() : nullptr;
    if (own != nullptr) std::memcpy(&description, own, sizeof description);
}

std::vector<std::uint8_t> GS_Base_View_Interface::getStateInfo() { return makeProgramFileImage(); }

void GS_Base_View_Interface::externSetPresetName(const char* name)
{
    ModulePresetList* list = findModulePresetList(kPresetList);
    if (list != nullptr) list->setCurrentPreset(name != nullptr ? name : "", ".fxp", 0, false);
    if (viewMan != nullptr) viewMan->handlePresetNameChanged();
    GS_STD::printf("externSetPresetName");
}
