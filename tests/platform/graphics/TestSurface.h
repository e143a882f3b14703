#pragma once
// A small RGBA surface with a bitmap context over it, for probing drawn pixels.

#include "platform/graphics/Raster.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace gs::test {

struct TestSurface {
    TestSurface(int w, int h) : width(w), height(h), pixels(std::size_t(w) * h * 4, 0)
    {
        context = gs::plat::graphics::Context::bitmap(pixels.data(), w, h, w * 4);
    }
    // The R, G, B, A bytes of pixel (x, y), memory row 0 at the top.
    std::vector<int> at(int x, int y) const
    {
        const std::uint8_t* p = pixels.data() + (std::size_t(y) * width + x) * 4;
        return {p[0], p[1], p[2], p[3]};
    }

    // Columns and rows (memory rows, 0 at the top) that hold any ink; empty when none do.
    struct Box {
        int left = 1 << 30, top = 1 << 30, right = -1, bottom = -1;
        bool empty() const { return right < 0; }
    };
    Box ink() const
    {
        Box box;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                if (pixels[(std::size_t(y) * width + x) * 4 + 3] != 0)
                    box = {std::min(box.left, x), std::min(box.top, y), std::max(box.right, x), std::max(box.bottom, y)};
        return box;
    }

    int width;
    int height;
    std::vector<std::uint8_t> pixels;
    std::unique_ptr<gs::plat::graphics::Context> context;
};

}  // namespace gs::test
