/*
 * Builds paths by appending to two parallel lists, one verb per step and that verb's points in
 * order, so a reader walking the verbs can take each verb's points with one running index. append
 * copies another path's verbs unchanged and its points scaled, then shifted.
 */
#include "platform/graphics/OutlinePath.h"

namespace gs::plat::graphics {

void OutlinePath::moveTo(Point p)
{
    verbs_.push_back(Verb::move);
    points_.push_back(p);
}

void OutlinePath::addPolyline(const double* xy, std::size_t count)
{
    if (count == 0) return;
    verbs_.push_back(Verb::move);
    // A polyline of count points is one move and count − 1 lines, so 3 points give move, line,
    // line and three points, one per verb.
    verbs_.insert(verbs_.end(), count - 1, Verb::line);
    for (std::size_t i = 0; i < count; ++i) points_.push_back({xy[2 * i], xy[2 * i + 1]});
}

void OutlinePath::lineTo(Point p)
{
    verbs_.push_back(Verb::line);
    points_.push_back(p);
}

void OutlinePath::quadTo(Point control, Point end)
{
    verbs_.push_back(Verb::quad);
    points_.push_back(control);
    points_.push_back(end);
}

void OutlinePath::cubicTo(Point control1, Point control2, Point end)
{
    verbs_.push_back(Verb::cubic);
    points_.push_back(control1);
    points_.push_back(control2);
    points_.push_back(end);
}

void OutlinePath::close()
{
    verbs_.push_back(Verb::close);
}

void OutlinePath::append(const OutlinePath& other, double scale, double dx, double dy)
{
    verbs_.insert(verbs_.end(), other.verbs_.begin(), other.verbs_.end());
    // Reserving once avoids regrowth while the transformed points are pushed one by one.
    points_.reserve(points_.size() + other.points_.size());
    for (const Point& p : other.points_) points_.push_back({p.x * scale + dx, p.y * scale + dy});
}

}  // namespace gs::plat::graphics
