// The product's editor shown in a host's X11 window on a screen with a colour profile: a
// colour-management daemon (the test, on a connection of its own) publishes the profile on the
// root window, the editor switches to the colour space it names, reloads its pictures once, and
// its sRGB picture then shows as the profile says, in the headless window and on the display;
// when the profile goes, the picture shows its own values again.
#include "platform/x11/X11Embedding.h"
#include "tests/support/EditorHarness.h"
#include "tests/support/HarnessedProduct.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TestColourProfile.h"
#include "tests/support/XvfbDisplay.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

namespace ak = gs::plat::appkit;
using gs::test::captureLog;

// A pane of 200 × 100 that shows the picture "grey" (sRGB grey 128) over its whole area.
constexpr const char* kPictureScript =
    "CONTROL type='Pane' name='Main' bounds='0 0 200 100' parent='root' layerMask='ffffffff'\n"
    "PROPERTY control='Main' name='graphics' id='0' value='grey'\n";

// How often `part` occurs in `text`.
int occurrences(const std::string& text, const std::string& part)
{
    int n = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++n;
    return n;
}

// The grey of 0xRRGGBB's red channel, when all three channels are equal; -1 otherwise.
int greyOf(std::uint32_t rgb)
{
    const int r = static_cast<int>(rgb >> 16 & 0xFF), g = static_cast<int>(rgb >> 8 & 0xFF), b = static_cast<int>(rgb & 0xFF);
    return r == g && g == b ? r : -1;
}

class X11ColourProfileHosting : public testing::Test, protected gs::test::HarnessedProduct {
protected:
    void SetUp() override
    {
        GS_SKIP_WITHOUT_XVFB(display);
        host.emplace(display.name());
        ASSERT_TRUE(host->ok());
    }
    void TearDown() override
    {
        embedding.reset();
        stopProduct();
    }

    // Frames (the editor's ticks, the window's drawing and the embedding's pass) until the
    // editor has taken the display's news, reloaded its pictures and drawn them; answers the
    // log of it all.
    std::string framesUntilSettled()
    {
        return captureLog([&] {
            GS_ViewMan* vm = harness->viewMan();
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
            embedding->presenter().waitUntilShown();
            int quiet = 0;
            // A few frames with nothing left to do: the switch has come and gone.
            while (quiet < 5 && std::chrono::steady_clock::now() < deadline) {
                harness->advance(1.0 / 30);
                harness->displayIfNeeded();
                ASSERT_TRUE(embedding->pump());
                const bool busy = vm->isImageLoaderRunning() || vm->isImageLoadRequested() ||
                                  vm->getColourSpaceSwitches() > 0 || vm->isRedrawAfterImageLoad();
                quiet = busy ? 0 : quiet + 1;
            }
        });
    }

    // The picture's grey in the headless window, and on the display.
    std::pair<int, int> shownGrey()
    {
        embedding->presenter().waitUntilShown();
        const std::vector<std::uint32_t> pixels = host->pixels(embedding->presenter().window(), 200, 100);
        return {greyOf(harness->probe(100, 50)), pixels.size() == 200u * 100u ? greyOf(pixels[50 * 200 + 100]) : -2};
    }

    gs::test::XvfbDisplay display{{"640x480x24", {}}};
    std::optional<gs::test::X11TestHost> host;
    std::unique_ptr<ak::X11Embedding> embedding;
};

TEST_F(X11ColourProfileHosting, PicturesFollowTheScreensProfile)
{
    startProduct();
    harness->sandbox().writeScript("Quorivane.txt", kPictureScript);
    std::vector<std::uint8_t> grey;
    for (int pixel = 0; pixel < 4 * 4; ++pixel) grey.insert(grey.end(), {128, 128, 128, 255});
    ASSERT_FALSE(harness->sandbox().writeImage("grey.png", 4, 4, grey).empty());
    harness->open(editorInterface.get(), *engine->getProcessDescription(), [](auto& vm) {
        vm.setImageLoaderSleeper([](std::stop_token stop, std::chrono::milliseconds) { return !stop.stop_requested(); });
    });
    ASSERT_TRUE(harness->settlePresetDatabase());
    const std::uint32_t parent = host->makeParent(200, 100);
    embedding = ak::X11Embedding::open(display.name().c_str(), parent, *harness->window());
    ASSERT_NE(embedding, nullptr);
    std::string log = framesUntilSettled();
    EXPECT_EQ(occurrences(log, "Switching to ColorSpace"), 0) << log;
    EXPECT_EQ(shownGrey(), std::make_pair(128, 128)) << "without a profile the picture shows its own values";

    const struct {
        const char* why;
        bool published;
        const char* space;
        int grey;
    } phases[] = {
        {"the daemon publishes a linear screen's profile", true, "Linear Test Screen", gs::test::linearOfSRGB(128)},
        {"the profile goes", false, "DeviceRGB", 128},
    };
    for (const auto& phase : phases) {
        SCOPED_TRACE(phase.why);
        // As a colour-management daemon publishes a profile and withdraws it.
        if (phase.published) host->setProperty(host->root(), "_ICC_PROFILE", gs::test::linearScreenProfile("Linear Test Screen"));
        else host->deleteProperty(host->root(), "_ICC_PROFILE");
        log = framesUntilSettled();
        EXPECT_EQ(occurrences(log, std::string("Switching to ColorSpace ") + phase.space + " \n"), 1) << log;
        EXPECT_EQ(occurrences(log, "Switching to ColorSpace"), 1) << log;
        EXPECT_EQ(occurrences(log, "ColorProfileUpdated 1 times: unload graphics\n"), 1) << log;
        EXPECT_EQ(occurrences(log, "ColorProfileUpdated"), 1) << log;
        const auto [headless, displayed] = shownGrey();
        EXPECT_NEAR(headless, phase.grey, 1);
        EXPECT_EQ(displayed, headless) << "the display shows what the window drew";
    }
}

}  // namespace
