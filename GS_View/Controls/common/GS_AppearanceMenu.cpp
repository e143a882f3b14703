#include "GS_View/Controls/common/GS_AppearanceMenu.h"

#include "GS_View/GS_Menu.h"
#include "GS_View/GS_ViewControl.h"
#include "GS_View/GS_ViewMan.h"
#include "GlimmersetFrame/GS_NameTables.h"

#include <cstring>
#include <filesystem>

namespace GS_AppearanceMenu {

namespace {

constexpr std::uint32_t kItem = GS_Menu::kCheckableFlag | GS_Menu::kCopiedTitleFlag;
const char* const kAntialiasingGroup = "AllViews";
const char* const kAntialiasingKey = "Text Antialiasing";
constexpr std::int32_t kAntialiasingScope = 1;
// The view manager's path kind of the preferences-menu script.
constexpr std::int32_t kPreferencesMenuPath = 8;

// The known script that is loaded now. A theme's script is known by its whole path; a plain
// script of the Scripts folder by its file name, which a theme's script may share: the theme's
// own entry wins then, so one skin carries the check mark, not two.
const AlternativeScript* loadedScript(GS_ViewMan& viewMan)
{
    const std::filesystem::path loaded = viewMan.getCurrentScriptPath();
    if (loaded.empty()) return nullptr;
    const AlternativeScript* byName = nullptr;
    for (std::int32_t k = 0; const AlternativeScript* script = viewMan.getAlternativeScript(k); ++k) {
        if (script->themeIndex != 0) {
            if (script->path == loaded) return script;
        } else if (byName == nullptr && script->path.filename() == loaded.filename()) {
            byName = script;
        }
    }
    return byName;
}

}  // namespace

void addSeparator(GS_ViewMan& viewMan, std::int32_t menu)
{
    viewMan.addMenuItem(menu, GS_MenuItemId{}, "-", nullptr, GS_Menu::kSeparatorFlag, nullptr);
}

std::int32_t addScriptItems(GS_ViewMan& viewMan, std::int32_t menu)
{
    const AlternativeScript* current = loadedScript(viewMan);
    std::int32_t count = 0;
    for (; const AlternativeScript* script = viewMan.getAlternativeScript(count); ++count)
        viewMan.addMenuItem(menu, GS_ViewControl::menuCommand(count, kSkinCommand), script->name.c_str(), nullptr,
                            kItem | (script == current ? GS_Menu::kCheckedFlag : 0u), nullptr);
    return count;
}

void addMakeDefaultItem(GS_ViewMan& viewMan, std::int32_t menu)
{
    viewMan.addMenuItem(menu, GS_ViewControl::menuCommand(kMakeDefaultEntry, kSkinCommand), "make default", nullptr, 0,
                        nullptr);
}

void addSizeItems(GS_ViewMan& viewMan, std::int32_t menu, const std::optional<vec2>& safeSize)
{
    GS_ViewControl* root = viewMan.getRootControl();
    const GS_Rect* rootBounds = root != nullptr ? root->getBounds() : nullptr;
    const float width = rootBounds != nullptr ? rootBounds->width : 0.0f;
    const float height = rootBounds != nullptr ? rootBounds->height : 0.0f;
    const float scale = viewMan.getGUIScale();
    for (std::int32_t e = 1; e <= uiSizeOptionCount; ++e) {
        const std::string text = uiSizeItemText(e, width, height);
        const float factor = guiScaleFactors[e - 1];
        const bool tooLarge = safeSize.has_value() && (width * factor >= safeSize->x || height * factor >= safeSize->y);
        viewMan.addMenuItem(menu, GS_ViewControl::menuCommand(e, kSizeCommand), text.c_str(), nullptr,
                            kItem | (factor == scale ? GS_Menu::kCheckedFlag : 0u) |
                                (tooLarge ? GS_Menu::kDisabledFlag : 0u),
                            nullptr);
    }
}

void addRenderingItems(GS_ViewMan& viewMan, std::int32_t menu)
{
    viewMan.addMenuItem(menu, GS_MenuItemId::of(0, kAntialiasingCommand), kAntialiasingKey, nullptr,
                        GS_Menu::checkableFlags(antialiasingOn(viewMan)), nullptr);
    const std::int32_t gammaMenu = viewMan.addSubMenu(menu, "Gamma", nullptr, false);
    const std::int32_t gamma = viewMan.getGraphicsGamma();
    for (std::int32_t k = 0; k < graphicsGammaOptionCount && graphicsGammaOptions[k].c_str()[0] != '\0'; ++k)
        viewMan.addMenuItem(gammaMenu, GS_ViewControl::menuCommand(k, kGammaCommand), graphicsGammaOptions[k].c_str(),
                            nullptr, GS_Menu::checkableFlags(k == gamma), nullptr);
}

void addPreferencesItem(GS_ViewMan& viewMan, std::int32_t menu)
{
    const std::optional<std::filesystem::path> script = viewMan.getPath(kPreferencesMenuPath);
    std::error_code error;
    if (!script || !std::filesystem::is_regular_file(*script, error)) return;
    addSeparator(viewMan, menu);
    viewMan.addMenuItem(menu, GS_ViewControl::menuCommand(kPreferencesEntry, kSizeCommand), "Preferences...", nullptr,
                        GS_Menu::kCopiedTitleFlag, nullptr);
}

bool antialiasingOn(GS_ViewMan& viewMan)
{
    // A fresh installation has no entry yet: the default is stored on this first look.
    const char* value =
        viewMan.getPreferenceOrDefault(kAntialiasingGroup, kAntialiasingKey, 0, "YES", kAntialiasingScope);
    return value != nullptr && std::strcmp(value, "YES") == 0;
}

void toggleAntialiasing(GS_ViewMan& viewMan)
{
    viewMan.setPreference(kAntialiasingGroup, kAntialiasingKey, antialiasingOn(viewMan) ? "NO" : "YES", 0,
                          kAntialiasingScope, true);
    viewMan.redrawAll();
}

std::optional<std::string> chooseScript(GS_ViewMan& viewMan, std::int32_t entry)
{
    if (entry == kMakeDefaultEntry) {
        viewMan.makeDefaultScript();
        return std::nullopt;
    }
    // Read the name before the load is scheduled: the entry belongs to the view manager.
    const AlternativeScript* script = viewMan.getAlternativeScript(entry);
    std::optional<std::string> name;
    if (script != nullptr) name = script->name;
    viewMan.scheduleScriptLoad(entry);
    return name;
}

}  // namespace GS_AppearanceMenu
