// The view manager's operations whose parts of the editor are not built yet: each logs
// "not built yet: <operation>" once per process and answers the neutral value.

#include "GS_Files/GS_ModulePresetList.h"
#include "GS_View/GS_NotBuiltYet.h"
#include "GS_View/GS_ViewMan.h"
#include "GS_View/GS_View_Interface.h"

// --- messages -----------------------------------------------------------------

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


// --- initialisation and the GUI Script ---------------------------------------------------------

void GS_ViewMan::initialize(GS_Rect*) { GS_NOT_BUILT_YET("initialize"); }
void GS_ViewMan::loadFallbackScript(const char*, bool) { GS_NOT_BUILT_YET("loadFallbackScript"); }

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

// --- pasteboard and drags ----------------------------------------------------------------------

bool GS_ViewMan::copyTextToClipboard(const char*) { return false; }
std::string GS_ViewMan::pasteTextFromClipboard() { return {}; }

void GS_ViewMan::makeClipboardItemsForPaths(const std::vector<std::filesystem::path>&,
                                            std::vector<std::unique_ptr<GS_Clipboard::Item>>&)
{
    GS_NOT_BUILT_YET("makeClipboardItemsForPaths");
}

GS_DragDrop::Session* GS_ViewMan::startDragSession(GS_Clipboard::Initiator*, const vec2&) { return nullptr; }
GS_DragDrop::Session* GS_ViewMan::setDragSession(void*) { return nullptr; }

std::int32_t GS_ViewMan::handleDragUpdate(GS_DragDrop::Session*)
{
    GS_NOT_BUILT_YET("handleDragUpdate");
    return 0;
}

bool GS_ViewMan::handleDrop(GS_DragDrop::Session*)
{
    GS_NOT_BUILT_YET("handleDrop");
    return false;
}

void GS_ViewMan::handleDragEnded(GS_DragDrop::Session*) { GS_NOT_BUILT_YET("handleDragEnded"); }
void GS_ViewMan::updateDropReceiver(GS_DragDrop::Session*) { GS_NOT_BUILT_YET("updateDropReceiver"); }

bool GS_ViewMan::getBackgroundOperationState()
{
    // No archive receiver exists yet; without the preset list "Presets" the database counts as
    // busy, and with one its state cannot be asked yet.
    if (editorInterface == nullptr || editorInterface->findModulePresetList("Presets") == nullptr) return true;
    GS_NOT_BUILT_YET("getBackgroundOperationState");
    return true;
}

// --- steps of the tick -------------------------------------------------------------------------

void GS_ViewMan::stepPresetList(ModulePresetList* list, bool next)
{
    if (list == nullptr) return;
    if (next) list->loadNextPreset();
    else list->loadPreviousPreset();
}

