/*
 * Checks that an EditorSandbox, while it lives, builds the product's folders under the sandbox
 * root, makes a system font lookup return its own font file, and writes scripts and PNG images
 * into its folders. Once it leaves scope, the written files are gone and the font lookup no longer
 * gives the sandbox file.
 */
#include "tests/support/EditorSandbox.h"

#include "platform/graphics/ImageIO.h"
#include "platform/graphics/Text.h"
#include "tests/support/GS_TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

bool isInside(const std::filesystem::path& path, const std::filesystem::path& root)
{
    // Compares prefixes of the normalised path strings, so neither path needs to exist on disk.
    const std::string p = path.lexically_normal().string(), r = root.lexically_normal().string();
    return p.compare(0, r.size(), r) == 0;
}

// The folders are where the editor looks (the local domain inside the sandbox), the font is
// the fallback face while the sandbox lives, and nothing is left for the next test.
TEST(EditorSandbox, BuildsTheProductFoldersAndPinsTheFont)
{
    // Declared outside the sandbox's scope so the files can be checked after the sandbox is
    // destroyed.
    std::filesystem::path script, image;
    {
        gs::test::EditorSandbox sandbox;
        ASSERT_TRUE(sandbox.ready());
        EXPECT_TRUE(isInside(sandbox.productFolder(), gs::test::sandboxRoot())) << sandbox.productFolder();
        EXPECT_EQ(sandbox.productFolder().filename(), "Quorivane");
        EXPECT_EQ(sandbox.themesFolder().parent_path().filename(), "nolt");
        for (const auto& folder : {sandbox.scriptsFolder(), sandbox.imagesFolder(), sandbox.fontsFolder(), sandbox.themesFolder()})
            EXPECT_TRUE(std::filesystem::is_directory(folder)) << folder;

        const auto font = gs::plat::text::Font::system("LucidaGrande", 12);
        ASSERT_NE(font, nullptr);
        EXPECT_EQ(font->face()->path(), sandbox.fontFile().string());

        script = sandbox.writeScript("Quorivane.txt", "CONTROL name='MainPane'\n");
        EXPECT_EQ(gs::test::readFile(script), "CONTROL name='MainPane'\n");

        // Two RGBA pixels of four bytes each: opaque red, then green at alpha 128, so index 5 is
        // the second pixel's green and index 7 its alpha.
        const std::vector<std::uint8_t> pixels = {255, 0, 0, 255, 0, 255, 0, 128};
        image = sandbox.writeImage("knobs/knob_00.png", 2, 1, pixels);
        ASSERT_FALSE(image.empty());
        const auto decoded = gs::plat::imageio::decodePNG(image.string());
        ASSERT_TRUE(decoded);
        EXPECT_EQ(decoded->width, 2);
        EXPECT_EQ(decoded->rgba[5], 255);  // straight RGBA comes back as written
        EXPECT_EQ(decoded->rgba[7], 128);
        // A 2x2 image needs 16 bytes but only 8 are given, so writeImage returns an empty path.
        EXPECT_TRUE(sandbox.writeImage("short.png", 2, 2, pixels).empty());  // too few pixels
    }
    EXPECT_FALSE(std::filesystem::exists(script));
    EXPECT_FALSE(std::filesystem::exists(image));
    const auto font = gs::plat::text::Font::system("LucidaGrande", 12);
    // Guarded because without the sandbox the lookup may find no such face.
    if (font) {
        EXPECT_NE(font->face()->path().find("/usr/share/fonts"), std::string::npos);  // fontconfig again
    }
}

}  // namespace
