#pragma once
// A picture kept as horizontal runs of its visible pixels (fully transparent pixels are left
// out), for mostly transparent layers such as patch wires: a worker draws the layer into its
// own context and compresses it; painting copies the runs into the editor's context.
//
// THREADS: compress runs on the thread that owns the context; handing the runs to another
// thread is the caller's business. Nothing here locks.

#include <cstdint>
#include <memory>
#include <vector>

class GS_Context;
struct GS_Rect;

// One run: `length` premultiplied RGBA pixels starting at column x of a row.
class GS_ViewPixelRun {
public:
    static constexpr std::int32_t kMaxLength = 65535;

    // Copies `length` pixels (4 bytes each); a length of 0 is logged and keeps no pixels.
    GS_ViewPixelRun(std::int32_t x, std::uint32_t row, std::uint16_t length, const std::uint8_t* pixels);
    virtual ~GS_ViewPixelRun() = default;

    std::int32_t x;
    std::uint32_t row;
    std::unique_ptr<std::uint8_t[]> pixels;
    std::uint16_t length;
};

class GS_ViewCompressedImageData {
public:
    GS_ViewCompressedImageData() = default;
    virtual ~GS_ViewCompressedImageData();

    // Appends the runs of the context's current pixels (rows top to bottom, runs left to
    // right; a run never passes a row's end or 65535 pixels) and sets `compressed`. The
    // list is not emptied first.
    void compress(GS_Context* context);
    // Writes every run into a buffer of `width` × `height` pixels (rows of `rowLength`),
    // skipping positions outside it.
    void copyInto(std::uint8_t* target, std::int32_t width, std::int32_t height, std::int32_t rowLength) const;
    // Composites the runs into `target` at `r` (in the target's units) with the bytes that
    // copyInto a cleared context of width × height, then that context's drawContext(target,
    // r, 0) give, touching only the runs' pixels: for runs that do not overlap, as compress
    // makes them. Done only where that draw copies pixel for pixel (the target's buffer at
    // its own size, source-over) and such a context can be made; otherwise false, and
    // nothing is drawn.
    bool drawRunsStraight(GS_Context* target, const GS_Rect& r, std::int32_t width, std::int32_t height) const;
    // Deletes every run and clears `compressed`.
    void clear();

    std::vector<std::unique_ptr<GS_ViewPixelRun>> runs;
    bool compressed = false;
};
