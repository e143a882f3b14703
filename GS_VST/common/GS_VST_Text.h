#pragma once
// Bounded text copies for the effect: into host buffers of a known size, and out of the
// fixed-size text fields of engine records, which need not hold a terminator.
// [any thread; nothing allocates except fieldText]

#include <cstddef>
#include <string>

// Copies at most capacity - 1 bytes of `text`, never reading past `textCapacity` bytes of it,
// and terminates; a null text writes the empty text.
void copyBounded(char* target, std::size_t capacity, const char* text, std::size_t textCapacity = ~std::size_t{0});

// The text of a fixed field of `size` bytes, up to its first zero byte.
std::string fieldText(const char* field, std::size_t size);
