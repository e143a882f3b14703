/*
 * Implements the shape base: colour slots, the property-table defaults for shape parameters,
 * reading and writing GUI Script records, and the drawing aids the kinds share. setProperty hands
 * "colour" to setShapeColour and everything else to GS_Graphic, then numbers to the kind's
 * setShapeProperty; outputGraphic writes the graphic's records, the set colours, then
 * outputShapeParameters. Edits end in sendGraphicChanged so that controls redraw.
 * makeRoundedRectPath is free-standing corner geometry.
 */
#include "GS_View/Controls/shapes/GS_Shape.h"

#include "GS_View/GS_Context.h"
#include "GS_View/GS_ViewMan.h"
#include "GlimmersetFrame/GS_CFormat.h"
#include "GlimmersetFrame/GS_STD.h"
#include "GlimmersetFrame/GS_ScriptRecord.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

namespace {

// A quarter turn, the sweep of one rounded corner.
constexpr float kHalfPi = 1.57079632679f;

// The property table of one shape, made for each call: a handful of rows on the stack. A
// table kept between calls would have to know when its shape is gone.
struct ParameterTable {
    // The count is clamped so that a negative or oversized answer from getProperties never indexes
    // past rows.
    explicit ParameterTable(GS_Shape& shape)
        : count(std::clamp(shape.getProperties(rows), 0, iView_PropertyInterface::kMaxProperties))
    {
    }
    GS_PropertyDescriptor rows[iView_PropertyInterface::kMaxProperties];
    std::int32_t count;
};

}  // namespace

std::int32_t makeRoundedRectPath(vec2* points, const GS_Rect& rect, float radius)
{
    if (points == nullptr) return 0;
    const float x = rect.x, y = rect.y, w = rect.width, h = rect.height;
    // A radius that is no number draws square corners like a small one.
    if (!(radius >= 2)) {
        points[0] = {x, y};
        points[1] = {x, y + h};
        points[2] = {x + w, y + h};
        points[3] = {x + w, y};
        return 4;
    }
    // One point per whole pixel of radius, at most 63: radius 10.7 gives 10 per corner, and 4 × 63
    // = 252 stays within the 256-point buffers.
    const std::int32_t n = static_cast<std::int32_t>(std::min(radius, 63.0f));
    // Dividing by n − 1 puts j = 0 and j = n − 1 at 0 and 90 degrees, so each corner meets the
    // straight edges; n = 2 gives just those two points.
    const float step = kHalfPi / static_cast<float>(n - 1);
    const float r = radius;
    const float xl = x + r, xr = x + w - r, yt = y + r, yb = y + h - r;
    vec2* topLeft = points;
    vec2* topRight = points + n;
    vec2* bottomRight = points + 2 * n;
    vec2* bottomLeft = points + 3 * n;
    for (std::int32_t j = 0; j < n; ++j) {
        const float c = std::cos(static_cast<float>(j) * step) * r;
        const float s = std::sin(static_cast<float>(j) * step) * r;
        // At j = 0 top-left is (x, y + r) on the left edge and at n − 1 it is (x + r, y) on the
        // top; each corner starts where the previous one ended.
        topLeft[j] = {xl - c, yt - s};
        topRight[j] = {xr + s, yt - c};
        bottomRight[j] = {xr + c, yb + s};
        bottomLeft[j] = {xl - s, yb + c};
    }
    return 4 * n;
}

GS_Shape::GS_Shape(GS_ViewMan* owner, std::int32_t themeIndex, const char* displayName) : GS_Graphic(owner, themeIndex)
{
    typeMask |= kShapeFlag;
    kind = kShapeKind;
    if (displayName != nullptr) {
        char shapeName[32];
        GS_STD::sprintf(shapeName, "%s %d", displayName, uniqueId);
        setName(shapeName);
    }
}

GS_Shape::~GS_Shape() = default;

void GS_Shape::receiveMessage(GS_Object* sender, GS_Message message, std::int32_t argument, void* data)
{
    if (message == GS_Message::kColourChanged) {
        // Only the slots the kind uses, clamped to 0..16, are compared; null data never matches,
        // and this message is not passed on to GS_Graphic.
        const std::int32_t used = std::clamp(getNumColours(), 0, kColourSlots);
        for (std::int32_t i = 0; i < used; ++i)
            if (data != nullptr && colours[i] == data) {
                sendGraphicChanged();
                break;
            }
        return;
    }
    GS_Graphic::receiveMessage(sender, message, argument, data);
}

void GS_Shape::draw(GS_Context* context, const GS_Rect& rect, std::int32_t, std::int32_t, float value, float,
                    float alpha)
{
    if (context == nullptr) return;
    // A control whose range has no width passes no number: the shape shows its first pose.
    drawShape(context, rect, nullptr, nullptr, std::isfinite(value) ? value : 0.0f, alpha);
}

void GS_Shape::outputGraphic(std::FILE* file)
{
    if (file == nullptr) return;
    GS_Graphic::outputGraphic(file);
    // Same clamp as receiveMessage; empty slots write nothing, set ones write the colour's name.
    const std::int32_t used = std::clamp(getNumColours(), 0, kColourSlots);
    for (std::int32_t i = 0; i < used; ++i)
        if (colours[i] != nullptr)
            writeRecord(file, graphicPropertyRecord(getName(), "colour", i, colours[i]->getName()));
    outputShapeParameters(file);
}

void GS_Shape::setProperty(const char* propertyName, std::int32_t id, const char* value)
{
    if (propertyName == nullptr) return;
    // A null value reads as empty text, which scans as no number.
    if (value == nullptr) value = "";
    if (std::strcmp(propertyName, "colour") == 0) {
        // Without a view manager the slot is cleared.
        if (id >= 0 && id < kColourSlots)
            setShapeColour(id, viewMan != nullptr ? viewMan->findColour(value) : nullptr);
        else
            GS_STD::printf("%s: GR_PROPERTY colour id %d ignored, the slots are 0..%d", getName(), id, kColourSlots - 1);
        return;
    }
    float number = 0;
    const bool isNumber = GS_STD::SScanf(value, "%f", &number) == 1;
    if (isNumber && !std::isfinite(number)) {
        // Infinite sizes or counts would make the drawing loop without end or overflow.
        GS_STD::printf("%s: GR_PROPERTY %s refused, not a finite number: %s", getName(), propertyName, value);
        return;
    }
    // Every key, numeric or not, reaches GS_Graphic first; only numeric values reach the kind's
    // setShapeProperty, whose false answer is ignored.
    GS_Graphic::setProperty(propertyName, id, value);
    if (isNumber) setShapeProperty(propertyName, id, number);
}

void GS_Shape::setShapeColour(std::int32_t slot, GS_Colour* colour)
{
    if (slot < 0 || slot >= kColourSlots) return;
    colours[slot] = colour;
    sendGraphicChanged();
}

GS_Colour* GS_Shape::getShapeColour(std::int32_t slot)
{
    return slot >= 0 && slot < kColourSlots ? colours[slot] : nullptr;
}

std::int32_t GS_Shape::getNumShapeParameters() { return ParameterTable(*this).count; }

const char* GS_Shape::getShapeParameterName(std::int32_t index)
{
    const ParameterTable table(*this);
    if (index < 0 || index >= table.count) return "none";
    // parameterName has the size of a row's name, so the copy fits; the last byte is zeroed in
    // case the name fills it.
    std::memcpy(parameterName, table.rows[index].name, sizeof parameterName);
    parameterName[sizeof parameterName - 1] = '\0';
    return parameterName;
}

void GS_Shape::setShapeParameter(std::int32_t index, float delta)
{
    const ParameterTable table(*this);
    // Bad input returns silently, without the graphic-changed message.
    if (index < 0 || index >= table.count || !std::isfinite(delta)) return;
    const GS_PropertyDescriptor& row = table.rows[index];
    // Only float rows with a member address are edited; row.member is read as that float.
    if (row.kind != GS_PropertyKind::kFloat || row.member == nullptr) return;
    // The value moves by delta steps: 0.5 with delta 3 and step 0.1 becomes 0.8, then is clamped
    // to the row's minimum and maximum.
    auto* value = static_cast<float*>(row.member);
    *value = std::clamp(*value + delta * row.step, row.minimum, row.maximum);
    sendGraphicChanged();
}

std::int32_t GS_Shape::makeOutline(vec2*, const GS_Rect&, std::int32_t, float) { return 0; }

void GS_Shape::sendGraphicChanged() { sendToHost(kControlBit, GS_Message::kGraphicChanged, 0, this); }

void GS_Shape::writeRecord(std::FILE* file, const std::string& text)
{
    if (file != nullptr) std::fwrite(text.data(), 1, text.size(), file);
}

void GS_Shape::writeParameter(std::FILE* file, const char* key, std::int32_t id, float value)
{
    writeRecord(file, graphicPropertyRecord(getName(), key, id, GS_STD::cFormat("%.2f", static_cast<double>(value))));
}

void GS_Shape::outputShapeParameters(std::FILE*) {}

bool GS_Shape::setShapeProperty(const char*, std::int32_t, float) { return false; }

void GS_Shape::showParameter(const char* recordName, const char* text)
{
    if (viewMan != nullptr) {
        // The record is filled only when there is text; the state call and the message happen
        // either way, the message even without a view manager.
        if (GS_displayInfo* info = viewMan->getDisplayInfo(1); info != nullptr && text != nullptr) {
            info->object = this;
            GS_STD::sprintf(info->name, "%s", recordName);
            GS_STD::sprintf(info->text, "%s", text);
        }
        viewMan->setDisplayInfoState(1, false);
    }
    sendGraphicChanged();
}

std::string GS_Shape::parameterText(const char* name, float value)
{
    char text[32];
    GS_STD::sprintf(text, "%s: %.2f", name, static_cast<double>(value));
    return text;
}

vec2 GS_Shape::polar(const vec2& centre, float degrees, float distance)
{
    // 0 degrees gives (cx, cy − d), above the centre with y growing down; 90 gives (cx + d, cy).
    const float a = degrees * kDegrees;
    return {centre.x + distance * std::sin(a), centre.y - distance * std::cos(a)};
}

bool GS_Shape::hasArea(const GS_Rect& r) { return r.width > 0 && r.height > 0 && std::isfinite(r.x) && std::isfinite(r.y); }

// Border 0.1 gives 2.5 pixels, radius 0.1 gives 10.
float GS_Shape::borderPixels(float border) { return std::max(0.0f, border * 25); }
float GS_Shape::radiusPixels(float radius) { return std::max(0.0f, radius * 100); }
