#include "platform/graphics/Gradient.h"

#include "platform/graphics/PixelKernels.h"
#include "platform/graphics/Raster.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace gs::plat::graphics {

std::optional<Gradient> Gradient::make(std::span<const Rgba> colours, std::span<const double> locations)
{
    if (colours.empty() || colours.size() > kMaxStops) return std::nullopt;
    if (!locations.empty() && locations.size() != colours.size()) return std::nullopt;
    std::vector<double> at(colours.size());
    for (std::size_t i = 0; i < at.size(); ++i) {
        at[i] = locations.empty() ? (at.size() == 1 ? 0.0 : double(i) / double(at.size() - 1)) : locations[i];
        if (!std::isfinite(at[i])) return std::nullopt;
    }
    std::vector<std::size_t> order(at.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return at[a] < at[b]; });
    Gradient gradient;
    for (std::size_t i : order) {
        gradient.colours_.push_back(colours[i]);
        gradient.locations_.push_back(at[i]);
    }
    return gradient;
}

Rgba Gradient::colourAt(double t) const
{
    if (!(t > locations_.front())) return colours_.front();
    if (t >= locations_.back()) return colours_.back();
    const std::size_t next = static_cast<std::size_t>(std::upper_bound(locations_.begin(), locations_.end(), t) - locations_.begin());
    const double span = locations_[next] - locations_[next - 1];
    const float u = static_cast<float>((t - locations_[next - 1]) / span);
    const Rgba& a = colours_[next - 1];
    const Rgba& b = colours_[next];
    return {a.red + (b.red - a.red) * u, a.green + (b.green - a.green) * u, a.blue + (b.blue - a.blue) * u,
            a.alpha + (b.alpha - a.alpha) * u};
}

void Context::drawLinearGradient(const Gradient& gradient, Point from, Point to, bool extendBefore, bool extendAfter)
{
    if (state_.pieces != nullptr) {
        throughEachPiece([&] { drawLinearGradient(gradient, from, to, extendBefore, extendAfter); });
        return;
    }
    // Each pixel centre inside the clip goes back to user space and is projected onto the
    // axis; the inverse transform is taken once.
    const std::optional<Affine> inverse = state_.ctm.inverted();
    const double axisX = to.x - from.x, axisY = to.y - from.y;
    const double axisLength2 = axisX * axisX + axisY * axisY;
    if (!inverse || !(axisLength2 > 0) || !std::isfinite(axisLength2)) return;
    const double alpha = std::clamp(state_.alpha, 0.0, 1.0) * 255;
    const ClipMask* mask = state_.mask.get();
    for (int y = state_.clipY0; y < state_.clipY1; ++y) {
        std::uint8_t* row = pixels_ + static_cast<std::size_t>(y) * rowBytes_;
        for (int x = state_.clipX0; x < state_.clipX1; ++x) {
            const Point user = inverse->apply({x + 0.5, y + 0.5});
            const double t = ((user.x - from.x) * axisX + (user.y - from.y) * axisY) / axisLength2;
            if ((t < 0 && !extendBefore) || (t > 1 && !extendAfter)) continue;
            double coverage = 1;
            if (mask != nullptr) coverage = mask->at(x, y) / 255.0;
            const Rgba c = gradient.colourAt(t);
            const float F = static_cast<float>(coverage * std::clamp<double>(c.alpha, 0, 1) * alpha);
            if (F < 1) continue;
            composeWithMode(row + static_cast<std::size_t>(x) * 4, std::clamp(c.red, 0.0f, 1.0f), std::clamp(c.green, 0.0f, 1.0f),
                            std::clamp(c.blue, 0.0f, 1.0f), F, state_.blendMode);
        }
    }
}

}  // namespace gs::plat::graphics
