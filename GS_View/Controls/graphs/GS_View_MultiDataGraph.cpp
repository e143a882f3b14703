/*
 * Implements a graph control that draws traces from a render-data block the engine publishes, into
 * an offscreen image that can keep and fade earlier drawings. The timer decides when to render:
 * when the DoUpdate value is non-zero, or on a fixed cadence. renderGraphImage reads the block
 * through blockOf, checks that a trace record is active, and clears or decays the image by graph
 * mode. It then calls drawTraces, which maps each active record's points through currentAxes and
 * mapTracePoints. draw composes the background layers, the border and the image on screen. One
 * graph mode is shared by every instance, and the image and layers are owned here and rebuilt when
 * the bounds change.
 */
#include "GS_View/Controls/graphs/GS_View_MultiDataGraph.h"

#include "GS_View/Controls/graphs/GS_View_DataGraph.h"
#include "GS_View/GS_Colour.h"
#include "GS_View/GS_Context.h"
#include "GS_View/GS_Graphic.h"
#include "GS_View/GS_Menu.h"
#include "GS_View/GS_ViewMan.h"
#include "GS_View/GS_View_Interface.h"
#include "GlimmersetFrame/GS_Parameter.h"
#include "GlimmersetFrame/GS_STD.h"
#include "GlimmersetFrame/GS_Preferences.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

constexpr GS_ViewControl_PortDescriptor kMultiGraphPorts[] = {
    {0, "RenderData", 1, GS_PortKinds::kComplex},
    {1, "RenderConfig", 1, GS_PortKinds::kComplex},
    {2, "DoUpdate", 1, GS_PortKinds::kMeter},
    {3, "Blur", 1, GS_PortKinds::kFloat},
};
// Trace records pick their colours from this table by slot number, and the Blur colour's channels
// become the decay factors in decayImage.
const FixedString32 kMultiGraphColours[] = {"Graph Colour 0", "Graph Colour 1", "Graph Colour 2", "Graph Colour 3",
                                            "Graph Colour 4", "Graph Colour 5", "Graph Colour 6", "Graph Colour 7",
                                            "Graph Colour 8", "Graph Colour 9", "Background",     "Border",
                                            "Marks",          "Grid",           "Blur"};
const FixedString32 kMultiGraphGraphics[] = {"DataGraphBackground", "DataGraphAlphaMask"};
// Mode menu items carry command numbers 50 plus the mode index.
constexpr std::int32_t kMultiFirstModeCommand = 50;
// This floor is added to every log argument and replaces a zero bound, so zero maps to a finite
// position.
constexpr double kMultiLogFloor = 1e-13;
const FixedString32* const kMultiModes = GS_View_DataGraph::kModeNames;

// One mode serves every MultiDataGraph in the process. It starts at kFast, and renderGraphImage
// overwrites it from the preference.
std::int32_t& sharedMultiGraphMode()
{
    static std::int32_t mode = GS_View_DataGraph::kFast;
    return mode;
}

template <class T>
T mtReadAt(const unsigned char* block, std::int64_t offset)
{
    // memcpy lets the block be read at any offset, whatever its alignment.
    T value{};
    std::memcpy(&value, block + offset, sizeof value);
    return value;
}

// Whether [offset, offset + bytes) lies inside a block of `size` bytes.
bool mtInside(std::int64_t offset, std::int64_t bytes, std::int64_t size)
{
    // The test is written as bytes <= size - offset so no sum can overflow: size 100, offset 90
    // and 20 bytes gives false.
    return offset >= 0 && bytes >= 0 && offset <= size && bytes <= size - offset;
}

// The normalised position of v between lo and hi on a linear or logarithmic axis, in double
// precision and rounded to float; NaN for an empty linear span.
float mtNormalised(float v, float lo, float hi, bool logarithmic)
{
    // Linear: lo 0, hi 10 and v 2.5 give 0.25. Logarithmic: lo 10, hi 1000 and v 100 give (2 - 1)
    // / 2 = 0.5. A zero bound becomes 1e-13, a zero span scales by 1e13, and a negative v yields
    // NaN, which the caller drops.
    if (!logarithmic) {
        const double span = static_cast<double>(hi) - static_cast<double>(lo);
        if (span == 0) return std::nanf("");
        return static_cast<float>((static_cast<double>(v) - lo) / span);
    }
    const float low = lo == 0 || hi == 0 ? static_cast<float>(kMultiLogFloor) : lo;
    const float logLow = std::log10(low), logHigh = std::log10(hi);
    const double span = static_cast<double>(logHigh) - logLow;
    const double scale = span == 0 ? 1e13 : 1 / span;
    return static_cast<float>((std::log10(static_cast<double>(v) + kMultiLogFloor) - logLow) * scale);
}

}  // namespace

GS_View_MultiDataGraph::GS_View_MultiDataGraph(GS_ViewMan* owner, const GS_Rect& rect) : GS_FontControl(owner, rect)
{
    setLabelName("MultiDataGraph");
    factory = &GS_View_MultiDataGraph::create;
    initialize(0, kPortCount, kMultiGraphPorts, 0, nullptr, 15, kMultiGraphColours, 2, kMultiGraphGraphics, true);
}

GS_View_MultiDataGraph::~GS_View_MultiDataGraph()
{
    // The four contexts are owned here; alphaMaskGraphic is only compared and is not deleted.
    delete graphImage;
    delete backgroundLayer;
    delete graphicLayer;
    delete alphaMaskImage;
}

GS_ViewControl* GS_View_MultiDataGraph::create(GS_ViewMan* owner, GS_Rect* rect)
{
    return new GS_View_MultiDataGraph(owner, *rect);
}

const char* GS_View_MultiDataGraph::getTypeName() { return "MultiDataGraph"; }

std::int32_t GS_View_MultiDataGraph::getProperties(GS_PropertyDescriptor* table)
{
    if (table == nullptr) return 0;
    // Appends the two line widths that drawTraces strokes with after the base rows, and returns
    // the new row count.
    const std::int32_t n = GS_FontControl::getProperties(table);
    table[n] = propertyRow(GS_PropertyKind::kFloat, "Line Width Normal", nullptr, &lineWidthNormal, 0.5f, 5, 1, 0.1f);
    table[n + 1] = propertyRow(GS_PropertyKind::kFloat, "Line Width Thick", nullptr, &lineWidthThick, 0.5f, 5, 1, 0.1f);
    return n + 2;
}

// --- mode ---------------------------------------------------------------------------------------------

std::int32_t GS_View_MultiDataGraph::getGraphMode() { return sharedMultiGraphMode(); }

const PreferenceRecord& GS_View_MultiDataGraph::graphModePreference(bool withRenderData)
{
    // Lives for the process: the preference store keeps a pointer to it.
    static PreferenceRecord record = GS_View_DataGraph::makeGraphModeRecord("MultiDataGraph");
    // Without a RenderData port only the first three modes are offered, matching the menu in
    // mouseDown.
    record.optionCount = withRenderData ? GS_View_DataGraph::kModeCount : 3;
    return record;
}

void GS_View_MultiDataGraph::getPreferenceRequests(std::vector<const PreferenceRecord*>& list)
{
    list.push_back(&graphModePreference(ports[kRenderDataPort].ParamInfo != nullptr));
}

// Every preference change is reported here, but notifyPreferenceChanged only prints it;
// renderGraphImage rereads the mode from the preferences itself.
bool GS_View_MultiDataGraph::listensToPreference(const char*, const char*) { return true; }

void GS_View_MultiDataGraph::notifyPreferenceChanged(const char* group, const char* key)
{
    GS_STD::printf("notifyPreferenceChanged %s, %s", group != nullptr ? group : "", key != nullptr ? key : "");
}

bool GS_View_MultiDataGraph::mouseDown(vec2* where, std::uint32_t modifiers)
{
    // A click without Control only redraws and is not consumed.
    if ((modifiers & GS_Modifiers::kControl) == 0 || viewMan == nullptr) {
        invalidate();
        return false;
    }
    viewMan->beginMenu(this, where, 0);
    const std::int32_t shown = ports[kRenderDataPort].ParamInfo != nullptr ? GS_View_DataGraph::kModeCount : 3;
    const std::int32_t mode = sharedMultiGraphMode();
    // The list stops early at an empty name. The current mode is checked, and it is also
    // preselected when it is among the shown items.
    for (std::int32_t i = 0; i < shown && !kMultiModes[i].empty(); ++i)
        viewMan->addMenuItem(0, ownCommand(kMultiFirstModeCommand + i), kMultiModes[i].c_str(), nullptr,
                             GS_Menu::checkableFlags(i == mode), nullptr);
    viewMan->runMenu(0, mode < shown ? mode : 0);
    return true;
}

void GS_View_MultiDataGraph::mouseDrag(vec2*, std::uint32_t) {}
void GS_View_MultiDataGraph::mouseUp(vec2*, std::uint32_t) {}
void GS_View_MultiDataGraph::mouseWheel(std::int32_t, std::uint32_t) {}

bool GS_View_MultiDataGraph::handleMenuCommand(vec2* where, std::int32_t menuValue, std::int32_t index,
                                               GS_MenuItem* item)
{
    // Index 0 is reported as handled without any action.
    if (index == 0) return true;
    // Mode choices come back on menu 0 with command base 50, and chooseGraphMode receives the
    // shared mode by reference.
    if (menuValue == 0 && GS_View_DataGraph::chooseGraphMode(*this, viewMan, item, kMultiFirstModeCommand,
                                                             "MultiDataGraph", sharedMultiGraphMode()))
        return true;
    return GS_FontControl::handleMenuCommand(where, menuValue, index, item);
}

bool GS_View_MultiDataGraph::buildEditMenu(vec2* where, bool withHeader)
{
    if (viewMan == nullptr) return false;
    if (withHeader) beginEditMenu(where);
    GS_FontControl::buildEditMenu(where, false);
    return withHeader ? viewMan->runMenu(0, 0) != 0 : true;
}

// --- timer ------------------------------------------------------------------------------------------

void GS_View_MultiDataGraph::timer()
{
    bool asked = false;
    // A redraw is requested when the countdown drops below zero, which resets it to 1. From 1 the
    // ticks see 1, 0, -1, so every third tick asks. The countdown runs even while the control is
    // hidden.
    if (invalidateCountdown-- < 0) {
        invalidateCountdown = 1;
        asked = true;
    }
    if (!isVisible(true)) return;
    // With a DoUpdate port, a non-zero value renders; otherwise only the periodic redraw happens,
    // and the refresh countdown is not used.
    if (const GS_parameter* trigger = ports[kDoUpdatePort].ParamInfo) {
        GS_View_Interface* editor = editorInterfaceOf(viewMan);
        const void* value = editor != nullptr ? editor->getParameterValuePointer(trigger->ParamID) : nullptr;
        if (value != nullptr && readFloat(value) != 0) {
            renderGraphImage();
            invalidate();
        } else if (asked) {
            invalidate();
        }
        return;
    }
    // Without a DoUpdate port the image is rendered every second tick, or every third in eco mode:
    // a countdown of 1 skips one tick and 2 skips two.
    if (refreshCountdown-- > 0) {
        if (asked) invalidate();
        return;
    }
    refreshCountdown = sharedMultiGraphMode() == GS_View_DataGraph::kEco ? 2 : 1;
    renderGraphImage();
    invalidate();
}

// --- rendering --------------------------------------------------------------------------------------

const unsigned char* GS_View_MultiDataGraph::blockOf(std::int32_t port, std::int64_t& bytes)
{
    const GS_parameter* record = ports[port].ParamInfo;
    GS_View_Interface* editor = editorInterfaceOf(viewMan);
    bytes = 0;
    // A record with no positive size yields null and zero bytes. The size is capped at 2e9 before
    // converting to int64.
    if (record == nullptr || editor == nullptr || !(record->maxValue > 0)) return nullptr;
    bytes = static_cast<std::int64_t>(std::min(record->maxValue, 2.0e9f));
    return static_cast<const unsigned char*>(editor->getParameterValuePointer(record->ParamID));
}

GS_View_MultiDataGraph::Axes GS_View_MultiDataGraph::currentAxes()
{
    Axes axes;
    std::int64_t bytes = 0;
    const unsigned char* config = blockOf(kRenderConfigPort, bytes);
    std::int64_t at = 0;
    // The config block must hold kConfigBytes and is read from offset 0. Otherwise the render
    // header is read from offset 32, but only when it is large enough and its byte 56 is set;
    // failing that, the default Axes are returned.
    if (config == nullptr || bytes < kConfigBytes) {
        config = lastRenderData;
        at = 32;
        if (config == nullptr || lastRenderBytes < kHeaderBytes || config[56] == 0) return axes;
    }
    // The layout is the y range, then the x range, then the x and y log flags, with each field 4
    // bytes after the last.
    axes.yMin = mtReadAt<float>(config, at);
    axes.yMax = mtReadAt<float>(config, at + 4);
    axes.xMin = mtReadAt<float>(config, at + 8);
    axes.xMax = mtReadAt<float>(config, at + 12);
    axes.logX = mtReadAt<std::int32_t>(config, at + 16);
    axes.logY = mtReadAt<std::int32_t>(config, at + 20);
    return axes;
}

std::int32_t GS_View_MultiDataGraph::mapTracePoints(std::int64_t record, std::vector<vec2>& out)
{
    const unsigned char* block = lastRenderData;
    if (block == nullptr || !mtInside(record, kRecordBytes, lastRenderBytes)) return 0;
    // Each record's pair offset, at +8, is relative to the record itself; the pair count is the
    // uint32 at +20.
    const std::int64_t pairsAt = record + mtReadAt<std::int64_t>(block, record + 8);
    std::int64_t n = mtReadAt<std::uint32_t>(block, record + 20);
    if (pairsAt < 0 || pairsAt > lastRenderBytes) return 0;
    n = std::min(n, (lastRenderBytes - pairsAt) / 8);  // only the pairs the block holds
    // The vector only grows and is reused across traces, so its size says nothing about n.
    if (static_cast<std::int64_t>(out.size()) < n + 1) out.resize(static_cast<std::size_t>(n + 1));
    // The axes are read again for every trace.
    const Axes axes = currentAxes();
    const float w = bounds.width, h = bounds.height;
    // Points are inset 2 pixels on each side: with height 100, base is 98, so ny 0 lands at 98 and
    // ny 1 at 2.
    const float base = std::trunc(h - 2);
    std::int32_t kept = 0;
    for (std::int64_t i = 0; i < n; ++i) {
        const float x = mtReadAt<float>(block, pairsAt + 8 * i), y = mtReadAt<float>(block, pairsAt + 8 * i + 4);
        const float nx = mtNormalised(x, axes.xMin, axes.xMax, axes.logX != 0);
        const float ny = mtNormalised(y, axes.yMin, axes.yMax, axes.logY != 0);
        const vec2 p{nx * (w - 4) + 2, base - ny * (h - 4)};
        if (!std::isfinite(p.x) || !std::isfinite(p.y)) continue;  // empty spans, logs of negatives
        // Dropped points close up the array, so the return value counts only the kept points.
        out[static_cast<std::size_t>(kept++)] = p;
    }
    return kept;
}

void GS_View_MultiDataGraph::decayPixel(std::uint8_t* p, const float (&f)[4])
{
    // Alpha is scaled by the alpha factor. Each colour channel is scaled by its own factor and
    // capped at the new alpha: (200, 100, 50, 255) with all factors 0.5 becomes (100, 50, 25,
    // 127).
    const float alpha = static_cast<float>(p[3]) * f[3];
    for (int c = 0; c < 3; ++c) p[c] = static_cast<std::uint8_t>(std::clamp(std::min(static_cast<float>(p[c]) * f[c], alpha), 0.0f, 255.0f));
    p[3] = static_cast<std::uint8_t>(std::clamp(alpha, 0.0f, 255.0f));
}

void GS_View_MultiDataGraph::decayImage(std::int32_t mode)
{
    // The colour factors are twice the Blur colour's channels, and the alpha factor is its alpha.
    // Without a Blur colour every factor is 0, so the decay clears the image.
    float f[4] = {0, 0, 0, 0};
    if (const GS_Colour* blur = colours[kBlurColour]) {
        f[0] = 2 * blur->getRed();
        f[1] = 2 * blur->getGreen();
        f[2] = 2 * blur->getBlue();
        f[3] = blur->getAlpha();
    }
    std::uint8_t* pixels = graphImage->getBuffer();
    const std::int32_t width = graphImage->getPixelWidth(), height = graphImage->getPixelHeight();
    // Rows are addressed by the buffer's row length, which can exceed the width; each pixel takes
    // 4 bytes.
    const std::int32_t row = graphImage->getPixelRowLength() * 4;
    if (pixels == nullptr || width <= 0 || height <= 0) return;
    auto at = [&](std::int32_t x, std::int32_t y) {
        return pixels + static_cast<std::ptrdiff_t>(y) * row + static_cast<std::ptrdiff_t>(x) * 4;
    };
    // Wind shifts the picture 2 pixels right and down per render, decaying each moved pixel.
    // Walking backwards from the bottom-right corner reads each source before it is overwritten.
    // Pixels with no source 2 up and 2 left are zeroed, as are the last row and the first column.
    if (mode == GS_View_DataGraph::kWind) {
        for (std::int32_t x = width - 2; x >= 1; --x)
            for (std::int32_t y = height - 3; y >= 0; --y) {
                if (x >= 2 && y >= 2) {
                    std::memcpy(at(x, y), at(x - 2, y - 2), 4);
                    decayPixel(at(x, y), f);
                } else {
                    std::memset(at(x, y), 0, 4);
                }
            }
        std::memset(at(0, height - 1), 0, static_cast<std::size_t>(width) * 4);
        for (std::int32_t y = 0; y < height; ++y) std::memset(at(0, y), 0, 4);
        graphImage->blurOnePoleRamped(0.4f, 0.4f, 0.4f, 0.4f, 0.4f, 0.4f, 0.4f, 0.4f);
        return;
    }
    // The other modes decay every pixel in place, then blur with their own coefficients.
    for (std::int32_t y = 0; y < height; ++y)
        for (std::int32_t x = 0; x < width; ++x) decayPixel(at(x, y), f);
    if (mode == GS_View_DataGraph::kGlow) graphImage->blurOnePoleRamped(0.2f, 0.2f, 0.8f, 0.8f, 0.2f, 0.2f, 0.1f, 0.1f);
    else graphImage->blurOnePoleRamped(0.1f, 0.1f, 0.2f, 0.2f, 0.2f, 0.2f, 0.8f, 0.8f);
}

GS_Context* GS_View_MultiDataGraph::makeLayer(float width, float height)
{
    if (viewMan == nullptr) return nullptr;
    // The layer holds GUI-scale times as many pixels, so scale 2 turns 100 by 50 into 200 by 100.
    // It is given the scale so drawing stays in control units.
    const float s = viewMan->getGUIScale();
    const GS_Rect rect{0, 0, width * s, height * s};
    GS_Context* layer = viewMan->createContext(&rect);
    if (layer != nullptr) layer->setScale(s);
    return layer;
}

void GS_View_MultiDataGraph::applyAlphaMask()
{
    GS_Graphic* mask = graphics[1];
    if (mask == nullptr || viewMan == nullptr) return;
    const std::int32_t pw = graphImage->getPixelWidth(), ph = graphImage->getPixelHeight();
    // The mask image is cached. It is rebuilt when none exists, when the graphic has changed, or
    // when its size no longer equals graphImage's pixel size.
    if (alphaMaskImage == nullptr || mask != alphaMaskGraphic || mask->getWidth() != static_cast<float>(pw) ||
        mask->getHeight() != static_cast<float>(ph)) {
        delete alphaMaskImage;
        const GS_Rect whole{0, 0, static_cast<float>(pw), static_cast<float>(ph)};
        alphaMaskImage = viewMan->createContext(&whole);
        alphaMaskGraphic = mask;
        // A failed creation leaves alphaMaskImage null, so the next call tries again.
        if (alphaMaskImage == nullptr) return;
        mask->drawSimple(alphaMaskImage, whole, 1.0f);
    }
    if (alphaMaskImage != nullptr) graphImage->compositeContext(alphaMaskImage, false, 1.0f);
}

void GS_View_MultiDataGraph::renderGraphImage()
{
    std::int64_t bytes = 0;
    const unsigned char* block = blockOf(kRenderDataPort, bytes);
    // A block smaller than the header is ignored, leaving the previous image and stored pointer as
    // they were.
    if (block == nullptr || bytes < kHeaderBytes) return;
    // The engine's pointer and size are kept for drawTraces, mapTracePoints and currentAxes.
    lastRenderData = block;
    lastRenderBytes = bytes;
    // More records than the block could hold are not looked at.
    const std::int64_t count = std::min<std::int64_t>(mtReadAt<std::uint32_t>(block, 8), bytes / kRecordBytes + 1);
    // In the header, the record count is the uint32 at 8, and the first record's offset and the
    // stride between records are int64s at 16 and 24.
    const std::int64_t first = mtReadAt<std::int64_t>(block, 16), stride = mtReadAt<std::int64_t>(block, 24);
    bool active = false;
    // Scans for a record whose byte 24 is set and stops at the first one. A stride larger than the
    // block in either direction ends the scan, and records outside the block are skipped.
    for (std::int64_t i = 0; i < count && !active && first >= 0 && first <= bytes; ++i) {
        const std::int64_t record = first + i * stride;
        if (stride != 0 && (i > 0 && (stride > bytes || stride < -bytes))) break;
        if (mtInside(record, kRecordBytes, bytes)) active = block[record + 24] != 0;
    }
    if (graphImage == nullptr) {
        graphImage = makeLayer(bounds.width, bounds.height);
        if (graphImage == nullptr) return;
        graphImage->clear();
    }
    ++renderCount;
    // With no active trace, the image is cleared and nothing more is done.
    if (!active) {
        graphImage->clear();
        return;
    }
    graphImage->setClipRect({0, 0, bounds.width, bounds.height});
    // The mode preference is matched by name; an unknown name leaves the shared mode unchanged.
    if (viewMan != nullptr)
        if (const char* text = viewMan->getPreference("MultiDataGraph", "Graph Mode", 1))
            for (std::int32_t i = 0; !kMultiModes[i].empty(); ++i)
                if (std::strcmp(kMultiModes[i].c_str(), text) == 0) sharedMultiGraphMode() = i;
    const std::int32_t mode = sharedMultiGraphMode();
    const bool serialValid = block[60] != 0;
    // unchanged is judged against the serial that drawTraces last recorded, so this test must come
    // before drawTraces runs.
    const bool unchanged = serialValid && lastSerialValid && mtReadAt<std::uint32_t>(block, 64) == lastSerial;
    // A steady block keeps its last drawing in the modes without decay.
    if (mode <= GS_View_DataGraph::kFast) {
        if (!unchanged) graphImage->clear();
    } else {
        // Modes above kFast fade the old image instead of clearing it.
        decayImage(mode);
    }
    graphImage->setOrigin(0, 0);
    drawTraces(graphImage);
    // The mask is applied after the traces, so it covers them as well.
    applyAlphaMask();
}

void GS_View_MultiDataGraph::drawTraces(GS_Context* c)
{
    const unsigned char* block = lastRenderData;
    if (c == nullptr || ports[kRenderDataPort].ParamInfo == nullptr || block == nullptr) return;
    const bool serialValid = block[60] != 0;
    const std::uint32_t serial = mtReadAt<std::uint32_t>(block, 64);
    // A valid serial equal to the last one means the block has not changed, and nothing is drawn.
    // Otherwise the serial is recorded and the target is cleared before drawing.
    if (serialValid && lastSerialValid && serial == lastSerial) return;
    lastSerial = serial;
    lastSerialValid = serialValid;
    c->clear();
    ++traceDraws;
    const std::int64_t bytes = lastRenderBytes;
    const std::int64_t count = std::min<std::int64_t>(mtReadAt<std::uint32_t>(block, 8), bytes / kRecordBytes + 1);
    const std::int64_t first = mtReadAt<std::int64_t>(block, 16), stride = mtReadAt<std::int64_t>(block, 24);
    const float h = bounds.height;
    for (std::int64_t i = 0; i < count && first >= 0 && first <= bytes; ++i) {
        if (i > 0 && (stride > bytes || stride < -bytes)) break;
        const std::int64_t record = first + i * stride;
        if (!mtInside(record, kRecordBytes, bytes) || block[record + 24] == 0) continue;
        // Each active record names a colour slot (the int32 at +28) and a style (the int32 at
        // +32). A record is skipped when it has no kept points, its slot lies outside
        // 0..kBackgroundColour, or the slot has no colour.
        const std::int32_t n = mapTracePoints(record, points);
        const std::int32_t slot = mtReadAt<std::int32_t>(block, record + 28);
        const std::int32_t style = mtReadAt<std::int32_t>(block, record + 32);
        if (n < 1 || slot < 0 || slot > kBackgroundColour || colours[slot] == nullptr) continue;
        c->setColour(colours[slot]);
        vec2* p = points.data();
        // Style 0 draws an open line, 1 a closed one, 2 a filled shape with its outline, 3 a
        // vertical line from just below the bottom to each point, and 4 a horizontal line from the
        // left edge. Any other style draws nothing.
        switch (style) {
        case 0: c->strokePath(p, n, false, lineWidthNormal); break;
        case 1: c->strokePath(p, n, true, lineWidthNormal); break;
        case 2:
            c->fillPath(p, n, nullptr);
            c->strokePath(p, n, false, lineWidthNormal);
            break;
        case 3:
            for (std::int32_t k = 0; k < n; ++k) c->drawLine({p[k].x, h + 2}, p[k], lineWidthNormal);
            break;
        case 4:
            for (std::int32_t k = 0; k < n; ++k) c->drawLine({0, p[k].y}, p[k], lineWidthNormal);
            break;
        default: break;
        }
    }
}

// --- drawing ----------------------------------------------------------------------------------------

void GS_View_MultiDataGraph::drawBackgroundLayer(GS_Context* c)
{
    const float w = bounds.width, h = bounds.height;
    // The background layer is made once at the current size and repainted on every draw: first the
    // colour, then the picture.
    if (backgroundLayer == nullptr) backgroundLayer = makeLayer(w, h);
    if (backgroundLayer == nullptr || c == nullptr) return;
    backgroundLayer->setClipRect({0, 0, w, h});
    backgroundLayer->clear();
    if (colours[kBackgroundColour] != nullptr) {
        backgroundLayer->setColour(colours[kBackgroundColour]);
        backgroundLayer->fillRect({0, 0, w, h});
    }
    if (GS_Graphic* picture = graphics[0]) {
        float blur = 0;
        if (const GS_parameter* record = ports[kBlurPort].ParamInfo)
            if (GS_View_Interface* editor = editorInterfaceOf(viewMan))
                if (const void* value = editor->getParameterValuePointer(record->ParamID)) blur = readFloat(value) * 0.1f;
        const float gw = picture->getWidth(), gh = picture->getHeight();
        // graphicLayer is sized to the picture when first made and then reused; boundsChanged
        // discards it.
        if (graphicLayer == nullptr) graphicLayer = makeLayer(gw, gh);
        if (graphicLayer != nullptr) {
            graphicLayer->setClipRect({0, 0, w, h});
            graphicLayer->clear();
            picture->drawSimple(graphicLayer, {0, 0, gw, gh}, 1.0f);
            if (blur > 0 && std::isfinite(blur)) graphicLayer->gaussBlur(blur);
            graphicLayer->drawContext(backgroundLayer, {0, 0, w, h}, 1);
        }
    }
    backgroundLayer->drawContext(c, bounds, 0);
}

void GS_View_MultiDataGraph::drawExtras(GS_Context*) {}

void GS_View_MultiDataGraph::draw(GS_Context* c)
{
    if (c == nullptr) return;
    c->setFont(font);
    c->setFontSize(size);
    // Rendering on the first draw makes sure the image exists before anything is composed on it.
    if (graphImage == nullptr) renderGraphImage();
    // With an image, the border goes into the image in the image's own coordinates; without one,
    // it goes straight onto c at bounds.
    GS_Context* target = graphImage != nullptr ? graphImage : c;
    const GS_Rect rect = graphImage != nullptr ? GS_Rect{0, 0, bounds.width, bounds.height} : bounds;
    if (colours[kBackgroundColour] != nullptr || graphics[0] != nullptr) {
        if (graphImage != nullptr) {
            drawBackgroundLayer(c);
        } else {
            if (colours[kBackgroundColour] != nullptr) {
                c->setColour(colours[kBackgroundColour]);
                c->fillRect(bounds);
            }
            if (graphics[0] != nullptr) graphics[0]->drawSimple(c, bounds, 1.0f);
        }
    }
    if (colours[kBorderColour] != nullptr) {
        target->setColour(colours[kBorderColour]);
        // The half-pixel inset puts the 1-wide stroke on whole pixels along the edge.
        target->strokeRect({rect.x + 0.5f, rect.y + 0.5f, rect.width - 1, rect.height - 1}, 1);
    }
    // An empty hook, called after the border and before the image is placed.
    drawExtras(c);
    if (graphImage != nullptr) graphImage->drawContext(c, bounds, 0);
}

void GS_View_MultiDataGraph::boundsChanged()
{
    GS_FontControl::boundsChanged();
    const bool rendered = graphImage != nullptr;
    // The layers are made again at the new size.
    delete backgroundLayer;
    backgroundLayer = nullptr;
    delete graphicLayer;
    graphicLayer = nullptr;
    delete graphImage;
    graphImage = nullptr;
    // Forgetting the serial makes the next drawTraces draw even an unchanged block.
    lastSerialValid = false;
    // Only a control that had already rendered renders again right away; otherwise draw creates
    // the image later.
    if (rendered) renderGraphImage();
    invalidate();
}
