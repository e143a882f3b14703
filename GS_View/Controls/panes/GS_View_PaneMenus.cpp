// The pane's menus: the appearance menu of a right click, its entries in the editor's edit
// menu, and the editor commands on its subtree.
#include "GS_View/Controls/panes/GS_View_Pane.h"

#include "GS_View/Controls/common/GS_AppearanceMenu.h"
#include "GS_View/GS_Menu.h"
#include "GS_View/GS_ViewMan.h"
#include "GS_View/GS_View_Interface.h"
#include "GlimmersetFrame/GS_AudioObject.h"
#include "GlimmersetFrame/GS_CFormat.h"
#include "GlimmersetFrame/GS_NameTables.h"
#include "GlimmersetFrame/GS_STD.h"
#include "GlimmersetFrame/GS_TextUtils.h"

#include <cmath>
#include <cstring>
#include <functional>
#include <string>

namespace {

constexpr std::int32_t kContextMenu = 0;
// The press bit that keeps every size on offer, however large.
constexpr std::uint32_t kAllSizesBit = 1;

// The pane's own edit-menu entries (command 5, the entry in the high 16 bits).
enum EditEntry : std::int32_t {
    kMovable = 1,
    kEmbedToLayer = 2,
    kHideOnInit = 3,
    kRenameLayer = 4,
    kRackMember = 5,
    kCollapsible = 6,
    kSaveToFile = 7,
    kEditScript = 8,
    kEnumerate = 9,
    kKeepCached = 10,
    kIntegerize = 11,
    kFiltersOnBackground = 12,
    kResize = 13,
    kUncache = 14,
    kInjectFile = 16,
    kBlendModeBase = 100,
};

// The check is by name across the whole view manager: while a control called MidiLearnPane exists,
// the context menu leaves out the make-default, rendering and preferences entries.
bool hasMidiLearnPane(GS_ViewMan& viewMan) { return findControlNamed(&viewMan, "MidiLearnPane") != nullptr; }

// Visits every control below `first`'s parent in the order the editor commands number them:
// a control, then the rest of its sibling chain, then its own children. The siblings are
// walked in a loop and only the children recurse, so a long row cannot deepen the stack.
void visitChain(GS_ViewControl* first, const std::function<void(GS_ViewControl*)>& visit)
{
    // The whole sibling row is visited before any descent. With children A (holding a1) and B
    // (holding b1), the order is A, B, a1, b1, and enumerateChildren numbers them 0 to 3 in that
    // order.
    for (GS_ViewControl* c = first; c != nullptr; c = c->nextSiblingControl()) visit(c);
    for (GS_ViewControl* c = first; c != nullptr; c = c->nextSiblingControl())
        if (GS_ViewControl* child = c->firstChildControl()) visitChain(child, visit);
}

}  // namespace

// --- the context menu ------------------------------------------------------------------------------

bool GS_View_Pane::runContextMenu(vec2* where, std::uint32_t modifiers)
{
    // Without a view manager there is nowhere to build a menu, so nothing runs and the click is
    // reported unhandled.
    if (viewMan == nullptr) return false;
    GS_ViewMan& menu = *viewMan;
    // The menu is opened under kContextMenu, so every choice comes back to handleMenuCommand with
    // menuValue 0 and is routed to handleContextCommand.
    menu.beginMenu(this, where, kContextMenu);
    const bool learnPane = hasMidiLearnPane(menu);
    // A choice of one script is no choice.
    if (menu.getAlternativeScript(1) != nullptr) {
        GS_AppearanceMenu::addScriptItems(menu, kContextMenu);
        if (!learnPane) {
            GS_AppearanceMenu::addSeparator(menu, kContextMenu);
            GS_AppearanceMenu::addMakeDefaultItem(menu, kContextMenu);
        }
        GS_AppearanceMenu::addSeparator(menu, kContextMenu);
    }
    std::optional<vec2> safeSize;
    // Without the all-sizes bit, addSizeItems gets the view manager's safe view size as a limit.
    // With the bit pressed, safeSize stays empty and no limit is passed.
    if ((modifiers & kAllSizesBit) == 0) safeSize = menu.getSafeViewSize();
    GS_AppearanceMenu::addSizeItems(menu, kContextMenu, safeSize);
    if (!learnPane) {
        GS_AppearanceMenu::addSeparator(menu, kContextMenu);
        GS_AppearanceMenu::addRenderingItems(menu, kContextMenu);
        GS_AppearanceMenu::addPreferencesItem(menu, kContextMenu);
    }
    // The result is whether runMenu reported a choice (nonzero), not whether a command ran.
    return menu.runMenu(0, 0) != 0;
}

// This returns false for any kind it does not own, and for out-of-range size entries, so
// handleMenuCommand goes on to the base class.
bool GS_View_Pane::handleContextCommand(std::int32_t kind, std::int32_t entry)
{
    GS_ViewMan& menu = *viewMan;
    GS_View_Interface* editor = menu.getEditorInterface();
    switch (kind) {
    case GS_AppearanceMenu::kSizeCommand: {
        if (entry == GS_AppearanceMenu::kPreferencesEntry) {
            menu.loadPreferencesPane();
            return true;
        }
        // Size entries are numbered from 1, and guiScaleFactors is indexed from 0. Entry 1 sets
        // guiScaleFactors[0], and entry uiSizeOptionCount sets the last factor.
        if (entry < 1 || entry > uiSizeOptionCount) return false;
        if (GS_parameter* scale = editor != nullptr ? editor->findParameter("PCore", "GScale") : nullptr) {
            // The stored parameter value is the entry shifted by kScaleValueOffset, not the scale
            // factor itself. The factor is applied separately below.
            const float value = static_cast<float>(entry - GS_AppearanceMenu::kScaleValueOffset);
            editor->view_setParameter(scale->ParamID, &value);
        }
        // The GUI scale changes even when the editor has no GScale parameter to record it.
        menu.setGUIScale(guiScaleFactors[entry - 1]);
        return true;
    }
    case GS_AppearanceMenu::kSkinCommand: {
        // An empty result stores no file name, but the command still counts as handled.
        const std::optional<std::string> name = GS_AppearanceMenu::chooseScript(menu, entry);
        if (name && editor != nullptr)
            if (GS_parameter* file = editor->findParameter("PCore", "GFile"))
                setStringParameter(editor, file, name->c_str());
        return true;
    }
    case GS_AppearanceMenu::kAntialiasingCommand: GS_AppearanceMenu::toggleAntialiasing(menu); return true;
    case GS_AppearanceMenu::kGammaCommand: menu.setGraphicsGamma(entry); return true;
    default: return false;
    }
}

// --- the edit menu ---------------------------------------------------------------------------------

bool GS_View_Pane::buildEditMenu(vec2* where, bool withHeader)
{
    if (viewMan == nullptr) return false;
    GS_ViewMan& menu = *viewMan;
    if (withHeader) beginEditMenu(where);
    GS_ViewControl::buildEditMenu(where, false);
    constexpr std::int32_t kTop = 0;
    // Every entry carries the copied-title flag. The rename title below is a temporary formatted
    // string that lives only until the end of its call.
    const auto item = [&](std::int32_t parentMenu, std::int32_t entry, const char* title, std::uint32_t flags) {
        menu.addMenuItem(parentMenu, ownCommand(entry), title, nullptr, flags | GS_Menu::kCopiedTitleFlag, nullptr);
    };
    // The Selection submenu exists only while something is selected, because embedding sends to
    // the selection.
    if (menu.getSelection() != nullptr) {
        GS_AppearanceMenu::addSeparator(menu, kTop);
        const std::int32_t selection = menu.addSubMenu(kTop, "Selection", nullptr, false);
        item(selection, kEmbedToLayer, "embed to Layer", 0);
    }
    GS_AppearanceMenu::addSeparator(menu, kTop);
    item(kTop, kRenameLayer, GS_STD::cFormat("rename %s", std::string(layerNames[currentLayer].c_str())).c_str(), 0);
    GS_AppearanceMenu::addSeparator(menu, kTop);
    // Each flag's check mark shows its current value, and handleEditCommand toggles the same
    // field. Entry numbers must stay in step with that switch.
    const struct {
        std::int32_t entry;
        const char* title;
        bool set;
    } flags[] = {{kMovable, "movable", movable},
                 {kHideOnInit, "hideOnInit", hideOnInit},
                 {kRackMember, "RackMember", rackMember},
                 {kCollapsible, "collapsible", collapsible},
                 {kKeepCached, "keepOffscreenCached", keepOffscreenCached},
                 {kFiltersOnBackground, "filtersOnBackground", filtersOnBackground}};
    for (const auto& flag : flags) item(kTop, flag.entry, flag.title, GS_Menu::checkableFlags(flag.set));
    const std::int32_t blend = menu.addSubMenu(kTop, "Blendmode", nullptr, false);
    // Entry kBlendModeBase + n names mode n. Only the entry equal to the current blendMode is
    // checked.
    for (std::int32_t n = 0; n < blendModeNameCount; ++n)
        item(blend, kBlendModeBase + n, blendModeNames[n].c_str(), GS_Menu::checkableFlags(n == blendMode));
    GS_AppearanceMenu::addSeparator(menu, kTop);
    const struct {
        std::int32_t entry;
        const char* title;
    } commands[] = {{kSaveToFile, "save to file"},     {kEditScript, "edit script"}, {kEnumerate, "enumerate children"},
                    {kIntegerize, "integerize children"}, {kResize, "resize"},         {kUncache, "un-cache"},
                    {kInjectFile, "inject file"}};
    for (const auto& command : commands) item(kTop, command.entry, command.title, 0);
    // Without a header, the entries are appended to a menu the caller runs, so this reports
    // success at once.
    return withHeader ? menu.runMenu(0, 0) != 0 : true;
}

bool GS_View_Pane::handleEditCommand(std::int32_t entry)
{
    GS_ViewMan& menu = *viewMan;
    switch (entry) {
    case kMovable: movable = !movable; return true;
    case kEmbedToLayer:
        GS_STD::printf("wanna send GS_Message_PaneEmbedToLayerReply");
        if (GS_ViewControl* first = menu.getSelection()) {
            GS_STD::printf("sending!");
            // The argument is a one-bit mask of the current layer: layer 2 sends 4. The selected
            // control answers with an embed reply, which a receiver such as the rack uses as the
            // new child's mask.
            first->selectionMessage(this, GS_Message::kEmbedToLayerReply, static_cast<std::int32_t>(1u << currentLayer),
                                    nullptr);
        }
        return true;
    case kHideOnInit: hideOnInit = !hideOnInit; return true;
    // The input edits layerNames[currentLayer] in place and is limited to 32 characters.
    case kRenameLayer: menu.openTextInput(this, 32, layerNames[currentLayer].text, nullptr, false); return true;
    case kRackMember: rackMember = !rackMember; return true;
    case kCollapsible:
        collapsible = !collapsible;
        // Only switching the flag on calls makeCollapsible. Switching it off changes nothing else.
        if (collapsible) makeCollapsible();
        return true;
    case kSaveToFile: menu.saveControlScript(this); return true;
    case kEditScript: menu.openTextEditor(); return true;
    case kEnumerate: enumerateChildren(); return true;
    case kKeepCached:
        keepOffscreenCached = !keepOffscreenCached;
        // A pane that stops keeping its cache must not show the stale one.
        if (!keepOffscreenCached) cacheValid = false;
        return true;
    case kIntegerize: integerizeChildren(); return true;
    case kFiltersOnBackground: filtersOnBackground = !filtersOnBackground; return true;
    case kResize:
        // boundsChanged refits the offscreen buffer, or creates it when useOffscreen is set and
        // none exists.
        boundsChanged();
        if (getOffscreenContext() == nullptr) GS_STD::printf("getOffScreenContext() == NULL");
        return true;
    case kUncache: cacheValid = false; return true;
    case kInjectFile: menu.injectSetup(0, nullptr); return true;
    default: break;
    }
    // "selected" leaves the mode as it is.
    if (entry > kBlendModeBase && entry < kBlendModeBase + blendModeNameCount) {
        blendMode = entry - kBlendModeBase;
        invalidate();
        return true;
    }
    // Any other entry returns false, so handleMenuCommand passes it to the base class.
    return entry == kBlendModeBase;
}

void GS_View_Pane::reassignRackMember(GS_MenuItem* item)
{
    GS_STD::printf("reassigning Rackmember!");
    GS_View_Interface* editor = viewMan->getEditorInterface();
    // The item's argument is the module number. Without an editor or module info, nothing is
    // renamed.
    const std::int32_t module = item->id.argument();
    const GS_parameterModuleInfo* info = editor != nullptr ? editor->getModuleInfo(module) : nullptr;
    if (info == nullptr) return;
    const std::string shortName(GS_STD::fieldText(info->shortID));
    GS_STD::printf("setting first layer name to %s", shortName.c_str());
    // Layer 0 takes the module's short ID as its name. The parent then receives that name, and a
    // rack uses it to give this pane the mask of the unit with that name.
    setLayerName(0, shortName.c_str());
    GS_STD::printf("asking parent to set us straight from %X", layerMask);
    if (parent != nullptr)
        parent->receiveMessage(this, GS_Message::kRackMemberReassigned, 0, const_cast<char*>(layerNames[0].c_str()));
    GS_STD::printf("to %X", layerMask);
}

bool GS_View_Pane::handleMenuCommand(vec2* where, std::int32_t menuValue, std::int32_t index, GS_MenuItem* item)
{
    // Header rows (index 0), missing items and a missing view manager all go straight to the base
    // class.
    if (index == 0 || item == nullptr || viewMan == nullptr)
        return GS_ViewControl::handleMenuCommand(where, menuValue, index, item);
    const std::int32_t kind = item->id.command();
    const std::int32_t entry = item->id.argument();
    if (menuValue == kContextMenu && handleContextCommand(kind, entry)) return true;
    if (menuValue == kEditMenuValue) {
        if (kind == kOwnCommand && handleEditCommand(entry)) return true;
        // A reassignment is not reported as handled, so the item still reaches the base class
        // afterwards.
        if (kind == kReassignCommand && rackMember) reassignRackMember(item);
    }
    return GS_ViewControl::handleMenuCommand(where, menuValue, index, item);
}

// --- editor commands -------------------------------------------------------------------------------

void GS_View_Pane::enumerateChildren()
{
    GS_ViewControl* first = firstChildControl();
    if (first == nullptr) return;
    const std::string own = getName();
    std::int32_t counter = 0;
    // One counter runs over the whole subtree in visitChain order. Own name "Pane" with type
    // "Knob" and counter 3 gives "PaneKn3".
    visitChain(first, [&](GS_ViewControl* control) {
        // The setup root has no type name: its letters are '_'.
        const char* typeName = control->getTypeName();
        const char a = typeName != nullptr && typeName[0] != '\0' ? typeName[0] : '_';
        const char b = typeName != nullptr && typeName[0] != '\0' && typeName[1] != '\0' ? typeName[1] : '_';
        std::string next = GS_STD::cFormat("%s%c%c%d", own, a, b, counter);
        // A name over 31 characters puts the own name last, so the distinguishing letters and
        // number come first.
        if (next.size() > 31) next = GS_STD::cFormat("%c%c%d%s", a, b, counter, own);
        control->setName(FixedString32(next.c_str()).c_str());
        ++counter;
    });
}

// Each rectangle is truncated toward zero. The control is invalidated before and after, so both
// its old and new areas are repainted.
void GS_View_Pane::integerizeChildren()
{
    GS_ViewControl* first = firstChildControl();
    if (first == nullptr) return;
    visitChain(first, [](GS_ViewControl* control) {
        GS_Rect& r = control->placementBounds();
        control->invalidate();
        r.x = std::trunc(r.x);
        r.y = std::trunc(r.y);
        r.width = std::trunc(r.width);
        r.height = std::trunc(r.height);
        // Near-square controls become square. A 40.6 by 41.2 rectangle truncates to 40 by 41, then
        // takes width 41.
        if (std::fabs(r.width - r.height) <= 1) r.width = r.height;
        control->boundsChanged();
        control->invalidate();
    });
}
