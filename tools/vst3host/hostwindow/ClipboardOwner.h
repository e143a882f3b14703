#pragma once
// Another application on the display that owns the CLIPBOARD selection, as a user's editor or
// terminal does after a copy: a connection and a window of its own, and a thread of its own
// that answers other clients' requests for the text the way it was told to, also while the
// plug-in's GUI thread waits for the answer.
//
// THREADS: made and ended on any one thread; the answering runs on the owner's own thread.

#include <atomic>
#include <cstdint>
#include <string>
#include <thread>

struct xcb_connection_t;

namespace gs::hostkit {

class ClipboardOwner {
public:
    // How the owner answers a request for UTF-8 text.
    enum class Answer {
        text,         // the text, as UTF8_STRING
        none,         // a refusal: no such text here
        silence,      // never an answer
        inPieces,     // the start of an incremental transfer (INCR), as for a very large text
        latin1,       // the text as STRING, another type than asked for
    };

    // Connects to `display` (null: $DISPLAY) and takes the selection with `text`.
    explicit ClipboardOwner(std::string text, Answer answer = Answer::text, const char* display = nullptr);
    ~ClipboardOwner();
    ClipboardOwner(const ClipboardOwner&) = delete;
    ClipboardOwner& operator=(const ClipboardOwner&) = delete;

    // Whether the owner holds the selection (and answers).
    bool ok() const { return owning; }
    // The requests for the text seen so far.
    int requests() const { return asked.load(); }

private:
    void run();
    void answerRequest(const std::uint8_t* raw);

    const std::string text;
    const Answer answer;
    xcb_connection_t* connection;
    std::uint32_t window = 0;
    std::uint32_t clipboard = 0;
    std::uint32_t utf8 = 0;
    std::uint32_t incremental = 0;
    bool owning = false;
    std::atomic<bool> stopping{false};
    std::atomic<int> asked{0};
    std::thread worker;
};

}  // namespace gs::hostkit
