#include "GS_View/Controls/GS_BasicControls.h"

#include "GS_View/Controls/GS_PlaceholderControl.h"
#include "GS_View/GS_Context.h"
#include "GS_View/GS_ViewMan.h"
#include "GlimmersetFrame/GS_Parameter.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr std::int32_t kTextWord = 0x604;
constexpr std::int32_t kMenuWord = 0x804;

constexpr std::int32_t kLabelTextTypes[] = {kTextWord};
constexpr std::int32_t kMenuTypes[] = {kMenuWord};
constexpr GS_ViewControl_PortDescriptor kLabelPorts[] = {
    {0, "Text", 1, kLabelTextTypes},
    {1, "Menu", 1, kMenuTypes},
};
const FixedString32 kLabelColours[] = {"LabelBackground", "Text"};
const FixedString32 kLabelGraphics[] = {"LabelBackground"};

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

// --- label -------------------------------------------------------------------------------------

GS_View_Label::GS_View_Label(GS_ViewMan* owner, const GS_Rect& rect) : GS_FontControl(owner, rect)
{
    setLabelName("Label");
    factory = &GS_View_Label::create;
    initialize(0, 2, kLabelPorts, 0, nullptr, 2, kLabelColours, 1, kLabelGraphics, false);
    if (colours[1] == nullptr && viewMan != nullptr) colours[1] = viewMan->findColour("black");
}

GS_ViewControl* GS_View_Label::create(GS_ViewMan* owner, GS_Rect* rect) { return new GS_View_Label(owner, *rect); }

const char* GS_View_Label::getTypeName() { return "Label"; }

void GS_View_Label::setText(const char* newText)
{
    copyCut(text, sizeof text, newText);
    invalidate();
}

const char* GS_View_Label::getLabelText() { return text; }

std::int32_t GS_View_Label::getProperties(GS_PropertyDescriptor* table)
{
    if (table == nullptr) return 0;
    const std::int32_t n = GS_FontControl::getProperties(table);
    return n + getResizeProperties(table + n);
}

void GS_View_Label::setParameterValue(std::int32_t i, const void* value)
{
    const GS_parameter* record = i == 0 && numPorts > 0 ? ports[0].ParamInfo : nullptr;
    if (record != nullptr && value != nullptr && record->type == kTextWord) {
        const float declared = record->maxValue;
        const std::size_t limit =
            declared >= 1 ? std::min<std::size_t>(sizeof text, static_cast<std::size_t>(declared)) : 1;
        copyCut(text, limit, static_cast<const char*>(value));
    }
    GS_ViewControl::setParameterValue(i, value);
}

void GS_View_Label::draw(GS_Context* context)
{
    if (context == nullptr) return;
    if (colours[0] != nullptr) {
        context->setColour(colours[0]);
        context->fillRect(bounds);
    }
    if (colours[1] != nullptr && text[0] != '\0') {
        context->setFont(font);
        context->setFontSize(size);
        context->setColour(colours[1]);
        const GS_Rect textRect{bounds.x, bounds.y + verticalOffset, bounds.width, bounds.height};
        context->saveState();
        context->setClipRect({bounds.x, bounds.y, bounds.width, bounds.height * 1.5f});
        context->drawText(text, textRect, horizontalAlignment, verticalAlignment);
        context->restoreState();
    }
}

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
