#include "GS_View/Controls/GS_BasicControls.h"

#include "GS_View/Controls/GS_PlaceholderControl.h"
#include "GS_View/GS_Context.h"
#include "GS_View/GS_ViewMan.h"
#include "GlimmersetFrame/GS_Parameter.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr std::int32_t kMenuWord = 0x804;

constexpr std::int32_t kMenuTypes[] = {kMenuWord};

constexpr std::int32_t kIntegerTypes[] = {0};
constexpr GS_ViewControl_PortDescriptor kButtonPorts[] = {
    {0, "Button Value", 1, kIntegerTypes},
    {1, "Mirror Value", 1, kIntegerTypes},
    {2, "Context Menu", 1, kMenuTypes},
};
const FixedString32 kButtonColours[] = {"Background", "Border", "Text", "BackgroundHilite", "TextHilite"};
const FixedString32 kButtonGraphics[] = {"ButtonBackground", "ButtonForeGround", "ButtonONGraphic",
                                         "ButtonOFFGraphic"};

void copyCut(char* target, std::size_t capacity, const char* source)
{
    const char* text = source != nullptr ? source : "";
    const std::size_t n = strnlen(text, capacity - 1);
    std::memcpy(target, text, n);
    target[n] = '\0';
}

}  // namespace

// --- button ------------------------------------------------------------------------------------

GS_View_Button::GS_View_Button(GS_ViewMan* owner, const GS_Rect& rect) : GS_ViewControl(owner, rect)
{
    setLabelName("Button On-Off");
    factory = &GS_View_Button::create;
    initialize(0, 3, kButtonPorts, 0, nullptr, 5, kButtonColours, 4, kButtonGraphics, false);
}

GS_ViewControl* GS_View_Button::create(GS_ViewMan* owner, GS_Rect* rect) { return new GS_View_Button(owner, *rect); }

const char* GS_View_Button::getTypeName() { return "Button On-Off"; }

void GS_View_Button::setButtonText(const char* newText)
{
    copyCut(buttonText, sizeof buttonText, newText);
    invalidate();
}

bool GS_View_Button::mouseDown(vec2*, std::uint32_t modifiers)
{
    mouseDownModifiers = modifiers;
    const GS_parameter* record = ports[0].ParamInfo;
    const float off = record != nullptr ? record->minValue : 0.0f;
    const float next = ports[0].value != off ? off : 1.0f;
    changeParameterValue(0, &next);
    // Only the web-link command takes the button's text (its address).
    constexpr std::uint32_t kLinkCommand = 0x5F6C6E6Bu;  // '_lnk'
    if (actionID != 0 && viewMan != nullptr)
        viewMan->executeCommand(actionID, actionID == kLinkCommand ? buttonText : nullptr);
    runButtonActions();
    return true;
}

void GS_View_Button::setProperty(const char* name, std::int32_t index, const char* value)
{
    if (name == nullptr || std::strcmp(name, "ActionID") != 0) {
        GS_ViewControl::setProperty(name, index, value);
        return;
    }
    if (value == nullptr) return;
    std::uint32_t code = 0;
    std::size_t digits = 0;
    for (; value[digits] != '\0'; ++digits) {
        const char c = value[digits];
        const int nibble = c >= '0' && c <= '9' ? c - '0'
                         : c >= 'a' && c <= 'f' ? c - 'a' + 10
                         : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                                : -1;
        if (nibble < 0 || digits == 8) return;
        code = code << 4 | static_cast<std::uint32_t>(nibble);
    }
    if (digits > 0) actionID = code;
}

void GS_View_Button::draw(GS_Context* context) { drawStandInFrame(context, bounds, getName()); }
