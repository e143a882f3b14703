#pragma once
// GS_View_Rec_Knob: a simple vertical-drag knob ("Rec_Knob" in GUI Scripts) that can also
// record its movements into a series of parameters, one per step of a running sequence.
//
// The series starts at port 2's parameter (step 0); step k is the parameter whose number lies
// k × "recParamOffset" further on. Port 3 is the sequence position, a meter read on the editor
// timer: while recording, the value the user drags goes into the step after the current one.
// A command-click arms recording (from the value 0, not the knob's value), the next tick makes
// it active, the release ends it. A write happens only when the step or the value changed.
//
// A series that runs past the engine's parameter list, or reaches a parameter that is not a
// plain value (a meter, a data block), writes nothing there.
//
// Like the knob, an optional integer parameter on port 1 names its value in the child label,
// "..." for the name "none".
//
// THREADS: the editor's thread only.

#include "GS_View/Controls/knobs_buttons/GS_View_Knob.h"
#include "GS_View/GS_ViewControl.h"

#include <cstdint>

class GS_View_Rec_Knob : public GS_ViewControl {
public:
    enum RecordingState : std::int32_t { kOff = 0, kArmed = 1, kRecording = 2 };
    static constexpr std::int32_t kValuePort = 0;
    static constexpr std::int32_t kMenuPort = 1;
    static constexpr std::int32_t kRecParamPort = 2;
    static constexpr std::int32_t kRecStepPort = 3;
    // The items of the edit menu's "Rec Param Offset" submenu; each carries its offset entry.
    static constexpr GS_MenuItemId kOffsetItem = ownCommand(1);

    GS_View_Rec_Knob(GS_ViewMan* viewMan, const GS_Rect& bounds);
    ~GS_View_Rec_Knob() override;
    static GS_ViewControl* create(GS_ViewMan* viewMan, GS_Rect* bounds);

    const char* getTypeName() override;
    void connectParameterPort(std::int32_t i, GS_parameter* record) override;
    void setParameterValue(std::int32_t i, const void* value) override;
    void mouseDoubleClick(vec2* where, std::uint32_t modifiers) override;
    bool mouseDown(vec2* where, std::uint32_t modifiers) override;
    void mouseDrag(vec2* where, std::uint32_t modifiers) override;
    void mouseUp(vec2* where, std::uint32_t modifiers) override;
    void timer() override;
    bool handleMenuCommand(vec2* where, std::int32_t menuValue, std::int32_t index, GS_MenuItem* item) override;
    bool buildEditMenu(vec2* where, bool withHeader) override;
    void draw(GS_Context* context) override;
    void addChildControl(GS_ViewControl* child, std::uint32_t layerMask, bool offsetByOrigin) override;
    void outputControl(std::FILE* file) override;
    void setProperty(const char* name, std::int32_t index, const char* value) override;
    // Writes the recorded value into the record step's parameter, once per change of step or
    // value, while recording is active.
    virtual void recordValue();

    float getKnobValue() const { return value; }
    float getDragUnit() const { return dragUnit; }
    float getRecordedValue() const { return recordedValue; }
    std::int32_t getParameterOffset() const { return parameterOffset; }
    std::int32_t getRecordStep() const { return recordStep; }
    std::int32_t getRecordingState() const { return recordingState; }
    bool menuShowsValue() const { return menuHasValue; }
    // The frame value of the foreground graphic.
    float getDrawnValue() const;

private:
    float valueMin = 0, valueMax = 100, valueDefault = 50;
    float value = 50;
    float menuMin = 0, menuMax = 16, menuDefault = 0;
    float menuValue = 0;
    GS_ValueNameTable menuTexts{"GS_View/Controls/RecKnob"};
    float dragStartValue = 0;
    vec2 downPoint{};
    float dragUnit = 1;
    std::int32_t fine = 0;
    bool menuHasValue = true;
    float recordedValue = 0;
    std::int32_t parameterOffset = 0;
    std::int32_t recordStep = 0;
    std::int32_t recordingState = kOff;
    float lastRecordedValue = 1000;
    std::int32_t lastRecordedStep = -1;
};
