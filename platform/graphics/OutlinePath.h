#pragma once
// A path in neutral form: sub-paths of straight, quadratic and cubic segments. Glyph
// outlines arrive in this form, so that the coverage rasteriser fills text with the same
// transform, clip and blend as every other shape.
//
// THREADS: a plain value; one thread at a time.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace gs::plat::graphics {

struct Point {
    double x = 0;
    double y = 0;
    friend bool operator==(const Point&, const Point&) = default;
};

class OutlinePath {
public:
    // The points each verb takes from the point list, in order: move and line their end
    // point; quad its control and end point; cubic two controls and the end point; close none.
    enum class Verb : std::uint8_t { move, line, quad, cubic, close };

    void moveTo(Point p);
    void lineTo(Point p);
    void quadTo(Point control, Point end);
    void cubicTo(Point control1, Point control2, Point end);
    void close();
    // A move to the first of `count` points (x, y pairs) and a line to each of the others.
    void addPolyline(const double* xy, std::size_t count);

    // Appends `other` with every point moved by (dx, dy) after scaling it by `scale`.
    void append(const OutlinePath& other, double scale, double dx, double dy);

    // Forgets every verb and point but keeps the storage, so that a context building a path
    // of the same size frame after frame stops allocating.
    void clear()
    {
        verbs_.clear();
        points_.clear();
    }
    void reserve(std::size_t points)
    {
        verbs_.reserve(points);
        points_.reserve(points);
    }
    bool empty() const { return verbs_.empty(); }
    const std::vector<Verb>& verbs() const { return verbs_; }
    const std::vector<Point>& points() const { return points_; }

private:
    std::vector<Verb> verbs_;
    std::vector<Point> points_;
};

}  // namespace gs::plat::graphics
