#pragma once
// What the tests that drive an embedded window with real X input share: a virtual X server of
// the test's own, the host's side of it and a hand on it (XTest), and a pump that waits for the
// window to have taken what the hand did.

#include "platform/x11/X11Embedding.h"
#include "tests/platform/x11/X11InputDriver.h"
#include "tests/support/XvfbDisplay.h"

#include <gtest/gtest.h>

#include <poll.h>

#include <chrono>
#include <optional>

namespace gs::test {

// Pumps `embedding` until `done` holds; answers `done()`. Between pumps it waits for the
// server to send the editor's connection something, or a moment for what arrives elsewhere
// (another client's connection). `limit` only ends a wait that would never end: a loaded
// machine reaches it no sooner than an idle one reaches `done`.
template <typename Done>
bool pumpUntil(gs::plat::appkit::X11Embedding& embedding, Done&& done,
               std::chrono::milliseconds limit = std::chrono::seconds(60))
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!done() && std::chrono::steady_clock::now() < deadline) {
        embedding.pump();
        pollfd readable{embedding.presenter().fileDescriptor(), POLLIN, 0};
        if (readable.fd >= 0) ::poll(&readable, 1, 5);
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
