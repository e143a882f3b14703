#include "platform/graphics/ColourSpace.h"

#include <lcms2.h>
#include <utf8.h>

#include <atomic>
#include <iterator>

namespace gs::plat::graphics {

namespace {

std::atomic<std::shared_ptr<const ColourSpace>>& currentSlot()
{
    static std::atomic<std::shared_ptr<const ColourSpace>> slot;
    return slot;
}

// Names longer than this are cut: a name is for log lines.
constexpr std::size_t kLongestName = 255;

// Pictures keep their alpha; the pixel cache is left out so that one transform may serve
// several threads at once.
constexpr cmsUInt32Number kTransformFlags = cmsFLAGS_COPY_ALPHA | cmsFLAGS_NOCACHE;

// The profile's description as UTF-8, without control characters and cut to kLongestName;
// empty when it has none.
std::string descriptionOf(cmsHPROFILE profile)
{
    const cmsUInt32Number bytes = cmsGetProfileInfo(profile, cmsInfoDescription, "en", "US", nullptr, 0);
    if (bytes < sizeof(wchar_t)) return {};
    std::wstring wide(bytes / sizeof(wchar_t), L'\0');
    cmsGetProfileInfo(profile, cmsInfoDescription, "en", "US", wide.data(), bytes);
    std::string name;
    for (const wchar_t c : wide) {
        if (c == L'\0') break;
        const auto code = static_cast<std::uint32_t>(c);
        const bool valid = code <= 0x10FFFF && (code < 0xD800 || code > 0xDFFF);
        std::string piece;
        if (!valid || code < 0x20 || code == 0x7F) piece = "?";
        else utf8::append(static_cast<char32_t>(code), std::back_inserter(piece));
        if (name.size() + piece.size() > kLongestName) break;
        name += piece;
    }
    while (!name.empty() && name.back() == ' ') name.pop_back();
    return name;
}

}  // namespace

// An lcms2 context whose errors are kept for the refusal's line rather than lost. (Outside the
// anonymous namespace: the profiles' records, which have linkage, hold one.)
struct LcmsContext {
    std::string lastError;
    cmsContext context = nullptr;

    LcmsContext() : context(cmsCreateContext(nullptr, &lastError))
    {
        if (context != nullptr) cmsSetLogErrorHandlerTHR(context, &keep);
    }
    ~LcmsContext()
    {
        if (context != nullptr) cmsDeleteContext(context);
    }
    LcmsContext(const LcmsContext&) = delete;
    LcmsContext& operator=(const LcmsContext&) = delete;

    static void keep(cmsContext context, cmsUInt32Number, const char* text)
    {
        if (auto* last = static_cast<std::string*>(cmsGetContextUserData(context)); last != nullptr && text != nullptr)
            *last = text;
    }

    // `what`, with lcms2's own words where it gave some.
    std::string because(const std::string& what) const { return lastError.empty() ? what : what + " (" + lastError + ")"; }

    // The RGB profile of `bytes`; null, with the reason, for anything else.
    cmsHPROFILE openRGB(std::span<const std::uint8_t> bytes, std::string* reason)
    {
        const auto refuse = [&](const std::string& why) {
            if (reason != nullptr) *reason = because(why);
            return nullptr;
        };
        if (context == nullptr) return refuse("no colour-management context");
        if (bytes.size() < 128) return refuse("not an ICC profile: " + std::to_string(bytes.size()) + " bytes");
        cmsHPROFILE profile =
            cmsOpenProfileFromMemTHR(context, bytes.data(), static_cast<cmsUInt32Number>(bytes.size()));
        if (profile == nullptr) return refuse("not a readable ICC profile");
        if (cmsGetColorSpace(profile) != cmsSigRgbData) {
            cmsCloseProfile(profile);
            return refuse("not a profile of RGB colours");
        }
        return profile;
    }

    // A transform of straight RGBA bytes from `source` into `target`; null, with the reason.
    cmsHTRANSFORM rgbaTransform(cmsHPROFILE source, cmsHPROFILE target, std::string* reason)
    {
        cmsHTRANSFORM transform =
            cmsCreateTransformTHR(context, source, TYPE_RGBA_8, target, TYPE_RGBA_8, INTENT_PERCEPTUAL, kTransformFlags);
        if (transform == nullptr && reason != nullptr) *reason = because("no conversion between the profiles can be made");
        return transform;
    }
};

// The profile of a screen: its bytes, and the conversion from sRGB that proved it usable,
// which every sRGB picture shares.
struct ColourSpace::Profile {
    std::vector<std::uint8_t> bytes;
    LcmsContext lcms;
    cmsHTRANSFORM fromSRGB = nullptr;

    ~Profile()
    {
        if (fromSRGB != nullptr) cmsDeleteTransform(fromSRGB);
    }
};

ColourSpace::ColourSpace(std::optional<std::string> name) : name_(std::move(name)) {}
ColourSpace::~ColourSpace() = default;

std::shared_ptr<const ColourSpace> ColourSpace::make(std::optional<std::string> name)
{
    return std::make_shared<const ColourSpace>(std::move(name));
}

std::shared_ptr<const ColourSpace> ColourSpace::fromICCProfile(std::span<const std::uint8_t> bytes, std::string* reason)
{
    auto profile = std::make_unique<Profile>();
    cmsHPROFILE screen = profile->lcms.openRGB(bytes, reason);
    if (screen == nullptr) return nullptr;
    const std::string description = descriptionOf(screen);
    if (cmsHPROFILE sRGB = cmsCreate_sRGBProfileTHR(profile->lcms.context); sRGB != nullptr) {
        profile->fromSRGB = profile->lcms.rgbaTransform(sRGB, screen, reason);
        cmsCloseProfile(sRGB);
    } else if (reason != nullptr) {
        *reason = profile->lcms.because("no sRGB profile to convert from");
    }
    cmsCloseProfile(screen);
    if (profile->fromSRGB == nullptr) return nullptr;
    profile->bytes.assign(bytes.begin(), bytes.end());
    auto space = std::make_shared<ColourSpace>(description.empty() ? std::nullopt : std::optional<std::string>(description));
    space->profile_ = std::move(profile);
    return space;
}

const std::shared_ptr<const ColourSpace>& ColourSpace::deviceRGB()
{
    static const std::shared_ptr<const ColourSpace> device = make("DeviceRGB");
    return device;
}

std::span<const std::uint8_t> ColourSpace::iccProfile() const
{
    return profile_ != nullptr ? std::span<const std::uint8_t>(profile_->bytes) : std::span<const std::uint8_t>();
}

// A conversion from a picture's own profile: its context and transform.
struct PixelConversion::Own {
    LcmsContext lcms;
    cmsHTRANSFORM transform = nullptr;

    ~Own()
    {
        if (transform != nullptr) cmsDeleteTransform(transform);
    }
};

std::unique_ptr<PixelConversion> PixelConversion::make(std::shared_ptr<const ColourSpace> target,
                                                       std::span<const std::uint8_t> sourceProfile,
                                                       std::string* sourceRefusal)
{
    if (target == nullptr || target->profile_ == nullptr) return nullptr;
    std::unique_ptr<PixelConversion> conversion(new PixelConversion);
    conversion->transform_ = target->profile_->fromSRGB;
    if (!sourceProfile.empty()) {
        auto own = std::make_unique<Own>();
        cmsHPROFILE source = own->lcms.openRGB(sourceProfile, sourceRefusal);
        cmsHPROFILE screen = source != nullptr ? own->lcms.openRGB(target->iccProfile(), sourceRefusal) : nullptr;
        if (screen != nullptr) own->transform = own->lcms.rgbaTransform(source, screen, sourceRefusal);
        if (screen != nullptr) cmsCloseProfile(screen);
        if (source != nullptr) cmsCloseProfile(source);
        if (own->transform != nullptr) {
            conversion->transform_ = own->transform;
            conversion->own_ = std::move(own);
        }
    }
    conversion->target_ = std::move(target);
    return conversion;
}

PixelConversion::~PixelConversion() = default;

void PixelConversion::convertRow(std::uint8_t* rgba, int width) const
{
    if (rgba == nullptr || width <= 0) return;
    cmsDoTransform(static_cast<cmsHTRANSFORM>(transform_), rgba, rgba, static_cast<cmsUInt32Number>(width));
}

std::shared_ptr<const ColourSpace> currentColourSpace()
{
    std::shared_ptr<const ColourSpace> space = currentSlot().load();
    return space ? space : ColourSpace::deviceRGB();
}

void setCurrentColourSpace(std::shared_ptr<const ColourSpace> space)
{
    currentSlot().store(std::move(space));
}

}  // namespace gs::plat::graphics
