/*
 * Implements the skin's graphic tree. GS_Graphic keeps size, a user count and tonal adjustments
 * that add up along the parent chain, and it writes its GRAPHIC and property records when the
 * script-writing messages arrive. GS_PngGraphic turns the summed adjustments into a 256-entry tone
 * curve plus a hue/saturation/value shift and applies them to premultiplied RGBA pixels.
 * GS_MultiFrameGraphic keeps its frames as children sorted by name and, from a control value,
 * draws one frame or blends two. The rows from getProperties drive both writePropertyRecords and
 * applyPropertyRows, so each row's member pointer must match its kind.
 */
#include "GS_View/GS_Graphic.h"

#include "GS_View/GS_Colour.h"
#include "GS_View/GS_Context.h"
#include "GS_View/GS_ViewMan.h"
#include "GlimmersetFrame/GS_Messages.h"
#include "GlimmersetFrame/GS_CFormat.h"
#include "GlimmersetFrame/GS_STD.h"
#include "GlimmersetFrame/GS_ScriptRecord.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// Shared by every graphic constructor; fetch_add hands each new graphic a distinct number for its
// default name, even across threads, and createdCount reads the total made so far.
std::atomic<std::int32_t> graphicCounter{0};

constexpr std::uint32_t kGraphicMask = GS_GuiObject::kGuiObjectBit | GS_GuiObject::kEditableBit | GS_GuiObject::kGraphicBit;

struct AdjustmentRow {
    const char* name;
    float minimum, maximum, defaultValue, step;
};
constexpr AdjustmentRow kAdjustmentRows[5] = {
    {"Exposure", 0, 360, 45, 5}, {"Offset", 0, 20, 3, 1}, {"Gamma", 0, 1, 0.5f, 0.01f},
    {"Hue", 0, 1, 0.8f, 0.01f},   {"Saturation", 0, 4, 0, 0.01f},
};

// A null file writes nothing, so the record writers can pass their file on unchecked.
void writeText(std::FILE* file, const std::string& text)
{
    if (file != nullptr) std::fwrite(text.data(), 1, text.size(), file);
}

// A null or unparsable text gives 0, which setProperty treats as refused because width and height
// must be above 0.
float floatOfText(const char* value)
{
    float v = 0;
    if (value == nullptr || GS_STD::SScanf(value, "%f", &v) != 1) return 0;
    // A digit run too long for a float reads as infinity: refused like a missing value.
    return std::isfinite(v) ? v : 0;
}

}  // namespace

GS_Graphic::GS_Graphic(GS_ViewMan* owner, std::int32_t graphicId) : GS_GuiObject(owner), id(graphicId)
{
    typeMask = kGraphicMask;
    char shapeName[32];
    // The counter's value before the increment is used, so the first graphic is "Shape 0"; 32
    // bytes hold "Shape " plus any int32 and the terminator.
    GS_STD::sprintf(shapeName, "Shape %d", graphicCounter.fetch_add(1));
    GS_GuiObject::setName(shapeName);
    // The qualified calls make the constructor's choice of the base setters explicit; a subclass
    // override is not reached from here in any case.
    GS_Graphic::setWidth(256);
    GS_Graphic::setHeight(256);
}

GS_Graphic::~GS_Graphic()
{
    // Observers receive this pointer while the object is still intact; with no view manager nobody
    // is told.
    if (viewMan != nullptr) viewMan->controlObservers().notify(this);
}

std::int32_t GS_Graphic::createdCount() { return graphicCounter.load(); }

void GS_Graphic::receiveMessage(GS_Object* sender, GS_Message message, std::int32_t argument, void* data)
{
    // Both script messages end here and never reach GS_GuiObject; a graphic not written to the
    // script ignores them, and for the others data is the FILE* being written.
    if (message == GS_Message::kWriteScriptRecords || message == GS_Message::kWriteScriptProperties) {
        if (!isWrittenToScript()) return;
        if (message == GS_Message::kWriteScriptRecords) outputGraphic(static_cast<std::FILE*>(data));
        else propertiesRead(static_cast<std::FILE*>(data));
        return;
    }
    GS_GuiObject::receiveMessage(sender, message, argument, data);
}

std::int32_t GS_Graphic::getProperties(GS_PropertyDescriptor* table)
{
    // With a null table no rows are reported; otherwise the caller's table needs room for five
    // rows, each pointing straight at adjustments[i] so readers and writers change the member in
    // place.
    if (table == nullptr) return 0;
    for (std::int32_t i = 0; i < 5; ++i) {
        const auto& spec = kAdjustmentRows[i];
        table[i] = propertyRow(GS_PropertyKind::kFloat, spec.name, nullptr, &adjustments[i], spec.minimum, spec.maximum, spec.defaultValue,
                               spec.step);
    }
    return 5;
}

void GS_Graphic::addChild(GS_Tree* node)
{
    auto* graphic = dynamic_cast<GS_Graphic*>(node);
    if (graphic == nullptr) {
        GS_STD::printf(
            "TROUBLE in GS_Graphic::add! you can only add GS_Graphics as children of GS_Graphic.. right? call will be "
            "ignored");
        return;
    }
    // Only the first child is given the host and the parent link here; every later child is handed
    // to the first child's addSibling.
    if (firstChild == nullptr) {
        if (host != nullptr) graphic->setHost(host);
        firstChild = graphic;
        graphic->parent = this;
        return;
    }
    firstChild->addSibling(graphic);
}

bool GS_Graphic::hasTransparency() { return transparency; }

void GS_Graphic::addUser()
{
    // Only the step from 0 to 1 user spreads to the children, so a parent with two users adds one
    // user to each child, not two.
    if (++userCount == 1)
        for (GS_Tree* child = firstChild; child != nullptr; child = child->nextSibling)
            if (auto* g = dynamic_cast<GS_Graphic*>(child)) g->addUser();
}

void GS_Graphic::setPathIndex(std::int32_t index) { pathIndex = index; }
std::int32_t GS_Graphic::getPathIndex() { return pathIndex; }

GS_Graphic* GS_Graphic::findGraphic(const char* graphicName, std::int32_t graphicId)
{
    if (graphicName == nullptr) return nullptr;
    // The walk also stops at a sibling that is not a GS_Graphic, since dynamic_cast then gives
    // null.
    for (GS_Graphic* g = this; g != nullptr; g = dynamic_cast<GS_Graphic*>(g->nextSibling)) {
        // A match needs both the id and the exact name.
        if (g->id == graphicId && std::strcmp(g->getName(), graphicName) == 0) return g;
        if (auto* child = dynamic_cast<GS_Graphic*>(g->firstChild))
            if (GS_Graphic* found = child->findGraphic(graphicName, graphicId)) return found;
    }
    return nullptr;
}

const char* GS_Graphic::getTypeName() { return "no type"; }
std::int32_t GS_Graphic::getGraphicKind() { return kind; }
float GS_Graphic::getWidth() { return width; }
float GS_Graphic::getHeight() { return height; }
void GS_Graphic::setWidth(float w) { width = w; }
void GS_Graphic::setHeight(float h) { height = h; }
bool GS_Graphic::isScalable() { return scalable; }
void GS_Graphic::setScalable(bool on) { scalable = on; }

namespace {
// Calls `operation` (true) on the first child and, with `withSiblings`, on the next sibling.
bool walkImages(GS_Graphic& g, bool withSiblings, bool (GS_Graphic::*operation)(bool))
{
    // The call is evaluated before "|| any", so both the child and the sibling are always visited;
    // each is called with true, so the recursion reaches the whole subtree below and every
    // following sibling.
    bool any = false;
    if (auto* child = dynamic_cast<GS_Graphic*>(g.firstChild)) any = (child->*operation)(true) || any;
    if (withSiblings)
        if (auto* next = dynamic_cast<GS_Graphic*>(g.nextSibling)) any = (next->*operation)(true) || any;
    return any;
}
}  // namespace

// The base graphic holds no images itself; the answer is true when any graphic reached returns
// true from its own override.
bool GS_Graphic::unloadImages(bool withSiblings) { return walkImages(*this, withSiblings, &GS_Graphic::unloadImages); }
bool GS_Graphic::releaseImages(bool withSiblings) { return walkImages(*this, withSiblings, &GS_Graphic::releaseImages); }

void GS_Graphic::setFrameValue(float value)
{
    // The value travels along the sibling chain; overrides call this to keep the chain going.
    if (auto* next = dynamic_cast<GS_Graphic*>(nextSibling)) next->setFrameValue(value);
}

void GS_Graphic::drawSimple(GS_Context* context, const GS_Rect& rect, float value)
{
    // Draws with angle 0 and alpha 1, passing only the value through.
    draw(context, rect, 0, 0, value, 0, 1);
}

void GS_Graphic::outputGraphic(std::FILE* file)
{
    if (file == nullptr) return;
    // The header record is followed by width and height with two decimals, scalable as yes/no,
    // then every adjustment row that differs from its default, logging each row looked at.
    writeText(file, GS_STD::cFormat("\n\nGRAPHIC name='%s' path='%d' type='%s'", getName(), getPathIndex(), getTypeName()));
    const char* graphic = getName();
    writeText(file, graphicPropertyRecord(graphic, "width", 0, GS_STD::cFormat("%.2f", static_cast<double>(getWidth()))));
    writeText(file,
              graphicPropertyRecord(graphic, "height", 0, GS_STD::cFormat("%.2f", static_cast<double>(getHeight()))));
    writeText(file, graphicPropertyRecord(graphic, "scalable", 0, isScalable() ? "yes" : "no"));
    writePropertyRecords(file, this, GS_PropertyOwner::kGraphic, graphic, 0, true);
}

// The base graphic has no properties of its own to read back.
void GS_Graphic::propertiesRead(std::FILE*) {}

void GS_Graphic::setProperty(const char* propertyName, std::int32_t, const char* value)
{
    if (propertyName == nullptr) return;
    // An absent value becomes the empty string, so every comparison and parse below has text to
    // read.
    if (value == nullptr) value = "";
    if (std::strcmp(propertyName, "width") == 0) {
        const float w = floatOfText(value);
        // Values of 0 or below, or unparsable ones, leave the size as it was: "0", "-5" and "abc"
        // change nothing.
        if (w > 0) setWidth(w);
    } else if (std::strcmp(propertyName, "height") == 0) {
        const float h = floatOfText(value);
        if (h > 0) setHeight(h);
    } else if (std::strcmp(propertyName, "scalable") == 0) {
        setScalable(scriptSaysYes(value));
    }
    // Runs for every name, so adjustment rows are set even when none of the three fixed names
    // matched.
    applyPropertyRows(this, propertyName, value);
}

bool applyPropertyRows(iView_PropertyInterface* object, const char* name, const char* value)
{
    if (object == nullptr || name == nullptr) return false;
    if (value == nullptr) value = "";
    GS_PropertyDescriptor table[iView_PropertyInterface::kMaxProperties];
    // The row count is capped at kMaxProperties before the loop reads the table.
    const std::int32_t count = std::min(object->getProperties(table), iView_PropertyInterface::kMaxProperties);
    for (std::int32_t i = 0; i < count; ++i) {
        GS_PropertyDescriptor& row = table[i];
        if (std::strcmp(row.name, name) != 0 || row.member == nullptr) continue;
        if (row.kind == GS_PropertyKind::kFloat) {
            float v;
            // Unparsable text leaves the float unchanged.
            if (GS_STD::SScanf(value, "%f", &v) == 1) *static_cast<float*>(row.member) = v;
            continue;
        }
        if (row.kind == GS_PropertyKind::kString) {
            // Text values are cut to the buffer the row declares.
            storeStringSetting(row, value);
            continue;
        }
        if (row.kind == GS_PropertyKind::kInteger) {
            std::int32_t result;
            if (row.enumerationNames != nullptr) {
                result = -1;
                // The name list ends at its first empty string. With names {"off","on",""}, "on"
                // gives 1; "7" falls to strtol below and gives 7.
                for (std::int32_t n = 0; !row.enumerationNames[n].empty(); ++n)
                    if (std::strcmp(row.enumerationNames[n].c_str(), value) == 0) {
                        result = n;
                        break;
                    }
                if (result < 0) {
                    char* end = nullptr;
                    errno = 0;
                    const long number = std::strtol(value, &end, 10);
                    // The whole text must be a number: no digits, trailing characters, long
                    // overflow or a value outside int32 all keep -1, which a row whose minimum is
                    // 0 then turns into its default.
                    if (end != value && *end == '\0' && errno == 0 && number >= INT32_MIN && number <= INT32_MAX)
                        result = static_cast<std::int32_t>(number);
                }
                if (static_cast<float>(result) < row.minimum || static_cast<float>(result) > row.maximum)
                    result = static_cast<std::int32_t>(row.defaultValue);
            } else {
                // Starting from the current value keeps it when "%d" fails; this path has no range
                // check.
                result = *static_cast<std::int32_t*>(row.member);
                GS_STD::SScanf(value, "%d", &result);
            }
            *static_cast<std::int32_t*>(row.member) = result;
            return true;
        }
        if (row.kind == GS_PropertyKind::kBool) {
            *static_cast<bool*>(row.member) = scriptSaysYes(value);
            return true;
        }
    }
    return false;
}

float GS_Graphic::getAccumulatedAdjustment(std::int32_t n)
{
    if (n < 0 || n >= kAdjustmentCount) return 0;
    float sum = 0;
    // Non-graphic ancestors add nothing, but the walk passes through them to the root. A child
    // with gamma 0.2 under a parent with 0.3 gives 0.5.
    for (GS_Tree* node = this; node != nullptr; node = node->parent)
        if (auto* g = dynamic_cast<GS_Graphic*>(node)) sum += g->adjustments[n];
    return sum;
}

bool GS_Graphic::hasAdjustments()
{
    // Each level's sums already include its ancestors, so the first level with any non-zero sum
    // logs those sums and answers true.
    for (GS_Tree* node = this; node != nullptr; node = node->parent) {
        auto* g = dynamic_cast<GS_Graphic*>(node);
        if (g == nullptr) continue;
        bool any = false;
        for (std::int32_t n = 0; n < kAdjustmentCount; ++n) {
            const float v = g->getAccumulatedAdjustment(n);
            if (v != 0) {
                GS_STD::printf("%s Adjustment %d = %f", g->getName(), n, v);
                any = true;
            }
        }
        if (any) return true;
    }
    return false;
}

void writePropertyRecords(std::FILE* file, iView_PropertyInterface* object, GS_PropertyOwner kind, const char* owner,
                          std::int32_t id, bool logEachRow)
{
    if (object == nullptr) return;
    GS_PropertyDescriptor table[iView_PropertyInterface::kMaxProperties];
    const std::int32_t count = std::min(object->getProperties(table), iView_PropertyInterface::kMaxProperties);
    for (std::int32_t i = 0; i < count; ++i) {
        const GS_PropertyDescriptor& row = table[i];
        // Logged before the null-member check, so every row appears in the log.
        if (logEachRow) GS_STD::printf("%d %s Property %s", i, owner, row.name);
        if (row.member == nullptr) continue;
        std::string value;
        switch (row.kind) {
        case GS_PropertyKind::kFloat: {
            const float v = *static_cast<const float*>(row.member);
            // Exact comparison: a value equal to the default is not written, and it reads back as
            // the default.
            if (v == row.defaultValue) continue;
            value = GS_STD::cFormat(row.step >= 0.01f ? "%.2f" : "%.5f", static_cast<double>(v));
            break;
        }
        case GS_PropertyKind::kInteger: {
            const std::int32_t v = *static_cast<const std::int32_t*>(row.member);
            if (v == static_cast<std::int32_t>(row.defaultValue)) continue;
            const char* valueName = nullptr;
            if (row.enumerationNames != nullptr && v >= 0) {
                std::int32_t n = 0;
                while (n < v && !row.enumerationNames[n].empty()) ++n;
                if (n == v && !row.enumerationNames[n].empty()) valueName = row.enumerationNames[n].c_str();
            }
            value = valueName != nullptr ? std::string(valueName) : std::to_string(v);
            break;
        }
        case GS_PropertyKind::kString: {
            // A buffer is read no further than the capacity its row declares.
            const auto* text = static_cast<const char*>(row.member);
            const std::size_t n = row.capacity > 0 ? strnlen(text, static_cast<std::size_t>(row.capacity))
                                                   : std::strlen(text);
            value.assign(text, n);
            break;
        }
        case GS_PropertyKind::kBool: {
            const bool v = *static_cast<const bool*>(row.member);
            // A bool row's default is true only when defaultValue is exactly 1; values are written
            // as YES/NO.
            if (v == (row.defaultValue == 1)) continue;
            value = v ? "YES" : "NO";
            break;
        }
        // Rows of any other kind write nothing.
        default: continue;
        }
        // Reached by text rows always and by the other kinds only when they differ from their
        // defaults.
        writeText(file, propertyRecord(kind, owner, row.name, id, value));
    }
}

// --- image graphics --------------------------------------------------------------------------

GS_PngGraphic::GS_PngGraphic(GS_ViewMan* owner, std::int32_t graphicId) : GS_Graphic(owner, graphicId) { kind = 1; }

void GS_PngGraphic::receiveMessage(GS_Object* sender, GS_Message message, std::int32_t argument, void* data)
{
    if (message == GS_Message::kWriteScriptRecords || message == GS_Message::kWriteScriptProperties) {
        // A graphic without users writes no records or properties.
        if (userCount > 0) GS_Graphic::receiveMessage(sender, message, argument, data);
        return;
    }
    if (message == GS_Message::kLoadPictures) {
        auto* loaded = static_cast<std::int32_t*>(data);
        // data points to a counter shared by all receivers of one round; each graphic that loads
        // raises it, and no more load once it passes 9, so a round starting at 0 loads at most ten
        // graphics. Null data loads nothing.
        if (userCount > 0 && !isLoaded() && loaded != nullptr && *loaded <= 9) {
            ++*loaded;
            loadIfNeeded();
        }
        return;
    }
    GS_Graphic::receiveMessage(sender, message, argument, data);
}

const char* GS_PngGraphic::getTypeName() { return "png"; }
// An image graphic writes no GRAPHIC record of its own.
void GS_PngGraphic::outputGraphic(std::FILE*) {}
std::int32_t GS_PngGraphic::getImageKind() { return imageKind; }
const char* GS_PngGraphic::getFilePath() { return filePath; }

void GS_PngGraphic::setFilePath(const char* path)
{
    // At most 63 characters are copied and the last byte always ends the text; null stores an
    // empty path.
    std::strncpy(filePath, path != nullptr ? path : "", sizeof filePath - 1);
    filePath[sizeof filePath - 1] = '\0';
}

GS_PngGraphic* GS_PngGraphic::findByFilePath(const char* path)
{
    if (path == nullptr) return nullptr;
    // Siblings are compared by exact path, and those that are not image graphics are passed over.
    for (GS_Tree* node = this; node != nullptr; node = node->nextSibling)
        if (auto* g = dynamic_cast<GS_PngGraphic*>(node); g != nullptr && std::strcmp(g->filePath, path) == 0) return g;
    return nullptr;
}

namespace {

}  // namespace

namespace {

// Hue (degrees), saturation and value (percent) added to one straight pixel; greys have no
// hue and take hue 0 when saturation is added.
void shiftPixelHSV(std::uint8_t* p, float H, float S, float V)
{
    const float r = p[0] / 255.0f, gr = p[1] / 255.0f, b = p[2] / 255.0f;
    const float mx = std::max({r, gr, b});
    const float mn = std::min({r, gr, b});
    const float delta = mx - mn;
    // Black (mx 0) gets saturation 0 instead of a division by zero.
    float sat = mx > 0 ? delta / mx : 0.0f;
    float hue = 0;
    if (delta > 0) {
        // Hue sectors of 60 degrees around the largest channel; pure red (1,0,0) gives hue 0,
        // saturation 1, value 1.
        if (r >= mx) hue = 60 * ((gr - b) / delta);
        else if (gr >= mx) hue = 60 * ((b - r) / delta + 2);
        else hue = 60 * ((r - gr) / delta + 4);
        if (hue < 0) hue += 360;
    }
    // S and V are percentages: S=50 adds 0.5 to the saturation before clamping to 0..1.
    sat = std::clamp(sat + S * 0.01f, 0.0f, 1.0f);
    const float value = std::clamp(mx + V * 0.01f, 0.0f, 1.0f);
    // A result without saturation is written as a grey of the new value, and the hue is skipped.
    if (sat <= 0) {
        p[0] = p[1] = p[2] = static_cast<std::uint8_t>(value * 255 + 0.5f);
        return;
    }
    hue += H;
    if (hue > 360) hue -= 360;
    float out[3];
    // The hue becomes a sector in 0..6; a NaN hue or one still at or above 360 maps to sector 0.
    GS_Colour::sectorToRGB(hue >= 360 || !(hue >= 0) ? 0.0f : hue / 60, sat, value, out);
    for (int ch = 0; ch < 3; ++ch) p[ch] = static_cast<std::uint8_t>(std::clamp(out[ch], 0.0f, 1.0f) * 255 + 0.5f);
}

}  // namespace

void GS_PngGraphic::applyAdjustments(std::uint8_t* rgba, std::int32_t count, float g)
{
    if (rgba == nullptr || count <= 0) return;
    // The scan's result stays in the member that hasTransparency reports, and it also decides
    // whether pixels are unpremultiplied.
    transparency = false;
    for (std::int32_t i = 0; i < count; ++i)
        if (rgba[i * 4 + 3] != 255) {
            transparency = true;
            break;
        }
    applyAdjustment(prepareAdjustment(g), rgba, count, transparency);
}

GS_PngGraphic::PixelAdjustment GS_PngGraphic::prepareAdjustment(float g)
{
    PixelAdjustment adjustment;
    // A graphics gamma within 0.001 of 1 with no adjustments anywhere up the chain gives the
    // identity, which applyAdjustment skips entirely.
    if (std::fabs(g - 1) <= 0.001f && !hasAdjustments()) return adjustment;
    adjustment.identity = false;
    // Every 3 units of exposure double the gain: 3 gives ×2, 6 gives ×4.
    const float gain = std::pow(2.0f, getAccumulatedAdjustment(kExposure) / 3);
    const float offset = getAccumulatedAdjustment(kOffset);
    // The denominator is kept at least 0.001, so a gamma sum of zero or below gives no division by
    // zero. With g=1, gamma 1 and no other changes, power is 0.5 and input 64 maps to 128.
    const float power = 1 / std::max(0.001f, getAccumulatedAdjustment(kGamma) + g);
    for (int v = 0; v < 256; ++v) {
        const float base = (static_cast<float>(v) * gain + offset) / 255;
        // A negative or non-finite base, such as a negative offset, maps to 0 instead of feeding
        // pow.
        const float out = base < 0 || !std::isfinite(base) ? 0.0f : std::pow(base, power) * 255 + 0.5f;
        adjustment.curve[v] = static_cast<std::uint8_t>(std::isfinite(out) ? std::clamp(out, 0.0f, 255.0f) : 0.0f);
    }
    adjustment.hue = getAccumulatedAdjustment(kHue);
    adjustment.saturation = getAccumulatedAdjustment(kSaturation);
    adjustment.value = getAccumulatedAdjustment(kValueShift);
    return adjustment;
}

void GS_PngGraphic::applyAdjustment(const PixelAdjustment& adjustment, std::uint8_t* rgba, std::int32_t count,
                                    bool transparent)
{
    if (adjustment.identity || rgba == nullptr) return;
    const float H = adjustment.hue, S = adjustment.saturation, V = adjustment.value;
    const bool shiftHSV = H != 0 || S != 0 || V != 0;
    // One pass per pixel: straight colour, tone curve, hue/saturation/value, premultiplied
    // again. Every step reads only its own pixel, so the order of pixels does not matter.
    for (std::int32_t i = 0; i < count; ++i) {
        std::uint8_t* p = rgba + static_cast<std::size_t>(i) * 4;
        if (transparent) {
            const std::uint8_t* row = GS_Context::unpremultiplyRow(p[3]);
            // The channel is held to alpha before the lookup, since a premultiplied channel cannot
            // exceed its alpha.
            for (int ch = 0; ch < 3; ++ch) p[ch] = row[std::min(p[ch], p[3])];
        }
        for (int ch = 0; ch < 3; ++ch) p[ch] = adjustment.curve[p[ch]];
        if (shiftHSV) shiftPixelHSV(p, H, S, V);
        // Premultiplies again: c=200 with alpha 128 gives (25600+127)>>8 = 100.
        if (transparent)
            for (int ch = 0; ch < 3; ++ch) p[ch] = static_cast<std::uint8_t>((p[ch] * p[3] + 127) >> 8);
    }
}

// --- multi-frame graphics ----------------------------------------------------------------------

GS_MultiFrameGraphic::GS_MultiFrameGraphic(GS_ViewMan* owner, std::int32_t graphicId) : GS_Graphic(owner, graphicId) {}

void GS_MultiFrameGraphic::receiveMessage(GS_Object* sender, GS_Message message, std::int32_t argument, void* data)
{
    // Only the records message is dropped for an unused strip; the properties message still goes
    // on.
    if (message == GS_Message::kWriteScriptRecords && userCount == 0) return;
    GS_Graphic::receiveMessage(sender, message, argument, data);
}

void GS_MultiFrameGraphic::addChild(GS_Tree* node)
{
    auto* frame = dynamic_cast<GS_Graphic*>(node);
    // The first frame, and anything that is not a graphic, goes through the base, which refuses
    // non-graphics, so frameCount counts only graphics.
    if (frame == nullptr || firstChild == nullptr) {
        GS_Graphic::addChild(node);
        if (frame != nullptr) ++frameCount;
        return;
    }
    insertFrame(frame);
    ++frameCount;
}

void GS_MultiFrameGraphic::setName(const char* text)
{
    GS_GuiObject::setName(text);
    if (text == nullptr) return;
    const char* from = text;
    // "_rot" followed by an integer sets the step: "knob_rot-270" gives -270, while "_rot0" or
    // "_rotx" keep the current step.
    if (const char* rot = std::strstr(text, "_rot")) {
        std::int32_t step = 0;
        if (GS_STD::SScanf(rot + 4, "%d", &step) == 1 && step != 0) rotationStep = static_cast<float>(step);
        from = rot;
    }
    // When "_rot" is present, "_LED" is searched only from there on, so "a_LED_rot90" does not
    // turn LED mode on; a later name never turns it off.
    if (std::strstr(from, "_LED") != nullptr) led = true;
}

void GS_MultiFrameGraphic::addUser()
{
    GS_Graphic::addUser();
    // The stored size is taken from the first frame each time a user is added, as a fallback for
    // when no frame is loaded.
    if (auto* first = dynamic_cast<GS_Graphic*>(firstChild)) {
        width = first->getWidth();
        height = first->getHeight();
    }
}

const char* GS_MultiFrameGraphic::getTypeName() { return "multi"; }

float GS_MultiFrameGraphic::getWidth()
{
    // The first loaded image frame gives the size; otherwise the stored width is used.
    for (GS_Tree* child = firstChild; child != nullptr; child = child->nextSibling)
        if (auto* image = dynamic_cast<GS_PngGraphic*>(child); image != nullptr && image->isLoaded()) return image->getWidth();
    return width;
}

float GS_MultiFrameGraphic::getHeight()
{
    for (GS_Tree* child = firstChild; child != nullptr; child = child->nextSibling)
        if (auto* image = dynamic_cast<GS_PngGraphic*>(child); image != nullptr && image->isLoaded()) return image->getHeight();
    return height;
}

void GS_MultiFrameGraphic::setFrameValue(float value)
{
    // In LED mode the host is told of the change first, then the value is kept for draw.
    if (led) {
        sendToHost(kControlBit, GS_Message::kGraphicChanged, 0, this);
        ledValue = value;
    }
    GS_Graphic::setFrameValue(value);
}

GS_Graphic* GS_MultiFrameGraphic::frameAt(std::int32_t k)
{
    // A negative index (a negative value) counts as no frame, like one past the end.
    if (k < 0) return nullptr;
    GS_Tree* child = firstChild;
    // An index past the last frame runs out of children and gives null.
    for (std::int32_t i = 0; child != nullptr && i < k; ++i) child = child->nextSibling;
    return dynamic_cast<GS_Graphic*>(child);
}

void GS_MultiFrameGraphic::draw(GS_Context* context, const GS_Rect& rect, std::int32_t, std::int32_t, float v, float,
                                float)
{
    // A value that is no number (a control's range of zero width) chooses the first frame.
    if (!std::isfinite(v)) v = 0;
    // At least 1, so n - 1 is never negative.
    const float n = static_cast<float>(std::max(frameCount, 1));
    // Clamped before the conversion, so huge or negative positions still give an int32 index that
    // frameAt can refuse.
    auto index = [](float x) { return static_cast<std::int32_t>(std::clamp(x, -1.0f, 1e6f)); };
    if (led) {
        // The stored LED value picks the position and v acts as alpha. With 5 frames and ledValue
        // 0.6, x=2.4: frame 2 is drawn at alpha v and frame 3 at 0.4·v.
        const float x = (n - 1) * ledValue;
        const std::int32_t k = index(std::floor(x));
        GS_Graphic* frame = frameAt(k);
        if (frame == nullptr) return;
        frame->draw(context, rect, 0, 0, 1, 0, v);
        if (GS_Graphic* next = frameAt(k + 1)) next->draw(context, rect, 0, 0, 1, 0, (x - static_cast<float>(k)) * v);
        return;
    }
    // Rotation blend. With 3 frames, step 90 and v 0.75: x=1.5, k=1, f=0.5, d=-45; frame 1 is
    // drawn at angle -22.5 with alpha 1, and frame 2 at 22.5 with alpha 0.5.
    if (frameCount >= 2 && v != 0 && v != 1 && rotationStep != 0) {
        const float x = (n - 1) * v;
        const std::int32_t k = index(std::floor(x));
        const float f = x - static_cast<float>(k);
        const float d = -rotationStep / (n - 1);
        GS_Graphic* frame = frameAt(k);
        if (frame == nullptr) return;
        frame->draw(context, rect, 0, 0, v, f * d, 1);
        if (GS_Graphic* next = frameAt(k + 1)) next->draw(context, rect, 0, 0, v, f * d - d, f);
        return;
    }
    // Otherwise the nearest frame is drawn: with 4 frames and v 0.5, 1.5+0.5 gives frame 2.
    if (GS_Graphic* frame = frameAt(index((n - 1) * v + 0.5f))) frame->drawSimple(context, rect, v);
}

void GS_MultiFrameGraphic::insertFrame(GS_Graphic* frame)
{
    if (frame == nullptr) return;
    if (host != nullptr) frame->setHost(host);
    frame->parent = this;
    auto before = [](const char* a, const char* b) {
        return std::strcmp(a, b) < 0;  // byte-wise: strcmp compares as unsigned char
    };
    GS_Tree* previous = nullptr;
    GS_Tree* at = firstChild;
    // The walk stops at the first name strictly greater, so equal names go after the ones already
    // there. Inserting "b" among "a","c" puts it between them; frameCount is left to addChild.
    while (at != nullptr && !before(frame->getName(), at->getName())) {
        previous = at;
        at = at->nextSibling;
    }
    frame->previousSibling = previous;
    frame->nextSibling = at;
    if (at != nullptr) at->previousSibling = frame;
    if (previous != nullptr) previous->nextSibling = frame;
    else firstChild = frame;
}

std::int32_t GS_MultiFrameGraphic::getNumFrames() { return frameCount; }

GS_Graphic* GS_MultiFrameGraphic::findFrame(const char* frameName)
{
    if (frameName == nullptr) return nullptr;
    for (GS_Tree* child = firstChild; child != nullptr; child = child->nextSibling)
        if (std::strcmp(child->getName(), frameName) == 0) return dynamic_cast<GS_Graphic*>(child);
    return nullptr;
}

std::int32_t GS_MultiFrameGraphic::getFrameIndex(const char* frameName)
{
    if (frameName == nullptr) return -1;
    std::int32_t i = 0;
    // The index follows sibling order, which is name order for every frame inserted after the
    // first.
    for (GS_Tree* child = firstChild; child != nullptr; child = child->nextSibling, ++i)
        if (std::strcmp(child->getName(), frameName) == 0) return i;
    return -1;
}

void GS_MultiFrameGraphic::getFrameName(std::int32_t i, char* buffer, std::size_t capacity)
{
    if (buffer == nullptr || capacity == 0) return;
    buffer[0] = '\0';
    GS_Tree* chosen = nullptr;
    std::int32_t k = 0;
    // When i is never reached, whether too large or negative, the last frame stays chosen.
    for (GS_Tree* child = firstChild; child != nullptr; child = child->nextSibling, ++k) {
        chosen = child;
        if (k == i) break;
    }
    if (chosen == nullptr) return;
    // At most capacity - 1 bytes are copied and the buffer always ends with a terminator.
    std::strncpy(buffer, chosen->getName(), capacity - 1);
    buffer[capacity - 1] = '\0';
}
