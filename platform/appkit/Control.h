#pragma once
// What the window system's controls share: a tag, an action sent to a target, a font, a
// value shown as text, and the colours they are drawn in.
//
// The action is a callback standing for target and action together; it receives the
// control that sends it (the sender), whose tag tells the target which control spoke.
//
// THREADS: main thread only (the thread that owns the main run loop), like every view.

#include "platform/appkit/Window.h"

#include <cstdint>
#include <functional>
#include <string>

namespace gs::plat::appkit {

// A colour: red, green, blue and alpha, 0..1, straight (not premultiplied).
struct Colour {
    double red = 0;
    double green = 0;
    double blue = 0;
    double alpha = 1;
    bool operator==(const Colour&) const = default;

    static constexpr Colour black() { return {0, 0, 0, 1}; }
    static constexpr Colour white() { return {1, 1, 1, 1}; }
};

// A font by name and point size; the window system only records it.
struct Font {
    std::string name;
    double pointSize = 0;
    bool operator==(const Font&) const = default;
};

class Control : public View {
public:
    using Action = std::function<void(Control& sender)>;

    explicit Control(Rect frame);

    std::int64_t tag() const { return tag_; }
    void setTag(std::int64_t tag) { tag_ = tag; }

    // The target and action: run by sendAction. [main thread]
    void setAction(Action action) { action_ = std::move(action); }
    bool hasAction() const { return static_cast<bool>(action_); }
    // Runs the action with this control as sender (the control stays alive meanwhile, even
    // when the action removes it); false when there is none or the control is disabled.
    // [main thread]
    bool sendAction();

    bool isEnabled() const { return enabled_; }
    void setEnabled(bool on) { enabled_ = on; }

    const Font& font() const { return font_; }
    void setFont(Font font) { font_ = std::move(font); }

    // The value as UTF-8 text.
    virtual std::string stringValue() const { return {}; }
    virtual void setStringValue(std::string value) { (void)value; }

private:
    std::int64_t tag_ = 0;
    Action action_;
    bool enabled_ = true;
    Font font_;
};

}  // namespace gs::plat::appkit
