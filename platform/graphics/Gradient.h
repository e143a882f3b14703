#pragma once
// Linear gradients: colours at locations along an axis, interpolated in straight RGBA and
// premultiplied only when composited, so a half-transparent stop does not darken its
// neighbours.
//
// THREADS: a Gradient is immutable once made; any thread.

#include "platform/graphics/ColourSpace.h"

#include <optional>
#include <span>
#include <vector>

namespace gs::plat::graphics {

class Gradient {
public:
    // The most stops a gradient holds.
    static constexpr std::size_t kMaxStops = 32;

    // Stops from colours and their locations (0..1; empty: spread evenly from 0 to 1, one
    // colour at 0). Stops are ordered by location, equal locations keeping their order.
    // Nothing for no colours, more than kMaxStops, a location count that differs from the
    // colour count, or a location that is not finite.
    static std::optional<Gradient> make(std::span<const Rgba> colours, std::span<const double> locations = {});

    // The colour at `t` along the axis: the first colour before the first stop, the last
    // after the last, linear in straight RGBA between two stops.
    Rgba colourAt(double t) const;

    std::size_t stopCount() const { return colours_.size(); }

private:
    std::vector<Rgba> colours_;
    std::vector<double> locations_;
};

}  // namespace gs::plat::graphics
