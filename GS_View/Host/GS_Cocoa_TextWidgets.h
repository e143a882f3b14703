#pragma once
// The native text widgets the platform view manager lays over the editor. Both hold their text
// to a byte limit measured on the canonical decomposition of the text (so a precomposed accented
// letter counts with the bytes of its decomposed form, as the engine later stores it): an edit
// is refused when the text it would give does not fit, or cannot be normalised.
//
// THREADS: main thread only.

#include "platform/appkit/TextField.h"

#include <cstdint>
#include <limits>
#include <string_view>

// Whether `text` with `range` replaced by `replacement` fits `maxLength` bytes once
// decomposed; false when the result does not normalise.
bool GS_TextFitsDecomposed(std::string_view text, gs::plat::appkit::TextRange range, std::string_view replacement,
                           std::int64_t maxLength);

class GS_Quorivane_TextField : public gs::plat::appkit::TextField {
public:
    explicit GS_Quorivane_TextField(gs::plat::appkit::Rect frame) : TextField(frame) {}
    std::int64_t maxLength = std::numeric_limits<std::int64_t>::max();
    bool shouldChangeTextInRange(gs::plat::appkit::TextRange range, std::string_view replacement) override
    {
        return GS_TextFitsDecomposed(stringValue(), range, replacement, maxLength);
    }
};

class GS_Quorivane_TextView : public gs::plat::appkit::TextView {
public:
    explicit GS_Quorivane_TextView(gs::plat::appkit::Rect frame) : TextView(frame) {}
    std::int64_t maxLength = std::numeric_limits<std::int64_t>::max();
    bool shouldChangeTextInRange(gs::plat::appkit::TextRange range, std::string_view replacement) override
    {
        return GS_TextFitsDecomposed(string(), range, replacement, maxLength);
    }
};
