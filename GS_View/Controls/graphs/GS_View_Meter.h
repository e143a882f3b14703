#pragma once
// GS_View_Meter: the level meter of GUI Scripts ("Meter"). It shows engine meter values and
// takes no mouse input. What it shows depends on the ports a script connects and four switches:
// - port 0 "Meter Value" (a meter): a bar, or a frame of its "MeterValue" graphic, horizontal
//   or vertical, with an optional handle; with "RunningLight" one lamp of a chain that lights
//   while the value lies in its own window [runningStep, runningStep + runningRange), dimmed
//   across the window with "Dimming";
// - port 1 "MultiMeter": up to eight level lines of a multi-meter record (MultiMeterRecord);
// - port 2 "SurroundVU": sixteen cells of four-bit levels from the record's first 8 bytes.
// The meter polls the engine in its timer and redraws only when what it shows changes; a
// steady record is read on every fifth tick. It applies no ballistics: the values are shown as
// the engine provides them. With "ModuleUpdate" a change of the meter value refreshes every
// control of the meter parameter's module instead.
//
// Records are read with memcpy of their known sizes; a record parameter smaller than what the
// meter reads is refused at connection. Ranges of zero width draw no bar, and non-finite
// meter values are not taken.
//
// THREADS: the editor's thread only.

#include "GS_View/GS_ViewControl.h"
#include "GlimmersetFrame/GS_LogOnce.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>

// The engine's multi-meter record as the meter reads it.
struct MultiMeterRecord {
    std::uint8_t levels[8];    // one level per line, 0..divisions; 255: the line is not shown
    std::int32_t divisions;    // the level that reaches the far end
};
static_assert(sizeof(MultiMeterRecord) == 12);
static_assert(offsetof(MultiMeterRecord, divisions) == 8);

class GS_View_Meter : public GS_ViewControl {
public:
    static constexpr std::int32_t kValuePort = 0;
    static constexpr std::int32_t kMultiMeterPort = 1;
    static constexpr std::int32_t kSurroundPort = 2;
    // Bytes the meter reads from a surround record.
    static constexpr std::int32_t kSurroundBytes = 8;
    // Ticks a steady record is left unread.
    static constexpr std::int32_t kSteadyTicks = 4;

    GS_View_Meter(GS_ViewMan* viewMan, const GS_Rect& bounds);
    ~GS_View_Meter() override;
    static GS_ViewControl* create(GS_ViewMan* viewMan, GS_Rect* bounds);

    const char* getTypeName() override;
    // Port 0 takes its parameter's range; ports 1 and 2 refuse a record smaller than what the
    // meter reads, with one line.
    void connectParameterPort(std::int32_t i, GS_parameter* record) override;
    void* getParameterValuePointer(std::int32_t i) override;
    void setParameterValue(std::int32_t i, const void* value) override;
    bool mouseDown(vec2* where, std::uint32_t modifiers) override;
    void mouseDrag(vec2* where, std::uint32_t modifiers) override;
    void mouseUp(vec2* where, std::uint32_t modifiers) override;
    void timer() override;
    bool handleMenuCommand(vec2* where, std::int32_t menuValue, std::int32_t index, GS_MenuItem* item) override;
    bool buildEditMenu(vec2* where, bool withHeader) override;
    void draw(GS_Context* context) override;
    // Duplicating a running lamp makes the next lamp of its chain.
    void copySettingsTo(GS_ViewControl* other) override;
    void outputControl(std::FILE* file) override;
    void setProperty(const char* key, std::int32_t index, const char* value) override;

    float getMeterValue() const { return meterValue; }
    float getMinValue() const { return minValue; }
    float getMaxValue() const { return maxValue; }
    bool isVertical() const { return vertical; }
    bool updatesModule() const { return moduleUpdate; }
    bool isDimming() const { return dimming; }
    bool isRunningLight() const { return runningLight; }
    float getRunningStep() const { return runningStep; }
    float getRunningRange() const { return runningRange; }
    const std::array<std::uint8_t, 8>& getLevels() const { return levels; }
    std::int32_t getDivisions() const { return divisions; }

private:
    // Reads port `port`'s record when its countdown has run out; false when the tick ends here.
    bool pollRecord(std::int32_t port);
    void pollValue(float v);
    void pollRunningLight(float v);
    // Pushes every plain parameter of the meter parameter's module to its controls.
    void refreshModule();
    bool inWindow(float v) const;
    void drawValue(GS_Context* context);
    void drawMultiMeter(GS_Context* context);
    void drawSurround(GS_Context* context);
    void toggle(std::int32_t number);

    float minValue = 0;
    float maxValue = 1;
    float meterValue = 0;
    std::array<std::uint8_t, 8> levels{};
    std::int32_t divisions = 0;
    std::int32_t pollCountdown = 0;
    bool vertical = false;
    bool moduleUpdate = false;
    bool dimming = false;
    bool runningLight = false;
    float runningStep = 0;
    float runningRange = 1;
    GS_LogOnce missingRecordLog;
    GS_LogOnce divisionsLog;
};
