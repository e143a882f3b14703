#pragma once
// The font every text test pins: DejaVu Sans from the fonts-dejavu-core package.

#include "platform/graphics/Text.h"

#include <memory>
#include <string>

namespace gs::test {

inline const std::string kDejaVuSansPath = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

// Read once per test process; null when the package is missing.
inline std::shared_ptr<const gs::plat::text::Face> pinnedFace()
{
    static const std::shared_ptr<const gs::plat::text::Face> face = gs::plat::text::Face::fromFile(kDejaVuSansPath);
    return face;
}

// The pinned face at `size` pixels; null when the package is missing.
inline std::shared_ptr<const gs::plat::text::Font> pinnedFont(double size)
{
    return gs::plat::text::Font::make(pinnedFace(), size);
}

}  // namespace gs::test
