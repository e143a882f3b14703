#pragma once
// What a user does with the product skin's model code, played the same way in every format's
// editor (the VST 2 and VST 3 tests call it with their own instance): "Random Model" draws a
// code, a double click on the code opens its text input, the caret keys move in it, a typed
// code is entered with Return; then the skin's Undo and Redo buttons walk back and forth
// through both steps. Each step must bring back its own code, and "Random Model" must not be
// left lit by a restored press.

#include "GS_View/Controls/knobs_buttons/GS_View_Button.h"
#include "GS_View/Host/GS_Cocoa_TextWidgets.h"
#include "GS_View/Host/GS_Cocoa_ViewMan.h"
#include "GlimmersetFrame/GS_AudioManager.h"
#include "platform/appkit/DialogWidgets.h"
#include "platform/appkit/TextField.h"
#include "tests/support/EditorHarness.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <string>

namespace gs::test {

inline void playModelCodeUndo(EditorHarness& harness, GS_AudioMan& engine)
{
    namespace ak = gs::plat::appkit;
    const std::int32_t params = engine.getParameterIndex("FDN", "Params");
    const std::int32_t rnd = engine.getParameterIndex("FDN", "Rnd");
    const auto code = [&] { return std::string(static_cast<const char*>(engine.getParameterValueComplex(params))); };
    const auto frames = [&](int n) {
        captureLog([&] {
            for (int i = 0; i < n; ++i) {
                harness.advance(0.1);  // a tick or more at any frame rate
                harness.displayIfNeeded();
            }
        });
    };
    const auto clickOn = [&](const char* name) {
        captureLog([&] { harness.click(harness.controlCentre(name)); });
        frames(6);
    };
    auto* randomModel = dynamic_cast<GS_View_Button*>(harness.control("Random Model"));
    auto* viewMan = dynamic_cast<GS_Cocoa_ViewMan*>(harness.shownViewMan());
    ASSERT_NE(randomModel, nullptr);
    ASSERT_NE(viewMan, nullptr);
    frames(3);
    const std::string initial = code();

    clickOn("Random Model");
    const std::string drawn = code();
    ASSERT_NE(drawn, initial);
    ASSERT_FALSE((randomModel->getShownValue() == randomModel->getOnValue()));

    // The code's text input names what it edits and starts with the whole code selected.
    captureLog([&] { harness.doubleClick(harness.controlCentre("Model Code")); });
    frames(1);
    GS_Quorivane_TextField* field = viewMan->getTextField();
    ASSERT_NE(field, nullptr);
    ASSERT_NE(viewMan->getDialogBox(), nullptr);
    bool captioned = false;
    for (ak::View* v : viewMan->getDialogBox()->contentView()->subviews())
        if (auto* label = dynamic_cast<ak::Label*>(v)) captioned = captioned || label->stringValue() == "Model Code";
    EXPECT_TRUE(captioned);
    EXPECT_EQ(field->stringValue(), drawn);
    EXPECT_EQ(field->selectedRange(), (ak::TextRange{0, drawn.size()}));

    // End, one step left and Backspace remove the code's last letter but one; "Q" and "7"
    // go in there, End and "4" at the end: the rest of the code stays.
    std::string typed = drawn;
    typed.erase(typed.size() - 2, 1);
    typed.insert(typed.size() - 1, "Q7");
    typed += "4";
    captureLog([&] {
        harness.key("", ak::kEndKeyCode);
        harness.key("", ak::kLeftArrowKeyCode);
        harness.key("\x7f", ak::kDeleteKeyCode);
        harness.key("Q", 0);
        harness.key("7", 0);
        harness.key("", ak::kEndKeyCode);
        harness.key("4", 0);
        harness.key("\r", ak::kReturnKeyCode);
    });
    frames(3);
    EXPECT_EQ(viewMan->getDialogBox(), nullptr);
    EXPECT_EQ(code(), typed);

    // Each step back and forth brings back its own code.
    struct Step {
        const char* button;
        std::string expected;
    };
    const Step steps[] = {
        {"UndoButton", drawn}, {"UndoButton", initial}, {"RedoButton", drawn},
        {"RedoButton", typed}, {"UndoButton", drawn},   {"RedoButton", typed},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(std::string(step.button) + " to " + step.expected);
        clickOn(step.button);
        EXPECT_EQ(code(), step.expected);
        EXPECT_FALSE((randomModel->getShownValue() == randomModel->getOnValue())) << "a restored press is not left lit";
        EXPECT_EQ(engine.getParameterValue(rnd, false), 0);
    }

    // The next press of "Random Model" draws a new code again.
    clickOn("Random Model");
    EXPECT_NE(code(), typed);
}

}  // namespace gs::test
