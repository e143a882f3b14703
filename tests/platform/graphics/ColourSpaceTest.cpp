// Colour spaces: the process-wide current one, device RGB until set and replaced atomically;
// spaces of ICC profiles, with the refusal of profiles that cannot be used; the conversion of
// pictures into a screen's profile.
#include "platform/graphics/ColourSpace.h"

#include "tests/support/GS_TestSupport.h"
#include "tests/support/TestColourProfile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

using gs::plat::graphics::ColourSpace;
using gs::plat::graphics::currentColourSpace;
using gs::plat::graphics::setCurrentColourSpace;

TEST(ColourSpace, EachMadeSpaceIsItsOwnIdentityAndKeepsItsName)
{
    const auto named = ColourSpace::make("Display P3");
    const auto unnamed = ColourSpace::make(std::nullopt);
    const auto sameName = ColourSpace::make("Display P3");
    EXPECT_NE(named, sameName);  // identity, not name, tells spaces apart
    EXPECT_EQ(named->name(), std::optional<std::string>("Display P3"));
    EXPECT_FALSE(unnamed->name().has_value());
    EXPECT_EQ(ColourSpace::deviceRGB(), ColourSpace::deviceRGB());
    EXPECT_EQ(ColourSpace::deviceRGB()->name(), std::optional<std::string>("DeviceRGB"));
}

GS_CHILD_SCENARIO(currentColourSpaceLifecycle)
{
    if (currentColourSpace() != ColourSpace::deviceRGB()) return 1;
    const auto screen = ColourSpace::make("Screen");
    setCurrentColourSpace(screen);
    if (currentColourSpace() != screen) return 2;

    // Readers on other threads always see a whole space, never a torn or empty one.
    std::atomic<bool> stop{false};
    std::atomic<int> bad{0};
    std::thread reader([&] {
        while (!stop) {
            const auto space = currentColourSpace();
            if (!space || (space != screen && space != ColourSpace::deviceRGB() && !space->name())) ++bad;
        }
    });
    for (int i = 0; i < 2000; ++i) setCurrentColourSpace(i % 2 ? screen : ColourSpace::make("Other"));
    stop = true;
    reader.join();
    if (bad != 0) return 3;

    setCurrentColourSpace(nullptr);
    return currentColourSpace() == ColourSpace::deviceRGB() ? 0 : 4;
}

TEST(ColourSpace, CurrentSpaceIsDeviceRGBUntilSetAndAfterReset)
{
    const auto result = gs::test::runChild("currentColourSpaceLifecycle");
    EXPECT_EQ(result.exitCode, 0) << result.err;
}

// --- profiles ------------------------------------------------------------------------------------

namespace {

using gs::plat::graphics::PixelConversion;
using Bytes = std::vector<std::uint8_t>;

std::shared_ptr<const ColourSpace> linearScreen(const char* description = "Linear Test Screen")
{
    std::string reason;
    auto space = ColourSpace::fromICCProfile(gs::test::linearScreenProfile(description), &reason);
    EXPECT_NE(space, nullptr) << reason;
    return space;
}

// Converts one row of pixels (red, green, blue, alpha) the way a picture's rows are converted.
Bytes converted(const PixelConversion& conversion, Bytes row)
{
    conversion.convertRow(row.data(), static_cast<int>(row.size() / 4));
    return row;
}

}  // namespace

TEST(ColourSpace, AProfileNamesItsSpaceByItsDescription)
{
    const Bytes profile = gs::test::linearScreenProfile("Linear Test Screen");
    const auto space = linearScreen();
    ASSERT_NE(space, nullptr);
    EXPECT_EQ(space->name(), std::optional<std::string>("Linear Test Screen"));
    EXPECT_TRUE(std::ranges::equal(space->iccProfile(), profile));
    EXPECT_NE(space, linearScreen()) << "each profile read is a space of its own";

    const auto unnamed = linearScreen(nullptr);
    ASSERT_NE(unnamed, nullptr);
    EXPECT_FALSE(unnamed->name().has_value());
    EXPECT_TRUE(ColourSpace::make("Display P3")->iccProfile().empty());
    EXPECT_TRUE(ColourSpace::deviceRGB()->iccProfile().empty());
}

// Profiles come from outside (an X property, a picture): what cannot be used is refused with a
// reason and makes no space.
TEST(ColourSpace, ProfilesThatCannotBeUsedAreRefusedWithTheReason)
{
    const Bytes good = gs::test::linearScreenProfile("Linear Test Screen");
    Bytes wrongTagTable = good;
    // The tag count (after the 128-byte header) far beyond what the profile holds.
    wrongTagTable[128] = wrongTagTable[129] = 0x7F;
    const struct {
        const char* why;
        Bytes bytes;
        const char* reason;  // a part of the reason; empty: any
    } cases[] = {
        {"nothing", {}, "not an ICC profile: 0 bytes"},
        {"a short text", Bytes(20, 'x'), "not an ICC profile: 20 bytes"},
        {"text as long as a header", Bytes(400, 'x'), "not a readable ICC profile"},
        {"a grey profile", gs::test::greyProfile(), "not a profile of RGB colours"},
        {"a profile cut after its header", Bytes(good.begin(), good.begin() + 140), ""},
        {"a tag table beyond the profile", wrongTagTable, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        std::string reason;
        EXPECT_EQ(ColourSpace::fromICCProfile(c.bytes, &reason), nullptr);
        EXPECT_FALSE(reason.empty());
        EXPECT_NE(reason.find(c.reason), std::string::npos) << reason;
    }
}

// An sRGB picture on the linear screen takes the linear light of each value; alpha is kept.
// A picture that embeds the screen's own profile is left as it is; one whose profile cannot be
// used is taken as sRGB. A space without profile converts nothing.
TEST(PixelConversion, PicturesTakeTheScreensProfile)
{
    const auto screen = linearScreen();
    ASSERT_NE(screen, nullptr);
    const Bytes row = {128, 128, 128, 255, 188, 188, 188, 40, 255, 0, 0, 0, 0, 0, 255, 7};
    const Bytes linear = {55, 55, 55, 255, 128, 128, 128, 40, 255, 0, 0, 0, 0, 0, 255, 7};
    EXPECT_EQ(gs::test::linearOfSRGB(128), 55);
    EXPECT_EQ(gs::test::linearOfSRGB(188), 128);
    const auto near = [](const Bytes& got, const Bytes& want) {
        if (got.size() != want.size()) return false;
        for (std::size_t i = 0; i < got.size(); ++i)
            if (std::abs(int(got[i]) - int(want[i])) > ((i % 4) == 3 ? 0 : 1)) return false;
        return true;
    };

    const struct {
        const char* why;
        Bytes ownProfile;
        Bytes expected;
        bool refused;
    } cases[] = {
        {"an sRGB picture", {}, linear, false},
        {"a picture in the screen's own profile", gs::test::linearScreenProfile("Picture"), row, false},
        {"a picture with a grey profile", gs::test::greyProfile(), linear, true},
        {"a picture with a broken profile", Bytes(300, 'x'), linear, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        std::string refusal;
        const auto conversion = PixelConversion::make(screen, c.ownProfile, &refusal);
        ASSERT_NE(conversion, nullptr);
        EXPECT_EQ(refusal.empty(), !c.refused) << refusal;
        const Bytes got = converted(*conversion, row);
        EXPECT_TRUE(near(got, c.expected)) << testing::PrintToString(got);
    }
    std::string refusal;
    EXPECT_EQ(PixelConversion::make(ColourSpace::deviceRGB(), {}, &refusal), nullptr);
    EXPECT_EQ(PixelConversion::make(ColourSpace::make("Display P3"), gs::test::greyProfile(), &refusal), nullptr);
    EXPECT_TRUE(refusal.empty()) << "nothing is converted, so nothing is refused";
}
