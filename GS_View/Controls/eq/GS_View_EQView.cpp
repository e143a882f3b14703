/*
 * Implements the four-band view and, through the protected constructor taking a Layout, the
 * six-band one; every port index is derived from the layout's band count. Values arrive through
 * setParameterValue into portValues and eqMode, both from the host and from timer, which polls the
 * meter ports. Mouse and menu actions push changes out through changeParameterValue. Each draw
 * rebuilds both 101-point curves from portValues: it lays the points on a baseline and lets
 * addModeShape add each band's shape, chosen by the current mode.
 */
#include "GS_View/Controls/eq/GS_View_EQView.h"

#include "GS_View/Controls/common/GS_PlainBox.h"
#include "GS_View/GS_Colour.h"
#include "GS_View/GS_Context.h"
#include "GS_View/GS_Graphic.h"
#include "GS_View/GS_Menu.h"
#include "GS_View/GS_ViewMan.h"
#include "GS_View/GS_View_Interface.h"
#include "GlimmersetFrame/GS_Parameter.h"
#include "GlimmersetFrame/GS_STD.h"

#include <algorithm>
#include <cmath>

using namespace GS_EQBandShapes;

namespace {

// Thirteen names give a 27-row table: ports 0 .. 12 as named, 13 .. 25 the same names with " M",
// and 26 "EQ Mode".
constexpr auto kFourBandPorts = eqPortTable<4>({"Freq LowShelf", "Freq Mid1", "Freq Mid2", "Freq HiShelf",
                                                "Gain LowShelf", "Gain Mid1", "Gain Mid2", "Gain HiShelf", "S/Q Low",
                                                "Q Mid1", "Q Mid2", "S/Q High", "Output Gain"});

// The slot order must match kEQViewColours, which names each slot for initialize.
enum EQViewColourSlot : std::int32_t { kEQViewBackground, kEQViewBorder, kEQViewValue, kEQViewMeter, kEQViewColourCount };
const FixedString32 kEQViewColours[kEQViewColourCount] = {"Background", "Border", "Value", "Meter"};
// Slot 0 is the background, 1 .. 4 are the band handles and 5 is the output gain handle;
// initialize is told bands + 2 slots.
const FixedString32 kFourBandGraphics[] = {"EQViewBackground", "EQViewHandle1", "EQViewHandle2",
                                           "EQViewHandle3",    "EQViewHandle4", "EQViewGainHandle"};

// Frequencies first, the meters' frequencies after the value ports; every other value 0.
constexpr float kFourBandInitial[26] = {20, 40, 60, 80, 0, 0, 0, 0, 0, 0, 0, 0, 0, 20, 40, 60, 80};

// What "Copy" took, one clipboard per class for the whole process.
float fourBandClipboard[13] = {};

// The public constructor's layout; its clipboard is separate from the six-band layout's.
const GS_View_EQView::Layout kEQViewFourBand{4,
                                       "EQView",
                                       kFourBandPorts.data(),
                                       kFourBandGraphics,
                                       ShapeSet::kFourBand,
                                       kFourBandInitial,
                                       fourBandClipboard,
                                       &GS_View_EQView::create};

// The four-band mode table: the band types of bands 0 .. 3 by mode.
constexpr std::int32_t kEQViewEqualiser[] = {kLowShelf, kPeak, kPeak, kHighShelf};
constexpr std::int32_t kEQViewPeaks[] = {kPeak, kPeak, kPeak, kPeak};
constexpr std::int32_t kEQViewFilters[] = {kLowPass, kBandPass, kBandPass, kHighPass};
constexpr std::int32_t kEQViewBandPasses[] = {kBandPass, kBandPass, kBandPass, kBandPass};
// Only six-band mode 0 reads this table. Other six-band modes reuse the four-entry tables, which
// is why addModeShape refuses bands 4 and 5 there.
constexpr std::int32_t kEQ6ViewEqualiser[] = {kLowShelf, kPeak, kPeak, kPeak, kPeak, kHighShelf};

// Where the gain handle shows an output gain: beyond +-24 it rests at +-28.
float eqViewGainHandleOffset(float v)
{
    // For example, v = 10 gives 20 px and v = 24 gives 48 px, but v = 24.5 gives 56 px, so an
    // out-of-range gain shows as a jump past the normal ±48 px.
    if (v > 24) return 56;
    if (v < -24) return -56;
    return 2 * v;
}

}  // namespace

GS_View_EQView::GS_View_EQView(GS_ViewMan* owner, const GS_Rect& rect) : GS_View_EQView(owner, rect, kEQViewFourBand) {}

GS_View_EQView::GS_View_EQView(GS_ViewMan* owner, const GS_Rect& rect, const Layout& chosen)
    : GS_ViewControl(owner, rect), layout(&chosen)
{
    setLabelName(layout->typeName);
    factory = layout->factory;
    // initialize gets modePort() + 1 ports (27 or 39), the four colours and bands + 2 graphics.
    // That port count must equal the size of the table eqPortTable built for the same band count.
    initialize(0, modePort() + 1, layout->ports, 0, nullptr, kEQViewColourCount, kEQViewColours, layout->bands + 2,
               layout->graphics, true);
    // Copies 6B + 2 initial values, covering every port except the mode; eqMode starts at 0 from
    // its member initialiser.
    std::copy_n(layout->initialValues, valueCount(), portValues.begin());
}

GS_ViewControl* GS_View_EQView::create(GS_ViewMan* owner, GS_Rect* rect)
{
    return new GS_View_EQView(owner, rect != nullptr ? *rect : GS_Rect{});
}

const char* GS_View_EQView::getTypeName() { return layout->typeName; }

// --- shapes -----------------------------------------------------------------------------------

void GS_View_EQView::addPeakShape(vec2* p, std::int32_t n, float f, float g, float q)
{
    // Each wrapper passes the layout's set at unit scale together with this view's log, so only
    // the four-band set can report refused points through pointsOutOfBounds.
    GS_EQBandShapes::addPeakShape({layout->shapeSet, 1, 1, &pointsOutOfBounds}, p, n, f, g, q);
}
void GS_View_EQView::addLowShelfShape(vec2* p, std::int32_t n, float f, float g, float q)
{
    GS_EQBandShapes::addLowShelfShape({layout->shapeSet, 1, 1, &pointsOutOfBounds}, p, n, f, g, q);
}
void GS_View_EQView::addHighShelfShape(vec2* p, std::int32_t n, float f, float g, float q)
{
    GS_EQBandShapes::addHighShelfShape({layout->shapeSet, 1, 1, &pointsOutOfBounds}, p, n, f, g, q);
}
void GS_View_EQView::addLowPassShape(vec2* p, std::int32_t n, float f, float g, float q)
{
    GS_EQBandShapes::addLowPassShape({layout->shapeSet, 1, 1, &pointsOutOfBounds}, p, n, f, g, q);
}
void GS_View_EQView::addHighPassShape(vec2* p, std::int32_t n, float f, float g, float q)
{
    GS_EQBandShapes::addHighPassShape({layout->shapeSet, 1, 1, &pointsOutOfBounds}, p, n, f, g, q);
}
void GS_View_EQView::addBandPassShape(vec2* p, std::int32_t n, float f, float g, float q)
{
    GS_EQBandShapes::addBandPassShape({layout->shapeSet, 1, 1, &pointsOutOfBounds}, p, n, f, g, q);
}

bool GS_View_EQView::addModeShape(vec2* points, std::int32_t band, float f, float g, float q, bool meter)
{
    // The four-band equaliser table stays in force for modes outside 1 .. 4: that is 0 on the
    // four-band view, negative modes, and 5 and up.
    const std::int32_t* types = kEQViewEqualiser;
    bool withOutputGain = false;
    if (layout->bands == 6 && eqMode == 0) {
        types = kEQ6ViewEqualiser;
    } else {
        // Outside mode 0 the six-band view lays out bands 0 .. 3 like the four-band view.
        if (band >= 4) return false;
        switch (eqMode) {
        case 1: types = kEQViewPeaks; break;
        case 2: types = kEQViewFilters; withOutputGain = true; break;
        case 3:
        case 4: types = kEQViewBandPasses; withOutputGain = true; break;
        default: break;
        }
    }
    // For a meter curve in modes 2 .. 4 the passed gain is replaced by 2 px per unit of the band's
    // meter gain plus the meter output gain; for example, 3 and 2 give 10 px. drawCurve shifts the
    // meter baseline only in modes up to 1, so in these modes the output gain enters through the
    // shape instead.
    if (meter && withOutputGain) g = 2 * (value(meterPort(gainPort(band))) + value(meterPort(outputGainPort())));
    const std::int32_t n = kPointCount;
    switch (types[band]) {
    case kPeak: addPeakShape(points, n, f, g, q); break;
    case kLowShelf: addLowShelfShape(points, n, f, g, q); break;
    case kHighShelf: addHighShelfShape(points, n, f, g, q); break;
    case kLowPass: addLowPassShape(points, n, f, g, q); break;
    case kHighPass: addHighPassShape(points, n, f, g, q); break;
    case kBandPass: addBandPassShape(points, n, f, g, q); break;
    default: return false;
    }
    return true;
}

// --- values -----------------------------------------------------------------------------------

void* GS_View_EQView::getParameterValuePointer(std::int32_t i)
{
    // The meter and mode ports have no pointer, so Copy and other readers see only band and output
    // gain values.
    if (i < 0 || i > outputGainPort()) return nullptr;
    return &portValues[static_cast<std::size_t>(i)];
}

void GS_View_EQView::setParameterValue(std::int32_t i, const void* value)
{
    if (value == nullptr || i < 0 || i > modePort()) return;
    const float v = readFloat(value);
    // A non-finite value is logged through valueRefusals and leaves every stored value and the
    // base class untouched.
    if (!std::isfinite(v)) {
        valueRefusals.log("%s::setParameterValue %d: value is not a number", layout->typeName, i);
        return;
    }
    // The mode is kept outside portValues, whose 6 * kMaxBands + 2 = 38 slots end just below the
    // six-band mode port 38. Rounding and clamping to ±1e6 keep the int conversion in range; for
    // example, 2.6 becomes 3.
    if (i == modePort())
        eqMode = static_cast<std::int32_t>(std::clamp(std::round(v), -1.0e6f, 1.0e6f));
    else
        portValues[static_cast<std::size_t>(i)] = v;
    // The base class sees the value only after the view's own copy has changed.
    GS_ViewControl::setParameterValue(i, value);
}

void GS_View_EQView::timer()
{
    // Without a view manager or an editor interface, the meter values stay as they were.
    GS_View_Interface* editor = viewMan != nullptr ? viewMan->getEditorInterface() : nullptr;
    if (editor == nullptr) return;
    // Covers only the meter ports, 3B + 1 .. 6B + 1 (13 .. 25 for four bands), and skips those
    // without a parameter record. Each value read passes through setParameterValue, so the same
    // non-finite check applies.
    for (std::int32_t port = meterPort(0); port < modePort(); ++port) {
        const GS_parameter* record = ports[port].ParamInfo;
        if (record == nullptr) continue;
        if (const void* current = editor->getParameterValuePointer(record->ParamID)) setParameterValue(port, current);
    }
}

// --- mouse ------------------------------------------------------------------------------------

bool GS_View_EQView::hitsGraphic(std::int32_t slot, const vec2& point, float left, float top) const
{
    GS_Graphic* graphic = graphics[slot];
    if (graphic == nullptr) return false;
    const float w = graphic->getWidth();
    const float h = graphic->getHeight();
    // Points on the edges count as hits; a missing graphic is never hit.
    return left <= point.x && point.x <= left + w && top <= point.y && point.y <= top + h;
}

float GS_View_EQView::gainHandleTop(float height) const
{
    // For example, with bounds at y 0 and 200 high, a 20 px handle and output gain 5, the top is
    // 99.5 - 10 - 10 = 79.5.
    return bounds.y + (bounds.height - 1) / 2 - height / 2 - eqViewGainHandleOffset(value(outputGainPort()));
}

bool GS_View_EQView::mouseDown(vec2* where, std::uint32_t modifiers)
{
    if (where == nullptr) return false;
    // Command-click writes each meter value of ports 0 .. 3B into its value port and returns
    // false, so no drag starts.
    if ((modifiers & GS_Modifiers::kCommand) != 0) {
        for (std::int32_t i = 0; i <= outputGainPort(); ++i) send(i, value(meterPort(i)));
        return false;
    }
    // Control chooses the Q drag for a band handle and, on empty space, the context menu.
    rightDrag = (modifiers & GS_Modifiers::kControl) != 0;
    lastY = where->y;
    const std::int32_t bands = layout->bands;
    // Bands are tested in index order, so where handles overlap the lowest band wins. A handle's
    // box sits 2 px per frequency unit right of the margin and 2 px per gain unit above the plot's
    // middle.
    for (std::int32_t b = 0; b < bands; ++b) {
        GS_Graphic* handle = graphics[1 + b];
        if (handle == nullptr) continue;
        const float left = bounds.x + kMargin + 2 * value(b) - handle->getWidth() / 2;
        const float top = bounds.y + kMargin + (bounds.height - 2 * kMargin) / 2 - handle->getHeight() / 2 -
                          2 * value(gainPort(b));
        if (hitsGraphic(1 + b, *where, left, top)) {
            dragHandle = b;
            return true;
        }
    }
    // The output gain handle sits on the right edge; dragHandle == bands marks it for mouseDrag.
    if (GS_Graphic* gain = graphics[1 + bands]) {
        if (hitsGraphic(1 + bands, *where, bounds.x + bounds.width - gain->getWidth(),
                        gainHandleTop(gain->getHeight()))) {
            dragHandle = bands;
            return true;
        }
    }
    dragHandle = -1;
    // A press on empty space still returns true without a drag; only with Control held does it
    // open the menu.
    if (!rightDrag) return true;
    openContextMenu(where, modifiers);
    return true;
}

void GS_View_EQView::mouseDrag(vec2* where, std::uint32_t)
{
    if (where == nullptr || dragHandle < 0) return;
    const float dy = where->y - lastY;
    // The output gain moves 0.5 units per pixel, upward raises it, and it is held within ±36; for
    // example, 10 px up from 0 gives 5. Writing portValues before the send makes the next step
    // start from the new value.
    if (dragHandle == layout->bands) {
        if (dy == 0) return;
        lastY = where->y;
        const std::int32_t out = outputGainPort();
        portValues[static_cast<std::size_t>(out)] = std::clamp(value(out) - 0.5f * dy, -36.0f, 36.0f);
        send(out, value(out));
        return;
    }
    // The Q moves one unit per pixel, upward raises it, and it stays within 0 .. 100. The value is
    // only sent and never stored here.
    if (rightDrag) {
        if (dy == 0) return;
        lastY = where->y;
        const std::int32_t port = qPort(dragHandle);
        send(port, std::clamp(value(port) - dy, 0.0f, 100.0f));
        return;
    }
    // Frequency and gain follow the absolute pointer position, not its movement. A pointer 100 px
    // right of the margin gives 50, and one at the top margin gives +24.
    send(dragHandle, std::clamp((where->x - (bounds.x + kMargin)) * 0.5f, 0.0f, 100.0f));
    send(gainPort(dragHandle), std::clamp(24 - (where->y - (bounds.y + kMargin)) * 0.5f, -24.0f, 24.0f));
}

void GS_View_EQView::mouseUp(vec2* where, std::uint32_t modifiers)
{
    // The release point is applied as a last drag step before the drag ends.
    mouseDrag(where, modifiers);
    dragHandle = -1;
}

void GS_View_EQView::mouseWheel(std::int32_t, std::uint32_t) {}

// --- menus ------------------------------------------------------------------------------------

void GS_View_EQView::clearToDefaults()
{
    // Resets only ports 0 .. 3B, leaving meters and mode alone. Ports without a record, or of
    // another kind, keep their values.
    for (std::int32_t i = 0; i <= outputGainPort(); ++i) {
        const GS_parameter* record = ports[i].ParamInfo;
        const std::int32_t kind = record != nullptr ? kindOf(*record) : -1;
        if (kind == k_int || kind == k_float || kind == k_xy) send(i, record->defaultValue);
    }
}

void GS_View_EQView::openContextMenu(vec2* where, std::uint32_t modifiers)
{
    if (viewMan == nullptr) return;
    const std::int32_t count = outputGainPort() + 1;
    GS_Menu::Menu menu({}, nullptr, viewMan);
    menu.addAction("Copy", [this, count] {
        // Copy reads the view's own values into the layout's clipboard, so four-band and six-band
        // copies never mix.
        for (std::int32_t i = 0; i < count; ++i) layout->clipboard[i] = readFloat(getParameterValuePointer(i));
    });
    menu.addAction("Paste", [this, count] {
        for (std::int32_t i = 0; i < count; ++i) send(i, layout->clipboard[i]);
    });
    menu.items.push_back(std::make_unique<GS_Menu::Separator>());
    menu.addAction("Clear", [this] { clearToDefaults(); });
    // Mode entries appear only when the mode port has a parameter record.
    if (const GS_parameter* mode = ports[modePort()].ParamInfo) {
        menu.items.push_back(std::make_unique<GS_Menu::Separator>());
        auto toMode = [this](std::int32_t m) { return [this, m] { send(modePort(), static_cast<float>(m)); }; };
        // The six-band view offers only mode 0, the one mode with six band types.
        if (layout->bands == 6) {
            menu.addAction("EQ", toMode(0));
        } else {
            static constexpr const char* kModeTitles[] = {"EQ", "Peaks", "Filter LP-BP-BP-HP", "Bandpasses",
                                                          "Panned BPs"};
            // The fifth title is shown only when the parameter's maximum reaches 4; the entry for
            // the current mode is checked.
            const std::int32_t shown = mode->maxValue >= 4 ? 5 : 4;
            for (std::int32_t m = 0; m < shown; ++m)
                menu.addAction(kModeTitles[m], toMode(m))->flags = GS_Menu::checkableFlags(eqMode == m);
        }
    }
    viewMan->openMenuModel(where, static_cast<std::int32_t>(modifiers), menu);
}

bool GS_View_EQView::handleMenuCommand(vec2* where, std::int32_t menuValue, std::int32_t index, GS_MenuItem* item)
{
    // Index 0 and the edit menu's own command are consumed here; every other command goes to the
    // base class.
    if (index == 0) return true;
    if (menuValue == kEditMenuValue && item != nullptr && item->id.command() == kOwnCommand) return true;
    return GS_ViewControl::handleMenuCommand(where, menuValue, index, item);
}

// --- drawing ----------------------------------------------------------------------------------

void GS_View_EQView::drawCurve(GS_Context* context, std::array<vec2, kPointCount>& curve, bool meter)
{
    // Modes up to 1, negative ones included, centre the baseline at (height - 1) / 2; other modes
    // put it 10 px above the bottom.
    const bool centred = eqMode <= 1;
    float baseline = centred ? bounds.y + (bounds.height - 1) / 2 : bounds.y + bounds.height - 10;
    // Only in the centred modes does the meter curve shift by the meter output gain, 2 px per
    // unit, upward for positive values.
    if (meter && centred) baseline -= 2 * value(meterPort(outputGainPort()));
    // 101 points spaced 2 px apart span 200 px from the margin, matching the 0 .. 100 frequency
    // range.
    for (std::int32_t i = 0; i < kPointCount; ++i)
        curve[static_cast<std::size_t>(i)] = {bounds.x + kMargin + 2 * static_cast<float>(i), baseline};
    for (std::int32_t b = 0; b < layout->bands; ++b) {
        const std::int32_t freq = meter ? meterPort(b) : b;
        const std::int32_t gain = meter ? meterPort(gainPort(b)) : gainPort(b);
        const std::int32_t q = meter ? meterPort(qPort(b)) : qPort(b);
        // The meter curve reads the meter ports of the same settings, and gains are doubled into
        // pixels before the shapes add them.
        addModeShape(curve.data(), b, value(freq), 2 * value(gain), value(q), meter);
    }
    for (std::size_t i = 0; i + 1 < curve.size(); ++i) context->drawLine(curve[i], curve[i + 1], 1);
}

void GS_View_EQView::draw(GS_Context* context)
{
    if (context == nullptr) return;
    context->saveState();
    context->setClipRect(bounds);
    // Drawing order is background graphic, box, meter curve, value curve on top, band handles,
    // then the gain handle. A missing colour skips its whole curve.
    if (GS_Graphic* background = graphics[0]) background->drawSimple(context, bounds, 1);
    drawPlainBox(context, bounds, colours[kEQViewBackground], colours[kEQViewBorder]);
    if (GS_Colour* meter = colours[kEQViewMeter]) {
        context->setColour(meter);
        drawCurve(context, meterCurve, true);
    }
    if (GS_Colour* line = colours[kEQViewValue]) {
        context->setColour(line);
        drawCurve(context, valueCurve, false);
    }
    const std::int32_t bands = layout->bands;
    for (std::int32_t b = 0; b < bands; ++b) {
        GS_Graphic* handle = graphics[1 + b];
        if (handle == nullptr) continue;
        const float w = handle->getWidth(), h = handle->getHeight();
        // Each handle is centred 2 px per frequency unit right of the margin and 2 px per gain
        // unit above the middle.
        handle->drawSimple(context,
                           {bounds.x + kMargin - w / 2 + 2 * value(b),
                            bounds.y + (bounds.height - 1) / 2 - h / 2 - 2 * value(gainPort(b)), w, h},
                           1);
    }
    if (GS_Graphic* gain = graphics[1 + bands]) {
        const float w = gain->getWidth(), h = gain->getHeight();
        gain->drawSimple(context, {bounds.x + bounds.width - w, gainHandleTop(h), w, h}, 1);
    }
    context->restoreState();
}
