/*
 * Builds software contexts for tests and reads, fills and compares their buffers, writing a PNG of
 * a buffer when a check fails.
 */
#include "tests/GS_View/ContextTestSupport.h"

#include "platform/graphics/ImageIO.h"

#include <cstring>
#include <filesystem>
#include <set>

namespace gs::test {

std::unique_ptr<SoftwareContext> makeContext(int w, int h)
{
    auto c = std::make_unique<SoftwareContext>();
    c->setSize(w, h);
    return c;
}

Pixel probe(GS_Context& c, int x, int y)
{
    // Rows are addressed by the row length, not the width, so this matches the layout after a
    // shrink.
    const std::uint8_t* p = c.getBuffer() + (static_cast<std::size_t>(y) * c.getPixelRowLength() + x) * 4;
    return {p[0], p[1], p[2], p[3]};
}

void fillAll(GS_Context& c, Pixel p)
{
    for (int i = 0; i < c.getPixelWidth() * c.getPixelHeight(); ++i)
        for (int ch = 0; ch < 4; ++ch) c.getBuffer()[i * 4 + ch] = static_cast<std::uint8_t>(p[ch]);
}

void fillPattern(GS_Context& c)
{
    for (int i = 0; i < c.getPixelWidth() * c.getPixelHeight(); ++i) {
        // Even pixels are opaque and odd ones get alpha 40 to 239. Taking each channel modulo
        // alpha + 1 keeps it at or below alpha; for i = 1, alpha is 41 and red is 7 % 42 = 7.
        const int alpha = i % 2 == 0 ? 255 : 40 + i % 200;
        std::uint8_t* p = c.getBuffer() + static_cast<std::size_t>(i) * 4;
        p[0] = static_cast<std::uint8_t>(i * 7 % (alpha + 1));
        p[1] = static_cast<std::uint8_t>(i * 13 % (alpha + 1));
        p[2] = static_cast<std::uint8_t>(i * 3 % (alpha + 1));
        p[3] = static_cast<std::uint8_t>(alpha);
    }
}

bool sameBytes(GS_Context& a, GS_Context& b)
{
    // Buffers of the same row length and height compare byte for byte, and two empty buffers count
    // as equal.
    if (a.getPixelRowLength() != b.getPixelRowLength() || a.getPixelHeight() != b.getPixelHeight()) return false;
    const auto bytes = static_cast<std::size_t>(a.getPixelRowLength()) * static_cast<std::size_t>(a.getPixelHeight()) * 4;
    return bytes == 0 || std::memcmp(a.getBuffer(), b.getBuffer(), bytes) == 0;
}

std::string dumpContext(GS_Context& c, const std::string& name)
{
    // Names already written are remembered for the whole run, so each file is encoded once while
    // its path is still returned on every call.
    static std::set<std::string> dumped;
    const std::filesystem::path folder = std::filesystem::current_path() / "pixel-dumps";
    const std::filesystem::path path = folder / (name + ".png");
    if (dumped.insert(name).second) {
        std::filesystem::create_directories(folder);
        gs::plat::imageio::encodePNG(path.string(), c.getPixelWidth(), c.getPixelHeight(), c.getBuffer(), true);
    }
    return path.string();
}

}  // namespace gs::test
