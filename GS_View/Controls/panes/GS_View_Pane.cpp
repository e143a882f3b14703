// The pane's model: layers, visibility, messages, mouse and GUI Script records. Painting is in
// GS_View_PaneDraw.cpp, the menus in GS_View_PaneMenus.cpp.
#include "GS_View/Controls/panes/GS_View_Pane.h"

#include "GS_View/Controls/shapes/GS_RoundRect.h"
#include "GS_View/Controls/text/GS_View_TextInput.h"
#include "GS_View/Controls/common/GS_WholeValue.h"
#include "GS_View/GS_Context.h"
#include "GS_View/GS_Graphic.h"
#include "GS_View/GS_ViewMan.h"
#include "GS_View/GS_View_Interface.h"
#include "GlimmersetFrame/GS_Messages.h"
#include "GlimmersetFrame/GS_CFormat.h"
#include "GlimmersetFrame/GS_NameTables.h"
#include "GlimmersetFrame/GS_Parameter.h"
#include "GlimmersetFrame/GS_STD.h"
#include "GlimmersetFrame/GS_ScriptRecord.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <iterator>
#include <string>

namespace {

// Parameter kinds the "LayerMem" port accepts. The count 3 in kPanePorts must match this array's
// length.
constexpr std::int32_t kLayerMemKinds[] = {k_int, k_float, k_meter};
// The pane's only port, id 0, which is kLayerPort throughout this file.
constexpr GS_ViewControl_PortDescriptor kPanePorts[] = {
    {0, "LayerMem", 3, kLayerMemKinds},
};
// Colour slot names in the order of the Colour enum (kBackground 0 … kTint 3). The count 4 given
// to initialize must match.
const FixedString32 kPaneColours[] = {"Background", "Border", "BackHighlight", "Tint"};
// The single graphic slot, slot 0, which is layer 0's graphic. Layers 1 and up keep theirs in
// layerGraphics.
const FixedString32 kPaneGraphics[] = {"PaneBackground"};

// A rack member's strips at its top and bottom edge, in pixels.
constexpr float kRackStrip = 7;
// A collapsing pane's bottom edge may lie this far inside its parent's and still count as
// the parent's last row.
constexpr float kCollapseSlack = 5;
// A layer whose name equals this exactly, compared with strcmp, makes a collapsible pane collapse
// while it is shown.
constexpr char kCollapsedLayerName[] = "-";

// "Layer 1" … "Layer 32", formatted once for the process: every pane starts with all of them,
// and a skin holds hundreds of panes.
const FixedString32& defaultLayerName(std::int32_t layer)
{
    // A function-local static, so the lambda runs on the first call only and later calls return
    // the stored names.
    static const std::array<FixedString32, GS_View_Pane::kMaxLayers> names = [] {
        std::array<FixedString32, GS_View_Pane::kMaxLayers> made;
        for (std::int32_t i = 0; i < GS_View_Pane::kMaxLayers; ++i)
            made[static_cast<std::size_t>(i)] = FixedString32(GS_STD::cFormat("Layer %d", i + 1).c_str());
        return made;
    }();
    // Precondition: 0 <= layer < kMaxLayers, which is not checked here. Every caller in this file
    // loops within numLayers or kMaxLayers.
    return names[static_cast<std::size_t>(layer)];
}

// Null for a null node, and for a parent that is not a GS_ViewControl, so callers can stop walking
// up the tree there.
GS_ViewControl* parentControl(GS_Tree* node)
{
    return node != nullptr ? dynamic_cast<GS_ViewControl*>(node->parent) : nullptr;
}

// The visibility a child is given in a sweep of its parent's children: a pane that hides on
// initialisation is never shown by a sweep, only by whoever opens it directly.
void sweepOne(GS_ViewControl* child, bool show, std::uint32_t layers)
{
    auto* pane = dynamic_cast<GS_View_Pane*>(child);
    // withSiblings is false because the caller's loop already visits every sibling. For a pane
    // child, true would make it sweep its own later siblings a second time.
    child->setVisible(show && (pane == nullptr || !pane->isHiddenOnInit()), layers, false);
}

// Whether `text` reads as "#page<n>" with n other than 0; n in `page`.
bool readPageLayer(const char* text, std::int32_t& page)
{
    constexpr char kPrefix[] = "#page";
    // sizeof kPrefix - 1 is 5, the prefix without its NUL. "#page3" gives 3 and true; "#page0" and
    // "#pageX" give false; "#page-2" gives -2 and true.
    if (std::strncmp(text, kPrefix, sizeof kPrefix - 1) != 0) return false;
    return GS_STD::SScanf(text + sizeof kPrefix - 1, "%d", &page) == 1 && page != 0;
}

}  // namespace

// One record for the whole process. Only the pane named in drag.pane reacts to it in mouseDrag.
GS_View_Pane::DragRecord GS_View_Pane::drag;

GS_View_Pane::GS_View_Pane(GS_ViewMan* owner, const GS_Rect& rect) : GS_ViewControl(owner, rect)
{
    setLabelName("Pane");
    // Before the slots: containers take no default graphics.
    container = true;
    factory = &GS_View_Pane::create;
    initialize(0, 1, kPanePorts, 0, nullptr, 4, kPaneColours, 1, kPaneGraphics, false);
    // A new pane has one layer, though all 32 names are filled in. addLayer and the "layer" script
    // key raise numLayers.
    numLayers = 1;
    // Preset names let outputControl tell renamed layers from default ones, and give a layer added
    // later a ready name.
    for (std::int32_t i = 0; i < kMaxLayers; ++i) layerNames[i] = defaultLayerName(i);
}

GS_View_Pane::~GS_View_Pane()
{
    // Clears the shared drag if this pane is the one being dragged, so drag.pane never keeps this
    // pane's address after it is freed.
    if (drag.pane == this) drag = {};
    // The offscreen buffer belongs to the pane and goes with it.
    delete offscreenContext;
}

GS_ViewControl* GS_View_Pane::create(GS_ViewMan* owner, GS_Rect* rect)
{
    // A null rect gives a pane with default-constructed bounds.
    return new GS_View_Pane(owner, rect != nullptr ? *rect : GS_Rect{});
}

GS_ViewControl* GS_View_Pane::createCollapsible(GS_ViewMan* owner, GS_Rect* rect)
{
    auto* pane = new GS_View_Pane(owner, rect != nullptr ? *rect : GS_Rect{});
    // Also turns the timer on, which the collapse rule needs.
    pane->makeCollapsible();
    return pane;
}

GS_ViewControl* GS_View_Pane::createRounded(GS_ViewMan* owner, GS_Rect* rect)
{
    auto* pane = new GS_View_Pane(owner, rect != nullptr ? *rect : GS_Rect{});
    // Without a view manager no shared graphic can be found or registered, so the pane is returned
    // plain.
    if (owner == nullptr) return pane;
    constexpr char kShared[] = "defaultRoundRect";
    GS_Graphic* shared = owner->findGraphic(kShared);
    if (shared == nullptr) {
        // One per view manager, made by the first rounded pane ("Rounded Rect <n>" until it
        // takes the shared name); radius 0.1 and the default colours.
        auto* rounded = new GS_RoundRect(owner, 0);
        rounded->setName(kShared);
        rounded->setShapeColour(0, owner->findColour("defaultBackground"));
        rounded->setShapeColour(1, owner->findColour("defaultBorder"));
        // Registered with the owner so that later rounded panes find it through findGraphic
        // instead of making another.
        owner->addGraphic(rounded);
        shared = rounded;
    }
    // At construction currentLayer is 0, so this reaches the base class's slot 0, the
    // "PaneBackground" slot.
    pane->setGraphic(shared, 0);
    return pane;
}

const char* GS_View_Pane::getTypeName() { return collapsible ? "CollPane" : "Pane"; }

std::int32_t GS_View_Pane::getProperties(GS_PropertyDescriptor* table)
{
    // A null table yields 0 rows, not the row count. A caller must pass room for the ten rows
    // below.
    if (table == nullptr) return 0;
    std::int32_t n = 0;
    // BlendMode ranges 0..12 and is shown with blendModeNames. Inset ranges 0..10, Radius 0..30
    // and Z Layer 0..127.
    table[n++] = propertyRow(GS_PropertyKind::kInteger, "BlendMode", blendModeNames, &blendMode, 0, 12, 0);
    table[n++] = propertyRow(GS_PropertyKind::kFloat, "Inset", nullptr, &inset, 0, 10, 0);
    table[n++] = propertyRow(GS_PropertyKind::kFloat, "Radius", nullptr, &radius, 0, 30, 0, 0.1f);
    table[n++] = propertyRow(GS_PropertyKind::kBool, "useOffscreen", nullptr, &useOffscreen, 0, 1, 0);
    table[n++] = propertyRow(GS_PropertyKind::kBool, "keepOffscreenCached", nullptr, &keepOffscreenCached, 0, 1, 1);
    table[n++] = propertyRow(GS_PropertyKind::kBool, "filtersOnBackground", nullptr, &filtersOnBackground, 0, 1, 1);
    table[n++] = propertyRow(GS_PropertyKind::kBool, "isAboveOverlays", nullptr, &isAboveOverlays, 0, 1, 1);
    table[n++] = propertyRow(GS_PropertyKind::kInteger, "Z Layer", nullptr, &zLayer, 0, 127, 0);
    table[n++] = propertyRow(GS_PropertyKind::kBool, "clickThrough", nullptr, &clickThrough, 0, 1, 0);
    table[n++] = propertyRow(GS_PropertyKind::kBool, "disableStandardMenu", nullptr, &disableStandardMenu, 0, 1, 0);
    return n;
}

GS_Graphic* GS_View_Pane::getLayerGraphic(std::int32_t layer) const
{
    if (layer < 0 || layer >= kMaxLayers) return nullptr;
    // Layer 0's graphic is the base class's slot, so layerGraphics[0] is never read.
    return layer == 0 ? graphics[0] : layerGraphics[layer];
}

// --- ports and the meter --------------------------------------------------------------------------

bool GS_View_Pane::portHoldsMeter() const
{
    // ParamInfo is the parameter record bound to port 0, null while nothing is bound.
    const GS_parameter* record = ports[kLayerPort].ParamInfo;
    return record != nullptr && kindOf(*record) == k_meter;
}

// Both this and portHoldsMeter are false while unbound: setLayer then writes nothing and timer
// polls nothing.
bool GS_View_Pane::portHoldsValueParameter() const
{
    const GS_parameter* record = ports[kLayerPort].ParamInfo;
    return record != nullptr && kindOf(*record) != k_meter;
}

void GS_View_Pane::connectParameterPort(std::int32_t i, GS_parameter* record)
{
    GS_ViewControl::connectParameterPort(i, record);
    // The timer runs to poll a meter, or for a collapsible pane. Binding a null record leaves the
    // timer setting as it was.
    if (i == kLayerPort && record != nullptr) setWantsTimer(portHoldsMeter() || collapsible);
}

void GS_View_Pane::setParameterValue(std::int32_t i, const void* value)
{
    GS_ViewControl::setParameterValue(i, value);
    // The value is read as a float and made whole by wholeValue. showLayer maps any result outside
    // 0..numLayers-1 to layer 0.
    if (i == kLayerPort && value != nullptr) showLayer(wholeValue(readFloat(value)));
}

void GS_View_Pane::timer()
{
    // Only meters are polled. Value parameters arrive through setParameterValue instead.
    if (!portHoldsMeter()) return;
    const float v = getValue(kLayerPort);
    // Rounds to nearest: 1.6 gives floor(2.1) = 2, and 1.4 gives 1. A NaN or infinite meter shows
    // layer 0.
    const std::int32_t layer = std::isfinite(v) ? wholeValue(std::floor(v + 0.5f)) : 0;
    // An unchanged layer is skipped, so showLayer does not sweep every child and message the host
    // on every tick. The flag makes the first tick always show.
    if (hasLastMeterLayer && layer == lastMeterLayer) return;
    lastMeterLayer = layer;
    hasLastMeterLayer = true;
    showLayer(layer);
}

void GS_View_Pane::makeCollapsible()
{
    collapsible = true;
    setWantsTimer(true);
}

void GS_View_Pane::setGraphic(GS_Graphic* graphic, std::int32_t slot)
{
    // Slots other than 0 are ignored.
    if (slot != 0) return;
    if (currentLayer == 0) {
        GS_ViewControl::setGraphic(graphic, 0);
        return;
    }
    // On layers 1 and up, the graphic goes into that layer's entry and takes a user reference. The
    // base class's slot is left untouched.
    layerGraphics[currentLayer] = graphic;
    if (graphic != nullptr) graphic->addUser();
    invalidate();
}

// --- layers ----------------------------------------------------------------------------------------

void GS_View_Pane::setLayer(std::int32_t layer)
{
    // Converted to a float because the editor interface and the port both take the value as a
    // float.
    const float value = static_cast<float>(layer);
    const std::uint32_t shownBefore = layerShows;
    // The snapshot of layerShows tells whether writing the parameter came back through
    // setParameterValue into showLayer. With no editor, a meter, no binding or no echo, the count
    // is unchanged and the layer is shown directly.
    if (portHoldsValueParameter())
        if (GS_View_Interface* editor = viewMan != nullptr ? viewMan->getEditorInterface() : nullptr)
            editor->view_setParameter(ports[kLayerPort].ParamInfo->ParamID, &value);
    // The interface hands a written value back to every bound port, this one included: the
    // layer is shown once, not once more here.
    if (layerShows == shownBefore) setParameterValue(kLayerPort, &value);
}

void GS_View_Pane::applyCollapseRule(std::int32_t layer)
{
    // A pane with no parent control has nothing to shrink or grow.
    GS_ViewControl* above = parentControl(this);
    if (above == nullptr) return;
    // A reference, so the edits below change the parent's placement height in place.
    GS_Rect& outer = above->placementBounds();
    const float ownBottom = bounds.y + bounds.height;
    const float outerBottom = outer.y + outer.height;
    if (std::strcmp(layerNames[layer].c_str(), kCollapsedLayerName) == 0) {
        // Shrinks only while the parent still reaches this pane's bottom. With own bottom 200 and
        // height 80, a parent bottom of 198 (> 195) shrinks to 118. A second call finds 118 < 195
        // and does not shrink again.
        if (outerBottom > ownBottom - kCollapseSlack) {
            // Invalidated before shrinking, so the larger old area is repainted.
            above->invalidate();
            outer.height -= bounds.height;
        }
        collapsed = true;
    } else {
        // Grows only when the parent ends more than 5 px above this pane's bottom, that is, after
        // a shrink: 118 < 195, so the parent grows back to 198.
        if (outerBottom < ownBottom - kCollapseSlack) {
            // Grown before invalidating, so the repaint covers the new area.
            outer.height += bounds.height;
            above->invalidate();
        }
        collapsed = false;
    }
}

void GS_View_Pane::showLayer(std::int32_t layer)
{
    // Counts every call, including ones that change nothing. setLayer relies on this count.
    ++layerShows;
    // For example, layer 5 on a 3-layer pane shows layer 0.
    if (layer < 0 || layer >= numLayers) layer = 0;
    // The collapse rule runs before the children are swept, on the clamped layer.
    if (collapsible) applyCollapseRule(layer);
    // The old layer's children are hidden only when the layer changes. The mask 1 << currentLayer
    // limits the sweep to children on that layer.
    if (firstChildControl() != nullptr && layer != currentLayer)
        for (GS_ViewControl* child = firstChildControl(); child != nullptr; child = child->nextSiblingControl())
            sweepOne(child, false, 1u << currentLayer);
    currentLayer = static_cast<std::uint8_t>(layer);
    // The new layer's children follow the pane's own visibility: a hidden pane passes false and
    // shows nothing.
    for (GS_ViewControl* child = firstChildControl(); child != nullptr; child = child->nextSiblingControl())
        sweepOne(child, visible, 1u << currentLayer);
    // Announced even when the layer did not change.
    sendToHost(kControlBit, GS_Message::kVisibilityChanged, layer, nullptr);
    invalidate();
}

const char* GS_View_Pane::getLayerName(std::int32_t layer)
{
    // Any of the 32 slots has a name, including slots at or beyond numLayers.
    return layer >= 0 && layer < kMaxLayers ? layerNames[layer].c_str() : nullptr;
}

// The name argument is unused. The new layer keeps the name already in its slot, "Layer n" unless
// set earlier.
void GS_View_Pane::addLayer(const char*)
{
    if (numLayers >= kMaxLayers) {
        GS_STD::printf("%s has %d layers already, no layer added", getName(), kMaxLayers);
        return;
    }
    ++numLayers;
    // Written to the parameter and shown, as with any layer chosen in the editor.
    setLayer(numLayers - 1);
}

void GS_View_Pane::setLayerName(std::int32_t layer, const char* layerName)
{
    if (layer < 0 || layer >= kMaxLayers) {
        GS_STD::printf("%s: layer %d refused, a pane has layers 0 to %d", getName(), layer, kMaxLayers - 1);
        return;
    }
    layerNames[layer] = FixedString32(layerName != nullptr ? layerName : "");
    // Going through setLayer again lets the collapse rule and the kVisibilityChanged message
    // follow the new name. For example, renaming the current layer to "-" collapses the pane.
    if (layer == currentLayer) setLayer(layer);
}

// --- visibility ------------------------------------------------------------------------------------

void GS_View_Pane::alignChildren()
{
    const std::uint32_t current = 1u << currentLayer;
    for (GS_ViewControl* child = firstChildControl(); child != nullptr; child = child->nextSiblingControl()) {
        const bool onCurrent = (child->getLayerMask() & current) != 0;
        // A child off the current layer is hidden through ~current. For example, mask 0b0110 on
        // layer 0 is hit by ~1, and the child is hidden.
        sweepOne(child, onCurrent && visible, onCurrent ? current : ~current);
    }
}

void GS_View_Pane::setVisible(bool show, std::uint32_t layers, bool withSiblings)
{
    // When chargeSetupWork refuses, the call returns with nothing changed, children included.
    if (viewMan != nullptr && !viewMan->chargeSetupWork(1)) return;
    // Only the sibling sweep keeps a hide-on-init pane hidden. A direct call with withSiblings
    // false takes the normal path and may show it.
    if (hideOnInit && withSiblings) {
        // Reached by a sweep of its siblings: it stays hidden and passes the sweep on.
        setVisible(false, layers, false);
        // The sweep continues with the caller's show value, not with this pane's hidden state.
        for (GS_ViewControl* next = nextSiblingControl(); next != nullptr; next = next->nextSiblingControl())
            sweepOne(next, show, layers);
        return;
    }
    // The pane's own state changes only when its layer mask meets the layers swept.
    if ((layerMask & layers) != 0) {
        // suspendTopLevelControls is called only on a real change of visibility.
        if (isAboveOverlays && show != visible && viewMan != nullptr) viewMan->suspendTopLevelControls(show);
        if (visible && !show) invalidate();  // the old place
        visible = show;
        // A change of visibility also drops the pane's selection.
        editState &= ~kSelectedBit;
    }
    // The children are realigned even when the pane's own visibility stayed the same.
    alignChildren();
    if (withSiblings)
        for (GS_ViewControl* next = nextSiblingControl(); next != nullptr; next = next->nextSiblingControl())
            sweepOne(next, show, layers);
    invalidate();
}

void GS_View_Pane::addChildControl(GS_ViewControl* child, std::uint32_t mask, bool offsetByOrigin)
{
    if (child == nullptr) return;
    GS_ViewControl::addChildControl(child, mask, offsetByOrigin);
    // Hidden on every layer while the pane is hidden or the mask misses the current layer.
    // Otherwise the child keeps what the base class gave it.
    if (!visible || (mask & (1u << currentLayer)) == 0) child->setVisible(false, kAllLayers, false);
}

void GS_View_Pane::revealChild(GS_ViewControl* child)
{
    // Sending to itself reaches revealLayerOf through receiveMessage, which switches to the
    // child's layer. Each parent then reveals its own pane in turn, up to the root.
    receiveMessage(child, GS_Message::kRevealChild, 0, nullptr);
    if (GS_ViewControl* above = parentControl(this)) above->revealChild(this);
}

void GS_View_Pane::revealLayerOf(GS_ViewControl* child)
{
    const std::uint32_t mask = child->getLayerMask();
    // A child already on the current layer needs no switch.
    if ((mask & (1u << currentLayer)) != 0) return;
    std::int32_t target = 0;
    // Picks the lowest of the child's layers below numLayers: mask 0b1100 gives layer 2. A mask
    // with no such layer gives layer 0.
    for (std::int32_t i = 0; i < numLayers; ++i)
        if ((mask & (1u << i)) != 0) {
            target = i;
            break;
        }
    // The control the user works with must not vanish under the switch.
    GS_ViewControl* active = viewMan != nullptr ? viewMan->getActiveControl() : nullptr;
    GS_Tree* inPane = active;
    while (inPane != nullptr && inPane->parent != this) inPane = inPane->parent;
    // Walking up from the active control finds this pane's direct child that holds it. An active
    // control outside the pane ends at null, and the switch goes ahead.
    if (auto* held = dynamic_cast<GS_ViewControl*>(inPane); held != nullptr && (held->getLayerMask() & (1u << target)) == 0) {
        GS_STD::printf("Can not switch layer because current control would become invisible");
        return;
    }
    setLayer(target);
}

// --- messages --------------------------------------------------------------------------------------

void GS_View_Pane::selectPage(std::int32_t show, const char* page)
{
    bool matched = false;
    // Without a BackHighlight colour the pane switches pages by name. With one, it marks itself
    // highlighted and switches only away from layer 0.
    if (colours[kBackHighlight] == nullptr) {
        // Only a show request reaches the loop, and only a pane with at least two layers.
        if (show != 1 || numLayers < 2) return;
        // The loop goes on after a match, so with duplicate names the last matching layer ends
        // current.
        for (std::int32_t i = 0; i < numLayers; ++i) {
            if (std::strcmp(layerNames[i].c_str(), page) != 0) continue;
            matched = true;
            if (i != currentLayer) setLayer(i);
        }
    } else {
        for (std::int32_t i = 0; i < numLayers; ++i) {
            if (std::strcmp(layerNames[i].c_str(), page) != 0) continue;
            matched = true;
            if (show == 1) {
                pageHighlighted = true;
                // Layer 0 is never switched to here. Show values other than 0 and 1 count only as
                // a match.
                if (i != 0 && i != currentLayer) setLayer(i);
            } else if (show == 0) {
                pageHighlighted = false;
            }
            if (visible) invalidate();
        }
    }
    // A hidden pane that matched asks its parent to reveal it. A pane parent then switches to this
    // pane's layer through revealLayerOf.
    if (matched && !visible)
        if (GS_ViewControl* above = parentControl(this)) above->receiveMessage(this, GS_Message::kRevealChild, 0, nullptr);
}

bool GS_View_Pane::holdsContainer(const GS_ViewControl* control, const GS_ViewControl* container)
{
    // Starts at the container's parent, so a control passed as its own container gives false.
    for (const GS_Tree* up = container->parent; up != nullptr; up = up->parent)
        if (up == control) return true;
    return false;
}

void GS_View_Pane::takeIntoCurrentLayer(GS_ViewControl* control, std::uint32_t mask)
{
    if (holdsContainer(control, this)) {
        GS_STD::printf("%s: %s holds the pane and cannot join it", getName(), control->getName());
        return;
    }
    const float before = control->getBounds()->x;
    // Invalidated before detaching, so its old place is repainted while it is still in the tree.
    control->invalidate();
    control->detach();
    // The mask comes from the message argument. addChildControl hides the control if the mask
    // misses the current layer.
    addChildControl(control, mask, false);
    // Logs the control's x before and after the move into the pane.
    GS_STD::printf("%s - %f %f", control->getName(), before, control->getBounds()->x);
}

void GS_View_Pane::receiveMessage(GS_Object* sender, GS_Message message, std::int32_t argument, void* data)
{
    // A sender that is not a view control gives null, and the cases that need a control ignore it.
    auto* from = dynamic_cast<GS_ViewControl*>(sender);
    switch (message) {
    case GS_Message::kEmbedToLayerReply:
        // Ignores replies from the pane itself and any that arrive while kInsideSelectedBit is
        // set.
        if (from != nullptr && from != this && (editState & kInsideSelectedBit) == 0)
            takeIntoCurrentLayer(from, static_cast<std::uint32_t>(argument));
        break;
    case GS_Message::kTextInputEnded:
        // Pointer identity: the ended input edited the current layer's name buffer, as beginRename
        // sets it up.
        if (data == layerNames[currentLayer].text) invalidate();
        break;
    case GS_Message::kViewInitialized:
        // Hidden after initialisation always in edit mode, and outside it unless a button opened
        // the pane.
        if (hideOnInit && (inEditMode() || !openedByButton)) setVisible(false, kAllLayers, false);
        break;
    case GS_Message::kSelectPage:
        if (data != nullptr) selectPage(argument, static_cast<const char*>(data));
        break;
    case GS_Message::kRevealChild:
        if (from != nullptr) revealLayerOf(from);
        break;
    default: break;
    }
    // Every message reaches the base class too, including those handled above.
    GS_ViewControl::receiveMessage(sender, message, argument, data);
}

// --- mouse -----------------------------------------------------------------------------------------

void GS_View_Pane::mouseDoubleClick(vec2*, std::uint32_t)
{
    // The base takes the new name when the input ends (message kTextInputEnded).
    if (inEditMode()) beginRename();
}

bool GS_View_Pane::moveRackMember(const vec2& where)
{
    // With bounds y 100 and height 50, y < 107 is the top strip and y > 143 the bottom strip.
    const bool top = where.y < bounds.y + kRackStrip;
    const bool bottom = where.y > bounds.y + bounds.height - kRackStrip;
    // False lets mouseDown go on. True, even when nothing moved, stops mouseDown from forwarding
    // the press.
    if (!top && !bottom) return false;
    GS_Tree* rack = parent;
    if (rack == nullptr) return true;
    // The nearest visible neighbour in the direction of the strip.
    GS_Tree* neighbour = top ? previousSibling : nextSibling;
    // Invisible siblings and tree nodes that are not controls are skipped.
    while (neighbour != nullptr) {
        auto* control = dynamic_cast<GS_ViewControl*>(neighbour);
        if (control != nullptr && control->isVisible(true)) break;
        neighbour = top ? neighbour->previousSibling : neighbour->nextSibling;
    }
    if (neighbour == nullptr) return true;
    // detach unlinks the pane, and the links are then set by hand. The parent is restored because
    // detach clears it.
    detach();
    parent = rack;
    // Inserted before the neighbour. When the neighbour was first, the rack's firstChild becomes
    // this pane.
    if (top) {
        previousSibling = neighbour->previousSibling;
        nextSibling = neighbour;
        if (neighbour->previousSibling != nullptr) neighbour->previousSibling->nextSibling = this;
        else rack->firstChild = this;
        neighbour->previousSibling = this;
    } else {
        // Inserted after the neighbour. firstChild cannot change here.
        nextSibling = neighbour->nextSibling;
        previousSibling = neighbour;
        if (neighbour->nextSibling != nullptr) neighbour->nextSibling->previousSibling = this;
        neighbour->nextSibling = this;
    }
    if (auto* outer = dynamic_cast<GS_ViewControl*>(rack)) outer->invalidate();
    return true;
}

bool GS_View_Pane::mouseDown(vec2* where, std::uint32_t modifiers)
{
    if (where == nullptr) return false;
    // Bit value 2 of the modifiers is taken as a right press.
    constexpr std::uint32_t kRightPress = 2;
    // With the menu disabled, a right press is neither handled nor forwarded.
    if ((modifiers & kRightPress) != 0) return disableStandardMenu ? false : runContextMenu(where, modifiers);
    // A "#page<n>" layer asks for its page on every left press, before dragging or forwarding.
    if (std::int32_t page = 0; readPageLayer(layerNames[currentLayer].c_str(), page))
        if (GS_View_Interface* editor = viewMan != nullptr ? viewMan->getEditorInterface() : nullptr)
            editor->setPageParameter(page);
    if (movable) {
        drag = {this, *where, bounds};
        restackControl(*this, false);
        invalidate();
        // A movable pane takes the press and never forwards it, so forwardingMouse stays false.
        return true;
    }
    if (rackMember && moveRackMember(*where)) return false;
    GS_ViewControl* above = parentControl(this);
    // The parent's answer is remembered, so mouseDrag and mouseUp follow it there.
    if (above != nullptr) forwardingMouse = above->mouseDown(where, modifiers);
    return forwardingMouse;
}

void GS_View_Pane::mouseDrag(vec2* where, std::uint32_t modifiers)
{
    if (where == nullptr) return;
    GS_ViewControl* above = parentControl(this);
    if (movable && drag.pane == this) {
        // The offset from the press is rounded to whole pixels: press x 50, now 62.4, gives
        // floor(12.9) = 12. Added to x 30 at press, that makes 42.
        float x = std::floor(where->x - drag.press.x + 0.5f) + drag.boundsAtPress.x;
        float y = std::floor(where->y - drag.press.y + 0.5f) + drag.boundsAtPress.y;
        if (above != nullptr) {
            const GS_Rect* outer = above->getBounds();
            // Clamped inside the parent's bounds: for parent x 0 and width 300, a 100-wide pane
            // stays at x 0..200. The right clamp comes last, so it wins for a pane wider than its
            // parent.
            x = std::max(x, outer->x);
            y = std::max(y, outer->y);
            x = std::min(x, outer->x + outer->width - bounds.width);
            y = std::min(y, outer->y + outer->height - bounds.height);
        }
        // Repainted only on a real move: once before moveBy for the old place and once after for
        // the new one.
        if (x != bounds.x || y != bounds.y) {
            invalidate();
            moveBy(false, false, x - bounds.x, y - bounds.y);
            invalidate();
        }
    }
    // Forwarded drags go on whether or not the pane is movable.
    if (forwardingMouse && above != nullptr) above->mouseDrag(where, modifiers);
}

void GS_View_Pane::mouseUp(vec2* where, std::uint32_t modifiers)
{
    // The drag ends even when the press was not forwarded.
    if (drag.pane == this) drag = {};
    if (!forwardingMouse) return;
    if (GS_ViewControl* above = parentControl(this)) above->mouseUp(where, modifiers);
    forwardingMouse = false;
}

GS_ViewControl* GS_View_Pane::getControlInPoint(vec2* point, bool relative, GS_ViewControl* candidate)
{
    GS_ViewControl* found = GS_ViewControl::getControlInPoint(point, relative, candidate);
    // Only the pane itself is passed over. Children found under the point are still returned, and
    // in edit mode the pane stays hittable.
    return found == this && clickThrough && !inEditMode() ? nullptr : found;
}

// --- GUI Script ------------------------------------------------------------------------------------

void GS_View_Pane::copySettingsTo(GS_ViewControl* other)
{
    GS_ViewControl::copySettingsTo(other);
    auto* copy = dynamic_cast<GS_View_Pane*>(other);
    if (copy == nullptr) return;
    // A copy that already had more layers keeps its count.
    copy->numLayers = std::max(copy->numLayers, numLayers);
    // All 32 names are copied, not just the first numLayers.
    std::copy(std::begin(layerNames), std::end(layerNames), std::begin(copy->layerNames));
    copy->rackMember = rackMember;
    // Collapsibility is only ever turned on in the copy, never off.
    if (collapsible) copy->makeCollapsible();
}

void GS_View_Pane::outputControl(std::FILE* file)
{
    GS_ViewControl::outputControl(file);
    const char* typeName = getTypeName();
    if (file == nullptr || typeName == nullptr) return;
    const std::string own = getName();
    std::string records;
    // A plain one-layer pane under its default name has no layer to speak of.
    bool named = false;
    // Compares only layers below numLayers with their default names.
    for (std::int32_t i = 0; i < numLayers; ++i)
        named = named || std::strcmp(layerNames[i].c_str(), defaultLayerName(i).c_str()) != 0;
    // A single layer named "Layer 1" writes no layer records. A single layer named "Main" writes
    // one.
    if (numLayers > 1 || named)
        for (std::int32_t i = 0; i < numLayers; ++i) {
            records += propertyRecord(own, "layer", i, std::string(layerNames[i].c_str()));
            // Graphic records start at layer 1. Layer 0's graphic is the base slot, which the base
            // class's output holds.
            if (i > 0 && layerGraphics[i] != nullptr)
                records += propertyRecord(own, "graphics", i, std::string(layerGraphics[i]->getName()));
        }
    // Flags are written only when set, as "YES". keepOffscreenCached and filtersOnBackground are
    // not written here.
    const struct {
        bool set;
        const char* key;
    } flags[] = {{movable, "movable"},
                 {hideOnInit, "hideOnInit"},
                 {rackMember, "RackMember"},
                 {clickThrough, "clickThrough"},
                 {disableStandardMenu, "disableStandardMenu"}};
    for (const auto& flag : flags)
        if (flag.set)
            records += propertyRecord(own, std::string(flag.key), 0, "YES");
    putScriptText(file, records);
}

void GS_View_Pane::setProperty(const char* key, std::int32_t index, const char* value)
{
    if (key == nullptr) return;
    const bool layerKey = std::strcmp(key, "layer") == 0;
    const bool graphicsKey = std::strcmp(key, "graphics") == 0;
    // Out-of-range ids are refused before the base class sees the key.
    if ((layerKey || graphicsKey) && (index < 0 || index >= kMaxLayers)) {
        GS_STD::printf("%s: %s %d refused, a pane has layers 0 to %d", getName(), key, index, kMaxLayers - 1);
        return;
    }
    // Layer graphics from 1 up are set here and never reach the base class. Index 0 goes on to the
    // base class as slot 0.
    if (graphicsKey && index > 0) {
        // "none", null, or a name the view manager does not find all clear the slot to null.
        const bool none = value == nullptr || std::strcmp(value, "none") == 0;
        GS_Graphic* graphic = none || viewMan == nullptr ? nullptr : viewMan->findGraphic(value);
        if (graphic != nullptr) graphic->addUser();
        layerGraphics[index] = graphic;
        return;
    }
    GS_ViewControl::setProperty(key, index, value);
    if (value == nullptr) return;
    if (layerKey) {
        // Raises the layer count: "layer 4" on a 1-layer pane gives 5 layers, with layers 1..3
        // keeping their default names.
        if (index >= numLayers) numLayers = static_cast<std::uint8_t>(index + 1);
        layerNames[index] = FixedString32(value);
        if (collapsible && index == currentLayer) applyCollapseRule(index);
        // When the bound value parameter currently selects this layer, the layer is applied again,
        // so showLayer runs with the new name.
        if (portHoldsValueParameter() && ports[kLayerPort].value == static_cast<float>(index)) {
            const float current = ports[kLayerPort].value;
            setParameterValue(kLayerPort, &current);
        }
        return;
    }
    const bool yes = scriptSaysYes(value);
    const bool no = scriptSaysNo(value);
    // A "yes" sets the first five flags here to true, and a "no" leaves them as they are.
    // "OScache" and "FxOnback" only clear, on "no".
    const struct {
        const char* key;
        bool* flag;
        bool setTo;
        bool when;
    } keys[] = {
        {"movable", &movable, true, yes},           {"hideOnInit", &hideOnInit, true, yes},
        {"RackMember", &rackMember, true, yes},     {"OScache", &keepOffscreenCached, false, no},
        {"FxOnback", &filtersOnBackground, false, no}, {"clickThrough", &clickThrough, true, yes},
        {"disableStandardMenu", &disableStandardMenu, true, yes},
    };
    // The first matching key acts and returns. Unknown keys are left to the base class call above.
    for (const auto& k : keys)
        if (std::strcmp(key, k.key) == 0) {
            if (k.when) *k.flag = k.setTo;
            return;
        }
}
