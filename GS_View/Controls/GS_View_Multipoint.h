#pragma once
// GS_View_Multipoint: the multi-point wave editor of GUI Scripts ("MultiPoint"), holding a set
// of 16 waves. This is the editor's core: the wave set, the current wave, and the operations an
// order strip (GS_View_MultiOrder) drives it with; drawing a wave and editing its points by
// hand come with the full editor.
//
// Each wave is kept rendered, as 256 samples in -1 .. 1; a sample handed in outside that range
// is limited to it and one that is not a number becomes 0, so every outline drawn from a wave
// stays finite.
//
// Ports: 0 "Curve" takes the wave set's data parameter; every change of the set sends the whole
// set there, as 16 waves of 256 native floats, wave 0 first (kWaveSetBytes), zero-padded to the
// parameter's capacity. A parameter too small for the set gets nothing and a log line. 1
// "Select" takes the current wave's parameter: wave w is the value w + the parameter's minimum.
//
// The editor keeps at most one order strip, which it does not own. The two forget each other
// when either goes away, and a strip replaced by another is told it lost its client, so neither
// keeps a pointer to a control that is gone.
//
// THREADS: the editor's thread only.

#include "GS_View/GS_ViewControl.h"

#include <array>
#include <cstdint>

class GS_View_MultiOrder;

class GS_View_Multipoint : public GS_ViewControl {
public:
    static constexpr std::int32_t kWaveCount = 16;
    static constexpr std::int32_t kWavePoints = 256;
    static constexpr std::int32_t kWaveSetBytes = kWaveCount * kWavePoints * static_cast<std::int32_t>(sizeof(float));
    enum Port : std::int32_t { kCurvePort, kSelectPort, kPortCount };

    using Wave = std::array<float, kWavePoints>;

    GS_View_Multipoint(GS_ViewMan* viewMan, const GS_Rect& bounds);
    ~GS_View_Multipoint() override;
    static GS_ViewControl* create(GS_ViewMan* viewMan, GS_Rect* bounds);

    const char* getTypeName() override;
    // A value on "Select" naming another wave in range makes it current and tells the strip.
    void setParameterValue(std::int32_t i, const void* value) override;
    void draw(GS_Context* context) override;

    // The operations an order strip uses. A wave number outside 0 .. 15 is refused with a log
    // line and changes nothing.
    //
    // Makes `wave` current and keeps the "Select" parameter in step with it.
    virtual void selectWave(std::int32_t wave);
    // Moves wave `from` to place `to`; the waves between shift one place towards `from`'s old
    // place.
    virtual void moveWave(std::int32_t from, std::int32_t to);
    // Copies wave `from` into wave `to`; nothing when they are equal.
    virtual void copyWave(std::int32_t from, std::int32_t to);
    // Every wave strictly between `a` and `b` becomes the linear blend of the two by its
    // distance from the lower one; nothing when they are equal or adjacent.
    virtual void morphWaves(std::int32_t a, std::int32_t b);
    // Remembers `strip` (none: no strip) and tells it the current wave.
    virtual void attachOrderStrip(GS_View_MultiOrder* strip);
    // `count` (1 .. 256) values: the wave cut into `count` consecutive equal shares, each
    // share's sample of largest magnitude with its sign. Valid until the next call; none for
    // a wave or count out of range.
    virtual const float* getWaveOverview(std::int32_t wave, std::int32_t count);

    // Replaces wave `wave` by `samples` (256 of them), limited as above.
    void setWave(std::int32_t wave, const float* samples);
    const Wave* getWave(std::int32_t wave) const;
    std::int32_t getCurrentWave() const { return currentWave; }
    GS_View_MultiOrder* getOrderStrip() const { return orderStrip; }

private:
    bool waveOutOfRange(std::int32_t wave, const char* operation) const;
    void waveChanged(std::int32_t wave);
    void sendWaveSet();

    std::array<Wave, kWaveCount> waves{};
    std::array<float, kWavePoints> overview{};
    std::int32_t currentWave = 0;
    GS_View_MultiOrder* orderStrip = nullptr;
};
