// The program's one log. No lock of ours: audio, main and worker threads all write through
// the same process-wide state, and pieces of messages from different threads may interleave.
// The counter and the destination are atomics only so that the choice of destination cannot
// be torn. Threads that must not block (inside a RealTimeLogScope) never reach a stream: their
// pieces go into a fixed ring of slots that the main thread drains.

#include "GlimmersetFrame/GS_FormatDetail.h"
#include "GlimmersetFrame/GS_ProductInfo.h"
#include "GlimmersetFrame/GS_STD.h"
#include "GlimmersetFrame/GS_SpecialFolders.h"

#include <execinfo.h>
#include "platform/folders/RegularFile.h"

#include <sys/stat.h>

#include <atomic>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <optional>
#include <string>
#include <vector>

namespace GS_STD {

namespace {

// At most this many messages are written per process; the last one accepted is the 100001st.
constexpr int kMessageCap = 100000;

// A line buffer becomes a piece at this many characters even without a line end.
constexpr int kPieceLength = 251;

enum Destination : int { NotChosen, Choosing, Chosen };

// A line buffer holds this many characters; one more makes room for the closing line end.
constexpr int kLineCapacity = 255;

std::atomic<int> messageCount{0};
std::atomic<int> destinationState{NotChosen};
std::atomic<std::FILE*> logFile{nullptr};
std::atomic<LogSink> logSink{nullptr};

thread_local bool realTimeThread = false;

// A bounded multi-producer, multi-consumer ring of message pieces (each slot's sequence number
// says whose turn it is), so that any thread in a real-time scope can add and any main thread
// can drain without a lock. The sequence is kept relative to the slot's index, so that the
// all-zero start is already valid and the ring needs no constructor that could run late.
class PieceRing {
public:
    // False when the ring is full; nothing waits. [any thread]
    bool push(const char* text, std::size_t length) noexcept
    {
        std::size_t position = tail.load(std::memory_order_relaxed);
        Slot* slot;
        for (;;) {
            slot = &slots[position & kMask];
            const std::size_t sequence = slot->sequence.load(std::memory_order_acquire) + (position & kMask);
            const auto difference = static_cast<std::ptrdiff_t>(sequence - position);
            if (difference == 0) {
                if (tail.compare_exchange_weak(position, position + 1, std::memory_order_relaxed)) break;
            } else if (difference < 0) {
                return false;
            } else {
                position = tail.load(std::memory_order_relaxed);
            }
        }
        slot->length = static_cast<std::uint16_t>(std::min(length, sizeof slot->text));
        std::memcpy(slot->text, text, slot->length);
        slot->sequence.store(position + 1 - (position & kMask), std::memory_order_release);
        return true;
    }

    // Copies the oldest piece into `target` (room for a whole slot) and answers its length,
    // or -1 when the ring is empty. [any thread]
    int pop(char* target) noexcept
    {
        std::size_t position = head.load(std::memory_order_relaxed);
        Slot* slot;
        for (;;) {
            slot = &slots[position & kMask];
            const std::size_t sequence = slot->sequence.load(std::memory_order_acquire) + (position & kMask);
            const auto difference = static_cast<std::ptrdiff_t>(sequence - (position + 1));
            if (difference == 0) {
                if (head.compare_exchange_weak(position, position + 1, std::memory_order_relaxed)) break;
            } else if (difference < 0) {
                return -1;
            } else {
                position = head.load(std::memory_order_relaxed);
            }
        }
        const int length = slot->length;
        std::memcpy(target, slot->text, slot->length);
        slot->sequence.store(position + kSlots - (position & kMask), std::memory_order_release);
        return length;
    }

    static constexpr std::size_t kSlotText = kLineCapacity + 1;

private:
    // Room for a burst of a few hundred lines (a model code applied on the audio thread logs
    // eleven); 1024 slots of 256 characters.
    static constexpr std::size_t kSlots = 1024;
    static constexpr std::size_t kMask = kSlots - 1;

    struct Slot {
        std::atomic<std::size_t> sequence;
        std::uint16_t length;
        char text[kSlotText];
    };

    Slot slots[kSlots];
    alignas(64) std::atomic<std::size_t> tail{0};
    alignas(64) std::atomic<std::size_t> head{0};
};

PieceRing pieceRing;
std::atomic<int> droppedMessages{0};
std::atomic<bool> dropReported{false};

// A stream appending to `path`, which must be a regular file and no symbolic link.
std::FILE* appendStream(const std::string& path, bool create)
{
    gs::plat::RegularFile file = gs::plat::RegularFile::openForAppending(path, create);
    if (!file.isOpen()) return nullptr;
    std::FILE* stream = fdopen(file.fd(), "a");
    if (stream != nullptr) file.release();
    return stream;
}

bool anythingAt(const std::string& path)
{
    struct stat info;
    return lstat(path.c_str(), &info) == 0;
}

// Decides once per process where the log goes. What is printed here goes straight to
// standard error, never into the log file.
void chooseDestination()
{
    // The Desktop lookup never touches the disk and never logs.
    std::optional<boost::filesystem::path> desktopPath =
        SFindDirectory(SDirectoryType::Desktop, 0, "", "", "", SDirectoryMode::AllowMissing);
    if (!desktopPath) return;
    std::string desktop = desktopPath->string();

    char path[4096];
    std::FILE* existing = openLogFile(desktop.c_str(), path, sizeof path, false);
    std::fprintf(stderr, "checking deskTopFile at: %s\n", path);
    if (existing != nullptr) {
        std::fclose(existing);
        std::FILE* file = appendStream(path, false);
        if (file != nullptr) {
            logFile.store(file);
            std::fprintf(stderr, "deskTopFile found at: %s\n", path);
        } else {
            std::fprintf(stderr, "deskTopFile write protected\n");
        }
        return;
    }
    if (anythingAt(path)) {
        // A link, a folder, a pipe: never written through, never waited on.
        std::fprintf(stderr, "deskTopFile write protected\n");
        return;
    }
    if (anythingAt(desktop + "/nolt-log")) {
        logFile.store(openLogFile(desktop.c_str(), path, sizeof path, true));
        std::fprintf(stderr, "no deskTopFile found\n");
    }
}

// True once the destination is chosen; chooses it on the first call of the process. While
// another thread is choosing, false: that message goes to standard error.
bool destinationChosen()
{
    int expected = NotChosen;
    if (destinationState.compare_exchange_strong(expected, Choosing)) {
        chooseDestination();
        destinationState.store(Chosen);
        return true;
    }
    return expected == Chosen;
}

// Assembles one message in a 256-byte line buffer and writes it in pieces.
class LinePrinter {
public:
    // While the destination is being chosen, messages (say, from the folder lookup) go to
    // standard error: the choice must not recurse into itself. In a real-time scope every
    // piece goes into the ring instead.
    LinePrinter(bool useLogFile, bool queued, LogSink sink)
        : file(useLogFile ? logFile.load() : nullptr), sink(sink), queued(queued)
    {
    }

    // True when a piece of this message found the ring full.
    bool lost() const { return dropped; }

    // A character of the format itself: a line end or a full buffer makes a piece, and
    // the file is flushed after it.
    void plain(char c)
    {
        buffer[length++] = c;
        if (c == '\n' || c == '\r' || length >= kPieceLength) writePiece(true);
    }

    // A character copied by %s or %S: pieces made here are not flushed one by one.
    void copied(char c)
    {
        buffer[length++] = c;
        if (c == '\n' || c == '\r' || length >= kPieceLength) writePiece(false);
    }

    // Conversion results are appended whole, without the piece check; a result that would
    // not fit pushes the buffer out first.
    void whole(const char* text, std::size_t count)
    {
        while (count > 0) {
            if (length == kCapacity) writePiece(false);
            std::size_t n = std::min(count, static_cast<std::size_t>(kCapacity - length));
            std::memcpy(buffer + length, text, n);
            length += static_cast<int>(n);
            text += n;
            count -= n;
        }
    }

    // The line end, when missing, travels in the last piece: the buffer keeps a place for it.
    void finish()
    {
        if (length > 0) {
            if (buffer[length - 1] != '\n') buffer[length++] = '\n';
            writePiece(false);
        }
        if (directToFile()) std::fflush(file);
    }

private:
    static constexpr int kCapacity = kLineCapacity;

    bool directToFile() const { return file != nullptr && sink == nullptr && !queued; }

    void writePiece(bool flush)
    {
        write(buffer, static_cast<std::size_t>(length));
        length = 0;
        if (flush && directToFile()) std::fflush(file);
    }

    // Write errors are ignored: there is nowhere left to report them.
    void write(const char* text, std::size_t count)
    {
        if (queued) {
            if (!pieceRing.push(text, count)) dropped = true;
        } else if (sink != nullptr) {
            sink(text, count);
        } else {
            std::fwrite(text, 1, count, file != nullptr ? file : stderr);
        }
    }

    std::FILE* file;
    LogSink sink;
    bool queued;
    bool dropped = false;
    char buffer[kCapacity + 1];
    int length = 0;
};

// Writes one drained piece where an ordinary message would go.
void writeDrained(const char* text, std::size_t count)
{
    if (LogSink sink = logSink.load(std::memory_order_acquire)) {
        sink(text, count);
        return;
    }
    std::FILE* file = destinationChosen() ? logFile.load() : nullptr;
    std::fwrite(text, 1, count, file != nullptr ? file : stderr);
}

// Checks a value in single precision before it is printed. Each warning is a message of
// its own, so it comes out before the line that caused it. Returns the text that replaces
// the digits, or null to print the value.
const char* checkFloat(double value, const char* label)
{
    float single;
    if (std::isfinite(value) && std::fabs(value) > std::numeric_limits<float>::max()) {
        single = std::copysign(std::numeric_limits<float>::infinity(), static_cast<float>(value > 0 ? 1 : -1));
    } else {
        single = static_cast<float>(value);
    }
    std::uint32_t bits;
    std::memcpy(&bits, &single, sizeof bits);
    std::uint32_t exponent = (bits >> 23) & 0xFF;
    std::uint32_t fraction = bits & 0x7FFFFF;

    if (exponent == 0xFF && fraction != 0) {
        printf("test_Float NaN at check %s", label);
        return "NaN";
    }
    if (exponent == 0xFF) {
        printf("test_Float infinity at check %s", label);
        return "inf";
    }
    if (exponent == 0 && fraction != 0) printf("test_Float denormal at check %s", label);
    if (std::fabs(single) > 100000.0f) {
        // Six decimals, as the C library prints them, but never with a host's decimal comma.
        char text[400];
        auto converted = std::to_chars(text, text + 320, static_cast<double>(single), std::chars_format::fixed, 6);
        std::string message(text, converted.ptr);
        message += " - ";
        message += label;
        printf("test_Float BIGZAHL at %s", message.c_str());
    }
    return nullptr;
}

void printFloat(LinePrinter& line, double value, int precision, const char* label)
{
    if (const char* replacement = checkFloat(value, label)) {
        line.whole(replacement, std::strlen(replacement));
        return;
    }
    char digits[400];
    int n = formatDouble(digits, sizeof digits, &value, precision);
    line.whole(digits, static_cast<std::size_t>(n));
}

// The log printer's side of the format walk (detail::walkFormat).
struct LogOut {
    LinePrinter& line;
    VarArgs& args;

    void plain(char c) { line.plain(c); }
    void whole(const char* text, std::size_t count) { line.whole(text, count); }
    void copied(const char* text, std::size_t count)
    {
        for (std::size_t i = 0; i < count; ++i) line.copied(text[i]);
    }
    void number(double value, int decimals) { printFloat(line, value, decimals, "printfdouble"); }
    const char* special(const detail::Conversion& conversion, const char*)
    {
        switch (conversion.kind) {
        case detail::Conversion::Vector: {
            const auto* lanes = static_cast<const float*>(args.getNextPtr());
            if (lanes == nullptr) {
                line.whole("[NULL]", 6);
                break;
            }
            for (int i = 0; i < 4; ++i) {
                if (i > 0) line.whole(" ", 1);
                printFloat(line, lanes[i], 2, "logging");
            }
            break;
        }
        case detail::Conversion::Record:
            // The record's fields are not shown; only whether there is one.
            if (args.getNextPtr() == nullptr) line.whole("[NULL]", 6);
            else line.whole("[, , , ]", 8);
            break;
        default: {
            // The percent sign, the character after it and the one after that are dropped,
            // never reading past the end of the format.
            const char* f = conversion.resume;
            for (int i = 0; i < 2 && *f != '\0'; ++i) ++f;
            return f;
        }
        }
        return conversion.resume;
    }
};

}  // namespace

std::FILE* openLogFile(const char* desktopFolder, char* path, std::size_t pathCapacity, bool forWriting)
{
    std::string full = std::string(desktopFolder) + "/" + kProductName + ".log";
    std::fprintf(stderr, "log path:'%s'\n", full.c_str());
    if (path != nullptr && pathCapacity > 0) {
        std::size_t n = std::min(full.size(), pathCapacity - 1);
        std::memcpy(path, full.data(), n);
        path[n] = '\0';
    }
    if (forWriting) return appendStream(full, true);
    gs::plat::RegularFile file = gs::plat::RegularFile::openForReading(full, UINT64_MAX);
    if (!file.isOpen()) return nullptr;
    std::FILE* stream = fdopen(file.fd(), "r");
    if (stream != nullptr) file.release();
    return stream;
}

RealTimeLogScope::RealTimeLogScope() noexcept : outer(realTimeThread)
{
    realTimeThread = true;
}

RealTimeLogScope::~RealTimeLogScope()
{
    realTimeThread = outer;
}

bool inRealTimeLogScope() noexcept
{
    return realTimeThread;
}

void drainLog()
{
    if (realTimeThread) return;
    char piece[PieceRing::kSlotText];
    bool wrote = false;
    for (int length; (length = pieceRing.pop(piece)) >= 0;) {
        writeDrained(piece, static_cast<std::size_t>(length));
        wrote = true;
    }
    if (wrote && logSink.load() == nullptr && destinationState.load() == Chosen) {
        if (std::FILE* file = logFile.load()) std::fflush(file);
    }
    const int dropped = droppedMessages.load(std::memory_order_relaxed);
    if (dropped > 0 && !dropReported.exchange(true)) {
        printf("log: %d messages from real-time threads dropped, the log queue was full", dropped);
    }
}

void printOut(const char* text)
{
    // A plug-in shares its host's standard output: what the framework would print there goes
    // into the log with every other line.
    if (text != nullptr) printf("%s", text);
}

void discardLog(const char*, std::size_t) {}

void setLogSink(LogSink sink)
{
    logSink.store(sink, std::memory_order_release);
}

void printfArgs(const char* format, VarArgs args)
{
    if (format == nullptr) return;
    const LogSink sink = logSink.load(std::memory_order_acquire);
    if (sink == &discardLog) return;
    if (messageCount.load(std::memory_order_relaxed) > kMessageCap) return;
    messageCount.fetch_add(1, std::memory_order_relaxed);

    // A real-time thread never chooses the destination: that looks at the disk and writes.
    const bool queued = realTimeThread;
    LinePrinter line(!queued && sink == nullptr && destinationChosen(), queued, sink);

    LogOut out{line, args};
    detail::walkFormat(format, args, out);
    line.finish();
    if (line.lost()) droppedMessages.fetch_add(1, std::memory_order_relaxed);
}

void logCallStack()
{
    void* frames[128];
    const int count = backtrace(frames, 128);
    char** symbols = backtrace_symbols(frames, count);
    if (symbols == nullptr) return;
    for (int i = 0; i < count; ++i) printf("%s", symbols[i]);
    std::free(symbols);
}

void assertFailed(const char* source, int line, const char* condition)
{
    // The process stops here: the message must not wait in the ring.
    realTimeThread = false;
    printf("Assert failed at %s line %d: \"%s\"", source, line, condition);
    __builtin_trap();
}

}  // namespace GS_STD
