// Operations of GS_AudioMan whose behaviour is not built yet: the render paths, MIDI and
// programs, state and preferences. Until each arrives it answers
// a neutral value (0, null, false, or the field it reports) and changes nothing. Move an
// operation out of this file when its behaviour is written.

#include "GlimmersetFrame/GS_AudioManager.h"

#include "GlimmersetFrame/GS_STD.h"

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
