#pragma once
// PNG files: reading the editor's skin images into RGBA pixels, and writing RGBA pixels
// (tests dump their buffers, tools write snapshots).
//
// PNG files are outside input: a skin folder can hold anything. The decoder checks the size
// the file declares against the limits before it allocates, and refuses a file that is not a
// PNG, is truncated or fails a checksum, with one line on standard error that names the file
// and the reason.
//
// THREADS: any thread; no shared state.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace gs::plat::imageio {

// What a decoded image may cost: pixels per side and bytes of decoded RGBA.
struct DecodeLimits {
    int maxSide = 16384;
    std::uint64_t maxBytes = std::uint64_t{256} << 20;
};

// Decoded pixels: 4 bytes each (red, green, blue, alpha), straight alpha, rows of exactly
// width × 4 bytes from top to bottom. Palette, grey, 16-bit and transparency-chunk images
// all arrive in this one form.
struct DecodedImage {
    int width = 0;
    int height = 0;
    std::unique_ptr<std::uint8_t[]> rgba;
};

// Decodes the PNG file at `path`; nothing (and the line on standard error) when it cannot be
// read, is not a valid PNG, or exceeds `limits`.
std::optional<DecodedImage> decodePNG(const std::string& path, const DecodeLimits& limits = {});

// A PNG file decoded a few rows at a time, so that a large picture can be spread over short
// steps of a thread that has other work. `open` reads the header and judges the declared size
// before any pixel is decoded; `readRows` then writes rows of the DecodedImage form into a
// buffer the caller owns (height rows of width × 4 bytes). An interlaced file takes several
// passes over the rows; the picture is complete only when `readRows` answers done.
// Failures never print: the reason is handed back for the caller's one log line.
//
// THREADS: one thread at a time per reader.
class PngRowReader {
public:
    enum class Progress { more, done, failed };

    PngRowReader();
    ~PngRowReader();
    PngRowReader(const PngRowReader&) = delete;
    PngRowReader& operator=(const PngRowReader&) = delete;

    // False, with the reason, when the file cannot be read, is not a PNG or exceeds `limits`.
    bool open(const std::string& path, const DecodeLimits& limits, std::string* reason);
    int width() const { return width_; }
    int height() const { return height_; }
    // The ICC profile a colour picture embeds (its iCCP chunk, as libpng accepted it); empty
    // for none. The rows of such a picture keep the values the file stores, in that profile,
    // where every other picture arrives in the sRGB encoding.
    const std::vector<std::uint8_t>& iccProfile() const { return iccProfile_; }
    // Rows into `rgba` until the picture is complete or `goOn` (asked after each row) answers
    // false; failed, with the reason, on a truncated or corrupt file.
    template <typename GoOn>
    Progress readRows(std::uint8_t* rgba, GoOn&& goOn, std::string* reason)
    {
        for (;;) {
            const Progress step = readRow(rgba, reason);
            if (step != Progress::more || !goOn()) return step;
        }
    }

private:
    Progress readRow(std::uint8_t* rgba, std::string* reason);

    struct State;
    std::unique_ptr<State> state_;
    int width_ = 0;
    int height_ = 0;
    std::vector<std::uint8_t> iccProfile_;
    bool complete_ = false;
};

// Writes `width` × `height` pixels of 4 bytes (red, green, blue, alpha; rows top to bottom,
// no gap) to `path` as an 8-bit RGBA PNG. With `premultiplied` the colour channels are
// divided by alpha first. False (and nothing left at `path` beyond what libpng wrote) on a
// bad size, a null buffer or a write failure; `error` then says why.
bool encodePNG(const std::string& path, int width, int height, const std::uint8_t* rgba, bool premultiplied,
               std::string* error = nullptr);

}  // namespace gs::plat::imageio
