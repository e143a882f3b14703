#include "GS_View/GS_CG_Context.h"

#include "GS_View/GS_Font.h"
#include "GlimmersetFrame/GS_STD.h"
#include "platform/graphics/CoverageStore.h"
#include "platform/graphics/Gradient.h"
#include "platform/graphics/Image.h"
#include "platform/graphics/Raster.h"
#include "platform/graphics/Text.h"

#include <cmath>
#include <functional>
#include <mutex>
#include <numbers>
#include <set>
#include <string>

namespace pg = gs::plat::graphics;
namespace pt = gs::plat::text;

namespace {

constexpr const char* kNullOpNames[] = {"strokePath", "fillPath",     "drawLine",     "strokeRect",
                                        "fillRect",   "fillArc",      "setFontSize",  "setClipRect",
                                        "saveState",  "restoreState", "drawCGImage",  "setCGContextRef"};

constexpr float kBreakMarker = -10000.0f;

// The face a font record's native handle holds.
struct NativeFace {
    std::shared_ptr<const pt::Face> face;
};

void releaseNativeFace(GS_Font* font) { delete static_cast<NativeFace*>(font->getNativeFont()); }

// The font files refused in this process. An editor sets each of its fonts many times while it
// opens, and a refused file would be read, checked and logged again each time: it is tried once
// and, refused, stays refused until the process ends (the text falls back meanwhile).
class RefusedFontFiles {
public:
    // True when `path` was refused before. [any thread but the audio thread]
    bool holds(const std::string& path)
    {
        std::lock_guard guard(lock);
        return paths.count(path) != 0;
    }
    void add(const std::string& path)
    {
        std::lock_guard guard(lock);
        paths.insert(path);
    }

private:
    std::mutex lock;
    std::set<std::string> paths;
};

RefusedFontFiles& refusedFontFiles()
{
    static RefusedFontFiles files;
    return files;
}

}  // namespace

struct GS_CG_Context::Stops {
    pg::Rgba colours[pg::Gradient::kMaxStops];
    double locations[pg::Gradient::kMaxStops];
    std::size_t count = 0;
    bool spread = false;  // locations spread evenly
};

GS_CG_Context::GS_CG_Context(FetchHook fetch, PrepareHook prepare, void* data)
    : devicePoints(std::make_unique<std::array<double, 2 * kDevicePoints>>()),
      fetchHook(fetch),
      prepareHook(prepare),
      userData(data)
{
}

GS_CG_Context::GS_CG_Context(std::int32_t w, std::int32_t h)
    : devicePoints(std::make_unique<std::array<double, 2 * kDevicePoints>>())
{
    nativeHeight = static_cast<float>(h);
    setSize(w, h);
}

GS_CG_Context::~GS_CG_Context()
{
    native = nullptr;
    ownedNative.reset();
}

GS_CG_Context::NativeContext* GS_CG_Context::nativeFor(NullOp op)
{
    if (native != nullptr) return native;
    nullLines[op].log("NULL - %s", kNullOpNames[op]);
    return nullptr;
}

void GS_CG_Context::reportNullRepeats()
{
    for (GS_LogOnce& line : nullLines) line.end();
}

bool GS_CG_Context::hasNativeContext() { return native != nullptr; }

void GS_CG_Context::fetchNativeContext(std::int32_t arg)
{
    if (fetchHook == nullptr) return;
    if (NativeContext* fetched = fetchHook(this, userData, arg)) {
        native = fetched;
        reportNullRepeats();
    }
}

void GS_CG_Context::prepareNativeContext(std::int32_t arg)
{
    if (prepareHook != nullptr)
        prepareHook(native, userData, arg);
    else if (native != nullptr)
        native->saveGState();
}

void GS_CG_Context::setCGContextRef(NativeContext* ref, float h, float s)
{
    native = ref;
    nativeHeight = h;
    nativeScale = s;
    if (ref == nullptr) {
        nativeFor(kSetCGContextRef);
        return;
    }
    reportNullRepeats();
    if (viewCoverage == nullptr) viewCoverage = std::make_shared<pg::CoverageStore>();
    ref->keepCoverageIn(viewCoverage);
}

pg::Point GS_CG_Context::toDevicePoint(const vec2& p)
{
    const double s = getScale();
    return {p.x * s + deviceOffset.x, nativeHeight - deviceOffset.y - s * p.y};
}

pg::Rect GS_CG_Context::toDeviceRect(const GS_Rect& r)
{
    const float s = getScale();
    const float ox = deviceOffset.x, oy = deviceOffset.y, h = nativeHeight;
    if (s == 1.0f) return {ox + r.x, (h - oy) - (r.height + r.y), r.width, r.height};
    return {std::trunc(ox + r.x * s + 0.5f), std::trunc((h - oy) - (r.height + r.y) * s + 0.5f),
            std::trunc(r.width * s + 0.5f), std::trunc(r.height * s + 0.5f)};
}

void GS_CG_Context::applyBlendMode(std::int32_t mode)
{
    if (native == nullptr) return;
    native->setBlendMode(mode >= 2 && mode <= 10 ? mode : 1);
}

void GS_CG_Context::replaceBitmapContext()
{
    if (pixels == nullptr) return;
    const vec2 remembered = origin;
    const auto space = pg::currentColourSpace();
    ownedNative = pg::Context::bitmap(pixels, width, height, width * 4);
    native = ownedNative.get();
    origin = {0, 0};
    if (native == nullptr) {
        std::fprintf(stderr, "Context not created!\n");
        GS_Context::setSize(0, 0);
        return;
    }
    setOrigin(remembered.x, remembered.y);
}

void GS_CG_Context::setSize(std::int32_t w, std::int32_t h)
{
    const bool changed = w != width || h != height;
    const std::uint8_t* oldPixels = pixels;
    if (changed && pixels != nullptr && native != nullptr) {
        if (native == ownedNative.get()) native = nullptr;
        ownedNative.reset();
    }
    GS_Context::setSize(w, h);
    if (pixels == nullptr) {
        if (native == ownedNative.get()) native = nullptr;
        ownedNative.reset();
    } else if (pixels != oldPixels || changed || ownedNative == nullptr) {
        replaceBitmapContext();
    }
    nativeHeight = static_cast<float>(h);
}

void GS_CG_Context::setOrigin(float x, float y)
{
    if (native != nullptr) native->translateCTM(x - origin.x, -(y - origin.y));
    GS_Context::setOrigin(x, y);
}

void GS_CG_Context::setColourRGBA(float r, float g, float b, float a)
{
    plainColour.setRGBA(r, g, b, a);
    paint = &plainColour;
    if (native != nullptr) {
        native->setFillColor(r, g, b, a);
        native->setStrokeColor(r, g, b, a);
    }
}

bool GS_CG_Context::convertPoints(const vec2* pts, std::int32_t count, bool reversed)
{
    if (count < 0 || count > kDevicePoints) {
        GS_STD::printf("ERROR: %d points exceed the native path buffer", count);
        return false;
    }
    auto& d = *devicePoints;
    // toDevicePoint's arithmetic, with the scale asked for once rather than per point.
    const double s = getScale();
    const double top = nativeHeight - deviceOffset.y;
    for (std::int32_t i = 0; i < count; ++i) {
        const vec2& p = pts[reversed ? count - 1 - i : i];
        d[2 * i] = p.x * s + deviceOffset.x;
        d[2 * i + 1] = top - s * p.y;
    }
    return true;
}

std::optional<GS_Rect> GS_CG_Context::boundsOf(const vec2* pts, std::int32_t count) const
{
    float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    bool any = false;
    for (std::int32_t i = 0; i < count; ++i) {
        if (i >= 2 && pts[i].x == kBreakMarker && pts[i].y == kBreakMarker) continue;
        if (!any) {
            x0 = x1 = pts[i].x, y0 = y1 = pts[i].y, any = true;
            continue;
        }
        x0 = std::min(x0, pts[i].x), x1 = std::max(x1, pts[i].x);
        y0 = std::min(y0, pts[i].y), y1 = std::max(y1, pts[i].y);
    }
    if (!any) return std::nullopt;
    return GS_Rect{x0, y0, x1 - x0, y1 - y0};
}

void GS_CG_Context::paintGradient(const pg::Rect& box, const Stops& stops, bool withAngle, float angle)
{
    native->translateCTM(box.x, box.y);
    native->scaleCTM(box.width, box.height);
    const auto gradient = pg::Gradient::make(std::span<const pg::Rgba>(stops.colours, stops.count),
                                             stops.spread ? std::span<const double>{}
                                                          : std::span<const double>(stops.locations, stops.count));
    if (!gradient) return;
    pg::Point from{0.5, 1}, to{0.5, 0};
    if (withAngle) {
        const double a = 2 * std::numbers::pi * angle;
        from = {0.5 + 0.5 * std::sin(a), 0.5 + 0.5 * std::cos(a)};
        to = {0.5 - 0.5 * std::sin(a), 0.5 - 0.5 * std::cos(a)};
    }
    native->drawLinearGradient(*gradient, from, to, false, true);
}

void GS_CG_Context::gradientPath(vec2* pts, std::int32_t count, bool stroke, bool closed, bool reversed, bool blend,
                                 float w, const Stops& stops, bool withAngle, float angle)
{
    NativeContext* n = nativeFor(stroke ? kStrokePath : kFillPath);
    if (n == nullptr || count < 2 || stops.count == 0) return;
    const auto bounds = boundsOf(pts, count);
    if (!bounds || !convertPoints(pts, count, reversed)) return;
    n->saveGState();
    if (blend) applyBlendMode(blendMode);
    const auto& d = *devicePoints;
    n->beginPath();
    n->addLines(d.data(), static_cast<std::size_t>(count));
    if (!stroke || closed) n->closePath();
    if (stroke) {
        n->setLineWidth(w);
        n->replacePathWithStroke();
    }
    n->clipToPath(pg::FillRule::evenOdd);
    const pg::Rect box = toDeviceRect(*bounds);
    paintGradient(box, stops, withAngle, angle);
    n->restoreGState();
}

namespace {

void stopsOfPaint(GS_Colour* paint, GS_CG_Context* /*unused*/, auto& stops, std::size_t limit)
{
    const std::int32_t n = std::min<std::int32_t>(paint->getNumStops(), static_cast<std::int32_t>(limit));
    for (std::int32_t i = 0; i < n; ++i) {
        GS_Colour* stop = paint->getStop(i);
        if (stop == nullptr) break;
        const auto c = stop->getRGBA();
        stops.colours[stops.count] = {c[0], c[1], c[2], c[3]};
        stops.locations[stops.count++] = stop->getLocation();
    }
}

}  // namespace

void GS_CG_Context::fillPathWithPaint(vec2* pts, std::int32_t count, GS_Colour* p)
{
    if (pixels != nullptr) {
        GS_Colour* saved = paint;
        paint = p;
        fillPath(pts, count, nullptr);
        paint = saved;
        return;
    }
    if (p == nullptr) return;
    Stops stops;
    stopsOfPaint(p, this, stops, kMaxPathStops);
    gradientPath(pts, count, false, true, false, true, 0, stops, false, 0);
}

void GS_CG_Context::strokePathWithPaint(vec2* pts, std::int32_t count, bool closed, GS_Colour* p, float w)
{
    if (p == nullptr) return;
    Stops stops;
    stopsOfPaint(p, this, stops, kMaxPathStops);
    gradientPath(pts, count, true, closed, true, false, w, stops, false, 0);
}

GS_CG_Context::Stops GS_CG_Context::litStops(GS_Colour** colours, const float* locations, std::int32_t stopCount)
{
    Stops stops;
    stops.spread = locations == nullptr;
    for (std::int32_t i = 0; i < std::min(stopCount, kMaxPathStops); ++i) {
        const auto c = getLitColour(colours[i])->getRGBA();
        stops.colours[stops.count] = {c[0], c[1], c[2], c[3]};
        stops.locations[stops.count++] = locations != nullptr ? locations[i] : 0;
    }
    return stops;
}

void GS_CG_Context::fillPathGradient(vec2* pts, std::int32_t count, GS_Colour** colours, const float* locations,
                                     std::int32_t stopCount, float angle)
{
    const Stops stops = litStops(colours, locations, stopCount);
    gradientPath(pts, count, false, true, false, true, 0, stops, true, angle);
}

void GS_CG_Context::strokePathGradient(vec2* pts, std::int32_t count, bool closed, GS_Colour** colours,
                                       const float* locations, std::int32_t stopCount, float w, float angle)
{
    const Stops stops = litStops(colours, locations, stopCount);
    gradientPath(pts, count, true, closed, false, true, w, stops, true, angle);
}

void GS_CG_Context::fillCurrentPathGradient(const GS_Colour* gradient)
{
    if (native == nullptr || gradient == nullptr || native->isPathEmpty()) return;
    Stops stops;
    stopsOfPaint(const_cast<GS_Colour*>(gradient), this, stops, pg::Gradient::kMaxStops);
    const pg::Rect box = native->pathBounds();
    native->clipToPath(pg::FillRule::evenOdd);
    paintGradient(box, stops, false, 0);
}

void GS_CG_Context::strokePath(vec2* pts, std::int32_t count, bool closed, float w)
{
    applyBlendMode(blendMode);
    if (paint != nullptr && paint->isGradient()) {
        strokePathWithPaint(pts, count, closed, paint, w);
        return;
    }
    if (pixels != nullptr) {
        GS_Context::strokePath(pts, count, closed, w);
        return;
    }
    NativeContext* n = nativeFor(kStrokePath);
    if (n == nullptr || count < 1 || !convertPoints(pts, count, false)) return;
    const auto& d = *devicePoints;
    n->setLineWidth(getScale() * w);
    n->beginPath();
    n->addLines(d.data(), static_cast<std::size_t>(count));
    if (closed) n->closePath();
    n->strokePath();
}

void GS_CG_Context::fillPath(vec2* pts, std::int32_t count, PathShader* shader)
{
    if (pixels != nullptr) {
        GS_Context::fillPath(pts, count, shader);
        return;
    }
    applyBlendMode(blendMode);
    if (paint != nullptr && paint->isGradient()) {
        fillPathWithPaint(pts, count, paint);
        return;
    }
    NativeContext* n = nativeFor(kFillPath);
    if (n == nullptr || count < 1 || !convertPoints(pts, count, false)) return;
    drawShadow([&](GS_CG_Context& layer) { layer.GS_Context::fillPath(pts, count, nullptr); });
    const auto& d = *devicePoints;
    n->beginPath();
    n->addLines(d.data(), static_cast<std::size_t>(count));
    n->closePath();
    n->fillPath(pg::FillRule::nonZero);
}

void GS_CG_Context::drawLine(const vec2& a, const vec2& b, float w)
{
    if (pixels != nullptr) {
        if (paint == nullptr || !paint->isGradient()) {
            applyBlendMode(blendMode);
            GS_Context::drawLine(a, b, w);
            return;
        }
        if (points.size() < 4) points.resize(4);
        points[0] = a;
        points[1] = b;
        strokePath(points.data(), 2, false, w);
        return;
    }
    NativeContext* n = nativeFor(kDrawLine);
    if (n == nullptr) return;
    applyBlendMode(blendMode);
    const pg::Point pa = toDevicePoint(a), pb = toDevicePoint(b);
    n->setLineWidth(getScale() * w);
    n->beginPath();
    n->moveTo(pa.x, pa.y);
    n->lineTo(pb.x, pb.y);
    n->strokePath();
}

void GS_CG_Context::strokeRect(const GS_Rect& r, float w)
{
    applyBlendMode(blendMode);
    vec2 corners[6] = {{r.x, r.y}, {r.x, r.y + r.height}, {r.x + r.width, r.y + r.height}, {r.x + r.width, r.y}};
    strokePath(corners, 4, true, w);
}

void GS_CG_Context::fillRect(const GS_Rect& r)
{
    applyBlendMode(blendMode);
    if (paint != nullptr && paint->isGradient()) {
        vec2 corners[5] = {{r.x, r.y}, {r.x, r.y + r.height}, {r.x + r.width, r.y + r.height}, {r.x + r.width, r.y}};
        fillPathWithPaint(corners, 4, paint);
        return;
    }
    if (NativeContext* n = nativeFor(kFillRect)) {
        drawShadow([&](GS_CG_Context& layer) { layer.fillRect(r); });
        n->fillRect(toDeviceRect(r));
    }
}

void GS_CG_Context::fillArc(const vec2& c, float r1, float r2, float a0Degrees, float a1Degrees)
{
    if (pixels != nullptr) {
        GS_Context::fillArc(c, r1, r2, a0Degrees, a1Degrees);
        return;
    }
    NativeContext* n = nativeFor(kFillArc);
    if (n == nullptr) return;
    constexpr double pi = std::numbers::pi;
    double a0 = a0Degrees * pi / 180, a1 = a1Degrees * pi / 180;
    if (a0 < 0) a0 += 2 * pi;
    if (a1 < 0) a1 += 2 * pi;
    if (a0 == a1) return;
    const double s = getScale();
    auto at = [&](double a, float r) { return toDevicePoint({c.x + static_cast<float>(std::sin(a)) * r,
                                                             c.y - static_cast<float>(std::cos(a)) * r}); };
    const pg::Point centre = toDevicePoint(c);
    n->beginPath();
    const pg::Point p0 = at(a0, r1), p1 = at(a0, r2);
    n->moveTo(p0.x, p0.y);
    n->lineTo(p1.x, p1.y);
    n->addArc(centre.x, centre.y, s * r2, pi / 2 - a0, pi / 2 - a1, true);
    const pg::Point p2 = at(a1, r2), p3 = at(a1, r1);
    n->lineTo(p2.x, p2.y);
    n->lineTo(p3.x, p3.y);
    if (r1 > 0) n->addArc(centre.x, centre.y, s * r1, pi / 2 - a1, pi / 2 - a0, false);
    n->closePath();
    applyBlendMode(blendMode);
    n->fillPath(pg::FillRule::nonZero);
}

void GS_CG_Context::addCurves(const GS_CurvePath& path, bool joinGaps)
{
    const double s = getScale();
    auto conv = [&](const vec2& p) { return pg::Point{p.x * s, nativeHeight - p.y * s}; };
    for (std::size_t i = 0; i < path.size(); ++i) {
        const GS_CurveSegment& seg = path[i];
        const pg::Point start = conv(seg.p[0]);
        if (!joinGaps)
            native->moveTo(start.x, start.y);
        else if (i == 0)
            native->moveTo(start.x, start.y);
        else if (seg.p[0].x != path[i - 1].p[3].x || seg.p[0].y != path[i - 1].p[3].y)
            native->lineTo(start.x, start.y);
        const pg::Point c1 = conv(seg.p[1]), c2 = conv(seg.p[2]), end = conv(seg.p[3]);
        native->curveTo(c1.x, c1.y, c2.x, c2.y, end.x, end.y);
    }
}

void GS_CG_Context::strokeCurvePath(const GS_CurvePath& path, bool closed, float w)
{
    if (native == nullptr || path.empty()) return;
    native->setLineWidth(getScale() * w);
    native->beginPath();
    addCurves(path, false);
    if (closed) native->closePath();
    native->strokePath();
}

void GS_CG_Context::fillCurvePath(const GS_CurvePath& path)
{
    if (pixels != nullptr) {
        GS_Context::fillCurvePath(path);
        return;
    }
    if (native == nullptr || path.empty()) return;
    native->saveGState();
    applyBlendMode(blendMode);
    native->beginPath();
    addCurves(path, true);
    if (paint != nullptr && paint->isGradient())
        fillCurrentPathGradient(paint);
    else
        native->fillPath(pg::FillRule::nonZero);
    native->restoreGState();
}

void GS_CG_Context::setFont(GS_Font* f)
{
    font = f;
    if (f == nullptr || f->getNativeFont() != nullptr) return;
    const std::string path = f->getFilePath();
    if (refusedFontFiles().holds(path)) return;
    auto face = pt::Face::fromFile(path);
    if (!face) {
        GS_STD::printf("ERROR: FontProvider == NULL");
        refusedFontFiles().add(path);
        return;
    }
    auto& table = f->getGlyphTable();
    const auto& names = glyphNames();
    for (std::size_t i = 0; i < names.size(); ++i) table[i] = face->glyphForName(names[i]);
    f->setNativeFont(new NativeFace{std::move(face)}, releaseNativeFace);
}

void GS_CG_Context::setFontSize(float size)
{
    // Only kept here (text is laid out with it when drawn): no native context is needed, and
    // controls measure their texts before the view has one.
    fontSize = size;
}

std::shared_ptr<const pt::Font> GS_CG_Context::createCTFont()
{
    const double px = getFontPixelSize();
    if (font != nullptr && font->getNativeFont() != nullptr) {
        if (auto made = pt::Font::make(static_cast<NativeFace*>(font->getNativeFont())->face, px)) return made;
        GS_STD::printf("failed to create CT front '%s'", font->getName());
    }
    if (auto fallback = pt::Font::system("LucidaGrande", px)) return fallback;
    GS_STD::printf("failed to create CT front LucidaGrande");
    return nullptr;
}

std::optional<pt::Line> GS_CG_Context::createCTLine(const char* text, std::shared_ptr<const pt::Font> f,
                                                     const GS_Colour* colour)
{
    if (text == nullptr || *text == '\0') return std::nullopt;
    if (!f) {
        GS_STD::printf("createCTLine:could not create CFString because of font missing");
        return std::nullopt;
    }
    if (colour == nullptr) {
        GS_STD::printf("createCTLine:could not create CFString because of colour missing");
        return std::nullopt;
    }
    const auto c = colour->getRGBA();
    auto line = pt::Line::make(text, std::move(f), {c[0], c[1], c[2], c[3]});
    if (!line) GS_STD::printf("createCTLine:could not create CFString from cstring '%s'", text);
    return line;
}

float GS_CG_Context::getTextWidth(const char* text)
{
    const GS_Colour* colour = paint != nullptr ? paint : &plainColour;
    const auto line = createCTLine(text, createCTFont(), colour);
    return line ? static_cast<float>(line->bounds().width) : 0.0f;
}

void GS_CG_Context::drawText(const char* text, const GS_Rect& r, std::int32_t hAlign, std::int32_t vAlign)
{
    if (native == nullptr || text == nullptr || *text == '\0') return;
    native->saveGState();
    native->setShouldAntialias(textAntialiasing);
    applyBlendMode(blendMode);
    const GS_Colour* colour = paint != nullptr ? paint : &plainColour;
    if (const auto line = createCTLine(text, createCTFont(), colour)) {
        const pg::Rect d = toDeviceRect(r);
        const double p = getFontPixelSize();
        const pt::TypographicBounds b = line->bounds();
        if (hAlign != 1 && hAlign != 2) hAlign = 0;
        if (vAlign != 1 && vAlign != 2) vAlign = 0;
        const double y = vAlign == 0 ? d.y + d.height - p : vAlign == 1 ? d.y + (d.height - p) * 0.5 : d.y + b.descent;
        const double x = hAlign == 0   ? d.x
                         : hAlign == 1 ? d.x + std::round((d.width - b.width) * 0.5)
                                       : d.x + d.width - std::floor(b.width);
        native->drawTextLine(*line, {x, y});
    }
    native->restoreGState();
}

void GS_CG_Context::setClipRect(const GS_Rect& r)
{
    GS_Context::setClipRect(r);
    if (NativeContext* n = nativeFor(kSetClipRect)) n->clipToRect(toDeviceRect(r));
}

void GS_CG_Context::saveState()
{
    GS_Context::saveState();
    if (NativeContext* n = nativeFor(kSaveState)) n->saveGState();
}

void GS_CG_Context::restoreState()
{
    GS_Context::restoreState();
    if (NativeContext* n = nativeFor(kRestoreState)) n->restoreGState();
}

void GS_CG_Context::drawCGImage(const pg::Image* image, const GS_Rect& r)
{
    NativeContext* n = nativeFor(kDrawCGImage);
    if (n == nullptr || image == nullptr) return;
    applyBlendMode(blendMode);
    n->drawImage(toDeviceRect(r), *image);
}

void GS_CG_Context::drawCGImage(const pg::Image* image, const GS_Rect& r, float angle, float alpha)
{
    NativeContext* n = nativeFor(kDrawCGImage);
    if (n == nullptr || image == nullptr) return;
    applyBlendMode(blendMode);
    const pg::Rect d = toDeviceRect(r);
    n->saveGState();
    n->translateCTM(d.x + d.width / 2, d.y + d.height / 2);
    n->rotateCTM(angle * std::numbers::pi / 180);
    n->setAlpha(alpha);
    n->drawImage({-d.width / 2, -d.height / 2, d.width, d.height}, *image);
    n->restoreGState();
}

void GS_CG_Context::drawContext(GS_Context* target, const GS_Rect& r, std::int32_t mode)
{
    if (pixels == nullptr) return;
    if (target->getBuffer() == nullptr) {
        auto* cgTarget = dynamic_cast<GS_CG_Context*>(target);
        if (cgTarget == nullptr || ownedNative == nullptr) return;
        // The image reads the buffer in place for this one draw: a copy of the whole buffer
        // per composite cost as much as a full-surface pass, for every small region a kept
        // pane repaints.
        const auto image = pg::Image::wrap(pixels, width, height, width * 4, pg::Image::Alpha::premultipliedLast, true, [] {});
        cgTarget->drawCGImage(image.get(), r);
        return;
    }
    blendContextPixels(target, r, mode == 0 ? target->getBlendMode() : mode);
}

void GS_CG_Context::drawShadow(const std::function<void(GS_CG_Context& layer)>& shape)
{
    if (!shadowOn || native == nullptr || native->width() <= 0 || native->height() <= 0) return;
    // The shape's coverage, in black at 0.75, into a layer of the native size; blurred,
    // then drawn 3 units right and 3 down (device y is up) beneath the shape.
    GS_CG_Context layer(native->width(), native->height());
    if (layer.getBuffer() == nullptr) return;
    layer.nativeHeight = nativeHeight;
    layer.setScale(getScale());
    layer.setDeviceOffset(deviceOffset.x, deviceOffset.y);
    layer.setOrigin(origin.x, origin.y);
    layer.setColourRGBA(0, 0, 0, 0.75f);
    shape(layer);
    layer.gaussBlur(kShadowBlur);
    const auto picture = layer.ownedNative->snapshot();
    native->saveGState();
    native->translateCTM(-origin.x, origin.y);  // the layer already holds the origin
    native->drawImage({kShadowOffset, -kShadowOffset, static_cast<double>(native->width()),
                       static_cast<double>(native->height())},
                      *picture);
    native->restoreGState();
}

void GS_CG_Context::setShadow(bool on)
{
    if (on == shadowOn) return;
    shadowOn = on;
    if (native == nullptr) return;
    if (on)
        native->saveGState();
    else
        native->restoreGState();
}
