#pragma once
// GS_CG_Graphic: the image graphic of a PNG file of the skin. The file is decoded once per
// process while any graphic of it lives (a process-wide cache keyed by the file's path),
// passed once through the graphic's tonal adjustments and the editor's graphics gamma, and
// held as a native image that the native drawing context draws.
//
// PNG files are outside input: a file that cannot be read, is not a PNG or is too large is
// refused with a log line; the graphic then draws nothing and tries again on the next use.
//
// THREADS: loading runs under the process-wide lock (the image loader thread may load too);
// everything else on the editor's thread.

#include "GS_View/GS_Graphic.h"
#include "GlimmersetFrame/GS_LogOnce.h"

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
    // How many files have been decoded in this process.
    static std::int32_t decodeCount();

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

    std::shared_ptr<const gs::plat::graphics::Image> image;
    std::string url;
    std::shared_ptr<const gs::plat::graphics::ColourSpace> colourSpace;
    bool loadFailed = false;
    GS_LogOnce loadFailure;  // a picture that keeps failing is logged once
    std::uint32_t colourSpaceGeneration = 0;
};
