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

// Writes `width` × `height` pixels of 4 bytes (red, green, blue, alpha; rows top to bottom,
// no gap) to `path` as an 8-bit RGBA PNG. With `premultiplied` the colour channels are
// divided by alpha first. False (and nothing left at `path` beyond what libpng wrote) on a
// bad size, a null buffer or a write failure; `error` then says why.
bool encodePNG(const std::string& path, int width, int height, const std::uint8_t* rgba, bool premultiplied,
               std::string* error = nullptr);

}  // namespace gs::plat::imageio
