// The view manager's operations whose parts of the editor are not built yet: each logs
// "not built yet: <operation>" once per process and answers the neutral value.

#include "GS_Files/GS_ModulePresetList.h"
#include "GS_View/GS_NotBuiltYet.h"
#include "GS_View/GS_ViewMan.h"
#include "GS_View/GS_View_Interface.h"

// --- messages and preferences -----------------------------------------------------------------

void GS_ViewMan::receiveMessage(GS_Object* sender, std::int32_t message, std::int32_t argument, void* data)
{
    constexpr std::int32_t kPresetChanged = 70;
    constexpr std::int32_t kKeyCommand = 76;
    if (message == kPresetChanged) {
        scheduleParameterRefresh();
    } else if (message == kKeyCommand) {
        if (data == nullptr) return;
        const char* key = static_cast<const char*>(data);
        std::uint32_t modifiers = 0;
        for (;; ++key) {
            if (*key == '^') modifiers |= GS_Modifiers::kShift;
            else if (*key == '@') modifiers |= GS_Modifiers::kCommand;
            else break;
        }
        handleKeyEvent(static_cast<unsigned char>(*key), modifiers);
    } else {
        GS_Object::receiveMessage(sender, message, argument, data);
    }
}

void GS_ViewMan::receiveCom(const char*, const char*) { GS_NOT_BUILT_YET("receiveCom"); }
void GS_ViewMan::setupPreferences() { GS_NOT_BUILT_YET("setupPreferences"); }
void GS_ViewMan::collectPreferences(std::vector<const PreferenceRecord*>&) { GS_NOT_BUILT_YET("collectPreferences"); }
void GS_ViewMan::preferenceChanged(const char*, const char*) { GS_NOT_BUILT_YET("preferenceChanged"); }

bool GS_ViewMan::listensToPreference(const char*, const char*)
{
    GS_NOT_BUILT_YET("listensToPreference");
    return false;
}

void GS_ViewMan::unregisterViewsPreferenceListeners() { GS_NOT_BUILT_YET("unregisterViewsPreferenceListeners"); }

// --- initialisation and the GUI Script ---------------------------------------------------------

void GS_ViewMan::initialize(GS_Rect*) { GS_NOT_BUILT_YET("initialize"); }
void GS_ViewMan::loadFallbackScript(const char*, bool) { GS_NOT_BUILT_YET("loadFallbackScript"); }

void GS_ViewMan::loadPreferencesPane() { GS_NOT_BUILT_YET("loadPreferencesPane"); }
void GS_ViewMan::chooseScript(const std::filesystem::path&) { GS_NOT_BUILT_YET("chooseScript"); }

std::int32_t GS_ViewMan::getScriptFromParameter(std::filesystem::path& path)
{
    GS_NOT_BUILT_YET("getScriptFromParameter");
    path.clear();
    return 0;
}

void GS_ViewMan::addAlternativeScript(const std::filesystem::path&, const char*, std::int32_t, bool)
{
    GS_NOT_BUILT_YET("addAlternativeScript");
}

AlternativeScript* GS_ViewMan::getAlternativeScript(std::int32_t)
{
    GS_NOT_BUILT_YET("getAlternativeScript");
    return nullptr;
}

AlternativeScript* GS_ViewMan::findAlternativeScript(const char*)
{
    GS_NOT_BUILT_YET("findAlternativeScript");
    return nullptr;
}

void GS_ViewMan::scheduleScriptLoad(std::int32_t) { GS_NOT_BUILT_YET("scheduleScriptLoad"); }
void GS_ViewMan::loadScriptFile(std::int32_t) { GS_NOT_BUILT_YET("loadScriptFile"); }
void GS_ViewMan::makeDefaultScript() { GS_NOT_BUILT_YET("makeDefaultScript"); }
std::int32_t GS_ViewMan::getCurrentTheme() { return currentTheme; }
void GS_ViewMan::scanScripts() { GS_NOT_BUILT_YET("scanScripts"); }
void GS_ViewMan::clearSetup() { GS_NOT_BUILT_YET("clearSetup"); }
void GS_ViewMan::saveSetup() { GS_NOT_BUILT_YET("saveSetup"); }
void GS_ViewMan::saveControlScript(GS_ViewControl*) { GS_NOT_BUILT_YET("saveControlScript"); }

AlternativeScript* GS_ViewMan::findCurrentScript()
{
    GS_NOT_BUILT_YET("findCurrentScript");
    return nullptr;
}

const char* GS_ViewMan::fileNameOfPath(const char* path)
{
    if (path == nullptr) return nullptr;
    const char* name = path;
    for (const char* c = path; *c != '\0'; ++c)
        if (*c == '/' || *c == '\\') name = c + 1;
    return name;
}

// --- mouse, keys and text input ----------------------------------------------------------------

bool GS_ViewMan::wantsDoubleClick(const vec2&, std::uint32_t)
{
    GS_NOT_BUILT_YET("wantsDoubleClick");
    return false;
}

void GS_ViewMan::handleDoubleClick(vec2&, std::uint32_t) { GS_NOT_BUILT_YET("handleDoubleClick"); }

bool GS_ViewMan::handleMouseDown(vec2&, std::uint32_t)
{
    GS_NOT_BUILT_YET("handleMouseDown");
    return false;
}

void GS_ViewMan::handleMouseDrag(vec2&) { GS_NOT_BUILT_YET("handleMouseDrag"); }
void GS_ViewMan::handleMouseUp(vec2&) { GS_NOT_BUILT_YET("handleMouseUp"); }
void GS_ViewMan::handleMouseWheel(vec2&, std::uint32_t, float) { GS_NOT_BUILT_YET("handleMouseWheel"); }
void GS_ViewMan::handleMouseMove(const vec2&) { GS_NOT_BUILT_YET("handleMouseMove"); }

vec2 GS_ViewMan::getMousePosition()
{
    GS_NOT_BUILT_YET("getMousePosition");
    return {};
}

GS_Context* GS_ViewMan::createContext(const GS_Rect*)
{
    GS_NOT_BUILT_YET("createContext");
    return nullptr;
}

// --- dialogs -------------------------------------------------------------------------------------

std::int32_t GS_ViewMan::confirmOverwrite(const std::filesystem::path&)
{
    GS_NOT_BUILT_YET("confirmOverwrite");
    return 0;
}

// --- steps of the tick -------------------------------------------------------------------------

void GS_ViewMan::stepPresetList(ModulePresetList* list, bool next)
{
    if (list == nullptr) return;
    if (next) list->loadNextPreset();
    else list->loadPreviousPreset();
}

