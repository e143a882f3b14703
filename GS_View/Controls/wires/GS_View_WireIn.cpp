/*
 * Implements the Wire In control, a socket whose integer wire parameter chooses a source by value
 * name: the row for the value names a "Wire Out" control "Wire@<name>". The control draws a cable
 * curve from that source, or from its proxy, to itself. Wire Ins reach each other through
 * messages: one with a sequence or colour text port answers as boss, others register with it, and
 * pointers between them are cleared from both sides when either goes. In the natural weight a
 * background paint job keyed by the control's serial renders the shaded cable. installPaintResult
 * finds the control by that serial, so the result for a destroyed control is dropped, and
 * drawOnTop draws the cached runs once they are valid.
 */
#include "GS_View/Controls/wires/GS_View_WireIn.h"

#include "GS_View/Controls/wires/GS_BoundedStringMap.h"
#include "GS_View/Controls/wires/GS_View_WireOut.h"
#include "GS_View/Controls/wires/GS_WirePaintWorker.h"
#include "GS_View/Controls/wires/GS_WirePainting.h"
#include "GS_View/GS_Colour.h"
#include "GS_View/GS_Menu.h"
#include "GS_View/GS_ViewMan.h"
#include "GlimmersetFrame/GS_Messages.h"
#include "GlimmersetFrame/GS_Parameter.h"
#include "GlimmersetFrame/GS_STD.h"
#include "platform/runloop/RunLoop.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <unordered_map>

namespace {

constexpr std::int32_t kWireInTextTypes[] = {k_complexText};
constexpr GS_ViewControl_PortDescriptor kWireInPorts[] = {
    {0, "Wire Param", 1, GS_PortKinds::kInteger},
    {1, "WireSeqText", 1, kWireInTextTypes},
    {2, "WireColourText", 1, kWireInTextTypes},
};
const FixedString32 kWireInColours[] = {"Ring", "Inner", "Outer", "Wire"};
const FixedString32 kWireInGraphics[] = {"WirePlug"};
// The index in colours of the cable's colour, the fourth slot of kWireInColours ("Wire").
constexpr std::int32_t kWireInWireSlot = 3;
// A wire parameter with more values offers no source items.
constexpr std::int32_t kMaxSourceItems = 21;

// The live Wire Ins by serial, for the worker's results. [editor thread]
std::unordered_map<std::uint64_t, GS_View_WireIn*>& liveWireIns()
{
    // Entries are added in the constructor and erased in the destructor, so a serial found here
    // names a living control.
    static std::unordered_map<std::uint64_t, GS_View_WireIn*> registry;
    return registry;
}

std::uint64_t nextWireInSerial()
{
    static std::uint64_t last = 0;
    // Serials start at 1 and are not reused within the process, so a late result cannot reach a
    // newer control that has the same address.
    return ++last;
}

// The one scratch context into which cached runs are copied before they are composited, where
// they cannot be composited straight (a scaled target, another blend mode).
GS_PixelContext& cacheScratch()
{
    // One context for every Wire In; drawOnTop resizes and clears it before each use.
    static GS_PixelContext scratch;
    return scratch;
}

}  // namespace

bool GS_View_WireIn::cloningFromSource = false;
bool GS_View_WireIn::newWireDrag = false;
// The first Wire In's address sets the seed; each construction then shifts it right by 4 and adds
// 1.
std::int64_t GS_View_WireIn::wireCreationSeed = 0;
bool GS_View_WireIn::wireCreationSeedSet = false;
GS_View_WireIn* GS_View_WireIn::sourceMenuWireIn = nullptr;

GS_View_WireIn::GS_View_WireIn(GS_ViewMan* owner, const GS_Rect& rect)
    : GS_ViewControl(owner, rect), GS_ControlObserver(owner), serial(nextWireInSerial())
{
    setLabelName("Wire In");
    factory = &GS_View_WireIn::create;
    initialize(0, 3, kWireInPorts, 0, nullptr, 4, kWireInColours, 1, kWireInGraphics, false);
    liveWireIns()[serial] = this;

    if (!wireCreationSeedSet) {
        wireCreationSeed = static_cast<std::int64_t>(reinterpret_cast<std::intptr_t>(this));
        wireCreationSeedSet = true;
    }
    wireCreationSeed = (wireCreationSeed >> 4) + 1;
    // The remainder takes the dividend's sign; an index is kept within 0..5 so that the
    // colour "WireC<n>" always exists when the script defines the six.
    const std::int32_t low = static_cast<std::int32_t>(static_cast<std::uint32_t>(wireCreationSeed));
    // For example, a low word of -7 gives -7 % 6 = -1, then (-1 + 6) % 6 = 5.
    colourIndex = (low % 6 + 6) % 6;
    // When the view defines no such colour, the slot keeps what initialize gave it.
    if (GS_Colour* colour = findWireColour(colourIndex)) colours[kWireInWireSlot] = colour;
}

GS_View_WireIn::~GS_View_WireIn()
{
    // The source menu's static pointer must not outlive this control.
    if (sourceMenuWireIn == this) sourceMenuWireIn = nullptr;
    // The two texts exist only together on a boss.
    if (!colourText.empty() && sequenceText.empty()) GS_STD::printf("ALERT! Wire missmatch! 1 - %s", getName());
    if (colourText.empty() && !sequenceText.empty()) GS_STD::printf("ALERT! Wire missmatch! 2 - %s", getName());
    // Whichever goes first, the other never reaches freed memory: a listed Wire In leaves its
    // boss's list, and a boss leaves every Wire In it registered.
    if (boss != nullptr && boss != this) boss->forgetLinksTo(this);
    // Only Wire Ins that still name this control as their boss are detached, and an entry for the
    // control itself is left alone.
    for (WireListEntry& entry : wireList)
        if (entry.wire != nullptr && entry.wire != this && entry.wire->boss == this) entry.wire->boss = nullptr;
    wireList.clear();
    // After this, a paint result carrying this serial finds no control.
    liveWireIns().erase(serial);
    killWirePaintWorker();
    dropPaintWireJobsOf(serial);
    paintCache.clear();
    cacheValid = false;
    drawnFromCache = false;
}

GS_ViewControl* GS_View_WireIn::create(GS_ViewMan* viewMan, GS_Rect* bounds) { return new GS_View_WireIn(viewMan, *bounds); }

const char* GS_View_WireIn::getTypeName() { return "Wire In"; }

GS_View_WireIn* GS_View_WireIn::findLive(std::uint64_t serial)
{
    const auto found = liveWireIns().find(serial);
    return found != liveWireIns().end() ? found->second : nullptr;
}

void GS_View_WireIn::installPaintResult(std::uint64_t serial, std::shared_ptr<GS_ViewCompressedImageData> runs)
{
    GS_View_WireIn* wireIn = findLive(serial);
    if (wireIn == nullptr) return;
    wireIn->paintPending = false;
    // A null result only ends the pending state and leaves the existing cache as it was.
    if (!runs) return;
    wireIn->paintCache.clear();
    // The runs move into the cache, which then counts as compressed and valid and is drawn afresh.
    wireIn->paintCache.runs = std::move(runs->runs);
    wireIn->paintCache.compressed = true;
    wireIn->cacheValid = true;
    wireIn->drawnFromCache = false;
    // Nothing else repaints a settled wire: show the shaded image now.
    wireIn->invalidateWire();
}

void GS_View_WireIn::controlDestroyed(GS_ViewControl* control)
{
    if (control != nullptr) forgetLinksTo(control);
}

// `gone` is half destroyed (or about to be): only its address is compared.
void GS_View_WireIn::forgetLinksTo(const GS_Object* gone)
{
    if (gone == nullptr || gone == static_cast<GS_Object*>(this)) return;
    // The wire parameter keeps its value: the source is looked up again, as at start-up.
    if (gone == static_cast<GS_Object*>(source) || gone == static_cast<GS_Object*>(proxy)) {
        if (gone == static_cast<GS_Object*>(source)) source = nullptr;
        if (gone == static_cast<GS_Object*>(proxy)) proxy = nullptr;
        // With a non-zero value the source is looked up again later; a value of 0 means no wire,
        // so nothing is pending.
        sourcePending = valueIndex != 0;
    }
    if (gone == static_cast<GS_Object*>(boss)) boss = nullptr;
    for (WireListEntry& entry : wireList)
        if (entry.wire != nullptr && static_cast<GS_Object*>(entry.wire) == gone) entry = WireListEntry{};
}

void GS_View_WireIn::receiveMessage(GS_Object* sender, GS_Message message, std::int32_t argument, void* data)
{
    // The base class sees every message first.
    GS_ViewControl::receiveMessage(sender, message, argument, data);
    switch (message) {
    case GS_Message::kControlGone:
        forgetLinksTo(sender);
        break;
    case GS_Message::kEditorCloses:
        killWirePaintWorker();
        dropPaintWireJobsOf(viewMan);
        break;
    case GS_Message::kViewInitialized: viewInitialized(); break;
    case GS_Message::kCountWires:
        // Adds one to the int at `data`: every Wire In counts when `argument` is 99, otherwise
        // only one whose source is the sender.
        if (data != nullptr && (argument == 99 || (sender != nullptr && sender == static_cast<GS_Object*>(source))))
            ++*static_cast<std::int32_t*>(data);
        break;
    case GS_Message::kWhoIsBoss:
        // A Wire In with either text port connected is a boss. The first to answer fills the slot
        // at `data`; any later one only logs the alert and leaves the first answer in place.
        if (data != nullptr && (ports[kSequencePort].ParamInfo != nullptr || ports[kColourPort].ParamInfo != nullptr)) {
            auto** answer = static_cast<GS_View_WireIn**>(data);
            if (*answer != nullptr && *answer != this) GS_STD::printf("ALERT: Multiple Wirebosses!");
            else *answer = this;
        }
        break;
    case GS_Message::kRegisterWires:
        registerWith(dynamic_cast<GS_View_WireIn*>(sender), static_cast<std::vector<WireListEntry>*>(data));
        break;
    case GS_Message::kMoveWires:
        // Only a Wire In whose source sent the message acts. Text in `data` rewires it through the
        // "WireUp!" property and passes its colour back to the source; null `data` unplugs it.
        if (sender == nullptr || sender != static_cast<GS_Object*>(source)) break;
        if (data != nullptr) {
            setProperty("WireUp!", 0, static_cast<const char*>(data));
            if (source != nullptr) source->setWireColour(findWireColour(colourIndex));
        } else {
            unplug(true);
        }
        break;
    case GS_Message::kProxyMoved: proxyMoved(dynamic_cast<GS_View_WireIn*>(sender), static_cast<GS_View_WireIn*>(data)); break;
    case GS_Message::kWireStyleChanged:
        readStylePreferences();
        // A new style is re-rendered only for a registered wire in the natural weight; the others
        // repaint plainly.
        if (currentWireWeight == kWireWeightNatural && registered) startWirePaintWorker();
        invalidateWire();
        break;
    default: break;
    }
}

std::int32_t GS_View_WireIn::getProperties(GS_PropertyDescriptor* table)
{
    // With no table, 0 rows are reported; otherwise four rows are written, each bound to one
    // wireShading field.
    if (table == nullptr) return 0;
    table[0] = propertyRow(GS_PropertyKind::kFloat, "AmbientLightOffset", nullptr, &wireShading.ambientLightOffset, 0,
                           1, 0.05f, 0.01f);
    table[1] = propertyRow(GS_PropertyKind::kFloat, "Roundness", nullptr, &wireShading.roundness, 0, 1, 0.35f, 0.01f);
    table[2] = propertyRow(GS_PropertyKind::kFloat, "LightNShadow", nullptr, &wireShading.lightNShadow, 0, 1, 0.35f,
                           0.01f);
    table[3] = propertyRow(GS_PropertyKind::kFloat, "HighLight", nullptr, &wireShading.highLight, 0, 1, 0.18f, 0.01f);
    return 4;
}

// --- the wire parameter ----------------------------------------------------------------------------

void GS_View_WireIn::connectParameterPort(std::int32_t i, GS_parameter* record)
{
    if ((i == kSequencePort || i == kColourPort) && record != nullptr) connectTextPort(i, record);
    if (i == kWirePort && record != nullptr) {
        // The names are dropped first, so a record that is not an integer or has a non-finite
        // bound leaves the control without names, and no source can be found by value.
        valueNames.release();
        if (record->type == k_int && std::isfinite(record->minValue) && std::isfinite(record->maxValue) &&
            std::isfinite(record->defaultValue)) {
            // The value is clamped before the cast so a float outside the int32 range cannot
            // overflow; 3e9 becomes 2000000000.
            minValue = static_cast<std::int32_t>(std::clamp(record->minValue, -2e9f, 2e9f));
            maxValue = static_cast<std::int32_t>(std::clamp(record->maxValue, -2e9f, 2e9f));
            defaultValue = static_cast<std::int32_t>(std::clamp(record->defaultValue, -2e9f, 2e9f));
            valueNames.rebuild(viewMan, record);
        }
    }
    GS_ViewControl::connectParameterPort(i, record);
}

GS_ViewControl* GS_View_WireIn::findSourceByValue() const
{
    char text[GS_ValueNameTable::kRowBytes + 1];
    // The row is the value's offset from minValue: with minValue -1 and valueIndex 2 it is row 3.
    if (!valueNames.copyRow(static_cast<float>(valueIndex) - static_cast<float>(minValue), text)) return nullptr;
    char name[64];
    GS_STD::sprintf(name, "Wire@%s", text);
    return findControlNamed(viewMan, name);
}

void GS_View_WireIn::setParameterValue(std::int32_t i, const void* value)
{
    GS_ViewControl::setParameterValue(i, value);
    // Text ports hand over their text and return before any wire handling.
    if (i == kSequencePort) return takeSequenceText(static_cast<const char*>(value));
    if (i == kColourPort) return takeColourText(static_cast<const char*>(value));
    if (i != kWirePort || value == nullptr) return;
    const float v = readFloat(value);
    // Rounds by adding 0.5 and truncating toward zero: 2.4 gives 2 and 2.6 gives 3, but -1.4 gives
    // -0.9 and so 0; NaN or infinity gives 0, no wire.
    valueIndex = std::isfinite(v) ? static_cast<std::int32_t>(std::clamp(v + 0.5f, -2e9f, 2e9f)) : 0;
    // The old cable's area, while its source is still known: found no more, nothing else
    // would erase it.
    invalidateWire();
    if (valueNames.exists()) {
        GS_ViewControl* found = findSourceByValue();
        // A control with the right name but of another type is not accepted as a source.
        source = found != nullptr && found->isOfType("Wire Out")
                     ? static_cast<GS_View_WireOut*>(found)
                     : nullptr;
        // A non-zero value whose source is not found yet stays pending for a later lookup.
        if (source == nullptr && valueIndex != 0) sourcePending = true;
    }
    invalidateWire();
    updateWire(true);
    // The job is asked for once the cable is recomputed: asked before, it would render the old
    // cable (or none), and the cache it fills would be drawn as valid.
    if (currentWireWeight == kWireWeightNatural && registered) startWirePaintWorker();
    // With no wire or no source, the control leaves the top level and drops its proxy. Otherwise
    // it takes the top level with its index's colour, which also goes to the source unless a proxy
    // stands in for it.
    if (valueIndex == 0 || source == nullptr) {
        if (viewMan != nullptr) viewMan->setTopLevelControl(this, false, false);
        proxy = nullptr;
    } else {
        colours[kWireInWireSlot] = findWireColour(colourIndex);
        if (viewMan != nullptr) viewMan->setTopLevelControl(this, true, false);
        if (proxy == nullptr) source->setWireColour(colours[kWireInWireSlot]);
    }
    // The last invalidation covers the recomputed cable in its new colour.
    invalidateWire();
}

void GS_View_WireIn::getPreferenceRequests(std::vector<const PreferenceRecord*>& list)
{
    list.push_back(&wireWeightPreference());
    list.push_back(&wireTransparencyPreference());
}

// --- sources and colours -----------------------------------------------------------------------------

std::int32_t GS_View_WireIn::addSourceMenuItems(std::int32_t menu)
{
    // This is set before any check, so it names this control even when the menu gets no items.
    sourceMenuWireIn = this;
    std::int32_t checked = -1;
    if (viewMan == nullptr || ports[kWirePort].ParamInfo == nullptr || !valueNames.exists() ||
        static_cast<std::int64_t>(maxValue) - minValue >= kMaxSourceItems)
        return checked;
    for (std::int32_t v = minValue; v <= maxValue; ++v) {
        const char* text = valueNames.row(static_cast<float>(v - minValue));
        if (text == nullptr) break;
        char title[GS_ValueNameTable::kRowBytes + 1] = {};
        // The row is copied into a zeroed buffer one byte longer, so a row that fills all
        // kRowBytes still ends in a terminator.
        std::memcpy(title, text, GS_ValueNameTable::kRowBytes);
        const GS_MenuItemId id = menuCommand(v - minValue, kSourceItem);
        viewMan->addMenuItem(menu, id, title, nullptr, GS_Menu::kCopiedTitleFlag | GS_Menu::checkableFlags(v == valueIndex),
                             nullptr);
        if (v == valueIndex) checked = id.value;
    }
    // The id of the item for the current value, or -1 when no item is checked.
    return checked;
}

GS_Colour* GS_View_WireIn::findWireColour(std::int32_t index) const
{
    if (viewMan == nullptr) return nullptr;
    char name[16];
    // The index maps to "WireC1" through "WireC6": 7 gives WireC2, and -1 gives WireC6.
    GS_STD::sprintf(name, "WireC%d", (index % 6 + 6) % 6 + 1);
    return viewMan->findColour(name);
}

GS_Colour* GS_View_WireIn::wireColour() const { return colours[kWireInWireSlot]; }

void GS_View_WireIn::setWireColour(GS_Colour* colour) { colours[kWireInWireSlot] = colour; }

// --- the cable ---------------------------------------------------------------------------------------

void GS_View_WireIn::getWirePoints(vec2*& points, std::int32_t& count)
{
    points = wirePoints;
    count = numWirePoints;
}

void GS_View_WireIn::getRect(GS_Rect* out)
{
    if (out == nullptr) {
        GS_STD::printf("Not funny! Do not pass NULL please!");
        return;
    }
    *out = numWirePoints == 0 ? bounds : wirePointsBox(wirePoints, numWirePoints, 8);
}

void GS_View_WireIn::invalidateWire()
{
    // Without a source there is no cable to erase, so nothing is invalidated.
    if (source == nullptr || viewMan == nullptr) return;
    GS_Rect area;
    getRect(&area);
    viewMan->invalidateRect(&area);
}

void GS_View_WireIn::updateWire(bool recompute)
{
    // A plugged cable that is not being dragged from its start runs from the centre of the proxy,
    // or else the source, to this control's centre; otherwise the drag anchor and point stay as
    // set and are only re-curved.
    if (source != nullptr && !dragFromStart) {
        // Without a recompute, a plugged cable neither changes nor invalidates anything.
        if (!recompute) return;
        dragAnchor = centreOf(proxy != nullptr ? static_cast<GS_ViewControl*>(proxy) : static_cast<GS_ViewControl*>(source));
        dragPoint = centreOf(this);
        computeWireCurve(wirePoints, dragAnchor, dragPoint, numWirePoints);
        return;
    }
    if (recompute) computeWireCurve(wirePoints, dragAnchor, dragPoint, numWirePoints);
    // Only the curve's new box is invalidated here; the old area is left to the caller.
    if (viewMan != nullptr && numWirePoints > 0) {
        const GS_Rect area = wirePointsBox(wirePoints, numWirePoints, 8);
        viewMan->invalidateRect(&area);
    }
}

void GS_View_WireIn::boundsChanged() { updateWire(true); }

void GS_View_WireIn::paintShadedWire(GS_Context* context)
{
    paintWireUsingFillPath(context, wirePoints, numWirePoints, wireColour(), true, wireWidthOfWeight(currentWireWeight));
}

void GS_View_WireIn::startWirePaintWorker()
{
    GS_Colour* colour = wireColour();
    // A cable of fewer than two points has no outline to shade.
    if (colour == nullptr || source == nullptr || numWirePoints < 2) return;
    setPaintPending(true);
    auto job = std::make_unique<PaintWireJob>();
    job->viewMan = viewMan;
    job->wireIn = serial;
    job->loop = gs::plat::RunLoop::current();
    job->pointCount = numWirePoints;
    job->colour[0] = colour->getRed();
    job->colour[1] = colour->getGreen();
    job->colour[2] = colour->getBlue();
    job->colour[3] = colour->getAlpha();
    // The whole point array is copied, and pointCount tells how many of its points are used.
    std::copy(std::begin(wirePoints), std::end(wirePoints), job->points);
    getRect(&job->rectangle);
    job->width = wireWidthOfWeight(currentWireWeight);
    job->look = currentWireLook();
    // Without a worker the cable stays in the unshaded style it is painted in meanwhile.
    if (!queuePaintWireJob(std::move(job))) setPaintPending(false);
}

// --- drawing -----------------------------------------------------------------------------------------

// The slot "Outer" is not drawn.
void GS_View_WireIn::draw(GS_Context* context) { drawWireSocket(context, bounds, graphics[0], colours[0], colours[1]); }

void GS_View_WireIn::drawOnTop(GS_Context* context, const GS_Rect& dirty)
{
    std::int32_t first = 0, last = 0;
    // Nothing is drawn unless part of the cable lies in the dirty rectangle.
    if (context == nullptr || !findWireSpanInRect(dirty, wirePoints, numWirePoints, first, last)) return;
    if (source == nullptr) {
        // An unplugged Wire In draws only while a new wire is being dragged.
        if (newWireDrag && isVisible(true)) paintWire(dirty, context, wirePoints, numWirePoints, wireColour());
        return;
    }
    if (!isVisible(true) || !source->isVisible(true)) return;
    // The cache is used only for a registered wire in the natural weight that is not being
    // dragged; every other case paints the plain cable.
    if (currentWireWeight != kWireWeightNatural || !registered || draggingWire) {
        paintWire(dirty, context, wirePoints, numWirePoints, wireColour());
        return;
    }
    GS_Rect area;
    getRect(&area);
    // Until a valid result arrives, the plain cable stands in and a job is requested.
    if (!cacheValid || isPaintPending()) {
        paintWire(dirty, context, wirePoints, numWirePoints, wireColour());
        startWirePaintWorker();
        return;
    }
    // A side that is no number of pixels is refused below as any oversized one is.
    const auto side = [](float v) { return v >= 0 && v <= 1e9f ? static_cast<std::int32_t>(v) : -1; };
    const std::int32_t w = side(area.width), h = side(area.height);
    // The runs straight into the target, where that gives the bytes of the composite below:
    // only the cable's own pixels are touched, not its whole box.
    if (paintCache.drawRunsStraight(context, area, w, h)) {
        drawnFromCache = true;
        return;
    }
    // Otherwise the runs are unpacked into the shared scratch context, sized to the cable's box
    // and cleared, and the scratch is composited at that box.
    GS_PixelContext& scratch = cacheScratch();
    if (scratch.getWidth() != w || scratch.getHeight() != h) scratch.setSize(w, h);
    // A scratch without a buffer draws nothing.
    if (scratch.getBuffer() == nullptr) return;
    scratch.clear();
    paintCache.copyInto(scratch.getBuffer(), scratch.getWidth(), scratch.getHeight(), scratch.getPixelRowLength());
    drawnFromCache = true;
    scratch.drawContext(context, area, 0);
}
