// The process-wide current colour space: device RGB until set, replaced atomically.
#include "platform/graphics/ColourSpace.h"

#include "tests/support/GS_TestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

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
