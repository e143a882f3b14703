/*
 * Takes ownership of the X11 CLIPBOARD selection and answers other clients' requests for it, in a
 * manner the caller picks. The constructor connects, creates a hidden input-only window, looks up
 * the atoms it needs, obtains a real server time, claims the selection and confirms it holds it;
 * only then does it start a worker thread. The worker answers requests until the destructor sets
 * stopping and joins it, and asked counts every request received. Text, answer and the atoms are
 * fixed before the thread starts.
 */
#include "tools/vst3host/hostwindow/ClipboardOwner.h"

#include <xcb/xcb.h>

#include <poll.h>

#include <cstdlib>
#include <cstring>

namespace gs::hostkit {

namespace {

std::uint32_t atomOf(xcb_connection_t* connection, const char* name)
{
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 0, static_cast<std::uint16_t>(std::strlen(name)), name), nullptr);
    // A failed intern gives atom 0, which is None.
    const std::uint32_t atom = reply != nullptr ? reply->atom : 0;
    std::free(reply);
    return atom;
}

}  // namespace

ClipboardOwner::ClipboardOwner(std::string text, Answer answer, const char* display)
    : text(std::move(text)), answer(answer), connection(xcb_connect(display, nullptr))
{
    // On a connection error nothing else is set up, owning stays false and no thread starts; the
    // destructor still disconnects, as xcb requires for every connection.
    if (xcb_connection_has_error(connection) != 0) return;
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
    window = xcb_generate_id(connection);
    xcb_create_window(connection, XCB_COPY_FROM_PARENT, window, screen->root, 0, 0, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY,
                      XCB_COPY_FROM_PARENT, 0, nullptr);
    clipboard = atomOf(connection, "CLIPBOARD");
    utf8 = atomOf(connection, "UTF8_STRING");
    incremental = atomOf(connection, "INCR");
    // A server time of our own, as a copy's key press would carry: a property change's.
    const std::uint32_t propertyChanges[] = {XCB_EVENT_MASK_PROPERTY_CHANGE};
    xcb_change_window_attributes(connection, window, XCB_CW_EVENT_MASK, propertyChanges);
    // Appending zero bytes changes nothing visible but makes the server send a PropertyNotify
    // carrying its current time; ICCCM asks owners to claim a selection with such a time rather
    // than CurrentTime.
    xcb_change_property(connection, XCB_PROP_MODE_APPEND, window, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8, 0, "");
    xcb_flush(connection);
    std::uint32_t now = XCB_CURRENT_TIME;
    while (xcb_generic_event_t* event = xcb_wait_for_event(connection)) {
        // Masking with 0x7F clears the flag marking events sent by other clients, so those are
        // matched too.
        const bool stamped = (event->response_type & 0x7F) == XCB_PROPERTY_NOTIFY;
        if (stamped) now = reinterpret_cast<xcb_property_notify_event_t*>(event)->time;
        std::free(event);
        if (stamped) break;
    }
    xcb_set_selection_owner(connection, window, clipboard, now);
    xcb_get_selection_owner_reply_t* owner =
        xcb_get_selection_owner_reply(connection, xcb_get_selection_owner(connection, clipboard), nullptr);
    // Another client can take the selection at once, so ownership is confirmed by asking the
    // server rather than assumed.
    owning = owner != nullptr && owner->owner == window;
    std::free(owner);
    if (owning) worker = std::thread([this] { run(); });
}

ClipboardOwner::~ClipboardOwner()
{
    stopping = true;
    // The worker checks stopping at least every 20 ms, so the join waits at most about one poll
    // interval plus any request being answered.
    if (worker.joinable()) worker.join();
    xcb_disconnect(connection);
}

void ClipboardOwner::run()
{
    const int descriptor = xcb_get_file_descriptor(connection);
    while (!stopping) {
        while (xcb_generic_event_t* event = xcb_poll_for_event(connection)) {
            if ((event->response_type & 0x7F) == XCB_SELECTION_REQUEST)
                answerRequest(reinterpret_cast<const std::uint8_t*>(event));
            std::free(event);
        }
        // A broken connection ends the worker for good; the destructor then only joins and
        // disconnects.
        if (xcb_connection_has_error(connection) != 0) return;
        pollfd wanted{descriptor, POLLIN, 0};
        poll(&wanted, 1, 20);
    }
}

void ClipboardOwner::answerRequest(const std::uint8_t* raw)
{
    xcb_selection_request_event_t request;
    // The event is copied into a properly typed local rather than read through a cast of the raw
    // buffer.
    std::memcpy(&request, raw, sizeof request);
    ++asked;
    // Silence sends no notification at all, so the requestor is left waiting.
    if (answer == Answer::silence) return;
    // Older clients pass None as the property, and ICCCM then has the owner use the target atom
    // instead.
    const xcb_atom_t property = request.property != XCB_NONE ? request.property : request.target;
    bool given = answer != Answer::none && request.target == utf8;
    if (given && answer == Answer::inPieces) {
        const std::uint32_t size = static_cast<std::uint32_t>(text.size());
        // The incremental mode writes only the INCR announcement, whose one 32-bit value is the
        // full text length.
        xcb_change_property(connection, XCB_PROP_MODE_REPLACE, request.requestor, property, incremental, 32, 1, &size);
    } else if (given) {
        // Latin-1 mode labels the unchanged bytes as STRING.
        const std::uint32_t type = answer == Answer::latin1 ? std::uint32_t{XCB_ATOM_STRING} : utf8;
        xcb_change_property(connection, XCB_PROP_MODE_REPLACE, request.requestor, property, type, 8,
                            static_cast<std::uint32_t>(text.size()), text.data());
    }
    const xcb_selection_notify_event_t notify{XCB_SELECTION_NOTIFY, 0, 0, request.time, request.requestor,
                                              request.selection, request.target, given ? property : xcb_atom_t{XCB_NONE}};
    // With an empty event mask the server delivers the event to the client that created the
    // requestor window.
    xcb_send_event(connection, 0, request.requestor, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&notify));
    xcb_flush(connection);
}

}  // namespace gs::hostkit
