#include "tests/GS_View/ContextTestSupport.h"

#include "platform/graphics/ImageIO.h"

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
    const std::uint8_t* p = c.getBuffer() + (static_cast<std::size_t>(y) * c.getPixelRowLength() + x) * 4;
    return {p[0], p[1], p[2], p[3]};
}

std::string dumpContext(GS_Context& c, const std::string& name)
{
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
