// The display's colour profile reaches the window's screen: a colour-management daemon (here
// the test, on a connection of its own) sets the root window's _ICC_PROFILE property (or
// _ICC_PROFILE_1 for the second screen), and the embedding gives the screen the colour space the
// profile describes, when it opens and at each change. A profile that goes, or is refused with
// one line, leaves device RGB.

#include "platform/x11/X11Embedding.h"

#include "platform/graphics/ColourSpace.h"
#include "tests/support/TestColourProfile.h"
#include "tests/support/XvfbDisplay.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

namespace ak = gs::plat::appkit;
namespace pg = gs::plat::graphics;
using gs::test::stderrOf;
using gs::test::XvfbDisplay;
using Bytes = std::vector<std::uint8_t>;

class X11ColourProfileTest : public testing::Test {
protected:
    void SetUp() override
    {
        GS_SKIP_WITHOUT_XVFB(display);
        host.emplace(display.name());
        ASSERT_TRUE(host->ok());
        ASSERT_NE(host->root(1), 0u);
    }
    void TearDown() override { embedding.reset(); }

    // As a colour-management daemon publishes a profile: `bytes` as items of `format` bits.
    void publish(int screen, const Bytes& bytes, std::uint8_t format = 8)
    {
        host->setProperty(host->root(screen), screen == 0 ? "_ICC_PROFILE" : "_ICC_PROFILE_1", bytes, format);
    }
    void withdraw() { host->deleteProperty(host->root(0), "_ICC_PROFILE"); }

    // A window of 200 × 100 points with a screen of no colour space, shown in a parent window on
    // `screen`; answers what the opening wrote to standard error.
    std::string open(int screen)
    {
        embedding.reset();
        hostScreen.emplace(ak::Rect{0, 0, 640, 480}, ak::Rect{0, 0, 640, 480}, 1.0, nullptr);
        window.emplace(ak::Rect{0, 0, 200, 100}, &*hostScreen);
        const std::uint32_t parent = host->makeParentOnScreen(screen, 300, 200);
        return stderrOf([&] { embedding = ak::X11Embedding::open(display.name().c_str(), parent, *window); });
    }

    // One pass of the embedding after every change the daemon made has reached its connection;
    // answers what it wrote to standard error.
    std::string settle()
    {
        return stderrOf([&] {
            embedding->presenter().waitUntilShown();
            EXPECT_TRUE(embedding->pump());
        });
    }

    const std::shared_ptr<const pg::ColourSpace>& space() const { return hostScreen->colourSpace(); }

    XvfbDisplay display{{"640x480x24", {"-screen", "1", "640x480x24"}}};
    std::optional<gs::test::X11TestHost> host;
    std::optional<ak::Screen> hostScreen;
    std::optional<ak::Window> window;
    std::unique_ptr<ak::X11Embedding> embedding;
};

// From the opening on, the screen follows the profile as the daemon changes it. Without one at
// the opening the screen keeps its space; the same profile set again changes nothing; one that
// goes or is refused leaves DeviceRGB, a refusal again changes nothing more than its line.
TEST_F(X11ColourProfileTest, TheScreenFollowsTheProfileAsItChanges)
{
    ASSERT_EQ(open(0), "");
    EXPECT_EQ(space(), nullptr);
    const Bytes linear = gs::test::linearScreenProfile("Linear Test Screen");
    const Bytes grey = gs::test::greyProfile();
    Bytes asWords = linear;
    asWords.resize(asWords.size() / 4 * 4);
    const struct {
        const char* why;
        std::function<void()> change;
        const char* name;  // the screen's space after it; null: the same space as before
        const char* line;  // in the refusal's line; null: no line
    } steps[] = {
        {"a profile is published", [&] { publish(0, linear); }, "Linear Test Screen", nullptr},
        {"the same profile again", [&] { publish(0, linear); }, nullptr, nullptr},
        {"another profile", [&] { publish(0, gs::test::linearScreenProfile("Second Screen")); }, "Second Screen", nullptr},
        {"the profile goes", [&] { withdraw(); }, "DeviceRGB", nullptr},
        {"a profile again", [&] { publish(0, linear); }, "Linear Test Screen", nullptr},
        {"32-bit items", [&] { publish(0, asWords, 32); }, "DeviceRGB", "its items are 32-bit, not bytes"},
        {"a grey profile", [&] { publish(0, grey); }, nullptr, "not a profile of RGB colours"},
        {"a text", [&] { publish(0, Bytes(300, 'x')); }, nullptr, "not a readable ICC profile"},
        {"nothing", [&] { publish(0, {}); }, nullptr, "it is empty"},
        {"the second screen's profile", [&] { publish(1, linear); }, nullptr, nullptr},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.why);
        const std::shared_ptr<const pg::ColourSpace> before = space();
        step.change();
        const std::string log = settle();
        if (step.name == nullptr) {
            EXPECT_EQ(space(), before);
        } else {
            ASSERT_NE(space(), nullptr);
            EXPECT_EQ(space()->name(), std::optional<std::string>(step.name));
            EXPECT_NE(space(), before);
        }
        if (step.line == nullptr) {
            EXPECT_EQ(log, "");
        } else {
            EXPECT_NE(log.find(std::string("X11 colour profile: refused the screen's profile (_ICC_PROFILE): ") + step.line),
                      std::string::npos)
                << log;
            EXPECT_NE(log.find("pictures stay in device RGB"), std::string::npos) << log;
        }
    }
    EXPECT_EQ(space(), pg::ColourSpace::deviceRGB());
}

// A profile there at the opening is taken at once, from the property of the parent's own
// screen; one refused at the opening leaves the screen's space as it was, with its line.
TEST_F(X11ColourProfileTest, TheOpeningTakesTheProfileOfItsOwnScreen)
{
    publish(0, gs::test::linearScreenProfile("Screen Zero"));
    publish(1, gs::test::linearScreenProfile("Screen One"));
    for (const int screen : {0, 1}) {
        SCOPED_TRACE(screen);
        ASSERT_EQ(open(screen), "");
        ASSERT_NE(embedding, nullptr);
        ASSERT_NE(space(), nullptr);
        EXPECT_EQ(space()->name(), std::optional<std::string>(screen == 0 ? "Screen Zero" : "Screen One"));
        EXPECT_FALSE(space()->iccProfile().empty());
    }
    publish(1, Bytes(300, 'x'));
    const std::string log = open(1);
    ASSERT_NE(embedding, nullptr);
    EXPECT_NE(log.find("X11 colour profile: refused the screen's profile (_ICC_PROFILE_1): not a readable ICC profile"),
              std::string::npos)
        << log;
    EXPECT_EQ(space(), nullptr);
}

}  // namespace
