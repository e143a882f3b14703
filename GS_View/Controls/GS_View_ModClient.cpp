#include "GS_View/Controls/GS_View_ModClient.h"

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

constexpr std::uint32_t kModTargetFlag = 0x8;
constexpr std::int32_t kValueRowBytes = 32;

// Whether the open change already holds a depth record of `record`: one gesture on the spot
// keeps one record, however many drag or wheel events it takes.
bool openChangeRecords(GS_ViewMan* viewMan, const GS_parameter* record)
{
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
    if (assigner != nullptr) assigner->unregisterClient(this);
}

void GS_View_ModClient::forgetAssigner(GS_View_ModAssigner* gone)
{
    if (assigner != gone) return;
    assigner = nullptr;
    depthParameter = nullptr;
    spotDragActive = false;
}

void GS_View_ModClient::receiveMessage(GS_Object* sender, std::int32_t message, std::int32_t argument, void* data)
{
    if (message == kShowDepthMessage) {
        auto* from = dynamic_cast<GS_View_ModAssigner*>(sender);
        auto* depth = static_cast<GS_parameter*>(data);
        const GS_parameter* own = numPorts > 0 ? ports[0].ParamInfo : nullptr;
        if (depth != nullptr && from != nullptr && own != nullptr && own->ParamID == argument) {
            if (assigner != nullptr && assigner != from) assigner->unregisterClient(this);
            depthParameter = depth;
            assigner = from;
            GS_STD::printf("Knob %s will now show %s", name.c_str(), depth->longName);
            from->registerClient(this);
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
    GS_ViewControl::receiveMessage(sender, message, argument, data);
}

GS_Colour* GS_View_ModClient::outerColour()
{
    if (assigner != nullptr)
        if (GS_Colour* c = assigner->getModColour()) return c;
    if (viewMan == nullptr) return nullptr;
    if (GS_Colour* c = viewMan->findColour("ModMatrixBeamOver")) return c;
    return viewMan->findColour("orange");
}

GS_Colour* GS_View_ModClient::innerColour()
{
    if (assigner != nullptr)
        if (GS_Colour* c = assigner->getModInnerColour()) return c;
    return outerColour();
}

void GS_View_ModClient::postDraw(GS_Context* context)
{
    if (context == nullptr) return;
    if (isVisible(true) && depthParameter != nullptr) {
        if (GS_View_Interface* editor = editorInterfaceOf(viewMan)) {
            lastDepth = editor->getParameterValue(depthParameter->ParamID, false);
        }
        drawModulation(context, outerColour(), innerColour(), lastDepth);
    }
    GS_ViewControl::postDraw(context);
}

void GS_View_ModClient::drawModulation(GS_Context*, GS_Colour*, GS_Colour*, float) {}

vec2 GS_View_ModClient::spotCentre() const
{
    return {bounds.x + bounds.width * spotX * 0.01f, bounds.y + bounds.height * spotY * 0.01f};
}

bool GS_View_ModClient::isOnSpot(const vec2& point) const
{
    const vec2 c = spotCentre();
    const float dx = std::trunc(point.x - c.x);
    const float dy = std::trunc(point.y - c.y);
    return dx * dx + dy * dy < std::trunc(spotHitRadius * spotHitRadius);
}

void GS_View_ModClient::MC_drawMatrixSpot(GS_Context* context)
{
    if (context == nullptr || depthParameter == nullptr || !isVisible(true)) return;
    if (GS_Colour* colour = outerColour()) context->setColour(colour);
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
    float value = editor->getParameterValue(depthParameter->ParamID, false) + delta * (spotFine ? 0.01f : 1.0f);
    // The depth stays in its parameter's range: the engine is not asked to hold more.
    if (value < depthParameter->minValue) value = depthParameter->minValue;
    if (value > depthParameter->maxValue) value = depthParameter->maxValue;
    if (!openChangeRecords(viewMan, depthParameter))
        viewMan->addUndoObject(new GS_ViewControl_ParameterUndo(viewMan, "Change Mod Depth", depthParameter, this));
    editor->view_setParameter(depthParameter->ParamID, &value);
    invalidate();
}

void GS_View_ModClient::MC_createMenu(GS_Menu::Menu& model, GS_ViewControl*, GS_parameter* parameter)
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
        const char* row = list + static_cast<std::size_t>(source) * kValueRowBytes;
        const std::string title(row, strnlen(row, kValueRowBytes));
        if (title.empty()) continue;
        bool assigned = false;
        for (std::int32_t slot = 0; slot < slots && !assigned; ++slot)
            assigned = editor->getModulationTarget(source, slot) == target;
        // Choosing a source assigns it; choosing an assigned one takes the assignment away.
        GS_Menu::Action* action =
            model.addAction(title, [editor, source, target] { editor->getModulationSlotText(source, target, -1); });
        action->flags |= GS_Menu::checkableFlags(assigned);
    }
}

bool GS_View_ModClient::offerAsCandidate(std::int32_t message, std::int32_t argument, void* data)
{
    if (message != kCandidateMenuMessage) return false;
    offerInControlSubmenu(*this, argument, data);
    return true;
}

void offerInControlSubmenu(GS_ViewControl& control, std::int32_t submenu, const void* current)
{
    GS_ViewMan* viewMan = control.getViewMan();
    if ((control.getEditState() & GS_ViewControl::kDisposeBit) != 0 || viewMan == nullptr) return;
    const std::int32_t offer = GS_ViewControl::menuCommand(submenu, GS_ViewControl::kOfferCommand);
    const std::uint32_t flags = GS_Menu::checkableFlags(current == &control);
    viewMan->addMenuItem(submenu, offer, control.getName(), nullptr, flags, &control);
}

bool GS_View_ModClient::beginSpotDrag(const vec2& where, std::uint32_t modifiers)
{
    if (!isOnSpot(where) || !isVisible(true) || depthParameter == nullptr) return false;
    spotDragActive = true;
    spotFine = (modifiers & GS_Modifiers::kShift) != 0;
    spotLastPoint = where;
    return true;
}

bool GS_View_ModClient::resetSpotDepth(const vec2& where)
{
    if (viewMan == nullptr || !isOnSpot(where) || !isVisible(true) || depthParameter == nullptr) return false;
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
    table[0] = propertyRow(0, "MatrixSpot X", nullptr, &spotX, 0, 100, 90, 1);
    table[1] = propertyRow(0, "MatrixSpot Y", nullptr, &spotY, 0, 100, 10, 1);
    table[2] = propertyRow(0, "MatrixSpot Radius", nullptr, &spotRadius, 4, 30, 8, 0.2f);
    table[3] = propertyRow(0, "MatrixSpot Active", nullptr, &spotHitRadius, 5, 50, 10, 1);
}

bool GS_View_ModClient::finishParameterMenu(GS_parameter* record)
{
    if (viewMan == nullptr) return false;
    GS_Menu::Menu model({}, nullptr, viewMan);
    MC_createMenu(model, this, record);
    if (!model.items.empty()) {
        model.items.push_back(std::make_unique<GS_Menu::Separator>());
        viewMan->addMenuModel(model, 0);
        return false;
    }
    return viewMan->runMenu(0, 0) != 0;
}

void GS_View_ModClient::addValueToStringMenu() { GS_ViewControl::addValueToStringMenu(0, kOfferCommand); }

bool GS_View_ModClient::takeValueToStringChoice(const GS_MenuItem& item)
{
    if ((item.id & 0xFFFF) != kOfferCommand || numPorts == 0) return false;
    GS_ValueToStringObject* chosen = registeredFormatter(item.userData);
    if (chosen == nullptr) return false;
    ports[0].ValueToString = chosen;
    invalidate();
    return true;
}

GS_ViewControl* GS_View_ModClient::getControlInPoint(vec2* point, bool relative, GS_ViewControl* candidate)
{
    GS_ViewControl* found = GS_ViewControl::getControlInPoint(point, relative, candidate);
    if (point == nullptr || (editState & kEditModeBit) != 0) return found;
    if (isVisible(true) && depthParameter != nullptr && isOnSpot(*point)) return this;
    return found;
}

// --- the assigner -------------------------------------------------------------------------------

GS_View_ModAssigner::GS_View_ModAssigner(GS_ViewMan* owner, const GS_Rect& rect) : GS_ViewControl(owner, rect) {}

GS_View_ModAssigner::~GS_View_ModAssigner()
{
    // Clients must not keep drawing with, or registering at, an assigner that is gone.
    while (numClients > 0) {
        GS_View_ModClient* client = clients[--numClients];
        clients[numClients] = nullptr;
        client->forgetAssigner(this);
    }
}

bool GS_View_ModAssigner::registerClient(GS_View_ModClient* client)
{
    if (client == nullptr) return false;
    for (std::int32_t i = 0; i < numClients; ++i)
        if (clients[i] == client) return true;
    if (numClients >= kMaxClients) {
        GS_STD::printf("GS_View_ModAssigner %s: no room for client %s", name.c_str(), client->getName());
        return false;
    }
    clients[numClients++] = client;
    return true;
}

void GS_View_ModAssigner::unregisterClient(GS_View_ModClient* client)
{
    for (std::int32_t i = 0; i < numClients; ++i) {
        if (clients[i] != client) continue;
        for (std::int32_t j = i + 1; j < numClients; ++j) clients[j - 1] = clients[j];
        clients[--numClients] = nullptr;
        return;
    }
}

// --- overlay panes ------------------------------------------------------------------------------

void hideOverlayPanes(std::uint8_t (&state)[3], bool hide, GS_ViewMan* viewMan)
{
    static const char* const kPanes[3] = {"PresetBrowserOVL", "TagPane", "GeneralLinkOVL"};
    if (viewMan == nullptr) return;
    for (std::int32_t i = 0; i < 3; ++i) {
        auto* pane = dynamic_cast<GS_ViewControl*>(findChildByName(viewMan->getRootControl(), kPanes[i]));
        if (hide) {
            if (pane != nullptr && pane->isVisible(true)) {
                pane->setVisible(false, 0xFFFFFFFFu, false);
                state[i] = 1;
            }
        } else {
            if (state[i] != 0 && pane != nullptr) pane->setVisible(true, 0xFFFFFFFFu, false);
            state[i] = 0;
        }
    }
}
