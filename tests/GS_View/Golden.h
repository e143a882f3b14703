#pragma once
// Comparison of a rendered editor with a stored picture in tests/data/golden. Text goes through
// FreeType and HarfBuzz, whose output may move by a step between releases: a pixel may differ
// by 2 per channel, and at most 0.1 % of the pixels by more. GS_CAPTURE_GOLDEN=1 writes the
// pictures again after a change that is meant to change them.

#include "GS_View/GS_Context.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace gs::test {

// Compares the pixels of `context` with tests/data/golden/<name>.png. On a mismatch the
// rendered picture is written beside the test binary (pixel-dumps/<name>.png) and named in
// the failure.
testing::AssertionResult matchesGolden(GS_Context& context, const std::string& name);
// The same for `width` × `height` premultiplied RGBA pixels, rows top to bottom (a window's
// surface).
testing::AssertionResult matchesGolden(const std::uint8_t* rgba, int width, int height, const std::string& name);

}  // namespace gs::test
