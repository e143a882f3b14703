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
#include <vector>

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

// --- NKS files as they stand on disk ------------------------------------------------------------

// A little-endian 32-bit number.
inline std::string le32(std::uint32_t value)
{
    std::string out(4, '\0');
    for (int i = 0; i < 4; ++i) out[i] = static_cast<char>(value >> (8 * i));
    return out;
}

// One chunk: id, payload size, payload, a pad byte after an odd payload.
inline std::string chunk(const std::string& id, const std::string& payload)
{
    std::string out = id + le32(static_cast<std::uint32_t>(payload.size())) + payload;
    if (payload.size() % 2 != 0) out.push_back('\0');
    return out;
}

// A RIFF file of form type `form` holding `chunks`.
inline std::string riff(const std::string& form, const std::vector<std::string>& chunks)
{
    std::string body = form;
    for (const std::string& c : chunks) body += c;
    return "RIFF" + le32(static_cast<std::uint32_t>(body.size())) + body;
}

// A chunk payload: the version, then the content.
inline std::string versioned(const std::string& content, std::uint32_t version = 1) { return le32(version) + content; }

// The maps of a small valid file: NISI, NICA and PLID (the product's identifier).
inline const std::string kSoundInfoMap =
    bytes("84 a4 \"name\" a4 \"Init\" a6 \"vendor\" a1 \"V\" aa \"deviceType\" a2 \"FX\" a9 \"bankchain\" 91 a1 \"B\"");
inline const std::string kControllerMap = bytes("81 a3 \"ni8\" 91 91 82 a2 \"id\" 05 a4 \"name\" a3 \"Mix\"");
inline const std::string kPluginInfoMap = bytes("81 a9 \"VST.magic\" ce 51 76 52 62");

}  // namespace gs::test
