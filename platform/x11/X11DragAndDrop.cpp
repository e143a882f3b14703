/*
 * The editor's side of XDND drags on an X11 display, both drags from other clients over the
 * editor's window and drags from the editor out to other clients. The constructor interns the
 * protocol's atoms and marks the window as aware. After that, handle() routes client messages,
 * selection events, pointer input and the structure notices of watched peer windows, and
 * afterPump() follows the latest pointer motion and enforces the deadlines. An incoming drag lives
 * in Incoming: it enters, its first position waits for the text/uri-list conversion, and it then
 * drops or leaves, with its files played to the editor's views through a DragSimulator. An
 * outgoing drag lives in Outgoing and is begun by followSession from a running DraggingSession. It
 * moves from dragging to released to dropped, while the selection owner answers TARGETS, uri-list
 * and direct-save requests from what offer_ holds.
 */
#include "platform/x11/X11DragAndDrop.h"

#include "platform/appkit/Pasteboard.h"
#include "platform/fsevents/OwnWrites.h"
#include "platform/x11/X11Events.h"
#include "platform/x11/X11Modal.h"
#include "platform/machine/MonotonicClock.h"

#include <xcb/xcb.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <system_error>

namespace gs::plat::appkit {

namespace {

// The atoms of the protocol, interned together at the start.
enum AtomIndex : std::size_t {
    kAware,
    kSelection,
    kEnter,
    kPosition,
    kStatus,
    kLeave,
    kDrop,
    kFinished,
    kTypeList,
    kActionCopy,
    kActionMove,
    kActionLink,
    kActionAsk,
    kDirectSave,
    kUriList,
    kTextPlain,
    kTextPlainUtf8,
    kTargets,
    kIncr,
    kDataProperty,
    kAtomCount,
};
// Indexed by AtomIndex, so the order of these names must follow the enum's. The last one is a
// property on the editor's window that incoming conversions are asked to write into.
constexpr const char* kAtomNames[kAtomCount] = {
    "XdndAware",       "XdndSelection",   "XdndEnter",      "XdndPosition",     "XdndStatus",
    "XdndLeave",       "XdndDrop",        "XdndFinished",   "XdndTypeList",     "XdndActionCopy",
    "XdndActionMove",  "XdndActionLink",  "XdndActionAsk",  "XdndDirectSave0",  "text/uri-list",
    "text/plain",      "text/plain;charset=utf-8",          "TARGETS",          "INCR",
    "GS_XDND_DATA",
};

// These equal the kAtomNames entries of the four actions, so the names nameOf returns compare
// equal to them by content.
constexpr std::string_view kCopy = "XdndActionCopy";
constexpr std::string_view kMove = "XdndActionMove";
constexpr std::string_view kLink = "XdndActionLink";
constexpr std::string_view kAsk = "XdndActionAsk";

// Windows looked through from the root to find what the pointer is over.
constexpr int kMaxWindowDepth = 32;
// Peer windows whose structure events are still told apart from the editor's.
constexpr std::size_t kMaxWatched = 16;
// The longest file URI a drop target may ask a promise to be written to.
constexpr std::uint32_t kMaxDirectSaveBytes = 8192;
// Folds ASCII letters only, by adding 32 to 'A' through 'Z', and compares every other byte
// exactly, with no locale. For example "File:" matches "file:", while strings of different lengths
// never match.
bool equalsIgnoringCase(std::string_view a, std::string_view b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return (x >= 'A' && x <= 'Z' ? x + 32 : x) == (y >= 'A' && y <= 'Z' ? y + 32 : y);
           });
}

// The buffer is zeroed and one byte shorter than its size is passed, so the name stays terminated
// even if it is cut short. On failure the result is empty, and then localPathOfURI accepts only an
// empty authority or "localhost".
std::string machineName()
{
    char name[256] = {};
    if (gethostname(name, sizeof name - 1) != 0) return {};
    return name;
}

// Monotonic nanoseconds; every deadline in Incoming and Outgoing is compared against this clock.
std::uint64_t now() { return monotonicNanoseconds(); }

void line(const char* text) { std::fprintf(stderr, "X11 drags: %s\n", text); }

// Writes the file `promise` stands for at `file`, the place and name a direct-save target chose.
// The promise writes into a folder, under a name of its own, and there asks about names that are
// taken: it is given a hidden folder of its own beside the file, which it finds empty, and the one
// thing it writes there is renamed to `file`, replacing what the target chose to replace. The
// folder's name is short whatever the file's: any name the file system takes can be chosen. False,
// with a line and nothing left behind, when that fails.
bool saveDirectly(PasteboardItem& promise, const std::filesystem::path& file)
{
    namespace fs = std::filesystem;
    // The staging folder sits in the same folder as the target file, so the final rename never
    // crosses a file system. mkdir fails rather than reuses a name that already exists, so nothing
    // of anyone else's gets mixed in.
    const fs::path staging = file.parent_path() / fsevents::replacementTemporaryName("direct-save");
    if (::mkdir(staging.c_str(), 0700) != 0) {
        std::fprintf(stderr, "X11 drags: the promised file could not be written into '%s': %s\n",
                     file.parent_path().c_str(), std::strerror(errno));
        return false;
    }
    // A listing error stops the loop with whatever was listed so far. A failed request leaves the
    // list empty, and that is then reported as zero things written.
    std::vector<fs::path> written;
    if (requestPromisedFile(promise, staging)) {
        std::error_code error;
        for (fs::directory_iterator entry(staging, error), end; !error && entry != end; entry.increment(error))
            written.push_back(entry->path());
    }
    bool saved = false;
    // Exactly one entry must have been written. rename replaces an existing file at `file`, which
    // is the replacing the target chose.
    if (written.size() != 1)
        std::fprintf(stderr, "X11 drags: the promise wrote %zu things instead of one file for '%s'\n", written.size(),
                     file.c_str());
    else if (::rename(written.front().c_str(), file.c_str()) != 0)
        std::fprintf(stderr, "X11 drags: the promised file could not be put at '%s': %s\n", file.c_str(),
                     std::strerror(errno));
    else
        saved = true;
    // The staging folder is removed whether or not the save worked: after a success it is empty,
    // after a failure it takes whatever the promise left in it. Only a file that was put in place
    // is noted as the editor's own write.
    std::error_code ignored;
    fs::remove_all(staging, ignored);
    if (saved) fsevents::noteOwnWrite(file.string());
    return saved;
}

// A root point as XDND packs it: x in the high half, y in the low, each 16 bits.
std::uint32_t packPoint(std::int32_t x, std::int32_t y)
{
    // Each coordinate keeps only its low 16 bits, so a negative x of -1 becomes 0xFFFF. For
    // example, x=100 and y=20 pack to 0x00640014. The receiving side casts each half back to int16
    // to recover the sign.
    return (static_cast<std::uint32_t>(static_cast<std::uint16_t>(x)) << 16) | static_cast<std::uint16_t>(y);
}

// The drag moves over `destination`: a destination it enters is asked again at once, as the
// desktop's periodic updates do, since entering may answer before it knows.
std::uint32_t moveDesktopOver(DragSimulator& desktop, View& destination, Point at, std::uint32_t modifierFlags)
{
    // Whether the drag is entering is decided before the first moveOver, since that call makes
    // `destination` the current one. The second ask happens only on entry.
    const bool entering = desktop.destination() != &destination;
    const std::uint32_t operations = desktop.moveOver(destination, at, modifierFlags);
    return entering ? desktop.moveOver(destination, at, modifierFlags) : operations;
}

// The first operation of `operations` a drag that ended performed, Copy before Move and Link.
std::uint32_t firstOperation(std::uint32_t operations)
{
    // For example, Move|Link gives Move and Generic alone gives Generic; no bit set gives None.
    for (std::uint32_t operation : {kDragOperationCopy, kDragOperationMove, kDragOperationLink, kDragOperationGeneric})
        if ((operations & operation) != 0) return operation;
    return kDragOperationNone;
}

}  // namespace

// --- the protocol's words ------------------------------------------------------------------------

std::optional<std::filesystem::path> localPathOfURI(std::string_view uri, std::string_view hostName)
{
    constexpr std::string_view scheme = "file:";
    if (uri.size() < scheme.size() || !equalsIgnoringCase(uri.substr(0, scheme.size()), scheme)) return std::nullopt;
    std::string_view rest = uri.substr(scheme.size());
    if (rest.starts_with("//")) {
        rest.remove_prefix(2);
        const std::size_t slash = rest.find('/');
        if (slash == std::string_view::npos) return std::nullopt;
        const std::string_view authority = rest.substr(0, slash);
        if (!authority.empty() && !equalsIgnoringCase(authority, "localhost") &&
            (hostName.empty() || !equalsIgnoringCase(authority, hostName))) {
            return std::nullopt;
        }
        rest.remove_prefix(slash);
    }
    // What is left must be an absolute path. Relative forms such as "file:foo" are refused, and so
    // is any query or fragment.
    if (rest.empty() || rest.front() != '/' || rest.find_first_of("?#") != std::string_view::npos) return std::nullopt;
    // An escaped slash would turn into a separator once decoded and change the path's parts, so
    // any "%2f", in either case, is refused. substr near the end yields fewer than 3 bytes, which
    // never match.
    for (std::size_t escape = rest.find('%'); escape != std::string_view::npos; escape = rest.find('%', escape + 1))
        if (equalsIgnoringCase(rest.substr(escape, 3), "%2f")) return std::nullopt;
    return pathForFileURL("file://" + std::string(rest));
}

X11UriList parseUriList(std::string_view text, std::string_view hostName)
{
    X11UriList list;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        std::string_view entry = text.substr(0, end);
        text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
        if (!entry.empty() && entry.back() == '\r') entry.remove_suffix(1);
        if (entry.empty() || entry.front() == '#') continue;
        if (const std::optional<std::filesystem::path> path = localPathOfURI(entry, hostName))
            list.fileURLs.push_back(fileURLForPath(*path, false));
        else
            ++list.refused;
    }
    return list;
}

// Turns the source's requested XDND action into the operations offered to the editor's views.
// Generic is always included, so a view that answers Generic takes whatever was asked. Ask offers
// all three operations, and an unknown or empty action offers Generic alone.
std::uint32_t operationsOfRequestedAction(std::string_view action)
{
    if (action == kCopy) return kDragOperationCopy | kDragOperationGeneric;
    if (action == kMove) return kDragOperationMove | kDragOperationGeneric;
    if (action == kLink) return kDragOperationLink | kDragOperationGeneric;
    if (action == kAsk) return kDragOperationCopy | kDragOperationMove | kDragOperationLink | kDragOperationGeneric;
    return kDragOperationGeneric;
}

// Prefers the requested action when the views allow it, then the first of Copy, Move and Link that
// they allow. Generic hands back the requested name unchanged, which may be an action of the
// source's own; empty means the drag is refused. For example Move|Generic with Copy requested
// gives Move.
std::string_view actionOfAnswer(std::uint32_t operations, std::string_view requested)
{
    const struct {
        std::uint32_t operation;
        std::string_view action;
    } actions[] = {{kDragOperationCopy, kCopy}, {kDragOperationMove, kMove}, {kDragOperationLink, kLink}};
    for (const auto& a : actions)
        if (a.action == requested && (operations & a.operation) != 0) return a.action;
    for (const auto& a : actions)
        if ((operations & a.operation) != 0) return a.action;
    if ((operations & kDragOperationGeneric) != 0 && !requested.empty()) return requested;
    return {};
}

// Reads a target's finished action; anything that is not one of the three becomes Generic.
std::uint32_t operationOfPerformedAction(std::string_view action)
{
    if (action == kCopy) return kDragOperationCopy;
    if (action == kMove) return kDragOperationMove;
    if (action == kLink) return kDragOperationLink;
    return kDragOperationGeneric;
}

// Picks the single action offered to other clients from the source's mask: Copy wins when Copy or
// Generic is allowed. Empty means nothing is offered, and atomOfAction then yields 0.
std::string_view requestedActionOf(std::uint32_t operations)
{
    if ((operations & (kDragOperationCopy | kDragOperationGeneric)) != 0) return kCopy;
    if ((operations & kDragOperationMove) != 0) return kMove;
    if ((operations & kDragOperationLink) != 0) return kLink;
    return {};
}

// --- the drags' state ------------------------------------------------------------------------------

struct X11DragAndDrop::Incoming {
    // asked lasts until the uri-list conversion is answered; refused makes every later position
    // get a refusal; adopted means a DragSimulator holds the files.
    enum class Files { asked, refused, adopted };
    std::uint32_t source = 0;
    std::uint32_t version = 0;
    bool offersFiles = false;
    bool asking = false;  // the conversion is under way
    Files files = Files::asked;
    // When the conversion that is under way gives up, in monotonic nanoseconds.
    std::uint64_t deadline = 0;
    // The position the first status waits for, until the files arrive.
    std::optional<std::array<std::uint32_t, 5>> pending;
    std::unique_ptr<DragSimulator> desktop;
    std::uint32_t answered = 0;  // the action the last status accepted, 0 for none
};

struct X11DragAndDrop::Outgoing {
    // dragging while the button is held; released once the button went up over a peer target whose
    // status was still awaited; dropped once XdndDrop has been sent and XdndFinished is awaited.
    enum class Phase { dragging, released, dropped };
    DraggingSession* session = nullptr;
    std::unique_ptr<DragSimulator> desktop;  // plays the drag to the editor's own views
    std::uint32_t action = 0;                // asked of other clients; 0: none is offered
    Phase phase = Phase::dragging;
    std::optional<Pointer> pointer;  // where the pointer went, not yet followed
    // The pointer was last over the editor's own window, where the views play the drag.
    bool overOwn = false;
    // The operations the editor's view under the pointer last answered.
    std::uint32_t ownAnswer = 0;
    // The aware peer window the drag has entered, 0 for none.
    std::uint32_t target = 0;
    // The smaller of the target's version and kVersion.
    std::uint32_t targetVersion = 0;
    // A position was sent and its status has not arrived yet.
    bool awaitingStatus = false;
    std::optional<Pointer> unsent;  // a position held back until the last one's status
    bool accepted = false;
    std::uint32_t acceptedAction = 0;
    // The server time of the button release, sent in XdndDrop.
    std::uint32_t releaseTime = 0;
    // Applies in the released and dropped phases, in monotonic nanoseconds.
    std::uint64_t deadline = 0;
    bool saved = false;  // the promise was asked for in this drop
};

// --- set-up and the wire ---------------------------------------------------------------------------

X11DragAndDrop::X11DragAndDrop(X11Presenter& presenter, Window& window)
    : presenter_(presenter), window_(window), atoms_(kAtomCount, 0), hostName_(machineName())
{
    xcb_connection_t* c = presenter_.connection();
    // With no connection every atom stays 0, so handle() and followSession() ignore everything.
    if (c == nullptr) return;
    // Every request is sent before any reply is read, so all the atoms cost one round trip.
    // only_if_exists is 0, so missing atoms are created.
    xcb_intern_atom_cookie_t cookies[kAtomCount];
    for (std::size_t i = 0; i < kAtomCount; ++i)
        cookies[i] = xcb_intern_atom(c, 0, static_cast<std::uint16_t>(std::strlen(kAtomNames[i])), kAtomNames[i]);
    bool known = true;
    for (std::size_t i = 0; i < kAtomCount; ++i) {
        xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(c, cookies[i], nullptr);
        atoms_[i] = reply != nullptr ? reply->atom : 0;
        known = known && atoms_[i] != 0;
        std::free(reply);
    }
    // The root window is needed for translating root coordinates in targetAt and answerPosition.
    xcb_get_geometry_reply_t* geometry = xcb_get_geometry_reply(c, xcb_get_geometry(c, presenter_.window()), nullptr);
    root_ = geometry != nullptr ? geometry->root : 0;
    std::free(geometry);
    // One missing atom zeroes them all; atom(kSelection) being 0 is then what turns the whole
    // protocol off.
    if (!known || root_ == 0) {
        line("the display does not name the drag atoms: no drags with other applications");
        std::fill(atoms_.begin(), atoms_.end(), 0);
        return;
    }
    const std::uint32_t version = kVersion;
    // XdndAware holds the highest version supported, as a single 32-bit ATOM value.
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, presenter_.window(), atom(kAware), XCB_ATOM_ATOM, 32, 1, &version);
    xcb_flush(c);
}

X11DragAndDrop::~X11DragAndDrop() { close(); }

// Maps an action atom to its protocol name, so that the string comparisons with kCopy and the
// others work. A non-standard action gives "other", which the mappings above treat as Generic.
std::string_view X11DragAndDrop::nameOf(std::uint32_t action) const
{
    if (action == 0) return {};
    for (std::size_t i : {kActionCopy, kActionMove, kActionLink, kActionAsk})
        if (atom(i) == action) return kAtomNames[i];
    return "other";
}

std::uint32_t X11DragAndDrop::atomOfAction(std::string_view name) const
{
    for (std::size_t i : {kActionCopy, kActionMove, kActionLink, kActionAsk})
        if (name == kAtomNames[i]) return atom(i);
    // An action of the source's own that a Generic answer accepts as it is.
    return 0;
}

void X11DragAndDrop::send(std::uint32_t window, std::size_t message, std::array<std::uint32_t, 5> data)
{
    xcb_connection_t* c = presenter_.connection();
    // The five words are copied as they are. With an empty event mask the event goes to the client
    // that created `window`, and it is flushed at once because peers are waiting on these
    // messages.
    if (c == nullptr || window == 0) return;
    xcb_client_message_event_t event{};
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = window;
    event.type = atom(message);
    std::memcpy(event.data.data32, data.data(), sizeof event.data.data32);
    xcb_send_event(c, 0, window, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&event));
    xcb_flush(c);
}

// Asks for structure notices on a peer window so that its destruction reaches handle(). The
// checked request makes this a round trip, and a window that no longer exists returns false.
bool X11DragAndDrop::watch(std::uint32_t window)
{
    xcb_connection_t* c = presenter_.connection();
    if (c == nullptr) return false;
    const std::uint32_t mask = XCB_EVENT_MASK_STRUCTURE_NOTIFY;
    xcb_generic_error_t* error =
        xcb_request_check(c, xcb_change_window_attributes_checked(c, window, XCB_CW_EVENT_MASK, &mask));
    if (error != nullptr) {
        std::free(error);
        return false;
    }
    if (!isWatched(window)) {
        // The list is capped: the oldest entry is dropped, and its later notices then pass through
        // handle() unclaimed.
        if (watched_.size() == kMaxWatched) watched_.erase(watched_.begin());
        watched_.push_back(window);
    }
    return true;
}

void X11DragAndDrop::unwatch(std::uint32_t window)
{
    xcb_connection_t* c = presenter_.connection();
    if (c == nullptr || window == 0) return;
    // Event masks belong to each client, so this clears only the editor's interest in the peer
    // window.
    const std::uint32_t mask = XCB_EVENT_MASK_NO_EVENT;
    // Checked: the window may be gone already, which is no fault.
    std::free(xcb_request_check(c, xcb_change_window_attributes_checked(c, window, XCB_CW_EVENT_MASK, &mask)));
}

bool X11DragAndDrop::isWatched(std::uint32_t window) const
{
    return std::find(watched_.begin(), watched_.end(), window) != watched_.end();
}

Point X11DragAndDrop::windowPoint(std::int32_t x, std::int32_t y) const
{
    // Converts X pixels, whose origin is at the top left, into window points: divide by the
    // backing scale and flip y against the content height. For example scale 2, height 300 and
    // y=100 give 250.
    const double scale = window_.backingScaleFactor();
    return {x / scale, window_.contentRect().height - y / scale};
}

// Returns true for an event it consumed, which leaves the rest to the presenter.
bool X11DragAndDrop::handle(std::span<const std::uint8_t> raw)
{
    if (atom(kSelection) == 0) return false;
    switch (x11EventType(raw)) {
    case XCB_CLIENT_MESSAGE: {
        const auto message = x11EventAs<xcb_client_message_event_t>(raw);
        // Only 32-bit messages addressed to the editor's window belong to the protocol.
        if (message.format != 32 || message.window != presenter_.window()) return false;
        std::array<std::uint32_t, 5> data{};
        std::memcpy(data.data(), message.data.data32, sizeof message.data.data32);
        if (message.type == atom(kEnter)) enter(data);
        else if (message.type == atom(kPosition)) position(data);
        else if (message.type == atom(kLeave)) {
            // A leave from any window other than the current source is ignored.
            if (in_ != nullptr && data[0] == in_->source) endIncoming(false);
        } else if (message.type == atom(kDrop)) dropIn(data);
        else if (message.type == atom(kStatus)) statusOut(data);
        else if (message.type == atom(kFinished)) finished(data);
        else return false;
        return true;
    }
    case XCB_SELECTION_REQUEST: {
        const auto request = x11EventAs<xcb_selection_request_event_t>(raw);
        if (request.selection != atom(kSelection)) return false;
        answerRequest(raw);
        return true;
    }
    case XCB_SELECTION_CLEAR: {
        const auto clear = x11EventAs<xcb_selection_clear_event_t>(raw);
        if (clear.selection != atom(kSelection)) return false;
        // Another client owns the drag selection now, so nothing is left to offer, and
        // followPointer stops entering targets.
        offer_.reset();
        return true;
    }
    case XCB_SELECTION_NOTIFY: {
        const auto notify = x11EventAs<xcb_selection_notify_event_t>(raw);
        if (notify.requestor != presenter_.window() || notify.selection != atom(kSelection)) return false;
        // Only the property asked for is read (and deleted): an answer naming another one of
        // our window's is no answer.
        if (notify.property == XCB_NONE || notify.property == atom(kDataProperty)) receiveFiles(notify.property);
        return true;
    }
    case XCB_MOTION_NOTIFY:
    case XCB_BUTTON_PRESS:
    case XCB_BUTTON_RELEASE:
    case XCB_ENTER_NOTIFY:
    case XCB_LEAVE_NOTIFY: {
        // Pointer input is taken only while the editor's own drag is being dragged. Motion is only
        // stored, and afterPump follows the newest position, so a burst of motion costs one walk
        // of the window tree.
        if (out_ == nullptr || out_->phase != Outgoing::Phase::dragging) return false;
        // Presses, releases and motion share one layout (crossings the same fields at the same
        // places, which are not read).
        const auto input = x11EventAs<xcb_button_press_event_t>(raw);
        const Pointer pointer{input.root_x, input.root_y, input.event_x, input.event_y, input.state, input.time};
        if (x11EventType(raw) == XCB_MOTION_NOTIFY) out_->pointer = pointer;
        else if (x11EventType(raw) == XCB_BUTTON_RELEASE && input.detail == 1) release(pointer);
        return true;
    }
    case XCB_DESTROY_NOTIFY:
    case XCB_UNMAP_NOTIFY:
    case XCB_MAP_NOTIFY:
    case XCB_REPARENT_NOTIFY:
    case XCB_CONFIGURE_NOTIFY:
    case XCB_GRAVITY_NOTIFY:
    case XCB_CIRCULATE_NOTIFY: {
        // They all name the window whose structure was asked for right after the type.
        const auto notice = x11EventAs<xcb_destroy_notify_event_t>(raw);
        // The editor's own window's structure is the presenter's business; only watched peers are
        // claimed here.
        if (notice.event == presenter_.window() || !isWatched(notice.event)) return false;
        // The other structure notices from watched windows are consumed and ignored.
        if (x11EventType(raw) == XCB_DESTROY_NOTIFY) peerGone(notice.window);
        return true;
    }
    default:
        return false;
    }
}

void X11DragAndDrop::peerGone(std::uint32_t window)
{
    // The window is gone, so it leaves the watch list whatever role it played.
    watched_.erase(std::remove(watched_.begin(), watched_.end(), window), watched_.end());
    if (in_ != nullptr && in_->source == window) {
        line("the source of a drag over the editor went away");
        endIncoming(false);
    }
    // While still dragging, the target is only forgotten, and the next pointer motion may enter
    // another one. Once released, nothing remains to wait for.
    if (out_ != nullptr && out_->target == window) {
        out_->target = 0;
        out_->awaitingStatus = false;
        if (out_->phase != Outgoing::Phase::dragging) {
            line("the drop target went away before it finished");
            endOutgoing(kDragOperationNone);
        }
    }
}

void X11DragAndDrop::afterPump()
{
    // The newest motion is followed before the deadlines are checked, so a status it brings about
    // is not already too late.
    if (out_ != nullptr && out_->phase == Outgoing::Phase::dragging && out_->pointer) {
        const Pointer pointer = *out_->pointer;
        out_->pointer.reset();
        followPointer(pointer);
    }
    const std::uint64_t time = now();
    if (in_ != nullptr && in_->asking && time >= in_->deadline) refuseIncoming("its source did not hand over its files in time");
    if (out_ != nullptr && out_->phase == Outgoing::Phase::released && time >= out_->deadline) {
        line("the drop target did not answer in time; nothing was dropped");
        leaveTarget();
        endOutgoing(kDragOperationNone);
    } else if (out_ != nullptr && out_->phase == Outgoing::Phase::dropped && time >= out_->deadline) {
        line("the drop target did not finish the drop in time");
        endOutgoing(kDragOperationNone);
    }
}

void X11DragAndDrop::close()
{
    if (out_ != nullptr) {
        // A dropped target already received XdndDrop, so it gets no leave.
        if (out_->phase != Outgoing::Phase::dropped) leaveTarget();
        endOutgoing(kDragOperationNone);
    }
    if (in_ != nullptr) endIncoming(false);
    offer_.reset();
}

// --- drags from other clients -----------------------------------------------------------------------

void X11DragAndDrop::enter(const std::array<std::uint32_t, 5>& data)
{
    // One pointer makes one drag: while the editor's own runs, nobody else's comes.
    if (out_ != nullptr) return;
    // A new enter replaces any incoming drag that is still unfinished.
    if (in_ != nullptr) endIncoming(false);
    // data[1] holds the version in its top byte; bit 0 says more types than three are listed in
    // XdndTypeList.
    const std::uint32_t version = data[1] >> 24;
    if (version < kOldestVersion) {
        line("ignored a drag of an old protocol version");
        return;
    }
    auto in = std::make_unique<Incoming>();
    in->source = data[0];
    // The drag runs at the lower of the two versions.
    in->version = std::min(version, kVersion);
    in_ = std::move(in);
    if (!watch(in_->source)) {
        refuseIncoming("its source window does not exist");
        return;
    }
    // data[2] to data[4] hold up to three types; unused words are 0 and match no atom.
    std::vector<std::uint32_t> types(data.begin() + 2, data.end());
    if ((data[1] & 1) != 0) {
        xcb_connection_t* c = presenter_.connection();
        xcb_get_property_reply_t* reply = xcb_get_property_reply(
            c, xcb_get_property(c, 0, in_->source, atom(kTypeList), XCB_ATOM_ATOM, 0, kMaxTypes), nullptr);
        if (reply == nullptr) {
            refuseIncoming("its list of types could not be read");
            return;
        }
        const bool atoms = reply->type == XCB_ATOM_ATOM && reply->format == 32;
        const std::uint32_t after = reply->bytes_after;
        const auto* listed = static_cast<const std::uint32_t*>(xcb_get_property_value(reply));
        if (atoms) types.assign(listed, listed + xcb_get_property_value_length(reply) / 4);
        std::free(reply);
        if (!atoms) {
            refuseIncoming("its list of types holds no types");
            return;
        }
        if (after != 0) {
            refuseIncoming("it offers more than " + std::to_string(kMaxTypes) + " types");
            return;
        }
    }
    in_->offersFiles = std::find(types.begin(), types.end(), atom(kUriList)) != types.end();
    if (!in_->offersFiles) refuseIncoming("it carries no files (text/uri-list)");
}

void X11DragAndDrop::position(const std::array<std::uint32_t, 5>& data)
{
    // Positions from any window but the source are ignored.
    if (in_ == nullptr || data[0] != in_->source) return;
    Incoming& in = *in_;
    switch (in.files) {
    case Incoming::Files::refused: status(false, 0); return;
    case Incoming::Files::adopted:
        // data[2] is the packed root point, and the int16 casts restore negative coordinates.
        // data[4] is the requested action.
        answerPosition(static_cast<std::int16_t>(data[2] >> 16), static_cast<std::int16_t>(data[2] & 0xFFFF), data[4]);
        return;
    case Incoming::Files::asked: break;
    }
    // The status of the first position waits for the files: only they say whether a view
    // takes the drop. A source that does not wait gets its latest position answered.
    in.pending = data;
    if (in.asking) return;
    xcb_connection_t* c = presenter_.connection();
    // The property is cleared first so that an old value cannot pass for the answer. data[3], the
    // position's time stamp, serves as the conversion's time.
    xcb_delete_property(c, presenter_.window(), atom(kDataProperty));
    xcb_convert_selection(c, presenter_.window(), atom(kSelection), atom(kUriList), atom(kDataProperty), data[3]);
    xcb_flush(c);
    in.asking = true;
    in.deadline = now() + kAnswerWaitNanoseconds;
}

void X11DragAndDrop::receiveFiles(std::uint32_t property)
{
    xcb_connection_t* c = presenter_.connection();
    // This is reached with property None or the data property only; a late one is cleared so
    // nothing stays on the window.
    if (in_ == nullptr || !in_->asking) {
        // A late answer to a drag that is over.
        if (property != XCB_NONE) xcb_delete_property(c, presenter_.window(), property);
        return;
    }
    in_->asking = false;
    if (property == XCB_NONE) {
        refuseIncoming("its source would not hand over its files");
        return;
    }
    // One long word more than the limit is read, so a list that is too long shows up as more text
    // than the limit or as bytes_after. delete=1 removes the property once it has been fully read.
    const auto units = static_cast<std::uint32_t>(kMaxUriListBytes / 4 + 1);
    xcb_get_property_reply_t* reply = xcb_get_property_reply(
        c, xcb_get_property(c, 1, presenter_.window(), property, XCB_GET_PROPERTY_TYPE_ANY, 0, units), nullptr);
    if (reply == nullptr) {
        refuseIncoming("its files could not be read");
        return;
    }
    const std::uint32_t type = reply->type;
    const std::uint8_t format = reply->format;
    const std::uint32_t after = reply->bytes_after;
    const auto length = static_cast<std::size_t>(xcb_get_property_value_length(reply));
    // Only 8-bit data is taken as text; any other format leaves the string empty.
    const std::string text(static_cast<const char*>(xcb_get_property_value(reply)), format == 8 ? length : 0);
    std::free(reply);
    // What was left of a property too large to read goes too: nothing of it stays on our window.
    if (after != 0) xcb_delete_property(c, presenter_.window(), property);
    if (type == atom(kIncr)) {
        refuseIncoming("its files are sent in pieces, as only a very long list is");
        return;
    }
    if (type != atom(kUriList) || format != 8) {
        refuseIncoming("it handed over something other than a list of files (text/uri-list)");
        return;
    }
    if (after != 0 || text.size() > kMaxUriListBytes) {
        refuseIncoming("its list of files is longer than " + std::to_string(kMaxUriListBytes) + " bytes");
        return;
    }
    // Only the refused count is reported; the local files go on.
    const X11UriList list = parseUriList(text, hostName_);
    if (list.refused != 0)
        std::fprintf(stderr, "X11 drags: left out %zu of a drag's URIs that name no local file\n", list.refused);
    if (list.fileURLs.size() > kMaxFiles) {
        refuseIncoming("it carries more than " + std::to_string(kMaxFiles) + " files");
        return;
    }
    if (list.fileURLs.empty()) {
        refuseIncoming("it carries no local files");
        return;
    }
    std::vector<std::shared_ptr<PasteboardItem>> items;
    for (const std::string& url : list.fileURLs) {
        auto item = std::make_shared<PasteboardItem>();
        item->setString(url, kTypeFileURL);
        items.push_back(std::move(item));
    }
    // pending was set by position() before asking began, and holds the first position or a later
    // one.
    const std::array<std::uint32_t, 5> first = *in_->pending;
    in_->pending.reset();
    // The views are offered the operations of the action requested at that position.
    in_->desktop = std::make_unique<DragSimulator>(std::move(items), operationsOfRequestedAction(nameOf(first[4])));
    in_->files = Incoming::Files::adopted;
    answerPosition(static_cast<std::int16_t>(first[2] >> 16), static_cast<std::int16_t>(first[2] & 0xFFFF), first[4]);
}

// Translates the root point into the editor's window; the point counts as inside only on the same
// screen and within the presenter's size. The view under it is asked, and the answer becomes the
// atom sent back: the requested atom itself when the answer equals the request, which keeps a
// source's own action under Generic, otherwise the standard action's atom.
void X11DragAndDrop::answerPosition(std::int32_t rootX, std::int32_t rootY, std::uint32_t action)
{
    Incoming& in = *in_;
    xcb_connection_t* c = presenter_.connection();
    xcb_translate_coordinates_reply_t* reply = xcb_translate_coordinates_reply(
        c,
        xcb_translate_coordinates(c, root_, presenter_.window(), static_cast<std::int16_t>(rootX),
                                  static_cast<std::int16_t>(rootY)),
        nullptr);
    const bool inside = reply != nullptr && reply->same_screen != 0 && reply->dst_x >= 0 && reply->dst_y >= 0 &&
                        reply->dst_x < presenter_.width() && reply->dst_y < presenter_.height();
    const Point at = reply != nullptr ? windowPoint(reply->dst_x, reply->dst_y) : Point{};
    std::free(reply);
    const std::string_view requested = nameOf(action);
    in.desktop->setSourceOperationMask(operationsOfRequestedAction(requested));
    // The held modifiers are brought up to date before the views are asked, since
    // currentModifierFlags is read right after.
    followHeldModifiers(presenter_, presenter_.window());
    View* destination = inside ? in.desktop->destinationAt(window_, at) : nullptr;
    std::uint32_t operations = kDragOperationNone;
    if (destination != nullptr) operations = moveDesktopOver(*in.desktop, *destination, at, currentModifierFlags());
    else in.desktop->exit();
    const std::string_view answer = actionOfAnswer(operations, requested);
    in.answered = answer.empty() ? 0 : answer == requested ? action : atomOfAction(answer);
    status(in.answered != 0, in.answered);
}

// in_ is kept, so every later position from this source gets a refusal. A position that was
// waiting on the files is refused at once.
void X11DragAndDrop::refuseIncoming(const std::string& why)
{
    if (in_ == nullptr) return;
    std::fprintf(stderr, "X11 drags: refused a drag over the editor: %s\n", why.c_str());
    in_->files = Incoming::Files::refused;
    in_->asking = false;
    in_->answered = 0;
    if (in_->pending) {
        in_->pending.reset();
        status(false, 0);
    }
}

void X11DragAndDrop::status(bool accept, std::uint32_t action)
{
    // Bit 1: positions are wanted everywhere, since the views under the pointer differ.
    send(in_->source, kStatus, {presenter_.window(), (accept ? 1u : 0u) | 2u, 0, 0, accept ? action : 0});
}

void X11DragAndDrop::dropIn(const std::array<std::uint32_t, 5>& data)
{
    if (in_ == nullptr || data[0] != in_->source) return;
    // The files are on the drag pasteboard since the first position: the source is done as soon
    // as the view takes the drop, and hears so before the view acts on it, since acting may ask
    // the user something (a name that is taken, a copy that failed) for as long as they like. The
    // drag is no longer this window's meanwhile, whatever the question's loop lets happen.
    std::unique_ptr<Incoming> in = std::move(in_);
    unwatch(in->source);
    // Only a drag whose last position a view accepted is dropped; any other leaves.
    const bool offered = in->files == Incoming::Files::adopted && in->answered != 0;
    // The answer comes before the view acts, which may still be cancelled or fail: a move is
    // reported as a copy, so that the source removes nothing on our word. The view moves the
    // files itself.
    const std::uint32_t performed = in->answered == atom(kActionMove) ? atom(kActionCopy) : in->answered;
    // finish sends exactly one XdndFinished: with the action when the view takes the drop,
    // otherwise a refusal after drop() returns.
    bool finished = false;
    const auto finish = [&](bool taken) {
        send(in->source, kFinished, {presenter_.window(), taken ? 1u : 0u, taken ? performed : 0, 0, 0});
        finished = true;
    };
    if (offered) in->desktop->drop([&] { finish(true); });
    if (!finished) finish(false);
    // A drag that was not offered exits its view before the simulation ends.
    endDesktop(*in, offered);
}

void X11DragAndDrop::endIncoming(bool dropped)
{
    if (in_ == nullptr) return;
    // in_ is cleared before the views hear anything, so nothing they do can reach this drag again.
    std::unique_ptr<Incoming> in = std::move(in_);
    unwatch(in->source);
    endDesktop(*in, dropped);
}

void X11DragAndDrop::endDesktop(Incoming& in, bool dropped)
{
    if (in.desktop == nullptr) return;
    // A drop ends over its view; anything else leaves it first.
    if (!dropped) in.desktop->exit();
    in.desktop->end();
}

// --- drags out of the editor ------------------------------------------------------------------------

void X11DragAndDrop::followSession(std::span<const std::uint8_t> raw)
{
    // Only motion with button 1 held can begin a drag, only one outgoing drag runs at a time, and
    // the session's source view must be in this window.
    if (out_ != nullptr || atom(kSelection) == 0 || x11EventType(raw) != XCB_MOTION_NOTIFY) return;
    const auto motion = x11EventAs<xcb_motion_notify_event_t>(raw);
    if ((motion.state & XCB_BUTTON_MASK_1) == 0) return;
    DraggingSession* session = runningDraggingSession();
    if (session == nullptr || session->hasEnded() || session->sourceView() == nullptr ||
        session->sourceView()->window() != &window_) {
        return;
    }
    startOutgoing(*session, {motion.root_x, motion.root_y, motion.event_x, motion.event_y, motion.state, motion.time});
}

void X11DragAndDrop::startOutgoing(DraggingSession& session, const Pointer& pointer)
{
    // One pointer makes one drag, so an incoming one ends.
    if (in_ != nullptr) endIncoming(false);
    auto out = std::make_unique<Outgoing>();
    out->session = &session;
    out->desktop = std::make_unique<DragSimulator>(session);
    out->pointer = pointer;
    // File URLs are gathered from every item; the promise's name comes from the last item that
    // carries a file promise, and an empty name offers no promise.
    Offer offer;
    std::string promiseName;
    for (const DraggingItem& item : session.draggingItems()) {
        const std::shared_ptr<PasteboardItem>& writer = item.item();
        if (std::optional<std::string> url = writer->storedString(kTypeFileURL)) offer.fileURLs.push_back(std::move(*url));
        if (writer->hasType(kPasteboardTypeFilePromise)) {
            promiseName = writer->storedString(kPasteboardTypeFilePromiseName).value_or(std::string());
            offer.promise = !promiseName.empty();
        }
    }
    // Other clients are offered only what the source allows outside the application; 0 keeps the
    // drag among the editor's own views.
    const std::uint32_t allowed =
        session.source() != nullptr
            ? session.source()->sourceOperationMaskForDraggingContext(session, DraggingContext::outsideApplication)
            : kDragOperationNone;
    out->action = atomOfAction(requestedActionOf(allowed));
    xcb_connection_t* c = presenter_.connection();
    if (out->action != 0 && (!offer.fileURLs.empty() || offer.promise) && c != nullptr) {
        // The owner is read back because setting it has no reply and the server may refuse it, for
        // instance for an older time.
        xcb_set_selection_owner(c, presenter_.window(), atom(kSelection), pointer.time);
        xcb_get_selection_owner_reply_t* owner =
            xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, atom(kSelection)), nullptr);
        const bool owned = owner != nullptr && owner->owner == presenter_.window();
        std::free(owner);
        if (owned) {
            if (offer.promise) {
                // The file's name goes on the editor's window for direct save, typed text/plain
                // when all of it is ASCII and as UTF-8 otherwise.
                const bool ascii = std::all_of(promiseName.begin(), promiseName.end(),
                                               [](char ch) { return static_cast<unsigned char>(ch) < 0x80; });
                xcb_change_property(c, XCB_PROP_MODE_REPLACE, presenter_.window(), atom(kDirectSave),
                                    atom(ascii ? kTextPlain : kTextPlainUtf8), 8,
                                    static_cast<std::uint32_t>(promiseName.size()), promiseName.data());
            }
            offer_ = std::move(offer);
        } else {
            line("the display did not hand the drag's selection over; the drag stays in the editor");
            out->action = 0;
        }
    } else {
        out->action = 0;
    }
    out_ = std::move(out);
}

bool X11DragAndDrop::sessionAlive() const
{
    // The drag is alive only while the running session is still the one it began with and has not
    // ended.
    return out_ != nullptr && runningDraggingSession() == out_->session && !out_->session->hasEnded();
}

// Walks down from the root, translating the root point into each window in turn to find its child
// under the pointer, for up to kMaxWindowDepth levels. The outermost aware window is remembered,
// but the walk goes on, since the editor's window may lie beneath it.
X11DragAndDrop::Target X11DragAndDrop::targetAt(std::int32_t rootX, std::int32_t rootY)
{
    xcb_connection_t* c = presenter_.connection();
    Target found;
    if (c == nullptr) return found;
    std::uint32_t current = root_;
    for (int depth = 0; depth < kMaxWindowDepth; ++depth) {
        xcb_translate_coordinates_reply_t* reply = xcb_translate_coordinates_reply(
            c, xcb_translate_coordinates(c, root_, current, static_cast<std::int16_t>(rootX), static_cast<std::int16_t>(rootY)),
            nullptr);
        const std::uint32_t child = reply != nullptr ? reply->child : XCB_NONE;
        std::free(reply);
        if (child == XCB_NONE) break;
        // The editor's own window wins over an aware window around it (a host that takes drags).
        if (child == presenter_.window()) return {0, 0, true};
        if (found.window == 0) {
            xcb_get_property_reply_t* aware =
                xcb_get_property_reply(c, xcb_get_property(c, 0, child, atom(kAware), XCB_ATOM_ATOM, 0, 1), nullptr);
            if (aware != nullptr && aware->type == XCB_ATOM_ATOM && aware->format == 32 &&
                xcb_get_property_value_length(aware) >= 4) {
                const std::uint32_t version = *static_cast<const std::uint32_t*>(xcb_get_property_value(aware));
                // The version used is the lower of the target's and kVersion.
                if (version >= kOldestVersion) found = {child, std::min(version, kVersion), false};
            }
            std::free(aware);
        }
        current = child;
    }
    return found;
}

void X11DragAndDrop::followPointer(const Pointer& pointer)
{
    if (!sessionAlive()) {
        leaveTarget();
        endOutgoing(kDragOperationNone);
        return;
    }
    Outgoing& out = *out_;
    const Target target = targetAt(pointer.rootX, pointer.rootY);
    // Over the editor's own window, any peer target is left and the drag is played to the editor's
    // views.
    if (target.own) {
        leaveTarget();
        const Point at = windowPoint(pointer.x, pointer.y);
        out.overOwn = true;
        if (View* destination = out.desktop->destinationAt(window_, at)) {
            out.ownAnswer = moveDesktopOver(*out.desktop, *destination, at, modifierFlagsOf(pointer.state));
        } else {
            out.desktop->exit();
            out.ownAnswer = kDragOperationNone;
        }
        return;
    }
    // Leaving the editor's window, the view entered last is told the drag has left.
    if (out.overOwn) {
        out.desktop->exit();
        out.overOwn = false;
        out.ownAnswer = kDragOperationNone;
    }
    // Another client may have taken the selection meanwhile: then there is nothing to offer.
    const std::uint32_t window = out.action != 0 && offer_ ? target.window : 0;
    if (window != out.target) {
        leaveTarget();
        if (window != 0 && watch(window)) {
            out.target = window;
            out.targetVersion = target.version;
            // The version goes in the top byte. Bit 0 stays clear because at most two types are
            // offered, and they fit in data[2] and data[3].
            std::array<std::uint32_t, 5> enter{presenter_.window(), target.version << 24, 0, 0, 0};
            std::size_t next = 2;
            if (!offer_->fileURLs.empty()) enter[next++] = atom(kUriList);
            if (offer_->promise) enter[next++] = atom(kDirectSave);
            send(window, kEnter, enter);
        }
    }
    if (out.target != 0) sendPosition(pointer);
}

void X11DragAndDrop::leaveTarget()
{
    if (out_ == nullptr || out_->target == 0) return;
    send(out_->target, kLeave, {presenter_.window(), 0, 0, 0, 0});
    unwatch(out_->target);
    out_->target = 0;
    out_->awaitingStatus = false;
    out_->unsent.reset();
    out_->accepted = false;
    out_->acceptedAction = 0;
}

// Only one position is in flight at a time. While it is, only the newest pointer is kept, and
// statusOut sends it when the status arrives.
void X11DragAndDrop::sendPosition(const Pointer& pointer)
{
    Outgoing& out = *out_;
    if (out.awaitingStatus) {
        out.unsent = pointer;
        return;
    }
    // data[3] is the pointer's time stamp, and data[4] the action asked for, 0 when none is
    // offered.
    send(out.target, kPosition, {presenter_.window(), 0, packPoint(pointer.rootX, pointer.rootY), pointer.time, out.action});
    out.awaitingStatus = true;
}

void X11DragAndDrop::statusOut(const std::array<std::uint32_t, 5>& data)
{
    // Statuses from other windows, or that were not asked for, are ignored.
    if (out_ == nullptr || out_->target == 0 || data[0] != out_->target || !out_->awaitingStatus) return;
    Outgoing& out = *out_;
    out.awaitingStatus = false;
    // Accepting needs bit 0 and a non-zero action.
    out.accepted = (data[1] & 1) != 0 && data[4] != 0;
    out.acceptedAction = out.accepted ? data[4] : 0;
    // After the release, this status alone decides between dropping and leaving.
    if (out.phase == Outgoing::Phase::released) {
        if (out.accepted) {
            dropOut();
        } else {
            leaveTarget();
            endOutgoing(kDragOperationNone);
        }
        return;
    }
    if (out.unsent) {
        const Pointer next = *out.unsent;
        out.unsent.reset();
        sendPosition(next);
    }
}

void X11DragAndDrop::release(const Pointer& pointer)
{
    // The pointer is followed first, so the target is the one under the release point; this may
    // also end the drag.
    followPointer(pointer);
    if (out_ == nullptr) return;
    Outgoing& out = *out_;
    out.pointer.reset();
    if (out.overOwn) {
        const bool performed = out.desktop->drop();
        // The operation reported is the first one that both the view answered and the source
        // allows.
        endOutgoing(performed ? firstOperation(out.ownAnswer & out.desktop->sourceOperationMask()) : kDragOperationNone);
        return;
    }
    if (out.target == 0) {
        endOutgoing(kDragOperationNone);
        return;
    }
    out.releaseTime = pointer.time;
    // A pending status will decide the drop, so the release waits for it until the deadline.
    if (out.awaitingStatus) {
        // The status of the last position decides; it may be on its way.
        out.unsent.reset();
        out.phase = Outgoing::Phase::released;
        out.deadline = now() + kAnswerWaitNanoseconds;
        return;
    }
    if (out.accepted) {
        dropOut();
        return;
    }
    leaveTarget();
    endOutgoing(kDragOperationNone);
}

void X11DragAndDrop::dropOut()
{
    Outgoing& out = *out_;
    // data[2] carries the release's time stamp; the target then has until kFinishWaitNanoseconds
    // to answer.
    send(out.target, kDrop, {presenter_.window(), 0, out.releaseTime, 0, 0});
    out.phase = Outgoing::Phase::dropped;
    out.deadline = now() + kFinishWaitNanoseconds;
}

void X11DragAndDrop::finished(const std::array<std::uint32_t, 5>& data)
{
    // Only the dropped target's finish counts.
    if (out_ == nullptr || out_->phase != Outgoing::Phase::dropped || data[0] != out_->target) return;
    // Before version 5 a finished drop says nothing more: the accepted action stands.
    const bool modern = out_->targetVersion >= 5;
    // From version 5, bit 0 of data[1] tells whether the drop was taken and data[2] names the
    // action performed.
    const bool taken = modern ? (data[1] & 1) != 0 : true;
    const std::uint32_t action = modern ? data[2] : out_->acceptedAction;
    endOutgoing(taken ? operationOfPerformedAction(nameOf(action)) : kDragOperationNone);
}

void X11DragAndDrop::endOutgoing(std::uint32_t operation)
{
    if (out_ == nullptr) return;
    // Checked before out_ is moved away, since sessionAlive reads it.
    const bool alive = sessionAlive();
    std::unique_ptr<Outgoing> out = std::move(out_);
    if (out->target != 0) unwatch(out->target);
    // The direct-save name is removed from the window. offer_ stays, and is dropped only on a
    // selection clear or close.
    if (xcb_connection_t* c = presenter_.connection(); c != nullptr && offer_ && offer_->promise) {
        xcb_delete_property(c, presenter_.window(), atom(kDirectSave));
        xcb_flush(c);
    }
    // A session its view let go of (the editor closed) has nobody left to tell.
    if (alive) out->desktop->end(operation);
}

// Always answers with a SelectionNotify, whose property is None when nothing was given.
void X11DragAndDrop::answerRequest(std::span<const std::uint8_t> raw)
{
    xcb_connection_t* c = presenter_.connection();
    if (c == nullptr) return;
    const auto request = x11EventAs<xcb_selection_request_event_t>(raw);
    // A client of the old conventions names no property: the target's name serves.
    const std::uint32_t property = request.property != XCB_NONE ? request.property : request.target;
    bool given = false;
    if (offer_ && request.owner == presenter_.window()) {
        // TARGETS names itself and whatever the offer holds.
        if (request.target == atom(kTargets)) {
            std::vector<std::uint32_t> targets{atom(kTargets)};
            if (!offer_->fileURLs.empty()) targets.push_back(atom(kUriList));
            if (offer_->promise) targets.push_back(atom(kDirectSave));
            xcb_change_property(c, XCB_PROP_MODE_REPLACE, request.requestor, property, XCB_ATOM_ATOM, 32,
                                static_cast<std::uint32_t>(targets.size()), targets.data());
            given = true;
        } else if (request.target == atom(kUriList) && !offer_->fileURLs.empty()) {
            std::string list;
            for (const std::string& url : offer_->fileURLs) list += url + "\r\n";
            // Sent in one piece or not at all: no drag of presets comes near the limit.
            if (list.size() + kX11ChangePropertyHeaderBytes <= static_cast<std::size_t>(xcb_get_maximum_request_length(c)) * 4) {
                xcb_change_property(c, XCB_PROP_MODE_REPLACE, request.requestor, property, atom(kUriList), 8,
                                    static_cast<std::uint32_t>(list.size()), list.data());
                given = true;
            } else {
                line("a drop target asked for more files than one answer can carry");
            }
        } else if (request.target == atom(kDirectSave) && offer_->promise && out_ != nullptr &&
                   out_->phase == Outgoing::Phase::dropped && !out_->saved) {
            // The promise is written once, for the target of a drop under way: nobody else makes
            // the editor write files.
            out_->saved = true;
            given = answerDirectSave(request.requestor, property);
        }
    }
    // The fields in order: type, padding, sequence, time, requestor, selection, target, property.
    const xcb_selection_notify_event_t notify{XCB_SELECTION_NOTIFY, 0, 0, request.time, request.requestor,
                                              request.selection, request.target, given ? property : xcb_atom_t{XCB_NONE}};
    xcb_send_event(c, 0, request.requestor, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&notify));
    xcb_flush(c);
}

// Reads the URI the target wrote into the direct-save property on the editor's window, writes the
// promised file there, and answers one byte: "S" when saved, "F" otherwise. It returns true
// whenever it was asked, so the notify names the property and the byte carries the outcome.
bool X11DragAndDrop::answerDirectSave(std::uint32_t requestor, std::uint32_t property)
{
    xcb_connection_t* c = presenter_.connection();
    // The target put the file's URI where the window offered the file's name.
    xcb_get_property_reply_t* reply = xcb_get_property_reply(
        c, xcb_get_property(c, 0, presenter_.window(), atom(kDirectSave), XCB_GET_PROPERTY_TYPE_ANY, 0, kMaxDirectSaveBytes / 4),
        nullptr);
    std::string uri;
    bool readable = false;
    if (reply != nullptr) {
        readable = reply->format == 8 && reply->bytes_after == 0 &&
                   (reply->type == atom(kTextPlain) || reply->type == atom(kTextPlainUtf8) || reply->type == XCB_ATOM_STRING);
        if (readable)
            uri.assign(static_cast<const char*>(xcb_get_property_value(reply)),
                       static_cast<std::size_t>(xcb_get_property_value_length(reply)));
    }
    std::free(reply);
    const char* answer = "F";
    const std::optional<std::filesystem::path> file = readable ? localPathOfURI(uri, hostName_) : std::nullopt;
    const std::string name = file ? file->filename().string() : std::string();
    std::error_code error;
    // The URI must name a file, not "." or "..", inside a folder that exists.
    if (name.empty() || name == "." || name == ".." || !std::filesystem::is_directory(file->parent_path(), error)) {
        line("a drop target asked for the promised file at a URI that names no file in a local folder");
    } else {
        const std::vector<std::shared_ptr<PasteboardItem>> items = Pasteboard::drag().pasteboardItems();
        // The newest item that carries a file promise is the one written.
        const auto promise = std::find_if(items.rbegin(), items.rend(),
                                          [](const auto& item) { return item->hasType(kPasteboardTypeFilePromise); });
        if (promise == items.rend()) line("a drop target asked for a promised file the drag no longer holds");
        else if (saveDirectly(**promise, *file)) answer = "S";
    }
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, requestor, property, XCB_ATOM_STRING, 8, 1, answer);
    return true;
}

}  // namespace gs::plat::appkit
