#pragma once
// A small RGBA surface with a bitmap context over it, for probing drawn pixels.

#include "platform/graphics/Raster.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace gs::test {

struct TestSurface {
    TestSurface(int w, int h) : width(w), pixels(std::size_t(w) * h * 4, 0)
    {
        context = gs::plat::graphics::Context::bitmap(pixels.data(), w, h, w * 4);
    }
    // The R, G, B, A bytes of pixel (x, y), memory row 0 at the top.
    std::vector<int> at(int x, int y) const
    {
        const std::uint8_t* p = pixels.data() + (std::size_t(y) * width + x) * 4;
        return {p[0], p[1], p[2], p[3]};
    }
    int width;
    std::vector<std::uint8_t> pixels;
    std::unique_ptr<gs::plat::graphics::Context> context;
};

}  // namespace gs::test
