#pragma once
// Drawing contexts for tests: a software context over its own buffer, a recording one that
// captures fills, strokes, lines and text calls, probes of single pixels and PNG dumps of
// failing buffers.

#include "GS_View/GS_Colour.h"
#include "GS_View/GS_Context.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace gs::test {

class SoftwareContext : public GS_PixelContext {};

// A context of `w` × `h` pixels on the heap (its scratch is about 100 KB).
std::unique_ptr<SoftwareContext> makeContext(int w, int h);

using Pixel = std::array<int, 4>;
Pixel probe(GS_Context& c, int x, int y);
// Sets every pixel of the context's buffer to `p`.
void fillAll(GS_Context& c, Pixel p);
// Gives every pixel its own valid premultiplied value, half of them partly transparent, so
// that a blend which touches a pixel it should not shows.
void fillPattern(GS_Context& c);
// Whether two contexts have buffers of the same shape and bytes.
bool sameBytes(GS_Context& a, GS_Context& b);

// Writes the buffer as a PNG into the build tree and returns its path (for failure messages).
std::string dumpContext(GS_Context& c, const std::string& name);

// EXPECT that pixel (x, y) equals `expected`; on failure the buffer is dumped once per test.
#define EXPECT_PIXEL(ctx, x, y, ...)                                                                \
    do {                                                                                             \
        const ::gs::test::Pixel gsExpected{__VA_ARGS__};                                             \
        const ::gs::test::Pixel gsActual = ::gs::test::probe(ctx, x, y);                             \
        if (gsActual != gsExpected) {                                                                \
            ADD_FAILURE() << "pixel (" << (x) << ", " << (y) << ") is " << gsActual[0] << "," << gsActual[1] << "," \
                          << gsActual[2] << "," << gsActual[3] << " expected " << gsExpected[0] << "," \
                          << gsExpected[1] << "," << gsExpected[2] << "," << gsExpected[3] << "; dump "     \
                          << ::gs::test::dumpContext(ctx, ::testing::UnitTest::GetInstance()->current_test_info()->name()); \
        }                                                                                            \
    } while (0)

// Captures the arguments of fills and text drawing instead of drawing.
class RecordingContext : public SoftwareContext {
public:
    struct Fill {
        std::vector<vec2> points;
    };
    struct Text {
        std::string text;
        GS_Rect rect;
        float size = 0;  // the font size it was drawn at
    };
    void fillPath(vec2* points, std::int32_t count, PathShader*) override
    {
        fills.push_back({std::vector<vec2>(points, points + count)});
    }
    void fillCircle(const vec2& c, float r) override
    {
        circles.push_back({c.x, c.y, r});
        GS_Context::fillCircle(c, r);
    }
    void drawText(const char* text, const GS_Rect& r, std::int32_t, std::int32_t) override
    {
        texts.push_back({text, r, fontSize});
    }
    void strokeRect(const GS_Rect& r, float width) override
    {
        strokes.push_back({r, width});
        SoftwareContext::strokeRect(r, width);
    }
    void drawLine(const vec2& a, const vec2& b, float width) override
    {
        lines.push_back({a, b, width, getPaint()});
        SoftwareContext::drawLine(a, b, width);
    }
    // Ten units per character, so that layouts are easy to reason about.
    float getTextWidth(const char* text) override { return 10.0f * static_cast<float>(std::string(text).size()); }

    std::vector<Fill> fills;
    std::vector<std::array<float, 3>> circles;
    std::vector<Text> texts;
    std::vector<std::pair<GS_Rect, float>> strokes;  // rectangle and line width
    struct Line {
        vec2 from, to;
        float width;
        const GS_Colour* colour = nullptr;  // the paint it was drawn in
    };
    std::vector<Line> lines;

    // Curve paths stroked or filled, with the paint and width they had, and filled rectangles
    // with their paint.
    struct Curve {
        GS_CurvePath path;
        const GS_Colour* paint;
        float width;  // 0 for a fill
        bool filled;
    };
    void strokeCurvePath(const GS_CurvePath& path, bool closed, float width) override
    {
        curves.push_back({path, getPaint(), width, false});
        SoftwareContext::strokeCurvePath(path, closed, width);
    }
    void fillCurvePath(const GS_CurvePath& path) override
    {
        curves.push_back({path, getPaint(), 0, true});
        SoftwareContext::fillCurvePath(path);
    }
    void fillRect(const GS_Rect& r) override
    {
        rects.push_back({r, getPaint(), paintRGBA()});
        SoftwareContext::fillRect(r);
    }
    std::vector<Curve> curves;
    // A filled rectangle with the paint it had and that paint's components (0..1).
    struct RectFill {
        GS_Rect rect;
        const GS_Colour* colour;
        std::array<float, 4> paint;
    };
    std::vector<RectFill> rects;
    std::array<float, 4> paintRGBA() const
    {
        const GS_Colour* c = getPaint();
        return c != nullptr ? c->getRGBA() : std::array<float, 4>{0, 0, 0, 1};
    }

    // Paths stroked, with the paint they had.
    struct Path {
        std::vector<vec2> points;
        bool closed;
        float width;
        GS_Colour* colour;
        std::array<float, 4> paint;  // the colour's components (0..1)
    };
    std::vector<Path> paths;
    std::vector<std::array<float, 3>> rings;  // stroked circles: centre and radius
    void strokePath(vec2* points, std::int32_t count, bool closed, float width) override
    {
        paths.push_back({std::vector<vec2>(points, points + std::max(count, 0)), closed, width, getPaint(), paintRGBA()});
        SoftwareContext::strokePath(points, count, closed, width);
    }
    void strokeCircle(const vec2& c, float r, float width) override
    {
        rings.push_back({c.x, c.y, r});
        SoftwareContext::strokeCircle(c, r, width);
    }
    // Polylines stroked and filled and plain colours set, as the curve views draw them.
    void strokePolylines(const std::vector<vec2>& list, bool closed, float width) override
    {
        polylines.push_back({list, closed, width, getPaint(), paintRGBA()});
        SoftwareContext::strokePolylines(list, closed, width);
    }
    void fillPolylines(const std::vector<vec2>& list) override
    {
        filledPolylines.push_back(list);
        SoftwareContext::fillPolylines(list);
    }
    void setColourRGBA(float r, float g, float b, float a) override
    {
        plainColours.push_back({r, g, b, a});
        SoftwareContext::setColourRGBA(r, g, b, a);
    }
    std::vector<Path> polylines;
    std::vector<std::vector<vec2>> filledPolylines;
    std::vector<std::array<float, 4>> plainColours;
};

}  // namespace gs::test
