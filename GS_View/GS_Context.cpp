// The drawing context's state: buffer, clip stack, paint, lights and primitives.
#include "GS_View/GS_Context.h"
#include "GS_View/GS_FillCoverage.h"

#include "GS_View/GS_ViewLight.h"
#include "GlimmersetFrame/GS_MemoryRecord.h"
#include "GlimmersetFrame/GS_STD.h"
#include "platform/graphics/PixelKernels.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {
// Tag handed to the memory record both when the buffer is allocated and when it is released, so
// the two calls name the same buffer.
constexpr const char* kBufferTag = "GS_View/GS_ViewGraphic";
constexpr int kLinePixels = 1;
constexpr int kLinePixelsRelease = 2;
constexpr std::int64_t kMaxSide = 16384;
// Both limits hold at once: a 16384-pixel side passes the side test, but 16384 × 16384 × 4 bytes
// is 1 GiB, so a square buffer stops at 8192 × 8192 (exactly 256 MiB).
constexpr std::int64_t kMaxBufferBytes = 256LL * 1024 * 1024;
}  // namespace

GS_Context::GS_Context() : points(kScratchPoints)
{
    plainColour.setName("plain colour");
    litColour.setName("plain colour");
    setScale(1.0f);
    name = "Context";
}

GS_Context::~GS_Context() { releaseBuffer(); }

void GS_Context::releaseBuffer()
{
    // The pointer is nulled after release, so the destructor and setSize may both call this
    // without a double release.
    if (pixels != nullptr) GS_MemoryRecord::release(pixels, kBufferTag, kLinePixelsRelease);
    pixels = nullptr;
}

bool GS_Context::isAcceptedSize(std::int32_t w, std::int32_t h)
{
    // The product is widened to 64 bits before multiplying: 16384 × 16384 × 4 would overflow a
    // 32-bit int.
    return w >= 0 && h >= 0 && w <= kMaxSide && h <= kMaxSide && static_cast<std::int64_t>(w) * h * 4 <= kMaxBufferBytes;
}

void GS_Context::setSize(std::int32_t w, std::int32_t h)
{
    // A refused size leaves no buffer, zero dimensions and an empty clip, so the fills return
    // early on the null buffer.
    if (!isAcceptedSize(w, h)) {
        GS_STD::printf("ERROR: context size %d x %d refused", w, h);
        releaseBuffer();
        width = rowLength = height = 0;
        clip = {};
        return;
    }
    clip = {0, 0, static_cast<float>(w), static_cast<float>(h)};
    // Capacity is measured from the previous size, not from what was allocated, so 100×100 shrunk
    // to 10×10 and grown back to 100×100 allocates again.
    const std::int64_t oldCapacity = static_cast<std::int64_t>(rowLength) * height;
    width = w;
    rowLength = w;
    height = h;
    const std::int64_t area = static_cast<std::int64_t>(w) * h;
    // An equal or smaller area keeps the old bytes unzeroed: 100×100 becoming 50×200 (10000 pixels
    // each) reuses the buffer as it was.
    if (area > oldCapacity) {
        releaseBuffer();
        if (area != 0) {
            pixels = static_cast<std::uint8_t*>(GS_MemoryRecord::allocate(static_cast<std::uint64_t>(area) * 4, kBufferTag, kLinePixels));
            std::memset(pixels, 0, static_cast<std::size_t>(area) * 4);
        }
    }
}

void GS_Context::setOrigin(float x, float y) { origin = {x, y}; }
void GS_Context::setScale(float s) { scale = s; }
float GS_Context::getScale() { return scale; }

void GS_Context::setBlendMode(std::int32_t mode)
{
    if (mode != 0) blendMode = mode;
}

std::int32_t GS_Context::getBlendMode() { return blendMode; }

void GS_Context::setColour(GS_Colour* colour)
{
    if (colour == nullptr) {
        setColourRGBA(0, 0, 0, 1);
        return;
    }
    // setColourRGBA resets paint to plainColour, so paint must be set to the caller's colour
    // afterwards for a gradient to stay the paint.
    plainColour.copyTo(colour);
    setColourRGBA(colour->getRed(), colour->getGreen(), colour->getBlue(), colour->getAlpha());
    paint = colour;
}

void GS_Context::setColourWithAlpha(GS_Colour* colour, float position)
{
    if (colour == nullptr) {
        setColourRGBA(0, 0, 0, 1);
        return;
    }
    // The gradient is sampled once here; the paint is then the plain sample, not the gradient.
    plainColour.setFromGradientAt(colour, position);
    setColourRGBA(plainColour.getRed(), plainColour.getGreen(), plainColour.getBlue(), plainColour.getAlpha());
    paint = &plainColour;
}

void GS_Context::setColourPacked(std::uint32_t v)
{
    // The value is read as red in the top byte down to alpha in the lowest: 0xFF000080 gives red
    // 1, green 0, blue 0, alpha 128/255.
    setColourRGBA(static_cast<float>(v >> 24) / 255.0f, static_cast<float>((v >> 16) & 255) / 255.0f,
                  static_cast<float>((v >> 8) & 255) / 255.0f, static_cast<float>(v & 255) / 255.0f);
}

void GS_Context::setColourRGBA(float r, float g, float b, float a)
{
    plainColour.setRGBA(r, g, b, a);
    paint = &plainColour;
}

void GS_Context::setLight(GS_Colour* lightColour) { light = lightColour; }

// The result is the member litColour, overwritten by the next call; a null colour returns it as
// last set.
GS_Colour* GS_Context::getLitColour(const GS_Colour* colour)
{
    if (colour == nullptr) return &litColour;
    litColour.copyTo(colour);
    if (light == nullptr) return &litColour;
    const float cr = colour->getRed(), cg = colour->getGreen(), cb = colour->getBlue();
    const float lr = light->getRed(), lg = light->getGreen(), lb = light->getBlue();
    const float lc = std::sqrt(cr * cr + cg * cg + cb * cb);
    const float ll = std::sqrt(lr * lr + lg * lg + lb * lb);
    // k rescales the light to the colour's length, and the light's alpha s mixes that with the
    // colour. Colour (0.5, 0, 0) under light (0, 1, 0) with alpha 1: k = 0.5, giving (0, 0.5, 0).
    const float k = ll == 0 ? 1.0f : lc / ll;
    const float s = light->getAlpha();
    auto lit = [&](float l, float c) { return std::min(1.0f, l * k * s + (1 - s) * c); };
    litColour.setRGBA(lit(lr, cr), lit(lg, cg), lit(lb, cb), colour->getAlpha());
    return &litColour;
}

void GS_Context::setFont(GS_Font* f) { font = f; }
void GS_Context::setFontSize(float size) { fontSize = size; }
// Rounded down: scale 1.5 at size 9 gives 13 pixels.
float GS_Context::getFontPixelSize() { return std::floor(getScale() * fontSize); }
float GS_Context::getTextWidth(const char*) { return 0; }

float GS_Context::getTextWidthUnscaled(const std::string& text) { return getTextWidth(text.c_str()) / getScale(); }

void GS_Context::setTextAntialiasing(bool on) { textAntialiasing = on; }

void GS_Context::drawTextIfNative(const char* text, const GS_Rect& r, std::int32_t alignment, std::int32_t flags)
{
    // Text is handed to drawText only when the context has no pixel buffer.
    if (pixels == nullptr) drawText(text, r, alignment, flags);
}

void GS_Context::drawText(const char*, const GS_Rect&, std::int32_t, std::int32_t) {}

void GS_Context::setClip(const GS_Rect& r) { clip = r; }

void GS_Context::setClipRect(const GS_Rect& r)
{
    // Disjoint rectangles leave an empty clip at the old position; rectangles that only touch pass
    // this test and get width or height 0.
    if (clip.y + clip.height < r.y || clip.x + clip.width < r.x || r.x + r.width < clip.x || r.y + r.height < clip.y) {
        clip.width = 0;
        clip.height = 0;
        return;
    }
    const GS_Rect old = clip;
    // Example: clip (0, 0, 100, 100) and r (50, 20, 100, 30) give (50, 20, 50, 30).
    if (r.x > clip.x) clip.x = r.x;
    if (r.y > clip.y) clip.y = r.y;
    clip.width = std::min(r.x + r.width, old.x + old.width) - clip.x;
    clip.height = std::min(r.y + r.height, old.y + old.height) - clip.y;
}

GS_Rect GS_Context::getClipRect() { return clip; }

void GS_Context::saveState()
{
    // Slots 1 to 7 hold saved clips; slot 0 is never written here.
    ++stateDepth;
    if (stateDepth < kStateStackSize) {
        stateStack[stateDepth] = clip;
        return;
    }
    // Deeper saves are counted so that the matching restores keep the depth right.
    static thread_local bool logged = false;
    if (!logged) {
        logged = true;
        GS_STD::printf("ERROR: more than %d nested saveState calls; the clip is not saved", kStateStackSize - 1);
    }
}

void GS_Context::restoreState()
{
    // Past the stored depth, every restore takes slot 7, the deepest clip stored.
    clip = stateStack[std::min(stateDepth, kStateStackSize - 1)];
    if (stateDepth > 0) --stateDepth;
}

std::uint8_t* GS_Context::getBuffer() { return pixels; }
std::int32_t GS_Context::getWidth() { return width; }
std::int32_t GS_Context::getAllocatedWidth() { return rowLength; }
std::int32_t GS_Context::getHeight() { return height; }
std::int32_t GS_Context::getPixelWidth() { return width; }
// Equal to the width, as setSize sets both.
std::int32_t GS_Context::getPixelRowLength() { return rowLength; }
std::int32_t GS_Context::getPixelHeight() { return height; }
void GS_Context::setDeviceOffset(float x, float y) { deviceOffset = {x, y}; }

std::int32_t GS_Context::getNumLights() { return lightCount; }

void GS_Context::addLight(GS_ViewLight* l)
{
    // A null or surplus light is dropped silently; prepare runs once, when the light is added.
    if (l == nullptr || lightCount >= kMaxLights) return;
    lights[lightCount++] = l;
    l->prepare();
}

GS_ViewLight* GS_Context::getLight(std::int32_t index)
{
    return index >= 0 && index < lightCount ? lights[index] : nullptr;
}

// Only the count is reset; getLight's index check keeps the stale pointers out of reach.
void GS_Context::clearLights() { lightCount = 0; }

std::int32_t GS_Context::getNumPrimitives() { return primitiveCount; }

void GS_Context::addPrimitive(GS_ViewPrimitive* p)
{
    if (p == nullptr || primitiveCount >= kMaxPrimitives) return;
    primitives[primitiveCount++] = p;
    p->prepare();
}

GS_ViewPrimitive* GS_Context::getPrimitive(std::int32_t index)
{
    return index >= 0 && index < primitiveCount ? primitives[index] : nullptr;
}

void GS_Context::clearPrimitives() { primitiveCount = 0; }

void GS_Context::blendPixel(std::uint8_t* destination, const std::uint8_t* source, std::int32_t mode)
{
    gs::plat::graphics::blendPixel(destination, source, mode);
}
