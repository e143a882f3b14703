/*
 * Implements the XDND test peers, each on its own X connection. The base opens a connection and
 * window, interns and names atoms, sends 32-bit client messages and reads 8-bit properties. The
 * source owns XdndSelection, sends Enter, Position, Leave and Drop, and answers conversion
 * requests in the way it was configured. The target answers positions and, on a drop, asks for the
 * files or, through XDS, for a saved promise. Most requests that change the display are followed
 * by sync, so the server has handled them before the test goes on; exchange pumps the embedding
 * and the peers in rounds until the test's condition holds.
 */
#include "tests/support/XdndPeer.h"

#include "platform/x11/X11Embedding.h"

#include <xcb/xcb.h>

#include <poll.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace gs::test {

namespace {

// Rounds of exchangeUntil, each waiting at most kRoundMilliseconds for the display.
constexpr int kRounds = 400;
// With 400 rounds of at most 10 ms each, a wait gives up after roughly four seconds of an idle
// display, plus the time the pumps themselves take.
constexpr int kRoundMilliseconds = 10;

// "a b" as a URI's path writes it.
std::string escaped(const std::string& path)
{
    // Only spaces are escaped: "/tmp/a b" becomes "/tmp/a%20b", and every other byte, "%"
    // included, is copied as it is.
    std::string out;
    for (const char c : path) {
        if (c == ' ') out += "%20";
        else out += c;
    }
    return out;
}

}  // namespace

// --- the peer's connection and window -------------------------------------------------------------------

XdndPeer::XdndPeer(const std::string& display, std::optional<std::pair<int, int>> at, int width, int height)
    : connection_(xcb_connect(display.c_str(), nullptr))
{
    // xcb_connect always hands back a connection object, so the error is tested here and the
    // destructor can still disconnect it; window_ stays 0, so ok() answers false.
    if (xcb_connection_has_error(connection_) != 0) return;
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data;
    root_ = screen->root;
    window_ = xcb_generate_id(connection_);
    // A target needs a visible window under the pointer, so it is mapped where asked; the source
    // only needs an id to own the selection and receive messages, so it gets an unmapped 1×1
    // input-only window.
    if (at) {
        // The values follow the mask's bit order: background pixel first, then the event mask.
        const std::uint32_t values[] = {screen->white_pixel, XCB_EVENT_MASK_STRUCTURE_NOTIFY};
        xcb_create_window(connection_, XCB_COPY_FROM_PARENT, window_, root_, static_cast<std::int16_t>(at->first),
                          static_cast<std::int16_t>(at->second), static_cast<std::uint16_t>(width),
                          static_cast<std::uint16_t>(height), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual,
                          XCB_CW_BACK_PIXEL | XCB_CW_EVENT_MASK, values);
        xcb_map_window(connection_, window_);
    } else {
        xcb_create_window(connection_, XCB_COPY_FROM_PARENT, window_, root_, 0, 0, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY,
                          XCB_COPY_FROM_PARENT, 0, nullptr);
    }
    // The round trip makes the window exist on the server before anyone is told its id.
    sync();
}

XdndPeer::~XdndPeer() { xcb_disconnect(connection_); }

bool XdndPeer::ok() const { return xcb_connection_has_error(connection_) == 0 && window_ != 0; }
int XdndPeer::fileDescriptor() const { return xcb_get_file_descriptor(connection_); }

// Destroys only the window; the connection stays open and window_ still holds the old id.
void XdndPeer::vanish()
{
    xcb_destroy_window(connection_, window_);
    sync();
}

// GetInputFocus is a cheap request with a reply: once its reply arrives, the server has processed
// every earlier request on this connection. The reply itself is not needed and is freed.
void XdndPeer::sync() { std::free(xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr)); }

std::uint32_t XdndPeer::atom(const std::string& name)
{
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
        connection_, xcb_intern_atom(connection_, 0, static_cast<std::uint16_t>(name.size()), name.c_str()), nullptr);
    // A failed intern answers 0, which is None.
    const std::uint32_t found = reply != nullptr ? reply->atom : 0;
    std::free(reply);
    return found;
}

std::string XdndPeer::atomName(std::uint32_t atom)
{
    // None has no name, so an empty string is returned without making a request.
    if (atom == XCB_NONE) return {};
    xcb_get_atom_name_reply_t* reply = xcb_get_atom_name_reply(connection_, xcb_get_atom_name(connection_, atom), nullptr);
    std::string name;
    if (reply != nullptr)
        name.assign(xcb_get_atom_name_name(reply), static_cast<std::size_t>(xcb_get_atom_name_name_length(reply)));
    std::free(reply);
    return name;
}

// An empty event mask with propagate off delivers the message to the client that created `target`,
// as XDND expects; the five data words fill data32 in order.
void XdndPeer::send(std::uint32_t target, const char* type, std::uint32_t d0, std::uint32_t d1, std::uint32_t d2,
                    std::uint32_t d3, std::uint32_t d4)
{
    xcb_client_message_event_t event{};
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = target;
    event.type = atom(type);
    const std::uint32_t data[] = {d0, d1, d2, d3, d4};
    std::memcpy(event.data.data32, data, sizeof data);
    xcb_send_event(connection_, 0, target, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&event));
    sync();
}

std::optional<std::pair<std::string, std::string>> XdndPeer::readText(std::uint32_t window, std::uint32_t property,
                                                                     bool remove)
{
    // Asks for up to 1<<20 32-bit units (4 MiB) in one reply; with `remove` set, the server
    // deletes the property once it has been read whole.
    xcb_get_property_reply_t* reply = xcb_get_property_reply(
        connection_, xcb_get_property(connection_, remove ? 1 : 0, window, property, XCB_GET_PROPERTY_TYPE_ANY, 0, 1 << 20),
        nullptr);
    std::optional<std::pair<std::string, std::string>> text;
    // An absent property comes back with type None; data in any other format, such as 32-bit
    // atoms, is not read.
    if (reply != nullptr && reply->type != XCB_NONE && reply->format == 8) {
        const std::uint32_t type = reply->type;
        text.emplace(std::string(static_cast<const char*>(xcb_get_property_value(reply)),
                                 static_cast<std::size_t>(xcb_get_property_value_length(reply))),
                     std::string());
        // The reply is freed before atomName makes its own round trip; the type was copied out of
        // it first.
        std::free(reply);
        text->second = atomName(type);
        return text;
    }
    std::free(reply);
    return text;
}

// --- the source ---------------------------------------------------------------------------------------------

XdndSourcePeer::XdndSourcePeer(const std::string& display, std::string uriList, Answer answer)
    : XdndPeer(display, std::nullopt, 1, 1), uriList_(std::move(uriList)), answer_(answer)
{
}

void XdndSourcePeer::enter(std::uint32_t target, const std::vector<std::string>& types, std::uint32_t version)
{
    // Owning XdndSelection comes first, so the target's conversion requests on a drop reach this
    // peer.
    xcb_set_selection_owner(connection_, window_, atom("XdndSelection"), XCB_CURRENT_TIME);
    // All intern requests go out before any reply is awaited: one round trip for the whole list
    // rather than one per type.
    std::vector<xcb_intern_atom_cookie_t> cookies;
    for (const std::string& type : types)
        cookies.push_back(xcb_intern_atom(connection_, 0, static_cast<std::uint16_t>(type.size()), type.c_str()));
    std::vector<std::uint32_t> atoms;
    for (const auto& cookie : cookies) {
        xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(connection_, cookie, nullptr);
        atoms.push_back(reply != nullptr ? reply->atom : 0);
        std::free(reply);
    }
    // With more than three types, the full list goes in XdndTypeList on the source window, and bit
    // 0 of the Enter message's second word tells the target to read it there.
    if (atoms.size() > 3)
        xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, window_, atom("XdndTypeList"), XCB_ATOM_ATOM, 32,
                            static_cast<std::uint32_t>(atoms.size()), atoms.data());
    // Padding with 0 (None) fills the three type slots; for the default single type, the message
    // carries its atom and two Nones.
    atoms.resize(std::max<std::size_t>(atoms.size(), 3));
    // The protocol version sits in the top byte: version 5 gives 0x05000000, or 0x05000001 when
    // the type-list bit is set.
    send(target, "XdndEnter", window_, (version << 24) | (types.size() > 3 ? 1u : 0u), atoms[0], atoms[1], atoms[2]);
}

void XdndSourcePeer::position(std::uint32_t target, int rootX, int rootY, const std::string& action)
{
    // Root coordinates are packed with x in the high half and y in the low half: (50, 70) gives
    // 0x00320046. Masking y keeps a negative y from spilling into x.
    send(target, "XdndPosition", window_, 0,
         (static_cast<std::uint32_t>(rootX) << 16) | (static_cast<std::uint32_t>(rootY) & 0xFFFF), XCB_CURRENT_TIME,
         atom(action));
}

void XdndSourcePeer::leave(std::uint32_t target) { send(target, "XdndLeave", window_, 0); }
void XdndSourcePeer::drop(std::uint32_t target) { send(target, "XdndDrop", window_, 0, XCB_CURRENT_TIME); }

void XdndSourcePeer::pump()
{
    while (xcb_generic_event_t* event = xcb_poll_for_event(connection_)) {
        // The top bit marks events that came through SendEvent; masking it lets sent events and
        // server events match alike.
        const std::uint8_t type = event->response_type & 0x7F;
        if (type == XCB_SELECTION_REQUEST) {
            answer(reinterpret_cast<const std::uint8_t*>(event));
        } else if (type == XCB_CLIENT_MESSAGE) {
            xcb_client_message_event_t message;
            std::memcpy(&message, event, sizeof message);
            const std::uint32_t* d = message.data.data32;
            // Status carries acceptance in bit 0 of word 1 and the action in word 4; Finished
            // carries acceptance in bit 0 of word 1 and the action in word 2. A later Finished
            // replaces an earlier one.
            if (message.type == atom("XdndStatus")) statuses.push_back({(d[1] & 1) != 0, atomName(d[4])});
            else if (message.type == atom("XdndFinished")) finished = Status{(d[1] & 1) != 0, atomName(d[2])};
        }
        std::free(event);
    }
}

// Every request is counted, even under silence, which leaves the requestor with no SelectionNotify
// at all.
void XdndSourcePeer::answer(const std::uint8_t* raw)
{
    xcb_selection_request_event_t request;
    std::memcpy(&request, raw, sizeof request);
    ++requests;
    if (answer_ == Answer::silence) return;
    // A request whose property is None uses its target as the property, following the ICCCM rule
    // for old clients.
    const std::uint32_t property = request.property != XCB_NONE ? request.property : request.target;
    // Only text/uri-list is served; any other target, or a refusal, is answered with property
    // None.
    bool given = answer_ != Answer::refusal && request.target == atom("text/uri-list");
    if (given) {
        switch (answer_) {
        case Answer::uriList:
            xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, request.requestor, property, request.target, 8,
                                static_cast<std::uint32_t>(uriList_.size()), uriList_.data());
            break;
        case Answer::otherType:
            xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, request.requestor, property, XCB_ATOM_STRING, 8,
                                static_cast<std::uint32_t>(uriList_.size()), uriList_.data());
            break;
        case Answer::otherFormat:
            // The same bytes are declared as 16-bit units, so the count is halved: a 10-byte list
            // becomes 5 units.
            xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, request.requestor, property, request.target, 16,
                                static_cast<std::uint32_t>(uriList_.size() / 2), uriList_.data());
            break;
        // Only the INCR header is written: its one 32-bit value is the full size, and no pieces
        // follow.
        case Answer::inPieces: {
            const auto size = static_cast<std::uint32_t>(uriList_.size());
            xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, request.requestor, property, atom("INCR"), 32, 1,
                                &size);
            break;
        }
        default: break;
        }
    }
    // The notify names the property that was written, or None when nothing was given, which the
    // requestor reads as a refusal.
    const xcb_selection_notify_event_t notify{XCB_SELECTION_NOTIFY, 0, 0, request.time, request.requestor,
                                              request.selection, request.target, given ? property : xcb_atom_t{XCB_NONE}};
    xcb_send_event(connection_, 0, request.requestor, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&notify));
    sync();
}

// --- the target ---------------------------------------------------------------------------------------------

XdndTargetPeer::XdndTargetPeer(const std::string& display, int x, int y, int width, int height, Options options)
    : XdndPeer(display, std::pair{x, y}, width, height), options_(std::move(options)), x_(x), y_(y), width_(width),
      height_(height)
{
    // XdndAware holds the highest protocol version the window speaks, here 5.
    const std::uint32_t version = 5;
    xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, window_, atom("XdndAware"), XCB_ATOM_ATOM, 32, 1, &version);
    sync();
}

// Client messages are matched by atom name. Position, Leave and Drop count only when they come
// from the window that last entered, so messages from any other source are ignored.
void XdndTargetPeer::pump()
{
    while (xcb_generic_event_t* event = xcb_poll_for_event(connection_)) {
        const std::uint8_t type = event->response_type & 0x7F;
        if (type == XCB_CLIENT_MESSAGE) {
            xcb_client_message_event_t message;
            std::memcpy(&message, event, sizeof message);
            const std::uint32_t* d = message.data.data32;
            const std::string name = atomName(message.type);
            if (name == "XdndEnter") {
                ++enters;
                source = d[0];
                // Only the three types carried in the message are kept; a list in XdndTypeList is
                // not fetched.
                version = d[1] >> 24;
                types.clear();
                for (int i = 2; i < 5; ++i)
                    if (d[i] != XCB_NONE) types.push_back(atomName(d[i]));
            } else if (name == "XdndPosition" && d[0] == source) {
                ++positions;
                requestedAction = atomName(d[4]);
                // Bit 0 accepts, and bit 1 asks for a Position on every move; the rectangle words
                // are 0, and the action is None when refusing.
                send(source, "XdndStatus", window_, (options_.accept ? 1u : 0u) | 2u, 0, 0,
                     options_.accept ? atom(options_.action) : 0);
            } else if (name == "XdndLeave" && d[0] == source) {
                ++leaves;
            } else if (name == "XdndDrop" && d[0] == source) {
                dropped = true;
                takeDrop(d[2]);
            }
        } else if (type == XCB_SELECTION_NOTIFY) {
            xcb_selection_notify_event_t notify;
            std::memcpy(&notify, event, sizeof notify);
            std::optional<std::pair<std::string, std::string>> answer;
            // A property of None means the source refused; otherwise the text is read and then
            // deleted, as the selection protocol expects of the requestor.
            if (notify.property != XCB_NONE) answer = readText(window_, notify.property, true);
            // An XDS reply is judged by its text: only "S" counts as success, so "F", "E" or no
            // answer finish as refused.
            if (notify.target == atom("XdndDirectSave0")) {
                if (answer) directSaveAnswer = answer->first;
                finish(directSaveAnswer == "S");
            } else {
                if (answer) uriList = answer->first;
                finish(uriList.has_value());
            }
        }
        std::free(event);
    }
}

// Only asks; the answer arrives later as a SelectionNotify, which pump hands to finish.
void XdndTargetPeer::takeDrop(std::uint32_t time)
{
    const bool promised = std::find(types.begin(), types.end(), "XdndDirectSave0") != types.end();
    // The XDS path is taken only when the source listed XdndDirectSave0 among the types in its
    // Enter message and the options give a folder.
    if (promised && options_.saveInto) {
        // The name the source offers becomes a file URI in our folder, put where the name was.
        const std::uint32_t directSave = atom("XdndDirectSave0");
        if (const auto name = readText(source, directSave, false)) proposedName = name->first;
        const std::string uri = "file://" + options_.saveHost + escaped(options_.saveInto->string()) + "/" +
                                options_.saveAs.value_or(escaped(proposedName));
        // XDS has the target overwrite the source's XdndDirectSave0 property with the chosen URI
        // before converting, so the source knows where to save.
        xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, source, directSave, atom("text/plain"), 8,
                            static_cast<std::uint32_t>(uri.size()), uri.data());
        // The answer lands in TEST_XDS_RESULT on this window, and the drop's time is passed on
        // with the request.
        xcb_convert_selection(connection_, window_, atom("XdndSelection"), directSave, atom("TEST_XDS_RESULT"), time);
    } else {
        xcb_convert_selection(connection_, window_, atom("XdndSelection"), atom("text/uri-list"), atom("TEST_DROPPED"),
                              time);
    }
    sync();
}

// With finishes off, nothing is sent and finishedSent stays false, as for a target that never
// confirms.
void XdndTargetPeer::finish(bool accepted)
{
    if (!options_.finishes) return;
    send(source, "XdndFinished", window_, accepted ? 1u : 0u, accepted ? atom(options_.action) : 0);
    finishedSent = true;
}

// --- waiting for the display --------------------------------------------------------------------------------

namespace {

// Each round pumps the embedding, then each peer in the given order, checks done, and only then
// waits. After the last round, done is asked once more and its answer is returned.
bool exchange(gs::plat::appkit::X11Embedding* embedding, std::initializer_list<XdndPeer*> peers,
              const std::function<bool()>& done)
{
    for (int round = 0; round < kRounds; ++round) {
        if (embedding != nullptr) embedding->pump();
        for (XdndPeer* peer : peers) peer->pump();
        if (done()) return true;
        // Something the embedding read while it showed a frame may wait for its next pump: the
        // wait is short.
        std::vector<pollfd> watched;
        // Waking on readable sockets ends a round as soon as any connection has data, instead of
        // after the full 10 ms.
        if (embedding != nullptr) watched.push_back({embedding->presenter().fileDescriptor(), POLLIN, 0});
        for (XdndPeer* peer : peers) watched.push_back({peer->fileDescriptor(), POLLIN, 0});
        // The result of poll is ignored: a timeout, an error and arriving data all lead into the
        // next round's pumps.
        poll(watched.data(), watched.size(), kRoundMilliseconds);
    }
    return done();
}

}  // namespace

bool exchangeUntil(gs::plat::appkit::X11Embedding& embedding, std::initializer_list<XdndPeer*> peers,
                   const std::function<bool()>& done)
{
    return exchange(&embedding, peers, done);
}

// With no embedding, nothing beyond the peers is pumped or watched.
bool exchangeUntil(std::initializer_list<XdndPeer*> peers, const std::function<bool()>& done)
{
    return exchange(nullptr, peers, done);
}

}  // namespace gs::test
