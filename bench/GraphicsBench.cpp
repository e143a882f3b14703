// The rasteriser's fills against the floor of one full-surface source-over pass of a
// 1200 × 600 RGBA buffer (integer blending, no coverage). Each fill reports "floors": its
// time per call divided by the floor measured in the same run. Budgets: the software
// full-surface fill at most 3 ms, the others reported; the native stand-in's fillRect, rounded
// path and scaled picture 3 ms each.

#include "GS_View/GS_Context.h"
#include "bench/support/SurfaceFloor.h"
#include "platform/graphics/Image.h"
#include "platform/graphics/Raster.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <memory>
#include <vector>

namespace {

using gs::bench::sourceOverPass;
constexpr int kWidth = gs::bench::kSurfaceWidth;
constexpr int kHeight = gs::bench::kSurfaceHeight;

std::unique_ptr<GS_PixelContext> makeSurface()
{
    auto c = std::make_unique<GS_PixelContext>();
    c->setSize(kWidth, kHeight);
    c->setColourPacked(0x336699C0);
    return c;
}

template <typename Draw>
void runAgainstFloor(benchmark::State& state, Draw&& draw)
{
    auto c = makeSurface();
    gs::bench::runAgainstFloor(state, [&] {
        draw(*c);
        benchmark::DoNotOptimize(c->getBuffer());
    });
}

void BM_B3_Floor_SourceOverPass(benchmark::State& state)
{
    std::vector<std::uint8_t> buffer(static_cast<std::size_t>(kWidth) * kHeight * 4, 200);
    for (auto _ : state) {
        sourceOverPass(buffer.data());
        benchmark::DoNotOptimize(buffer.data());
    }
}
BENCHMARK(BM_B3_Floor_SourceOverPass)->Unit(benchmark::kMillisecond);

std::vector<vec2> rectangle(float x0, float y0, float x1, float y1)
{
    return {{x0, y0}, {x0, y1}, {x1, y1}, {x1, y0}, {x0, y0}, {0, 0}};
}

void BM_B3_FillRect100(benchmark::State& state)
{
    auto pts = rectangle(100.5f, 100.5f, 200.5f, 200.5f);
    runAgainstFloor(state, [&](GS_Context& c) { c.fillPath(pts.data(), 5, nullptr); });
}
BENCHMARK(BM_B3_FillRect100)->Unit(benchmark::kMicrosecond);

void BM_B3_FillStar1000(benchmark::State& state)
{
    // 1000 edges, tall and narrow: handed to the column scan.
    std::vector<vec2> star;
    for (int i = 0; i < 1000; ++i) {
        const double a = 2 * M_PI * i / 1000;
        const double r = (i % 2) ? 250.0 : 290.0;
        star.push_back({static_cast<float>(600 + 0.2 * r * std::sin(a)), static_cast<float>(300 + r * std::cos(a))});
    }
    star.push_back({0, 0});
    runAgainstFloor(state, [&](GS_Context& c) { c.fillPath(star.data(), 1000, nullptr); });
}
BENCHMARK(BM_B3_FillStar1000)->Unit(benchmark::kMicrosecond);

void BM_B3_FillFullSurface(benchmark::State& state)
{
    auto pts = rectangle(0, 0, kWidth, kHeight);
    runAgainstFloor(state, [&](GS_Context& c) { c.fillPath(pts.data(), 5, nullptr); });
}
BENCHMARK(BM_B3_FillFullSurface)->Unit(benchmark::kMillisecond);

void BM_B3_StrokePolyline1000(benchmark::State& state)
{
    std::vector<vec2> line;
    for (int i = 0; i < 1000; ++i)
        line.push_back({static_cast<float>(10 + i * 1.15), static_cast<float>(300 + 200 * std::sin(i * 0.05))});
    line.resize(1002);
    std::vector<vec2> work(line.size());
    runAgainstFloor(state, [&](GS_Context& c) {
        std::copy(line.begin(), line.end(), work.begin());
        c.strokePath(work.data(), 1000, false, 2);
    });
}
BENCHMARK(BM_B3_StrokePolyline1000)->Unit(benchmark::kMicrosecond);

void BM_B3_FillCircle100(benchmark::State& state)
{
    runAgainstFloor(state, [&](GS_Context& c) { c.fillCircle({600, 300}, 100); });
}
BENCHMARK(BM_B3_FillCircle100)->Unit(benchmark::kMicrosecond);

// The native stand-in over a surface of its own.
template <typename Draw>
void runNativeAgainstFloor(benchmark::State& state, Draw&& draw)
{
    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(kWidth) * kHeight * 4, 0);
    auto context = gs::plat::graphics::Context::bitmap(pixels.data(), kWidth, kHeight, kWidth * 4);
    context->setFillColor(0.2, 0.4, 0.6, 0.75);
    gs::bench::runAgainstFloor(state, [&] {
        draw(*context);
        benchmark::DoNotOptimize(pixels.data());
    });
}

// Raster core of the native stand-in over the same surface. Budget: 3 ms each.
void BM_B4_NativeFillRect(benchmark::State& state)
{
    runNativeAgainstFloor(state, [](gs::plat::graphics::Context& c) { c.fillRect({0, 0, kWidth, kHeight}); });
}
BENCHMARK(BM_B4_NativeFillRect)->Unit(benchmark::kMillisecond);

void BM_B4_NativeRoundedPath(benchmark::State& state)
{
    // A rectangle with rounded corners of 64 segments in all, over the whole surface.
    runNativeAgainstFloor(state, [](gs::plat::graphics::Context& c) {
        const double r = 40;
        const double corners[4][2] = {{kWidth - r, r}, {kWidth - r, kHeight - r}, {r, kHeight - r}, {r, r}};
        for (int k = 0; k < 4; ++k) {
            const double a0 = -M_PI / 2 + k * M_PI / 2;
            for (int i = 0; i <= 16; ++i) {
                const double a = a0 + M_PI / 2 * i / 16;
                const double x = corners[k][0] + r * std::cos(a), y = corners[k][1] + r * std::sin(a);
                if (k == 0 && i == 0) c.moveTo(x, y);
                else c.lineTo(x, y);
            }
        }
        c.closePath();
        c.fillPath();
    });
}
BENCHMARK(BM_B4_NativeRoundedPath)->Unit(benchmark::kMillisecond);

// A 512 × 512 picture with some transparency drawn over the whole surface (scaled to
// 1200 × 600): nearest sampling as skin images draw, bilinear as snapshots draw.
void drawImageScaled(benchmark::State& state, bool interpolate)
{
    constexpr int side = 512;
    std::vector<std::uint8_t> picture(static_cast<std::size_t>(side) * side * 4);
    for (std::size_t i = 0; i < picture.size(); i += 4) {
        const auto a = static_cast<std::uint8_t>(128 + (i / 4) % 128);
        picture[i] = static_cast<std::uint8_t>((i * 7) % (a + 1)), picture[i + 1] = static_cast<std::uint8_t>((i / 3) % (a + 1));
        picture[i + 2] = static_cast<std::uint8_t>((i >> 9) % (a + 1)), picture[i + 3] = a;
    }
    const auto image = gs::plat::graphics::Image::wrap(picture.data(), side, side, side * 4,
                                                       gs::plat::graphics::Image::Alpha::premultipliedLast, interpolate, {});
    runNativeAgainstFloor(state, [&](gs::plat::graphics::Context& c) { c.drawImage({0, 0, kWidth, kHeight}, *image); });
}

void BM_B4_NativeDrawImage512ScaledNearest(benchmark::State& state) { drawImageScaled(state, false); }
BENCHMARK(BM_B4_NativeDrawImage512ScaledNearest)->Unit(benchmark::kMillisecond);

void BM_B4_NativeDrawImage512ScaledBilinear(benchmark::State& state) { drawImageScaled(state, true); }
BENCHMARK(BM_B4_NativeDrawImage512ScaledBilinear)->Unit(benchmark::kMillisecond);

}  // namespace
