#pragma once
// Text in the C library's printf notation ("%f" with six decimals, "%g", widths), for the
// few records and display texts that are defined by that notation. It is formatted by fmt,
// never by the C library, so the host's locale (a decimal comma) changes nothing.
//
// THREADS: any thread.

#include <fmt/printf.h>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <string>

namespace GS_STD {

// The whole text as a string.
template <typename... Args>
std::string cFormat(const char* format, const Args&... args)
{
    return fmt::sprintf(format, args...);
}

// Writes at most capacity - 1 characters and a terminator into `target`; returns the length
// written. A capacity of 0 writes nothing.
template <typename... Args>
std::size_t cFormat(char* target, std::size_t capacity, const char* format, const Args&... args)
{
    if (target == nullptr || capacity == 0) return 0;
    const std::string text = fmt::sprintf(format, args...);
    const std::size_t n = std::min(text.size(), capacity - 1);
    std::memcpy(target, text.data(), n);
    target[n] = '\0';
    return n;
}

}  // namespace GS_STD
