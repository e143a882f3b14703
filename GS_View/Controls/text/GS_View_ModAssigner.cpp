/*
 * Implements the mod assigner: a press starts a beam at the control's centre, each drag hit-tests
 * the root for a control that offers a source selector or a modulation target, and the release
 * either assigns the source or claims a matrix slot. The source is kept as a name and resolved
 * lazily to a row of the editor's modulator list; sourceIndex is -1 after each new name and
 * resolves on the next use. While showingDepths is set, the timer polls the matrix routes through
 * a hash and redraws registered clients whose depth changed. The beam's redraw area accumulates in
 * beamRect through updateBeamRect.
 */
#include "GS_View/Controls/text/GS_View_ModAssigner.h"

#include "GS_View/GS_ModMatrix.h"
#include "GS_View/Controls/panes/GS_RootView.h"
#include "GS_View/Controls/common/GS_View_ModClient.h"
#include "GS_View/Controls/text/GS_View_TextInput.h"
#include "GS_View/GS_Colour.h"
#include "GS_View/GS_Context.h"
#include "GS_View/GS_Graphic.h"
#include "GS_View/GS_Menu.h"
#include "GS_View/GS_ViewMan.h"
#include "GS_View/GS_View_Interface.h"
#include "GlimmersetFrame/GS_Messages.h"
#include "GlimmersetFrame/GS_AudioObject.h"
#include "GlimmersetFrame/GS_Parameter.h"
#include "GlimmersetFrame/GS_STD.h"
#include "GlimmersetFrame/GS_ScriptRecord.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

namespace {

// The modulator list is a flat array of fixed 32-byte rows: row r starts at r * 32, and a row may
// fill all 32 bytes without a terminator, which is why every read of it is bounded by strnlen.
constexpr std::size_t kAssignerListRow = 32;
// connectAMatrix refuses a target parameter unless this bit is set in its flags.
constexpr std::uint32_t kAssignerTargetFlag = 0x8;
constexpr std::uint32_t kUnresolvedVeil = 0xFF800080u;  // orange at half opacity
constexpr std::uint32_t kAssignerGreyText = 0x808080FFu;
// Passed to beginMenu for the edit menu with header; handleMenuCommand treats an item as the
// assigner's own only when the menu value equals this tag.
constexpr std::int32_t kAssignerEditMenuTag = 0x7FFFFFFF;
constexpr std::int32_t kSelectorQueryKind = 0;  // the queries' kind of a source selector
constexpr std::int32_t kTargetQueryKind = 1;  // and of a modulation target

// The order must match the slot constants kBackgroundColour..kBeamHighlightColour and
// kBackgroundGraphic..kHighlightGraphic, since initialize registers 5 colours and 3 graphics by
// position.
const FixedString32 kAssignerColourSlots[] = {"ModAssignerBackground", "Text", "Text Hilite", "ModColour", "BeamHighlight"};
const FixedString32 kAssignerGraphicSlots[] = {"Background", "Foreground", "Highlight"};
// Indexed by mouseOverAlign: 0 puts the small crosshair at the left, 1 in the centre, 2 at the
// right.
const FixedString32 kMouseOverAlignNames[] = {"left", "center", "right", ""};

template <std::size_t N>
void storeSourceText(char (&buffer)[N], const char* value)
{
    // Builds a throwaway string row over `buffer` whose capacity is the buffer's size N (32 for
    // sourceName), so storeStringSetting stores the value as it would a script string property of
    // that size.
    GS_PropertyDescriptor row = propertyRow(GS_PropertyKind::kString, "", nullptr, buffer, 0, static_cast<float>(N), 0);
    row.capacity = static_cast<std::int32_t>(N);
    storeStringSetting(row, value);
}

// The truncated value of `record`, 0 without one or for a value that is no number.
std::int32_t truncatedDestValue(GS_View_Interface& editor, const GS_parameter* record)
{
    if (record == nullptr) return 0;
    const float value = editor.getParameterValue(record->ParamID, false);
    // Truncates toward zero (3.7 gives 3, -2.5 gives -2); NaN, infinities and magnitudes of 2e9 or
    // more give 0, because casting them to int32 would be out of range.
    return std::isfinite(value) && std::fabs(value) < 2e9f ? static_cast<std::int32_t>(value) : 0;
}

GS_Rect beamUnion(const GS_Rect& a, const GS_Rect& b)
{
    // The smallest rectangle holding both: {0,0,10,10} and {5,5,10,10} give {0,0,15,15}.
    const float x0 = std::min(a.x, b.x), y0 = std::min(a.y, b.y);
    const float x1 = std::max(a.x + a.width, b.x + b.width), y1 = std::max(a.y + a.height, b.y + b.height);
    return {x0, y0, x1 - x0, y1 - y0};
}

// Grows on every side: {10,10,4,4} grown by 3 is {7,7,10,10}.
GS_Rect beamGrown(const GS_Rect& r, float by) { return {r.x - by, r.y - by, r.width + 2 * by, r.height + 2 * by}; }

vec2 centreOfRect(const GS_Rect& r) { return {r.x + r.width * 0.5f, r.y + r.height * 0.5f}; }

// A module of the assigner's scans: its short name begins with "MM" and it has "Source".
bool isAssignerMatrixModule(const GS_parameterModuleInfo* module)
{
    // Only the first two characters of the short name are checked here; the "Source" parameter is
    // looked up by routesThisSource.
    return module != nullptr && module->shortID[0] == 'M' && module->shortID[1] == 'M';
}

}  // namespace

GS_View_ModAssigner::GS_View_ModAssigner(GS_ViewMan* owner, const GS_Rect& rect)
    : GS_FontControl(owner, rect), GS_ControlObserver(owner)
{
    setLabelName("ModAssigner");
    // The factory lets the manager create this same type again.
    factory = &GS_View_ModAssigner::create;
    initialize(0, 0, nullptr, 0, nullptr, 5, kAssignerColourSlots, 3, kAssignerGraphicSlots, true);
    // A script that sets no text colour still draws its caption in black when the manager knows
    // that colour.
    if (colours[kTextColour] == nullptr && viewMan != nullptr) colours[kTextColour] = viewMan->findColour("black");
}

GS_View_ModAssigner::~GS_View_ModAssigner()
{
    // Clients must not keep drawing with, or registering at, an assigner that is gone.
    while (numClients > 0) {
        // Pops from the end and clears the slot before calling the client, so a call back into
        // unregisterClient from forgetAssigner finds nothing left to remove or shift.
        GS_View_ModClient* client = clients[--numClients];
        clients[numClients] = nullptr;
        client->forgetAssigner(this);
    }
}

GS_ViewControl* GS_View_ModAssigner::create(GS_ViewMan* owner, GS_Rect* rect)
{
    return new GS_View_ModAssigner(owner, rect != nullptr ? *rect : GS_Rect{});
}

const char* GS_View_ModAssigner::getTypeName() { return "ModAssigner"; }

void GS_View_ModAssigner::controlDestroyed(GS_ViewControl* control)
{
    // Only the drop target is observed; it and both offer flags are cleared together, so mouseUp
    // and drawOnTop never reach a deleted control.
    if (control != dropTarget) return;
    dropTarget = nullptr;
    targetOffersSource = false;
    targetOffersTarget = false;
}

// --- clients --------------------------------------------------------------------------------------

bool GS_View_ModAssigner::registerClient(GS_View_ModClient* client)
{
    if (client == nullptr) return false;
    // A client registered twice keeps one entry and still gets true.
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
        // Later entries shift down, keeping the array packed from 0 to numClients - 1, which timer
        // and the destructor rely on; an unknown client changes nothing.
        for (std::int32_t j = i + 1; j < numClients; ++j) clients[j - 1] = clients[j];
        clients[--numClients] = nullptr;
        return;
    }
}

// --- the source and its depths ---------------------------------------------------------------------

void GS_View_ModAssigner::resolveSourceIndex()
{
    // A resolved index of 1 or more is kept until a new source name sets it to -1; index 0 counts
    // as unresolved and is searched again on each call.
    if (sourceIndex >= 1) return;
    // Set first so a failed lookup leaves 0, the veiled state that draw shows.
    sourceIndex = 0;
    GS_View_Interface* editor = editorInterfaceOf(viewMan);
    const char* list = editor != nullptr ? editor->getModulatorList() : nullptr;
    if (list == nullptr) return;
    const std::size_t length = strnlen(sourceName, sizeof sourceName);
    for (std::int32_t row = 0; row < editor->getNumModulators(); ++row) {
        const char* text = list + static_cast<std::size_t>(row) * kAssignerListRow;
        // Lengths must match exactly, so a row "LFO 1" does not match the source "LFO 10".
        if (strnlen(text, kAssignerListRow) == length && std::memcmp(text, sourceName, length) == 0) {
            sourceIndex = row;
            return;
        }
    }
}

bool GS_View_ModAssigner::routesThisSource(GS_View_Interface& editor, const GS_parameterModuleInfo* module,
                                           std::int32_t& d1, std::int32_t& d2)
{
    // A module counts only with the "MM" prefix and a Source parameter; both destinations are read
    // before the source is compared.
    if (!isAssignerMatrixModule(module)) return false;
    const char* id = module->shortID;
    const GS_parameter* source = editor.findParameter(id, "Source");
    if (source == nullptr) return false;
    d1 = truncatedDestValue(editor, editor.findParameter(id, "Dest1"));
    d2 = truncatedDestValue(editor, editor.findParameter(id, "Dest2"));
    // With neither destination above 0 the module routes nothing, and the source index is not
    // resolved at all.
    if (d1 <= 0 && d2 <= 0) return false;
    resolveSourceIndex();
    // Example: Source 3.0, Dest1 12.0, Dest2 0 and sourceIndex 3 give true with d1 = 12 and d2 =
    // 0.
    return truncatedDestValue(editor, source) == sourceIndex;
}

void GS_View_ModAssigner::showDepthsOnTargets()
{
    // The client list is emptied before the series, so timer afterwards watches only clients that
    // register again.
    for (std::int32_t i = 0; i < numClients; ++i) clients[i] = nullptr;
    numClients = 0;
    // The stop message (-1, no data) reaches every other assigner and client; receiveMessage
    // ignores messages from this, so showingDepths set on the next line stays true.
    sendToHost(kControlBit, GS_Message::kShowDepth, -1, nullptr);
    showingDepths = true;
    GS_View_Interface* editor = editorInterfaceOf(viewMan);
    if (editor == nullptr) return;
    for (std::int32_t m = 0; m < editor->getNumModules(); ++m) {
        const GS_parameterModuleInfo* module = editor->getModuleInfo(m);
        std::int32_t d1 = 0;
        std::int32_t d2 = 0;
        if (!routesThisSource(*editor, module, d1, d2)) continue;
        const char* id = module->shortID;
        const std::int32_t dests[2] = {d1, d2};
        // Each destination above 0 sends one message with the destination index as argument and
        // its Depth1 or Depth2 parameter as data; a module lacking that depth parameter skips the
        // slot.
        for (std::int32_t slot = 0; slot < 2; ++slot) {
            if (dests[slot] <= 0) continue;
            GS_parameter* depth = editor->findParameter(id, slot == 0 ? "Depth1" : "Depth2");
            if (depth == nullptr) continue;
            GS_STD::printf("sending %s to %s", sourceName, depth->longName);
            sendToHost(kControlBit, GS_Message::kShowDepth, dests[slot], depth);
        }
    }
}

void GS_View_ModAssigner::timer()
{
    // Polling runs only while this assigner shows its depths.
    if (!showingDepths) return;
    GS_View_Interface* editor = editorInterfaceOf(viewMan);
    if (editor == nullptr) return;
    std::uint32_t hash = 0;
    for (std::int32_t m = 0; m < editor->getNumModules(); ++m) {
        const GS_parameterModuleInfo* module = editor->getModuleInfo(m);
        std::int32_t d1 = 0;
        std::int32_t d2 = 0;
        if (!routesThisSource(*editor, module, d1, d2)) continue;
        // Folds d1 and d2 of each routing module, in module order, into one value; adding,
        // removing or retargeting a route changes it and resends the series below.
        hash = (hash * 1012051u + static_cast<std::uint32_t>(d1)) * 1012051u + static_cast<std::uint32_t>(d2);
    }
    if (hash != matrixHash) {
        matrixHash = hash;
        showDepthsOnTargets();
    }
    for (std::int32_t i = 0; i < numClients; ++i) {
        GS_View_ModClient* client = clients[i];
        const GS_parameter* depth = client->getShownDepth();
        // A client without a shown depth is logged and skipped instead of dereferenced.
        if (depth == nullptr) {
            GS_STD::printf("GS_View_ModClient::checkMC_ModValueUpdate /w nullptr");
            continue;
        }
        const float now = editor->getParameterValue(depth->ParamID, false);
        const float drawn = client->getLastDepth();
        // Only clients whose current depth differs from the one they drew are redrawn.
        if (now != drawn || std::isnan(now) || std::isnan(drawn)) client->invalidate();
    }
}

// --- messages --------------------------------------------------------------------------------------

void GS_View_ModAssigner::receiveMessage(GS_Object* sender, GS_Message message, std::int32_t argument, void* data)
{
    // A click on the background ends the showing for this assigner and, through the stop message,
    // for every client.
    if (message == GS_Message::kRootClicked) {
        if (showingDepths) {
            showingDepths = false;
            sendToHost(kControlBit, GS_Message::kShowDepth, -1, nullptr);
            invalidate();
        }
    } else if (message == GS_Message::kTextInputEnded) {
        invalidate();
    } else if (message == GS_Message::kShowDepth && sender != this) {
        // From another object: a stop (-1) or another assigner's series message (with depth data)
        // ends this showing; a bare index with no data is a request, answered only when it equals
        // this source's index.
        if ((argument < 0 || data != nullptr) && showingDepths) {
            // Another assigner starts its series, or every showing stops.
            showingDepths = false;
            invalidate();
        } else if (argument >= 0 && data == nullptr) {
            resolveSourceIndex();
            if (argument == sourceIndex) {
                showDepthsOnTargets();
                invalidate();
            }
        }
    }
    // Every message, handled or not, also reaches the font control.
    GS_FontControl::receiveMessage(sender, message, argument, data);
}

// --- mouse -----------------------------------------------------------------------------------------

void GS_View_ModAssigner::mouseDoubleClick(vec2*, std::uint32_t) {}

bool GS_View_ModAssigner::mouseDown(vec2* where, std::uint32_t modifiers)
{
    // The pointer position is kept even for a control-click, which opens the context menu and
    // returns false without starting a beam.
    if (where == nullptr || viewMan == nullptr) return false;
    endPoint = *where;
    if ((modifiers & GS_Modifiers::kControl) != 0) {
        displayContextMenu(where, modifiers);
        return false;
    }
    // The beam starts at the centre with endPoint at the press, so the first beam has zero length;
    // the assigner is raised so its beam draws above the other controls.
    startPoint = centreOfRect(bounds);
    viewMan->setTopLevelControl(this, true, false);
    updateBeamRect(true);
    viewMan->invalidateRect(&beamRect);
    // Clears any target left from an earlier drag before the depths are shown for the new one.
    dropTarget = nullptr;
    targetOffersSource = false;
    targetOffersTarget = false;
    showDepthsOnTargets();
    // Hides the small hover crosshair for the duration of the drag.
    pointerOver = false;
    return true;
}

void GS_View_ModAssigner::mouseDrag(vec2* where, std::uint32_t)
{
    if (where == nullptr || viewMan == nullptr) return;
    hideOverlayPanes(overlayState, true, viewMan);
    // Called before endPoint moves, so the rectangle covers the old beam; the call after the hit
    // test joins the new one, and one invalidation both erases and draws.
    updateBeamRect(true);
    endPoint = *where;
    dropTarget = nullptr;
    targetOffersSource = false;
    targetOffersTarget = false;
    GS_ViewControl* root = viewMan->getRootControl();
    vec2 point = *where;
    // Hit-tests from the root with absolute coordinates; the assigner itself is never a target.
    GS_ViewControl* under = root != nullptr ? root->getControlInPoint(&point, false, nullptr) : nullptr;
    if (under != nullptr && under != this) {
        // A control may offer both; at the drop the source selector wins.
        targetOffersSource = under->getModSourceSelectParameter(kSelectorQueryKind, sourceName, nullptr) != nullptr;
        targetOffersTarget = under->getModTargetParameterFor(kTargetQueryKind, sourceName, nullptr) != nullptr;
        if (targetOffersSource || targetOffersTarget) dropTarget = under;
    }
    updateBeamRect(false);
    viewMan->invalidateRect(&beamRect);
}

void GS_View_ModAssigner::mouseUp(vec2*, std::uint32_t)
{
    if (viewMan == nullptr) return;
    hideOverlayPanes(overlayState, false, viewMan);
    // Computed while dropTarget is still set, so its frame's area is redrawn along with the beam.
    updateBeamRect(true);
    viewMan->setTopLevelControl(this, false, false);
    viewMan->invalidateRect(&beamRect);
    if (dropTarget != nullptr) {
        if (targetOffersSource)
            dropTarget->assignModSource(kSelectorQueryKind, sourceName, nullptr);
        else if (targetOffersTarget)
            connectAMatrix();
    }
    targetOffersSource = false;
    targetOffersTarget = false;
    dropTarget = nullptr;
    // Shows the depths again so a route the drop just made is shown.
    showDepthsOnTargets();
}

void GS_View_ModAssigner::connectAMatrix()
{
    // Called only from mouseUp with a drop target set; a target without the flag bit is ignored.
    GS_parameter* target = dropTarget->getModTargetParameter(kTargetQueryKind, sourceName, nullptr);
    if (target == nullptr || (target->flags & kAssignerTargetFlag) == 0) return;
    // When a slot is claimed, the controls bound to its destination parameter reveal themselves.
    if (GS_parameter* dest = claimMatrixSlot(viewMan, sourceName, sourceIndex, target, this))
        revealControlsOf(dest->ParamID);
}

void GS_View_ModAssigner::revealControlsOf(std::int32_t destIndex)
{
    if (!showMatrix || viewMan == nullptr) return;
    // Walks every control under the root; a control with any port bound to destIndex reveals
    // itself.
    forEachViewControl(viewMan->getRootControl(), [&](GS_ViewControl* control) {
        for (std::int32_t i = 0; i < control->getNumPorts(); ++i) {
            const GS_ViewControl_PortInstance* port = control->getPortInstance(i);
            if (port != nullptr && port->ParamInfo != nullptr && port->ParamInfo->ParamID == destIndex)
                control->revealChild(control);
        }
    });
}

bool GS_View_ModAssigner::mouseEnter(vec2*)
{
    pointerOver = true;
    // pointerOver makes draw add the small crosshair.
    invalidate();
    return true;
}

void GS_View_ModAssigner::mouseExit()
{
    // Redraws only when the hover crosshair was actually drawn.
    if (!pointerOver) return;
    pointerOver = false;
    invalidate();
}

void GS_View_ModAssigner::displayContextMenu(vec2* where, std::uint32_t modifiers)
{
    // Routes are shown on the knobs while the menu lists them.
    showDepthsOnTargets();
    viewMan->beginMenu(this, where, 0);
    GS_View_Interface* editor = editorInterfaceOf(viewMan);
    GS_Menu::Menu menu({}, nullptr, viewMan);
    GS_Menu::Menu removal("remove modulation", nullptr, viewMan);
    if (editor != nullptr) {
        resolveSourceIndex();
        // Each route becomes one removal item titled with the module's display name (bounded by
        // its array), the target's long name, the matrix short name and the 1-based slot, like
        // "Filter Cutoff (MM1:2)".
        for (const ModulationAssignment& route : collectSourceAssignments(editor->getModulationInterface(), sourceIndex)) {
            const std::string title = std::string(route.targetModule->displayName,
                                                  strnlen(route.targetModule->displayName,
                                                          sizeof route.targetModule->displayName)) +
                                      " " + route.target->longName + " (" + route.matrix.module->shortID + ":" +
                                      std::to_string(route.slot + 1) + ")";
            const GS_parameter* dest = findModMatrixParameter(route.matrix, "Dest", route.slot);
            const std::int32_t destIndex = dest != nullptr ? dest->ParamID : -1;
            // The action captures the route and destination index by value and `this`, so the
            // assigner must outlive the open menu.
            removal.addAction(title, [this, route, destIndex] {
                resetMatrixSlot(route.matrix, route.slot);
                revealControlsOf(destIndex);
            });
        }
    }
    // The submenu is added only when there is a route to remove.
    if (!removal.items.empty()) menu.addMenu(removal);
    viewMan->addMenuModel(menu, static_cast<std::int32_t>(modifiers));
}

// --- edit menu and script --------------------------------------------------------------------------

bool GS_View_ModAssigner::buildEditMenu(vec2* where, bool withHeader)
{
    if (viewMan == nullptr) return false;
    // With a header this method opens, titles and runs the menu itself; without it, it only
    // appends items to a menu a caller is building.
    if (withHeader) {
        viewMan->beginMenu(this, where, kAssignerEditMenuTag);
        viewMan->addMenuItem(0, GS_MenuItemId{}, getName(), nullptr, 0, nullptr);
    }
    GS_FontControl::buildEditMenu(where, false);
    viewMan->addMenuItem(0, GS_MenuItemId{}, "-", nullptr, GS_Menu::kSeparatorFlag, nullptr);
    viewMan->addMenuItem(0, kDisplayTextCommand, "Display Text", nullptr, 0, nullptr);
    viewMan->addMenuItem(0, GS_MenuItemId{}, "-", nullptr, GS_Menu::kSeparatorFlag, nullptr);
    if (GS_View_Interface* editor = editorInterfaceOf(viewMan); editor != nullptr && editor->getModulatorList() != nullptr) {
        const char* list = editor->getModulatorList();
        for (std::int32_t row = 0; row < editor->getNumModulators(); ++row) {
            char* text = const_cast<char*>(list + static_cast<std::size_t>(row) * kAssignerListRow);
            // The length check keeps strcmp off a row that fills all 32 bytes unterminated; the
            // matching row is checked.
            const bool chosen = strnlen(text, kAssignerListRow) < kAssignerListRow && std::strcmp(text, sourceName) == 0;
            // The row pointer travels as userData and is read back in handleMenuCommand.
            viewMan->addMenuItem(0, kSourceCommand, text, nullptr, GS_Menu::checkableFlags(chosen), text);
        }
    }
    if (withHeader) viewMan->runMenu(0, 0);
    return true;
}

bool GS_View_ModAssigner::handleMenuCommand(vec2* where, std::int32_t menuValue, std::int32_t index, GS_MenuItem* item)
{
    // The header item (index 0) and null items are swallowed.
    if (index == 0 || item == nullptr) return true;
    if (menuValue == kAssignerEditMenuTag && item->id.command() == kOwnCommand) {
        if (item->id == kDisplayTextCommand) {
            // The text input edits displayText in place within its size; its end message makes
            // receiveMessage redraw.
            viewMan->openTextInput(this, sizeof displayText, displayText, nullptr, false);
        } else if (item->id == kSourceCommand && item->userData != nullptr) {
            char text[kAssignerListRow + 1] = {};
            // Copies at most 32 bytes into a zeroed 33-byte buffer, so the text is terminated even
            // for a full row.
            std::memcpy(text, item->userData, strnlen(static_cast<const char*>(item->userData), kAssignerListRow));
            storeSourceText(sourceName, text);
            // -1 forces the next resolveSourceIndex to search for the new name.
            sourceIndex = -1;
            invalidate();
        }
        return true;
    }
    return GS_FontControl::handleMenuCommand(where, menuValue, index, item);
}

std::int32_t GS_View_ModAssigner::getProperties(GS_PropertyDescriptor* table)
{
    if (table == nullptr) return 0;
    std::int32_t n = GS_FontControl::getProperties(table);
    // The Display Text row gets its capacity after being built; n advances on that line.
    table[n] = propertyRow(GS_PropertyKind::kString, "Display Text", nullptr, displayText, 0, 32, 32);
    table[n++].capacity = static_cast<std::int32_t>(sizeof displayText);
    table[n++] = propertyRow(GS_PropertyKind::kInteger, "mouseOverAlign", kMouseOverAlignNames, &mouseOverAlign, 0, 2,
                             1);
    table[n++] = propertyRow(GS_PropertyKind::kBool, "showMatrix", nullptr, &showMatrix, 0, 1, 1);
    return n;
}

void GS_View_ModAssigner::outputProperties(std::FILE* file)
{
    GS_FontControl::outputProperties(file);
    // "ModSource" is written only when a source is named; setProperty reads it back.
    if (file == nullptr || sourceName[0] == '\0') return;
    const std::string text = propertyRecord(getName(), "ModSource", 0, sourceName);
    std::fputs(text.c_str(), file);
}

void GS_View_ModAssigner::setProperty(const char* key, std::int32_t index, const char* value)
{
    // Every key goes to the font control first; only "ModSource" is handled here, and the stored
    // name is resolved again on next use.
    GS_FontControl::setProperty(key, index, value);
    if (key == nullptr || std::strcmp(key, "ModSource") != 0) return;
    storeSourceText(sourceName, value);
    sourceIndex = -1;
}

// --- drawing ---------------------------------------------------------------------------------------

GS_Colour* GS_View_ModAssigner::beamColour()
{
    // Slot ModColour, then the named colour "ModMatrixBeamOver", then "orange"; nullptr leaves the
    // context's current colour in use.
    if (colours[kModColour] != nullptr) return colours[kModColour];
    if (viewMan == nullptr) return nullptr;
    if (GS_Colour* c = viewMan->findColour("ModMatrixBeamOver")) return c;
    return viewMan->findColour("orange");
}

GS_Colour* GS_View_ModAssigner::beamHighlightColour()
{
    // Slot BeamHighlight, then slot ModColour, then "ModMatrixBeamOver", then "white".
    if (colours[kBeamHighlightColour] != nullptr) return colours[kBeamHighlightColour];
    if (colours[kModColour] != nullptr) return colours[kModColour];
    if (viewMan == nullptr) return nullptr;
    if (GS_Colour* c = viewMan->findColour("ModMatrixBeamOver")) return c;
    return viewMan->findColour("white");
}

void GS_View_ModAssigner::draw(GS_Context* context)
{
    if (context == nullptr) return;
    context->setFont(font);
    context->setFontSize(size);
    // Paint order: background graphic, background colour, foreground, and the highlight graphic
    // only while depths are shown.
    if (GS_Graphic* g = graphics[kBackgroundGraphic]) g->drawSimple(context, bounds, 1);
    if (GS_Colour* c = colours[kBackgroundColour]) {
        context->setColour(c);
        context->fillRect(bounds);
    }
    if (GS_Graphic* g = graphics[kForegroundGraphic]) g->drawSimple(context, bounds, 1);
    if (GS_Graphic* g = graphics[kHighlightGraphic]; g != nullptr && showingDepths) g->drawSimple(context, bounds, 1);
    if (showingDepths && colours[kTextHiliteColour] != nullptr)
        context->setColour(colours[kTextHiliteColour]);
    else if (colours[kTextColour] != nullptr)
        context->setColour(colours[kTextColour]);
    else
        context->setColourPacked(kAssignerGreyText);
    if (displayText[0] != '\0')
        context->drawText(displayText, {bounds.x, bounds.y + verticalOffset, bounds.width, bounds.height},
                          horizontalAlignment, verticalAlignment);
    if (pointerOver) {
        vec2 centre = centreOfRect(bounds);
        // Keeps the crosshair half a height inside the edge: x 10, width 100, height 20 gives
        // centre x 20 for left and 100 for right.
        if (mouseOverAlign == 0) centre.x = bounds.x + 0.5f * bounds.height;
        if (mouseOverAlign == 2) centre.x = bounds.x + bounds.width - 0.5f * bounds.height;
        drawCrosshair(context, centre, true);
    }
    resolveSourceIndex();
    // The veil is painted last, over the text and crosshair, whenever the source resolves below 1.
    if (sourceIndex < 1) {
        context->setColourPacked(kUnresolvedVeil);
        context->fillRect(bounds);
    }
}

void GS_View_ModAssigner::drawOnTop(GS_Context* context, const GS_Rect&)
{
    if (context == nullptr) return;
    // The target under the pointer gets a focus frame in the beam colour.
    if (dropTarget != nullptr) {
        if (GS_Colour* c = beamColour()) context->setColour(c);
        dropTarget->drawFocusFrame(context, false, nullptr, nullptr);
    }
    drawBeam(context, endPoint, startPoint);
    drawCrosshair(context, endPoint, false);
}

void GS_View_ModAssigner::drawBeam(GS_Context* context, const vec2& from, const vec2& to)
{
    if (GS_Colour* c = beamColour()) context->setColour(c);
    // A 3-wide line in the beam colour under a 1-wide highlight line.
    context->drawLine(from, to, 3);
    if (GS_Colour* c = beamHighlightColour()) context->setColour(c);
    context->drawLine(from, to, 1);
}

void GS_View_ModAssigner::drawCrosshair(GS_Context* context, const vec2& centre, bool small)
{
    // Four ticks from the inner to the outer radius plus a circle; small gives ticks 3..7 and
    // circle 5 at width 1.5, large ticks 5..15 and circle 10 at width 3.
    const float inner = small ? 3.0f : 5.0f;
    const float outer = small ? 7.0f : 15.0f;
    const float circle = small ? 5.0f : 10.0f;
    const float width = small ? 1.5f : 3.0f;
    const vec2 directions[4] = {{0, -1}, {1, 0}, {0, 1}, {-1, 0}};
    const auto strokes = [&](float w) {
        for (const vec2& d : directions)
            context->drawLine({centre.x + d.x * inner, centre.y + d.y * inner},
                              {centre.x + d.x * outer, centre.y + d.y * outer}, w);
        context->strokeCircle(centre, circle, w);
    };
    if (GS_Colour* c = beamColour()) context->setColour(c);
    // Drawn twice: full width in the beam colour, then half width in the highlight colour.
    strokes(width);
    if (GS_Colour* c = beamHighlightColour()) context->setColour(c);
    strokes(width * 0.5f);
}

void GS_View_ModAssigner::getRect(GS_Rect* out)
{
    // Reports the beam rectangle, which changes only through updateBeamRect.
    if (out != nullptr) *out = beamRect;
}

void GS_View_ModAssigner::updateBeamRect(bool reset)
{
    // Example: start (50,50), end (150,80) give {50,50,100,30}, grown to {47,47,106,36}, joined
    // with {134,64,32,32} around the end point to {47,47,119,49}.
    GS_Rect r{std::min(endPoint.x, startPoint.x), std::min(endPoint.y, startPoint.y),
              std::fabs(endPoint.x - startPoint.x), std::fabs(endPoint.y - startPoint.y)};
    r = beamGrown(r, 3);
    if (reset) r = beamUnion(r, bounds);
    r = beamUnion(r, {endPoint.x - 16, endPoint.y - 16, 32, 32});
    if (dropTarget != nullptr) r = beamUnion(r, beamGrown(*dropTarget->getBounds(), 3));
    // A reset starts anew from the control's bounds; otherwise the rectangle only grows, so every
    // area a beam has crossed since the press gets redrawn.
    beamRect = reset ? r : beamUnion(beamRect, r);
}
