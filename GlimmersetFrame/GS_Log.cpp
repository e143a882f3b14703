// The program's one log. No lock: audio, main and worker threads all write through the same
// process-wide state, and pieces of messages from different threads may interleave. The
// counter and the destination are atomics only so that the choice of destination cannot
// be torn; nothing waits.

#include "GlimmersetFrame/GS_FormatDetail.h"
#include "GlimmersetFrame/GS_ProductInfo.h"
#include "GlimmersetFrame/GS_STD.h"
#include "GlimmersetFrame/GS_SpecialFolders.h"

#include <execinfo.h>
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

std::atomic<int> messageCount{0};
std::atomic<int> destinationState{NotChosen};
std::atomic<std::FILE*> logFile{nullptr};

bool entryExists(const std::string& path)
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
        std::FILE* file = std::fopen(path, "we");
        if (file != nullptr) {
            logFile.store(file);
            std::fprintf(stderr, "deskTopFile found at: %s\n", path);
        } else {
            std::fprintf(stderr, "deskTopFile write protected\n");
        }
        return;
    }
    if (entryExists(desktop + "/nolt-log")) {
        logFile.store(openLogFile(desktop.c_str(), path, sizeof path, true));
        std::fprintf(stderr, "no deskTopFile found\n");
    }
}

// Assembles one message in a 256-byte line buffer and writes it in pieces.
class LinePrinter {
public:
    // While the destination is being chosen, messages (say, from the folder lookup) go to
    // standard error: the choice must not recurse into itself.
    explicit LinePrinter(bool useLogFile) : file(useLogFile ? logFile.load() : nullptr) {}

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

    void finish()
    {
        if (length > 0) {
            bool lineEnded = buffer[length - 1] == '\n';
            writePiece(false);
            if (!lineEnded) write("\n", 1);
        }
        if (file != nullptr) std::fflush(file);
    }

private:
    static constexpr int kCapacity = 255;

    void writePiece(bool flush)
    {
        write(buffer, static_cast<std::size_t>(length));
        length = 0;
        if (flush && file != nullptr) std::fflush(file);
    }

    // Write errors are ignored: there is nowhere left to report them.
    void write(const char* text, std::size_t count) { std::fwrite(text, 1, count, file != nullptr ? file : stderr); }

    std::FILE* file;
    char buffer[kCapacity + 1];
    int length = 0;
};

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
    return std::fopen(full.c_str(), forWriting ? "we" : "re");
}

void printfArgs(const char* format, VarArgs args)
{
    if (format == nullptr) return;
    if (messageCount.load(std::memory_order_relaxed) > kMessageCap) return;
    messageCount.fetch_add(1, std::memory_order_relaxed);

    int expected = NotChosen;
    if (destinationState.compare_exchange_strong(expected, Choosing)) {
        chooseDestination();
        destinationState.store(Chosen);
        expected = Chosen;
    }
    LinePrinter line(expected == Chosen);

    char scratch[24];
    std::vector<char> wide;
    for (const char* f = format; *f != '\0';) {
        if (*f != '%') {
            line.plain(*f++);
            continue;
        }
        detail::Conversion conversion = detail::parseConversion(f);
        switch (conversion.kind) {
        case detail::Conversion::Percent: line.whole("%", 1); break;
        case detail::Conversion::Char: {
            char c = static_cast<char>(args.getNextInt() & 0xFF);
            line.whole(&c, 1);
            break;
        }
        case detail::Conversion::Signed:
        case detail::Conversion::Unsigned:
        case detail::Conversion::Hex:
        case detail::Conversion::HexUpper:
        case detail::Conversion::Note: {
            int n = detail::formatInteger(scratch, conversion.kind, args.getNextInt());
            line.whole(scratch, static_cast<std::size_t>(n));
            break;
        }
        case detail::Conversion::Text: {
            const char* text = static_cast<const char*>(args.getNextPtr());
            if (text == nullptr) text = "NULL";
            for (; *text != '\0'; ++text) line.copied(*text);
            break;
        }
        case detail::Conversion::Wide: {
            const auto* text = static_cast<const GS_String*>(args.getNextPtr());
            if (text == nullptr) {
                line.whole("NULL", 4);
                break;
            }
            detail::wideToNarrow(text, wide);
            for (char c : wide) line.copied(c);
            break;
        }
        case detail::Conversion::Float:
            printFloat(line, args.getNextDouble(), conversion.precision, "printfdouble");
            break;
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
        case detail::Conversion::Mismatch: break;
        case detail::Conversion::Other:
            // The percent sign, the character after it and the one after that are dropped,
            // never reading past the end of the format.
            f = conversion.resume;
            for (int i = 0; i < 2 && *f != '\0'; ++i) ++f;
            continue;
        }
        f = conversion.resume;
    }
    line.finish();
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
    printf("Assert failed at %s line %d: \"%s\"", source, line, condition);
    __builtin_trap();
}

}  // namespace GS_STD
