// The platform halves of two editor costs: shaping and outlining the text of 200 labels of 12
// characters at 12 px (what text drawing asks of the text stand-in before the rasteriser
// fills the outlines), and decoding a 512 x 512 RGBA PNG skin image (before its tonal
// adjustments). Both report their cost in floors (bench/SurfaceFloor.h).

#include "bench/SurfaceFloor.h"
#include "platform/graphics/ImageIO.h"
#include "platform/graphics/Text.h"

#include <benchmark/benchmark.h>
#include <png.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace {

void BM_B5_TextLabels200_ShapeAndOutline(benchmark::State& state)
{
    const auto face = gs::plat::text::Face::fromFile("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");
    if (!face) {
        state.SkipWithError("DejaVu Sans is not installed");
        return;
    }
    const auto font = gs::plat::text::Font::make(face, 12);
    std::vector<std::string> labels;
    for (int i = 0; i < 200; ++i) labels.push_back("Feedback " + std::to_string(100 + i));  // 12 characters
    gs::bench::runAgainstFloor(state, [&] {
        for (const std::string& label : labels) {
            const auto line = gs::plat::text::Line::make(label, font, {});
            benchmark::DoNotOptimize(line->bounds().width);
            benchmark::DoNotOptimize(line->outline().points().data());
        }
    });
}
BENCHMARK(BM_B5_TextLabels200_ShapeAndOutline)->Unit(benchmark::kMillisecond);

void BM_B6_DecodePNG512(benchmark::State& state)
{
    constexpr int side = 512;
    std::vector<std::uint8_t> pixels(std::size_t(side) * side * 4);
    for (std::size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<std::uint8_t>((i * 7) ^ (i >> 9));
    const std::string path = (std::filesystem::temp_directory_path() / "gs-bench-512.png").string();
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = side;
    image.height = side;
    image.format = PNG_FORMAT_RGBA;
    if (png_image_write_to_file(&image, path.c_str(), 0, pixels.data(), 0, nullptr) == 0) {
        state.SkipWithError("could not write the PNG");
        return;
    }
    gs::bench::runAgainstFloor(state, [&] {
        auto decoded = gs::plat::imageio::decodePNG(path);
        benchmark::DoNotOptimize(decoded->rgba.get());
    });
    std::filesystem::remove(path);
}
BENCHMARK(BM_B6_DecodePNG512)->Unit(benchmark::kMillisecond);

}  // namespace
