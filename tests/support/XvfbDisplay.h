#pragma once
// A virtual X server of the test's own: Xvfb on a display number it picks itself, ready for
// connections when the constructor returns, ended by the destructor. Where Xvfb is missing or
// cannot start, `running()` is false and `failure()` says why, for the test to skip with.

#include <string>
#include <sys/types.h>
#include <vector>

namespace gs::test {

class XvfbDisplay {
public:
    struct Options {
        std::string screen = "1024x768x24";     // the first screen: width x height x depth
        std::vector<std::string> extraArguments;  // e.g. "-extension", "MIT-SHM" to leave one out
    };

    XvfbDisplay() : XvfbDisplay(Options{}) {}
    explicit XvfbDisplay(const Options& options);
    ~XvfbDisplay();
    XvfbDisplay(const XvfbDisplay&) = delete;
    XvfbDisplay& operator=(const XvfbDisplay&) = delete;

    bool running() const { return pid_ > 0; }
    // The display name, such as ":93"; empty when not running.
    const std::string& name() const { return name_; }
    const std::string& failure() const { return failure_; }

    // Ends the server now (a test of a display that goes away); the destructor then has
    // nothing left to do.
    void stop();

private:
    pid_t pid_ = -1;
    std::string name_;
    std::string failure_;
};

}  // namespace gs::test

// Skips the running test with the reason when the display did not start.
#define GS_SKIP_WITHOUT_XVFB(display) \
    if (!(display).running()) GTEST_SKIP() << "no virtual X server: " << (display).failure()
