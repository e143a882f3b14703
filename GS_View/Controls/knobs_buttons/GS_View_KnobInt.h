#pragma once
// GS_View_KnobInt: the rotary switch of GUI Scripts ("Rotary Switch"), a stepped knob for an
// integer parameter (port 0). It shows the current step as a frame of its graphics, steps by
// vertical drags (a fixed number of pixels per step, or a fixed travel for the whole range),
// one step per wheel event, or by a value name chosen from its context menu, and it reports
// every change in the view manager's display record 0. Port 1 only offers a parameter to
// modulation assignment; the switch shows no modulation.
//
// Like the knob it keeps its own value as a position: an engine value e is shown as step
// floor(applyParameterCurve(0, 1, e) + 0.5), and a position goes back through
// changeParameterValue, which maps it with direction 0.
//
// Steps are whole numbers held in 32 bits: ranges and values beyond them are cut to them, and
// a value name is looked up only inside the table of names.
//
// THREADS: the editor's thread only.

#include "GS_View/Controls/knobs_buttons/GS_View_Knob.h"
#include "GS_View/GS_ViewControl.h"

#include <cstdint>
#include <cstdio>

class GS_View_KnobInt : public GS_ViewControl {
public:
    GS_View_KnobInt(GS_ViewMan* viewMan, const GS_Rect& bounds);
    ~GS_View_KnobInt() override;
    static GS_ViewControl* create(GS_ViewMan* viewMan, GS_Rect* bounds);

    void receiveMessage(GS_Object* sender, GS_Message message, std::int32_t argument, void* data) override;
    std::int32_t getProperties(GS_PropertyDescriptor* table) override;
    const char* getTypeName() override;
    void connectParameterPort(std::int32_t i, GS_parameter* record) override;
    void setParameterValue(std::int32_t i, const void* value) override;
    // The base change, then the step's name (or number) into display record 0.
    void changeParameterValue(std::int32_t i, const void* value) override;
    void mouseDoubleClick(vec2* where, std::uint32_t modifiers) override;
    bool mouseDown(vec2* where, std::uint32_t modifiers) override;
    void mouseDrag(vec2* where, std::uint32_t modifiers) override;
    void mouseUp(vec2* where, std::uint32_t modifiers) override;
    void mouseWheel(std::int32_t steps, std::uint32_t modifiers) override;
    bool mouseEnter(vec2* where) override;
    void timer() override;
    bool handleMenuCommand(vec2* where, std::int32_t menuValue, std::int32_t index, GS_MenuItem* item) override;
    bool buildEditMenu(vec2* where, bool withHeader) override;
    GS_parameter* getModTargetParameter(std::int32_t kind, const char* sourceName,
                                        const GS_parameter* source) override;
    void draw(GS_Context* context) override;
    bool isRound() override;
    bool isMidiLearnable() override;
    // A label added as the switch's child shows the current step's name while the switch has
    // value names, and keeps it against texts set by scripts; it follows the step from then on.
    void addChildControl(GS_ViewControl* child, std::uint32_t layerMask, bool offsetByOrigin) override;
    void outputControl(std::FILE* file) override;
    void setProperty(const char* name, std::int32_t index, const char* value) override;

    // One item per value of port 0's parameter into menu `menu` of the open menu (command 23,
    // number = value - minimum), leaving out values named exactly "#hidden"; the current step
    // is checked unless the parameter's flags have their top bit set. Answers the checked
    // item's index (0: none).
    virtual std::int32_t addValueMenuItems(std::int32_t menu);

    // The frame value the foreground and pointer are drawn with for the current step.
    float getFrameValue() const;
    std::int32_t getCurrentStep() const { return currentStep; }
    std::int32_t getMinimum() const { return minimum; }
    std::int32_t getMaximum() const { return maximum; }
    // The value names of port 0's parameter (32 bytes each), or none.
    const char* getValueTextTable() const { return valueTexts.data(); }

    // Ranges of more steps than this get no value menu.
    static constexpr std::int32_t kMaxMenuRange = 39;

private:
    // The name of the current step into `out` (at most 32 bytes with its end); false when the
    // step lies outside the table of names or there is none.
    bool currentStepName(char (&out)[GS_ValueNameTable::kRowBytes + 1]) const;
    // The current step's name into the child label that shows it, when there is one.
    void showStepInLabel();
    // The step, name and module of port 0's parameter into display record 0.
    void showStep();
    // The drag mapping from the drag start step at `point`.
    void dragTo(const vec2& point);
    // `v` limited to the switch's range.
    float limited(float v) const;

    std::int32_t minimum = 0, maximum = 100, defaultStep = 50;
    std::int32_t currentStep = 0;
    GS_ValueNameTable valueTexts{"GS_View/Controls/GS_View_KnobInt"};
    vec2 downPoint{};
    vec2 lastDragPoint{};
    std::int32_t dragStartStep = 0;
    std::int32_t foreGroundBlend = 0;
    std::int32_t pointerBlend = 0;
    std::int32_t constSteps = 1;
    std::int32_t stepSize = 40;
    float angleValue1 = 0;
    float angleValueN = 100;
    // Whether the first child is a label this switch set to show the step's name.
    bool labelShowsStep = false;
};
