/*
 * Converts WAV bytes to per-channel float arrays and writes float WAV files. parseWav walks the
 * RIFF chunks after the 12-byte header, keeping the format fields and the location of the sample
 * data, then checks the format and decodes each interleaved sample to a float near -1 to 1.
 * readWav loads a whole file within a size cap and passes it to parseWav. writeWav builds the
 * complete file in memory, writes it to a hidden temporary file beside the target, and renames it
 * over the target. The small helpers read and append little-endian values independent of the
 * host's byte order.
 */
#include "tools/vst3host/Wav.h"

#include <unistd.h>

#include <cstring>
#include <fstream>
#include <limits>

namespace gs::vst3host {

namespace {

constexpr std::uint16_t kFormatPcm = 1;
constexpr std::uint16_t kFormatFloat = 3;
constexpr std::uint16_t kFormatExtensible = 0xFFFE;
constexpr std::uint16_t kMaxChannels = 16;
// Files above 2 GiB are refused before a buffer of their size is allocated.
constexpr std::uintmax_t kMaxFileBytes = 1ull << 31;

std::uint32_t le32(const char* p)
{
    // Reading through unsigned char keeps bytes above 0x7F from sign-extending before they are
    // shifted.
    const auto* b = reinterpret_cast<const unsigned char*>(p);
    return static_cast<std::uint32_t>(b[0]) | static_cast<std::uint32_t>(b[1]) << 8 |
           static_cast<std::uint32_t>(b[2]) << 16 | static_cast<std::uint32_t>(b[3]) << 24;
}

std::uint16_t le16(const char* p)
{
    const auto* b = reinterpret_cast<const unsigned char*>(p);
    return static_cast<std::uint16_t>(b[0] | b[1] << 8);
}

WavResult refuse(std::string reason)
{
    WavResult result;
    result.error = std::move(reason);
    return result;
}

void put32(std::vector<char>& out, std::uint32_t value)
{
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

void put16(std::vector<char>& out, std::uint16_t value)
{
    out.push_back(static_cast<char>(value & 0xFF));
    out.push_back(static_cast<char>(value >> 8));
}

}  // namespace

WavResult parseWav(const std::vector<char>& bytes)
{
    if (bytes.size() < 12 || std::memcmp(bytes.data(), "RIFF", 4) != 0 ||
        std::memcmp(bytes.data() + 8, "WAVE", 4) != 0) {
        return refuse("not a RIFF WAVE file");
    }
    bool hasFormat = false;
    std::uint16_t format = 0;
    std::uint16_t channels = 0;
    std::uint32_t rate = 0;
    std::uint16_t bits = 0;
    const char* data = nullptr;
    std::size_t dataBytes = 0;
    std::size_t position = 12;
    while (position + 8 <= bytes.size()) {
        const char* chunk = bytes.data() + position;
        const std::size_t size = le32(chunk + 4);
        // The loop condition guarantees position plus 8 fits, so this subtraction cannot wrap; a
        // size claiming more than what follows the header is refused.
        if (size > bytes.size() - position - 8) return refuse("a chunk runs past the end of the file");
        const char* body = chunk + 8;
        if (std::memcmp(chunk, "fmt ", 4) == 0) {
            if (size < 16) return refuse("format chunk too short");
            hasFormat = true;
            format = le16(body);
            channels = le16(body + 2);
            rate = le32(body + 4);
            // A second format or data chunk replaces what an earlier one set, so the last of each
            // wins.
            bits = le16(body + 14);
            if (format == kFormatExtensible) {
                if (size < 40) return refuse("extensible format chunk too short");
                // In the extensible layout the real format code is the first two bytes of the
                // subformat field, 24 bytes into the body.
                format = le16(body + 24);
            }
        } else if (std::memcmp(chunk, "data", 4) == 0) {
            data = body;
            dataBytes = size;
        }
        // Chunks are padded to even length: a 3-byte chunk advances position by 8 + 3 + 1 = 12.
        position += 8 + size + (size & 1);
    }
    if (!hasFormat) return refuse("no format chunk");
    if (data == nullptr) return refuse("no data chunk");
    if (channels == 0 || channels > kMaxChannels) return refuse("unsupported channel count");
    if (rate < 1000 || rate > 768000) return refuse("unsupported sample rate");
    const bool integer = format == kFormatPcm && (bits == 16 || bits == 24 || bits == 32);
    const bool floating = format == kFormatFloat && bits == 32;
    if (!integer && !floating) return refuse("unsupported sample format");

    const std::size_t sampleBytes = bits / 8;
    // A trailing partial frame is ignored: 1000 data bytes of 24-bit stereo give 6 bytes per
    // frame, so 166 frames, and the last 4 bytes are dropped.
    const std::size_t frames = dataBytes / (sampleBytes * channels);
    WavResult result;
    result.audio.sampleRate = static_cast<std::int32_t>(rate);
    result.audio.channels.assign(channels, std::vector<float>(frames));
    for (std::size_t f = 0; f < frames; ++f) {
        for (std::size_t c = 0; c < channels; ++c) {
            const char* p = data + (f * channels + c) * sampleBytes;
            float value = 0.0f;
            if (floating) {
                const std::uint32_t word = le32(p);
                // The bits are copied rather than converted, so the stored float comes through
                // exactly.
                std::memcpy(&value, &word, sizeof value);
            } else if (bits == 16) {
                value = static_cast<float>(static_cast<std::int16_t>(le16(p))) / 32768.0f;
            } else if (bits == 24) {
                const auto* b = reinterpret_cast<const unsigned char*>(p);
                const std::uint32_t bits24 = static_cast<std::uint32_t>(b[0]) << 8 |
                                             static_cast<std::uint32_t>(b[1]) << 16 |
                                             static_cast<std::uint32_t>(b[2]) << 24;
                // The 24 bits sit in the top of the word so the arithmetic shift sign-extends
                // them: bytes 00 00 80 become -8388608, giving -1.0; bytes FF FF 7F give 8388607,
                // just under 1.0.
                const std::int32_t word = static_cast<std::int32_t>(bits24) >> 8;
                value = static_cast<float>(word) / 8388608.0f;
            } else {
                // Dividing by 2^31 maps the most negative integer to exactly -1.0.
                value = static_cast<float>(static_cast<std::int32_t>(le32(p))) / 2147483648.0f;
            }
            result.audio.channels[c][f] = value;
        }
    }
    result.ok = true;
    return result;
}

WavResult readWav(const std::filesystem::path& path)
{
    std::error_code error;
    const std::uintmax_t size = std::filesystem::file_size(path, error);
    if (error) return refuse("cannot read " + path.string() + ": " + error.message());
    if (size > kMaxFileBytes) return refuse("file too large");
    std::ifstream in(path, std::ios::binary);
    std::vector<char> bytes(static_cast<std::size_t>(size));
    // A short read fails the stream, so a file that shrinks after file_size is refused rather than
    // parsed with zeros.
    if (!in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()))) {
        return refuse("cannot read " + path.string());
    }
    return parseWav(bytes);
}

std::string writeWav(const std::filesystem::path& path, const Audio& audio)
{
    const auto channels = static_cast<std::uint16_t>(audio.channels.size());
    // Every sample is written as a 4-byte float, whatever format the audio was read from.
    const std::size_t dataBytes = audio.frames() * channels * 4;
    if (channels == 0 || channels > kMaxChannels) return "no channels to write";
    // The 64-byte margin keeps the RIFF size, 36 plus the data size, within its 32-bit field.
    if (dataBytes > std::numeric_limits<std::uint32_t>::max() - 64) return "too much audio for a WAV file";

    std::vector<char> out;
    out.reserve(44 + dataBytes);
    out.insert(out.end(), {'R', 'I', 'F', 'F'});
    // The RIFF size counts everything after its own field: the WAVE tag, the 24-byte format chunk
    // and the data chunk's 8-byte header plus samples.
    put32(out, static_cast<std::uint32_t>(36 + dataBytes));
    out.insert(out.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
    put32(out, 16);
    put16(out, kFormatFloat);
    put16(out, channels);
    put32(out, static_cast<std::uint32_t>(audio.sampleRate));
    // Byte rate and block align follow from 4-byte samples: stereo at 48000 gives 384000 bytes per
    // second and 8 bytes per frame.
    put32(out, static_cast<std::uint32_t>(audio.sampleRate) * channels * 4);
    put16(out, static_cast<std::uint16_t>(channels * 4));
    put16(out, 32);
    out.insert(out.end(), {'d', 'a', 't', 'a'});
    put32(out, static_cast<std::uint32_t>(dataBytes));
    for (std::size_t f = 0; f < audio.frames(); ++f) {
        for (const std::vector<float>& channel : audio.channels) {
            std::uint32_t word = 0;
            // Samples are interleaved frame by frame; channels are assumed equal in length, as
            // Audio states, since only frames() of the first is checked.
            std::memcpy(&word, &channel[f], sizeof word);
            put32(out, word);
        }
    }

    const std::filesystem::path folder = path.has_parent_path() ? path.parent_path() : std::filesystem::path(".");
    // Appended piece by piece: one chain of string additions here trips a false overlap
    // warning in the optimiser.
    std::string hidden = ".";
    hidden += path.filename().string();
    hidden += ".tmp";
    // The temporary file sits in the target's folder so the rename stays on one file system; the
    // leading dot hides it, and the process id keeps two processes writing the same target from
    // sharing a temporary.
    hidden += std::to_string(static_cast<long>(getpid()));
    const std::filesystem::path temporary = folder / hidden;
    {
        std::ofstream file(temporary, std::ios::binary | std::ios::trunc);
        if (!file.write(out.data(), static_cast<std::streamsize>(out.size())) || !file.flush()) {
            std::error_code ignored;
            // A failed write removes the partial temporary, leaving any existing file at path
            // untouched.
            std::filesystem::remove(temporary, ignored);
            return "cannot write " + temporary.string();
        }
    }
    std::error_code error;
    // On POSIX systems a rename within one file system replaces the target in one step, so readers
    // see either the old file or the complete new one.
    std::filesystem::rename(temporary, path, error);
    if (error) {
        std::error_code ignored;
        std::filesystem::remove(temporary, ignored);
        return "cannot replace " + path.string() + ": " + error.message();
    }
    return {};
}

}  // namespace gs::vst3host
