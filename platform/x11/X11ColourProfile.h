#pragma once
// The colour profile of the screen an X11 presenter's window is on, as colour-management
// daemons publish it: the ICC profile in the property _ICC_PROFILE of the root window (for
// screen 0; _ICC_PROFILE_<n> for screen n), 8-bit items of any type. The watcher selects the
// root window's property changes on the presenter's connection and reads the property again
// when it changes.
//
// The property is outside input: one that is not 8-bit, is larger than kMaxProfileBytes or
// holds no usable RGB profile is refused with one line on standard error, and the screen then
// counts as having no profile: device RGB, as when the property is absent.
//
// Thread: the presenter's (the host's GUI thread).

#include "platform/x11/X11Presenter.h"
#include "platform/graphics/ColourSpace.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace gs::plat::appkit {

class X11ColourProfile {
public:
    // Far beyond the profiles of real screens, which hold a few kilobytes to a few megabytes.
    static constexpr std::size_t kMaxProfileBytes = std::size_t{16} << 20;

    // Watches the screen of `presenter`'s window; `presenter` outlives the watcher.
    explicit X11ColourProfile(X11Presenter& presenter);

    // Reads the property again. True when what it says differs from the last reading (the
    // first reading differs when the screen has a profile).
    bool update();
    // The colour space of the screen's profile as last read, named by the profile's
    // description; null while it has none or its profile was refused.
    const std::shared_ptr<const graphics::ColourSpace>& space() const { return space_; }

    // Whether `raw` (an event off the wire) is a property change of the watched root window,
    // which is nothing for the editor; a change of the profile's property is kept for
    // changePending.
    bool handle(std::span<const std::uint8_t> raw);
    // Whether the profile's property changed since the last update.
    bool changePending() const { return changePending_; }

private:
    X11Presenter& presenter_;
    std::string property_;  // _ICC_PROFILE or _ICC_PROFILE_<n>
    std::uint32_t root_ = 0;
    std::uint32_t atom_ = 0;
    bool changePending_ = false;
    // The profile of the last reading that was accepted; empty for none.
    std::vector<std::uint8_t> bytes_;
    std::shared_ptr<const graphics::ColourSpace> space_;
};

}  // namespace gs::plat::appkit
