#include "GS_View/GS_CG_Graphic.h"

#include "GS_View/GS_CG_Context.h"
#include "GS_View/GS_ViewMan.h"
#include "GlimmersetFrame/GS_CFormat.h"
#include "GlimmersetFrame/GS_MacUtils.h"
#include "GlimmersetFrame/GS_MemoryRecord.h"
#include "GlimmersetFrame/GS_STD.h"
#include "platform/graphics/ColourSpace.h"
#include "platform/graphics/Image.h"
#include "platform/graphics/ImageIO.h"

#include <atomic>
#include <cstring>
#include <filesystem>
#include <map>
#include <optional>
#include <utility>

namespace pg = gs::plat::graphics;

namespace GS_CG_Graphic_detail {

// A file as it was when it failed to decode: the same size and time mean the same bytes.
struct FileStamp {
    std::uintmax_t size = 0;
    std::filesystem::file_time_type time{};
    bool operator==(const FileStamp&) const = default;
};

}  // namespace GS_CG_Graphic_detail

namespace {

using GS_CG_Graphic_detail::FileStamp;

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

// At process exit, the graphics nobody released: a skin or a host that leaks its editor shows
// up here rather than as an unexplained picture cache.
struct ExitReport {
    ~ExitReport() { GS_STD::printf("imagesused after destruction of static memory: %d", liveGraphics); }
};
constinit ExitReport exitReport;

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

// The bytes of the decoded pictures alive in the process: counted when a pixel block is
// allocated, uncounted when it is released (the last image of a picture may go on any thread).
std::atomic<std::uint64_t> pictureBytes{0};
std::int32_t pendingDecodes = 0;
std::int32_t startedDecodes = 0;

// The slice of the editor's thread that decoding may use now; renewed a frame interval after
// it began. Real time, not a clock tests replace: it measures work done.
struct DecodeSlice {
    std::chrono::steady_clock::time_point start{};
    std::chrono::steady_clock::duration spent{};
};
DecodeSlice decodeSlice;
std::atomic<std::int64_t> decodeSliceMilliseconds{GS_CG_Graphic::kDecodeSlice.count()};

std::optional<FileStamp> stampOf(const std::string& path)
{
    std::error_code error;
    FileStamp stamp;
    stamp.size = std::filesystem::file_size(path, error);
    if (error) return std::nullopt;
    stamp.time = std::filesystem::last_write_time(path, error);
    if (error) return std::nullopt;
    return stamp;
}

// The files that failed to decode, by path, for the process; a skin has far fewer pictures
// than the bound, which only keeps a hostile folder from growing the table without end.
constexpr std::size_t kMaxRememberedFailures = 4096;
std::map<std::string, FileStamp>& failedFiles()
{
    static std::map<std::string, FileStamp> files;
    return files;
}

void rememberFailure(const std::string& path, const std::optional<FileStamp>& stamp)
{
    if (!stamp) return;
    auto& files = failedFiles();
    if (files.size() >= kMaxRememberedFailures) files.clear();
    files[path] = *stamp;
}

void releasePixels(std::uint8_t* bytes, std::size_t size)
{
    GS_MemoryRecord::release(bytes, kGraphicSource, kLinePicturePixelsRelease);
    pictureBytes.fetch_sub(size);
}

}  // namespace

struct GS_CG_Graphic::PendingDecode {
    enum class Stage { rows, convert, premultiply, adjust };
    gs::plat::imageio::PngRowReader reader;
    // Into the colour profile of the screen; none without one.
    std::unique_ptr<pg::PixelConversion> conversion;
    std::optional<GS_CG_Graphic_detail::FileStamp> stamp;
    std::uint8_t* bytes = nullptr;  // counted in pictureBytes until handed to the image
    std::size_t size = 0;
    Stage stage = Stage::rows;
    int row = 0;
    bool transparent = false;
    float gamma = 1;
    GS_PngGraphic::PixelAdjustment adjustment;

    PendingDecode() { ++pendingDecodes; }
    ~PendingDecode()
    {
        --pendingDecodes;
        if (bytes != nullptr) releasePixels(bytes, size);
    }
    PendingDecode(const PendingDecode&) = delete;
    PendingDecode& operator=(const PendingDecode&) = delete;
};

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
    pending.reset();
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

std::uint64_t GS_CG_Graphic::decodedBytes() { return pictureBytes.load(); }
std::int32_t GS_CG_Graphic::decodesInProgress() { return pendingDecodes; }
std::int32_t GS_CG_Graphic::decodeStarts() { return startedDecodes; }

bool GS_CG_Graphic::loadImagePNG_withURL(const std::string& path)
{
    bool failed = false;
    bool arrived = false;
    {
        LockGuard lock;
        if (imageCache == nullptr) imageCache = new std::map<std::string, std::shared_ptr<const pg::Image>>;
        const std::uint32_t generation = viewMan != nullptr ? viewMan->getColourSpaceGeneration() : 0;
        if (const auto cached = imageCache->find(path); cached != imageCache->end()) {
            pending.reset();
            if (colourSpaceGeneration != generation)
                GS_STD::printf("Pic %s has wrong ColourSpace (%d - %d)", filePath, static_cast<int>(colourSpaceGeneration),
                               static_cast<int>(generation));
            if (pg::currentColourSpace() != colourSpace)
                GS_STD::printf("Pic %s has been craeted using other ColourSpace", filePath);
            image = cached->second;
        } else {
            // A decode begun before the screen's colour space changed would arrive in the old
            // one, after the reload that the change asks for: it starts again in the new one.
            if (pending != nullptr && colourSpace != pg::currentColourSpace()) pending.reset();
            const bool underWay = pending != nullptr;
            if (!underWay) colourSpaceGeneration = generation;
            failed = !underWay && !startDecode(path);
            if (!failed) {
                failed = !continueDecode(path);
                arrived = underWay && image != nullptr;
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
    }
    // The controls that showed nothing of a picture decoded over several slices redraw with it.
    if (arrived) sendToHost(kControlBit, GS_Message::kGraphicChanged, 0, this);
    return failed;
}

bool GS_CG_Graphic::startDecode(const std::string& path)
{
    const std::string file = std::filesystem::path(path).filename().string();
    const bool nameable = !file.empty() && isAscii(file);
    // Logged once while the picture keeps failing; the repeats are counted.
    const auto refuse = [&](const std::string& why) {
        if (!why.empty()) {
            loadFailure.log("Error! picture %s refused: %s", nameable ? file.c_str() : "(unnamed)", why.c_str());
        } else if (nameable) {
            loadFailure.log("Error! loading %s failed!", file.c_str());
        } else {
            loadFailure.log("Error! loading Image failed! debug GS_CG_Graphic::loadImagePNG_withURL");
        }
        return false;
    };
    // A file that failed before and has not changed since fails again without a decode.
    const std::optional<FileStamp> stamp = stampOf(path);
    if (stamp)
        if (const auto known = failedFiles().find(path); known != failedFiles().end() && known->second == *stamp)
            return refuse({});

    auto decode = std::make_unique<PendingDecode>();
    decode->stamp = stamp;
    std::string reason;
    if (!decode->reader.open(path, {kMaxPictureSide, kMaxPictureBytes}, &reason)) {
        rememberFailure(path, stamp);
        const bool tooLarge = reason.rfind("declared size", 0) == 0;
        return refuse(tooLarge ? reason + GS_STD::cFormat(" (at most %d pixels per side and %d MiB)", kMaxPictureSide,
                                                          static_cast<int>(kMaxPictureBytes >> 20))
                               : std::string());
    }
    const std::size_t size = static_cast<std::size_t>(decode->reader.width()) * decode->reader.height() * 4;
    // The process's budget is not the file's fault: it is not remembered, and the picture may
    // load once others have gone.
    if (pictureBytes.load() + size > kMaxProcessPictureBytes)
        return refuse(GS_STD::cFormat("the editor's pictures would take more than %d MiB",
                                      static_cast<int>(kMaxProcessPictureBytes >> 20)));
    // The size comes from the file: a heap that cannot give it refuses this picture rather
    // than stopping the host.
    decode->bytes = static_cast<std::uint8_t*>(GS_MemoryRecord::tryAllocate(size, filePath, kLinePicturePixels));
    if (decode->bytes == nullptr) {
        GS_STD::printf("if (!data)");
        return false;
    }
    decode->size = size;
    pictureBytes.fetch_add(size);
    ++startedDecodes;
    colourSpace = pg::currentColourSpace();
    std::string profileRefusal;
    decode->conversion = pg::PixelConversion::make(colourSpace, decode->reader.iccProfile(), &profileRefusal);
    if (!profileRefusal.empty())
        GS_STD::printf("Pic %s: its own colour profile is refused (%s); it is taken as sRGB", filePath,
                       profileRefusal.c_str());
    decode->gamma = gammaForOption(viewMan != nullptr ? viewMan->getGraphicsGamma() : 2);
    if (colourSpaceLogCountdown-- <= 0) {
        GS_STD::printf("%s - ColorSpace %s", "PreRenderImage", colourSpace->name().value_or("unnamed").c_str());
        colourSpaceLogCountdown = 100;
    }
    // The declared size is known now; layouts may use it before the pixels are in.
    setWidth(static_cast<float>(decode->reader.width()));
    setHeight(static_cast<float>(decode->reader.height()));
    pending = std::move(decode);
    return true;
}

bool GS_CG_Graphic::continueDecode(const std::string& path)
{
    using Clock = std::chrono::steady_clock;
    const Clock::time_point began = Clock::now();
    if (began - decodeSlice.start >= kDecodeSliceRenewal) decodeSlice = {began, {}};
    const std::chrono::milliseconds slice{decodeSliceMilliseconds.load()};
    if (decodeSlice.spent >= slice) return true;  // the next slice goes on
    const Clock::time_point stop = began + (slice - decodeSlice.spent);
    const auto goOn = [stop] { return Clock::now() < stop; };
    const auto account = [began] { decodeSlice.spent += Clock::now() - began; };

    PendingDecode& d = *pending;
    const int w = d.reader.width(), h = d.reader.height();
    const std::size_t stride = static_cast<std::size_t>(w) * 4;
    if (d.stage == PendingDecode::Stage::rows) {
        std::string reason;
        switch (d.reader.readRows(d.bytes, goOn, &reason)) {
        case gs::plat::imageio::PngRowReader::Progress::failed:
            rememberFailure(path, d.stamp);
            pending.reset();
            account();
            if (const std::string file = std::filesystem::path(path).filename().string(); !file.empty() && isAscii(file))
                loadFailure.log("Error! loading %s failed!", file.c_str());
            else
                loadFailure.log("Error! loading Image failed! debug GS_CG_Graphic::loadImagePNG_withURL");
            return false;
        case gs::plat::imageio::PngRowReader::Progress::more: account(); return true;
        case gs::plat::imageio::PngRowReader::Progress::done: d.stage = PendingDecode::Stage::convert; break;
        }
    }
    // Into the screen's profile while the colour is still straight.
    for (; d.stage == PendingDecode::Stage::convert && d.conversion != nullptr && d.row < h; ++d.row) {
        if (!goOn()) {
            account();
            return true;
        }
        d.conversion->convertRow(d.bytes + static_cast<std::size_t>(d.row) * stride, w);
    }
    if (d.stage == PendingDecode::Stage::convert) {
        d.stage = PendingDecode::Stage::premultiply;
        d.row = 0;
    }
    // The decoded pixels are straight; the picture is kept premultiplied.
    for (; d.stage == PendingDecode::Stage::premultiply && d.row < h; ++d.row) {
        if (!goOn()) {
            account();
            return true;
        }
        std::uint8_t* p = d.bytes + static_cast<std::size_t>(d.row) * stride;
        for (std::size_t i = 0; i < stride; i += 4) {
            const unsigned a = p[i + 3];
            if (a != 255) d.transparent = true;
            for (int c = 0; c < 3; ++c) p[i + c] = static_cast<std::uint8_t>((p[i + c] * a + 127) / 255);
        }
    }
    if (d.stage == PendingDecode::Stage::premultiply) {
        d.stage = PendingDecode::Stage::adjust;
        d.row = 0;
        transparency = d.transparent;
        d.adjustment = prepareAdjustment(d.gamma);
    }
    for (; !d.adjustment.identity && d.row < h; ++d.row) {
        if (!goOn()) {
            account();
            return true;
        }
        applyAdjustment(d.adjustment, d.bytes + static_cast<std::size_t>(d.row) * stride, w, d.transparent);
    }
    account();
    loadFailure.end();
    ++decodes;
    std::uint8_t* bytes = std::exchange(d.bytes, nullptr);
    const std::size_t size = d.size;
    pending.reset();
    failedFiles().erase(path);
    image = pg::Image::wrap(bytes, w, h, w * 4,
                            transparency ? pg::Image::Alpha::premultipliedLast : pg::Image::Alpha::noneSkipLast, false,
                            [bytes, size] { releasePixels(bytes, size); }, colourSpace);
    if (image) (*imageCache)[path] = image;
    return image != nullptr;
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
        sendToHost(kControlBit, GS_Message::kGraphicChanged, 0, this);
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
    pending.reset();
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

void GS_CG_Graphic::setDecodeSlice(std::chrono::milliseconds length) { decodeSliceMilliseconds.store(length.count()); }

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
