/*
 * Implements the level meter: the script's connected ports decide what it shows, and the timer
 * pulls values from the editor interface. On each tick, timer polls the multi-meter and surround
 * records through pollRecord, which shares one countdown and one levels array between them. It
 * then reads the meter value and hands it to pollValue, which takes the running-lamp,
 * module-refresh or plain path and invalidates only when the drawing would change. draw clamps the
 * value into the range and paints background and box, then calls drawValue, drawMultiMeter and
 * drawSurround. The four menu switches are flipped by toggle, saved by outputControl and read back
 * by setProperty.
 */
#include "GS_View/Controls/graphs/GS_View_Meter.h"

#include "GS_View/Controls/common/GS_PlainBox.h"
#include "GS_View/GS_Colour.h"
#include "GS_View/GS_Context.h"
#include "GS_View/GS_Graphic.h"
#include "GS_View/GS_Menu.h"
#include "GS_View/GS_ViewMan.h"
#include "GS_View/GS_View_Interface.h"
#include "GlimmersetFrame/GS_CFormat.h"
#include "GlimmersetFrame/GS_Parameter.h"
#include "GlimmersetFrame/GS_STD.h"
#include "GlimmersetFrame/GS_ScriptRecord.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

namespace {

// The code indexes both this table and ports with kValuePort, kMultiMeterPort and kSurroundPort,
// so the order here must match them.
constexpr GS_ViewControl_PortDescriptor kMeterPorts[] = {
    {0, "Meter Value", 1, GS_PortKinds::kMeter},
    {1, "MultiMeter", 1, GS_PortKinds::kComplexDisplay},
    {2, "SurroundVU", 1, GS_PortKinds::kComplexDisplay},
};
const FixedString32 kMeterColours[] = {"Background", "Border", "Value",  "Value2", "Value3",
                                       "Value4",     "Value5", "Value6", "Value7", "Value8"};
const FixedString32 kMeterGraphics[] = {"MeterBackground", "MeterValue", "MeterHandle"};

// These index graphics in the order of kMeterGraphics. The value graphic also serves as the
// surround cells and as the lamp's on and off frames.
enum MeterGraphic : std::int32_t { kBackgroundGraphic, kValueGraphic, kHandleGraphic };
enum MeterColour : std::int32_t { kBackgroundColour, kBorderColour, kFirstValueColour };

// The edit menu's switches, by command number.
enum MeterSwitch : std::int32_t { kVerticalSwitch = 1, kModuleUpdateSwitch, kDimmingSwitch, kRunningLightSwitch };

// Parameters the module refresh leaves alone: the engine alone keeps them.
constexpr std::uint32_t kNotRefreshed = GS_ParamFlags::presetOnly | GS_ParamFlags::noSnapshot | GS_ParamFlags::hidden;

// Divisions taken when a multi-meter record states none.
constexpr float kFallbackDivisions = 254.0f;

// Whether the frame a graphic of `frames` frames shows for value v is the same for a and b.
bool sameFrame(std::int32_t frames, float a, float b)
{
    // Each value is rounded to the nearest of frames - 1 steps. With 11 frames, 0.34 gives 3.4 +
    // 0.5, truncated to 3, and 0.36 gives 4, so the two differ and the meter redraws.
    const float last = static_cast<float>(frames - 1);
    return std::trunc(last * a + 0.5f) == std::trunc(last * b + 0.5f);
}

}  // namespace

GS_View_Meter::GS_View_Meter(GS_ViewMan* owner, const GS_Rect& rect) : GS_ViewControl(owner, rect)
{
    setLabelName("Meter");
    factory = &GS_View_Meter::create;
    initialize(0, 3, kMeterPorts, 0, nullptr, 10, kMeterColours, 3, kMeterGraphics, true);
}

GS_View_Meter::~GS_View_Meter() = default;

GS_ViewControl* GS_View_Meter::create(GS_ViewMan* owner, GS_Rect* rect) { return new GS_View_Meter(owner, *rect); }

const char* GS_View_Meter::getTypeName() { return "Meter"; }

// --- ports ------------------------------------------------------------------------------------------

void GS_View_Meter::connectParameterPort(std::int32_t i, GS_parameter* record)
{
    // Only complex-display records on ports 1 and 2 are size-checked, with maxValue as the byte
    // count. The negated comparison also refuses a NaN maxValue.
    if (record != nullptr && record->type == k_complexDisplay && (i == kMultiMeterPort || i == kSurroundPort)) {
        const std::int32_t reads = i == kMultiMeterPort ? static_cast<std::int32_t>(sizeof(MultiMeterRecord))
                                                        : kSurroundBytes;
        if (!(record->maxValue >= static_cast<float>(reads))) {
            const float bytes = record->maxValue;
            // A non-finite or hugely negative size is printed as -1, which keeps the int
            // conversion in range.
            GS_STD::printf("GS_View_Meter::connectParameterPort %s: parameter %s is %d bytes, the meter reads %d",
                           kMeterPorts[i].name, record->longName,
                           std::isfinite(bytes) && bytes > -2.0e9f ? static_cast<int>(bytes) : -1, reads);
            // Returning before the base call leaves the port unconnected.
            return;
        }
    }
    GS_ViewControl::connectParameterPort(i, record);
    // The range is taken only when the base class actually stored this record on port 0.
    if (i == kValuePort && record != nullptr && ports[kValuePort].ParamInfo == record) {
        minValue = record->minValue;
        maxValue = record->maxValue;
    }
}

// Every port exposes the same float, the meter value.
void* GS_View_Meter::getParameterValuePointer(std::int32_t) { return &meterValue; }

void GS_View_Meter::setParameterValue(std::int32_t i, const void* value)
{
    // Null and non-finite values are dropped here, so neither meterValue nor the base class ever
    // receives them.
    if (value == nullptr) return;
    const float v = readFloat(value);
    if (!std::isfinite(v)) return;
    meterValue = v;
    GS_ViewControl::setParameterValue(i, value);
}

bool GS_View_Meter::mouseDown(vec2*, std::uint32_t) { return false; }
void GS_View_Meter::mouseDrag(vec2*, std::uint32_t) {}
void GS_View_Meter::mouseUp(vec2*, std::uint32_t) {}

// --- polling ----------------------------------------------------------------------------------------

bool GS_View_Meter::pollRecord(std::int32_t port) { const bool due = pollCountdown-- <= 0;
    if (!due) return true;
    GS_View_Interface* editor = editorInterfaceOf(viewMan);
    const void* record = editor != nullptr ? editor->getParameterValuePointer(ports[port].ParamInfo->ParamID) : nullptr;
    // A missing multi-meter record is logged once and ends the whole tick; a missing surround
    // record is only skipped.
    if (record == nullptr) {
        if (port == kMultiMeterPort) {
            missingRecordLog.log("GS_MultiMeterRecord* mr = (GS_MultiMeterRecord*) is NULL");
            return false;
        }
        return true;
    }
    if (port == kMultiMeterPort) {
        missingRecordLog.end();
        std::int32_t stated = 0;
        // divisions sits at byte 8 of the record. A change redraws at once and resets the
        // countdown, so the record is read again on the next tick.
        std::memcpy(&stated, static_cast<const char*>(record) + offsetof(MultiMeterRecord, divisions), sizeof stated);
        if (stated != divisions) {
            divisions = stated;
            pollCountdown = 0;
            invalidate();
        }
    }
    // Both record ports fill the one levels array from the record's first 8 bytes. A steady record
    // sets the countdown to kSteadyTicks: from 4 the calls see 4, 3, 2, 1 and read again at 0, the
    // fifth tick. A change sets 0, so the next tick reads again.
    std::array<std::uint8_t, 8> read{};
    std::memcpy(read.data(), record, read.size());
    if (read == levels) {
        pollCountdown = kSteadyTicks;
    } else {
        levels = read;
        pollCountdown = 0;
        invalidate();
    }
    return true;
}

void GS_View_Meter::timer()
{
    GS_View_Interface* editor = editorInterfaceOf(viewMan);
    // A hidden meter, or one without an editor, does no polling at all, so its countdown stands
    // still.
    if (editor == nullptr || !isVisible(true)) return;
    for (std::int32_t port : {kMultiMeterPort, kSurroundPort}) {
        if (ports[port].ParamInfo == nullptr) continue;
        // A false return skips the value port as well.
        if (!pollRecord(port)) return;
    }
    if (const GS_parameter* record = ports[kValuePort].ParamInfo) {
        const void* value = editor->getParameterValuePointer(record->ParamID);
        if (value == nullptr) return;
        const float v = readFloat(value);
        // A meter that reads NaN or infinity keeps what it shows.
        if (std::isfinite(v)) pollValue(v);
    }
}

bool GS_View_Meter::inWindow(float v) const
{
    // The window is half-open: with step 0.25 and range 0.25, a value of 0.25 lights the lamp and
    // 0.5 does not. A range of zero or less never lights it.
    const float offset = v - runningStep;
    return offset >= 0 && offset < runningRange;
}

void GS_View_Meter::pollRunningLight(float v)
{
    // wasIn must be taken from the old value, before meterValue is overwritten.
    const bool wasIn = inWindow(meterValue);
    meterValue = v;
    // The lamp is redrawn when it goes on or off, and at every change while it dims.
    if (!inWindow(v) ? wasIn : (dimming || !wasIn)) setParameterValue(kValuePort, &v);
}

void GS_View_Meter::pollValue(float v)
{
    if (runningLight) {
        // A running lamp ignores ModuleUpdate and the frame test; an unchanged value does nothing.
        if (v != meterValue) pollRunningLight(v);
        return;
    }
    if (moduleUpdate) {
        if (v != meterValue) {
            meterValue = v;
            // This path stores the value and refreshes the module, but it does not invalidate the
            // meter itself.
            refreshModule();
        }
        return;
    }
    // With a value graphic the meter redraws only when the shown frame changes; otherwise it
    // redraws when the value moves by more than 0.01. meterValue keeps the last drawn value, so
    // small steps add up: from 0.500, a value of 0.505 is skipped and 0.512 is taken.
    const bool redraw = graphics[kValueGraphic] != nullptr
                            ? !sameFrame(graphics[kValueGraphic]->countChildren(), meterValue, v)
                            : std::fabs(v - meterValue) > 0.01f;
    if (!redraw) return;
    meterValue = v;
    invalidate();
}

void GS_View_Meter::refreshModule()
{
    GS_View_Interface* editor = editorInterfaceOf(viewMan);
    const GS_parameter* meter = ports[kValuePort].ParamInfo;
    if (editor == nullptr || meter == nullptr) return;
    // The walk starts meter->number parameters before the meter, never below 0: ParamID 12 with
    // number 3 starts at 9. It runs forward until a null record or a parameter of another module.
    // Meters and parameters with any kNotRefreshed flag are skipped.
    const std::int32_t count = editor->getNumParameters();
    for (std::int32_t i = std::max<std::int32_t>(0, meter->ParamID - static_cast<std::int32_t>(meter->number));
         i < count; ++i) {
        const GS_parameter* p = editor->getParamInfo(i, false);
        if (p == nullptr || p->moduleID != meter->moduleID) break;
        if (p->type == k_meter || (p->flags & kNotRefreshed) != 0) continue;
        if (const void* value = editor->getParameterValuePointer(i)) editor->extern_setParameter(i, value, 0);
    }
}

// --- menus, script and duplication --------------------------------------------------------------------

bool GS_View_Meter::buildEditMenu(vec2* where, bool withHeader)
{
    if (viewMan == nullptr) return false;
    if (withHeader) beginEditMenu(where);
    // Without a header, the items are appended to a menu that the caller opened and runs. The base
    // items come first, then a separator and the four switches, each tagged with ownCommand so
    // handleMenuCommand can recover its number.
    GS_ViewControl::buildEditMenu(where, false);
    viewMan->addMenuItem(0, GS_MenuItemId{}, "-", nullptr, GS_Menu::kSeparatorFlag, nullptr);
    viewMan->addMenuItem(0, ownCommand(kVerticalSwitch), "vertical", nullptr, GS_Menu::checkableFlags(vertical),
                         nullptr);
    viewMan->addMenuItem(0, ownCommand(kModuleUpdateSwitch), "ModuleUpdate", nullptr,
                         GS_Menu::checkableFlags(moduleUpdate), nullptr);
    viewMan->addMenuItem(0, ownCommand(kDimmingSwitch), "Dimming", nullptr, GS_Menu::checkableFlags(dimming),
                         nullptr);
    viewMan->addMenuItem(0, ownCommand(kRunningLightSwitch), "RunningLight", nullptr,
                         GS_Menu::checkableFlags(runningLight), nullptr);
    return withHeader ? viewMan->runMenu(0, 0) != 0 : true;
}

void GS_View_Meter::toggle(std::int32_t number)
{
    // An unknown number returns before invalidate and changes nothing.
    switch (number) {
    case kVerticalSwitch: vertical = !vertical; break;
    case kModuleUpdateSwitch: moduleUpdate = !moduleUpdate; break;
    case kDimmingSwitch: dimming = !dimming; break;
    case kRunningLightSwitch: runningLight = !runningLight; break;
    default: return;
    }
    invalidate();
}

bool GS_View_Meter::handleMenuCommand(vec2* where, std::int32_t menuValue, std::int32_t index, GS_MenuItem* item)
{
    // Only the edit menu's own commands are switches; the argument is the MeterSwitch number that
    // buildEditMenu gave to ownCommand.
    if (menuValue == kEditMenuValue && item != nullptr && item->id.command() == kOwnCommand) {
        toggle(item->id.argument());
        return true;
    }
    return GS_ViewControl::handleMenuCommand(where, menuValue, index, item);
}

void GS_View_Meter::copySettingsTo(GS_ViewControl* other)
{
    GS_ViewControl::copySettingsTo(other);
    // Settings are copied only to another meter, and ModuleUpdate is not among them.
    auto* copy = dynamic_cast<GS_View_Meter*>(other);
    if (copy == nullptr) return;
    copy->vertical = vertical;
    copy->dimming = dimming;
    if (!runningLight) return;
    // The copy is wired to the same meter parameter, and its window starts where this one ends:
    // step 0.25 with range 0.25 gives the copy step 0.5.
    copy->connectParameterPort(kValuePort, ports[kValuePort].ParamInfo);
    copy->runningLight = true;
    copy->runningStep = runningStep + runningRange;
    copy->runningRange = runningRange;
}

void GS_View_Meter::outputControl(std::FILE* file)
{
    GS_ViewControl::outputControl(file);
    if (file == nullptr) return;
    // direction is always written; the other switches are written only when on, since setProperty
    // can only switch them on. Step and range are rounded to two decimals, so 0.3333 is written as
    // 0.33.
    const std::string own = getName();
    std::string records = propertyRecord(own, "direction", 0, vertical ? "vertical" : "horizontal");
    if (moduleUpdate) records += propertyRecord(own, "ModuleUpdate", 0, "Yes");
    if (dimming) records += propertyRecord(own, "Dimming", 0, "Yes");
    if (runningLight) {
        records += propertyRecord(own, "RunningLight", 0, "Yes");
        records += propertyRecord(own, "runningStep", 0, GS_STD::cFormat("%.2f", static_cast<double>(runningStep)));
        records += propertyRecord(own, "runningRange", 0, GS_STD::cFormat("%.2f", static_cast<double>(runningRange)));
    }
    std::fwrite(records.data(), 1, records.size(), file);
}

void GS_View_Meter::setProperty(const char* key, std::int32_t index, const char* value)
{
    if (key != nullptr && value != nullptr) {
        // A script can only switch these on: whatever it writes as the value.
        if (std::strcmp(key, "direction") == 0) vertical = std::strcmp(value, "vertical") == 0;
        else if (std::strcmp(key, "ModuleUpdate") == 0) moduleUpdate = true;
        else if (std::strcmp(key, "Dimming") == 0) dimming = true;
        else if (std::strcmp(key, "RunningLight") == 0) runningLight = true;
        else if (const bool step = std::strcmp(key, "runningStep") == 0; step || std::strcmp(key, "runningRange") == 0) {
            // A value that does not scan as one finite float leaves the field as it was.
            float read = 0;
            if (GS_STD::SScanf(value, "%f", &read) == 1 && std::isfinite(read))
                (step ? runningStep : runningRange) = read;
            else
                GS_STD::printf("GS_View_Meter::setProperty %s: '%s' is not a number", key, value);
        }
    }
    // Every key, whether handled here or not, is also passed to the base class.
    GS_ViewControl::setProperty(key, index, value);
}

// --- drawing ----------------------------------------------------------------------------------------

void GS_View_Meter::drawValue(GS_Context* context)
{
    const float x = bounds.x, y = bounds.y, w = bounds.width, h = bounds.height;
    // norm is capped at 1 but not at 0. draw has already clamped meterValue into the range, so
    // norm lands in 0..1: with range -1..1, a value of 0.5 gives 0.75.
    const float range = maxValue - minValue;
    // A range of zero width shows nothing: no bar, the handle at its start.
    const float norm = range != 0 ? std::min(1.0f, (meterValue - minValue) / range) : 0.0f;
    float brightness = 1;
    // A value graphic shows frame norm beneath the bar and handle. For a running lamp it shows
    // only frame 1 or 0, and drawing ends there.
    if (GS_Graphic* frames = graphics[kValueGraphic]) {
        if (runningLight) {
            frames->drawSimple(context, bounds, inWindow(meterValue) ? 1.0f : 0.0f);
            return;
        }
        frames->drawSimple(context, bounds, norm);
    } else if (runningLight) {
        if (!inWindow(meterValue)) return;
        // Without the graphic, a dimming lamp fades across its window: full brightness at
        // runningStep and half at the window's middle.
        if (dimming && runningRange != 0) brightness = 1 - (meterValue - runningStep) / runningRange;
    }
    if (GS_Colour* colour = colours[kFirstValueColour]) {
        const GS_Rect inner{x + 1, y + 1, w - 2, h - 2};
        if (runningLight) {
            context->setColourRGBA(colour->getRed(), colour->getGreen(), colour->getBlue(),
                                   colour->getAlpha() * brightness);
            context->fillRect(inner);
        } else if (range != 0) {
            context->setColour(colour);
            GS_Rect bar = inner;
            if (vertical) {
                // The bar grows from the zero line, not from minValue. With range -1..1 and 100
                // pixels, zero lies 50 pixels above the bottom and 0.5 fills 25 pixels above it;
                // negative values grow the other way.
                const float zero = inner.y + inner.height + minValue * inner.height / range;
                bar.height = std::fabs(meterValue / range) * inner.height;
                bar.y = meterValue > 0 ? zero - bar.height : zero;
            } else {
                // The horizontal bar measures the same zero line from the left edge.
                const float zero = inner.x - minValue * inner.width / range;
                bar.width = std::fabs(meterValue / range) * inner.width;
                bar.x = meterValue >= 0 ? zero : zero - bar.width;
            }
            // A range that leaves out zero would start the bar outside the meter.
            const float left = std::max(bar.x, inner.x), top = std::max(bar.y, inner.y);
            const float right = std::min(bar.x + bar.width, inner.x + inner.width);
            const float bottom = std::min(bar.y + bar.height, inner.y + inner.height);
            if (right > left && bottom > top) context->fillRect({left, top, right - left, bottom - top});
        }
    }
    if (GS_Graphic* handle = graphics[kHandleGraphic]) {
        // The handle keeps the graphic's proportions, filling the meter's width when vertical or
        // its height when horizontal, and travels the remaining length. norm 1 puts it at the top
        // or the right end. A graphic with no size draws no handle.
        const float gw = handle->getWidth(), gh = handle->getHeight();
        if (!(gw > 0 && gh > 0)) return;
        if (vertical) {
            const float hh = w * gh / gw;
            handle->drawSimple(context, {x, y + (h - hh) * (1 - norm), w, hh}, norm);
        } else {
            const float hw = h * gw / gh;
            handle->drawSimple(context, {x + (w - hw) * norm, y, hw, h}, norm);
        }
    }
}

void GS_View_Meter::drawMultiMeter(GS_Context* context)
{
    float scale = 1.0f / kFallbackDivisions;
    // While divisions is unset or not positive, levels are scaled by 1/254 and the problem is
    // reported through divisionsLog.
    if (divisions <= 0) divisionsLog.log("div not set - %d", divisions);
    else {
        divisionsLog.end();
        scale = 1.0f / static_cast<float>(divisions);
    }
    const float x = bounds.x, y = bounds.y, w = bounds.width, h = bounds.height;
    for (std::size_t k = 0; k < levels.size(); ++k) {
        // Level 255 hides a line, and each shown line is one pixel thick. With 100 divisions,
        // level 50 sits halfway. A missing colour slot leaves the previous line's colour set.
        if (levels[k] == 255) continue;
        if (GS_Colour* colour = colours[kFirstValueColour + static_cast<std::int32_t>(k)]) context->setColour(colour);
        const float at = static_cast<float>(levels[k]) * scale;
        if (vertical) context->fillRect({x, y + (1 - at) * (h - 1), w, 1});
        else context->fillRect({x + (w - 1) * at, y, 1, h});
    }
}

void GS_View_Meter::drawSurround(GS_Context* context)
{
    GS_Graphic* cells = graphics[kValueGraphic];
    // The width is split into eight columns, rounded up for whole widths (100 gives 13), and the
    // height into two rows.
    const float cw = std::trunc((bounds.width + 7) * 0.125f), ch = std::trunc(bounds.height * 0.5f);
    for (std::size_t k = 0; k < levels.size(); ++k) {
        const float left = bounds.x + static_cast<float>(k) * cw;
        // Each byte's high four bits drive the top cell and its low four bits the bottom cell, as
        // a frame fraction out of 15.
        cells->drawSimple(context, {left, bounds.y, cw, ch}, static_cast<float>(levels[k] >> 4) / 15.0f);
        cells->drawSimple(context, {left, bounds.y + ch, cw, ch}, static_cast<float>(levels[k] & 0x0F) / 15.0f);
    }
}

void GS_View_Meter::draw(GS_Context* context)
{
    if (context == nullptr) return;
    // Clamping between the smaller and the larger bound also works when minValue exceeds maxValue.
    meterValue = std::clamp(meterValue, std::min(minValue, maxValue), std::max(minValue, maxValue));
    if (GS_Graphic* background = graphics[kBackgroundGraphic]) background->drawSimple(context, bounds, 1.0f);
    drawPlainBox(context, bounds, colours[kBackgroundColour], colours[kBorderColour]);
    if (ports[kValuePort].ParamInfo != nullptr) {
        // A running lamp outside its window ends the drawing, with or without its graphic.
        if (runningLight && !inWindow(meterValue)) {
            if (GS_Graphic* frames = graphics[kValueGraphic]) frames->drawSimple(context, bounds, 0.0f);
            return;
        }
        drawValue(context);
        // A lit lamp with its graphic also stops here, so no record lines or surround cells are
        // drawn over it.
        if (runningLight && graphics[kValueGraphic] != nullptr) return;
    }
    if (ports[kMultiMeterPort].ParamInfo != nullptr) drawMultiMeter(context);
    // Surround cells need the value graphic; without it the port draws nothing.
    if (ports[kSurroundPort].ParamInfo != nullptr && graphics[kValueGraphic] != nullptr) drawSurround(context);
}
