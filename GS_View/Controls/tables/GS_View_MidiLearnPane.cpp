/*
 * Makes the learn overlay work. The pane finds the control under a point by searching from the
 * editor's root with itself passed over. It keeps a list of the topmost controls below its z layer
 * and draws their learn states. It turns clicks into the view manager's start, add, unlearn and
 * cancel calls. The overlay picture is cached in an offscreen context and rebuilt when it is
 * marked dirty, when its area changes or when clickThroughAlpha changes. The timer runs a short
 * countdown that refreshes the learn list, set by revisions and by clicks passed through, and also
 * drives the revision poll.
 */
#include "GS_View/Controls/tables/GS_View_MidiLearnPane.h"

#include "GS_View/Controls/knobs_buttons/GS_View_Button.h"
#include "GS_View/Controls/knobs_buttons/GS_View_ControlLink.h"
#include "GS_View/Controls/knobs_buttons/GS_View_LayerSelector.h"
#include "GS_View/Controls/common/GS_View_ModClient.h"
#include "GS_View/GS_Colour.h"
#include "GS_View/GS_Context.h"
#include "GS_View/GS_ViewMan.h"
#include "GlimmersetFrame/GS_Parameter.h"
#include "GlimmersetFrame/GS_STD.h"
#include "GlimmersetFrame/GS_MIDIAssign.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

constexpr char kLearnPaneTypeName[] = "MidiLearnPane";

// The single "LayerMem" port takes integer values.
constexpr std::int32_t kLayerMemKinds[] = {k_int};
constexpr GS_ViewControl_PortDescriptor kLearnPanePorts[] = {
    {0, "LayerMem", 1, kLayerMemKinds},
};
const FixedString32 kLearnPaneColours[] = {"Background", "Border", "BackHighlight", "Tint"};
const FixedString32 kLearnPaneGraphics[] = {"Background"};

// The poll counters of new panes come from this generator, so that panes opened together do
// not all poll on the same tick; it shares no state with the host's random().
std::uint32_t learnPanePollSeed = 0x9E3779B9u;

// One step of a linear congruential generator with 32-bit unsigned wrap-around. It is fed only by
// learnPanePollSeed.
std::uint32_t nextLearnPaneSeed(std::uint32_t seed) { return seed * 1664525u + 1013904223u; }
// Takes the upper 16 bits modulo 50, so a start always lies in 0..49.
std::int32_t learnPaneStartFromSeed(std::uint32_t seed) { return static_cast<std::int32_t>((seed >> 16) % 50u); }

// A null control, or a control without a type name, never matches.
bool isLearnPaneType(GS_ViewControl* control, const char* type)
{
    const char* name = control != nullptr ? control->getTypeName() : nullptr;
    return name != nullptr && std::strcmp(name, type) == 0;
}

// Null when the parent is absent or is not a GS_ViewControl, which ends every upward walk in this
// file.
GS_ViewControl* learnPaneParent(GS_ViewControl* control)
{
    return control != nullptr ? dynamic_cast<GS_ViewControl*>(control->parent) : nullptr;
}

bool isThroughLearnSelector(GS_ViewControl* control)
{
    if (!isLearnPaneType(control, "LayerSelector")) return false;
    auto* selector = dynamic_cast<GS_View_LayerSelector*>(control);
    return selector != nullptr && selector->isThroughMidiLearn();
}

// Control links and buttons learn all their parameters at once rather than offering a menu.
bool learnsParametersAsGroup(GS_ViewControl* control)
{
    return dynamic_cast<GS_View_ControlLink*>(control) != nullptr || dynamic_cast<GS_View_Button*>(control) != nullptr;
}

}  // namespace

// The next pane takes its start from the step after this seed, not from the seed itself.
void GS_View_MidiLearnPane::seedPollCounter(std::uint32_t seed) { learnPanePollSeed = seed; }
// Computes the same value the constructor would, without storing the advanced seed.
std::int32_t GS_View_MidiLearnPane::peekPollCounterStart() { return learnPaneStartFromSeed(nextLearnPaneSeed(learnPanePollSeed)); }

GS_ViewControl* GS_View_MidiLearnPane::create(GS_ViewMan* owner, GS_Rect* rect)
{
    return new GS_View_MidiLearnPane(owner, rect != nullptr ? *rect : GS_Rect{});
}

GS_View_MidiLearnPane::GS_View_MidiLearnPane(GS_ViewMan* owner, const GS_Rect& rect)
    : GS_View_Pane(owner, rect), maskColour(std::make_unique<GS_Colour>()),
      forgetter(std::make_unique<Forgetter>(owner, *this))
{
    // The mask colour starts as opaque black; rebuildOverlay sets it to the click-through grey
    // before each use.
    maskColour->setRGBA(0, 0, 0, 1);
    setLabelName(kLearnPaneTypeName);
    factory = &GS_View_MidiLearnPane::create;
    initialize(0, 1, kLearnPanePorts, 0, nullptr, 4, kLearnPaneColours, 1, kLearnPaneGraphics, true);
    // Each construction advances the shared seed, so panes created one after another get different
    // starts within 0..49.
    learnPanePollSeed = nextLearnPaneSeed(learnPanePollSeed);
    revisionWatch.pollCounter = learnPaneStartFromSeed(learnPanePollSeed);
    setZLayer(kZLayer);
    clickThroughAlpha = 0.5f;
}

GS_View_MidiLearnPane::~GS_View_MidiLearnPane()
{
    // The observer goes first, so no destruction notice can reach learnList or captured while the
    // rest of the pane is torn down.
    forgetter.reset();
    overlay.reset();
    mask.reset();
    learnList.clear();
}

void GS_View_MidiLearnPane::Forgetter::controlDestroyed(GS_ViewControl* control)
{
    auto& list = owner.learnList;
    // Removes every copy of the destroyed control, not only the first.
    list.erase(std::remove(list.begin(), list.end(), control), list.end());
    if (owner.captured == control) owner.captured = nullptr;
}

const char* GS_View_MidiLearnPane::getTypeName() { return kLearnPaneTypeName; }

std::int32_t GS_View_MidiLearnPane::getProperties(GS_PropertyDescriptor* table)
{
    // The one editable property, kept within 0..1.
    table[0] = propertyRow(GS_PropertyKind::kFloat, "clickThroughAlpha", nullptr, &clickThroughAlpha, 0, 1, 0.2f, 0.1f);
    return 1;
}

bool GS_View_MidiLearnPane::isClickThrough(GS_ViewControl* control)
{
    return isThroughLearnSelector(control) || isLearnPaneType(control, "Rack");
}

GS_ViewControl* GS_View_MidiLearnPane::enclosingRack(GS_ViewControl* control)
{
    for (GS_ViewControl* p = learnPaneParent(control); p != nullptr; p = learnPaneParent(p)) {
        const char* type = p->getTypeName();
        // A parent without a type name ends the search with no rack, even if a rack lies further
        // up.
        if (type == nullptr) return nullptr;
        if (std::strcmp(type, "Rack") == 0) return p;
    }
    return nullptr;
}

// --- finding controls ---------------------------------------------------------------------------

GS_ViewControl* GS_View_MidiLearnPane::getControlInPoint(vec2* point, bool relative, GS_ViewControl* candidate)
{
    // In edit mode the pane answers hit tests like any control, so it can still be selected and
    // edited.
    const bool editing = (editState & kEditModeBit) != 0;
    if (learnActive && !editing) {
        // Out of the search altogether: offered as the candidate the pane would hide the
        // controls beneath it.
        GS_ViewControl* next = nextSiblingControl();
        GS_ViewControl* found = next != nullptr ? next->getControlInPoint(point, relative, candidate) : nullptr;
        // If the search comes back to the pane itself, nothing is reported.
        return found == this ? nullptr : found;
    }
    return GS_ViewControl::getControlInPoint(point, relative, candidate);
}

GS_ViewControl* GS_View_MidiLearnPane::controlUnder(vec2 point)
{
    GS_ViewControl* root = viewMan != nullptr ? viewMan->getRootControl() : nullptr;
    if (root == nullptr) return nullptr;
    // The flag makes the pane's own getControlInPoint skip itself during this one search and is
    // cleared right after it.
    learnActive = true;
    GS_ViewControl* found = root->getControlInPoint(&point, false, nullptr);
    learnActive = false;
    return found;
}

void GS_View_MidiLearnPane::rebuildLearnList()
{
    learnList.clear();
    GS_ViewControl* root = viewMan != nullptr ? viewMan->getRootControl() : nullptr;
    if (root == nullptr) return;
    learnActive = true;
    // Only controls below the pane's own z layer are collected; the flag again keeps the pane out
    // of the collection.
    root->collectTopmostControls(learnList, getZLayer() - 1);
    learnActive = false;
}

// --- messages ---------------------------------------------------------------------------------------

void GS_View_MidiLearnPane::receiveMessage(GS_Object* sender, GS_Message message, std::int32_t argument, void* data)
{
    if (message == GS_Message::kPreferencesChanged) {
        if (isVisible(true)) GS_STD::printf("GS_View_MidiLearnPane::receiveMessage GS_Message_MidiAssignChanged will redraw");
        // The message only arms the learn-list refresh; the redraw comes from the timer over the
        // next ticks.
        refreshCountdown = kRevisionRefreshTicks;
        return;
    }
    // Not the pane's handler: the learn pane has no layer port to follow.
    GS_ViewControl::receiveMessage(sender, message, argument, data);
}

void GS_View_MidiLearnPane::receiveCom(const char* subject, const char* text)
{
    const std::optional<std::int32_t> revision = MidiAssignRevisionWatch::revisionOf("GS_View_MidiLearnPane", subject, text);
    // Subjects or texts that carry no assignment revision are ignored.
    if (!revision) return;
    // The engine's message kPreferencesChanged, which follows this one, stays inside the engine's object host:
    // this message stands for it.
    refreshCountdown = kRevisionRefreshTicks;
    if (*revision == revisionWatch.lastSeen) return;
    revisionWatch.reload(viewMan, *revision);
    invalidate();
    // A reload ends any learning in progress, so no parameter stays armed against the old
    // assignments.
    if (viewMan != nullptr) viewMan->cancelMidiLearn();
}

void GS_View_MidiLearnPane::timer()
{
    GS_View_Pane::timer();
    // While the countdown runs, every tick marks the overlay dirty, recollects the controls and
    // redraws, so moved or newly shown controls get picked up.
    if (refreshCountdown > 0) {
        --refreshCountdown;
        overlayDirty = true;
        rebuildLearnList();
        invalidate();
    }
    // The watch redraws the pane only when its tick reports a change.
    if (revisionWatch.tick(viewMan, *this)) invalidate();
}

void GS_View_MidiLearnPane::setVisible(bool visible, std::uint32_t layers, bool withSiblings)
{
    GS_View_Pane::setVisible(visible, layers, withSiblings);
    // Overlay panes are hidden on show and restored on hide; overlayState carries what is needed
    // between the two calls.
    hideOverlayPanes(overlayState, visible, viewMan);
    if (visible) rebuildLearnList();
    // Showing or hiding always cancels learning in progress.
    if (viewMan != nullptr) viewMan->cancelMidiLearn();
}

// --- mouse ---------------------------------------------------------------------------------------------

bool GS_View_MidiLearnPane::mouseDown(vec2* where, std::uint32_t modifiers)
{
    GS_ViewControl* t = where != nullptr ? controlUnder(*where) : nullptr;
    // Cancels learning and redraws, then lets the pane's base handle the press.
    const auto cancel = [&] {
        if (viewMan != nullptr) viewMan->cancelMidiLearn();
        invalidate();
        return GS_View_Pane::mouseDown(where, modifiers);
    };
    if (t == nullptr || viewMan == nullptr) return cancel();
    if (!t->isMidiLearnable()) {
        // A non-learnable click-through control gets the press itself. The 30-tick refresh follows
        // whatever it changed. Only when it accepts the press is it captured for the drags that
        // follow, and the base never sees this press.
        if (!isClickThrough(t)) return cancel();
        const bool accepted = t->mouseDown(where, modifiers);
        refreshCountdown = kPassThroughRefreshTicks;
        if (!accepted) return false;
        captured = t;
        return true;
    }
    std::vector<GS_parameter*> parameters;
    t->getMidiLearnableParameters(parameters);
    // One parameter is learned directly. Several are learned together for links and buttons, with
    // the first starting the learn and the rest added. Any other control with several parameters
    // fills a menu instead.
    if (parameters.size() == 1) {
        viewMan->startMidiLearn(parameters[0]->ParamID);
    } else if (parameters.size() >= 2 && learnsParametersAsGroup(t)) {
        GS_STD::printf("weird control with many learnable params is GS_View_ControlLink...");
        viewMan->startMidiLearn(parameters[0]->ParamID);
        for (std::size_t i = 1; i < parameters.size(); ++i) viewMan->addMidiLearn(parameters[i]->ParamID);
    } else if (parameters.size() >= 2) {
        GS_STD::printf("weird control has many learnable params...");
        viewMan->beginMenu(this, where, 0);
        t->addMidiLearnMenuItems(0);
        viewMan->runMenu(0, 0);
        invalidate();
        // The menu path returns without calling the base handler.
        return false;
    } else {
        // A learnable control without parameters only logs, then falls through to the redraw and
        // the base handler.
        GS_STD::printf("weird control has no learnable params connected?");
    }
    invalidate();
    return GS_View_Pane::mouseDown(where, modifiers);
}

void GS_View_MidiLearnPane::mouseDoubleClick(vec2* where, std::uint32_t)
{
    GS_ViewControl* t = where != nullptr ? controlUnder(*where) : nullptr;
    // A double click outside any learnable control does nothing, and in that case learning is not
    // cancelled either.
    if (t == nullptr || viewMan == nullptr || !t->isMidiLearnable()) return;
    std::vector<GS_parameter*> parameters;
    t->getMidiLearnableParameters(parameters);
    if (parameters.size() == 1) {
        viewMan->midiUnlearn(parameters[0]->ParamID);
    } else if (parameters.size() >= 2 && learnsParametersAsGroup(t)) {
        GS_STD::printf("weird control is GS_View_ControlLink, will unlearn all midi assigns of connected controls");
        for (GS_parameter* p : parameters) viewMan->midiUnlearn(p->ParamID);
    } else if (parameters.size() >= 2) {
        GS_STD::printf("weird control has many learnable params...don't know what to do..");
    }
    // After unlearning, learning is cancelled even when nothing was removed.
    viewMan->cancelMidiLearn();
    invalidate();
}

void GS_View_MidiLearnPane::mouseDrag(vec2* where, std::uint32_t modifiers)
{
    if (captured == nullptr) return;
    captured->mouseDrag(where, modifiers);
    invalidate();
    // Each drag passed through keeps the learn list refreshing for another 30 ticks.
    refreshCountdown = kPassThroughRefreshTicks;
}

void GS_View_MidiLearnPane::mouseUp(vec2*, std::uint32_t)
{
    // The captured control gets no release: it took the press through the overlay only.
    captured = nullptr;
}

void GS_View_MidiLearnPane::mouseWheel(std::int32_t steps, std::uint32_t modifiers)
{
    GS_STD::printf("GS_View_MidiLearnPane::mouseWheel( int amount, UInt32 inModifiers )");
    // The wheel is taken at the centre of the pane, not at the pointer.
    const vec2 centre{bounds.x + bounds.width / 2, bounds.y + bounds.height / 2};
    GS_ViewControl* under = controlUnder(centre);
    if (under == nullptr) return;
    for (GS_ViewControl* p = learnPaneParent(under); p != nullptr; p = learnPaneParent(p)) {
        const char* type = p->getTypeName();
        if (type == nullptr) return;
        // Only the nearest rack ancestor scrolls; a parent without a type name ends the search
        // with nothing scrolled.
        if (std::strcmp(type, "Rack") != 0) continue;
        p->mouseWheel(steps, modifiers);
        if (viewMan != nullptr) viewMan->scheduleGestureEnd(this);
        invalidate();
        refreshCountdown = kPassThroughRefreshTicks;
        return;
    }
}

bool GS_View_MidiLearnPane::handleMenuCommand(vec2* where, std::int32_t menuValue, std::int32_t index, GS_MenuItem* item)
{
    // A command with index 0 is taken as handled and never reaches the base.
    if (index == 0) return true;
    return GS_View_Pane::handleMenuCommand(where, menuValue, index, item);
}

// --- drawing --------------------------------------------------------------------------------------------

void GS_View_MidiLearnPane::rebuildOverlay(std::int32_t w, std::int32_t h)
{
    // The cached area and alpha are what draw compares against to decide on the next rebuild.
    cachedArea = static_cast<std::int64_t>(w) * h;
    cachedAlpha = clickThroughAlpha;
    overlay.reset();
    mask.reset();
    const GS_Rect area{0, 0, static_cast<float>(w), static_cast<float>(h)};
    overlay.reset(viewMan->createContext(&area));
    mask.reset(viewMan->createContext(&area));
    // Without an overlay context the method returns before clearing overlayDirty, so the next draw
    // tries again.
    if (overlay == nullptr) return;
    overlay->setColour(getColour(kBackground));
    overlay->fillRect(area);
    // The mask applies only below full opacity. A NaN alpha fails this test and leaves the overlay
    // as a plain fill.
    if (mask != nullptr && clickThroughAlpha < 1) {
        if (GS_Colour* white = viewMan->findColour("white")) mask->setColour(white);
        else mask->setColourRGBA(1, 1, 1, 1);
        mask->fillRect(area);
        // Rounds the alpha down to one of 256 grey levels: 0.5 gives trunc(127.5) = 127, so v is
        // 127/255, about 0.498.
        const float v = std::trunc(std::clamp(clickThroughAlpha, 0.0f, 1.0f) * 255) / 255;
        maskColour->setRGBA(v, v, v, 1);
        mask->setColour(maskColour.get());
        for (GS_ViewControl* c : learnList) {
            // Only click-through selectors that are not learnable are cut into the mask; learnable
            // controls draw their own learn state later.
            if (c->isMidiLearnable() || !isThroughLearnSelector(c)) continue;
            const GS_Rect* b = c->getBounds();
            // Control bounds are turned into pane-local coordinates by subtracting the pane's
            // origin.
            mask->fillRect({b->x - bounds.x, b->y - bounds.y, b->width, b->height});
        }
        // The red channel of the white-and-grey mask becomes its alpha. That alpha is blurred and
        // then composited onto the background fill.
        mask->alphaFromRed();
        mask->blurOnePoleRamped(0.2f, 0.2f, 0.2f, 0.2f, 0.2f, 0.2f, 0.2f, 0.2f);
        overlay->compositeContext(mask.get(), false, 1);
    }
    overlayDirty = false;
}

void GS_View_MidiLearnPane::draw(GS_Context* context)
{
    if (context == nullptr) return;
    if (getColour(kBackground) != nullptr && viewMan != nullptr) {
        // Non-finite sizes count as 0 and sizes are clamped to 0..16384, so the offscreen contexts
        // stay bounded.
        const float fw = std::isfinite(bounds.width) ? std::clamp(bounds.width, 0.0f, 16384.0f) : 0;
        const float fh = std::isfinite(bounds.height) ? std::clamp(bounds.height, 0.0f, 16384.0f) : 0;
        const auto w = static_cast<std::int32_t>(fw);
        const auto h = static_cast<std::int32_t>(fh);
        // A NaN alpha is drawn as opaque; taken as changed only once, or every paint would
        // rebuild the overlay.
        const bool alphaChanged =
            !(clickThroughAlpha == cachedAlpha) && !(std::isnan(clickThroughAlpha) && std::isnan(cachedAlpha));
        // Rebuilds when dirty, when there is no overlay yet, when the area has changed or when the
        // alpha has changed.
        if (overlayDirty || overlay == nullptr || static_cast<std::int64_t>(w) * h != cachedArea || alphaChanged)
            rebuildOverlay(w, h);
        if (overlay != nullptr) overlay->drawContext(context, bounds, 0);
    }
    for (GS_ViewControl* c : learnList) {
        if (!c->isMidiLearnable()) continue;
        // A control inside a rack draws its learn state clipped to the rack's bounds, with the
        // context state saved around the drawing so the clip does not leak out.
        if (GS_ViewControl* rack = enclosingRack(c)) {
            context->saveState();
            context->setClipRect(*rack->getBounds());
            c->drawMidiLearnState(context);
            context->restoreState();
        } else {
            c->drawMidiLearnState(context);
        }
    }
}
