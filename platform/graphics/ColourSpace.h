#pragma once
// Colour spaces of bitmaps, images and shadows.
//
// A colour space is an identity (two spaces are the same space when they are the same object),
// an optional name for log lines and, for a screen whose colour profile is known, that ICC
// profile. Drawing is device RGB in every space: colours are the screen's own values. Only
// decoded pictures are colour-managed: a picture (sRGB, or the profile it embeds) is converted
// into the current space's profile as it is decoded (PixelConversion, over lcms2), and a space
// without profile converts nothing. The editor keeps one process-wide current colour space,
// which new bitmap contexts and images take; while none has been set it is device RGB.
//
// Profiles are outside input (an X property, a picture file): one that cannot be read, or
// describes no RGB device, is refused with the reason; nothing of it is used.
//
// THREADS: ColourSpace objects are immutable; any thread. The current colour space is an
// atomic shared pointer: any thread may read it while the editor's thread replaces it. A
// PixelConversion belongs to one thread at a time.

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace gs::plat::graphics {

// The components of a colour in a colour space: red, green, blue and alpha, 0..1, straight
// (not premultiplied).
struct Rgba {
    float red = 0;
    float green = 0;
    float blue = 0;
    float alpha = 1;
};

class ColourSpace {
public:
    // A new colour space without profile, distinct from every other; `name` is what log
    // lines show.
    static std::shared_ptr<const ColourSpace> make(std::optional<std::string> name);

    // A new colour space of an ICC profile, named by the profile's description (unnamed when
    // it has none). Null, with the reason in `reason`, for bytes that are no readable profile,
    // or a profile of no RGB device that sRGB pixels can be converted into.
    static std::shared_ptr<const ColourSpace> fromICCProfile(std::span<const std::uint8_t> profile, std::string* reason);

    // The one device RGB colour space of the process, named "DeviceRGB".
    static const std::shared_ptr<const ColourSpace>& deviceRGB();

    // Empty for an unnamed colour space.
    const std::optional<std::string>& name() const { return name_; }
    // The space's ICC profile; empty for a space without one.
    std::span<const std::uint8_t> iccProfile() const;

    explicit ColourSpace(std::optional<std::string> name);
    ~ColourSpace();
    ColourSpace(const ColourSpace&) = delete;
    ColourSpace& operator=(const ColourSpace&) = delete;

private:
    friend class PixelConversion;
    struct Profile;
    std::optional<std::string> name_;
    std::unique_ptr<Profile> profile_;
};

// Converts the rows of a decoded picture (4 bytes a pixel: red, green, blue, straight alpha)
// into a colour space's profile; alpha passes unchanged.
class PixelConversion {
public:
    // Into `target` from `sourceProfile`, the profile the picture embeds (empty: sRGB). Null
    // when `target` has no profile: its pixels stay as they are. A source profile that cannot
    // be used (unreadable, or not RGB) leaves the picture taken as sRGB, with the reason in
    // `sourceRefusal`.
    static std::unique_ptr<PixelConversion> make(std::shared_ptr<const ColourSpace> target,
                                                 std::span<const std::uint8_t> sourceProfile, std::string* sourceRefusal);
    ~PixelConversion();
    PixelConversion(const PixelConversion&) = delete;
    PixelConversion& operator=(const PixelConversion&) = delete;

    // Converts `width` pixels of `rgba` in place.
    void convertRow(std::uint8_t* rgba, int width) const;

private:
    struct Own;
    PixelConversion() = default;
    std::shared_ptr<const ColourSpace> target_;
    void* transform_ = nullptr;  // the target's own from sRGB, or one of `own_`
    std::unique_ptr<Own> own_;
};

// The current colour space of bitmap contexts, images and shadows; device RGB while none has
// been set. [any thread]
std::shared_ptr<const ColourSpace> currentColourSpace();

// Makes `space` the current colour space (null returns to device RGB). [editor thread]
void setCurrentColourSpace(std::shared_ptr<const ColourSpace> space);

}  // namespace gs::plat::graphics
