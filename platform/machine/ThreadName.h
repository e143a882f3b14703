#pragma once
// Names the calling thread for debuggers and process listings. Linux keeps at most 15 bytes
// of a thread's name: a longer name is cut (on a UTF-8 character boundary) rather than
// refused.
//
// THREADS: names the calling thread only.

#include <string>
#include <string_view>

namespace gs::plat {

constexpr std::size_t kThreadNameBytes = 15;

// `name` cut to at most kThreadNameBytes bytes without splitting a UTF-8 character.
std::string cutThreadName(std::string_view name);
// Gives the calling thread `name`, cut as above.
void setCurrentThreadName(std::string_view name);

}  // namespace gs::plat
