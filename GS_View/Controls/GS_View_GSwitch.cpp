#include "GS_View/Controls/GS_View_GSwitch.h"

#include "GS_View/GS_Context.h"
#include "GS_View/GS_Graphic.h"
#include "GS_View/GS_Menu.h"
#include "GS_View/GS_ViewMan.h"
#include "GS_View/GS_View_Interface.h"
#include "GlimmersetFrame/GS_NameTables.h"
#include "GlimmersetFrame/GS_Parameter.h"
#include "GlimmersetFrame/GS_STD.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <optional>
#include <vector>

namespace {

constexpr GS_ViewControl_PortDescriptor kSwitchSwitchPorts[] = {
    {0, "File", 1, GS_PortKinds::kComplexText},
    {1, "Scale", 1, GS_PortKinds::kInteger},
};
enum Port { kFilePort, kScalePort };
const FixedString32 kSwitchColours[] = {"Background", "Border"};
const FixedString32 kSwitchSwitchGraphics[] = {"GSwitchBackground"};
enum SwitchColour { kSwitchBackground, kSwitchBorder };

constexpr std::int32_t kMainMenu = 0;
constexpr std::uint32_t kItem = GS_Menu::kCheckableFlag | GS_Menu::kCopiedTitleFlag;
// Size entry e stands for "GScale" value e - 4: entry 4 ("100%") is 0.
constexpr std::int32_t kScaleValueOffset = 4;

const char* const kAntialiasingGroup = "AllViews";
const char* const kAntialiasingKey = "Text Antialiasing";
constexpr std::int32_t kAntialiasingScope = 1;

void addSeparator(GS_ViewMan* viewMan, std::int32_t menu)
{
    viewMan->addMenuItem(menu, 0, "-", nullptr, GS_Menu::kSeparatorFlag, nullptr);
}

// The known script that is loaded now. A theme's script is known by its whole path; a plain
// script of the Scripts folder by its file name, which a theme's script may share: the theme's
// own entry wins then, so one skin carries the check mark, not two.
const AlternativeScript* loadedScript(GS_ViewMan* viewMan)
{
    const std::filesystem::path loaded = viewMan->getCurrentScriptPath();
    if (loaded.empty()) return nullptr;
    const AlternativeScript* byName = nullptr;
    for (std::int32_t k = 0; const AlternativeScript* script = viewMan->getAlternativeScript(k); ++k) {
        if (script->themeIndex != 0) {
            if (script->path == loaded) return script;
        } else if (byName == nullptr && script->path.filename() == loaded.filename()) {
            byName = script;
        }
    }
    return byName;
}

bool antialiasingOn(GS_ViewMan* viewMan)
{
    // A fresh installation has no entry yet: the default is stored on this first look.
    const char* value = viewMan->getPreferenceOrDefault(kAntialiasingGroup, kAntialiasingKey, 0, "YES",
                                                        kAntialiasingScope);
    return value != nullptr && std::strcmp(value, "YES") == 0;
}

}  // namespace

GS_View_GSwitch::GS_View_GSwitch(GS_ViewMan* owner, const GS_Rect& rect) : GS_ViewControl(owner, rect)
{
    setLabelName("GSwitch");
    factory = &GS_View_GSwitch::create;
    initialize(0, 2, kSwitchSwitchPorts, 0, nullptr, 2, kSwitchColours, 1, kSwitchSwitchGraphics, false);
    // Whatever a script connects, the switch always works on the core module's two parameters.
    GS_View_Interface* editor = owner != nullptr ? owner->getEditorInterface() : nullptr;
    if (editor == nullptr) return;
    if (GS_parameter* file = editor->findParameter("PCore", "GFile")) connectParameterPort(kFilePort, file);
    if (GS_parameter* scale = editor->findParameter("PCore", "GScale")) connectParameterPort(kScalePort, scale);
}

GS_ViewControl* GS_View_GSwitch::create(GS_ViewMan* owner, GS_Rect* rect)
{
    return new GS_View_GSwitch(owner, rect != nullptr ? *rect : GS_Rect{});
}

const char* GS_View_GSwitch::getTypeName() { return "GSwitch"; }

std::string GS_View_GSwitch::sizeItemText(std::int32_t entry, float width, float height)
{
    if (entry < 1 || entry > uiSizeOptionCount) return {};
    const float factor = guiScaleFactors[entry - 1];
    const float w = width * factor;
    const float h = height * factor;
    char text[64];
    GS_STD::sprintf(text, "%s - %d x %d", uiSizeOptions[entry - 1].c_str(), static_cast<std::int32_t>(w),
                    static_cast<std::int32_t>(h));
    return text;
}

// --- the mouse ----------------------------------------------------------------------------------

void GS_View_GSwitch::mouseDoubleClick(vec2*, std::uint32_t) {}
void GS_View_GSwitch::mouseDrag(vec2*, std::uint32_t) {}
void GS_View_GSwitch::mouseUp(vec2*, std::uint32_t) {}
void GS_View_GSwitch::mouseWheel(std::int32_t, std::uint32_t) {}
void GS_View_GSwitch::timer() {}

bool GS_View_GSwitch::mouseDown(vec2* where, std::uint32_t)
{
    if (viewMan == nullptr) return false;
    viewMan->beginMenu(this, where, kMainMenu);

    const AlternativeScript* current = loadedScript(viewMan);
    std::int32_t skins = 0;
    for (; const AlternativeScript* script = viewMan->getAlternativeScript(skins); ++skins)
        viewMan->addMenuItem(kMainMenu, menuCommand(skins, kSkinCommand), script->name.c_str(), nullptr,
                             kItem | (script == current ? GS_Menu::kCheckedFlag : 0u), nullptr);
    if (skins > 0) {
        addSeparator(viewMan, kMainMenu);
        viewMan->addMenuItem(kMainMenu, menuCommand(kMakeDefaultEntry, kSkinCommand), "make default", nullptr, 0,
                             nullptr);
        addSeparator(viewMan, kMainMenu);
    }

    GS_ViewControl* root = viewMan->getRootControl();
    const GS_Rect* rootBounds = root != nullptr ? root->getBounds() : nullptr;
    const float width = rootBounds != nullptr ? rootBounds->width : 0.0f;
    const float height = rootBounds != nullptr ? rootBounds->height : 0.0f;
    const float scale = viewMan->getGUIScale();
    for (std::int32_t e = 1; e <= uiSizeOptionCount; ++e) {
        const std::string text = sizeItemText(e, width, height);
        viewMan->addMenuItem(kMainMenu, menuCommand(e, kSizeCommand), text.c_str(), nullptr,
                             kItem | (guiScaleFactors[e - 1] == scale ? GS_Menu::kCheckedFlag : 0u), nullptr);
    }
    addSeparator(viewMan, kMainMenu);

    viewMan->addMenuItem(kMainMenu, kAntialiasingCommand, kAntialiasingKey, nullptr,
                         GS_Menu::checkableFlags(antialiasingOn(viewMan)), nullptr);

    const std::int32_t gammaMenu = viewMan->addSubMenu(kMainMenu, "Gamma", nullptr, false);
    const std::int32_t gamma = viewMan->getGraphicsGamma();
    for (std::int32_t k = 0; k < graphicsGammaOptionCount && graphicsGammaOptions[k].c_str()[0] != '\0'; ++k)
        viewMan->addMenuItem(gammaMenu, menuCommand(k, kGammaCommand), graphicsGammaOptions[k].c_str(), nullptr,
                             GS_Menu::checkableFlags(k == gamma), nullptr);

    return viewMan->runMenu(0, 0) != 0;
}

// --- the menu's commands ------------------------------------------------------------------------

bool GS_View_GSwitch::handleMenuCommand(vec2* where, std::int32_t menuValue, std::int32_t index, GS_MenuItem* item)
{
    if (index == 0 || item == nullptr) return true;
    const std::int32_t kind = item->id & 0xFFFF;
    const std::int32_t entry = static_cast<std::int32_t>(static_cast<std::uint32_t>(item->id) >> 16);

    if (menuValue == kEditMenuValue) {
        // The edit menu's resize entries make no sense for a switch whose size the skin fixes.
        if (kind == 16 || (kind == kSizeCommand && entry == 1)) return true;
        return GS_ViewControl::handleMenuCommand(where, menuValue, index, item);
    }
    if (menuValue != kMainMenu || viewMan == nullptr)
        return GS_ViewControl::handleMenuCommand(where, menuValue, index, item);

    switch (kind) {
    case kSizeCommand: {
        if (entry < 1 || entry > uiSizeOptionCount) return false;
        const float value = static_cast<float>(entry - kScaleValueOffset);
        changeParameterValue(kScalePort, &value);
        viewMan->setGUIScale(guiScaleFactors[entry - 1]);
        return true;
    }
    case kSkinCommand: {
        if (entry == kMakeDefaultEntry) {
            viewMan->makeDefaultScript();
            return true;
        }
        // Read the name before the load is scheduled: the entry belongs to the view manager.
        const AlternativeScript* script = viewMan->getAlternativeScript(entry);
        const std::string name = script != nullptr ? script->name : std::string();
        viewMan->scheduleScriptLoad(entry);
        const GS_parameter* file = ports[kFilePort].ParamInfo;
        if (script == nullptr || file == nullptr) return true;
        // The engine reads a text parameter at its full declared length: hand it a buffer of
        // that length, never the shorter name itself.
        if (std::optional<std::vector<char>> text = textParameterValue(file, name.c_str(), "GSwitch"))
            changeParameterValue(kFilePort, text->data());
        return true;
    }
    case kAntialiasingCommand:
        viewMan->setPreference(kAntialiasingGroup, kAntialiasingKey, antialiasingOn(viewMan) ? "NO" : "YES", 0,
                               kAntialiasingScope, true);
        viewMan->redrawAll();
        return true;
    case kGammaCommand:
        viewMan->setGraphicsGamma(entry);
        return true;
    default: return GS_ViewControl::handleMenuCommand(where, menuValue, index, item);
    }
}

// --- drawing ------------------------------------------------------------------------------------

void GS_View_GSwitch::draw(GS_Context* context)
{
    if (context == nullptr) return;
    if (GS_Graphic* g = graphics[0]) g->drawSimple(context, bounds, 1.0f);
    if (colours[kSwitchBackground] != nullptr) {
        context->setColour(colours[kSwitchBackground]);
        context->fillRect(bounds);
    }
    if (colours[kSwitchBorder] != nullptr) {
        context->setColour(colours[kSwitchBorder]);
        context->strokeRect({bounds.x + 0.5f, bounds.y + 0.5f, bounds.width - 1, bounds.height - 1}, 1.0f);
    }
}
