#pragma once
// The display's CLIPBOARD selection for a window shown through an X11 presenter: what other
// X clients copied becomes the text a paste in the editor takes, and what the editor's text
// input copies becomes the display's clipboard.
//
// Reading asks the selection's owner for UTF-8 text (ConvertSelection to our window) and waits
// a bounded time for its answer (SelectionNotify), reading only that answer and the requests
// other clients make of us meanwhile; every other event stays held for the next pump. The
// text is refused, with one line on standard error, when no answer comes in time, the owner
// has no UTF-8 text, it sends the text in pieces (INCR) or more than kMaxTextBytes, or the
// bytes are not valid UTF-8. We never ask ourselves: while we own the selection the general
// pasteboard already holds its text.
//
// Owning keeps a copy of the text and answers other clients' requests for it (TARGETS and
// UTF8_STRING; other targets are refused) until another client takes the selection or the
// presenter closes. A text too large for one request is refused to the requestor rather than
// sent in pieces.
//
// Thread: the presenter's (the host's GUI thread); a read blocks it for kAnswerWait at most.

#include "platform/x11/X11Presenter.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace gs::plat::appkit {

class X11Clipboard {
public:
    // Far more than any text the editor's inputs hold; a larger selection is refused.
    static constexpr std::size_t kMaxTextBytes = 64 * 1024;
    // How long a read waits for the owner's answer.
    static constexpr std::chrono::milliseconds kAnswerWait{1000};

    struct Read {
        enum class Status {
            text,     // `text` holds the selection's text
            noOwner,  // nobody owns the selection: there is nothing newer than what we hold
            ours,     // we own it: the general pasteboard holds its text already
            refused,  // the owner's answer was refused (logged)
        };
        Status status = Status::refused;
        std::string text;
    };

    // `presenter` outlives the clipboard.
    explicit X11Clipboard(X11Presenter& presenter) : presenter_(presenter) {}

    // The CLIPBOARD selection's text, asked for at the X server time `time` (the key press that
    // asked for a paste).
    Read read(std::uint32_t time);

    // Takes the CLIPBOARD selection for our window with `text` as of `time`; false, with a line,
    // when the server did not give it to us.
    bool own(std::string text, std::uint32_t time);
    bool owns() const { return owned_; }

    // Answers an event off the wire that is about the selection (another client's request for
    // our text, the news that another client took it); false for any other event, which the
    // caller handles as before.
    bool handle(std::span<const std::uint8_t> raw);

private:
    // The atom of `name`; 0 when the server will not say.
    std::uint32_t atom(const char* name);
    // Whether the atoms the selection needs are known (asked for the first time they are not).
    bool knowsAtoms();
    void answer(std::span<const std::uint8_t> raw);

    X11Presenter& presenter_;
    std::uint32_t clipboardAtom_ = 0;
    std::uint32_t utf8Atom_ = 0;
    std::uint32_t targetsAtom_ = 0;
    std::uint32_t incrAtom_ = 0;
    std::uint32_t propertyAtom_ = 0;
    bool owned_ = false;
    std::uint32_t ownedSince_ = 0;
    std::string text_;
};

}  // namespace gs::plat::appkit
