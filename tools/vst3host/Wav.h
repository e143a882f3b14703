#pragma once
// WAV files for the test host: reading 16-, 24- and 32-bit integer or 32-bit float PCM
// (plain or extensible format), writing 32-bit float. Files are outside input: every chunk
// size is checked against the file before it is used, and a file that cannot be read gives
// a reason instead of samples. [any thread]

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace gs::vst3host {

struct Audio {
    std::int32_t sampleRate = 48000;
    std::vector<std::vector<float>> channels;  // equal lengths

    std::size_t frames() const { return channels.empty() ? 0 : channels.front().size(); }
};

struct WavResult {
    bool ok = false;
    std::string error;  // why the file was refused
    Audio audio;
};

// The file at `path`.
WavResult readWav(const std::filesystem::path& path);
// Parses the bytes of a WAV file.
WavResult parseWav(const std::vector<char>& bytes);

// Writes `audio` as 32-bit float through a temporary file beside `path`, renamed into place
// when complete; an existing file is replaced only then. Answers an error text, empty on
// success.
std::string writeWav(const std::filesystem::path& path, const Audio& audio);

}  // namespace gs::vst3host
