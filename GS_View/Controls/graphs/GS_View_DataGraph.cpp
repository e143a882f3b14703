/*
 * Draws data read from engine parameters: oscilloscope bytes, a spectrum, value blocks with
 * several traces, or point pairs. Depending on the shared graph mode, it draws either straight
 * into the view on each draw or into an offscreen image that the timer re-renders with fading
 * trails. readGraphData picks the first connected source, and each reader fills the points array.
 * The traces array records where each trace starts and how many points it has, with a separator
 * point after each trace in value blocks. strokeTraces, fillTraces or drawPointsIntoImage then
 * render those points, and draw composes the background, scale, names and either the live traces
 * or the image. The graph mode is one process-wide value, kept in step with a preference that
 * every graph reads and writes.
 */
#include "GS_View/Controls/graphs/GS_View_DataGraph.h"

#include "GS_View/GS_Colour.h"
#include "GS_View/GS_Context.h"
#include "GS_View/GS_Graphic.h"
#include "GS_View/GS_Menu.h"
#include "GS_View/GS_PathGeometry.h"
#include "GS_View/GS_ViewMan.h"
#include "GS_View/GS_View_Interface.h"
#include "GlimmersetFrame/GS_AudioObject.h"
#include "GlimmersetFrame/GS_MemoryRecord.h"
#include "GlimmersetFrame/GS_Parameter.h"
#include "GlimmersetFrame/GS_STD.h"
#include "GlimmersetFrame/GS_Preferences.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

namespace {

constexpr std::int32_t kValueBlockKinds[] = {k_complexDisplay};
constexpr std::int32_t kSpectrumKinds[] = {k_complex};
constexpr std::int32_t kPointKinds[] = {k_pointPairs};
constexpr GS_ViewControl_PortDescriptor kGraphPorts[] = {
    {0, "DataGraph Value", 1, kValueBlockKinds},
    {1, "Oscilloscope", 1, kValueBlockKinds},
    {2, "DoUpdate", 1, GS_PortKinds::kMeter},
    {3, "Plain Spectrum", 1, kSpectrumKinds},
    {4, "Blur", 1, GS_PortKinds::kFloat},
    {5, "Meter Value (On)", 1, GS_PortKinds::kMeter},
    {6, "Points", 1, kPointKinds},
    {7, "Meter Value (Off)", 1, GS_PortKinds::kMeter},
    {8, "ScopeSource1", 1, GS_PortKinds::kInteger},
    {9, "ScopeSource2", 1, GS_PortKinds::kInteger},
    {10, "ScopeSource3", 1, GS_PortKinds::kInteger},
    {11, "ScopeSource4", 1, GS_PortKinds::kInteger},
    {12, "Wheel", 1, GS_PortKinds::kFloat},
};
// GraphColour below lists the same eight names in the same order, so each enum value indexes both
// this table and colours[].
const FixedString32 kGraphColours[] = {"Background", "Border", "Value", "Value2", "Marks", "Grid", "Value3", "Value4"};
const FixedString32 kGraphGraphics[] = {"DataGraphBackground", "DataGraphAlphaMask"};
enum GraphColour : std::int32_t { kBackground, kBorder, kValue, kValue2, kMarks, kGrid, kValue3, kValue4 };
// Trace j takes colour kTraceColours[j]. The four entries limit the number of traces that can be
// coloured to four.
constexpr std::int32_t kTraceColours[] = {kValue, kValue2, kValue3, kValue4};

// The tag and line number passed to GS_MemoryRecord::release when the value-text table is given
// back.
constexpr const char* kGraphTag = "GS_View_DataGraph";
// The line the value-text table is released under.
constexpr int kLineScopeSourceTexts = 311;
constexpr std::uint32_t kOscilloscopeGreen = 0xFF64FF64u;
// Mode menu items carry command arguments starting at 50, so chooseGraphMode recovers the mode as
// argument - 50.
constexpr std::int32_t kFirstModeCommand = 50;
// An out-of-range spectrum sample rate is printed on the first bad read and then once every 101
// reads.
constexpr std::int32_t kSpectrumLogEvery = 101;

// A function-local static, so every graph in the process shares one mode; it starts at glow.
std::int32_t& sharedGraphMode()
{
    static std::int32_t mode = GS_View_DataGraph::kGlow;
    return mode;
}

std::int32_t& spectrumRateReads()
{
    static std::int32_t reads = 0;
    return reads;
}

// Reads sizeof(T) bytes at a byte offset through memcpy, so unaligned offsets in engine blocks are
// fine. The caller must keep offset + sizeof(T) within the block.
template <class T>
T readAt(const unsigned char* block, std::size_t offset)
{
    T value{};
    std::memcpy(&value, block + offset, sizeof value);
    return value;
}

// Compares at most 31 characters, matching the 32-byte name entries of the modulator and
// value-text tables.
bool sameText(const char* a, const char* b) { return std::strncmp(a, b, 31) == 0; }

// The crossing of segment a-b with edge c-d as a parameter along a-b; false when none.
bool crossing(vec2 a, vec2 b, vec2 c, vec2 d, float& t)
{
    const float rx = b.x - a.x, ry = b.y - a.y, sx = d.x - c.x, sy = d.y - c.y;
    const float den = rx * sy - ry * sx;
    // t is left unchanged on this early return; on the later false return it has already been
    // overwritten.
    if (std::fabs(den) < 0.00001f) return false;
    t = ((c.x - a.x) * sy - (c.y - a.y) * sx) / den;
    const float u = ((c.x - a.x) * ry - (c.y - a.y) * rx) / den;
    return t >= 0 && t <= 1 && u >= 0 && u <= 1;
}

// Sutherland-Hodgman: `subject` cut to the convex `outline` (either winding) into `out`.
void clipToConvex(const std::vector<vec2>& subject, const std::vector<vec2>& outline, std::vector<vec2>& out,
                  std::vector<vec2>& scratch)
{
    out = subject;
    // The shoelace sum's sign gives the outline's winding. side flips the inside test, so
    // clockwise and anticlockwise outlines clip the same way.
    float area = 0;
    for (std::size_t i = 0; i < outline.size(); ++i) {
        const vec2& p = outline[i];
        const vec2& q = outline[(i + 1) % outline.size()];
        area += p.x * q.y - q.x * p.y;
    }
    const float side = area >= 0 ? 1.0f : -1.0f;
    // Each outline edge cuts the current polygon in turn; once nothing is left, the remaining
    // edges are skipped.
    for (std::size_t e = 0; e < outline.size() && !out.empty(); ++e) {
        const vec2 c = outline[e], d = outline[(e + 1) % outline.size()];
        auto inside = [&](vec2 p) { return side * ((d.x - c.x) * (p.y - c.y) - (d.y - c.y) * (p.x - c.x)) >= 0; };
        scratch.clear();
        for (std::size_t i = 0; i < out.size(); ++i) {
            const vec2 p = out[i], q = out[(i + 1) % out.size()];
            // Keeps vertices on the inner side. Where an edge of the polygon crosses the clipping
            // line, the crossing point is added between them.
            const bool pin = inside(p), qin = inside(q);
            if (pin) scratch.push_back(p);
            if (pin != qin) {
                const float dx = q.x - p.x, dy = q.y - p.y;
                const float den = (d.x - c.x) * dy - (d.y - c.y) * dx;
                // A polygon edge lying along the clipping line gives no crossing point.
                if (std::fabs(den) > 1e-12f) {
                    const float t = ((d.y - c.y) * (p.x - c.x) - (d.x - c.x) * (p.y - c.y)) / den;
                    scratch.push_back({p.x + t * dx, p.y + t * dy});
                }
            }
        }
        // Swapping keeps both buffers' capacity, so repeated clipping reuses memory.
        out.swap(scratch);
    }
}

}  // namespace

// Position i names graph mode i. The empty entry after the last name ends the loops that scan the
// table.
const FixedString32 GS_View_DataGraph::kModeNames[kModeCount + 1] = {"eco", "fast", "glow", "fire", "wind", ""};

GS_View_DataGraph::GS_View_DataGraph(GS_ViewMan* owner, const GS_Rect& rect) : GS_FontControl(owner, rect)
{
    setLabelName("DataGraph");
    factory = &GS_View_DataGraph::create;
    initialize(0, kPortCount, kGraphPorts, 0, nullptr, 8, kGraphColours, 2, kGraphGraphics, true);
    // The call is qualified, so it is this class's version that sets up the y table and flags a
    // first render.
    GS_View_DataGraph::boundsChanged();
}

GS_View_DataGraph::~GS_View_DataGraph()
{
    delete graphImage;
    delete alphaMaskImage;
    // The value-text table comes from the editor's makeValueTextTable and is released under the
    // same tag and line it is recorded with.
    if (scopeSourceTexts != nullptr) GS_MemoryRecord::release(scopeSourceTexts, kGraphTag, kLineScopeSourceTexts);
}

GS_ViewControl* GS_View_DataGraph::create(GS_ViewMan* owner, GS_Rect* rect)
{
    // The rectangle is dereferenced, so callers must pass one.
    return new GS_View_DataGraph(owner, *rect);
}

const char* GS_View_DataGraph::getTypeName() { return "DataGraph"; }

// Appends 13 rows after the base class rows and returns the new total; the table must have room
// for all of them.
std::int32_t GS_View_DataGraph::getProperties(GS_PropertyDescriptor* table)
{
    if (table == nullptr) return 0;
    const std::int32_t n = GS_FontControl::getProperties(table);
    GS_PropertyDescriptor* r = table + n;
    r[0] = propertyRow(GS_PropertyKind::kFloat, "min dB", nullptr, &minDB, -100, 10, -24, 1);
    r[1] = propertyRow(GS_PropertyKind::kFloat, "range dB", nullptr, &rangeDB, 6, 120, 48, 1);
    r[2] = propertyRow(GS_PropertyKind::kFloat, "Line Width Graph", nullptr, &lineWidthGraph, 0.5f, 5, 1, 0.1f);
    r[3] = propertyRow(GS_PropertyKind::kFloat, "Line Width Normal", nullptr, &lineWidthNormal, 0.5f, 5, 1, 0.1f);
    r[4] = propertyRow(GS_PropertyKind::kFloat, "Line Width Thick", nullptr, &lineWidthThick, 0.5f, 5, 1, 0.1f);
    r[5] = propertyRow(GS_PropertyKind::kInteger, "Redraws before Standby", nullptr, &redrawsBeforeStandby, 1, 100, 5,
                       0.1f);
    r[6] = propertyRow(GS_PropertyKind::kInteger, "PolygonLine", nullptr, &polygonLine, 0, 3, 0, 1);
    r[7] = propertyRow(GS_PropertyKind::kFloat, "Poly Xoff", nullptr, &polyXoff, -10, 10, 0, 0.05f);
    r[8] = propertyRow(GS_PropertyKind::kFloat, "Poly Yoff", nullptr, &polyYoff, 0.5f, 10, 1, 0.05f);
    r[9] = propertyRow(GS_PropertyKind::kFloat, "AverageFactor", nullptr, &averageFactor, 1, 20, 7, 0.1f);
    r[10] = propertyRow(GS_PropertyKind::kFloat, "xResolution", nullptr, &xResolution, 0.1f, 1, 0.1f, 0.1f);
    r[11] = propertyRow(GS_PropertyKind::kInteger, "Label Position", nullptr, &labelPosition, 0, 2, 0, 1);
    r[12] = propertyRow(GS_PropertyKind::kFloat, "hexagonClip", nullptr, &hexagonClip, 0, 50, 0, 0.1f);
    return n + 13;
}

// --- graph mode and its preference ----------------------------------------------------------------

std::int32_t GS_View_DataGraph::getGraphMode() { return sharedGraphMode(); }

// Starting from a zero-filled record and copying at most size - 1 bytes leaves every text field
// terminated.
PreferenceRecord GS_View_DataGraph::makeGraphModeRecord(const char* group) { PreferenceRecord r{};
    std::strncpy(r.group, group, sizeof r.group - 1);
    std::strncpy(r.key, "Graph Mode", sizeof r.key - 1);
    std::strncpy(r.defaultValue, "glow", sizeof r.defaultValue - 1);
    r.id = 1;
    r.scope = 1;
    r.flag = 1;
    r.options = kModeNames;
    return r;
}

const PreferenceRecord& GS_View_DataGraph::graphModePreference(bool withOscilloscope)
{
    // One record for the life of the process: the preference store keeps a pointer to it, so
    // no graph may take it away; the option count follows whichever graph asks.
    static PreferenceRecord record = makeGraphModeRecord("DataGraph");
    // With an oscilloscope port all five modes are offered; without one, only the first three:
    // eco, fast and glow.
    record.optionCount = withOscilloscope ? kModeCount : 3;
    return record;
}

void GS_View_DataGraph::getPreferenceRequests(std::vector<const PreferenceRecord*>& list)
{
    list.push_back(&graphModePreference(ports[kScopePort].ParamInfo != nullptr));
}

// Every preference change is accepted, and notifyPreferenceChanged re-reads the graph mode
// whatever group and key changed.
bool GS_View_DataGraph::listensToPreference(const char*, const char*) { return true; }

void GS_View_DataGraph::notifyPreferenceChanged(const char* group, const char* key)
{
    GS_STD::printf("notifyPreferenceChanged %s %s, %s", getName(), group != nullptr ? group : "",
                   key != nullptr ? key : "");
    readGraphModePreference();
}

// A missing preference, or text that matches no mode name, leaves the shared mode as it was.
void GS_View_DataGraph::readGraphModePreference()
{
    if (viewMan == nullptr) return;
    const char* text = viewMan->getPreference("DataGraph", "Graph Mode", 1);
    if (text == nullptr) return;
    for (std::int32_t i = 0; !kModeNames[i].empty(); ++i)
        if (std::strcmp(kModeNames[i].c_str(), text) == 0) {
            sharedGraphMode() = i;
            return;
        }
}

// Glow, fire and wind always render into the image. So does any graph without a value port, which
// means only value-port graphs in eco or fast mode draw straight into the view.
bool GS_View_DataGraph::isImageMode() const
{
    return sharedGraphMode() > kFast || ports[kValuePort].ParamInfo == nullptr;
}

// --- ports ------------------------------------------------------------------------------------------

void GS_View_DataGraph::connectParameterPort(std::int32_t i, GS_parameter* record)
{
    // A spectrum parameter whose maximum is not exactly kSpectrumBytes is not connected at all.
    // Trace 0 is emptied so nothing stale is drawn.
    if (record != nullptr && i == kSpectrumPort && record->maxValue != static_cast<float>(kSpectrumBytes)) {
        GS_STD::printf("GS_View_DataGraph::connectParameterPort %s Param 3 / %s is wrong type", getName(),
                       record->longName);
        traces[0].pointCount = 0;
        return;
    }
    // An oscilloscope block smaller than kScopeBytes is refused, because readOscilloscope reads
    // that many bytes.
    if (record != nullptr && i == kScopePort && record->type == k_complexDisplay &&
        !(record->maxValue >= static_cast<float>(kScopeBytes))) {
        GS_STD::printf("GS_View_DataGraph::connectParameterPort %s Oscilloscope: parameter %s is smaller than %d bytes",
                       getName(), record->longName, kScopeBytes);
        return;
    }
    // The first scope-source port to connect creates the value-text table. assignModSource later
    // searches it, and the destructor releases it.
    if (record != nullptr && i >= kFirstScopeSourcePort && i < kWheelPort && scopeSourceTexts == nullptr)
        if (GS_View_Interface* editor = editorInterfaceOf(viewMan)) scopeSourceTexts = editor->makeValueTextTable(record);
    GS_FontControl::connectParameterPort(i, record);
}

// All ports share one placeholder as their value pointer. The real data is fetched from the editor
// by parameter ID through blockOf.
void* GS_View_DataGraph::getParameterValuePointer(std::int32_t) { return &placeholder; }

// Returns null when the port has no parameter or no editor interface is reachable; every reader
// checks for this.
const void* GS_View_DataGraph::blockOf(std::int32_t port)
{
    const GS_parameter* record = ports[port].ParamInfo;
    GS_View_Interface* editor = editorInterfaceOf(viewMan);
    if (record == nullptr || editor == nullptr) return nullptr;
    return editor->getParameterValuePointer(record->ParamID);
}

// --- mouse and menus ------------------------------------------------------------------------------

bool GS_View_DataGraph::mouseDown(vec2* where, std::uint32_t modifiers)
{
    // Without the control modifier, a press only repaints and returns false.
    if ((modifiers & GS_Modifiers::kControl) == 0 || viewMan == nullptr) {
        invalidate();
        return false;
    }
    viewMan->beginMenu(this, where, 0);
    // Offers the same number of modes as graphModePreference does for this port set.
    const std::int32_t shown = ports[kScopePort].ParamInfo != nullptr ? kModeCount : 3;
    const std::int32_t mode = sharedGraphMode();
    for (std::int32_t i = 0; i < shown && !kModeNames[i].empty(); ++i)
        viewMan->addMenuItem(0, ownCommand(kFirstModeCommand + i), kModeNames[i].c_str(), nullptr,
                             GS_Menu::checkableFlags(i == mode), nullptr);
    // Opens with the current mode preselected, or the first item when the current mode is not
    // offered. The chosen item's command is decoded by chooseGraphMode.
    viewMan->runMenu(0, mode < shown ? mode : 0);
    return true;
}

void GS_View_DataGraph::mouseDrag(vec2*, std::uint32_t) {}
void GS_View_DataGraph::mouseUp(vec2*, std::uint32_t) {}

bool GS_View_DataGraph::handleMenuCommand(vec2* where, std::int32_t menuValue, std::int32_t index, GS_MenuItem* item)
{
    if (index == 0) return true;
    if (menuValue == 0 && chooseGraphMode(*this, viewMan, item, kFirstModeCommand, "DataGraph", sharedGraphMode()))
        return true;
    return GS_FontControl::handleMenuCommand(where, menuValue, index, item);
}

// Any command of this control is consumed, even when its argument is not a mode. For example, an
// argument of 52 gives m = 2, so glow is chosen, stored as the preference and repainted.
bool GS_View_DataGraph::chooseGraphMode(GS_ViewControl& graph, GS_ViewMan* viewMan, GS_MenuItem* item,
                                        std::int32_t firstCommand, const char* group, std::int32_t& mode)
{
    if (item == nullptr || item->id.command() != kOwnCommand) return false;
    const std::int32_t m = item->id.argument() - firstCommand;
    if (m >= 0 && m < kModeCount) {
        mode = m;
        if (viewMan != nullptr) viewMan->setPreference(group, "Graph Mode", kModeNames[m].c_str(), 1, 1, true);
        graph.invalidate();
    }
    return true;
}

bool GS_View_DataGraph::buildEditMenu(vec2* where, bool withHeader)
{
    if (viewMan == nullptr) return false;
    if (withHeader) beginEditMenu(where);
    GS_FontControl::buildEditMenu(where, false);
    // With a header, the result is whether the menu returned a nonzero choice. Without one, the
    // base class items were only added, and the result is true.
    return withHeader ? viewMan->runMenu(0, 0) != 0 : true;
}

void GS_View_DataGraph::mouseWheel(std::int32_t steps, std::uint32_t)
{
    const GS_parameter* record = ports[kWheelPort].ParamInfo;
    GS_View_Interface* editor = editorInterfaceOf(viewMan);
    if (record == nullptr || editor == nullptr) return;
    const float now = editor->getParameterValue(record->ParamID, false);
    // Each event moves the value by exactly one in the wheel's direction, whatever the step count.
    float next = now + (steps > 0 ? 1.0f : -1.0f);
    // Taking the smaller and larger of the two ends allows ranges whose minimum is above their
    // maximum.
    next = std::clamp(next, std::min(record->minValue, record->maxValue), std::max(record->minValue, record->maxValue));
    changeParameterValue(kWheelPort, &next);
}

// --- modulation sources ---------------------------------------------------------------------------

GS_parameter* GS_View_DataGraph::getModSourceSelectParameter(std::int32_t kind, const char*,
                                                             const GS_parameter* source)
{
    // For kind 0, the answer is the parameter of the first connected scope-source port. For a
    // complex source with the flag bit set, it is the source itself.
    if (kind == 0)
        for (std::int32_t p = kFirstScopeSourcePort; p < kWheelPort; ++p)
            if (ports[p].ParamInfo != nullptr) return ports[p].ParamInfo;
    if (kind == k_complex && source != nullptr && (source->flags & GS_ParamFlags::sourceKindLowBit) != 0)
        return const_cast<GS_parameter*>(source);
    return nullptr;
}

void GS_View_DataGraph::assignModSource(std::int32_t kind, const char* sourceName, const GS_parameter* source)
{
    GS_View_Interface* editor = editorInterfaceOf(viewMan);
    if (kind == 0 && editor != nullptr) {
        GS_STD::printf("GS_View_DataGraph figure out assigning %s", sourceName != nullptr ? sourceName : "");
        std::int32_t index = -1;
        // A source ID below the modulator count is taken directly as the modulator index.
        // Otherwise the name is looked up in the list of 32-byte names.
        if (source != nullptr && source->ParamID < editor->getNumModulators()) index = source->ParamID;
        if (index < 0 && sourceName != nullptr)
            if (const char* list = editor->getModulatorList())
                for (std::int32_t r = 0; r < editor->getNumModulators() && index < 0; ++r)
                    if (sameText(list + static_cast<std::ptrdiff_t>(r) * 32, sourceName)) index = r;
        assignScopeSource(index);
    } else if (kind == k_complex && source != nullptr && (source->flags & GS_ParamFlags::sourceKindLowBit) != 0 &&
               scopeSourceTexts != nullptr && editor != nullptr) {
        const GS_parameterModuleInfo* module = editor->getModuleInfo(source->moduleID);
        char text[72];
        // The lookup key is the module's short ID and the parameter's short name, joined by a
        // colon, as the value-text entries spell them.
        GS_STD::sprintf(text, "%s:%s", module != nullptr ? module->shortID : "", source->shortName);
        // The table is a run of 32-byte entries ending at one whose first byte is zero, and the
        // first match is assigned.
        for (std::int32_t i = 0; scopeSourceTexts[static_cast<std::ptrdiff_t>(i) * 32] != '\0'; ++i) {
            const char* entry = scopeSourceTexts + static_cast<std::ptrdiff_t>(i) * 32;
            if (!sameText(entry, text)) continue;
            // Entries need not be terminated within 32 bytes, so the entry is copied into a
            // 33-byte buffer before printing.
            char shown[33] = {};
            std::memcpy(shown, entry, 32);
            GS_STD::printf("Entry %d - %s", i, shown);
            assignScopeSource(i);
            break;
        }
    }
    // The base class sees every assignment, whether or not a scope source was set here.
    GS_FontControl::assignModSource(kind, sourceName, source);
}

// A port holding 0 counts as free, so the first connected free port receives the index. When none
// is free, ports are overwritten in turn. For example, with all four busy and the turn at 2, port
// 10 is used and the turn moves to 3.
void GS_View_DataGraph::assignScopeSource(std::int32_t index)
{
    // A negative index means no source was found, and nothing changes.
    if (index < 0) return;
    float value = static_cast<float>(index);
    for (std::int32_t p = kFirstScopeSourcePort; p < kWheelPort; ++p) {
        if (ports[p].ParamInfo == nullptr || getValue(p) != 0) continue;
        GS_STD::printf("v %f", static_cast<double>(getValue(p)));
        changeParameterValue(p, &value);
        scopeSourceTurn = 0;
        return;
    }
    for (std::int32_t k = 0; k < 4; ++k) {
        const std::int32_t p = kFirstScopeSourcePort + scopeSourceTurn;
        // The turn advances even past unconnected ports, so the rotation stays fixed at four
        // positions.
        scopeSourceTurn = (scopeSourceTurn + 1) % 4;
        if (ports[p].ParamInfo == nullptr) continue;
        changeParameterValue(p, &value);
        return;
    }
}

// --- timer ------------------------------------------------------------------------------------------

bool GS_View_DataGraph::meterChanged()
{
    bool changed = false;
    for (std::int32_t port : {kMeterOnPort, kMeterOffPort}) {
        const GS_parameter* record = ports[port].ParamInfo;
        const void* value = blockOf(port);
        if (record == nullptr || value == nullptr) continue;
        const float v = readFloat(value);
        const float span = record->maxValue - record->minValue;
        // Normalises the meter to 0 .. 1 over its parameter's range. A zero span gives 0, and a
        // NaN or infinite result gives 0.
        float n = span == 0 ? 0.0f : (v - record->minValue) / span;
        n = std::isfinite(n) ? std::clamp(n, 0.0f, 1.0f) : 0.0f;
        float& stored = port == kMeterOnPort ? meterOn : meterOff;
        // Changes of 0.00001 or less are ignored, so a steady meter does not cause repaints.
        if (std::fabs(stored - n) > 0.00001f) {
            stored = n;
            changed = true;
        }
    }
    return changed;
}

// Each tick either renders the image or only repaints, paced by redrawCountdown. With a DoUpdate
// port, a change of its value starts a run of standby renders; once the run ends, ticks repaint
// only when a meter moved.
void GS_View_DataGraph::timer()
{
    if (!isVisible(true)) return;
    const bool asked = meterChanged();
    const bool image = isImageMode();
    const std::int32_t mode = sharedGraphMode();
    auto finish = [&] {
        // While the countdown is still above 1, a tick only repaints when a meter moved. When it
        // reaches 1, the image is rendered and the standby run is marked finished.
        if (redrawCountdown-- > 1) {
            if (asked) invalidate();
            return;
        }
        // Eco rearms the countdown at 2, so it renders every other tick; the other modes render
        // every tick.
        redrawCountdown = mode == kEco ? 2 : 1;
        if (image) renderGraphImage(true);
        standbyArmed = false;
        invalidate();
    };
    if (ports[kDoUpdatePort].ParamInfo != nullptr) {
        const void* value = blockOf(kDoUpdatePort);
        const float v = value != nullptr ? readFloat(value) : lastDoUpdateValue;
        // Comparing bits means any change in the raw value counts, including between 0 and -0.
        // Missing data also restarts the run.
        if (std::memcmp(&v, &lastDoUpdateValue, sizeof v) != 0 || noData)
            standbyRemaining = mode > kEco ? redrawsBeforeStandby : 1;
        lastDoUpdateValue = v;
        if (standbyRemaining > 0) {
            if (image) renderGraphImage(true);
            standbyArmed = true;
            --standbyRemaining;
            finish();
            return;
        }
        // After the run, ticks continue through finish until its countdown expires. That pass
        // renders once more and disarms the run.
        if (standbyArmed) {
            finish();
            return;
        }
        if (asked) invalidate();
        return;
    }
    // Without a DoUpdate port, missing data forces a render on every tick.
    if (redrawCountdown-- >= 2 && !noData) {
        if (asked) invalidate();
        return;
    }
    redrawCountdown = mode == kEco ? 2 : 1;
    if (image) renderGraphImage(true);
    invalidate();
}

// --- sources ----------------------------------------------------------------------------------------

namespace {

// fastDecibels, where the spectrum's columns can inline it.
float decibelsOf(float a)
{
    // Amplitudes below 0.00001, and NaN, read as -120 dB.
    if (!(a >= 0.00001f)) return -120.0f;
    const auto bits = std::bit_cast<std::uint32_t>(a);
    const auto e = static_cast<std::int32_t>((bits >> 23) & 0xFF);
    const float m = std::bit_cast<float>((bits & 0x807FFFFFu) | (127u << 23));
    // e - 128 plus the same quadratic as fastLog2 estimates log2 of a, exact at powers of two; the
    // result is that estimate scaled by a fixed factor.
    return 6.0377364f * (static_cast<float>(e - 128) + ((-1.0f / 3.0f) * m + 2.0f) * m - 2.0f / 3.0f);
}

}  // namespace

float GS_View_DataGraph::fastDecibels(float a) { return decibelsOf(a); }

void GS_View_DataGraph::boundsChanged()
{
    GS_FontControl::boundsChanged();
    // Setting noData makes the next timer tick render at once.
    noData = true;
    const float h = bounds.height;
    float y = h;
    // Entry n holds h - n·h/255. An oscilloscope byte of 0 lands at the bottom, and each step up
    // raises it by h/255.
    for (float& entry : yTable) {
        entry = y;
        y -= h / 255.0f;
    }
    // The image is made again at the new size by the next render.
    delete graphImage;
    // The pointer is cleared so that renderGraphImage creates the image again.
    graphImage = nullptr;
    invalidate();
}

float GS_View_DataGraph::valueY(float v) const
{
    // Maps a value of 1 to the top row and 0 to the bottom, through pixel centres. When drawing
    // straight into the view, bounds.y is added. For example, a height of 101 and v = 0.5 give
    // 50.5.
    return (1 - v) * (bounds.height - 1) + (directRead ? bounds.y : 0.0f) + 0.5f;
}

void GS_View_DataGraph::readGraphData()
{
    // The sources are tried in the order oscilloscope, spectrum, value block, points. In this
    // function sourceState only moves forward, past sources whose port has no parameter.
    if (sourceState == kScopeSource) {
        if (ports[kScopePort].ParamInfo != nullptr) return readOscilloscope();
        sourceState = kSpectrumSource;
    }
    if (sourceState == kSpectrumSource) {
        if (ports[kSpectrumPort].ParamInfo != nullptr) return readSpectrum();
        sourceState = kValueSource;
    }
    if (sourceState == kValueSource) {
        if (ports[kValuePort].ParamInfo != nullptr) return readValueBlock();
        sourceState = kPointsSource;
    }
    if (ports[kPointsPort].ParamInfo != nullptr) readPoints();
}

void GS_View_DataGraph::readOscilloscope()
{
    const auto* block = static_cast<const unsigned char*>(blockOf(kScopePort));
    if (block == nullptr) return;
    // When drawing straight into the view, points use view coordinates; otherwise they use the
    // image's own origin.
    const float x0 = directRead ? bounds.x : 0.0f, y0 = directRead ? bounds.y : 0.0f;
    // Starts 2 pixels in and spaces the points so that the one at index 511 lands 2 pixels from
    // the right edge.
    const float step = (bounds.width - 4) / 511.0f;
    float x = x0 + 2;
    for (std::int32_t i = 0; i < kScopeBytes; ++i) {
        points[static_cast<std::size_t>(i)] = {x, y0 + yTable[block[i]]};
        x += step;
    }
    traces[0].pointCount = kScopeBytes;
    traces[0].firstPoint = 0;
    traces[0].levelY = -1;
    drawStyle = kLineStyle;
}

void GS_View_DataGraph::readSpectrum()
{
    const auto* block = static_cast<const unsigned char*>(blockOf(kSpectrumPort));
    float rate = 44100, size = 2048;
    bool fallback = block == nullptr;
    if (block == nullptr) {
        spectrumLog.log("Spectrum = NULL");
    } else {
        spectrumLog.end();
        // The block holds the transform size at byte 0, the sample rate at byte 4, and real and
        // imaginary parts from bytes 8 and 4104.
        const auto n = readAt<std::int32_t>(block, 0);
        const auto r = readAt<float>(block, 4);
        if (!(r > 10000 && r < 300000)) {
            if (spectrumRateReads()++ % kSpectrumLogEvery == 0)
                GS_STD::printf("sample rate %d in spectrum out of bounds. Set to 44k1 default.",
                               std::isfinite(r) ? static_cast<int>(std::clamp(r, -2.0e9f, 2.0e9f)) : 0);
            fallback = true;
        } else if (n < 2 || n > 2048) {
            // Bins of other transform sizes would lie beyond the block's 1024.
            fallback = true;
        } else {
            rate = r;
            size = static_cast<float>(n);
            // The upper frequency limit is lowered to half the sample rate and stays lowered.
            if (highFrequency > 0.5f * rate) highFrequency = 0.5f * rate;
        }
    }
    // A missing or malformed block draws a flat line at the level of power 0.5, using 44.1 kHz and
    // size 2048.
    if (fallback) {
        power.fill(0.5f);
        rate = 44100;
        size = 2048;
    } else {
        for (std::int32_t k = 1; k < kSpectrumColumns; ++k) {
            // Both parts are divided by 2048, whatever transform size the block reports.
            const float re = readAt<float>(block, 8 + 4 * static_cast<std::size_t>(k)) / 2048;
            const float im = readAt<float>(block, 4104 + 4 * static_cast<std::size_t>(k)) / 2048;
            power[static_cast<std::size_t>(k)] = re * re + im * im;
        }
        // Bin 0 stands for bin 1's real part alone.
        const float re1 = readAt<float>(block, 12) / 2048;
        power[0] = re1 * re1;
    }
    const float w = bounds.width, h = bounds.height;
    const float binHz = rate / size;
    const float startBin = lowFrequency / binHz, endBin = highFrequency / binHz;
    // A start bin that is negative, NaN, above 500 or beyond the end bin leaves the trace as the
    // caller reset it: empty.
    if (!(startBin >= 0) || startBin > 500 || startBin > endBin) {
        GS_STD::printf("startBin %f, endBin %f", static_cast<double>(startBin), static_cast<double>(endBin));
        return;
    }
    const std::int32_t columns = w >= 1 ? std::min(static_cast<std::int32_t>(w), kSpectrumColumns) : 0;
    // The ratio spaces the columns geometrically, so after w columns F has grown from startBin to
    // endBin. For example, bins 1 to 1024 over 100 columns give a ratio of about 1.0718.
    const float ratio = w >= 1 ? std::pow(endBin / startBin, 1.0f / w) : 1.0f;

    // Places one label every 23 pixels, each at the middle of its step. The kLabelEnd entry after
    // the last one ends the label walk, so labels must have room for kMaxLabels + 1 entries.
    labelCount = std::clamp(static_cast<std::int32_t>(w / 23), 0, kMaxLabels);
    if (labelCount > 0) {
        const float step = w / static_cast<float>(labelCount);
        for (std::int32_t i = 0; i < labelCount; ++i)
            labels[static_cast<std::size_t>(i)] = {static_cast<std::int32_t>(std::floor((i + 0.5f) * step + 0.5f)), 0};
    }
    labels[static_cast<std::size_t>(labelCount)] = {kLabelEnd, 0};

    auto level = [&](std::int32_t bin) {
        // Converts a bin's power to dB, clamping the bin into range so the neighbours of edge bins
        // can be read.
        return decibelsOf(std::sqrt(power[static_cast<std::size_t>(std::clamp(bin, 0, kSpectrumColumns - 1))]));
    };
    std::int32_t nextLabel = 0;
    std::int32_t fetched = -2;
    float R = 0, Q0 = 0, Q1 = 0, S = 0;
    bool wholeBins = false;
    float F = startBin;
    for (std::int32_t x = 0; x < columns; ++x) {
        const float next = F * ratio;
        const std::int32_t labelX = labels[static_cast<std::size_t>(nextLabel)].x;
        float db;
        // While a column covers less than one bin, the level is interpolated. Once a column spans
        // a bin or more, wholeBins stays set and every later column takes the peak of its bins,
        // since the spacing only grows.
        if (!wholeBins && next - F < 1) {
            const std::int32_t i = static_cast<std::int32_t>(std::floor(F));
            // The four neighbouring bins are fetched only when F enters a new bin.
            if (i != fetched) {
                fetched = i;
                Q0 = level(i);
                R = F < 1 ? Q0 : level(i - 1);
                Q1 = level(i + 1);
                S = level(std::min(i, kSpectrumColumns - 3) + 2);
            }
            const float t = F - static_cast<float>(i);
            // A cubic in t through bins i-1 .. i+2. At t = 0 it gives Q0 and at t = 1 it gives Q1,
            // so neighbouring columns join.
            const float X = (Q1 - R) / 2, W = (S - Q0) / 2 + 2 * (Q0 - Q1) + X, Y = (Q0 - Q1) + X + W;
            db = ((W * t - Y) * t + X) * t + Q0;
            // In this branch a label takes its frequency only when the column matches its x
            // exactly. The peak branch below also catches columns past it.
            if (x == labelX) labels[static_cast<std::size_t>(nextLabel++)].hz = binHz * F;
        } else {
            wholeBins = true;
            const std::int32_t first = std::clamp(static_cast<std::int32_t>(std::floor(F)), 0, kSpectrumColumns - 1);
            const std::int32_t last =
                std::clamp(static_cast<std::int32_t>(std::floor(next)) - 1, first, kSpectrumColumns - 1);
            float most = power[static_cast<std::size_t>(first)];
            // Takes the loudest bin from F up to the bin just before next, so narrow peaks survive
            // the reduction.
            for (std::int32_t b = first + 1; b <= last; ++b) most = std::max(most, power[static_cast<std::size_t>(b)]);
            db = decibelsOf(std::sqrt(most));
            if (x >= labelX) labels[static_cast<std::size_t>(nextLabel++)].hz = binHz * next;
        }
        spectrumDB[static_cast<std::size_t>(x)] = db;
        F = next;
    }

    const float x0 = directRead ? bounds.x : 0.0f, y0 = directRead ? bounds.y : 0.0f;
    const float scale = (h - 9) / rangeDB;
    // For example, minDB -24, rangeDB 48 and h = 109 give a scale of 100/48 and an offset of 41,
    // so +24 dB maps to -9 and -24 dB to 91.
    const float offset = (minDB + rangeDB) * scale - 9;
    auto y = [&](float db) { return y0 + offset - db * scale; };
    if (columns > 0) {
        // The first column's point is stored twice, which is why the count is columns + 1.
        points[0] = points[1] = {x0, y(spectrumDB[0])};
        for (std::int32_t k = 1; k < columns; ++k)
            points[static_cast<std::size_t>(k + 1)] = {x0 + static_cast<float>(k), y(spectrumDB[static_cast<std::size_t>(k)])};
    }
    traces[0].pointCount = columns > 0 ? columns + 1 : 1;
    traces[0].firstPoint = 0;
    traces[0].levelY = -1;
    drawStyle = kLineStyle;
}

std::int32_t GS_View_DataGraph::buildPolyline(const unsigned char* values, std::int32_t count, std::int32_t at)
{
    const float x0 = (directRead ? bounds.x : 0.0f) + 0.5f;
    const float dx = count > 1 ? (bounds.width - 1) / static_cast<float>(count - 1) : 0.0f;
    // Leaves at least one slot at the end of points for the trace's separator; when there is no
    // room, nothing is written and 0 is returned.
    const std::int32_t room = std::min(count, kPointCapacity - 1 - at);
    float x = x0;
    for (std::int32_t i = 0; i < room; ++i) {
        points[static_cast<std::size_t>(at + i)] = {x, valueY(readAt<float>(values, 4 * static_cast<std::size_t>(i)))};
        x += dx;
    }
    return std::max(room, 0);
}

std::int32_t GS_View_DataGraph::buildAveragedBand(const unsigned char* values, std::int32_t count, std::int32_t at)
{
    const float w = bounds.width;
    if (w <= 1 || count <= 0) return 0;
    // A column is at least xResolution wide, or 0.1 when that is not positive, and never narrower
    // than (w - 1) / 2000.
    const float cw = std::max((w - 1) / 2000.0f, xResolution > 0 ? xResolution : 0.1f);
    // The window is the number of samples one column covers, multiplied by averageFactor. For
    // example, 4000 samples, w = 201, column width 0.1 and factor 7 give 14.
    const float windowF = static_cast<float>(count) * cw / (w - 1) * averageFactor;
    const std::int32_t window = std::isfinite(windowF) ? std::clamp(static_cast<std::int32_t>(windowF), 1, count) : 1;
    std::int32_t columns = static_cast<std::int32_t>((w - 1) / cw);
    // The band needs two points per column, and one slot stays free for the separator.
    columns = std::min(columns, (kPointCapacity - 1 - at) / 2);
    if (columns <= 0) return 0;
    // The step is chosen so that the last column's window ends at the final sample.
    const float sampleStep = static_cast<float>(count - window) / static_cast<float>(columns);
    auto v = [&](std::int32_t i) { return readAt<float>(values, 4 * static_cast<std::size_t>(std::clamp(i, 0, count - 1))); };
    const float x0 = (directRead ? bounds.x : 0.0f) + 0.5f;
    float lo = v(0), hi = v(0);
    float position = 0;
    for (std::int32_t c = 0; c < columns; ++c) {
        const std::int32_t s = static_cast<std::int32_t>(position);
        position += sampleStep;
        float top, bottom;
        if (window >= 2) {
            float l = v(s), u = v(s);
            for (std::int32_t k = 1; k < window; ++k) {
                l = std::min(l, v(s + k));
                u = std::max(u, v(s + k));
            }
            // Each column's range is widened to include the previous column's, so neighbouring
            // columns overlap and leave no gaps.
            top = std::max(u, hi);
            bottom = std::min(l, lo);
            lo = l;
            hi = u;
        } else {
            const float sample = v(s);
            top = std::max(sample, hi);
            bottom = std::min(sample, lo);
            lo = hi = sample;
        }
        const float x = x0 + static_cast<float>(c) * cw;
        points[static_cast<std::size_t>(at + c)] = {x - polyXoff, valueY(top) - polyYoff};
        // The upper edge runs forward from at and the lower edge backward from at + 2·columns - 1,
        // so the points form one closed outline.
        points[static_cast<std::size_t>(at + 2 * columns - 1 - c)] = {x + polyXoff, valueY(bottom) + polyYoff};
    }
    return 2 * columns;
}

std::int32_t GS_View_DataGraph::buildMinMaxBand(const unsigned char* values, std::int32_t count, std::int32_t at)
{
    const float w = bounds.width, h = bounds.height;
    // The values are read as pairs of floats, a low and a high value, 8 bytes per pair.
    const std::int32_t pairs = count / 2;
    if (w <= 1 || pairs < 2 || h <= 1) return 0;
    // density is pairs per pixel, capped at 3. A column is 1/density pixels wide, so a long block
    // merges up to three columns into each pixel.
    const float density = std::min(static_cast<float>(pairs) / (w - 1), 3.0f);
    const float cw = 1 / density;
    const float dx = (w - 1) / static_cast<float>(pairs - 1);
    // The column count is limited by the width, by the room left in points for two edges, and by
    // the size of lowerScratch.
    std::int32_t limit = static_cast<std::int32_t>(std::trunc(w - 1) * density);
    limit = std::min(limit, std::min((kPointCapacity - 1 - at) / 2, static_cast<std::int32_t>(lowerScratch.size())));
    const float t = lineWidthNormal, unit = 1 / (h - 1);
    const bool five = polygonLine == 3;
    // Offsets in value units, where unit is one pixel of height. Each covers one column of the
    // current and previous columns, and together they thicken the outline by about
    // lineWidthNormal. polygonLine 3 uses five columns; otherwise four are used.
    const float o2[] = {0.5f * t * unit, t * unit, t * unit, 0.5f * t * unit};
    const float o3[] = {0.3f * unit, 0.75f * t * unit, t * unit, 0.75f * t * unit, 0.3f * unit};
    const float* o = five ? o3 : o2;
    const std::int32_t depth = five ? 4 : 3;  // history entries before the current column
    // The history starts empty, with highs at -100 and lows at +100, so it widens nothing until
    // real columns fill it.
    float histLo[5] = {100, 100, 100, 100, 100}, histHi[5] = {-100, -100, -100, -100, -100};
    auto a = [&](std::int32_t k) { return readAt<float>(values, 8 * static_cast<std::size_t>(k)); };
    auto b = [&](std::int32_t k) { return readAt<float>(values, 8 * static_cast<std::size_t>(k) + 4); };
    float acc = 0, x = (directRead ? bounds.x : 0.0f) + 0.5f, lo = 100, hi = -100;
    std::int32_t columns = 0;
    // The extra pass at k == pairs flushes the last column.
    for (std::int32_t k = 0; k <= pairs; ++k) {
        acc += dx;
        if (acc < cw && k < pairs) {
            lo = std::min(lo, a(k));
            hi = std::max(hi, b(k));
        }
        if (acc >= cw && columns < limit) {
            // Pairs wider apart than a column leave a column without any: it shows the pair
            // at hand instead of the empty range's +-100.
            if (lo > hi) {
                lo = a(std::min(k, pairs - 1));
                hi = b(std::min(k, pairs - 1));
            }
            // The current column takes offset o[depth]; the loop below adds the older columns'
            // ranges with their own offsets.
            float top = hi + o[depth], bottom = lo - o[depth];
            for (std::int32_t i = 0; i < depth; ++i) {
                top = std::max(top, histHi[i] + o[i]);
                bottom = std::min(bottom, histLo[i] - o[i]);
            }
            points[static_cast<std::size_t>(at + columns)] = {x, valueY(top)};
            lowerScratch[static_cast<std::size_t>(columns)] = {x, valueY(bottom)};
            ++columns;
            for (std::int32_t i = 0; i + 1 < depth; ++i) {
                histLo[i] = histLo[i + 1];
                histHi[i] = histHi[i + 1];
            }
            histLo[depth - 1] = lo;
            histHi[depth - 1] = hi;
            acc -= cw;
            x += cw;
            // The pair that closed this column seeds the next column's range.
            if (k < pairs) {
                lo = a(k);
                hi = b(k);
            }
        }
    }
    // The lower edge is appended reversed after the upper edge, closing the band's outline.
    for (std::int32_t c = 0; c < columns; ++c)
        points[static_cast<std::size_t>(at + 2 * columns - 1 - c)] = lowerScratch[static_cast<std::size_t>(c)];
    return 2 * columns;
}

void GS_View_DataGraph::readValueBlock()
{
    const auto* block = static_cast<const unsigned char*>(blockOf(kValuePort));
    const GS_parameter* record = ports[kValuePort].ParamInfo;
    const float bytes = record != nullptr ? record->maxValue : 0;
    // A block without a parameter, or smaller than its header, counts as no data.
    if (block == nullptr || !(bytes >= static_cast<float>(kValueHeaderBytes))) {
        noData = true;
        return;
    }
    noData = false;
    // The header holds the trace count at byte 0, the values per trace at byte 4, 32-byte names
    // from byte 16 and level lines from byte 144. Trace j's values start at 4·j·L after the
    // header.
    const std::int32_t T = std::clamp(readAt<std::int32_t>(block, 0), 0, kMaxTraces);
    std::int32_t L = readAt<std::int32_t>(block, 4);
    // Only the values that lie inside the block are read.
    if (T > 0) {
        // The length is limited so that all T traces of L floats fit in the parameter's maximum
        // bytes. For example, 4000 value bytes and two traces allow 500 values each.
        const double room = (std::min(static_cast<double>(bytes), 2.0e9) - kValueHeaderBytes) / (4.0 * T);
        L = static_cast<std::int32_t>(std::min(static_cast<double>(L), std::floor(room)));
    }
    traceCount = T;
    // polygonLine 1 to 3 selects a filled band; 0 and any other value selects a line.
    if (polygonLine == 0 || polygonLine > 3 || polygonLine < 0) {
        drawStyle = kLineStyle;
        const std::int64_t length = std::max(L, 0);
        // In line style the meters mark a selection as fractions of the length. For example,
        // meterOff 0.25 on 1000 values starts the selection at 250.
        selectionStart = static_cast<std::int32_t>(std::clamp(meterOff, 0.0f, 1.0f) * static_cast<float>(length));
        selectionEnd = static_cast<std::int32_t>(std::clamp(meterOn, 0.0f, 1.0f) * static_cast<float>(length));
    } else {
        drawStyle = kBandStyle;
    }
    std::int32_t n = 0;
    for (std::int32_t j = 0; j < T; ++j) {
        Trace& trace = traces[static_cast<std::size_t>(j)];
        trace.firstPoint = n;
        trace.pointCount = 0;
        std::memcpy(trace.name, block + 16 + 32 * static_cast<std::size_t>(j), 31);
        trace.name[31] = '\0';
        const float levelLine = readAt<float>(block, 144 + 4 * static_cast<std::size_t>(j));
        // A negative level value means the trace has no level line, stored as -1.
        trace.levelY = levelLine >= 0 ? valueY(levelLine) : -1.0f;
        const unsigned char* values = block + kValueHeaderBytes + 4 * static_cast<std::size_t>(j) * static_cast<std::size_t>(std::max(L, 0));
        // A trace whose first value is the separator is drawn as empty.
        if (L > 0 && readAt<float>(values, 0) != kSeparator) {
            switch (polygonLine) {
            case 1: trace.pointCount = buildAveragedBand(values, L, n); break;
            case 2:
            case 3: trace.pointCount = buildMinMaxBand(values, L, n); break;
            default: trace.pointCount = buildPolyline(values, L, n); break;
            }
        }
        // The list keeps room for each separator.
        const std::int32_t at = std::min(n + trace.pointCount, kPointCapacity - 1);
        points[static_cast<std::size_t>(at)] = {kSeparator, kSeparator};
        // Keeping n at most kPointCapacity - 1 keeps every later write within points, even when
        // the traces fill it.
        n = std::min(at + 1, kPointCapacity - 1);
    }
}

void GS_View_DataGraph::readPoints()
{
    const auto* block = static_cast<const unsigned char*>(blockOf(kPointsPort));
    const GS_parameter* record = ports[kPointsPort].ParamInfo;
    if (block == nullptr || record == nullptr) return;
    // Half the maximum in pairs, but never beyond the maximum's bytes: the editor holds and
    // copies complex values by that many bytes.
    const float fit = std::min(0.5f * record->maxValue, record->maxValue / 8);
    const std::int32_t pairs = fit > 0 ? static_cast<std::int32_t>(std::min(fit, 1.0e9f)) : 0;
    const float w = bounds.width, h = bounds.height;
    std::int32_t count = 0;
    for (std::int32_t i = 0; i < pairs && count < kPointCapacity; ++i) {
        const float x = readAt<float>(block, 8 * static_cast<std::size_t>(i));
        const float y = readAt<float>(block, 8 * static_cast<std::size_t>(i) + 4);
        // Pairs outside -100 .. 100, or containing NaN, are skipped.
        if (!(x > -100 && x < 100 && y > -100 && y < 100)) continue;
        // Maps -100 .. 100 onto the full width and height; (0, 0) lands at the centre.
        points[static_cast<std::size_t>(count++)] = {x * w / 200 + w / 2, y * h / 200 + h / 2};
    }
    traces[0].pointCount = count;
    traces[0].firstPoint = 0;
    traces[0].levelY = -1;
    drawStyle = kPointStyle;
}

// --- the graph image --------------------------------------------------------------------------------

namespace {

// decayPixel, where the image's decay can inline it.
void decayed(std::uint8_t* p, std::int32_t mode)
{
    // Pixels are R, G, B, A bytes. Glow and fire rebuild red, blue and alpha from the old alpha
    // and scale green by itself. For example, glow turns alpha 255 into red and alpha 224 and blue
    // 28. Wind scales the old red and clears blue. Other modes leave the pixel unchanged.
    const std::uint32_t g = p[1], a = p[3];
    switch (mode) {
    case GS_View_DataGraph::kGlow:
        p[0] = static_cast<std::uint8_t>(225 * a / 256);
        p[1] = static_cast<std::uint8_t>(160 * g / 256);
        p[2] = static_cast<std::uint8_t>(225 * a / 2048);
        p[3] = static_cast<std::uint8_t>(225 * a / 256);
        break;
    case GS_View_DataGraph::kFire:
        p[0] = static_cast<std::uint8_t>(230 * a / 256);
        p[1] = static_cast<std::uint8_t>(180 * g / 256);
        p[2] = static_cast<std::uint8_t>(230 * a / 2048);
        p[3] = static_cast<std::uint8_t>(230 * a / 256);
        break;
    case GS_View_DataGraph::kWind:
        p[0] = static_cast<std::uint8_t>(230 * std::uint32_t{p[0]} / 256);
        p[1] = static_cast<std::uint8_t>(200 * g / 256);
        p[2] = 0;
        p[3] = static_cast<std::uint8_t>(230 * a / 256);
        break;
    default: break;
    }
}

}  // namespace

void GS_View_DataGraph::decayPixel(std::uint8_t* p, std::int32_t mode) { decayed(p, mode); }

void GS_View_DataGraph::decayImage()
{
    std::uint8_t* pixels = graphImage->getBuffer();
    const std::int32_t width = graphImage->getPixelWidth(), height = graphImage->getPixelHeight();
    const std::int32_t row = graphImage->getPixelRowLength() * 4;
    if (pixels == nullptr || width <= 0 || height <= 0) return;
    const std::int32_t mode = sharedGraphMode();
    auto at = [&](std::int32_t x, std::int32_t y) {
        return pixels + static_cast<std::ptrdiff_t>(y) * row + static_cast<std::ptrdiff_t>(x) * 4;
    };
    // Wind shifts the image 2 pixels right and 2 pixels up while decaying it. Columns are walked
    // from the right, so each source column is read before it is overwritten.
    if (mode == kWind) {
        for (std::int32_t x = width - 2; x >= 2; --x)
            for (std::int32_t y = 0; y <= height - 3; ++y) {
                std::memcpy(at(x, y), at(x - 2, y + 2), 4);
                decayed(at(x, y), mode);
            }
        // Clears the left columns and bottom row that the shift leaves without a source.
        for (std::int32_t y = 0; y <= height - 3 && width > 1; ++y) std::memset(at(1, y), 0, 4);
        std::memset(at(0, height - 1), 0, static_cast<std::size_t>(width) * 4);
        for (std::int32_t y = 0; y < height; ++y) std::memset(at(0, y), 0, 4);
        graphImage->blurOnePoleRamped(0.4f, 0.4f, 0.4f, 0.4f, 0.4f, 0.4f, 0.4f, 0.4f);
        return;
    }
    // A transparent black pixel decays to itself, and most of a trace's image is one: they are
    // passed over four at a time.
    for (std::int32_t y = 0; y < height; ++y) {
        std::uint8_t* line = at(0, y);
        std::int32_t x = 0;
        for (; x + 4 <= width; x += 4) {
            std::uint64_t words[2];
            std::memcpy(words, line + x * 4, 16);
            // Skips groups of four pixels whose 16 bytes are all zero; the remaining pixels of a
            // row are decayed one by one.
            if ((words[0] | words[1]) == 0) continue;
            for (std::int32_t i = x; i < x + 4; ++i) decayed(line + i * 4, mode);
        }
        for (; x < width; ++x) decayed(line + x * 4, mode);
    }
    if (mode == kGlow) graphImage->blurOnePoleRamped(0.2f, 0.2f, 0.8f, 0.8f, 0.2f, 0.2f, 0.1f, 0.1f);
    else graphImage->blurOnePoleRamped(0.1f, 0.1f, 0.2f, 0.2f, 0.2f, 0.2f, 0.8f, 0.8f);
}

void GS_View_DataGraph::drawPointsIntoImage()
{
    std::uint8_t* pixels = graphImage->getBuffer();
    const std::int32_t width = graphImage->getPixelWidth(), height = graphImage->getPixelHeight();
    const std::int32_t row = graphImage->getPixelRowLength() * 4;
    if (pixels == nullptr) return;
    const std::uint8_t green[4] = {0x64, 0xFF, 0x64, 0xFF};  // 0xFF64FF64 as R, G, B, A
    static_assert(kOscilloscopeGreen == 0xFF64FF64u);
    // Each point of trace 0 sets one opaque green pixel. Points outside the image, or NaN, are
    // skipped.
    for (std::int32_t i = 0; i < traces[0].pointCount; ++i) {
        const vec2 p = points[static_cast<std::size_t>(i)];
        if (!(p.x >= 0 && p.y >= 0 && p.x < static_cast<float>(width) && p.y < static_cast<float>(height))) continue;
        const auto x = static_cast<std::int32_t>(p.x), y = static_cast<std::int32_t>(p.y);
        std::memcpy(pixels + static_cast<std::ptrdiff_t>(y) * row + static_cast<std::ptrdiff_t>(x) * 4, green, 4);
    }
}

void GS_View_DataGraph::applyAlphaMask()
{
    GS_Graphic* mask = graphics[1];
    if (mask == nullptr || viewMan == nullptr) return;
    const std::int32_t pw = graphImage->getPixelWidth(), ph = graphImage->getPixelHeight();
    // The mask image is rebuilt when there is none yet, when the graphic changed or when the image
    // size changed.
    if (alphaMaskImage == nullptr || mask != alphaMaskGraphic || alphaMaskImage->getPixelWidth() != pw ||
        alphaMaskImage->getPixelHeight() != ph) {
        delete alphaMaskImage;
        GS_STD::printf("setting up alphaMask");
        const GS_Rect whole{0, 0, static_cast<float>(pw), static_cast<float>(ph)};
        alphaMaskImage = viewMan->createContext(&whole);
        alphaMaskGraphic = mask;
        // When the mask image cannot be created, it stays null, so the next call tries again.
        if (alphaMaskImage == nullptr) return;
        mask->drawSimple(alphaMaskImage, whole, 1.0f);
    }
    if (alphaMaskImage != nullptr) graphImage->compositeContext(alphaMaskImage, false, 1.0f);
}

void GS_View_DataGraph::renderGraphImage(bool enabled)
{
    if (!enabled) return;
    // Clears every trace before reading, so a source that writes nothing leaves all traces empty.
    for (Trace& t : traces) t.pointCount = t.firstPoint = 0;
    // The readers work in image coordinates here.
    directRead = false;
    readGraphData();
    // With nothing to draw, the image is left as it was and the next timer tick renders again.
    if (std::none_of(traces.begin(), traces.end(), [](const Trace& t) { return t.pointCount > 0; })) {
        noData = true;
        return;
    }
    noData = false;
    const float w = bounds.width, h = bounds.height;
    if (graphImage == nullptr && viewMan != nullptr) {
        const float s = viewMan->getGUIScale();
        // The image is created at the GUI scale, so its pixels match the screen.
        const GS_Rect rect{bounds.x, bounds.y, w * s, h * s};
        graphImage = viewMan->createContext(&rect);
        if (graphImage == nullptr) {
            imageLog.log("GS_View_DataGraph %s: no graph image", getName());
            return;
        }
        imageLog.end();
        graphImage->setScale(s);
        graphImage->clear();
    }
    if (graphImage == nullptr) return;
    ++renderCount;
    graphImage->setClipRect({0, 0, w, h});
    // Re-read on every render, so a mode chosen in another graph reaches this one.
    readGraphModePreference();
    const std::int32_t mode = sharedGraphMode();
    // Eco and fast clear the image each time. Other modes keep it and fade it: a scope graph
    // through decayImage, any other through alpha and blur.
    if (mode <= kFast) {
        graphImage->clear();
    } else if (ports[kScopePort].ParamInfo != nullptr) {
        decayImage();
    } else {
        graphImage->multiplyAlpha(0.75f);
        graphImage->blurOnePoleAxes(0.5f, 0.5f, 0.5f, 0.5f);
    }
    graphImage->setOrigin(0, 0);
    if (colours[kValue] != nullptr) graphImage->setColour(colours[kValue]);
    if (drawStyle == kLineStyle) strokeTraces(graphImage);
    else if (drawStyle == kBandStyle) fillTraces(graphImage);
    else drawPointsIntoImage();
    applyAlphaMask();
}

// --- drawing ----------------------------------------------------------------------------------------

void GS_View_DataGraph::strokeSelection(GS_Context* c)
{
    // Draws trace 0 in up to three runs: before the selection in Value2 at width 1, the selection
    // in Value at lineWidthGraph, and after it in Value2. Each run starts on the previous run's
    // last point so the runs join. strokeTraces calls this only when a Value2 colour exists.
    const std::int32_t n = traces[0].pointCount;
    vec2* p = points.data() + traces[0].firstPoint;
    std::int32_t s = std::max(selectionStart, 0), e = std::max(selectionEnd, 0);
    s = std::min(s, e);
    // The end is kept at the last point, and the start is kept no later than the end.
    if (e >= n) e = n - 1;
    selectionStart = s;
    selectionEnd = e;
    // An empty selection resets both ends to 0. The whole trace is then drawn in Value2 by the
    // tail step below.
    if (s >= e) {
        selectionStart = selectionEnd = 0;
    } else if (s > 0) {
        c->setColour(colours[kValue2]);
        c->strokePath(p, s + 1, false, 1);
        if (std::min(e, n) > s) {
            if (colours[kValue] != nullptr) c->setColour(colours[kValue]);
            c->strokePath(p + s, std::min(e, n) - s, false, lineWidthGraph);
        }
    } else {
        if (colours[kValue] != nullptr) c->setColour(colours[kValue]);
        c->strokePath(p, e, false, lineWidthGraph);
    }
    if (selectionEnd < n - 2) {
        c->setColour(colours[kValue2]);
        if (selectionEnd > 0) c->strokePath(p + selectionEnd - 1, n - selectionEnd + 1, false, 1);
        else c->strokePath(p, n, false, lineWidthGraph);
    }
}

void GS_View_DataGraph::strokeTraces(GS_Context* c)
{
    if (c == nullptr) return;
    // With a Value2 colour and a meter-on port, only trace 0 is drawn, split by the selection.
    if (colours[kValue2] != nullptr && ports[kMeterOnPort].ParamInfo != nullptr) {
        if (traces[0].pointCount > 0) strokeSelection(c);
        return;
    }
    // noData stays set unless some trace has at least two points.
    noData = true;
    const bool direct = c != graphImage;
    const float left = direct ? bounds.x : 0.0f;
    const std::int32_t count = std::clamp(traceCount, 1, kMaxTraces);
    // Traces are drawn from last to first, so trace 0 lies on top.
    for (std::int32_t j = count - 1; j >= 0; --j) {
        const Trace& t = traces[static_cast<std::size_t>(j)];
        if (GS_Colour* colour = colours[kTraceColours[j]]) c->setColour(colour);
        if (t.pointCount < 2) continue;
        noData = false;
        if (t.levelY >= 0) {
            vec2 line[] = {{left, t.levelY}, {left + bounds.width, t.levelY}};
            c->strokePath(line, 2, false, 0.5f);
        }
        c->strokePath(points.data() + t.firstPoint, t.pointCount, false, lineWidthGraph);
    }
}

void GS_View_DataGraph::buildClipOutline()
{
    clipOutline.clear();
    if (hexagonClip > 0) {
        // A positive hexagonClip replaces the rectangle with a ribbon outline.
        buildRibbonPath(clipOutline, bounds, hexagonClip);
        return;
    }
    const float x = bounds.x, y = bounds.y, w = bounds.width, h = bounds.height;
    // The bounds rectangle, listed from the bottom left; clipToConvex accepts either winding.
    clipOutline.insert(clipOutline.end(), {{x, y + h}, {x + w, y + h}, {x + w, y}, {x, y}});
}

void GS_View_DataGraph::fillTraces(GS_Context* c)
{
    if (c == nullptr) return;
    noData = true;
    const bool direct = c != graphImage;
    const std::int32_t count = std::clamp(traceCount, 1, kMaxTraces);
    if (direct) buildClipOutline();
    for (std::int32_t j = count - 1; j >= 0; --j) {
        const Trace& t = traces[static_cast<std::size_t>(j)];
        if (GS_Colour* colour = colours[kTraceColours[j]]) c->setColour(colour);
        if (t.pointCount < 2) continue;
        noData = false;
        // Drawing into the image needs no clipping: the band is simplified by optimizePath and
        // filled as is.
        if (!direct) {
            if (t.levelY >= 0) {
                vec2 line[] = {{0, t.levelY}, {bounds.width, t.levelY}};
                c->strokePath(line, 2, false, 0.5f);
            }
            const std::int32_t kept = optimizePath(points.data() + t.firstPoint, t.pointCount, 0.3f, 0.005f);
            c->fillPath(points.data() + t.firstPoint, kept, nullptr);
            continue;
        }
        // The level line is shortened to the clip outline. At each crossing, whichever end is
        // nearer in x moves to it.
        if (t.levelY >= 0 && clipOutline.size() >= 2) {
            vec2 a{bounds.x, t.levelY}, b{bounds.x + bounds.width, t.levelY};
            const vec2 from = a, to = b;
            for (std::size_t e = 0; e < clipOutline.size(); ++e) {
                const vec2 c0 = clipOutline[(e + clipOutline.size() - 1) % clipOutline.size()];
                const vec2 c1 = clipOutline[e];
                float u = 0;
                if (!crossing(from, to, c0, c1, u)) continue;
                const vec2 at{from.x + u * (to.x - from.x), from.y + u * (to.y - from.y)};
                if (std::fabs(at.x - a.x) <= std::fabs(at.x - b.x)) a = at;
                else b = at;
            }
            vec2 line[] = {a, b};
            c->strokePath(line, 2, false, 0.5f);
        }
        polygon.clear();
        // Collects the trace's points up to its separator, the same point list readValueBlock
        // writes.
        for (std::int32_t i = t.firstPoint; i < kPointCapacity; ++i) {
            const vec2 p = points[static_cast<std::size_t>(i)];
            if (p.x == kSeparator && p.y == kSeparator) break;
            polygon.push_back(p);
        }
        if (!polygon.empty()) polygon.push_back(polygon.front());
        std::int32_t kept = 0;
        if (polygon.size() >= 2) {
            // Eco simplifies with a tolerance of 0.5, other modes with 0.2, and the polygon keeps
            // kept + 1 points.
            simplifyPath(polygon, 0, static_cast<std::int32_t>(polygon.size()) - 1, kept,
                         sharedGraphMode() == kEco ? 0.5f : 0.2f);
            polygon.resize(static_cast<std::size_t>(std::min<std::int32_t>(kept + 1, static_cast<std::int32_t>(polygon.size()))));
        }
        if (polygon.size() < 2) {
            clipLog.log("Path to small to clip");
            continue;
        }
        if (clipOutline.size() < 2) {
            clipLog.log("Path to small to be clipping path");
            continue;
        }
        // The polygon is clipped to the outline, and the result replaces clipped in place, reusing
        // its capacity.
        clipToConvex(polygon, clipOutline, clipped, clipScratch);
        if (!clipped.empty()) c->fillPolylines(clipped);
    }
}

void GS_View_DataGraph::drawScaleAndNames(GS_Context* c)
{
    if (c == nullptr) return;
    const float x = bounds.x, y = bounds.y, w = bounds.width, h = bounds.height, f = size;
    const float half = std::trunc(f / 2);
    // The frequency labels and dB scale appear only with a spectrum port and a Marks colour.
    if (colours[kMarks] != nullptr && ports[kSpectrumPort].ParamInfo != nullptr) {
        c->setFontSize(f);
        char text[24];
        for (std::int32_t i = 0; i < labelCount; ++i) {
            const LabelColumn& label = labels[static_cast<std::size_t>(i)];
            c->setColour(colours[kMarks]);
            const float F = label.hz;
            if (F > 0 && F < 1000) {
                GS_STD::sprintf(text, "%d", static_cast<int>(F));
            } else if (F >= 1000 && F < 20000) {
                const int k = static_cast<int>(F / 1000);
                // Gives the tenths digit. For example, 2470 Hz gives k = 2 and d = 4, shown as
                // 2.4k. Frequencies of 20 kHz and above, or not above 0, get no label.
                const int d = static_cast<int>(10 * F - 10000.0f * static_cast<float>(k)) / 1000;
                GS_STD::sprintf(text, "%d.%dk", k, d);
            } else {
                continue;
            }
            const float tw = c->getTextWidth(text);
            const float cx = x + static_cast<float>(label.x);
            c->setColour(colours[kMarks]);
            c->drawText(text, {cx - tw / 2, y + h - half - f + 2, tw, f}, 0, 0);
            if (colours[kGrid] != nullptr) c->setColour(colours[kGrid]);
            // The grid line runs from the top down to the label row, at a pixel centre, and is
            // drawn only when there is room above the labels.
            if (y + h - half - f > y) {
                const float tx = std::floor(cx + 0.5f) + 0.5f;
                c->drawLine({tx, y}, {tx, y + h - half - f}, 1);
            }
        }
        char texts[9][16];
        // Nine steps from +range/2 down by range/8. For example, a range of 48 gives +24, 18, 12
        // and so on down to -24, though only the first eight are written.
        float v = rangeDB / 2, tw = 1;
        for (std::int32_t k = 0; k < 9; ++k) {
            if (k > 0) v -= rangeDB / 8;
            GS_STD::sprintf(texts[k], v > 0 ? "+%d" : "%d", static_cast<int>(std::clamp(v, -1.0e6f, 1.0e6f)));
            tw = std::max(tw, c->getTextWidth(texts[k]));
        }
        const float step = std::trunc((h - half) / 9);
        float bottom = 0;
        for (std::int32_t k = 0; k < 9; ++k) {
            const float rowY = std::trunc(y) + static_cast<float>(k) * step;
            if (colours[kGrid] != nullptr) c->setColour(colours[kGrid]);
            if (k < 8) {
                const float ly = rowY + std::trunc(0.75f * f);
                c->drawLine({x + 2, ly}, {x + w - 2, ly}, 1);
            }
            c->setColour(colours[kMarks]);
            // A row whose text would overlap the previous row's text is skipped.
            if (rowY <= bottom) continue;
            bottom = std::trunc(rowY + f);
            if (k < 8) c->drawText(texts[k], {std::trunc(x + w) - tw - 2, rowY, tw, f}, 2, 0);
        }
    }
    if (ports[kValuePort].ParamInfo != nullptr) {
        // In image mode the level lines were computed from the image's origin, so bounds.y is
        // added here.
        const float shift = isImageMode() ? y : 0.0f;
        for (std::int32_t j = std::clamp(traceCount, 1, kMaxTraces) - 1; j >= 0; --j) {
            const Trace& t = traces[static_cast<std::size_t>(j)];
            if (GS_Colour* colour = colours[kTraceColours[j]]) c->setColour(colour);
            if (t.pointCount < 2 || t.name[0] == '\0') continue;
            c->setFontSize(f);
            c->drawText(t.name, {x + 20, t.levelY - 16 + shift, w - 40, 12}, labelPosition, 0);
        }
    }
}

void GS_View_DataGraph::draw(GS_Context* c)
{
    if (c == nullptr) return;
    c->setFont(font);
    c->setFontSize(size);
    const bool image = isImageMode();
    // In image mode the border is drawn into the image at its own origin; otherwise it is drawn
    // straight into the view.
    GS_Context* target = graphImage != nullptr && image ? graphImage : c;
    const GS_Rect rect = target == c ? bounds : GS_Rect{0, 0, bounds.width, bounds.height};
    if (colours[kBackground] != nullptr) {
        c->setColour(colours[kBackground]);
        c->fillRect(bounds);
    }
    if (GS_Graphic* background = graphics[0]) background->drawSimple(c, bounds, 1.0f);
    if (colours[kBorder] != nullptr) {
        target->setColour(colours[kBorder]);
        target->strokeRect({rect.x + 0.5f, rect.y + 0.5f, rect.width - 1, rect.height - 1}, 1);
    }
    // When drawing directly, the data is read afresh in view coordinates on every draw, and the
    // flag is then restored for image renders.
    if (!image) {
        for (Trace& t : traces) t.pointCount = t.firstPoint = 0;
        directRead = true;
        readGraphData();
        directRead = false;
    }
    drawScaleAndNames(c);
    if (!image) {
        if (drawStyle == kLineStyle) {
            // Line traces are clipped to the bounds, and the state is restored afterwards so later
            // drawing is not clipped.
            c->saveState();
            c->setClipRect(bounds);
            strokeTraces(c);
            c->restoreState();
        } else if (drawStyle == kBandStyle) {
            fillTraces(c);
        }
    } else if (graphImage != nullptr) {
        graphImage->drawContext(c, bounds, 0);
    }
    // In edit mode with a ribbon clip, the clip outline is rebuilt and outlined so its shape is
    // visible.
    if ((getEditState() & kEditModeBit) != 0 && hexagonClip > 0) {
        GS_STD::printf("if ( editMode & GS_EditMode_enabled && hexagonClip > 0.f )");
        clipOutline.clear();
        const std::int32_t made = buildRibbonPath(clipOutline, bounds, hexagonClip);
        if (made > 0) {
            c->setColourPacked(0xcc00ccaau);
            c->strokePolylines(clipOutline, true, 2);
        }
        GS_STD::printf("numPoints %d", made);
    }
}
