// The native drawing stand-in and the software rasteriser give the same bytes for
// whole-pixel fills, whatever the colour and blend mode.
#include "platform/graphics/Raster.h"
#include "tests/GS_View/ContextTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

TEST(NativeAgreement, WholePixelFillsGiveTheSameBytes)
{
    struct Case {
        std::uint32_t rgba;
        int mode;
    };
    const Case cases[] = {{0x3366CCFF, 1}, {0x3366CC80, 1}, {0xFF000040, 1}, {0x80FF40C0, 2}, {0x80FF40C0, 5}, {0x102030FF, 9}};
    for (const Case& k : cases) {
        auto software = gs::test::makeContext(16, 16);
        std::vector<std::uint8_t> native(16 * 16 * 4);
        for (int i = 0; i < 16 * 16; ++i) {
            const std::uint8_t background[4] = {90, 60, 30, 200};
            std::memcpy(software->getBuffer() + i * 4, background, 4);
            std::memcpy(native.data() + i * 4, background, 4);
        }
        software->setColourPacked(k.rgba);
        software->setBlendMode(k.mode);
        software->fillRect({2, 3, 10, 10});

        auto context = gs::plat::graphics::Context::bitmap(native.data(), 16, 16, 64);
        context->setFillColor((k.rgba >> 24) / 255.0f, ((k.rgba >> 16) & 255) / 255.0f, ((k.rgba >> 8) & 255) / 255.0f,
                              (k.rgba & 255) / 255.0f);
        context->setBlendMode(k.mode);
        // Model space has y down; the native context has y up.
        context->fillRect({2, 16 - 13, 10, 10});
        EXPECT_EQ(0, std::memcmp(software->getBuffer(), native.data(), native.size())) << std::hex << k.rgba << " mode " << k.mode;
    }
}

}  // namespace
