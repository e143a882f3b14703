#pragma once
// What the tests that drive an embedded window with real X input share: a virtual X server of
// the test's own, the host's side of it and a hand on it (XTest), and a pump that waits for the
// window to have taken what the hand did.

#include "platform/appkit/X11Embedding.h"
#include "tests/platform/X11InputDriver.h"
#include "tests/support/XvfbDisplay.h"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <thread>

namespace gs::test {

// Pumps `embedding` until `done` holds or `limit` passes; answers `done()`.
template <typename Done>
bool pumpUntil(gs::plat::appkit::X11Embedding& embedding, Done&& done,
               std::chrono::milliseconds limit = std::chrono::seconds(2))
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!done() && std::chrono::steady_clock::now() < deadline) {
        embedding.pump();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return done();
}

// Skips where no virtual X server starts. A derived set-up calls this one first and goes on
// only while `ready()`.
class X11HandFixture : public testing::Test {
protected:
    void SetUp() override
    {
        GS_SKIP_WITHOUT_XVFB(display);
        host.emplace(display.name());
        ASSERT_TRUE(host->ok());
        driver.emplace(display.name());
        ASSERT_TRUE(driver->ok()) << "the virtual X server offers no XTest";
    }
    static bool ready() { return !IsSkipped() && !HasFailure(); }

    XvfbDisplay display;
    std::optional<X11TestHost> host;
    std::optional<X11InputDriver> driver;
};

}  // namespace gs::test
