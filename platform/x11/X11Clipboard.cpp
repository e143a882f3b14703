/*
 * Connects the editor to the X11 CLIPBOARD selection through xcb. read asks the selection's owner
 * to convert the selection to UTF-8 into a property on the editor's window, waits a bounded time
 * for the answer, and checks its size and encoding. own takes the selection and keeps the text.
 * handle consumes the events about the selection, and answer serves TARGETS and UTF8_STRING
 * requests from the kept text. knowsAtoms interns the atoms once, and the state shared by these
 * calls is owned_, ownedSince_ and text_.
 */
#include "platform/x11/X11Clipboard.h"

#include "platform/x11/X11Events.h"
#include "platform/text/NarrowText.h"

#include <xcb/xcb.h>

#include <poll.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <vector>

namespace gs::plat::appkit {

namespace {

// Whether `text` is UTF-8 a text input can take: valid, and without NUL bytes, which would cut
// it short wherever it is copied on as a C string.
bool isTakeableText(std::string_view text)
{
    if (text.find('\0') != std::string_view::npos) return false;
    // A buffer of text.size() units is always enough, since each UTF-8 byte produces at most one
    // UTF-16 unit (a 4-byte sequence gives 2).
    std::vector<char16_t> units(text.size());
    return narrowToUtf16(text, units).has_value();
}

X11Clipboard::Read refusal(const char* why)
{
    // Every refusal is logged with its reason and answers a default-constructed Read.
    std::fprintf(stderr, "X11 clipboard: refused the clipboard's text: %s\n", why);
    return {};
}

}  // namespace

std::uint32_t X11Clipboard::atom(const char* name)
{
    xcb_connection_t* connection = presenter_.connection();
    // 0 means no atom to every caller, whether there is no connection or no reply.
    if (connection == nullptr) return 0;
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 0, static_cast<std::uint16_t>(std::strlen(name)), name), nullptr);
    const std::uint32_t found = reply != nullptr ? reply->atom : 0;
    std::free(reply);
    return found;
}

bool X11Clipboard::knowsAtoms()
{
    // clipboardAtom_ is set only after every atom is known, so a failed attempt is retried on the
    // next call.
    if (clipboardAtom_ != 0) return true;
    const std::uint32_t clipboard = atom("CLIPBOARD");
    utf8Atom_ = atom("UTF8_STRING");
    targetsAtom_ = atom("TARGETS");
    incrAtom_ = atom("INCR");
    propertyAtom_ = atom("GS_CLIPBOARD_TEXT");
    if (clipboard == 0 || utf8Atom_ == 0 || targetsAtom_ == 0 || incrAtom_ == 0 || propertyAtom_ == 0) return false;
    clipboardAtom_ = clipboard;
    return true;
}

X11Clipboard::Read X11Clipboard::read(std::uint32_t time)
{
    xcb_connection_t* connection = presenter_.connection();
    if (connection == nullptr || presenter_.windowGone()) return refusal("the editor's window is gone");
    if (!knowsAtoms()) return refusal("the display does not name the clipboard's atoms");
    xcb_get_selection_owner_reply_t* owner =
        xcb_get_selection_owner_reply(connection, xcb_get_selection_owner(connection, clipboardAtom_), nullptr);
    const xcb_window_t ownerWindow = owner != nullptr ? owner->owner : XCB_NONE;
    std::free(owner);
    // With no owner, or with our own window owning the selection, no conversion request is sent.
    if (ownerWindow == XCB_NONE) return {Read::Status::noOwner, {}};
    if (ownerWindow == presenter_.window()) return {Read::Status::ours, {}};

    // The owner is asked to convert CLIPBOARD to UTF8_STRING into propertyAtom_ on our window,
    // with the caller's event time.
    xcb_convert_selection(connection, presenter_.window(), clipboardAtom_, utf8Atom_, propertyAtom_, time);
    xcb_flush(connection);
    // Only the owner's answer and other clients' requests of us leave the queue while we wait;
    // the editor's own events wait for its next pump.
    std::optional<xcb_selection_notify_event_t> answered;
    const auto deadline = std::chrono::steady_clock::now() + kAnswerWait;
    while (!answered) {
        // handle comes first, so requests made of us are still answered while we wait. Only a
        // SelectionNotify for our window and the CLIPBOARD selection counts as the answer.
        const bool alive = presenter_.pumpEventsFor([&](std::span<const std::uint8_t> raw) {
            if (handle(raw)) return true;
            // Once an answer is taken, a later SelectionNotify is left for the editor's own pump.
            if (x11EventType(raw) != XCB_SELECTION_NOTIFY || answered) return false;
            const auto notify = x11EventAs<xcb_selection_notify_event_t>(raw);
            if (notify.requestor != presenter_.window() || notify.selection != clipboardAtom_) return false;
            answered = notify;
            return true;
        });
        if (!alive) return refusal("the connection to the display was lost");
        if (answered) break;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) return refusal("its owner did not answer in time");
        pollfd descriptor{presenter_.fileDescriptor(), POLLIN, 0};
        // Each wait lasts at most 20 ms, so the deadline is checked again often: with 150 ms left,
        // the wait is 20.
        poll(&descriptor, 1, static_cast<int>(std::min<std::int64_t>(left.count(), 20)));
    }
    // A notify with no property means the owner could not give UTF-8.
    if (answered->property == XCB_NONE) return refusal("its owner has no UTF-8 text");

    // One read of at most the cap and a byte more (in 4-byte units), deleting the property.
    const auto units = static_cast<std::uint32_t>(kMaxTextBytes / 4 + 1);
    // The delete flag removes the property as it is read when the whole value fits in the read.
    xcb_get_property_reply_t* reply = xcb_get_property_reply(
        connection,
        xcb_get_property(connection, 1, presenter_.window(), propertyAtom_, XCB_GET_PROPERTY_TYPE_ANY, 0, units),
        nullptr);
    if (reply == nullptr) return refusal("its owner's answer could not be read");
    const std::uint32_t type = reply->type;
    const std::uint8_t format = reply->format;
    const std::uint32_t after = reply->bytes_after;
    const auto length = static_cast<std::size_t>(xcb_get_property_value_length(reply));
    // Data that is not 8-bit gives an empty string; it is refused below by the format check.
    std::string text(static_cast<const char*>(xcb_get_property_value(reply)), format == 8 ? length : 0);
    std::free(reply);
    // What was left of a property too large to read goes too: nothing of it stays on our window.
    if (after != 0) xcb_delete_property(connection, presenter_.window(), propertyAtom_);
    // INCR transfers are never assembled, so a text sent that way is refused.
    if (type == incrAtom_) return refusal("it is sent in pieces, as only a very large text is");
    if (type != utf8Atom_ || format != 8) return refusal("its owner answered with something other than UTF-8 text");
    // Either more bytes remained unread or the read itself exceeded the cap; both are refused.
    if (after != 0 || text.size() > kMaxTextBytes) {
        std::fprintf(stderr, "X11 clipboard: refused the clipboard's text: it is longer than %zu bytes\n", kMaxTextBytes);
        return {};
    }
    if (!isTakeableText(text)) return refusal("it is not valid UTF-8 text");
    return {Read::Status::text, std::move(text)};
}

bool X11Clipboard::own(std::string text, std::uint32_t time)
{
    xcb_connection_t* connection = presenter_.connection();
    if (connection == nullptr || presenter_.windowGone() || !knowsAtoms()) {
        std::fprintf(stderr, "X11 clipboard: the clipboard cannot be taken here; the copy stays in the editor\n");
        return false;
    }
    // The display's answer is checked by reading the owner back, because setting the owner gives
    // no reply, and the display can refuse a time older than the selection's last change.
    xcb_set_selection_owner(connection, presenter_.window(), clipboardAtom_, time);
    xcb_get_selection_owner_reply_t* owner =
        xcb_get_selection_owner_reply(connection, xcb_get_selection_owner(connection, clipboardAtom_), nullptr);
    owned_ = owner != nullptr && owner->owner == presenter_.window();
    std::free(owner);
    if (!owned_) {
        std::fprintf(stderr, "X11 clipboard: the display did not give us the clipboard; the copy stays in the editor\n");
        return false;
    }
    // answer uses this time to tell requests made before this ownership from current ones.
    ownedSince_ = time;
    text_ = std::move(text);
    return true;
}

bool X11Clipboard::handle(std::span<const std::uint8_t> raw)
{
    const std::uint8_t type = x11EventType(raw);
    if (type == XCB_SELECTION_CLEAR) {
        const auto clear = x11EventAs<xcb_selection_clear_event_t>(raw);
        // A clear for another window or selection, or arriving before the atoms are known, is not
        // ours and is left unconsumed.
        if (clear.owner != presenter_.window() || clear.selection != clipboardAtom_ || clipboardAtom_ == 0) return false;
        owned_ = false;
        text_.clear();
        return true;
    }
    // Every other event type is left for the caller.
    if (type != XCB_SELECTION_REQUEST) return false;
    answer(raw);
    return true;
}

void X11Clipboard::answer(std::span<const std::uint8_t> raw)
{
    xcb_connection_t* connection = presenter_.connection();
    if (connection == nullptr) return;
    const auto request = x11EventAs<xcb_selection_request_event_t>(raw);
    // A client of the old conventions names no property: the target's name serves.
    const xcb_atom_t property = request.property != XCB_NONE ? request.property : request.target;
    bool given = false;
    // Requests from before we took the selection are for the text of its owner then.
    const bool current = owned_ && request.selection == clipboardAtom_ && request.owner == presenter_.window() &&
                         (request.time == XCB_CURRENT_TIME || request.time >= ownedSince_);
    // TARGETS is answered with two 32-bit atoms: TARGETS itself and UTF8_STRING.
    if (current && request.target == targetsAtom_) {
        const xcb_atom_t targets[] = {targetsAtom_, utf8Atom_};
        xcb_change_property(connection, XCB_PROP_MODE_REPLACE, request.requestor, property, XCB_ATOM_ATOM, 32,
                            2, targets);
        given = true;
    } else if (current && request.target == utf8Atom_ &&
               text_.size() + kX11ChangePropertyHeaderBytes <=
                   static_cast<std::size_t>(xcb_get_maximum_request_length(connection)) * 4) {
        // The whole text must fit in one ChangeProperty request, whose maximum length is counted
        // in 4-byte units. For example, a limit of 65535 units allows 262140 bytes minus the
        // header. A longer text is refused, since INCR is never offered.
        xcb_change_property(connection, XCB_PROP_MODE_REPLACE, request.requestor, property, utf8Atom_, 8,
                            static_cast<std::uint32_t>(text_.size()), text_.data());
        given = true;
    }
    // The notify is sent even on refusal, with the property set to NONE, so the requestor always
    // gets an answer.
    const xcb_selection_notify_event_t notify{XCB_SELECTION_NOTIFY, 0, 0, request.time, request.requestor,
                                              request.selection, request.target, given ? property : xcb_atom_t{XCB_NONE}};
    // An empty event mask sends the event to the client that created the requestor window.
    xcb_send_event(connection, 0, request.requestor, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&notify));
    xcb_flush(connection);
}

}  // namespace gs::plat::appkit
