// Two editor costs on the native drawing stand-in: 200 labels of 12 characters at 12 px,
// each measured and drawn through the raster core into a 1200 x 600 surface (the editor's
// text width and text drawing), and loading a 512 x 512 RGBA PNG skin image through an image
// graphic: decode, premultiply, tonal adjustments at graphics gamma 1.3. Both report their
// cost in floors (bench/SurfaceFloor.h). Budgets: 4 ms and 10 ms.

#include "GS_View/GS_CG_Graphic.h"
#include "GS_View/GS_ViewMan.h"
#include "bench/support/SurfaceFloor.h"
#include "platform/graphics/Image.h"
#include "platform/graphics/ImageIO.h"
#include "platform/graphics/Raster.h"
#include "platform/graphics/Text.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace {

void BM_B5_TextLabels200_MeasureAndDraw(benchmark::State& state)
{
    const auto face = gs::plat::text::Face::fromFile("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");
    if (!face) {
        state.SkipWithError("DejaVu Sans is not installed");
        return;
    }
    const auto font = gs::plat::text::Font::make(face, 12);
    std::vector<std::string> labels;
    for (int i = 0; i < 200; ++i) labels.push_back("Feedback " + std::to_string(100 + i));  // 12 characters
    std::vector<std::uint8_t> pixels(std::size_t(gs::bench::kSurfaceWidth) * gs::bench::kSurfaceHeight * 4, 0);
    const auto surface = gs::plat::graphics::Context::bitmap(pixels.data(), gs::bench::kSurfaceWidth, gs::bench::kSurfaceHeight,
                                                              gs::bench::kSurfaceWidth * 4);
    gs::bench::runAgainstFloor(state, [&] {
        for (std::size_t i = 0; i < labels.size(); ++i) {
            const auto line = gs::plat::text::Line::make(labels[i], font, {0.9f, 0.9f, 0.9f, 1});
            benchmark::DoNotOptimize(line->bounds().width);
            surface->drawTextLine(*line, {double(i % 10) * 120 + 4, double(i / 10) * 30 + 10});
        }
        benchmark::DoNotOptimize(pixels.data());
    });
}
BENCHMARK(BM_B5_TextLabels200_MeasureAndDraw)->Unit(benchmark::kMillisecond);

// The editor's view manager with the graphics gamma option 0 ("brighter", gamma 1.3).
class BrighterViewMan : public GS_ViewMan {
public:
    BrighterViewMan() : GS_ViewMan(nullptr, nullptr, nullptr) {}
    std::int32_t getGraphicsGamma() override { return 0; }
};

// What an image graphic does with a skin file: decode, premultiply, tonal adjustments at
// graphics gamma 1.3 (exposure 0.1). The picture is dropped before each load, so every
// iteration decodes again.
void BM_B6_LoadPNG512(benchmark::State& state)
{
    constexpr int side = 512;
    std::vector<std::uint8_t> pixels(std::size_t(side) * side * 4);
    for (std::size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<std::uint8_t>((i * 7) ^ (i >> 9));
    const std::string path = (std::filesystem::temp_directory_path() / "gs-bench-512.png").string();
    if (!gs::plat::imageio::encodePNG(path, side, side, pixels.data(), false)) {
        state.SkipWithError("could not write the PNG");
        return;
    }
    {
        BrighterViewMan viewMan;
        GS_CG_Graphic graphic(&viewMan, 1, path);
        graphic.adjustments[0] = 0.1f;
        gs::bench::runAgainstFloor(state, [&] {
            graphic.releaseImages(false);
            // A picture is decoded in slices of the editor's thread: the load is asked again
            // until the last slice is in. Between slices the thread sleeps, so the wait for the
            // next slice is not counted as work (the floor counts the thread's CPU time).
            while (!graphic.loadImagePNG_withURL(path) && GS_CG_Graphic::decodesInProgress() > 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            benchmark::DoNotOptimize(graphic.getCGImage());
        });
        if (!graphic.isLoaded()) state.SkipWithError("the PNG did not load");
    }
    std::filesystem::remove(path);
}
BENCHMARK(BM_B6_LoadPNG512)->Unit(benchmark::kMillisecond);

}  // namespace
