/*
 * Compares a rendered RGBA picture with a stored PNG named after the test, or replaces that PNG
 * when capturing is switched on. A comparison first writes the render to a pixel-dumps folder
 * under the working directory and decodes both files. It then checks that the sizes match and
 * counts the pixels whose largest channel difference exceeds the tolerance. The match fails only
 * when those pixels exceed the allowed share, and every failure names the dump so it can be
 * inspected.
 */
#include "tests/GS_View/Golden.h"

#include "platform/graphics/ImageIO.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <optional>

namespace gs::test {

namespace {

// A pixel counts as an outlier when any one of its four channels differs by more than this.
constexpr int kChannelTolerance = 2;
// Up to 0.1% of pixels may be outliers, so a 100 x 100 picture allows 10 and fails at 11.
constexpr double kOutlierShare = 0.001;

std::filesystem::path goldenPath(const std::string& name)
{
    return std::filesystem::path(GS_SOURCE_DIR) / "tests" / "data" / "golden" / (name + ".png");
}

bool capturing()
{
    const char* flag = std::getenv("GS_CAPTURE_GOLDEN");
    // Only the first character is checked, so an unset variable or "0" compares, while "1" or "1x"
    // captures.
    return flag != nullptr && flag[0] == '1';
}

}  // namespace

testing::AssertionResult matchesGolden(GS_Context& context, const std::string& name)
{
    return matchesGolden(context.getBuffer(), context.getPixelWidth(), context.getPixelHeight(), name);
}

testing::AssertionResult matchesGolden(const std::uint8_t* rgba, int width, int height, const std::string& name)
{
    if (capturing()) {
        std::string error;
        if (!plat::imageio::encodePNG(goldenPath(name).string(), width, height, rgba, true, &error))
            return testing::AssertionFailure() << "could not write the golden picture " << name << ": " << error;
        // Capturing never compares, so it always succeeds once the file is written.
        return testing::AssertionSuccess() << "captured";
    }
    // The rendered pixels take the same way as the stored ones: premultiplied colour is
    // divided out by the encoder, so both sides compare in straight alpha.
    const std::filesystem::path folder = std::filesystem::current_path() / "pixel-dumps";
    const std::string rendered = (folder / (name + ".png")).string();
    std::filesystem::create_directories(folder);
    if (!plat::imageio::encodePNG(rendered, width, height, rgba, true))
        return testing::AssertionFailure() << "could not write " << rendered;
    const auto expected = plat::imageio::decodePNG(goldenPath(name).string());
    const auto actual = plat::imageio::decodePNG(rendered);
    // A missing golden picture is reported before a failed read-back of the render, which is
    // already on disk by then.
    if (!expected) return testing::AssertionFailure() << "no golden picture " << goldenPath(name).string();
    if (!actual) return testing::AssertionFailure() << "could not read back " << rendered;
    if (expected->width != width || expected->height != height)
        return testing::AssertionFailure() << "size " << width << " x " << height << ", golden " << expected->width
                                           << " x " << expected->height << "; rendered " << rendered;
    long outliers = 0;
    int worst = 0;
    // The pixel count is taken as long, so width times height is not computed in int.
    const long pixels = static_cast<long>(width) * height;
    for (long i = 0; i < pixels; ++i) {
        int difference = 0;
        for (int channel = 0; channel < 4; ++channel)
            difference = std::max(difference, std::abs(actual->rgba[i * 4 + channel] - expected->rgba[i * 4 + channel]));
        worst = std::max(worst, difference);
        if (difference > kChannelTolerance) ++outliers;
    }
    // The check is strictly greater, so a count exactly at the allowed share still passes.
    if (static_cast<double>(outliers) > kOutlierShare * static_cast<double>(pixels))
        return testing::AssertionFailure() << outliers << " of " << pixels << " pixels differ by more than "
                                           << kChannelTolerance << " (worst " << worst << "); rendered " << rendered;
    return testing::AssertionSuccess();
}

}  // namespace gs::test
