#pragma once
// Small fixed-layout types shared by records, files and the name tables.
//
// THREADS: any; plain values.

#include <cstddef>

// A 32-byte name field: at most 31 characters and a terminator. A longer source is cut
// after 31 characters. Bytes after the terminator are left as they are.
struct FixedString32 {
    char text[32];

    constexpr FixedString32() : text{} {}
    constexpr FixedString32(const char* source) : text{}  // NOLINT: names convert implicitly
    {
        if (source == nullptr) return;
        std::size_t i = 0;
        for (; i < 31 && source[i] != '\0'; ++i) text[i] = source[i];
        text[i] = '\0';
    }

    constexpr const char* c_str() const { return text; }
    constexpr bool empty() const { return text[0] == '\0'; }
};
static_assert(sizeof(FixedString32) == 32);
