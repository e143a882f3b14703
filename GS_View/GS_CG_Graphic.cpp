#include "GS_View/GS_CG_Graphic.h"

#include "GS_View/GS_CG_Context.h"
#include "GS_View/GS_ViewMan.h"
#include "GlimmersetFrame/GS_MacUtils.h"
#include "GlimmersetFrame/GS_MemoryRecord.h"
#include "GlimmersetFrame/GS_STD.h"
#include "platform/graphics/ColourSpace.h"
#include "platform/graphics/Image.h"
#include "platform/graphics/ImageIO.h"

#include <cstring>
#include <filesystem>
#include <map>

namespace pg = gs::plat::graphics;

namespace {

// A picture's pixel block is tagged with the picture's own file, so that a block left at exit
// names the picture; its release is tagged with this file.
constexpr int kLinePicturePixels = 0;
constexpr const char* kGraphicSource = "GS_View/GS_CG_Graphic";
constexpr int kLinePicturePixelsRelease = 1;

// The decoded images of the process by file path; lives while any graphic does.
std::map<std::string, std::shared_ptr<const pg::Image>>* imageCache = nullptr;
std::int32_t liveGraphics = 0;
std::int32_t decodes = 0;
std::int32_t colourSpaceLogCountdown = 0;

struct LockGuard {
    std::function<void()> unlock = GS_MacUtils::UnfairLock::lock_guarded();
    ~LockGuard() { unlock(); }
};

bool isAscii(const std::string& text)
{
    for (unsigned char c : text)
        if (c >= 0x80) return false;
    return true;
}

}  // namespace

template <typename Action>
bool GS_CG_Graphic::forRelatives(bool withSiblings, Action&& action)
{
    bool any = false;
    for (GS_Tree* child = firstChild; child != nullptr; child = child->nextSibling)
        if (auto* g = dynamic_cast<GS_Graphic*>(child)) any |= action(g);
    if (withSiblings)
        for (GS_Tree* next = nextSibling; next != nullptr; next = next->nextSibling)
            if (auto* g = dynamic_cast<GS_Graphic*>(next)) any |= action(g);
    return any;
}

GS_CG_Graphic::GS_CG_Graphic(GS_ViewMan* owner, std::int32_t graphicId, const std::string& path)
    : GS_PngGraphic(owner, graphicId), url(path)
{
    kind = 1;
    imageKind = 1;
    imageHeight = 1;
    setName("not");
    {
        LockGuard lock;
        ++liveGraphics;
    }
    std::string file = std::filesystem::path(path).filename().string();
    if (file.empty() || !isAscii(file)) return;
    if (file.size() > 63) file.resize(63);
    setFilePath(file.c_str());
    // Names of fewer than four characters keep their whole name rather than losing more
    // characters than they have.
    if (file.size() < 31)
        setName(file.size() >= 4 ? file.substr(0, file.size() - 4).c_str() : file.c_str());
    else
        setName(file.substr(0, 30).c_str());
}

GS_CG_Graphic::~GS_CG_Graphic()
{
    image.reset();
    LockGuard lock;
    if (--liveGraphics == 0) {
        delete imageCache;
        imageCache = nullptr;
    }
}

float GS_CG_Graphic::gammaForOption(std::int32_t index)
{
    static constexpr float table[] = {1.3f, 1.15f, 1.0f, 0.9f, 0.8f};
    return index >= 0 && index < 5 ? table[index] : 1.0f;
}

std::int32_t GS_CG_Graphic::liveCount() { return liveGraphics; }
std::int32_t GS_CG_Graphic::decodeCount() { return decodes; }

bool GS_CG_Graphic::loadImagePNG_withURL(const std::string& path)
{
    LockGuard lock;
    if (imageCache == nullptr) imageCache = new std::map<std::string, std::shared_ptr<const pg::Image>>;
    const std::uint32_t generation = viewMan != nullptr ? viewMan->getColourSpaceGeneration() : 0;
    bool failed = false;
    if (const auto cached = imageCache->find(path); cached != imageCache->end()) {
        if (colourSpaceGeneration != generation)
            GS_STD::printf("Pic %s has wrong ColourSpace (%d - %d)", filePath, static_cast<int>(colourSpaceGeneration),
                           static_cast<int>(generation));
        if (pg::currentColourSpace() != colourSpace)
            GS_STD::printf("Pic %s has been craeted using other ColourSpace", filePath);
        image = cached->second;
    } else {
        colourSpaceGeneration = generation;
        auto decoded = gs::plat::imageio::decodePNG(path);
        if (!decoded) {
            // Every use tries again (the image loader every 10 ms): the line is logged once
            // while the picture keeps failing, and the repeats are counted.
            const std::string file = std::filesystem::path(path).filename().string();
            if (!file.empty() && isAscii(file))
                loadFailure.log("Error! loading %s failed!", file.c_str());
            else
                loadFailure.log("Error! loading Image failed! debug GS_CG_Graphic::loadImagePNG_withURL");
            image.reset();
            failed = true;
        } else {
            loadFailure.end();
            ++decodes;
            colourSpace = pg::currentColourSpace();
            const float gamma = gammaForOption(viewMan != nullptr ? viewMan->getGraphicsGamma() : 2);
            if (colourSpaceLogCountdown-- <= 0) {
                GS_STD::printf("%s - ColorSpace %s", "PreRenderImage", colourSpace->name().value_or("unnamed").c_str());
                colourSpaceLogCountdown = 100;
            }
            const int w = decoded->width, h = decoded->height;
            const std::size_t count = static_cast<std::size_t>(w) * h;
            // The size comes from the file: a heap that cannot give it refuses this picture
            // rather than stopping the host.
            auto* bytes =
                static_cast<std::uint8_t*>(GS_MemoryRecord::tryAllocate(count * 4, filePath, kLinePicturePixels));
            if (bytes == nullptr) {
                GS_STD::printf("if (!data)");
                failed = true;
            } else {
                // The decoded pixels are straight; the picture is kept premultiplied.
                const std::uint8_t* in = decoded->rgba.get();
                for (std::size_t i = 0; i < count * 4; i += 4) {
                    const unsigned a = in[i + 3];
                    for (int c = 0; c < 3; ++c) bytes[i + c] = static_cast<std::uint8_t>((in[i + c] * a + 127) / 255);
                    bytes[i + 3] = static_cast<std::uint8_t>(a);
                }
                applyAdjustments(bytes, static_cast<std::int32_t>(count), gamma);
                const auto release = [bytes] {
                    GS_MemoryRecord::release(bytes, kGraphicSource, kLinePicturePixelsRelease);
                };
                image = pg::Image::wrap(
                    bytes, w, h, w * 4, transparency ? pg::Image::Alpha::premultipliedLast : pg::Image::Alpha::noneSkipLast,
                    false, release, colourSpace);
                if (image) (*imageCache)[path] = image;
            }
        }
    }
    if (image) {
        imageHeight = static_cast<float>(image->height());
        transparency = image->alpha() != pg::Image::Alpha::noneSkipLast;
        setWidth(static_cast<float>(image->width()));
        setHeight(static_cast<float>(image->height()));
    } else {
        transparency = false;
    }
    return failed;
}

void GS_CG_Graphic::addUser()
{
    GS_Graphic::addUser();
    if (viewMan != nullptr && viewMan->isEditorFlag4()) loadFailed = loadImagePNG_withURL(url);
}

float GS_CG_Graphic::getWidth()
{
    if (!image) loadFailed = loadImagePNG_withURL(url);
    return width;
}

float GS_CG_Graphic::getHeight()
{
    if (!image) loadFailed = loadImagePNG_withURL(url);
    return height;
}

bool GS_CG_Graphic::unloadImages(bool withSiblings)
{
    bool failed = false;
    if (image) {
        {
            LockGuard lock;
            if (imageCache != nullptr) imageCache->erase(url);
        }
        image.reset();
        failed = loadFailed = loadImagePNG_withURL(url);
        // The controls showing this graphic redraw with the new picture.
        sendToHost(kControlBit, 54, 0, this);
    }
    failed |= forRelatives(withSiblings, [](GS_Graphic* g) { return g->unloadImages(false); });
    return failed;
}

bool GS_CG_Graphic::releaseImages(bool withSiblings)
{
    {
        LockGuard lock;
        if (imageCache != nullptr) imageCache->erase(url);
    }
    image.reset();
    bool failed = false;
    failed |= forRelatives(withSiblings, [](GS_Graphic* g) { return g->releaseImages(false); });
    return failed;
}

void GS_CG_Graphic::draw(GS_Context* context, const GS_Rect& rect, std::int32_t, std::int32_t, float, float angle,
                         float alpha)
{
    if (!image) loadFailed = loadImagePNG_withURL(url);
    auto* cg = dynamic_cast<GS_CG_Context*>(context);
    if (!image || cg == nullptr) return;
    cg->drawCGImage(image.get(), rect, angle, alpha);
}

void GS_CG_Graphic::drawSimple(GS_Context* context, const GS_Rect& rect, float)
{
    if (!image) loadFailed = loadImagePNG_withURL(url);
    auto* cg = dynamic_cast<GS_CG_Context*>(context);
    if (!image || cg == nullptr) return;
    cg->drawCGImage(image.get(), rect);
}

bool GS_CG_Graphic::isLoaded() { return image != nullptr; }

bool GS_CG_Graphic::ensureLoaded()
{
    if (!loadFailed && image) return false;
    loadFailed = loadImagePNG_withURL(url);
    return loadFailed;
}

void GS_CG_Graphic::loadIfNeeded()
{
    if (!image && !url.empty()) loadFailed = loadImagePNG_withURL(url);
}

const pg::Image* GS_CG_Graphic::getCGImage()
{
    if (!image) loadFailed = loadImagePNG_withURL(url);
    return image.get();
}
