/*
 * Tracks the ICC profile published on the root window of the screen that shows the presenter's
 * window. The constructor finds that screen by matching the window's root against the setup's
 * screen list. It then interns that screen's property name and selects property-change events on
 * the root. handle only raises changePending for the profile's atom; the caller then calls update,
 * which reads the property again, checks it, parses it into a colour space and replaces the stored
 * bytes and space when they differ. Any failure in the constructor leaves root_ at 0, and then
 * update and handle do nothing.
 */
#include "platform/x11/X11ColourProfile.h"

#include <xcb/xcb.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace gs::plat::appkit {

namespace {

// The property of screen `number`'s profile.
std::string propertyName(int number)
{
    // Screen 0 uses the bare name; screen 2, for example, gives "_ICC_PROFILE_2".
    return number == 0 ? std::string("_ICC_PROFILE") : "_ICC_PROFILE_" + std::to_string(number);
}

void refuse(const std::string& property, const std::string& why)
{
    std::fprintf(stderr, "X11 colour profile: refused the screen's profile (%s): %s; pictures stay in device RGB\n",
                 property.c_str(), why.c_str());
}

}  // namespace

X11ColourProfile::X11ColourProfile(X11Presenter& presenter) : presenter_(presenter)
{
    xcb_connection_t* connection = presenter_.connection();
    if (connection == nullptr) return;
    xcb_get_geometry_reply_t* geometry =
        xcb_get_geometry_reply(connection, xcb_get_geometry(connection, presenter_.window()), nullptr);
    if (geometry == nullptr) return;
    const xcb_window_t root = geometry->root;
    std::free(geometry);
    // number counts the screens passed before the one whose root matches the window's root.
    int number = 0;
    for (auto screens = xcb_setup_roots_iterator(xcb_get_setup(connection)); screens.rem != 0;
         xcb_screen_next(&screens), ++number) {
        if (screens.data->root == root) break;
    }
    property_ = propertyName(number);
    xcb_intern_atom_reply_t* atom = xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 0, static_cast<std::uint16_t>(property_.size()), property_.c_str()),
        nullptr);
    if (atom == nullptr) return;
    atom_ = atom->atom;
    std::free(atom);
    // Only this connection's interest in the root: another client's selections stay as they are.
    const std::uint32_t mask[] = {XCB_EVENT_MASK_PROPERTY_CHANGE};
    xcb_change_window_attributes(connection, root, XCB_CW_EVENT_MASK, mask);
    xcb_flush(connection);
    // root_ is set last, so it stays 0 when any earlier step returned; update and handle test it
    // before anything else.
    root_ = root;
}

bool X11ColourProfile::update()
{
    // Cleared before the reading, so the flag afterwards stands only for changes reported after
    // this reading.
    changePending_ = false;
    xcb_connection_t* connection = presenter_.connection();
    if (connection == nullptr || root_ == 0) return false;
    std::vector<std::uint8_t> bytes;
    std::shared_ptr<const graphics::ColourSpace> space;
    // The length is in 32-bit units: kMaxProfileBytes / 4 = 4,194,304 units, or 16 MiB; a non-zero
    // bytes_after then means more remained.
    xcb_get_property_reply_t* reply = xcb_get_property_reply(
        connection,
        xcb_get_property(connection, 0, root_, atom_, XCB_GET_PROPERTY_TYPE_ANY, 0,
                         static_cast<std::uint32_t>(kMaxProfileBytes / 4)),
        nullptr);
    if (reply != nullptr && reply->type != XCB_NONE) {
        const int length = xcb_get_property_value_length(reply);
        if (reply->format != 8) {
            refuse(property_, "its items are " + std::to_string(reply->format) + "-bit, not bytes");
        } else if (reply->bytes_after != 0) {
            refuse(property_, "it is larger than " + std::to_string(kMaxProfileBytes >> 20) + " MiB");
        } else if (length <= 0) {
            refuse(property_, "it is empty");
        } else {
            const auto* value = static_cast<const std::uint8_t*>(xcb_get_property_value(reply));
            bytes.assign(value, value + length);
            std::string reason;
            space = graphics::ColourSpace::fromICCProfile(bytes, &reason);
            if (space == nullptr) {
                refuse(property_, reason);
                bytes.clear();
            }
        }
    }
    std::free(reply);
    // The same profile set again changes nothing: the pictures are already in it.
    if (bytes == bytes_) return false;
    bytes_ = std::move(bytes);
    space_ = std::move(space);
    return true;
}

bool X11ColourProfile::handle(std::span<const std::uint8_t> raw)
{
    // The 0x7F mask drops the high bit the server sets on events sent with SendEvent, so those
    // count as property notifications too.
    if (raw.size() < 32 || (raw[0] & 0x7F) != XCB_PROPERTY_NOTIFY || root_ == 0) return false;
    xcb_property_notify_event_t event;
    std::memcpy(&event, raw.data(), sizeof event);
    if (event.window != root_) return false;
    // Every property change of the watched root is taken, but only one of the profile's property
    // marks a pending change.
    if (event.atom == atom_) changePending_ = true;
    return true;
}

}  // namespace gs::plat::appkit
