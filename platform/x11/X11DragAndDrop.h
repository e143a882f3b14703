#pragma once
// Drags between a window shown through an X11 presenter and the display's other clients: the
// XDND protocol (version 5), and its direct-save extension (XDS) for promised files.
//
// Drags from other clients. The editor's X11 window is XdndAware. At a drag's first position
// the window asks its source for the files (a conversion of XdndSelection to text/uri-list at
// the position's time, answered while the embedding pumps); the local files among them go on
// the drag pasteboard as file URLs and the drag is played to the window's views as the desktop
// plays one (DragSimulator): the view under the pointer that takes file URLs hears it enter,
// move, leave and drop. Each position is answered (XdndStatus) with the action the view's
// operation stands for, none where it answers none. A drop the view takes is answered
// (XdndFinished) as soon as the view agrees to it and before it is performed, so that whatever
// performing it asks the user comes after the source is done; since the drop may then still be
// cancelled or fail, a move is reported as a copy (the view moves the files itself), and no
// source removes what it offered on that answer. URIs that are no local file, or
// that escape a "/" within a name (%2F), are left out with one line. A drag is
// refused (every position answered "no", its drop not taken, one line) when it carries no
// text/uri-list, offers more than kMaxTypes types, hands over something else than a list of
// at most kMaxUriListBytes bytes in one piece, holds no local file or more than kMaxFiles, or
// does not hand its files over within kAnswerWait of the monotonic clock. A source window that
// goes away ends its drag as a leave does.
//
// Drags out of the editor. A dragging session that a view of the window begins while the left
// button is held becomes the display's drag: the window owns XdndSelection and follows the
// pointer, which the press's implicit grab keeps sending to the window until the release; the
// window's views see none of it, as the desktop keeps a drag's pointer from its source. Over
// the editor's own window the drag is played to its views in the process; over another
// client's XdndAware window (found from the root down, protocol version 3 or later) the window
// speaks XDND as a source: Enter with the types, one Position at a time (the next waits for
// the last one's status), Leave, and Drop once the target accepted. It offers the session's
// file URLs as text/uri-list, and its promised file through XDS: the promise's name in the
// window's XdndDirectSave0 property, and when the target of the drop under way asks for
// XdndDirectSave0 (once a drop), the file URI the target put there, where the promise is written
// under exactly that name: into a hidden folder of its own beside the file, which the promise
// finds empty, then renamed into place, over a file of that name that the target chose to
// replace. The answer is "S" only for a file now at that URI; "F", with a line and nothing
// left behind, when the URI names no file in a local folder, the promise wrote nothing or more
// than one thing, or the rename failed (a folder that is not empty is never replaced). The
// session ends
// with the operation of the target's XdndFinished (the accepted action of its last status for
// targets before version 5), none when it refused, never answered (kAnswerWait after the
// release, kFinishWait after the drop) or went away. The action asked for is Copy where the
// source allows it, else Move, else Link; copy, move and link are XdndActionCopy, -Move and
// -Link both ways.
//
// Thread: the presenter's (the host's GUI thread). Nothing here waits for another client: every
// answer is taken as the embedding pumps, and time-outs are checked against the monotonic clock,
// which tests move by hand.

#include "platform/appkit/Dragging.h"
#include "platform/appkit/Window.h"
#include "platform/x11/X11Presenter.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace gs::plat::appkit {

// What a text/uri-list holds for us.
struct X11UriList {
    std::vector<std::string> fileURLs;  // the local files, as the pasteboard's file URLs
    std::size_t refused = 0;            // URIs that are no local file, or do not decode
};

// The local path a file URI names: "file:" with an empty authority, "localhost" or
// `hostName`, an absolute path without query or fragment, escapes that decode to UTF-8
// without NUL and none that is a "/" (%2F in either case), which would split a name. None for
// anything else.
std::optional<std::filesystem::path> localPathOfURI(std::string_view uri, std::string_view hostName);
// The URIs of a text/uri-list: lines ending in CRLF (or LF), empty lines and "#" comments left
// out.
X11UriList parseUriList(std::string_view text, std::string_view hostName);

// XDND actions by their atoms' names, and the window system's drag operations.
// The operations a source allows that asks for `action`: its own with Generic (the receiver's
// choice), every one for XdndActionAsk, Generic alone for any other.
std::uint32_t operationsOfRequestedAction(std::string_view action);
// The action a destination's answer `operations` stands for when the source asked for
// `requested`: the asked one when the answer holds its operation, else Copy, Move or Link as
// the answer holds them, the asked one for Generic alone; empty for none.
std::string_view actionOfAnswer(std::uint32_t operations, std::string_view requested);
// The operation a finished drop performed with `action`: Copy, Move or Link, Generic for
// another.
std::uint32_t operationOfPerformedAction(std::string_view action);
// The action a source that allows `operations` asks for: Copy (also for Generic alone), else
// Move, else Link; empty for none.
std::string_view requestedActionOf(std::uint32_t operations);

class X11DragAndDrop {
public:
    static constexpr std::uint32_t kVersion = 5;
    static constexpr std::uint32_t kOldestVersion = 3;
    static constexpr std::size_t kMaxTypes = 256;
    static constexpr std::size_t kMaxUriListBytes = 1024 * 1024;
    static constexpr std::size_t kMaxFiles = 4096;
    // How long the window waits for another client's answer: a source's files, a target's
    // status after the release; and for a target's XdndFinished after the drop.
    static constexpr std::uint64_t kAnswerWaitNanoseconds = 2'000'000'000;
    static constexpr std::uint64_t kFinishWaitNanoseconds = 10'000'000'000;

    // Marks the presenter's window XdndAware. `presenter` and `window` outlive this.
    X11DragAndDrop(X11Presenter& presenter, Window& window);
    ~X11DragAndDrop();
    X11DragAndDrop(const X11DragAndDrop&) = delete;
    X11DragAndDrop& operator=(const X11DragAndDrop&) = delete;

    // Takes an event off the wire that belongs to a drag (XDND messages, the XdndSelection's
    // requests and answers, a peer window's structure, and the pointer while the editor's drag
    // runs); false for any other, which goes to the window as before.
    bool handle(std::span<const std::uint8_t> raw);
    // After `raw` reached the window: a dragging session a view of the window began meanwhile,
    // while the left button is held, becomes the display's drag.
    void followSession(std::span<const std::uint8_t> raw);
    // At the end of a pump: the pointer's latest place followed, the time-outs checked.
    void afterPump();
    // Ends the drags there are (the editor's own ends with no operation) and lets go of the
    // display's; the presenter must still be open.
    void close();

    bool isDraggingOut() const { return out_ != nullptr; }
    bool isDraggedOver() const { return in_ != nullptr; }

private:
    struct Incoming;
    struct Outgoing;
    struct Pointer {
        std::int32_t rootX = 0;
        std::int32_t rootY = 0;
        std::int32_t x = 0;  // in the editor's window
        std::int32_t y = 0;
        std::uint16_t state = 0;
        std::uint32_t time = 0;
    };
    struct Target {
        std::uint32_t window = 0;
        std::uint32_t version = 0;
        bool own = false;
    };
    // What the window offers as the owner of XdndSelection.
    struct Offer {
        std::vector<std::string> fileURLs;
        bool promise = false;
    };

    std::uint32_t atom(std::size_t index) const { return atoms_[index]; }
    std::string_view nameOf(std::uint32_t action) const;
    std::uint32_t atomOfAction(std::string_view name) const;
    void send(std::uint32_t window, std::size_t message, std::array<std::uint32_t, 5> data);
    // Selects (or no longer) the structure events of another client's window: its end.
    bool watch(std::uint32_t window);
    void unwatch(std::uint32_t window);
    bool isWatched(std::uint32_t window) const;
    Point windowPoint(std::int32_t x, std::int32_t y) const;

    // Drags from other clients.
    void enter(const std::array<std::uint32_t, 5>& data);
    void position(const std::array<std::uint32_t, 5>& data);
    void dropIn(const std::array<std::uint32_t, 5>& data);
    void receiveFiles(std::uint32_t property);
    void answerPosition(std::int32_t rootX, std::int32_t rootY, std::uint32_t action);
    void refuseIncoming(const std::string& why);
    void status(bool accept, std::uint32_t action);
    // The drag is over: it left, went away or was refused (`dropped` false), or was dropped.
    void endIncoming(bool dropped);
    // The views hear that the drag `in`, no longer this window's, is over.
    static void endDesktop(Incoming& in, bool dropped);

    // Drags out of the editor.
    void startOutgoing(DraggingSession& session, const Pointer& pointer);
    bool sessionAlive() const;
    Target targetAt(std::int32_t rootX, std::int32_t rootY);
    void followPointer(const Pointer& pointer);
    void leaveTarget();
    void sendPosition(const Pointer& pointer);
    void release(const Pointer& pointer);
    void statusOut(const std::array<std::uint32_t, 5>& data);
    void finished(const std::array<std::uint32_t, 5>& data);
    void dropOut();
    void endOutgoing(std::uint32_t operation);
    void answerRequest(std::span<const std::uint8_t> raw);
    bool answerDirectSave(std::uint32_t requestor, std::uint32_t property);

    void peerGone(std::uint32_t window);

    X11Presenter& presenter_;
    Window& window_;
    std::vector<std::uint32_t> atoms_;
    std::uint32_t root_ = 0;
    std::string hostName_;
    std::vector<std::uint32_t> watched_;
    std::unique_ptr<Incoming> in_;
    std::unique_ptr<Outgoing> out_;
    std::optional<Offer> offer_;
};

}  // namespace gs::plat::appkit
