#pragma once
// GS_StateButton::Control: the text button of many looks ("StateButton"). Each look, a state,
// has its own graphic and colours (fill, border, text, progress), and one state is shown at a
// time. The button has no parameter and no behaviour of its own: the view that builds it
// chooses the state, sets the label, keeps its data on it (user data) and takes its presses
// through delegates. The preset views build their tag buttons from it, and the preset browser
// shows the database scan's progress in one from its GUI Script.
//
// - The graphic fills the button behind the label, or (graphic placement 1) is a square icon
//   at the left with the label after it.
// - With a progress colour and a progress source the button is a progress bar: the part done
//   is filled with the progress colour, the rest with the fill colour.
// - A context click goes to the menu delegate first; what it does not handle, and every other
//   press, drag and release, goes to the mouse delegate.
// - Layout containers size it by the resize modes and weights it carries.
//
// The button has no ports, colour slots or graphic slots; its GUI Script keys are the font
// control's and the resize rows. Graphics, colours and delegates are not owned: whoever sets
// them keeps them alive while the button lives, or clears them first.
//
// THREADS: the editor's thread only.

#include "GS_View/GS_FontControl.h"
#include "GS_View/GS_Layout.h"
#include "archives/GS_UserDataMixIn.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

class GS_Colour;
class GS_Graphic;
class GS_View_MenuDelegate;
class GS_View_MouseDelegate;
class GS_View_ProgressDelegate;

namespace GS_StateButton {

// One look of the button.
struct State {
    enum ColourIndex : std::size_t { kFill, kBorder, kText, kProgress };
    std::array<GS_Graphic*, 1> graphics{};
    std::array<GS_Colour*, 4> colours{};
};

class Control : public GS_FontControl, public GS_UserDataMixIn, public GS_Layout::ResizeSetable {
public:
    enum GraphicPlacement : std::int32_t { kGraphicBehind = 0, kGraphicIcon = 1 };

    // A button with one empty state, shown.
    Control(GS_ViewMan* viewMan, const GS_Rect& bounds);
    static GS_ViewControl* create(GS_ViewMan* viewMan, GS_Rect* bounds);

    // The font control's four rows, then the four resize rows.
    std::int32_t getProperties(GS_PropertyDescriptor* table) override;
    const char* getTypeName() override;
    void mouseDoubleClick(vec2* where, std::uint32_t modifiers) override;
    // A context click (Control or the right button) is offered to the menu delegate; unless it
    // handles it, the mouse delegate takes the press. False without a delegate that takes it.
    bool mouseDown(vec2* where, std::uint32_t modifiers) override;
    void mouseDrag(vec2* where, std::uint32_t modifiers) override;
    void mouseUp(vec2* where, std::uint32_t modifiers) override;
    // Draws only the part of the button inside the context's clip.
    void draw(GS_Context* context) override;

    // --- what the building view sets ------------------------------------------------------
    std::int32_t getStateCount() const { return static_cast<std::int32_t>(states.size()); }
    // Grows the list with empty states or shrinks it; at least one state stays, and the current
    // state is kept inside the list.
    void setStateCount(std::int32_t count);
    // State `i`, none outside the list.
    State* getState(std::int32_t i);
    std::int32_t getCurrentState() const { return currentState; }
    // Shows state `i`; an index outside the list is refused with a log line.
    void setCurrentState(std::int32_t i);
    const std::string& getLabel() const { return label; }
    void setLabel(const char* text);
    float getMarginX() const { return marginX; }
    float getMarginY() const { return marginY; }
    void setMargins(float x, float y);
    std::int32_t getGraphicPlacement() const { return graphicPlacement; }
    void setGraphicPlacement(std::int32_t placement);
    void setMenuDelegate(GS_View_MenuDelegate* delegate) { menuDelegate = delegate; }
    void setMouseDelegate(GS_View_MouseDelegate* delegate) { mouseDelegate = delegate; }
    void setProgressDelegate(GS_View_ProgressDelegate* delegate) { progressDelegate = delegate; }

private:
    GS_View_MenuDelegate* menuDelegate = nullptr;
    GS_View_MouseDelegate* mouseDelegate = nullptr;
    GS_View_ProgressDelegate* progressDelegate = nullptr;
    std::int32_t currentState = 0;
    std::string label;
    float marginX = 0;
    float marginY = 0;
    std::int32_t graphicPlacement = kGraphicBehind;
    std::vector<State> states{1};
};

}  // namespace GS_StateButton
