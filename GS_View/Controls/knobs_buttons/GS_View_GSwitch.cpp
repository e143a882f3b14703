/*
 * Implements the appearance switch: a press builds and runs one menu, and the chosen command
 * either writes a core-module parameter through one of the control's two ports or acts on the view
 * manager directly. The constructor binds the ports to the core module's file and scale
 * parameters, which the skin and size commands then write through. Every other mouse event and the
 * timer are swallowed, and drawing puts the background graphic under a plain box.
 */
#include "GS_View/Controls/knobs_buttons/GS_View_GSwitch.h"

#include "GS_View/Controls/common/GS_AppearanceMenu.h"
#include "GS_View/Controls/common/GS_PlainBox.h"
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

// Port 0 carries the skin's file name as text, port 1 the size as an integer.
constexpr GS_ViewControl_PortDescriptor kSwitchSwitchPorts[] = {
    {0, "File", 1, GS_PortKinds::kComplexText},
    {1, "Scale", 1, GS_PortKinds::kInteger},
};
enum Port { kFilePort, kScalePort };
const FixedString32 kSwitchColours[] = {"Background", "Border"};
const FixedString32 kSwitchSwitchGraphics[] = {"GSwitchBackground"};
enum SwitchColour { kSwitchBackground, kSwitchBorder };

constexpr std::int32_t kMainMenu = 0;
using GS_AppearanceMenu::kAntialiasingCommand;
using GS_AppearanceMenu::kGammaCommand;
using GS_AppearanceMenu::kSizeCommand;
using GS_AppearanceMenu::kSkinCommand;

}  // namespace

GS_View_GSwitch::GS_View_GSwitch(GS_ViewMan* owner, const GS_Rect& rect) : GS_ViewControl(owner, rect)
{
    setLabelName("GSwitch");
    factory = &GS_View_GSwitch::create;
    initialize(0, 2, kSwitchSwitchPorts, 0, nullptr, 2, kSwitchColours, 1, kSwitchSwitchGraphics, false);
    // Whatever a script connects, the switch always works on the core module's two parameters.
    GS_View_Interface* editor = owner != nullptr ? owner->getEditorInterface() : nullptr;
    // Without an editor interface both ports stay unconnected, and a skin choice then changes
    // nothing.
    if (editor == nullptr) return;
    if (GS_parameter* file = editor->findParameter("PCore", "GFile")) connectParameterPort(kFilePort, file);
    if (GS_parameter* scale = editor->findParameter("PCore", "GScale")) connectParameterPort(kScalePort, scale);
}

GS_ViewControl* GS_View_GSwitch::create(GS_ViewMan* owner, GS_Rect* rect)
{
    return new GS_View_GSwitch(owner, rect != nullptr ? *rect : GS_Rect{});
}

const char* GS_View_GSwitch::getTypeName() { return "GSwitch"; }

// --- the mouse ----------------------------------------------------------------------------------

void GS_View_GSwitch::mouseDoubleClick(vec2*, std::uint32_t) {}
// These empty overrides keep drags, releases, the wheel and the timer from reaching the base.
void GS_View_GSwitch::mouseDrag(vec2*, std::uint32_t) {}
void GS_View_GSwitch::mouseUp(vec2*, std::uint32_t) {}
void GS_View_GSwitch::mouseWheel(std::int32_t, std::uint32_t) {}
void GS_View_GSwitch::timer() {}

bool GS_View_GSwitch::mouseDown(vec2* where, std::uint32_t)
{
    if (viewMan == nullptr) return false;
    viewMan->beginMenu(this, where, kMainMenu);
    // The make-default item and its separators are added only when at least one script item was
    // added.
    if (GS_AppearanceMenu::addScriptItems(*viewMan, kMainMenu) > 0) {
        GS_AppearanceMenu::addSeparator(*viewMan, kMainMenu);
        GS_AppearanceMenu::addMakeDefaultItem(*viewMan, kMainMenu);
        GS_AppearanceMenu::addSeparator(*viewMan, kMainMenu);
    }
    GS_AppearanceMenu::addSizeItems(*viewMan, kMainMenu, std::nullopt);
    GS_AppearanceMenu::addSeparator(*viewMan, kMainMenu);
    GS_AppearanceMenu::addRenderingItems(*viewMan, kMainMenu);
    GS_AppearanceMenu::addPreferencesItem(*viewMan, kMainMenu);
    return viewMan->runMenu(0, 0) != 0;
}

// --- the menu's commands ------------------------------------------------------------------------

bool GS_View_GSwitch::handleMenuCommand(vec2* where, std::int32_t menuValue, std::int32_t index, GS_MenuItem* item)
{
    // An index of 0 or a missing item counts as handled, with nothing done.
    if (index == 0 || item == nullptr) return true;
    // The item id packs a command kind and an entry number; the kind selects the case below.
    const std::int32_t kind = item->id.command();
    const std::int32_t entry = item->id.argumentBits();

    if (menuValue == kEditMenuValue) {
        // The edit menu's resize entries make no sense for a switch whose size the skin fixes.
        if (kind == kOfferCommand || (kind == kSizeCommand && entry == 1)) return true;
        return GS_ViewControl::handleMenuCommand(where, menuValue, index, item);
    }
    // Only the switch's own main menu is handled below; other menus, and any menu when there is no
    // view manager, go to the base.
    if (menuValue != kMainMenu || viewMan == nullptr)
        return GS_ViewControl::handleMenuCommand(where, menuValue, index, item);

    switch (kind) {
    case kSizeCommand: {
        if (entry == GS_AppearanceMenu::kPreferencesEntry) {
            viewMan->loadPreferencesPane();
            return true;
        }
        // Entries outside 1..uiSizeOptionCount are reported as unhandled; entry 1 maps to
        // guiScaleFactors[0].
        if (entry < 1 || entry > uiSizeOptionCount) return false;
        const float value = static_cast<float>(entry - GS_AppearanceMenu::kScaleValueOffset);
        // The size is written to the parameter first, then the editor is rescaled by the matching
        // factor.
        changeParameterValue(kScalePort, &value);
        viewMan->setGUIScale(guiScaleFactors[entry - 1]);
        return true;
    }
    case kSkinCommand: {
        const std::optional<std::string> name = GS_AppearanceMenu::chooseScript(*viewMan, entry);
        const GS_parameter* file = ports[kFilePort].ParamInfo;
        // When no script is chosen or the file port is unconnected, everything stays as it was.
        if (!name || file == nullptr) return true;
        // The engine reads a text parameter at its full declared length: hand it a buffer of
        // that length, never the shorter name itself.
        if (std::optional<std::vector<char>> text = textParameterValue(file, name->c_str(), "GSwitch"))
            changeParameterValue(kFilePort, text->data());
        return true;
    }
    case kAntialiasingCommand: GS_AppearanceMenu::toggleAntialiasing(*viewMan); return true;
    // The gamma entry number is passed on as the level.
    case kGammaCommand: viewMan->setGraphicsGamma(entry); return true;
    default: return GS_ViewControl::handleMenuCommand(where, menuValue, index, item);
    }
}

// --- drawing ------------------------------------------------------------------------------------

void GS_View_GSwitch::draw(GS_Context* context)
{
    if (context == nullptr) return;
    // The graphic is drawn first, then the plain box in the background and border colours over it.
    if (GS_Graphic* g = graphics[0]) g->drawSimple(context, bounds, 1.0f);
    drawPlainBox(context, bounds, colours[kSwitchBackground], colours[kSwitchBorder]);
}
