#pragma once
// GS_View_ValueDisplay: a read-only field that shows the current value of a meter or float
// parameter (port 0) as a number with a chosen count of decimal places, or as a time ("250.0ms",
// "1.5s"), or drives the "DisplayValue" graphic with it. It has no mouse, wheel or key
// behaviour of its own.
//
// The Display polls: while it is visible and bound, each editor tick compares the engine's
// value with the one it showed last and redraws only when they differ. Values pushed to the
// port do not touch the shown value, so hidden (host-invisible) parameters are followed too.
//
// THREADS: the editor's thread only.

#include "GS_View/GS_FontControl.h"

#include <cstdint>
#include <string>

class GS_View_ValueDisplay : public GS_FontControl {
public:
    enum TextFormat : std::int32_t { kNone = 0, kSeconds = 1 };
    static constexpr std::int32_t kMaxDecimalPlaces = 10;

    GS_View_ValueDisplay(GS_ViewMan* viewMan, const GS_Rect& bounds);
    static GS_ViewControl* create(GS_ViewMan* viewMan, GS_Rect* bounds);

    // The font control's four rows, then "Decimal Places" and "Text Format".
    std::int32_t getProperties(GS_PropertyDescriptor* table) override;
    const char* getTypeName() override;
    // Port 0 with a parameter it accepts takes the parameter's range and default (the default
    // becomes the shown value) and joins the timer chain.
    void connectParameterPort(std::int32_t i, GS_parameter* record) override;
    // While bound and visible: a changed engine value is stored and the Display redraws.
    void timer() override;
    bool handleMenuCommand(vec2* where, std::int32_t menuValue, std::int32_t index, GS_MenuItem* item) override;
    bool buildEditMenu(vec2* where, bool withHeader) override;
    void draw(GS_Context* context) override;
    void setProperty(const char* name, std::int32_t index, const char* value) override;
    bool isMidiLearnable() override;

    // The text shown for engine value `v` with the present decimal places and text format:
    // fixed notation, as a time "…ms" below 1 and "…s" from 1 on, empty for an unknown format.
    std::string formatValue(float v) const;

    float getShownValue() const { return shownValue; }
    float getMinimum() const { return minimum; }
    float getMaximum() const { return maximum; }
    std::int32_t getDecimalPlaces() const { return decimalPlaces; }
    std::int32_t getTextFormat() const { return textFormat; }

private:
    // The engine's current value of port 0's parameter; false when unbound or unreadable.
    bool readEngineValue(float& out) const;

    float minimum = 0;
    float maximum = 0;
    float defaultValue = 0;
    float shownValue = 0;
    std::int32_t decimalPlaces = 0;
    std::int32_t textFormat = kNone;
};
