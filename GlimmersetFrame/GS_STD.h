#pragma once
// The framework's own printf and scanf dialect, and the one log of the program.
//
// Formatting knows %% c d u x X s S m M f and %.Nf only: no flags, widths or length
// modifiers, two decimals by default, %.0f truncates, %m/%M print note names (60 is C5).
// Any other character after '%' is printed as itself ("%5d" prints "5d"). Output never
// depends on the C locale, so a host that switches to a decimal comma changes nothing.
//
// Every formatting target carries its capacity (terminator included): a result that does
// not fit is cut and terminated, never written past the end. Scan targets for "%s" carry
// theirs too (a char array or GS_STD::ScanText).
//
// All functions are reentrant and may be called from any thread, the audio thread included.

#include "GlimmersetFrame/GS_VarArgs.h"

#include <cstddef>
#include <cstdio>

namespace GS_STD {

// --- formatting -------------------------------------------------------------------------

// The formatting engine: writes at most capacity-1 characters and a terminator, returns the
// number of characters written before the terminator. Logs and returns 0 for a null target
// or format.
int sprintvArgs(char* target, std::size_t capacity, const char* format, VarArgs args);

// Writes the value's text without a terminator (at most `capacity` bytes), returns its length.
// Precision 0 or below truncates; decimals round half-to-even on the last digit.
int formatDouble(char* target, std::size_t capacity, const double* value, int precision);

template <typename... Args>
inline int sprintf(char* target, std::size_t capacity, const char* format, const Args&... args)
{
    return sprintvArgs(target, capacity, format, makeFormatArgs(args...));
}

template <std::size_t N, typename... Args>
inline int sprintf(char (&target)[N], const char* format, const Args&... args)
{
    return sprintvArgs(target, N, format, makeFormatArgs(args...));
}

// Like sprintf, but a null target or format is refused with a log line before the
// arguments are looked at.
int sprintvChecked(char* target, std::size_t capacity, const char* format, const VarArgs& args);

template <typename... Args>
inline int sprintv(char* target, std::size_t capacity, const char* format, const Args&... args)
{
    return sprintvChecked(target, capacity, format, makeFormatArgs(args...));
}

template <std::size_t N, typename... Args>
inline int sprintv(char (&target)[N], const char* format, const Args&... args)
{
    return sprintvChecked(target, N, format, makeFormatArgs(args...));
}

// --- scanning ---------------------------------------------------------------------------

// The permissive scanner: literal format characters skip one text character each without
// comparing it. Returns the number of conversions performed (see the implementation).
int SScanfArgs(const char* text, const char* format, VarArgs targets);

template <typename... Args>
inline int SScanf(const char* text, const char* format, Args&&... targets)
{
    return SScanfArgs(text, format, makeScanArgs(std::forward<Args>(targets)...));
}

// --- the log ----------------------------------------------------------------------------

// The program's one log: at the first message the destination is chosen once per process
// (a "<product>.log" on the Desktop when it exists or when a "nolt-log" entry lies there,
// else standard error); at most 100001 messages per process. Adds %v (four floats),
// %R (a record pointer), and checks every float it prints for NaN, infinity, denormals and
// magnitudes above 100000.
// On a thread inside a RealTimeLogScope the message is formatted into a fixed buffer and
// queued; it reaches the destination at the next drainLog. [any thread]
void printfArgs(const char* format, VarArgs args);

template <typename... Args>
inline void printf(const char* format, const Args&... args)
{
    printfArgs(format, makeFormatArgs(args...));
}

// Logs `text` (a line end is added when it has none): the lines the program once wrote on
// standard output, which a plug-in shares with its host, now go where the log goes. Inside a
// RealTimeLogScope the text is queued like any log message. [any thread]
void printOut(const char* text);

// Builds "<desktop>/<product>.log", reports it on standard error as "log path:'…'", stores
// it in `path` (at most pathCapacity-1 characters) and opens it for appending (created when
// missing) or for reading. Either way only a regular file is opened: a symbolic link is never
// followed, a pipe or device never waited on. Returns the open file or null.
std::FILE* openLogFile(const char* desktopFolder, char* path, std::size_t pathCapacity, bool forWriting);

// Logs the current call stack, one line per frame (at most 128 frames), so that the caller
// of a bad request can be found in the log.
void logCallStack();

// Marks the current thread as one that must not block (the audio thread inside a render
// entry, or any thread with a deadline) for the scope's life: its log messages go into a
// lock-free queue of fixed capacity instead of a stream, so logging there never takes the C
// library's stream lock, never writes and never waits. A full queue drops the message and
// counts it. Scopes nest. [any thread; the scope lives on the thread that made it]
class RealTimeLogScope {
public:
    RealTimeLogScope() noexcept;
    ~RealTimeLogScope();
    RealTimeLogScope(const RealTimeLogScope&) = delete;
    RealTimeLogScope& operator=(const RealTimeLogScope&) = delete;

private:
    bool outer;
};

// True inside a RealTimeLogScope on the calling thread. [any thread]
bool inRealTimeLogScope() noexcept;

// Writes the queued messages to the destination, oldest first; the first drain after
// messages were dropped reports how many, once per process. Does nothing inside a
// RealTimeLogScope. [main thread: the engine timer, idle, close]
void drainLog();

// A replacement destination: each finished piece of a message (a line end included) is
// handed to it, from the thread that logs or, for queued messages, from the one that drains.
// `discardLog` turns the log off entirely (no formatting at all), for programs that must run
// at full speed such as the fuzzers. Null restores the chosen destination.
// [main thread, before other threads log]
using LogSink = void (*)(const char* piece, std::size_t length);
void discardLog(const char* piece, std::size_t length);
void setLogSink(LogSink sink);

// A failed assertion: logs "Assert failed at <source> line <line>: "<condition>"" and stops
// the process with a trap. No exception, no clean-up, no return.
[[noreturn]] void assertFailed(const char* source, int line, const char* condition);

}  // namespace GS_STD

// The source label and line are fixed texts, not __FILE__/__LINE__: the message is part of
// the program's observable behaviour and must not move when a file is edited.
#define GS_ASSERT(condition, source, line, text)                  \
    do {                                                          \
        if (!(condition)) GS_STD::assertFailed(source, line, text); \
    } while (false)
