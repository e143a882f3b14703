#pragma once
// The widgets small dialogs are built from: a box that frames them, push buttons, and labels.
// A text field (TextField) and a text area (TextView) complete the set.
//
// A box holds a content view inset by its content margins; what the dialog shows goes into
// that content view. A button sends its action when a mouse press that began on it ends on
// it. A label is a text field that cannot be edited and draws neither background nor border.
//
// Buttons, fields and areas take part in the key-view chain (View::nextKeyView): Tab in a
// field or on a button moves the keyboard focus on to the next view that accepts it.
//
// Drawing is plain: a box fills its rounded rectangle, strokes its border and writes its
// title; a button draws its frame and centres its title; a label writes its text.
//
// THREADS: main thread only (the thread that owns the main run loop), like every view.

#include "platform/appkit/Control.h"
#include "platform/appkit/TextField.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace gs::plat::appkit {

enum class BoxType : std::int32_t { primary = 0, separator = 2, custom = 4 };
enum class BorderType : std::int32_t { none = 0, line = 1, bezel = 2, groove = 3 };
enum class TitlePosition : std::int32_t {
    noTitle = 0,
    aboveTop = 1,
    atTop = 2,
    belowTop = 3,
    aboveBottom = 4,
    atBottom = 5,
    belowBottom = 6,
};

class Box : public View {
public:
    // A box with an empty content view filling it inside the default margins.
    explicit Box(Rect frame);

    // The view the box's contents go into; held by the box for its whole life.
    View* contentView() const { return content_; }
    // Space between the box's edges and its content view, left/right and bottom/top.
    Size contentViewMargins() const { return margins_; }
    void setContentViewMargins(Size margins);
    void setFrame(Rect frame) override;

    BoxType boxType() const { return type_; }
    void setBoxType(BoxType type) { type_ = type; }
    BorderType borderType() const { return borderType_; }
    void setBorderType(BorderType type) { borderType_ = type; }
    double borderWidth() const { return borderWidth_; }
    void setBorderWidth(double width) { borderWidth_ = width; }
    double cornerRadius() const { return cornerRadius_; }
    void setCornerRadius(double radius) { cornerRadius_ = radius; }
    const Colour& fillColour() const { return fill_; }
    void setFillColour(Colour colour) { fill_ = colour; }
    const Colour& borderColour() const { return border_; }
    void setBorderColour(Colour colour) { border_ = colour; }
    const std::string& title() const { return title_; }
    void setTitle(std::string title) { title_ = std::move(title); }
    TitlePosition titlePosition() const { return titlePosition_; }
    void setTitlePosition(TitlePosition position) { titlePosition_ = position; }
    // The look the box asks for by name (recorded; drawing is the same for every name).
    const std::string& appearance() const { return appearance_; }
    void setAppearance(std::string name) { appearance_ = std::move(name); }

    bool isOpaque() const override { return false; }
    void drawRect(Rect dirty) override;

    // The window's background, the fill a dialog's box is given.
    static constexpr Colour windowBackgroundColour() { return {0.925, 0.925, 0.925, 1}; }

private:
    Rect contentFrame() const;

    View* content_ = nullptr;
    Size margins_{9, 13};
    BoxType type_ = BoxType::primary;
    BorderType borderType_ = BorderType::line;
    double borderWidth_ = 1;
    double cornerRadius_ = 0;
    Colour fill_{0, 0, 0, 0};
    Colour border_{0.55, 0.55, 0.55, 1};
    std::string title_;
    TitlePosition titlePosition_ = TitlePosition::atTop;
    std::string appearance_;
};

enum class ButtonType : std::int32_t { momentaryLight = 0, pushOnPushOff = 1, toggle = 2, switchButton = 3 };
// Bezel styles by number; 3 is the thick square one.
enum class BezelStyle : std::int32_t { rounded = 1, regularSquare = 2, thickSquare = 3, thickerSquare = 4 };

class Button : public Control {
public:
    explicit Button(Rect frame);

    const std::string& title() const { return title_; }
    void setTitle(std::string title) { title_ = std::move(title); }
    ButtonType buttonType() const { return type_; }
    void setButtonType(ButtonType type) { type_ = type; }
    BezelStyle bezelStyle() const { return bezel_; }
    void setBezelStyle(BezelStyle style) { bezel_ = style; }
    // Lit while a press that began on the button is over it.
    bool isHighlighted() const { return highlighted_; }

    std::string stringValue() const override { return title_; }
    void setStringValue(std::string value) override { title_ = std::move(value); }

    bool acceptsFirstResponder() override { return isEnabled(); }
    // A press lights the button; its release over the button sends the action.
    void mouseDown(const Event& event) override;
    void mouseDragged(const Event& event) override;
    void mouseUp(const Event& event) override;
    // Tab moves the focus along the key-view chain; other keys go on.
    void keyDown(const Event& event) override;
    void drawRect(Rect dirty) override;

private:
    bool isOver(const Event& event) const;

    std::string title_;
    ButtonType type_ = ButtonType::momentaryLight;
    BezelStyle bezel_ = BezelStyle::rounded;
    bool highlighted_ = false;
};

class Label : public TextField {
public:
    explicit Label(Rect frame);
};

// Writes `text` in one line inside `view`'s bounds while it draws: left aligned (or centred),
// vertically centred, in the view's font at its point size. Nothing outside drawRect, for an
// empty text, or when no font can be had. [main thread]
void drawTextInView(View& view, std::string_view text, const Font& font, const Colour& colour, bool centred);

}  // namespace gs::plat::appkit
