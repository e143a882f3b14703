// The view manager's operations whose parts of the editor are not built yet: each logs
// "not built yet: <operation>" once per process and answers the neutral value.

#include "GS_Files/GS_ModulePresetList.h"
#include "GS_View/GS_NotBuiltYet.h"
#include "GS_View/GS_ViewMan.h"
#include "GS_View/GS_View_Interface.h"

// --- messages -----------------------------------------------------------------

void GS_ViewMan::receiveMessage(GS_Object* sender, std::int32_t message, std::int32_t argument, void* data)
{
    constexpr std::int32_t kKeyCommand = 76;
    if (message == PresetMessage::kChanged) {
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


std::int32_t GS_ViewMan::getCurrentTheme() { return currentTheme; }

const char* GS_ViewMan::fileNameOfPath(const char* path)
{
    if (path == nullptr) return nullptr;
    const char* name = path;
    for (const char* c = path; *c != '\0'; ++c)
        if (*c == '/' || *c == '\\') name = c + 1;
    return name;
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

