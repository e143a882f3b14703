#pragma once
// A state handler for tests of the engine's state entries: it answers a fixed blob and
// records what the engine hands to its reader, instead of writing and reading parameters.

#include "GlimmersetFrame/GS_AudioManager.h"
#include "GlimmersetFrame/GS_ParaMan.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace gs::test {

class StateRecorder : public GS_ParaMan {
public:
    explicit StateRecorder(GS_AudioMan* engine) : GS_ParaMan(engine, 0, 0, 0) {}

    // One call of the reader: the text it got (up to the length, plus whether the byte at the
    // length was the terminator), the length and the level.
    struct Read {
        std::string text;
        std::int32_t length;
        std::int32_t level;
        bool terminated;
        const char* address;
        bool operator==(const Read& other) const
        {
            return text == other.text && length == other.length && level == other.level &&
                   terminated == other.terminated;
        }
    };

    char* getStateInfo(std::int32_t* size, std::int32_t flag, const char* header) override
    {
        requests.push_back(std::to_string(flag) + (header == nullptr ? " no header" : std::string(" ") + header));
        if (size != nullptr) *size = static_cast<std::int32_t>(blob.size());
        return blob.data();
    }
    void setStateInfo(const char* text, std::int32_t length, std::int32_t level) override
    {
        reads.push_back({std::string(text, static_cast<std::size_t>(length)), length, level, text[length] == '\0', text});
        if (duringRead) duringRead();
    }

    std::string blob = "#GS=1\nRange=1.5\n";
    std::vector<std::string> requests;  // getStateInfo: flag and header
    std::vector<Read> reads;
    std::function<void()> duringRead;
};

}  // namespace gs::test
