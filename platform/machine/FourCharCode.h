#pragma once
// Four-character codes as the hosts and the editor spell them ('aumf', 'nlQV', 'undo'): one
// 32-bit number, the first character in the most significant byte.
//
// Constant; any thread.

#include <cstdint>

namespace gs::plat {

constexpr std::uint32_t fourCharCode(const char (&code)[5]) noexcept
{
    return (static_cast<std::uint32_t>(static_cast<unsigned char>(code[0])) << 24) |
           (static_cast<std::uint32_t>(static_cast<unsigned char>(code[1])) << 16) |
           (static_cast<std::uint32_t>(static_cast<unsigned char>(code[2])) << 8) |
           static_cast<std::uint32_t>(static_cast<unsigned char>(code[3]));
}

}  // namespace gs::plat
