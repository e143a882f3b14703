/*
 * Gives a control a modulation depth that an assigner hands it by message, and lets the user see
 * and change that depth through a round spot. receiveMessage binds or unbinds the depth and its
 * assigner; the destructor and forgetAssigner undo the binding from either side. postDraw reads
 * the depth each frame and draws it, while the spot helpers hit-test the spot and change the value
 * with undo records. The menu helpers build source-assignment and route-removal entries into the
 * parameter context menu, and hideOverlayPanes hides and restores named panes by remembering which
 * ones it hid.
 */
#include "GS_View/Controls/common/GS_View_ModClient.h"

#include "GS_View/GS_ModMatrix.h"
#include "GS_View/Controls/text/GS_View_ModAssigner.h"
#include "GS_View/GS_ControlsRegistrar.h"
#include "GS_View/GS_Context.h"
#include "GS_View/GS_Menu.h"
#include "GS_View/GS_UndoRecords.h"
#include "GS_View/GS_ValueToString.h"
#include "GS_View/GS_ViewMan.h"
#include "GS_View/GS_View_Interface.h"
#include "GlimmersetFrame/GS_Parameter.h"
#include "GlimmersetFrame/GS_STD.h"

#include <cmath>
#include <cstring>

namespace {

// The parameter flag bit that addSourceAssignmentEntries requires before it offers any source.
constexpr std::uint32_t kModTargetFlag = 0x8;
// Bytes per name row of the modulator list.
constexpr std::int32_t kValueRowBytes = 32;

// Whether the open change already holds a depth record of `record`: one gesture on the spot
// keeps one record, however many drag or wheel events it takes.
bool openChangeRecords(GS_ViewMan* viewMan, const GS_parameter* record)
{
    // Only the open record and its direct children are searched, not deeper descendants.
    GS_UndoObject* open = viewMan->getOpenUndoObject();
    if (open == nullptr) return false;
    auto matches = [record](GS_Tree* node) {
        auto* undo = dynamic_cast<GS_ViewControl_ParameterUndo*>(node);
        return undo != nullptr && undo->getParameter() == record && std::strcmp(undo->getName(), "Change Mod Depth") == 0;
    };
    if (matches(open)) return true;
    for (GS_Tree* child = open->firstChild; child != nullptr; child = child->nextSibling)
        if (matches(child)) return true;
    return false;
}

}  // namespace

// --- the client --------------------------------------------------------------------------------

GS_View_ModClient::GS_View_ModClient(GS_ViewMan* owner, const GS_Rect& rect) : GS_ViewControl(owner, rect) {}

GS_View_ModClient::~GS_View_ModClient()
{
    // Leaving the assigner's list keeps the assigner from calling a deleted client.
    if (assigner != nullptr) assigner->unregisterClient(this);
}

void GS_View_ModClient::forgetAssigner(GS_View_ModAssigner* gone)
{
    // A call for an assigner other than this control's own is ignored; the depth goes with the
    // assigner because it came from it.
    if (assigner != gone) return;
    assigner = nullptr;
    depthParameter = nullptr;
    spotDragActive = false;
}

void GS_View_ModClient::receiveMessage(GS_Object* sender, GS_Message message, std::int32_t argument, void* data)
{
    if (message == GS_Message::kShowDepth) {
        // Without an assigner as sender, the depth is still shown but no assigner is kept.
        auto* from = dynamic_cast<GS_View_ModAssigner*>(sender);
        auto* depth = static_cast<GS_parameter*>(data);
        const GS_parameter* own = numPorts > 0 ? ports[0].ParamInfo : nullptr;
        // The message is meant for this control only when its argument is the ParamID of this
        // control's port-0 parameter; a negative argument with no data clears the depth instead.
        if (depth != nullptr && own != nullptr && own->ParamID == argument) {
            // The previous assigner lets go before the new one is taken, so no two assigners list
            // this control.
            if (assigner != nullptr && assigner != from) assigner->unregisterClient(this);
            depthParameter = depth;
            assigner = from;
            GS_STD::printf("Knob %s will now show %s", name.c_str(), depth->longName);
            // A client the assigner has no room for keeps no pointer to it either: only the
            // clients on its list hear when it goes.
            if (from != nullptr && !from->registerClient(this)) assigner = nullptr;
            invalidate();
        } else if (argument < 0 && depth == nullptr && depthParameter != nullptr) {
            GS_STD::printf("Knob %s will not show %s anymore", name.c_str(), depthParameter->longName);
            if (assigner != nullptr) assigner->unregisterClient(this);
            depthParameter = nullptr;
            assigner = nullptr;
            spotDragActive = false;
            invalidate();
        }
    }
    // The base class always sees the message too, handled or not.
    GS_ViewControl::receiveMessage(sender, message, argument, data);
}

GS_Colour* GS_View_ModClient::depthColour()
{
    if (assigner != nullptr)
        if (GS_Colour* c = assigner->getColour(GS_View_ModAssigner::kModColour)) return c;
    // The view manager to search is the assigner's when there is one.
    GS_ViewMan* owner = assigner != nullptr ? assigner->getViewMan() : viewMan;
    if (owner == nullptr) return nullptr;
    if (GS_Colour* c = owner->findColour("ModMatrixBeamOver")) return c;
    return owner->findColour("orange");
}

GS_Colour* GS_View_ModClient::highlightColour()
{
    if (assigner == nullptr) return depthColour();
    if (GS_Colour* c = assigner->getColour(GS_View_ModAssigner::kBeamHighlightColour)) return c;
    if (GS_Colour* c = assigner->getColour(GS_View_ModAssigner::kModColour)) return c;
    GS_ViewMan* owner = assigner->getViewMan();
    if (owner == nullptr) return nullptr;
    if (GS_Colour* c = owner->findColour("ModMatrixBeamOver")) return c;
    return owner->findColour("white");
}

void GS_View_ModClient::postDraw(GS_Context* context)
{
    if (context == nullptr) return;
    if (isVisible(true) && depthParameter != nullptr) {
        if (GS_View_Interface* editor = editorInterfaceOf(viewMan)) {
            // Without an editor interface, the depth from the last frame is drawn again.
            lastDepth = editor->getParameterValue(depthParameter->ParamID, false);
        }
        drawModulation(context, 0, depthColour(), highlightColour(), lastDepth);
    }
    // A locked control shows its lock whether or not a depth is drawn.
    drawLockOverlay(context, bounds);
}

void GS_View_ModClient::drawModulation(GS_Context*, std::int32_t, GS_Colour*, GS_Colour*, float) {}

vec2 GS_View_ModClient::spotCentre() const
{
    // Bounds at x 0 and 200 wide with spotX 90 put the centre at x 180.
    return {bounds.x + bounds.width * spotX * 0.01f, bounds.y + bounds.height * spotY * 0.01f};
}

bool GS_View_ModClient::isOnSpot(const vec2& point) const
{
    const vec2 c = spotCentre();
    // Offsets of 6.9 and 7.5 truncate to 6 and 7; 36 + 49 = 85 is less than 100, so a hit radius
    // of 10 counts the point as on the spot.
    const float dx = std::trunc(point.x - c.x);
    const float dy = std::trunc(point.y - c.y);
    return dx * dx + dy * dy < std::trunc(spotHitRadius * spotHitRadius);
}

void GS_View_ModClient::MC_drawMatrixSpot(GS_Context* context)
{
    if (context == nullptr || depthParameter == nullptr || !isVisible(true)) return;
    // Without any colour found, the circle is drawn in the context's current colour.
    if (GS_Colour* colour = depthColour()) context->setColour(colour);
    // A radius of 8 percent of a 200-pixel width draws 16 pixels.
    context->fillCircle(spotCentre(), spotRadius * bounds.width * 0.01f);
}

void GS_View_ModClient::MC_adjustMatrixParameter(float delta)
{
    if (depthParameter == nullptr) {
        GS_STD::printf("GS_View_ModClient::MC_adjustMatrixParameter /w nullptr");
        return;
    }
    GS_View_Interface* editor = editorInterfaceOf(viewMan);
    if (editor == nullptr || !std::isfinite(delta)) return;
    // Example: delta 3 moves the value by 3, or by 0.03 while fine.
    float value = editor->getParameterValue(depthParameter->ParamID, false) + delta * (spotFine ? 0.01f : 1.0f);
    // The depth stays in its parameter's range: the engine is not asked to hold more.
    if (value < depthParameter->minValue) value = depthParameter->minValue;
    if (value > depthParameter->maxValue) value = depthParameter->maxValue;
    // The undo record is added before the value is set, and only when the open change holds none
    // for this depth yet.
    if (!openChangeRecords(viewMan, depthParameter))
        viewMan->addUndoObject(new GS_ViewControl_ParameterUndo(viewMan, "Change Mod Depth", depthParameter, this));
    editor->view_setParameter(depthParameter->ParamID, &value);
    invalidate();
}

std::optional<GS_Menu::Menu> GS_View_ModClient::MC_createMenu(GS_parameter* target)
{
    GS_View_Interface* editor = editorInterfaceOf(viewMan);
    if (target == nullptr || editor == nullptr) return std::nullopt;
    GS_Menu::Menu removal("remove modulation", nullptr, viewMan);
    const GS_View_Modulation::Interface& model = editor->getModulationInterface();
    // Slot 0 of a route shows as ":1" in its title.
    for (const ModulationAssignment& route : collectTargetAssignments(model, target->ParamID)) {
        const std::string title = modulationSourceName(model, route.source) + " (" + route.matrix.module->shortID +
                                  ":" + std::to_string(route.slot + 1) + ")";
        // Removing a route reveals no control: the user is at this one.
        removal.addAction(title, [route] { resetMatrixSlot(route.matrix, route.slot); });
    }
    // With no routes the wrapper is not built, so the caller gets nothing to add.
    if (removal.items.empty()) return std::nullopt;
    std::optional<GS_Menu::Menu> menu(std::in_place, std::string{}, nullptr, viewMan);
    menu->addMenu(removal);
    return menu;
}

void GS_View_ModClient::addSourceAssignmentEntries(GS_Menu::Menu& model, GS_parameter* parameter)
{
    GS_View_Interface* editor = editorInterfaceOf(viewMan);
    if (editor == nullptr || parameter == nullptr || (parameter->flags & kModTargetFlag) == 0) return;
    const char* list = editor->getModulatorList();
    const std::int32_t rows = editor->getNumModulators();
    if (list == nullptr) return;
    const std::int32_t slots = editor->getNumModulationSources();
    const std::int32_t target = parameter->ParamID;
    // Row 0 names no source.
    for (std::int32_t source = 1; source < rows; ++source) {
        // Each row is read with strnlen up to the row size, so a name filling its row without a
        // terminator is still bounded.
        const char* row = list + static_cast<std::size_t>(source) * kValueRowBytes;
        const std::string title(row, strnlen(row, kValueRowBytes));
        if (title.empty()) continue;
        bool assigned = false;
        // The search stops at the first slot of this source that targets the parameter.
        for (std::int32_t slot = 0; slot < slots && !assigned; ++slot)
            assigned = editor->getModulationTarget(source, slot) == target;
        // Choosing a source assigns it; choosing an assigned one takes the assignment away.
        GS_Menu::Action* action =
            model.addAction(title, [editor, source, target] { editor->getModulationSlotText(source, target, -1); });
        // The check mark reflects the state when the menu is built.
        action->flags |= GS_Menu::checkableFlags(assigned);
    }
}

bool GS_View_ModClient::offerAsCandidate(GS_Message message, std::int32_t argument, void* data)
{
    // True tells the caller that the message was consumed.
    if (message != GS_Message::kCandidateMenu) return false;
    offerInControlSubmenu(*this, argument, data);
    return true;
}

void offerInControlSubmenu(GS_ViewControl& control, std::int32_t submenu, const void* current)
{
    GS_ViewMan* viewMan = control.getViewMan();
    // A control marked for disposal is not offered.
    if ((control.getEditState() & GS_ViewControl::kDisposeBit) != 0 || viewMan == nullptr) return;
    // The item id combines the submenu with the offer command, so a choice can be matched back to
    // that submenu.
    const GS_MenuItemId offer = GS_ViewControl::menuCommand(submenu, GS_ViewControl::kOfferCommand);
    const std::uint32_t flags = GS_Menu::checkableFlags(current == &control);
    viewMan->addMenuItem(submenu, offer, control.getName(), nullptr, flags, &control);
}

bool GS_View_ModClient::beginSpotDrag(const vec2& where, std::uint32_t modifiers)
{
    if (!isOnSpot(where) || !isVisible(true) || depthParameter == nullptr) return false;
    spotDragActive = true;
    // Fine or coarse is chosen once at the press and holds for the whole drag.
    spotFine = (modifiers & GS_Modifiers::kShift) != 0;
    // The start point is kept so that later moves can be measured from it.
    spotLastPoint = where;
    return true;
}

bool GS_View_ModClient::resetSpotDepth(const vec2& where)
{
    if (viewMan == nullptr || !isOnSpot(where) || !isVisible(true) || depthParameter == nullptr) return false;
    // Unlike a drag, every reset adds its own undo record.
    viewMan->addUndoObject(new GS_ViewControl_ParameterUndo(viewMan, "Reset Parameter", depthParameter, this));
    float value = depthParameter->defaultValue;
    if (GS_View_Interface* editor = editorInterfaceOf(viewMan)) {
        editor->view_setParameter(depthParameter->ParamID, &value);
    }
    invalidate();
    return true;
}

void GS_View_ModClient::spotPropertyRows(GS_PropertyDescriptor* table)
{
    // The caller's table must have room for four rows; each row points at the field it edits.
    table[0] = propertyRow(GS_PropertyKind::kFloat, "MatrixSpot X", nullptr, &spotX, 0, 100, 90, 1);
    table[1] = propertyRow(GS_PropertyKind::kFloat, "MatrixSpot Y", nullptr, &spotY, 0, 100, 10, 1);
    table[2] = propertyRow(GS_PropertyKind::kFloat, "MatrixSpot Radius", nullptr, &spotRadius, 4, 30, 8, 0.2f);
    table[3] = propertyRow(GS_PropertyKind::kFloat, "MatrixSpot Active", nullptr, &spotHitRadius, 5, 50, 10, 1);
}

bool GS_View_ModClient::finishParameterMenu(GS_parameter* record)
{
    if (viewMan == nullptr) return false;
    GS_Menu::Menu model({}, nullptr, viewMan);
    addSourceAssignmentEntries(model, record);
    // The separator goes in only after entries that exist.
    if (!model.items.empty()) model.items.push_back(std::make_unique<GS_Menu::Separator>());
    if (std::optional<GS_Menu::Menu> removal = MC_createMenu(record)) {
        // The untitled wrapper's items, that is the "remove modulation" sub-menu, are moved into
        // this menu, so the wrapper is not nested.
        for (std::unique_ptr<GS_Menu::Item>& item : removal->items) model.items.push_back(std::move(item));
        model.items.push_back(std::make_unique<GS_Menu::Separator>());
    }
    if (!model.items.empty()) {
        // With items present, the menu is handed to the view manager as a model, and this call
        // does not run it.
        viewMan->addMenuModel(model, 0);
        return false;
    }
    return viewMan->runMenu(0, 0) != 0;
}

GS_ViewControl* GS_View_ModClient::getControlInPoint(vec2* point, bool relative, GS_ViewControl* candidate)
{
    GS_ViewControl* found = GS_ViewControl::getControlInPoint(point, relative, candidate);
    // In edit mode the spot captures nothing, so the control is picked as usual.
    if (point == nullptr || (editState & kEditModeBit) != 0) return found;
    // The spot takes the point even over whatever the base search found.
    if (isVisible(true) && depthParameter != nullptr && isOnSpot(*point)) return this;
    return found;
}

// --- overlay panes ------------------------------------------------------------------------------

void hideOverlayPanes(std::uint8_t (&state)[3], bool hide, GS_ViewMan* viewMan)
{
    static const char* const kPanes[3] = {"PresetBrowserOVL", "TagPane", "GeneralLinkOVL"};
    if (viewMan == nullptr) return;
    // Each pane is looked up by name from the root on every call, so a pane that is missing is
    // skipped.
    for (std::int32_t i = 0; i < 3; ++i) {
        auto* pane = dynamic_cast<GS_ViewControl*>(findChildByName(viewMan->getRootControl(), kPanes[i]));
        if (hide) {
            if (pane != nullptr && pane->isVisible(true)) {
                pane->setVisible(false, 0xFFFFFFFFu, false);
                // Only panes that this call hid are noted, so a pane that was already hidden stays
                // hidden when the panes are restored.
                state[i] = 1;
            }
        } else {
            if (state[i] != 0 && pane != nullptr) pane->setVisible(true, 0xFFFFFFFFu, false);
            // Every note is cleared on restore, whether or not its pane was found.
            state[i] = 0;
        }
    }
}
