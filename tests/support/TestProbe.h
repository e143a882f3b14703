#pragma once
// A control type for editor tests: "TestProbe". It fills its bounds with one colour (settable),
// counts how often it is drawn, keeps the numbered messages it hears and records every event
// that reaches its own handlers, in its own
// control coordinates (relative to its top left, in GUI units), as lines such as
// "down 10,5 m2", "drag 12,5", "up 12,5", "double 10,5", "wheel 3", "key 29 m1".
//
// The type is registered only by test view managers (registerTestProbeType); a GUI Script
// places it like any other: CONTROL type='TestProbe' name='P1' bounds='100 100 50 20' ...
//
// Its one port, "Value", takes a value parameter (kinds 0 to 3):
//   PARAMETER control='P1' port='Value' module='FDN' parameter='FB'
// Every value that reaches the port is kept in `values`. A drag over a bound probe sets the
// parameter from the pointer's horizontal place (the left edge the minimum, the right edge the
// maximum), as a user moves a control: inside the gesture the press opened.
//
// THREADS: the editor's thread.

#include "GS_View/GS_ViewControl.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

class GS_ViewMan;

namespace gs::test {

class TestProbe : public GS_ViewControl {
public:
    static constexpr const char* kTypeName = "TestProbe";
    static constexpr std::uint32_t kFill = 0x3366CCu;  // 0xRRGGBB, opaque

    TestProbe(GS_ViewMan* viewMan, const GS_Rect& bounds);
    static GS_ViewControl* create(GS_ViewMan* viewMan, GS_Rect* bounds);

    const char* getTypeName() override { return kTypeName; }
    void draw(GS_Context* context) override;
    bool mouseDown(vec2* where, std::uint32_t modifiers) override;
    void mouseDrag(vec2* where, std::uint32_t modifiers) override;
    void mouseUp(vec2* where, std::uint32_t modifiers) override;
    bool wantsDoubleClick() override { return takesDoubleClicks; }
    void mouseDoubleClick(vec2* where, std::uint32_t modifiers) override;
    void mouseWheel(std::int32_t steps, std::uint32_t modifiers) override;
    bool keyPressed(std::int32_t character, std::uint32_t modifiers) override;
    void setParameterValue(std::int32_t i, const void* value) override;
    // Records the message, then handles it as any control does.
    void receiveMessage(GS_Object* sender, GS_Message message, std::int32_t argument, void* data) override;
    // Marks the probe as one of the kinds a pane's painter treats apart (lights, primitives).
    void addKinds(std::uint32_t typeBits) { typeMask |= typeBits; }

    // What the probe answers.
    bool takesPresses = true;
    bool takesDoubleClicks = false;
    bool takesKeys = false;

    // The colour it fills with, 0xRRGGBBAA (opaque kFill at first).
    std::uint32_t fill = kFill << 8 | 0xFFu;

    std::vector<std::string> events;
    std::int32_t paintCount = 0;
    // The numbered messages that reached it: (message, argument), in order.
    std::vector<std::pair<GS_Message, std::int32_t>> messages;
    // The pages selected by message kSelectPage, as "<argument> <page name>", in order.
    std::vector<std::string> selectedPages;
    // The values that reached the "Value" port, in order.
    std::vector<float> values;

private:
    void note(const char* what, const vec2& where, std::uint32_t modifiers);
};

// Adds the "TestProbe" row to the process's control registry when it has none; call it after
// the view manager registered its types.
void registerTestProbeType();
// Adds a test-only control type under `typeName` (20 x 20 by default) when the registry has none
// of that name.
void registerTestControlType(const char* typeName, GS_ViewControl::Factory factory, std::int32_t instanceSize);

}  // namespace gs::test
