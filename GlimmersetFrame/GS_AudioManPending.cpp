// Operations of GS_AudioMan whose behaviour is not built yet: engaging, the host link, the
// render paths, MIDI, parameter access, state and preferences. Until each arrives it answers
// a neutral value (0, null, false, or the field it reports) and changes nothing. Move an
// operation out of this file when its behaviour is written.

#include "GlimmersetFrame/GS_AudioManager.h"

#include "GlimmersetFrame/GS_STD.h"

void GS_AudioMan::receiveMessage(GS_Object* sender, std::int32_t message, std::int32_t argument, void* data)
{
    GS_Object::receiveMessage(sender, message, argument, data);
}

// --- engaging --------------------------------------------------------------------------------

void GS_AudioMan::createModules()
{
    GS_STD::printf("void GS_AudioMan::createModules()");
}

void GS_AudioMan::addModule(GS_AudioObject*) {}
void GS_AudioMan::engage() {}
void GS_AudioMan::modulesPrepared() {}
void GS_AudioMan::setStandAloneHost(void*) {}
void GS_AudioMan::setMatrixSize(std::int32_t, std::int32_t) {}
void GS_AudioMan::reset() {}
void GS_AudioMan::shutDown() {}
void GS_AudioMan::idleElapsed(float) {}

// --- host link -------------------------------------------------------------------------------

void GS_AudioMan::setHostCallback(GS_HostCallback, void*) {}
void GS_AudioMan::notifyHost(std::int32_t, std::int32_t) {}
std::int32_t GS_AudioMan::getCurrentPage()
{
    return currentPage;
}
void GS_AudioMan::setCurrentPage(std::int32_t) {}
void GS_AudioMan::setEngineOption(std::int32_t, std::int32_t) {}
std::int32_t GS_AudioMan::getEngineOption(std::int32_t)
{
    return 0;
}
void GS_AudioMan::setLatency(std::int32_t) {}
void GS_AudioMan::notifyLatencyChange() {}
void GS_AudioMan::setHostName(const char*) {}
const char* GS_AudioMan::getHostName()
{
    return hostName;
}
void GS_AudioMan::setPluginAPI(const char*) {}
const char* GS_AudioMan::getPluginAPI()
{
    return pluginAPI;
}
void GS_AudioMan::setRenderMode(std::int32_t) {}
std::int32_t GS_AudioMan::getRenderMode()
{
    return renderMode;
}
void GS_AudioMan::requestAutomationMapUpdate() {}
bool GS_AudioMan::hasBypassParameter()
{
    return false;
}
void GS_AudioMan::messageToInterCom(const char*, const char*, const char*) {}
void GS_AudioMan::addListener(GS_Object*) {}
GS_Object* GS_AudioMan::findListener(const char*)
{
    return nullptr;
}
void GS_AudioMan::importStateInfo(const void*, std::int32_t) {}
void GS_AudioMan::setStateHandler(GS_ParaMan*) {}
GS_ParaMan* GS_AudioMan::getParaMan()
{
    return paraMan;
}

// --- selection, MIDI and programs ------------------------------------------------------------

void GS_AudioMan::setSelectedParameter(std::int32_t) {}
void GS_AudioMan::clearSelectedParameters() {}
void GS_AudioMan::removeMidiAssign(std::int32_t) {}
void GS_AudioMan::addSelectedParameter(std::int32_t) {}
void GS_AudioMan::clearMidiAssigns() {}
MidiAssignPage* GS_AudioMan::getMidiPage(std::int32_t)
{
    return nullptr;
}
std::int32_t GS_AudioMan::parseMidi(const std::uint8_t*, std::int32_t) noexcept
{
    return 0;
}
void GS_AudioMan::addMidiEvent(std::int32_t, std::int32_t, float, float, std::int32_t) noexcept {}
void GS_AudioMan::handleMidiController(std::int32_t, std::int32_t, std::int32_t, std::int32_t) noexcept {}
bool GS_AudioMan::setMidiProgram(std::int32_t, char*)
{
    return false;
}
void GS_AudioMan::createMidiPrograms() {}
void GS_AudioMan::createMidiBank(const std::vector<boost::filesystem::path>&, std::int32_t, std::vector<MidiProgram>*) {}

// --- rendering -------------------------------------------------------------------------------

void GS_AudioMan::renderMultiBus() noexcept {}
void GS_AudioMan::render() noexcept {}
void GS_AudioMan::renderMultiChannel() noexcept {}
void GS_AudioMan::renderDirect() noexcept {}

// --- declaration calls -----------------------------------------------------------------------

void GS_AudioMan::makeParameterPresetOnly(const char*, const char*) {}
void GS_AudioMan::hideParameter(const char*, const char*) {}
void GS_AudioMan::hideParameterFromMIDILearn(const char*, const char*) {}
void GS_AudioMan::makeParameterInternal(const char*, const char*, bool) {}
void GS_AudioMan::hideModule(const char*) {}
void GS_AudioMan::setParameterRevision(const char*, const char*, std::uint32_t) {}
void GS_AudioMan::setParameterRange(const char*, const char*, float, float, float) {}
void GS_AudioMan::makeAutomatable(const char*, const char*, std::uint32_t) {}
void GS_AudioMan::setDefaultModulation(const char*, const char*, const char*) {}
void GS_AudioMan::increaseMaxValue(const char*, const char*, std::int32_t) {}
void GS_AudioMan::setParameterDefault(GS_AudioObject*, const char*, float) {}
void GS_AudioMan::setParameterDefault(const char*, const char*, float) {}
void GS_AudioMan::setParameterDefaultThirdForm(const char*, const char*, float) {}

// --- parameter access ------------------------------------------------------------------------

void GS_AudioMan::setParameterValue(std::int32_t, bool, float) {}
void GS_AudioMan::setParameterValueNormalized(std::int32_t, bool, float) {}
float GS_AudioMan::getParameterValue(std::int32_t, bool)
{
    return 0.0f;
}
const char* GS_AudioMan::getParameterText(std::int32_t, bool)
{
    return nullptr;
}
void* GS_AudioMan::getParameterValueComplex(std::int32_t)
{
    return nullptr;
}
void GS_AudioMan::setParameterValueComplex(std::int32_t, const void*, std::int32_t) {}
std::int32_t GS_AudioMan::getParameterValueStrings(std::int32_t, const char**, bool)
{
    return 0;
}
std::int32_t GS_AudioMan::getValueForValueString(std::int32_t, const char*, bool)
{
    return 0;
}
std::int32_t GS_AudioMan::getParameterOrderIndex(std::int32_t)
{
    return -1;
}
std::int32_t GS_AudioMan::mapParameterIndex(std::int32_t)
{
    return -1;
}
GS_parameter* GS_AudioMan::getParamInfo(std::int32_t, bool)
{
    return nullptr;
}
GS_parameter* GS_AudioMan::findParameter(std::int32_t, const char*)
{
    return nullptr;
}
GS_parameter* GS_AudioMan::findParameter(const char*, const char*)
{
    return nullptr;
}
GS_parameter* GS_AudioMan::findParamInfo(const char*)
{
    return nullptr;
}
std::int32_t GS_AudioMan::findParameterIndex(std::int32_t, std::uint32_t)
{
    return -1;
}
std::int32_t GS_AudioMan::getParameterIndex(const char*, const char*)
{
    return -1;
}
std::int32_t GS_AudioMan::findModuleIndex(const char*)
{
    return -1;
}
std::int32_t GS_AudioMan::mapModulationSourceName(const char*)
{
    return 0;
}
std::int32_t GS_AudioMan::getNumParametersOfKind(std::int32_t)
{
    return 0;
}
std::int32_t GS_AudioMan::getNumParameters()
{
    return 0;
}
std::int32_t GS_AudioMan::getNumModulationSources()
{
    return 0;
}
std::int32_t GS_AudioMan::getNumModules()
{
    return 0;
}
const char* GS_AudioMan::getModuleName(std::int32_t)
{
    return nullptr;
}
GS_parameterModuleInfo* GS_AudioMan::getModuleInfo(std::int32_t)
{
    return nullptr;
}
GS_AudioObject* GS_AudioMan::findModule(const char*)
{
    return nullptr;
}
GS_parameterModuleInfo* GS_AudioMan::findModuleInfo(const char*)
{
    return nullptr;
}
GS_AudioObject* GS_AudioMan::getModuleByInfoIndex(std::int32_t)
{
    return nullptr;
}
void GS_AudioMan::rebuildAutomationMap() {}

// --- presets, state and preferences ----------------------------------------------------------

void GS_AudioMan::getPresetName(char* buffer, std::int32_t size)
{
    if (buffer != nullptr && size > 0) buffer[0] = '\0';
}
void GS_AudioMan::setPresetName(const char*) {}
void GS_AudioMan::getPresetFolder(char* buffer, std::int32_t size)
{
    if (buffer != nullptr && size > 0) buffer[0] = '\0';
}
char* GS_AudioMan::getStateInfo(std::int32_t* length, std::int32_t, const char*)
{
    if (length != nullptr) *length = 0;
    return nullptr;
}
std::int32_t GS_AudioMan::prepareStateInfo(const char*)
{
    return 0;
}
char* GS_AudioMan::fetchStateInfo(std::int32_t* length)
{
    if (length != nullptr) *length = 0;
    return nullptr;
}
void GS_AudioMan::setStateInfo(const char*, std::int32_t, bool) {}
void GS_AudioMan::reloadState() {}
bool GS_AudioMan::loadPreset(const boost::filesystem::path&)
{
    return true;
}
void GS_AudioMan::setPreference(const char*, const char*) {}
AudioPrefEnum* GS_AudioMan::getPreference(const char*)
{
    return nullptr;
}
void GS_AudioMan::loadPreferences() {}
void GS_AudioMan::storeMidiSettings() {}
