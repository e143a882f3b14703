/*
 * Paints a highlight, a shade and a drop shadow into the pane's pixel buffer, each worked out from
 * the buffer's alpha channel. paint finds the parent's context and calls paintShadow. paintShadow
 * sizes two byte buffers (mask and work) to the context through fitBuffers and keeps them until
 * the size changes or the control is destroyed. For highlight and shade, buildEdgeMask fills work
 * with a direction-dependent lag of the alpha, and pixels are brightened or darkened where that
 * lag stays below 255. For the shadow, work takes the alpha shifted by angle and distance,
 * blurMask smooths it, and the result is added to the alpha only.
 */
#include "GS_View/Controls/shading/GS_View_Shadow.h"

#include "GS_View/GS_Context.h"
#include "GS_View/GS_ViewMan.h"
#include "GlimmersetFrame/GS_MemoryRecord.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

namespace {

const FixedString32 kHighlightSlot[] = {"Highlight"};

// A byte from a value that arithmetic on script settings may have pushed out of range.
std::uint8_t filterByte(float v)
{
    // The negated test also sends NaN to 0; other values are truncated, so 12.9 gives 12.
    if (!(v > 0)) return 0;
    return v >= 255 ? 255 : static_cast<std::uint8_t>(v);
}

}  // namespace

GS_View_Shadow::GS_View_Shadow(GS_ViewMan* owner, const GS_Rect& rect)
    : GS_View_GraphicFilter(owner, rect, "Shadow", &GS_View_Shadow::create, kHighlightSlot)
{
}

GS_View_Shadow::~GS_View_Shadow() { releaseBuffers(); }

GS_ViewControl* GS_View_Shadow::create(GS_ViewMan* owner, GS_Rect* rect)
{
    // A null rect gives a control with default bounds.
    return new GS_View_Shadow(owner, rect != nullptr ? *rect : GS_Rect{});
}

const char* GS_View_Shadow::getTypeName() { return "Shadow"; }

std::int32_t GS_View_Shadow::getProperties(GS_PropertyDescriptor* table)
{
    // A null table yields 0 rather than the row count; otherwise ten rows are written, so the
    // caller's table must hold at least ten.
    if (table == nullptr) return 0;
    table[0] = propertyRow(GS_PropertyKind::kFloat, "angle", nullptr, &angle, 0, 360, 45, 5);
    table[1] = propertyRow(GS_PropertyKind::kFloat, "distance", nullptr, &distance, 0, 20, 3, 1);
    table[2] = propertyRow(GS_PropertyKind::kFloat, "blur", nullptr, &blur, 0, 1, 0.5f, 0.01f);
    table[3] = propertyRow(GS_PropertyKind::kFloat, "alpha", nullptr, &alpha, 0, 1, 0.8f, 0.01f);
    table[4] = propertyRow(GS_PropertyKind::kBool, "inside", nullptr, &inside, 0, 1, 1);
    table[5] = propertyRow(GS_PropertyKind::kBool, "ParentBounds", nullptr, &parentBounds, 0, 1, 1);
    table[6] = propertyRow(GS_PropertyKind::kFloat, "highLight", nullptr, &highLight, 0, 4, 0, 0.01f);
    table[7] = propertyRow(GS_PropertyKind::kFloat, "shade", nullptr, &shade, 0, 4, 0, 0.01f);
    table[8] = propertyRow(GS_PropertyKind::kFloat, "depth", nullptr, &depth, 0, 1, 0.5f, 0.01f);
    table[9] = propertyRow(GS_PropertyKind::kFloat, "softness", nullptr, &softness, 0, 1, 0.5f, 0.01f);
    return 10;
}

GS_Rect GS_View_Shadow::getPaintBounds()
{
    GS_ViewControl* above = parentControl();
    // Without a parent the own bounds are used even when ParentBounds is set.
    return parentBounds && above != nullptr ? *above->getBounds() : bounds;
}

void GS_View_Shadow::paint(GS_Context* context, const GS_Rect& clip, bool drawIt, bool overlays, bool withSiblings)
{
    GS_ViewControl* above = parentControl();
    // The shadow is tested against the parent's bounds whatever ParentBounds says, and a control
    // without a parent paints no shadow; the base paint runs after the filter in either case.
    if (above != nullptr && applies(*above->getBounds(), clip))
        if (GS_Context* target = contextOfPaintOrParent(context)) paintShadow(target, clip);
    GS_ViewControl::paint(context, clip, drawIt, overlays, withSiblings);
}

void GS_View_Shadow::releaseBuffers()
{
    if (mask != nullptr) GS_MemoryRecord::release(mask, kMemorySource, __LINE__);
    if (work != nullptr) GS_MemoryRecord::release(work, kMemorySource, __LINE__);
    mask = work = nullptr;
}

bool GS_View_Shadow::fitBuffers(GS_Context* context)
{
    const std::int32_t w = context->getWidth(), h = context->getHeight();
    // Reuse needs the same size and a live work buffer, so after a failed allocation the next call
    // tries again.
    if (w == bufferWidth && h == bufferHeight && work != nullptr) return true;
    bufferWidth = w;
    bufferHeight = h;
    releaseBuffers();
    // The empty size is recorded before this check, and because work stays null the next call at
    // that size comes back here.
    if (w < 1 || h < 1) return false;
    // The 64-bit product keeps large panes from overflowing int; 4000 × 3000 gives 12 000 000
    // bytes per buffer.
    const auto size = static_cast<std::uint64_t>(w) * static_cast<std::uint64_t>(h);
    mask = static_cast<std::uint8_t*>(GS_MemoryRecord::tryAllocate(size, kMemorySource, __LINE__));
    work = static_cast<std::uint8_t*>(GS_MemoryRecord::tryAllocate(size, kMemorySource, __LINE__));
    if (mask == nullptr || work == nullptr) {
        releaseBuffers();
        // Zeroed sizes make getBufferWidth and getBufferHeight report that there are no buffers.
        bufferWidth = bufferHeight = 0;
        return false;
    }
    // A cleared mask holds no 255, so every pixel takes the shadow; leftover heap bytes would
    // make the shadow differ from paint to paint.
    std::memset(mask, 0, size);
    std::memset(work, 0, size);
    return true;
}

std::int32_t GS_View_Shadow::gainOf(float amount)
{
    // Below 1, and for NaN, the gain is 0. For 2.7 the floor is 2 and the gain 510, which
    // paintShadow uses as a factor with 8 fractional bits (about ×2).
    if (!(amount >= 1)) return 0;
    const float whole = std::min(std::floor(amount), 65535.0f);
    return (static_cast<std::int32_t>(whole) * 255) & 0xFFFF;
}

void GS_View_Shadow::buildEdgeMask(GS_Context* context, float, float, float turn)
{
    // The loops use the sizes set by fitBuffers, so this must follow a successful fitBuffers; a
    // null context fills work with zeros.
    const std::int32_t w = bufferWidth, h = bufferHeight;
    const std::uint8_t* pixels = context != nullptr ? context->getBuffer() : nullptr;
    const std::int32_t row = context != nullptr ? context->getPixelRowLength() : 0;
    for (std::int32_t y = 0; y < h; ++y)
        for (std::int32_t x = 0; x < w; ++x)
            work[x + y * w] = pixels != nullptr ? pixels[(static_cast<std::size_t>(y) * row + x) * 4 + 3] : 0;
    const float theta = turn * 2 * std::numbers::pi_v<float>;
    // At angle 45 (turn 0.125) both are about 1.41, so rows run left to right and columns top to
    // bottom; only the signs and the size clipped to 1 matter below.
    const float hx = 2 * std::sin(theta), vy = 2 * std::cos(theta);
    edgeLine.log("h/v %f %f", hx, vy);
    // One scan of `count` bytes `step` apart from `first`, the running value following rises
    // by `rise` and falls by `fall`.
    const auto scan = [&](std::uint8_t* first, std::int32_t count, std::int32_t step, float rise, float fall) {
        float r = 0;
        for (std::int32_t i = 0; i < count; ++i) {
            std::uint8_t& a = first[i * step];
            // A transparent pixel resets the follower, so each opaque run starts again from 0 at
            // its edge.
            if (a == 0) {
                r = 0;
            } else {
                // r moves a fraction of the way toward a: by rise while below it, by fall while
                // above it. With rise 0.5 a run of 255s becomes 127, 191, 223 and so on, a ramp
                // into the shape from the lit side.
                r += (r > a ? fall : rise) * (static_cast<float>(a) - r);
            }
            a = filterByte(r);
        }
    };
    const auto factors = [&](float along, float& rise, float& fall) {
        const float limited = along > 0 ? std::min(1.0f, along) : std::max(-1.0f, along);
        // Both branches give 1 − depth × min(1, |along|); depth 0.5 and along 1.41 give rise 0.5.
        // Depth 0 gives rise 1, so the follower jumps up at once, and with softness 0 as well it
        // never falls within a run.
        rise = along > 0 ? 1 - depth * limited : 1 + depth * limited;
        fall = softness * rise;
    };
    // The vertical pass reads the horizontal pass's output in place, so the two directions
    // compound.
    if (hx != 0 && std::isfinite(hx)) {
        float rise = 0, fall = 0;
        factors(hx, rise, fall);
        for (std::int32_t y = 0; y < h; ++y) {
            if (hx > 0) scan(work + y * w, w, 1, rise, fall);
            else scan(work + y * w + w - 1, w, -1, rise, fall);
        }
    }
    if (vy != 0 && std::isfinite(vy)) {
        float rise = 0, fall = 0;
        factors(vy, rise, fall);
        for (std::int32_t x = 0; x < w; ++x) {
            // Columns are walked with stride w, and a negative vy walks them bottom to top.
            if (vy > 0) scan(work + x, h, w, rise, fall);
            else scan(work + x + (h - 1) * w, h, -w, rise, fall);
        }
    }
}

void GS_View_Shadow::blurMask(float k, float gain)
{
    const std::int32_t w = bufferWidth, h = bufferHeight;
    const auto pass = [&](std::uint8_t* first, std::int32_t count, std::int32_t step) {
        float r = 0;
        for (std::int32_t i = 0; i < count; ++i) {
            std::uint8_t& b = first[i * step];
            // With k 1 the input is copied unchanged; with k 0 r stays 0, so the whole buffer
            // becomes 0.
            r += (static_cast<float>(b) - r) * k;
            // Each pass reads the previous pass's scaled output, so the gain applies four times:
            // gain 0.8 turns a wide field of 255 into 204, 163, 130 and then 104.
            b = filterByte(r * gain);
        }
    };
    for (std::int32_t y = 0; y < h; ++y) pass(work + y * w, w, 1);
    for (std::int32_t y = 0; y < h; ++y) pass(work + y * w + w - 1, w, -1);
    for (std::int32_t x = 0; x < w; ++x) pass(work + x, h, w);
    for (std::int32_t x = 0; x < w; ++x) pass(work + x + (h - 1) * w, h, -w);
}

void GS_View_Shadow::paintShadow(GS_Context* context, const GS_Rect&)
{
    // A context without a pixel buffer is logged once and skipped.
    std::uint8_t* pixels = context->getBuffer();
    if (pixels == nullptr) {
        nullLine.log("GS_View_Shadow::paintShadow without OffScreenContext");
        return;
    }
    if (!fitBuffers(context)) return;
    const std::int32_t w = bufferWidth, h = bufferHeight, row = context->getPixelRowLength();
    const auto pixelAt = [&](std::int32_t x, std::int32_t y) { return pixels + (static_cast<std::size_t>(y) * row + x) * 4; };

    if (highLight > 0) {
        buildEdgeMask(context, 1, 1, angle / 360);
        // Colour slot 0 (Highlight) is used first, then the view manager's white; with neither,
        // pixels are brightened toward plain white bytes.
        GS_Colour* colour = colours[0] != nullptr ? colours[0] : viewMan != nullptr ? viewMan->findColour("white") : nullptr;
        const std::int32_t k = gainOf(highLight);
        for (std::int32_t y = 0; y < h; ++y) {
            for (std::int32_t x = 0; x < w; ++x) {
                const std::int32_t m = work[x + y * w];
                // 255 means the follower reached full alpha here, deep enough inside the shape, so
                // nothing is added.
                if (m == 255) continue;
                std::uint8_t* p = pixelAt(x, y);
                const std::int32_t a = p[3];
                // For example, m 127, a 255 and k 510 (highLight 2) give (128 × 255) >> 8 = 127,
                // then t = 64770 and c = 253.
                const std::int32_t t = (((255 - m) * a) >> 8) * k;
                const std::int32_t c = t > 65535 ? 255 : t >> 8;
                std::array<std::uint8_t, 4> s{255, 255, 255, 255};
                if (colour != nullptr) s = colour->sampleBytes(static_cast<float>(c) / 255.0f);
                for (int ch = 0; ch < 3; ++ch) {
                    const std::int32_t sc = (s[static_cast<std::size_t>(ch)] * c + 127) >> 8;
                    // Colour is added in proportion to the room between the channel and alpha, so
                    // for sc up to 255 a channel never rises past alpha.
                    p[ch] = static_cast<std::uint8_t>((255 * p[ch] + sc * std::max(0, a - p[ch]) + 127) >> 8);
                }
                p[3] = static_cast<std::uint8_t>((255 * a + 127) >> 8);
            }
        }
        highlightLine.log("done painting Highlight %d %d", w, h);
    }
    if (shade > 0) {
        // Half a turn is added, so the shade ramps in from the side opposite the highlight.
        buildEdgeMask(context, 1, 1, angle / 360 + 0.5f);
        const std::int32_t k = gainOf(shade);
        for (std::int32_t y = 0; y < h; ++y) {
            for (std::int32_t x = 0; x < w; ++x) {
                const std::int32_t m = work[x + y * w];
                if (m == 255) continue;
                std::uint8_t* p = pixelAt(x, y);
                const std::int32_t t = (((255 - m) * p[3]) >> 8) * k;
                // o is the share kept, out of 256; a t of 65535 or more gives o 0 and a black
                // channel.
                const std::int32_t o = 255 - (t > 65535 ? 255 : t >> 8);
                for (int ch = 0; ch < 3; ++ch) p[ch] = static_cast<std::uint8_t>((p[ch] * o + 127) >> 8);
                p[3] = static_cast<std::uint8_t>((255 * p[3] + 127) >> 8);
            }
        }
        shadeLine.log("done painting Highlight %d %d", w, h);
    }
    if (alpha > 0) {
        const float theta = angle / 360 * 2 * std::numbers::pi_v<float>;
        // With angle 45 and distance 3, fx and fy are about −2.12 and truncate to dx = dy = −2.
        // Each pixel then takes the alpha two pixels up and to the left, so the shadow falls down
        // and to the right.
        const float fx = -distance * std::sin(theta), fy = -distance * std::cos(theta);
        // Offsets beyond the buffer take nothing from it; the limit keeps the conversion defined.
        const auto offset = [](float f, std::int32_t side) {
            // A non-finite offset becomes a whole side, which samples nothing.
            if (!std::isfinite(f)) return side;
            return static_cast<std::int32_t>(std::clamp(f, -static_cast<float>(side), static_cast<float>(side)));
        };
        const std::int32_t dx = offset(fx, w), dy = offset(fy, h);
        for (std::int32_t y = 0; y < h; ++y) {
            for (std::int32_t x = 0; x < w; ++x) {
                const std::int32_t sx = x + dx, sy = y + dy;
                work[x + y * w] = sx >= 0 && sx < w && sy >= 0 && sy < h ? pixelAt(sx, sy)[3] : 0;
            }
        }
        shadowLine.log("painting Shadow %d %d", dx, dy);
        // blur 0.5 gives k 0.5, and blur 1 gives k 0, which leaves an empty shadow.
        blurMask(1 - blur, alpha);
        for (std::int32_t y = 0; y < h; ++y) {
            for (std::int32_t x = 0; x < w; ++x) {
                if (mask[x + y * w] == 255) continue;
                std::uint8_t* p = pixelAt(x, y);
                // Only alpha rises, by the shadow's share of the remaining room: p[3] 0 with work
                // 104 gives 104, and p[3] 255 stays 255. The colour bytes stay as they are.
                p[3] = static_cast<std::uint8_t>(p[3] + (((255 - p[3]) * work[x + y * w] + 127) >> 8));
            }
        }
        shadowDoneLine.log("done painting Shadow %d %d", w, h);
    }
}
