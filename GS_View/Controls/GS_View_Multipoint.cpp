#include "GS_View/Controls/GS_View_Multipoint.h"

#include "GS_View/Controls/GS_View_MultiOrder.h"
#include "GS_View/GS_Context.h"
#include "GlimmersetFrame/GS_Parameter.h"
#include "GlimmersetFrame/GS_STD.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace {

// The wave set's data parameter (a complex curve block) and the current wave's parameter.
constexpr std::int32_t kMultipointSelectTypes[] = {k_int, k_float};
constexpr GS_ViewControl_PortDescriptor kMultipointPorts[GS_View_Multipoint::kPortCount] = {
    {0, "Curve", 1, GS_PortKinds::kCurve},
    {1, "Select", 2, kMultipointSelectTypes},
};
const FixedString32 kMultipointColours[] = {"Background", "Line"};
enum MultipointColour { kMultipointBackground, kMultipointLine };

// A data parameter larger than this is not taken for the wave set's: its capacity is then
// surely not what the engine holds.
constexpr float kLargestCapacity = 16.0f * 1024 * 1024;

float limitedSample(float v)
{
    if (!std::isfinite(v)) return v > 0 ? 1.0f : (v < 0 ? -1.0f : 0.0f);
    return std::clamp(v, -1.0f, 1.0f);
}

}  // namespace

GS_View_Multipoint::GS_View_Multipoint(GS_ViewMan* owner, const GS_Rect& rect) : GS_ViewControl(owner, rect)
{
    setLabelName("MultiPoint");
    factory = &GS_View_Multipoint::create;
    initialize(0, kPortCount, kMultipointPorts, 0, nullptr, 2, kMultipointColours, 0, nullptr, false);
}

GS_View_Multipoint::~GS_View_Multipoint()
{
    if (orderStrip != nullptr) orderStrip->clientDetached(this);
}

GS_ViewControl* GS_View_Multipoint::create(GS_ViewMan* owner, GS_Rect* rect)
{
    return new GS_View_Multipoint(owner, rect != nullptr ? *rect : GS_Rect{});
}

const char* GS_View_Multipoint::getTypeName() { return "MultiPoint"; }

bool GS_View_Multipoint::waveOutOfRange(std::int32_t wave, const char* operation) const
{
    if (wave >= 0 && wave < kWaveCount) return false;
    GS_STD::printf("%s: %s( %d ) names no wave", getName(), operation, wave);
    return true;
}

// --- the current wave ---------------------------------------------------------------------------

void GS_View_Multipoint::setParameterValue(std::int32_t i, const void* value)
{
    GS_ViewControl::setParameterValue(i, value);
    if (i != kSelectPort || value == nullptr) return;
    const GS_parameter* record = ports[kSelectPort].ParamInfo;
    if (record == nullptr) return;
    float engineValue;
    std::memcpy(&engineValue, value, sizeof engineValue);
    const float wave = std::floor(engineValue - record->minValue + 0.5f);
    if (!(wave >= 0) || wave >= static_cast<float>(kWaveCount)) return;
    const auto next = static_cast<std::int32_t>(wave);
    if (next == currentWave) return;
    currentWave = next;
    if (orderStrip != nullptr) orderStrip->setSelection(currentWave);
    invalidate();
}

void GS_View_Multipoint::selectWave(std::int32_t wave)
{
    if (waveOutOfRange(wave, "selectWave")) return;
    currentWave = wave;
    if (const GS_parameter* record = ports[kSelectPort].ParamInfo) {
        // The engine value itself: the port's display curve has no say in which wave it names.
        const float value = static_cast<float>(wave) + record->minValue;
        sendParameterValue(kSelectPort, &value);
    }
    invalidate();
}

// --- the wave set -------------------------------------------------------------------------------

void GS_View_Multipoint::waveChanged(std::int32_t wave)
{
    if (orderStrip != nullptr) orderStrip->markPreviewDirty(wave);
}

void GS_View_Multipoint::sendWaveSet()
{
    invalidate();
    const GS_parameter* record = ports[kCurvePort].ParamInfo;
    if (record == nullptr) return;
    const float capacity = record->maxValue;
    if (!(capacity >= static_cast<float>(kWaveSetBytes)) || capacity > kLargestCapacity) {
        GS_STD::printf("%s: the wave set (%d bytes) does not fit parameter %s (%g bytes)", getName(), kWaveSetBytes,
                       record->longName, static_cast<double>(capacity));
        return;
    }
    // The interface reads the parameter's whole capacity.
    std::vector<char> block(static_cast<std::size_t>(capacity), 0);
    for (std::size_t w = 0; w < waves.size(); ++w)
        std::memcpy(block.data() + w * sizeof(Wave), waves[w].data(), sizeof(Wave));
    sendParameterValue(kCurvePort, block.data());
}

void GS_View_Multipoint::setWave(std::int32_t wave, const float* samples)
{
    if (waveOutOfRange(wave, "setWave") || samples == nullptr) return;
    Wave& target = waves[static_cast<std::size_t>(wave)];
    std::transform(samples, samples + kWavePoints, target.begin(), limitedSample);
    waveChanged(wave);
    sendWaveSet();
}

const GS_View_Multipoint::Wave* GS_View_Multipoint::getWave(std::int32_t wave) const
{
    return wave >= 0 && wave < kWaveCount ? &waves[static_cast<std::size_t>(wave)] : nullptr;
}

void GS_View_Multipoint::moveWave(std::int32_t from, std::int32_t to)
{
    if (waveOutOfRange(from, "moveWave") || waveOutOfRange(to, "moveWave")) return;
    const auto f = waves.begin() + from;
    const auto t = waves.begin() + to;
    if (from < to) std::rotate(f, f + 1, t + 1);
    else if (from > to) std::rotate(t, f, f + 1);
    for (std::int32_t w = std::min(from, to); w <= std::max(from, to); ++w) waveChanged(w);
    sendWaveSet();
}

void GS_View_Multipoint::copyWave(std::int32_t from, std::int32_t to)
{
    if (waveOutOfRange(from, "copyWave") || waveOutOfRange(to, "copyWave") || from == to) return;
    waves[static_cast<std::size_t>(to)] = waves[static_cast<std::size_t>(from)];
    waveChanged(to);
    sendWaveSet();
}

void GS_View_Multipoint::morphWaves(std::int32_t a, std::int32_t b)
{
    if (waveOutOfRange(a, "morphWaves") || waveOutOfRange(b, "morphWaves")) return;
    const std::int32_t lower = std::min(a, b);
    const std::int32_t upper = std::max(a, b);
    if (upper - lower < 2) return;
    const Wave& from = waves[static_cast<std::size_t>(lower)];
    const Wave& to = waves[static_cast<std::size_t>(upper)];
    for (std::int32_t i = lower + 1; i < upper; ++i) {
        const float t = static_cast<float>(i - lower) / static_cast<float>(upper - lower);
        Wave& blend = waves[static_cast<std::size_t>(i)];
        for (std::size_t k = 0; k < blend.size(); ++k) blend[k] = from[k] + (to[k] - from[k]) * t;
        waveChanged(i);
    }
    sendWaveSet();
}

const float* GS_View_Multipoint::getWaveOverview(std::int32_t wave, std::int32_t count)
{
    if (waveOutOfRange(wave, "getWaveOverview")) return nullptr;
    if (count < 1 || count > kWavePoints) {
        GS_STD::printf("%s: getWaveOverview( %d, %d ) asks for an impossible count", getName(), wave, count);
        return nullptr;
    }
    const Wave& samples = waves[static_cast<std::size_t>(wave)];
    for (std::int32_t j = 0; j < count; ++j) {
        const std::int32_t begin = j * kWavePoints / count;
        const std::int32_t end = (j + 1) * kWavePoints / count;
        float peak = samples[static_cast<std::size_t>(begin)];
        for (std::int32_t k = begin + 1; k < end; ++k) {
            const float s = samples[static_cast<std::size_t>(k)];
            if (std::fabs(s) > std::fabs(peak)) peak = s;
        }
        overview[static_cast<std::size_t>(j)] = peak;
    }
    return overview.data();
}

// --- the order strip ----------------------------------------------------------------------------

void GS_View_Multipoint::attachOrderStrip(GS_View_MultiOrder* strip)
{
    GS_View_MultiOrder* former = orderStrip;
    orderStrip = strip;
    if (former != nullptr && former != strip) former->clientDetached(this);
    if (strip != nullptr) strip->setSelection(currentWave);
}

// --- drawing ------------------------------------------------------------------------------------

void GS_View_Multipoint::draw(GS_Context* context)
{
    if (context == nullptr) return;
    if (colours[kMultipointBackground] != nullptr) {
        context->setColour(colours[kMultipointBackground]);
        context->fillRect(bounds);
    }
    if (colours[kMultipointLine] == nullptr || bounds.width < 2 || bounds.height < 2) return;
    context->setColour(colours[kMultipointLine]);
    const Wave& wave = waves[static_cast<std::size_t>(currentWave)];
    const float step = bounds.width / static_cast<float>(kWavePoints - 1);
    const float middle = bounds.y + bounds.height / 2;
    const float half = (bounds.height - 2) / 2;
    for (std::size_t k = 1; k < wave.size(); ++k) {
        const vec2 a{bounds.x + step * static_cast<float>(k - 1), middle - wave[k - 1] * half};
        const vec2 b{bounds.x + step * static_cast<float>(k), middle - wave[k] * half};
        context->drawLine(a, b, 1.0f);
    }
}
