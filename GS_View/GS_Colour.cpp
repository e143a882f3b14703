/*
 * Holds a straight RGBA colour in floats, with a separate hue/saturation/value triple and a stop
 * location; a colour with child colours is read as a gradient whose stops are interpolated by
 * sample. Named constructors take their number from a process-wide atomic counter and check the
 * view manager for a clashing name. The HSV fields and the RGB channels are kept in step only by
 * calls: updateHSV derives HSV from RGB, updateRGB the reverse, and shiftHSV changes HSV alone, so
 * updateRGB must follow it. Packed, byte and premultiplied forms are made on demand, and script
 * records are written on the script-record message.
 */
#include "GS_View/GS_Colour.h"

#include "GS_View/GS_ViewMan.h"
#include "GlimmersetFrame/GS_Messages.h"
#include "GlimmersetFrame/GS_CFormat.h"
#include "GlimmersetFrame/GS_STD.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <string>

namespace {

// Counts the colours the two named constructors make; its value is read as the number in generated
// names, so the first unnamed colour is "Colour 0".
std::atomic<std::int32_t> colourCounter{0};

constexpr std::uint32_t kColourMask = GS_GuiObject::kGuiObjectBit | GS_GuiObject::kEditableBit | GS_GuiObject::kColourBit;

// Non-finite input gives 0, not an end of the range: 1.5 gives 1, NaN and +inf give 0.
float clamp01(float v) { return std::isfinite(v) ? std::clamp(v, 0.0f, 1.0f) : 0.0f; }

// Truncates rather than rounds: 0.5 gives 127.
std::uint32_t packChannel(float v) { return static_cast<std::uint32_t>(clamp01(v) * 255.0f); }

}  // namespace

// Sets no type mask and does not touch the counter.
GS_Colour::GS_Colour() : GS_GuiObject(nullptr) { setName("plain colour"); }

GS_Colour::GS_Colour(GS_ViewMan* owner, const char* colourName) : GS_GuiObject(owner)
{
    typeMask = kColourMask;
    if (colourName == nullptr) generateName("Colour");
    else if (std::strcmp(colourName, "GRADIENT") == 0) generateName("Gradient");
    else setName(colourName);
    // Counted after the name is made, so generateName sees the count before this colour.
    colourCounter.fetch_add(1);
}

GS_Colour::GS_Colour(GS_ViewMan* owner, const char* colourName, std::uint32_t packedRGBA) : GS_GuiObject(owner)
{
    typeMask = kColourMask;
    if (colourName == nullptr) generateName("Colour");
    else setName(colourName);
    colourCounter.fetch_add(1);
    setRGBA32(packedRGBA);
}

// A null source leaves the default channels and sets no name; a copy is not counted and keeps the
// source's location and element flag.
GS_Colour::GS_Colour(const GS_Colour* source, GS_ViewMan* owner) : GS_GuiObject(owner)
{
    typeMask = kColourMask;
    if (source == nullptr) return;
    red = source->red;
    green = source->green;
    blue = source->blue;
    alpha = source->alpha;
    location = source->location;
    element = source->element;
    const std::string copyName = std::string("Copy of ") + source->getName();
    setName(copyName.c_str());
    GS_STD::printf("created %s", name.c_str());
    // Stops are copied recursively, each named and logged as its own copy; children that are not
    // colours are not copied.
    for (GS_Tree* child = source->firstChild; child != nullptr; child = child->nextSibling)
        if (auto* stop = dynamic_cast<GS_Colour*>(child)) addChild(new GS_Colour(stop, owner));
}

// Tries "<kind> <count>" first and, on a clash, "<kind> 1", "<kind> 2" and on until the view
// manager finds none; with count 5 and "Colour 5" taken, "Colour 1" is tried next. Without a view
// manager the first candidate is used unchecked.
void GS_Colour::generateName(const char* kind)
{
    char candidate[32];
    GS_STD::sprintf(candidate, "%s %d", kind, colourCounter.load());
    std::int32_t next = 1;
    while (viewMan != nullptr && viewMan->findColour(candidate) != nullptr) {
        GS_STD::printf("Colour '%s' already exists!", candidate);
        GS_STD::sprintf(candidate, "%s %d", kind, next++);
    }
    setName(candidate);
}

std::int32_t GS_Colour::createdCount() { return colourCounter.load(); }

void GS_Colour::receiveMessage(GS_Object* sender, GS_Message message, std::int32_t argument, void* data)
{
    // The script-record message carries the FILE* in data and is not passed on to the base class.
    if (message == GS_Message::kWriteScriptRecords) {
        if (isWrittenToScript()) outputColour(static_cast<std::FILE*>(data));
        return;
    }
    GS_GuiObject::receiveMessage(sender, message, argument, data);
}

// Any child counts, whether or not it is a colour.
bool GS_Colour::isGradient() const { return firstChild != nullptr; }

// Every child is counted, plus this colour as stop 0.
std::int32_t GS_Colour::getNumStops() { return countChildren() + 1; }

GS_Colour* GS_Colour::getStop(std::int32_t index)
{
    if (index == 0) return this;
    if (index < 0) return nullptr;
    GS_Tree* child = firstChild;
    // Index 1 is the first child, index 2 its next sibling; an index past the last child, or one
    // landing on a non-colour child, gives null.
    for (std::int32_t i = 1; child != nullptr && i < index; ++i) child = child->nextSibling;
    return dynamic_cast<GS_Colour*>(child);
}

// A null source gives opaque black and a plain colour its own channels. For a gradient, lower
// becomes the stop with the largest location above 0 and not past p, upper the stop with the
// smallest location from p up to 1, a later stop winning a tie. Stops at 0 red and 1 blue sampled
// at 0.25 give lower the root, upper the child, t 0.25: three parts red, one part blue.
void GS_Colour::sample(const GS_Colour* source, float position, float out[4])
{
    if (source == nullptr) {
        out[0] = out[1] = out[2] = 0;
        out[3] = 1;
        return;
    }
    if (!source->isGradient()) {
        out[0] = source->red;
        out[1] = source->green;
        out[2] = source->blue;
        out[3] = source->alpha;
        return;
    }
    // Negative and non-finite positions read as 0; there is no upper clamp here.
    const float p = position < 0 || !std::isfinite(position) ? 0.0f : position;
    const GS_Colour* lower = source;
    const GS_Colour* upper = source;
    float lowerLoc = 0;
    float upperLoc = 1;
    auto consider = [&](const GS_Colour* stop) {
        const float l = stop->location;
        if (p >= l && l > lowerLoc) {
            lower = stop;
            lowerLoc = l;
        }
        if (l >= p && l <= upperLoc) {
            upper = stop;
            upperLoc = l;
        }
    };
    consider(source);
    for (const GS_Tree* child = source->firstChild; child != nullptr; child = child->nextSibling)
        if (auto* stop = dynamic_cast<const GS_Colour*>(child)) consider(stop);
    // No stop found in p..1 leaves upper without a matching location, so it falls back to lower;
    // at p 1.5 with stops 0 and 1 both become the stop at 1 and its colour is returned.
    if (upper->location != upperLoc) upper = lower;
    if (lower->location != lowerLoc) lower = upper;
    // Equal bounds give t 1, the upper stop's colour, and avoid dividing by zero.
    const float t = upperLoc == lowerLoc ? 1.0f : (p - lowerLoc) / (upperLoc - lowerLoc);
    out[0] = lower->red + t * (upper->red - lower->red);
    out[1] = lower->green + t * (upper->green - lower->green);
    out[2] = lower->blue + t * (upper->blue - lower->blue);
    out[3] = lower->alpha + t * (upper->alpha - lower->alpha);
}

void GS_Colour::setFromGradientAt(const GS_Colour* source, float position)
{
    float rgba[4];
    sample(source, position, rgba);
    setRGBA(rgba[0], rgba[1], rgba[2], rgba[3]);
}

void GS_Colour::setLocation(float valueIn) { location = valueIn; }

float GS_Colour::getLocation() const { return location; }

float* GS_Colour::channelField(std::int32_t channel)
{
    switch (channel) {
    case 0: return &red;
    case 1: return &green;
    case 2: return &blue;
    case 3: return &alpha;
    case 4: return &location;
    default: return nullptr;
    }
}

// The bytes are read as premultiplied: (64, 0, 0, 128) gives red about 0.5 after dividing by
// alpha.
void GS_Colour::setFromBytes(const std::uint8_t rgba[4])
{
    setRGBA8(rgba[0], rgba[1], rgba[2], rgba[3]);
    unpremultiply();
}

std::array<std::uint8_t, 4> GS_Colour::sampleBytes(float position) const
{
    float rgba[4];
    sample(this, position, rgba);
    // Each channel is multiplied by the unrounded alpha times 255 and truncated: (1, 0.5, 0, 0.5)
    // gives bytes 127, 63, 0, 127.
    const float a = clamp01(rgba[3]) * 255.0f;
    return {static_cast<std::uint8_t>(clamp01(rgba[0]) * a), static_cast<std::uint8_t>(clamp01(rgba[1]) * a),
            static_cast<std::uint8_t>(clamp01(rgba[2]) * a), static_cast<std::uint8_t>(a)};
}

std::array<std::uint8_t, 4> GS_Colour::getPremultipliedBytes() const
{
    // Here alpha is truncated to a byte first and the channels are scaled by that whole byte
    // value.
    const auto a = static_cast<std::uint8_t>(clamp01(alpha) * 255.0f);
    return {static_cast<std::uint8_t>(clamp01(red) * a), static_cast<std::uint8_t>(clamp01(green) * a),
            static_cast<std::uint8_t>(clamp01(blue) * a), a};
}

// Hue is in degrees from 0 below 360, saturation and value follow the channels' range. (1, 0.5,
// 0): value 1, saturation 1, red is largest so hue is 60 × 0.5 = 30.
void GS_Colour::updateHSV()
{
    const float maxC = std::max({red, green, blue});
    const float minC = std::min({red, green, blue});
    value = maxC;
    const float delta = maxC - minC;
    // Black has neither hue nor saturation.
    if (maxC <= 0) {
        saturation = 0;
        hue = 0;
        return;
    }
    saturation = delta / maxC;
    // A grey has no hue; 0 keeps it grey through updateRGB.
    if (delta <= 0) {
        hue = 0;
        return;
    }
    // When two channels tie for largest, red is tested first, then green.
    if (red >= maxC) hue = 60.0f * ((green - blue) / delta);
    else if (green >= maxC) hue = 60.0f * ((blue - red) / delta + 2.0f);
    else hue = 60.0f * ((red - green) / delta + 4.0f);
    if (hue < 0) hue += 360.0f;
}

void GS_Colour::sectorToRGB(float sector, float s, float v, float out[3])
{
    // The sector is clamped to -1..7 and truncated; cases 0 to 4 are the first five sixths, and
    // the default serves sector 5 and every value out of range. Hue 30 gives sector 0.5: f 0.5, p
    // 0, t 0.5, so (1, 0.5, 0), the inverse of the updateHSV example.
    const int i = static_cast<int>(std::clamp(sector, -1.0f, 7.0f));
    const float f = sector - static_cast<float>(i);
    const float p = (1 - s) * v;
    const float q = (1 - s * f) * v;
    const float t = (1 - s * (1 - f)) * v;
    switch (i) {
    case 0: out[0] = v, out[1] = t, out[2] = p; break;
    case 1: out[0] = q, out[1] = v, out[2] = p; break;
    case 2: out[0] = p, out[1] = v, out[2] = t; break;
    case 3: out[0] = p, out[1] = q, out[2] = v; break;
    case 4: out[0] = t, out[1] = p, out[2] = v; break;
    default: out[0] = v, out[1] = p, out[2] = q; break;
    }
}

void GS_Colour::updateRGB()
{
    // A negative saturation is stored back as 0; value is used unclamped.
    if (saturation < 0) saturation = 0;
    // A hue outside 0 up to 360, or NaN, is read as 0.
    const float h = hue >= 360.0f || !(hue >= 0) ? 0.0f : hue / 60.0f;
    float rgb[3];
    sectorToRGB(h, saturation, value, rgb);
    red = rgb[0], green = rgb[1], blue = rgb[2];
}

void GS_Colour::shiftHSV(float dHue, float dSaturation, float dValue)
{
    // The hue wraps once, so a shift beyond 360 either way leaves it out of range, which updateRGB
    // reads as 0. The RGB channels are untouched until updateRGB runs.
    hue += dHue;
    if (hue < 0) hue += 360.0f;
    if (hue >= 360.0f) hue -= 360.0f;
    saturation = std::clamp(saturation + dSaturation, 0.0f, 1.0f);
    value = std::clamp(value + dValue, 0.0f, 1.0f);
}

// Copies the four channels from source into this colour; name, location, element flag and HSV are
// left as they are.
void GS_Colour::copyTo(const GS_Colour* source)
{
    if (source == nullptr) return;
    red = source->red;
    green = source->green;
    blue = source->blue;
    alpha = source->alpha;
}

void GS_Colour::tintWith(const GS_Colour* tint)
{
    if (tint == nullptr) return;
    // The tint is rescaled to this colour's RGB length, then blended in by the tint's alpha and
    // capped at 1. Own (0.5, 0.5, 0.5) tinted by opaque (1, 0, 0): k is about 0.866, giving
    // (0.866, 0, 0). A black tint keeps k 1; tint alpha 0 leaves the colour as it was; own alpha
    // is never changed.
    const float own = std::sqrt(red * red + green * green + blue * blue);
    const float tintLength = std::sqrt(tint->red * tint->red + tint->green * tint->green + tint->blue * tint->blue);
    const float k = tintLength == 0 ? 1.0f : own / tintLength;
    const float a = tint->alpha;
    red = std::min(1.0f, tint->red * k * a + red * (1 - a));
    green = std::min(1.0f, tint->green * k * a + green * (1 - a));
    blue = std::min(1.0f, tint->blue * k * a + blue * (1 - a));
}

void GS_Colour::setRGBA32(std::uint32_t packed)
{
    // Red is the most significant byte, alpha the least.
    red = static_cast<float>(packed >> 24) / 255.0f;
    green = static_cast<float>((packed >> 16) & 255) / 255.0f;
    blue = static_cast<float>((packed >> 8) & 255) / 255.0f;
    alpha = static_cast<float>(packed & 255) / 255.0f;
}

void GS_Colour::setRGBA8(int r, int g, int b, int a)
{
    // Only the low byte of each argument is used: 256 reads as 0.
    red = static_cast<float>(r & 255) / 255.0f;
    green = static_cast<float>(g & 255) / 255.0f;
    blue = static_cast<float>(b & 255) / 255.0f;
    alpha = static_cast<float>(a & 255) / 255.0f;
}

void GS_Colour::setRGBA(float r, float g, float b, float a)
{
    // No clamping: values outside 0..1 are stored as given.
    red = r;
    green = g;
    blue = b;
    alpha = a;
}

std::array<float, 4> GS_Colour::getRGBA() const { return {red, green, blue, alpha}; }

void GS_Colour::unpremultiply()
{
    if (alpha == 0) {
        red = green = blue = 0;
        return;
    }
    red /= alpha;
    green /= alpha;
    blue /= alpha;
}

void GS_Colour::scaleAlpha(float factor)
{
    // Scales this colour and its first child; a colour flagged as an element also passes the
    // factor on to its next sibling, so a chain of element stops is walked one after another.
    alpha *= factor;
    if (auto* child = dynamic_cast<GS_Colour*>(firstChild)) child->scaleAlpha(factor);
    if (element)
        if (auto* next = dynamic_cast<GS_Colour*>(nextSibling)) next->scaleAlpha(factor);
}

std::uint32_t GS_Colour::getRGBA32() const
{
    return (packChannel(red) << 24) + (packChannel(green) << 16) + (packChannel(blue) << 8) + packChannel(alpha);
}

std::string GS_Colour::scriptRecord() const
{
    // An element stop always writes its location and its parent's name, empty without a parent;
    // rgba is unpadded hex, so opaque black is written "ff".
    if (element) {
        const char* parentName = parent != nullptr ? parent->getName() : "";
        return GS_STD::cFormat("\n\nCOL_ELEMENT name='%s' parent='%s' rgba='%x' location='%f'", name.c_str(), parentName,
                               getRGBA32(), static_cast<double>(location));
    }
    // A plain colour at location 0 omits the location field.
    if (location == 0) return GS_STD::cFormat("\n\nCOLOUR name='%s' rgba='%x'", name.c_str(), getRGBA32());
    return GS_STD::cFormat("\n\nCOLOUR name='%s' rgba='%x' location='%f'", name.c_str(), getRGBA32(),
                           static_cast<double>(location));
}

void GS_Colour::outputColour(std::FILE* file)
{
    if (file == nullptr) return;
    const std::string record = scriptRecord();
    std::fwrite(record.data(), 1, record.size(), file);
}

bool GS_Colour::hasTransparency(bool includeNext)
{
    // Own alpha below 1 answers at once; the next sibling and the first child are then checked
    // without following their own next siblings.
    if (alpha < 1) return true;
    if (includeNext)
        if (auto* next = dynamic_cast<GS_Colour*>(nextSibling); next != nullptr && next->hasTransparency(false)) return true;
    if (auto* child = dynamic_cast<GS_Colour*>(firstChild)) return child->hasTransparency(false);
    return false;
}
