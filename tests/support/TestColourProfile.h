#pragma once
// ICC profiles for tests, made with lcms2 itself. The screen profile has sRGB's primaries and
// white point but a linear tone curve, so an sRGB picture shown on such a screen takes the
// linear light of each value, which a test works out by hand (linearOfSRGB): grey 128 becomes
// 55, 188 becomes 128, pure primaries stay as they are.
//
// A program that includes this links lcms2 (PkgConfig::LCMS2).

#include <lcms2.h>

#include <cmath>
#include <cstdint>
#include <vector>

namespace gs::test {

// The profile's bytes as a colour-management daemon would publish them.
inline std::vector<std::uint8_t> profileBytes(cmsHPROFILE profile)
{
    std::vector<std::uint8_t> bytes;
    cmsUInt32Number size = 0;
    if (profile != nullptr && cmsSaveProfileToMem(profile, nullptr, &size) && size > 0) {
        bytes.resize(size);
        if (!cmsSaveProfileToMem(profile, bytes.data(), &size)) bytes.clear();
    }
    if (profile != nullptr) cmsCloseProfile(profile);
    return bytes;
}

// `description` names the profile; null leaves it without a description.
inline std::vector<std::uint8_t> linearScreenProfile(const char* description)
{
    const cmsCIExyY d65{0.3127, 0.3290, 1.0};
    const cmsCIExyYTRIPLE primaries{{0.64, 0.33, 1.0}, {0.30, 0.60, 1.0}, {0.15, 0.06, 1.0}};
    cmsToneCurve* linear = cmsBuildGamma(nullptr, 1.0);
    cmsToneCurve* curves[3] = {linear, linear, linear};
    cmsHPROFILE profile = cmsCreateRGBProfile(&d65, &primaries, curves);
    cmsFreeToneCurve(linear);
    if (profile == nullptr) return {};
    if (description != nullptr) {
        cmsMLU* text = cmsMLUalloc(nullptr, 1);
        cmsMLUsetASCII(text, "en", "US", description);
        cmsWriteTag(profile, cmsSigProfileDescriptionTag, text);
        cmsMLUfree(text);
    } else {
        cmsWriteTag(profile, cmsSigProfileDescriptionTag, nullptr);
    }
    return profileBytes(profile);
}

// A profile of grey, which describes no RGB device.
inline std::vector<std::uint8_t> greyProfile()
{
    cmsToneCurve* linear = cmsBuildGamma(nullptr, 1.0);
    cmsHPROFILE profile = cmsCreateGrayProfile(cmsD50_xyY(), linear);
    cmsFreeToneCurve(linear);
    return profileBytes(profile);
}

// The linear light (0..255, rounded) of an sRGB value (0..255).
inline int linearOfSRGB(int value)
{
    const double v = value / 255.0;
    const double light = v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
    return static_cast<int>(std::lround(light * 255));
}

}  // namespace gs::test
