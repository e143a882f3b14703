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
// magnitudes above 100000. [any thread]
void printfArgs(const char* format, VarArgs args);

template <typename... Args>
inline void printf(const char* format, const Args&... args)
{
    printfArgs(format, makeFormatArgs(args...));
}

// Builds "<desktop>/<product>.log", reports it on standard error as "log path:'…'", stores
// it in `path` (at most pathCapacity-1 characters) and opens it for writing (create or
// truncate) or for reading. Returns the open file or null.
std::FILE* openLogFile(const char* desktopFolder, char* path, std::size_t pathCapacity, bool forWriting);

// Logs the current call stack, one line per frame (at most 128 frames), so that the caller
// of a bad request can be found in the log.
void logCallStack();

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
