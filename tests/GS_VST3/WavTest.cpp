// The test host's WAV files: what it reads, what it refuses, and writes that replace a file
// only when complete.

#include "tests/support/GS_TestSupport.h"
#include "tools/vst3host/Wav.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using namespace gs::vst3host;

// Appends the low `bytes` bytes of value, least significant first, as RIFF stores them; put(out,
// 0x1234, 2) appends 0x34 then 0x12, and any higher bytes are dropped.
void put(std::vector<char>& out, std::uint32_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

// Lays out a 44-byte header with the "data" tag at offset 36 and its size at offset 40, then the
// samples. Every size field agrees with the rest unless a test edits the bytes afterwards.
std::vector<char> wav(std::uint16_t format, std::uint16_t channels, std::uint16_t bits, const std::vector<char>& data,
                      std::uint32_t rate = 48000)
{
    std::vector<char> out{'R', 'I', 'F', 'F'};
    // The RIFF size counts every byte after its own field: 4 for "WAVE", 24 for the format chunk
    // and 8 for the data chunk header, hence 36 plus the samples.
    put(out, static_cast<std::uint32_t>(36 + data.size()), 4);
    out.insert(out.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
    put(out, 16, 4);
    put(out, format, 2);
    put(out, channels, 2);
    put(out, rate, 4);
    // Byte rate and block align follow from the other fields; for 48000 Hz, one channel and 16
    // bits they are 96000 and 2.
    put(out, rate * channels * bits / 8, 4);
    put(out, static_cast<std::uint32_t>(channels * bits / 8), 2);
    put(out, bits, 2);
    out.insert(out.end(), {'d', 'a', 't', 'a'});
    put(out, static_cast<std::uint32_t>(data.size()), 4);
    out.insert(out.end(), data.begin(), data.end());
    return out;
}

// Guards the sample formats read and the value each gives.
TEST(Vst3HostWav, ReadsIntegerAndFloatSamples)
{
    struct Case {
        const char* name;
        std::vector<char> file;
        float expected;
    };
    // The float's bit pattern is copied into an integer so that put writes its IEEE bytes
    // little-endian, as a format-3 file holds them.
    std::vector<char> float32;
    const float half = -0.5f;
    std::uint32_t word = 0;
    std::memcpy(&word, &half, 4);
    put(float32, word, 4);
    // The integer cases pin division by full scale, 2^(bits-1): 0x4000 gives 16384/32768 = 0.5,
    // 0xC00000 as signed 24-bit gives -4194304/8388608 = -0.5, and 0x40000000 gives
    // 0x40000000/2^31 = 0.5.
    const Case cases[] = {
        {"16-bit", wav(1, 1, 16, {'\x00', '\x40'}), 0.5f},
        {"24-bit negative", wav(1, 1, 24, {'\x00', '\x00', '\xC0'}), -0.5f},
        {"32-bit", wav(1, 1, 32, {'\x00', '\x00', '\x00', '\x40'}), 0.5f},
        {"float", wav(3, 1, 32, float32), -0.5f},
    };
    for (const Case& c : cases) {
        const WavResult result = parseWav(c.file);
        ASSERT_TRUE(result.ok) << c.name << ": " << result.error;
        ASSERT_EQ(result.audio.frames(), 1u) << c.name;
        EXPECT_FLOAT_EQ(result.audio.channels[0][0], c.expected) << c.name;
        EXPECT_EQ(result.audio.sampleRate, 48000) << c.name;
    }
}

// Guards the refusals: every size is checked against the file before it is used.
TEST(Vst3HostWav, RefusesMalformedFiles)
{
    std::vector<char> pastEnd = wav(1, 1, 16, {'\0', '\0'});
    // Byte 40 is the low byte of the data size, so the chunk now claims 127 bytes where only 2
    // follow.
    pastEnd[40] = '\x7F';  // the data chunk claims more than the file holds
    // The format chunk declares 4 bytes and those 4 bytes are present, so it passes the
    // end-of-file check and fails only the length check for a format chunk.
    std::vector<char> shortFormat{'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E', 'f', 'm', 't', ' ', 4, 0, 0, 0,
                                  1,   0,   1,   0};
    std::vector<char> noData = wav(1, 1, 16, {});
    noData.resize(36);  // header and format chunk only
    struct Case {
        const char* name;
        std::vector<char> file;
        const char* error;
    };
    // Each case holds a single fault: the 17-channel file carries one whole frame (34 bytes) and
    // the 64-bit one a full 8-byte sample, so only the channel count or the sample format can be
    // refused.
    const Case cases[] = {
        {"empty", {}, "not a RIFF WAVE file"},
        {"not RIFF", std::vector<char>(64, 'x'), "not a RIFF WAVE file"},
        {"chunk past the end", pastEnd, "a chunk runs past the end of the file"},
        {"short format chunk", shortFormat, "format chunk too short"},
        {"8-bit", wav(1, 1, 8, {'\0'}), "unsupported sample format"},
        {"64-bit float", wav(3, 1, 64, std::vector<char>(8, '\0')), "unsupported sample format"},
        {"no channels", wav(1, 0, 16, {}), "unsupported channel count"},
        {"too many channels", wav(1, 17, 16, std::vector<char>(34, '\0')), "unsupported channel count"},
        {"no data chunk", noData, "no data chunk"},
        {"zero rate", wav(1, 1, 16, {'\0', '\0'}, 0), "unsupported sample rate"},
    };
    // Errors are compared as exact text, so rewording a message in the parser breaks this test.
    for (const Case& c : cases) {
        const WavResult result = parseWav(c.file);
        EXPECT_FALSE(result.ok) << c.name;
        EXPECT_EQ(result.error, c.error) << c.name;
    }
}

TEST(Vst3HostWav, WritesThroughATemporaryFile)
{
    const std::filesystem::path folder = gs::test::makeTempDir("wav");
    Audio audio;
    audio.sampleRate = 44100;
    audio.channels = {{0.25f, -1.0f, 0.0f}, {0.5f, 0.75f, -0.125f}};
    const std::filesystem::path path = folder / "out.wav";
    // A stale file already holds the target name, so the write must replace an existing file
    // rather than create a new one.
    gs::test::writeFile(path, "old");
    ASSERT_EQ(writeWav(path, audio), "");
    const WavResult read = readWav(path);
    ASSERT_TRUE(read.ok) << read.error;
    EXPECT_EQ(read.audio.sampleRate, 44100);
    // The channels are compared exactly, so writing and reading back must reproduce these sample
    // values without rounding.
    EXPECT_EQ(read.audio.channels, audio.channels);

    // A target that is a folder is not replaced, and no temporary file stays behind.
    std::filesystem::create_directory(folder / "taken.wav");
    EXPECT_NE(writeWav(folder / "taken.wav", audio), "");
    EXPECT_TRUE(std::filesystem::is_directory(folder / "taken.wav"));
    int files = 0;
    // Only out.wav should be a regular file here; a temporary left behind by the failed write
    // would raise the count to 2.
    for (const auto& entry : std::filesystem::directory_iterator(folder)) files += entry.is_regular_file() ? 1 : 0;
    EXPECT_EQ(files, 1);
    EXPECT_FALSE(readWav(folder / "missing.wav").ok);
}

}  // namespace
