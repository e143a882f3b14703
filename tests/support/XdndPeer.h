#pragma once
// Other applications on a display of the test's own that drag and drop over XDND, as a file
// manager does: a source that drags files over a window, and a target that takes drags and
// saves promised files through XDS. Each has its own connection and window. They run on the
// test's thread: the test turns them (pump) between the editor's pumps, and exchangeUntil waits
// for the display between turns, never sleeping.
//
// THREADS: the test's thread.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

struct xcb_connection_t;

namespace gs::plat::appkit {
class X11Embedding;
}

namespace gs::test {

class XdndPeer {
public:
    virtual ~XdndPeer();
    XdndPeer(const XdndPeer&) = delete;
    XdndPeer& operator=(const XdndPeer&) = delete;

    bool ok() const;
    std::uint32_t window() const { return window_; }
    int fileDescriptor() const;
    // Reads what the display sent it and answers.
    virtual void pump() = 0;
    // The window goes, as when its application quits in the middle of a drag.
    void vanish();

protected:
    // A window of its own: mapped at (x, y) with that size, or an unmapped input-only one.
    XdndPeer(const std::string& display, std::optional<std::pair<int, int>> at, int width, int height);
    std::uint32_t atom(const std::string& name);
    std::string atomName(std::uint32_t atom);
    // An XDND message of `type` to `target`.
    void send(std::uint32_t target, const char* type, std::uint32_t d0, std::uint32_t d1, std::uint32_t d2 = 0,
              std::uint32_t d3 = 0, std::uint32_t d4 = 0);
    // The 8-bit text of `property` on `window` and its type's name; none when it is not there.
    std::optional<std::pair<std::string, std::string>> readText(std::uint32_t window, std::uint32_t property,
                                                                bool remove);
    void sync();

    xcb_connection_t* connection_;
    std::uint32_t root_ = 0;
    std::uint32_t window_ = 0;
};

// A file manager dragging files: it owns XdndSelection and answers for text/uri-list as told.
class XdndSourcePeer : public XdndPeer {
public:
    enum class Answer {
        uriList,      // the list, as text/uri-list
        refusal,      // no such data
        silence,      // never an answer
        otherType,    // the list as STRING
        otherFormat,  // text/uri-list in 16-bit units
        inPieces,     // the start of an incremental transfer (INCR)
    };
    struct Status {
        bool accepted = false;
        std::string action;
    };

    XdndSourcePeer(const std::string& display, std::string uriList, Answer answer = Answer::uriList);

    // Takes XdndSelection and tells `target` a drag of `types` (atom names) entered; more than
    // three go in XdndTypeList.
    void enter(std::uint32_t target, const std::vector<std::string>& types = {"text/uri-list"}, std::uint32_t version = 5);
    void position(std::uint32_t target, int rootX, int rootY, const std::string& action = "XdndActionCopy");
    void leave(std::uint32_t target);
    void drop(std::uint32_t target);
    void pump() override;

    std::vector<Status> statuses;
    std::optional<Status> finished;
    int requests = 0;  // the conversions asked of it

private:
    void answer(const std::uint8_t* raw);
    std::string uriList_;
    Answer answer_;
};

// A file manager's folder window that takes drags: XdndAware, it answers every position as
// told, and on a drop saves a promised file through XDS where one is offered and it has a
// folder for it, else takes the text/uri-list.
class XdndTargetPeer : public XdndPeer {
public:
    struct Options {
        bool accept = true;
        std::string action = "XdndActionCopy";
        // Where promised files go; none: it takes no promises.
        std::optional<std::filesystem::path> saveInto;
        // The host its file URIs name.
        std::string saveHost;
        // The name it asks a promised file be saved under (as written into the URI, escapes
        // and all); none: the name the source proposed.
        std::optional<std::string> saveAs;
        // False: it never says it finished.
        bool finishes = true;
    };

    XdndTargetPeer(const std::string& display, int x, int y, int width, int height, Options options);
    void pump() override;
    // What it does at a drop at `time`: asks for the promise, or the files; a test may have it
    // ask again when no drop is under way.
    void takeDrop(std::uint32_t time);
    // Its window's pixel (x, y) on the root.
    std::pair<int, int> centre() const { return {x_ + width_ / 2, y_ + height_ / 2}; }

    std::uint32_t source = 0;
    std::uint32_t version = 0;
    std::vector<std::string> types;
    int enters = 0;
    int positions = 0;
    int leaves = 0;
    bool dropped = false;
    std::string requestedAction;
    std::optional<std::string> uriList;
    std::string proposedName;                  // the name the source offered its promise under
    std::optional<std::string> directSaveAnswer;  // "S", "F" or "E"
    bool finishedSent = false;

private:
    void finish(bool accepted);
    Options options_;
    int x_, y_, width_, height_;
};

// Pumps `embedding` and the peers until `done` holds, waiting for their connections between
// rounds; false when it does not hold within a few seconds (a test that would hang otherwise).
bool exchangeUntil(gs::plat::appkit::X11Embedding& embedding, std::initializer_list<XdndPeer*> peers,
                   const std::function<bool()>& done);
// The same with the peers alone: for a test called back from within the editor's pump (an alert
// a drop asks), which must not pump the editor again.
bool exchangeUntil(std::initializer_list<XdndPeer*> peers, const std::function<bool()>& done);

}  // namespace gs::test
