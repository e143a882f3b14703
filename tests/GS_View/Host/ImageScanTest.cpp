// The image folder scan: which files become graphics, how animation and sticker folders group
// their frames, the categories graphics get, names cut from long file names, the listing order,
// folder links and deep trees that must not be followed, and that nothing is decoded.
#include "GS_View/GS_CG_Graphic.h"
#include "GS_View/Host/GS_Cocoa_ViewMan.h"
#include "GS_View/GS_Graphic.h"
#include "GS_View/Host/GS_ImageScan.h"
#include "platform/graphics/ImageIO.h"
#include "tests/support/GS_TestSupport.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using gs::test::captureLog;

// Records the graphics handed to the view manager, in order.
class ScanViewMan : public GS_Cocoa_ViewMan {
public:
    ScanViewMan() : GS_Cocoa_ViewMan(nullptr, nullptr, nullptr, nullptr) {}
    void addGraphic(GS_Graphic* graphic) override
    {
        added.push_back(graphic);
        GS_Cocoa_ViewMan::addGraphic(graphic);
    }
    std::vector<GS_Graphic*> added;
};

void writePNG(const fs::path& path)
{
    fs::create_directories(path.parent_path());
    const std::uint8_t pixels[4 * 4] = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 255};
    ASSERT_TRUE(gs::plat::imageio::encodePNG(path.string(), 2, 2, pixels, false)) << path;
}

void writeText(const fs::path& path)
{
    fs::create_directories(path.parent_path());
    std::ofstream(path) << "not a picture";
}

// What one graphic the scan registered looks like.
struct Found {
    std::string name;
    std::string category;
    std::vector<std::string> frames;  // the frame names of a multi-frame graphic
    bool operator==(const Found&) const = default;
};
std::ostream& operator<<(std::ostream& out, const Found& f)
{
    out << f.name << " [" << f.category << "]";
    for (const std::string& frame : f.frames) out << " " << frame;
    return out;
}

class ImageScanTest : public testing::Test {
protected:
    void SetUp() override
    {
        root = gs::test::makeTempDir("images") / "Images";
        fs::create_directories(root);
        captureLog([&] { viewMan = std::make_unique<ScanViewMan>(); });
    }
    void TearDown() override
    {
        captureLog([&] { viewMan.reset(); });
    }
    // Scans `path` with graphic id 5; answers the log.
    std::string scan(const fs::path& path)
    {
        return captureLog([&] { viewMan->setImagePath(path, 5); });
    }
    std::vector<Found> found()
    {
        std::vector<Found> result;
        for (GS_Graphic* g : viewMan->added) {
            Found f{g->getName(), viewMan->getGraphicCategoryName(g->getPathIndex()), {}};
            if (auto* set = dynamic_cast<GS_MultiFrameGraphic*>(g)) {
                for (std::int32_t i = 0; i < set->getNumFrames(); ++i) {
                    char name[64];
                    set->getFrameName(i, name, sizeof name);
                    f.frames.push_back(name);
                }
            }
            result.push_back(f);
        }
        return result;
    }

    fs::path root;
    std::unique_ptr<ScanViewMan> viewMan;
};

// The layout the editor offers: animations and sticker sets become one multi-frame graphic
// each; a PNG lying in a folder becomes a graphic of that folder's category; other files are
// ignored; entries come in listing order (names by value and without regard to case).
TEST_F(ImageScanTest, FoldersGroupFramesAndNameCategories)
{
    writePNG(root / "Animations" / "Spin" / "a.png");
    writePNG(root / "Animations" / "Spin" / "b.PNG");
    writeText(root / "Animations" / "Spin" / "c.jpg");
    writePNG(root / "Animations" / "loose.png");
    writePNG(root / "Stickers" / "Stars" / "star1.png");
    writePNG(root / "Panes" / "wood10.png");
    writePNG(root / "Panes" / "wood9.png");
    writePNG(root / "Panes" / "Wide.Png");  // neither ".png" nor ".PNG"
    writePNG(root / "Panes" / ".png");

    const std::int32_t decodesBefore = GS_CG_Graphic::decodeCount();
    scan(root);
    const std::vector<Found> expected = {
        {"loose", "Animations", {}},
        {"Spin", "Animations", {"a", "b"}},
        {"", "Panes", {}},
        {"wood9", "Panes", {}},
        {"wood10", "Panes", {}},
        {"Stars", "Stickers", {"star1"}},
    };
    EXPECT_EQ(found(), expected);
    for (GS_Graphic* g : viewMan->added) EXPECT_EQ(g->getId(), 5) << g->getName();
    EXPECT_EQ(GS_CG_Graphic::decodeCount(), decodesBefore) << "the scan reads names only";
    for (GS_Graphic* g : viewMan->added) {
        if (auto* picture = dynamic_cast<GS_CG_Graphic*>(g)) {
            EXPECT_FALSE(picture->isLoaded()) << g->getName();
        }
    }
    // The first use decodes the file the graphic names.
    auto* wood = dynamic_cast<GS_CG_Graphic*>(viewMan->added[3]);
    ASSERT_NE(wood, nullptr);
    captureLog([&] { EXPECT_FALSE(wood->ensureLoaded()) << "failed"; });
    EXPECT_EQ(GS_CG_Graphic::decodeCount(), decodesBefore + 1);
    EXPECT_EQ(wood->getWidth(), 2);
}

// The edges: an empty path scans nothing; a 40-character file name gives a name of its first 30
// characters; a folder below an animation is a folder of its own, not more frames; a link to a
// folder (here a loop back to the top) is not followed, a link to a PNG file is; nothing lies
// deeper than eight folders.
TEST_F(ImageScanTest, EdgesOfTheTree)
{
    const std::string longName(40, 'x');
    writePNG(root / "Icons" / (longName + ".png"));
    writePNG(root / "Animations" / "Spin" / "f1.png");
    writePNG(root / "Animations" / "Spin" / "Inner" / "deeper.png");
    fs::create_symlink(root, root / "Icons" / "loop");
    fs::create_symlink(root / "Animations" / "Spin" / "f1.png", root / "Icons" / "linked.png");
    fs::path deep = root;
    for (int level = 2; level <= 9; ++level) {
        deep /= "Level" + std::to_string(level);
        writePNG(deep / ("at" + std::to_string(level) + ".png"));
    }

    EXPECT_EQ(scan(""), "");
    EXPECT_TRUE(viewMan->added.empty());

    const std::string log = scan(root);
    const std::vector<Found> expected = {
        {"Spin", "Animations", {"f1"}},
        {"deeper", "no path", {}},
        {"linked", "Icons", {}},
        {std::string(30, 'x'), "Icons", {}},
        {"at2", "no path", {}},
        {"at3", "no path", {}},
        {"at4", "no path", {}},
        {"at5", "no path", {}},
        {"at6", "no path", {}},
        {"at7", "no path", {}},
        {"at8", "no path", {}},
    };
    EXPECT_EQ(found(), expected);
    EXPECT_NE(log.find("deeper than 8 folders"), std::string::npos) << log;
}

// A folder that cannot be listed ends the scan of that folder only, with a log line.
TEST_F(ImageScanTest, AMissingFolderIsLoggedAndSkipped)
{
    const std::string log = scan(root / "nowhere");
    EXPECT_NE(log.find("image scan: cannot list"), std::string::npos) << log;
    EXPECT_TRUE(viewMan->added.empty());
}

}  // namespace
