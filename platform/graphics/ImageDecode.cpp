#include "platform/graphics/ImageIO.h"

#include <png.h>

#include <csetjmp>
#include <cstdio>
#include <filesystem>
#include <new>

namespace gs::plat::imageio {

namespace {

void refuse(const std::string& path, const std::string& reason)
{
    std::fprintf(stderr, "PNG '%s' refused: %s\n", path.c_str(), reason.c_str());
}

}  // namespace

// libpng's read state over an open file. libpng reports an error by a jump back into the
// function that called it: every such function sets its own jump point first and creates no
// object with a destructor after it.
struct PngRowReader::State {
    std::FILE* file = nullptr;
    png_structp png = nullptr;
    png_infop info = nullptr;
    char message[160] = {};
    int passes = 1;
    long rowsLeft = 0;  // over every pass
    long nextRow = 0;

    ~State()
    {
        if (png != nullptr) png_destroy_read_struct(&png, info != nullptr ? &info : nullptr, nullptr);
        if (file != nullptr) std::fclose(file);
    }

    static void onError(png_structp png, png_const_charp text)
    {
        auto* self = static_cast<State*>(png_get_error_ptr(png));
        std::snprintf(self->message, sizeof self->message, "%s", text != nullptr ? text : "libpng error");
        longjmp(png_jmpbuf(png), 1);
    }
    static void onWarning(png_structp, png_const_charp) {}
};

PngRowReader::PngRowReader() = default;
PngRowReader::~PngRowReader() = default;

bool PngRowReader::open(const std::string& path, const DecodeLimits& limits, std::string* reason)
{
    iccProfile_.clear();
    const auto fail = [&](const std::string& why) {
        state_.reset();
        iccProfile_.clear();
        if (reason != nullptr) *reason = why;
        return false;
    };
    // Opening a pipe or a device would wait for a writer that may never come.
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error)) return fail(error ? error.message() : "not a regular file");
    state_ = std::make_unique<State>();
    State& s = *state_;
    s.file = std::fopen(path.c_str(), "rb");
    if (s.file == nullptr) return fail("cannot be opened");
    png_byte signature[8] = {};
    if (std::fread(signature, 1, sizeof signature, s.file) != sizeof signature || png_sig_cmp(signature, 0, 8) != 0)
        return fail("not a PNG file");
    s.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &s, &State::onError, &State::onWarning);
    if (s.png != nullptr) s.info = png_create_info_struct(s.png);
    if (s.png == nullptr || s.info == nullptr) return fail("out of memory for the decoder");
    if (setjmp(png_jmpbuf(s.png)) != 0) return fail(s.message);
    png_init_io(s.png, s.file);
    png_set_sig_bytes(s.png, 8);
    // The header is all that is read here: the declared size is judged before a single pixel
    // is allocated, in 64 bits so that no product can wrap.
    png_set_user_limits(s.png, 0x7fffffff, 0x7fffffff);
    png_read_info(s.png, s.info);
    const std::uint64_t w = png_get_image_width(s.png, s.info);
    const std::uint64_t h = png_get_image_height(s.png, s.info);
    if (w == 0 || h == 0 || w > std::uint64_t(limits.maxSide) || h > std::uint64_t(limits.maxSide) ||
        w * h * 4 > limits.maxBytes) {
        char why[128];
        std::snprintf(why, sizeof why, "declared size %llu x %llu is beyond the limits", static_cast<unsigned long long>(w),
                      static_cast<unsigned long long>(h));
        return fail(why);
    }
    // Every stored form arrives as 8-bit straight RGBA in the sRGB encoding, as the
    // whole-picture decoder of libpng gives it; a colour picture with a profile of its own
    // keeps its stored values, which that profile describes.
    const png_byte colourType = png_get_color_type(s.png, s.info);
    png_charp profileName = nullptr;
    int compression = 0;
    png_bytep profile = nullptr;
    png_uint_32 profileLength = 0;
    if ((colourType & PNG_COLOR_MASK_COLOR) != 0 &&
        png_get_iCCP(s.png, s.info, &profileName, &compression, &profile, &profileLength) != 0 && profile != nullptr) {
        iccProfile_.assign(profile, profile + profileLength);
    }
    if (iccProfile_.empty()) png_set_alpha_mode(s.png, PNG_ALPHA_PNG, PNG_DEFAULT_sRGB);
    png_set_expand(s.png);
    png_set_scale_16(s.png);
    if ((colourType & PNG_COLOR_MASK_COLOR) == 0) png_set_gray_to_rgb(s.png);
    if ((colourType & PNG_COLOR_MASK_ALPHA) == 0 && png_get_valid(s.png, s.info, PNG_INFO_tRNS) == 0)
        png_set_add_alpha(s.png, 0xff, PNG_FILLER_AFTER);
    s.passes = png_set_interlace_handling(s.png);
    png_read_update_info(s.png, s.info);
    if (png_get_rowbytes(s.png, s.info) != w * 4) return fail("unexpected row layout");
    width_ = static_cast<int>(w);
    height_ = static_cast<int>(h);
    s.rowsLeft = static_cast<long>(s.passes) * height_;
    return true;
}

PngRowReader::Progress PngRowReader::readRow(std::uint8_t* rgba, std::string* reason)
{
    if (complete_) return Progress::done;
    if (!state_ || rgba == nullptr) {
        if (reason != nullptr) *reason = "no picture open";
        return Progress::failed;
    }
    State& s = *state_;
    if (setjmp(png_jmpbuf(s.png)) != 0) {
        if (reason != nullptr) *reason = s.message;
        state_.reset();
        return Progress::failed;
    }
    // The rows of a later pass land on the same rows of the picture; libpng fills in only the
    // pixels of its pass.
    png_read_row(s.png, rgba + static_cast<std::size_t>(s.nextRow) * static_cast<std::size_t>(width_) * 4, nullptr);
    s.nextRow = s.nextRow + 1 == height_ ? 0 : s.nextRow + 1;
    if (--s.rowsLeft > 0) return Progress::more;
    state_.reset();  // the file is closed as soon as the last row is in
    complete_ = true;
    return Progress::done;
}

std::optional<DecodedImage> decodePNG(const std::string& path, const DecodeLimits& limits)
{
    PngRowReader reader;
    std::string reason;
    if (!reader.open(path, limits, &reason)) {
        refuse(path, reason);
        return std::nullopt;
    }
    DecodedImage decoded;
    decoded.width = reader.width();
    decoded.height = reader.height();
    decoded.rgba.reset(new (std::nothrow) std::uint8_t[static_cast<std::size_t>(decoded.width) * decoded.height * 4]());
    if (!decoded.rgba) {
        refuse(path, "out of memory for the pixels");
        return std::nullopt;
    }
    if (reader.readRows(decoded.rgba.get(), [] { return true; }, &reason) != PngRowReader::Progress::done) {
        refuse(path, reason);
        return std::nullopt;
    }
    return decoded;
}

}  // namespace gs::plat::imageio
