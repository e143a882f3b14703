/*
 * Keeps a low and a high value inside a whole range from 0 up to a limit set by the connected
 * client, and maps them onto a track that stops a triangle's height short of each end. When the
 * "Min Value" and "Max Value" ports are bound, the engine's values are read back through getLow
 * and getHigh; otherwise the fields `low` and `high` are used. Every change, whether from a drag,
 * the wheel, a double click or a timer step, ends in the ports, the fields and the other clients,
 * followed by updateZoomAndScroll. mouseDown must run before mouseDrag, because it picks the grab
 * and records the start values the drag is measured from. startAutoSlide arms the timer, and each
 * tick calls autoSlideStep until the range passes its target.
 */
#include "GS_View/Controls/knobs_buttons/GS_View_RangeSlider.h"

#include "GS_View/Controls/common/GS_PlainBox.h"
#include "GS_View/GS_Context.h"
#include "GS_View/GS_Graphic.h"
#include "GS_View/GS_ViewMan.h"
#include "GlimmersetFrame/GS_Parameter.h"
#include "GlimmersetFrame/GS_STD.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

constexpr GS_ViewControl_PortDescriptor kRangePorts[] = {{0, "Min Value", 1, GS_PortKinds::kFloat},
                                                         {0, "Max Value", 1, GS_PortKinds::kFloat},
                                                         {0, "Zoom", 1, GS_PortKinds::kFloat},
                                                         {0, "Scroll", 1, GS_PortKinds::kFloat}};
const FixedString32 kRangeColours[] = {"Background", "Border", "Value", "Bar"};
const FixedString32 kRangeGraphics[] = {"SliderBackground", "SliderMin", "SliderMax"};

constexpr GS_ClientLinkTexts kRangeLinkTexts{
    "RangeSlider", "NULL -> iRangeSliderClient* client = dynamic_cast<iRangeSliderClient*>( inClient );",
    "Range Slider Clients", "RangeSlider_MenuMaker visitied %d controls, found %d sliders"};

// The share of the slide's distance one timer tick moves.
constexpr float kSlideStepShare = 0.16f;
// The smallest and largest share of the whole range a zoom is computed for.
constexpr float kZoomFloor = 0.0001f;

// Edges count as inside, so a press exactly on a border of the bar still hits it.
bool rangeSliderHit(const GS_Rect& r, const vec2& p)
{
    return p.x >= r.x && p.x <= r.x + r.width && p.y >= r.y && p.y <= r.y + r.height;
}

}  // namespace

GS_View_RangeSlider::GS_View_RangeSlider(GS_ViewMan* owner, const GS_Rect& rect)
    : GS_ViewControl(owner, rect), GS_ControlObserver(owner), link(this, &iRangeSliderClient::slider, kRangeLinkTexts)
{
    setLabelName("RangeSlider");
    factory = &GS_View_RangeSlider::create;
    initialize(0, 4, kRangePorts, 0, nullptr, 4, kRangeColours, 3, kRangeGraphics, false);
}

GS_View_RangeSlider::~GS_View_RangeSlider()
{
    link.detachAll();
}

GS_ViewControl* GS_View_RangeSlider::create(GS_ViewMan* owner, GS_Rect* rect)
{
    return new GS_View_RangeSlider(owner, *rect);
}

const char* GS_View_RangeSlider::getTypeName() { return "RangeSlider"; }

std::int32_t GS_View_RangeSlider::getProperties(GS_PropertyDescriptor* table)
{
    // A null table yields 0 rows, not the count the table would need.
    if (table == nullptr) return 0;
    table[0] = propertyRow(GS_PropertyKind::kFloat, "triangle Height", nullptr, &triangleHeight, 3, 16, 6, 1);
    table[1] = propertyRow(GS_PropertyKind::kFloat, "Glue Distance", nullptr, &glueDistance, 3, 24, 6, 1);
    table[2] = propertyRow(GS_PropertyKind::kBool, "Vertical", nullptr, &vertical, 0, 1, 1, 1);
    table[3] = propertyRow(GS_PropertyKind::kBool, "Flip Triangles", nullptr, &flipTriangles, 0, 1, 0, 0);
    table[4] = propertyRow(GS_PropertyKind::kBool, "Drag Middle", nullptr, &dragMiddle, 0, 1, 0, 0);
    table[5] = propertyRow(GS_PropertyKind::kBool, "Slidable", nullptr, &slidable, 0, 1, 0, 0);
    return 6;
}

// --- values and geometry -------------------------------------------------------------------------------

float GS_View_RangeSlider::boundValue(std::int32_t port, float stored)
{
    // A bound port whose value pointer is null falls back to the stored field as well.
    if (!portBound(port)) return stored;
    const void* value = getParameterValuePointer(port);
    return value != nullptr ? readFloat(value) : stored;
}

float GS_View_RangeSlider::getLow() { return boundValue(kMinValue, low); }
float GS_View_RangeSlider::getHigh() { return boundValue(kMaxValue, high); }

float GS_View_RangeSlider::normalizedOf(std::int32_t port, float stored)
{
    // With a bound parameter the engine value is placed in that parameter's own range and clamped.
    // For example, min 0, max 200 and value 50 give 0.25.
    if (const GS_parameter* record = ports[port].ParamInfo) {
        const float span = record->maxValue - record->minValue;
        if (span == 0 || !std::isfinite(span)) return 0;
        const float n = (boundValue(port, stored) - record->minValue) / span;
        return std::isfinite(n) ? std::clamp(n, 0.0f, 1.0f) : 0;
    }
    // Unbound, the stored value is divided by the whole range and not clamped; refreshLimitsFrom
    // keeps lowMinimum at 0, so no offset is subtracted.
    const float whole = highMaximum - lowMinimum;
    if (whole == 0 || !std::isfinite(whole)) return 0;
    const float n = stored / whole;
    return std::isfinite(n) ? n : 0;
}

float GS_View_RangeSlider::getLowNormalized() { return normalizedOf(kMinValue, low); }
float GS_View_RangeSlider::getHighNormalized() { return normalizedOf(kMaxValue, high); }

float GS_View_RangeSlider::trackLength() const
{
    return (vertical ? bounds.height : bounds.width) - 2 * triangleHeight;
}

float GS_View_RangeSlider::lowLine()
{
    const float L = trackLength();
    const float n = getLowNormalized();
    // A vertical track is flipped so that 1 lies at the top. For example, bounds.y 0, height 112
    // and triangleHeight 6 give L 100, and n 0.25 gives a line at 6 + 75 = 81.
    return vertical ? bounds.y + triangleHeight + (1 - n) * L : bounds.x + triangleHeight + n * L;
}

float GS_View_RangeSlider::highLine()
{
    const float L = trackLength();
    const float n = getHighNormalized();
    return vertical ? bounds.y + triangleHeight + (1 - n) * L : bounds.x + triangleHeight + n * L;
}

GS_Rect GS_View_RangeSlider::getLowHandleRect()
{
    const float line = lowLine();
    // The low handle lies below its line when vertical and left of it when horizontal, and the
    // high handle lies on the opposite side, so both triangles sit outside the bar between the
    // lines.
    if (vertical) return {bounds.x, line, bounds.width, triangleHeight};
    return {line - triangleHeight, bounds.y, triangleHeight, bounds.height};
}

GS_Rect GS_View_RangeSlider::getHighHandleRect()
{
    const float line = highLine();
    if (vertical) return {bounds.x, line - triangleHeight, bounds.width, triangleHeight};
    return {line, bounds.y, triangleHeight, bounds.height};
}

GS_Rect GS_View_RangeSlider::getMiddleRect()
{
    const float a = lowLine();
    const float b = highLine();
    // The lines may cross when a bound low exceeds the bound high, so the rectangle starts at the
    // smaller one and uses the absolute distance.
    const float first = std::min(a, b);
    const float distance = std::fabs(a - b);
    if (vertical) return {bounds.x, first, bounds.width, distance};
    return {first, bounds.y, distance, bounds.height};
}

float GS_View_RangeSlider::valueAtPoint(const vec2& point)
{
    const float L = trackLength();
    // A track no longer than its two triangles gives 0 rather than a division by zero or a
    // negative scale.
    if (!(L > 0)) return 0;
    const float whole = highMaximum - lowMinimum;
    // This is the inverse of the line mapping in units of the whole range; the result is not
    // clamped, so a point past a triangle gives a value outside 0 .. whole.
    if (vertical) return whole * ((bounds.y + triangleHeight + L) - point.y) / L;
    return whole * (point.x - (bounds.x + triangleHeight)) / L;
}

// --- clients -------------------------------------------------------------------------------------------

void GS_View_RangeSlider::refreshLimitsFrom(iRangeSliderClient* client)
{
    // The client's start is the smallest gap. For example, maximum 100 and start 10 give low 0 ..
    // 90 and high 10 .. 100.
    const float gap = client->getRangeStart();
    const float maximum = client->getRangeMaximum();
    if (!std::isfinite(gap) || !std::isfinite(maximum)) {
        GS_STD::printf("%s: client range %f %f refused", getName(), maximum, gap);
        return;
    }
    minimumGap = gap;
    lowMinimum = 0;
    lowMaximum = maximum - gap;
    highMaximum = maximum;
    highMinimum = gap;
}

void GS_View_RangeSlider::connectClient(iRangeSliderClient* client, bool connect)
{
    // Only when the link accepts the change are the limits reloaded and the range reset to the
    // whole range.
    if (!link.connect(client, connect)) return;
    refreshLimitsFrom(client);
    low = lowMinimum;
    high = highMaximum;
}

bool GS_View_RangeSlider::isClientConnected(iRangeSliderClient* client) { return link.isConnected(client); }

void GS_View_RangeSlider::controlDestroyed(GS_ViewControl* control) { link.forget(control, false); }

void GS_View_RangeSlider::receiveMessage(GS_Object* sender, GS_Message message, std::int32_t argument, void* data)
{
    if (message == GS_Message::kControlGone) link.forget(sender, true);
    GS_ViewControl::receiveMessage(sender, message, argument, data);
}

void GS_View_RangeSlider::tellClients(float newLow, float newHigh, const iRangeSliderClient* except)
{
    // Every slot is visited; empty slots and the client that caused the change are skipped, so a
    // client is never called back with its own change.
    for (std::int32_t k = 0; k < decltype(link)::kSlots; ++k) {
        iRangeSliderClient* client = link.client(k);
        if (client != nullptr && client != except) client->setRange(newLow, newHigh);
    }
}

// The value's address is passed, so the port reads a local copy of `v`.
void GS_View_RangeSlider::sendPort(std::int32_t port, float v) { changeParameterValue(port, &v); }

void GS_View_RangeSlider::setRange(float newLow, float newHigh, const iRangeSliderClient* sender)
{
    if (!std::isfinite(newLow) || !std::isfinite(newHigh)) return;
    // A known sender may have changed its range, so its limits are reread before the new values
    // are checked.
    if (sender != nullptr && link.isConnected(sender)) refreshLimitsFrom(const_cast<iRangeSliderClient*>(sender));
    const GS_parameter* minRecord = ports[kMinValue].ParamInfo;
    const GS_parameter* maxRecord = ports[kMaxValue].ParamInfo;
    if (minRecord != nullptr && maxRecord != nullptr) {
        // With both ports bound, nothing is clamped. A range outside the parameters' own ends is
        // refused whole, and neither port, field nor client changes.
        if (newLow < minRecord->minValue || newHigh > maxRecord->maxValue) return;
        sendPort(kMinValue, newLow);
        sendPort(kMaxValue, newHigh);
        low = newLow;
        high = newHigh;
        tellClients(newLow, newHigh, sender);
        return;
    }
    // Unbound, an end that runs past a limit is pinned there and the other end is placed by the
    // current width, not the requested one. For example, low 20 and high 50 (w 30) with a request
    // of −10 .. 20 become 0 .. 30.
    const float w = high - low;
    if (newLow < lowMinimum) {
        newLow = lowMinimum;
        newHigh = lowMinimum + w;
    }
    if (newHigh > highMaximum) {
        newHigh = highMaximum;
        newLow = highMaximum - w;
    }
    // A clamped result that still lies outside, which happens when the width exceeds the whole
    // range, is dropped.
    if (newLow < 0 || newHigh > highMaximum) return;
    low = newLow;
    high = newHigh;
    tellClients(newLow, newHigh, sender);
    invalidate();
}

void GS_View_RangeSlider::updateZoomAndScroll()
{
    const GS_parameter* scrollRecord = ports[kScroll].ParamInfo;
    if (ports[kZoom].ParamInfo == nullptr || scrollRecord == nullptr) return;
    // For example, R 100 with a range of 25 .. 50 gives w 25, zoom log2(4) = 2 and scroll 25 / 75
    // ≈ 0.33, which is then spread over the scroll parameter's own min .. max.
    const float R = highMaximum - lowMinimum;
    if (!(R > 0)) return;  // no whole range: no zoom
    float w = high - low;
    if (w < kZoomFloor * R) w = kZoomFloor * R;
    // Holding w at least kZoomFloor below R keeps the scroll divisor R − w above zero when the
    // whole range is selected.
    if (w >= R - kZoomFloor) w = R - kZoomFloor;
    const float zoom = std::log2(R / w);
    const float scroll = low / (R - w);
    const float mapped = scrollRecord->minValue + (scrollRecord->maxValue - scrollRecord->minValue) * scroll;
    if (!std::isfinite(zoom) || !std::isfinite(mapped)) return;
    sendPort(kZoom, zoom);
    sendPort(kScroll, mapped);
}

// --- the auto-slide ------------------------------------------------------------------------------------

void GS_View_RangeSlider::startAutoSlide(float distance)
{
    GS_STD::printf("startAutoSlide %f", distance);
    // A slide of no distance would never reach its stop test.
    if (distance == 0 || !std::isfinite(distance)) return;
    slideSpeed = distance;
    // The target is where the high end should stop. With highMaximum 100, range 20 .. 50 and
    // distance 30 it is 80; from 60 .. 90 it would be 120 and is pinned to 100.
    slideTarget = getHigh() + distance;
    if (slideTarget > highMaximum) slideTarget = highMaximum;
    // Downwards the low end must stop at lowMinimum, so the target becomes the high end at that
    // point. For example, 10 .. 40 with distance −30 gives 0 − 10 + 40 = 30.
    if (getLow() + distance < lowMinimum) slideTarget = lowMinimum - getLow() + getHigh();
    // The width is saved so that the final step can place low exactly at target − width.
    slideWidth = getHigh() - getLow();
    if (!wantsTimer()) setWantsTimer(true);
}

// Only the timer is turned off; callers zero slideSpeed themselves, which also stops timer() from
// stepping.
void GS_View_RangeSlider::stopAutoSlide() { setWantsTimer(false); }

void GS_View_RangeSlider::autoSlideStep()
{
    // Each tick moves both ends by 16 % of the distance. For example, a distance of 30 gives 4.8
    // per tick, and the tick that passes the target snaps onto it and ends the slide.
    float newHigh = getHigh() + kSlideStepShare * slideSpeed;
    float newLow = getLow() + kSlideStepShare * slideSpeed;
    if ((slideSpeed > 0 && newHigh > slideTarget) || (slideSpeed <= 0 && newHigh < slideTarget)) {
        newHigh = slideTarget;
        newLow = slideTarget - slideWidth;
        stopAutoSlide();
        slideSpeed = 0;
    }
    setRange(newLow, newHigh, nullptr);
    updateZoomAndScroll();
}

void GS_View_RangeSlider::timer()
{
    // slideSpeed is nonzero only during a slide, so other timer calls do nothing.
    if (slideSpeed != 0) autoSlideStep();
}

// --- mouse ---------------------------------------------------------------------------------------------

bool GS_View_RangeSlider::mouseDown(vec2* where, std::uint32_t modifiers)
{
    // Any press cancels a running slide before the new grab is chosen.
    stopAutoSlide();
    slideSpeed = 0;
    if (where == nullptr) return true;
    const float p = vertical ? where->y : where->x;
    const GS_Rect lowRect = getLowHandleRect();
    const GS_Rect highRect = getHighHandleRect();
    const float cl = vertical ? lowRect.y + lowRect.height / 2 : lowRect.x + lowRect.width / 2;
    const float ch = vertical ? highRect.y + highRect.height / 2 : highRect.x + highRect.width / 2;
    const float dl = std::fabs(p - cl);
    const float dh = std::fabs(p - ch);
    // The nearer handle centre wins, and a tie goes to the low handle; it is taken only within
    // glueDistance, so a press far from both grabs nothing.
    if (dl > dh) grab = dh < glueDistance ? kGrabHigh : kGrabNothing;
    else grab = dl < glueDistance ? kGrabLow : kGrabNothing;
    const GS_Rect middle = getMiddleRect();
    const bool inMiddle = rangeSliderHit(middle, *where);
    // With "Drag Middle", a press on the bar overrides a handle grab and moves both ends.
    if (dragMiddle && inMiddle) grab = kGrabBoth;
    if (slidable && grab == kGrabNothing) {
        const float width = getHigh() - getLow();
        // Higher values lie higher up on a vertical slider.
        const bool beyondLow = vertical ? p > cl : p < cl;
        const bool beyondHigh = vertical ? p < ch : p > ch;
        // A press beyond the low handle pages down by the current width, and a press beyond the
        // high handle pages up; a press between them starts nothing.
        if (beyondLow) startAutoSlide(-width);
        else if (beyondHigh) startAutoSlide(width);
    }
    // A press outside the bar ends the full-range toggle, so the next double click on the bar
    // saves the current range instead of restoring an older one.
    if (!inMiddle) fullRangeShown = false;
    // Drags are measured from these start values and this point, not step by step, so rounding
    // does not accumulate.
    dragStartLow = getLow();
    dragStartHigh = getHigh();
    dragStartPoint = *where;
    fine = (modifiers & GS_Modifiers::kShift) != 0;
    dragging = true;
    return true;
}

void GS_View_RangeSlider::mouseDrag(vec2* where, std::uint32_t)
{
    const float L = trackLength();
    if (where == nullptr || !(L > 0)) return;
    // The pixel distance is scaled by the high end's span over the track. For example, highMaximum
    // 100, highMinimum 10 and L 200 with a 20 px move give d = 90 × 20 / 200 = 9, or 0.09 with
    // Shift.
    float d = (highMaximum - highMinimum) *
              (vertical ? dragStartPoint.y - where->y : where->x - dragStartPoint.x) / L;
    if (!std::isfinite(d)) return;
    if (fine) d *= 0.01f;
    const bool moveLow = grab == kGrabBoth || grab == kGrabLow;
    const bool moveHigh = grab == kGrabBoth || grab == kGrabHigh;
    // The leading end moves first. When it is pinned, d is shortened so that a both-ends drag
    // keeps its width, and the trailing end is then held at least minimumGap from the new leading
    // value.
    if (d < 0) {
        if (moveLow) {
            float newLow = dragStartLow + d;
            if (newLow < lowMinimum) {
                newLow = lowMinimum;
                d = lowMinimum - dragStartLow;
            }
            sendPort(kMinValue, newLow);
            low = newLow;
        }
        if (moveHigh) {
            float newHigh = dragStartHigh + d;
            newHigh = std::max(newHigh, low + minimumGap);
            newHigh = std::max(newHigh, highMinimum);
            sendPort(kMaxValue, newHigh);
            high = newHigh;
        }
    } else {
        if (moveHigh) {
            float newHigh = dragStartHigh + d;
            if (newHigh > highMaximum) {
                newHigh = highMaximum;
                d = highMaximum - dragStartHigh;
            }
            sendPort(kMaxValue, newHigh);
            high = newHigh;
        }
        if (moveLow) {
            float newLow = dragStartLow + d;
            newLow = std::min(newLow, high - minimumGap);
            newLow = std::min(newLow, lowMaximum);
            sendPort(kMinValue, newLow);
            low = newLow;
        }
    }
    // Both ports were written directly, so clients are told here without going through setRange.
    tellClients(low, high, nullptr);
    updateZoomAndScroll();
}

void GS_View_RangeSlider::mouseUp(vec2*, std::uint32_t) { dragging = false; }

void GS_View_RangeSlider::mouseWheel(std::int32_t steps, std::uint32_t modifiers)
{
    fullRangeShown = false;
    // The wheel is ignored during a drag, so it cannot shift the values the drag is measured from.
    if (dragging) return;
    if (!(highMaximum - lowMinimum > 0)) return;
    // For example, maximum 100 and gap 10 give 0.9 per step, or 0.009 with Shift; setRange keeps
    // the width at the ends.
    float step = static_cast<float>(steps) * (highMaximum - highMinimum) / 100;
    if ((modifiers & GS_Modifiers::kShift) != 0) step *= 0.01f;
    setRange(getLow() + step, getHigh() + step, nullptr);
    updateZoomAndScroll();
}

void GS_View_RangeSlider::mouseDoubleClick(vec2* where, std::uint32_t)
{
    if (where == nullptr) return;
    // `grab` is the one chosen by the press of this double click, and the slide it started is
    // still running. The range is then recentred on the clicked value instead.
    if (slidable && grab == kGrabNothing && slideSpeed != 0) {
        stopAutoSlide();
        slideSpeed = 0;
        const float width = getHigh() - getLow();
        const float c = valueAtPoint(*where);
        float newLow = c - width / 2;
        float newHigh = c + width / 2;
        // For example, width 20 with a click at value 95 gives 85 .. 105, which is pinned to 80 ..
        // 100.
        if (newHigh > highMaximum) {
            newHigh = highMaximum;
            newLow = highMaximum - width;
        }
        if (newLow < lowMinimum) {
            newHigh = lowMinimum + width;
            newLow = lowMinimum;
        }
        setRange(newLow, newHigh, nullptr);
    } else if (rangeSliderHit(getMiddleRect(), *where)) {
        // A double click on the bar alternates between the whole range and the range saved when
        // the whole range was shown.
        if (fullRangeShown) {
            fullRangeShown = false;
            setRange(savedLow, savedHigh, nullptr);
        } else {
            savedLow = getLow();
            savedHigh = getHigh();
            fullRangeShown = true;
            setRange(lowMinimum, highMaximum, nullptr);
        }
    }
    updateZoomAndScroll();
}

// --- menus ---------------------------------------------------------------------------------------------

bool GS_View_RangeSlider::buildEditMenu(vec2* where, bool withHeader)
{
    return link.buildEditMenu(viewMan, where, withHeader);
}

bool GS_View_RangeSlider::handleMenuCommand(vec2* where, std::int32_t menuValue, std::int32_t index,
                                            GS_MenuItem* item)
{
    // A header row or a missing item counts as handled, so it never reaches the base class.
    if (index == 0 || item == nullptr) return true;
    if (link.clientMenuCommand(viewMan, menuValue, item)) return true;
    return GS_ViewControl::handleMenuCommand(where, menuValue, index, item);
}

// --- drawing -------------------------------------------------------------------------------------------

void GS_View_RangeSlider::drawHandle(GS_Context* context, const GS_Rect& r, bool isLow)
{
    // A graphic for the handle replaces the drawn triangle; without either a graphic or the
    // "Value" colour, nothing is drawn.
    if (GS_Graphic* graphic = graphics[isLow ? kSliderMin : kSliderMax]) {
        graphic->drawSimple(context, r, 1.0f);
        return;
    }
    GS_Colour* value = colours[kValue];
    if (value == nullptr) return;
    const float left = r.x;
    const float right = r.x + r.width;
    const float top = r.y;
    const float bottom = r.y + r.height;
    // The right angle lies on the value line; flipping moves the triangle to the other edge.
    vec2 corners[4];
    // Only three corners are filled: the right-angle corner and the two ends of the edge facing
    // away from it.
    if (!vertical) {
        if (isLow) {
            corners[0] = flipTriangles ? vec2{left, bottom} : vec2{left, top};
            corners[1] = {right, bottom};
            corners[2] = {right, top};
        } else {
            corners[0] = flipTriangles ? vec2{right, bottom} : vec2{right, top};
            corners[1] = {left, top};
            corners[2] = {left, bottom};
        }
    } else if (isLow) {
        corners[0] = flipTriangles ? vec2{left, bottom} : vec2{right, bottom};
        corners[1] = {left, top};
        corners[2] = {right, top};
    } else {
        corners[0] = flipTriangles ? vec2{left, top} : vec2{right, top};
        corners[1] = {left, bottom};
        corners[2] = {right, bottom};
    }
    context->setColour(value);
    context->fillPath(corners, 3, nullptr);
}

void GS_View_RangeSlider::draw(GS_Context* context)
{
    if (context == nullptr) return;
    // The drawing order matters: the background graphic comes first, then the plain box, then the
    // bar, and the handles last so they lie on top.
    if (GS_Graphic* back = graphics[kSliderBackground]) back->drawSimple(context, bounds, 1.0f);
    drawPlainBox(context, bounds, colours[kBackground], colours[kBorder]);
    if (GS_Colour* bar = colours[kBar]) {
        context->setColour(bar);
        context->fillRect(getMiddleRect());
    }
    drawHandle(context, getLowHandleRect(), true);
    drawHandle(context, getHighHandleRect(), false);
}

// --- GUI Script ----------------------------------------------------------------------------------------

void GS_View_RangeSlider::outputProperties(std::FILE* file)
{
    GS_ViewControl::outputProperties(file);
    // Client records follow the control's own records, so they are read back through setProperty's
    // "client" branch.
    link.writeRecords(file, getName());
}

void GS_View_RangeSlider::setProperty(const char* key, std::int32_t index, const char* value)
{
    // A "client" record that the link accepts is handled in full; one it does not read goes to the
    // base class like any other key.
    if (key != nullptr && std::strcmp(key, "client") == 0 && link.readRecord(viewMan, value)) return;
    GS_ViewControl::setProperty(key, index, value);
    // Float records are read as they come: held to their rows' ranges, since the geometry
    // divides by the track they leave.
    const struct {
        float* member;
        float minimum, maximum, fallback;
    } rows[] = {{&triangleHeight, 3, 16, 6}, {&glueDistance, 3, 24, 12}};
    // Both rows are checked after every record. For example, a triangle height of 40 is held to
    // 16, and one that is no number becomes its fallback of 6.
    for (const auto& row : rows) {
        const float v = *row.member;
        if (std::isfinite(v) && v >= row.minimum && v <= row.maximum) continue;
        *row.member = std::isfinite(v) ? std::clamp(v, row.minimum, row.maximum) : row.fallback;
        GS_STD::printf("%s: %s held to %f", getName(), key != nullptr ? key : "", *row.member);
    }
}
