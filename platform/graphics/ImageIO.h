#pragma once
// Writing RGBA pixels as PNG files (tests dump their buffers, tools write snapshots).
//
// THREADS: any thread; no shared state.

#include <cstdint>
#include <string>

namespace gs::plat::imageio {

// Writes `width` × `height` pixels of 4 bytes (red, green, blue, alpha; rows top to bottom,
// no gap) to `path` as an 8-bit RGBA PNG. With `premultiplied` the colour channels are
// divided by alpha first. False (and nothing left at `path` beyond what libpng wrote) on a
// bad size, a null buffer or a write failure; `error` then says why.
bool encodePNG(const std::string& path, int width, int height, const std::uint8_t* rgba, bool premultiplied,
               std::string* error = nullptr);

}  // namespace gs::plat::imageio
