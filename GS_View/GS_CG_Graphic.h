#pragma once
// GS_CG_Graphic: the image graphic of a PNG file of the skin. The file is decoded once per
// process while any graphic of it lives (a process-wide cache keyed by the file's path),
// passed once through the graphic's tonal adjustments and the editor's graphics gamma, and
// held as a native image that the native drawing context draws.
//
// PNG files are outside input: a file that cannot be read or is not a PNG is refused with a
// log line, and the refusal is remembered until the file changes (its size or its time), so
// that later uses never decode it again; the graphic then draws nothing. A picture may have at
// most kMaxPictureSide pixels per side and kMaxPictureBytes decoded, and the decoded pictures
// of the process together at most kMaxProcessPictureBytes; a picture beyond them is refused
// with one log line in the same way (the process-wide one is tried again once pictures go).
//
// A picture is decoded in steps of rows: one slice of the editor's thread (kDecodeSlice)
// decodes what it can and the picture is loaded when its last row is in; the slices are
// renewed once a frame interval has passed, so no tick of the editor spends much longer
// decoding, however large the picture. Until then the graphic draws nothing; the controls
// showing it redraw when it arrives.
//
// THREADS: loading runs under the process-wide lock (the image loader thread may load too);
// everything else on the editor's thread.

#include "GS_View/GS_Graphic.h"
#include "GlimmersetFrame/GS_LogOnce.h"

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

namespace gs::plat::graphics {
class Image;
class ColourSpace;
}  // namespace gs::plat::graphics

class GS_CG_Graphic : public GS_PngGraphic {
public:
    // A graphic of the file at `path`, named after the file name (without its extension when
    // the name has fewer than 31 characters, else its first 30 characters).
    GS_CG_Graphic(GS_ViewMan* viewMan, std::int32_t id, const std::string& path);
    ~GS_CG_Graphic() override;

    // The gamma `applyAdjustments` gets for a graphics gamma option index.
    static float gammaForOption(std::int32_t index);
    // The number of live graphics of this kind.
    static std::int32_t liveCount();
    // How many files have been decoded in this process, and how many decodes have begun (a
    // file refused at its header, or remembered as failing, begins none).
    static std::int32_t decodeCount();
    static std::int32_t decodeStarts();
    static constexpr int kMaxPictureSide = 4096;
    static constexpr std::uint64_t kMaxPictureBytes = std::uint64_t{64} << 20;
    static constexpr std::uint64_t kMaxProcessPictureBytes = std::uint64_t{256} << 20;
    static constexpr std::chrono::milliseconds kDecodeSlice{12};
    static constexpr std::chrono::milliseconds kDecodeSliceRenewal{33};
    // Sets the slice's length (kDecodeSlice unless set). A test that counts pictures per call
    // lifts it, so a busy machine cannot leave a tiny picture half decoded.
    static void setDecodeSlice(std::chrono::milliseconds length);
    // The bytes of the decoded pictures alive in the process, and the pictures being decoded.
    static std::uint64_t decodedBytes();
    static std::int32_t decodesInProgress();

    void addUser() override;
    float getWidth() override;
    float getHeight() override;
    bool unloadImages(bool withSiblings) override;
    bool releaseImages(bool withSiblings) override;
    void draw(GS_Context* context, const GS_Rect& rect, std::int32_t a, std::int32_t b, float value, float angle,
              float alpha) override;
    void drawSimple(GS_Context* context, const GS_Rect& rect, float value) override;
    bool isLoaded() override;
    bool ensureLoaded() override;
    void loadIfNeeded() override;

    const gs::plat::graphics::Image* getCGImage();
    // True when loading failed.
    bool loadImagePNG_withURL(const std::string& path);
    bool hasFailed() const { return loadFailed; }

private:
    // `action` on each child and, with `withSiblings`, each following sibling; true when any
    // answered true.
    template <typename Action>
    bool forRelatives(bool withSiblings, Action&& action);

    // A decode in steps (the file's reader, the pixel block, the row reached).
    struct PendingDecode;
    // Starts the decode of `path`; false (logged once) when it is refused.
    bool startDecode(const std::string& path);
    // One slice of the decode; true while it goes on or when it ended well.
    bool continueDecode(const std::string& path);

    std::unique_ptr<PendingDecode> pending;
    std::shared_ptr<const gs::plat::graphics::Image> image;
    std::string url;
    std::shared_ptr<const gs::plat::graphics::ColourSpace> colourSpace;
    bool loadFailed = false;
    GS_LogOnce loadFailure;  // a picture that keeps failing is logged once
    std::uint32_t colourSpaceGeneration = 0;
};
