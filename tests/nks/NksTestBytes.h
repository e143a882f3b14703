#pragma once
// Byte strings and chunk helpers for the NKS tests. Byte strings are written the way the format
// notes write them: hex bytes and quoted ASCII, e.g. bytes("84 a4 \"name\" a4 \"Init\"").

#include "nks/MsgPackChunk.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>

namespace gs::test {

inline std::string bytes(std::string_view notation)
{
    std::string out;
    for (std::size_t i = 0; i < notation.size();) {
        const char c = notation[i];
        if (c == ' ' || c == '\n') {
            ++i;
        } else if (c == '"') {
            const std::size_t end = notation.find('"', i + 1);
            if (end == std::string_view::npos) throw std::invalid_argument("unterminated quote");
            out.append(notation.substr(i + 1, end - i - 1));
            i = end + 1;
        } else {
            if (i + 1 >= notation.size()) throw std::invalid_argument("odd hex digit");
            out.push_back(static_cast<char>(std::stoi(std::string(notation.substr(i, 2)), nullptr, 16)));
            i += 2;
        }
    }
    return out;
}

// "84 a4 6e ..." for failure messages.
inline std::string hex(std::string_view data)
{
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (unsigned char c : data) {
        if (!out.empty()) out.push_back(' ');
        out.push_back(digits[c >> 4]);
        out.push_back(digits[c & 15]);
    }
    return out;
}

// Reads the whole byte string into the chunk (which validates it).
inline void readBytes(MsgPackChunk& chunk, const std::string& data)
{
    std::stringstream stream(data);
    chunk.read(stream, data.size());
}

// The chunk's written payload; checks that write counts exactly the bytes it appended.
inline std::string writeToString(MsgPackChunk& chunk)
{
    std::stringstream stream;
    const std::uint64_t count = chunk.write(stream);
    EXPECT_EQ(count, stream.str().size());
    return stream.str();
}

}  // namespace gs::test
