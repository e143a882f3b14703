/*
 * Shows an endless encoder with a button, coloured by three meter ports. The wheel moves
 * `position` around kDetents detents and sends it on the position port; a press sends 1 on the
 * button port and either latches (control key) or is let go by mouseUp or after kPulseTicks timer
 * ticks. timer also polls the editor for the three colour parameters and redraws when one changed.
 * draw paints a ring, or a disc while pressed, or in pad mode an outlined wash that becomes a
 * solid fill while pressed.
 */
#include "GS_View/Controls/knobs_buttons/GS_View_EncoderRGB.h"

#include "GS_View/GS_Context.h"
#include "GS_View/GS_Graphic.h"
#include "GS_View/GS_ViewMan.h"
#include "GS_View/GS_View_Interface.h"
#include "GlimmersetFrame/GS_Parameter.h"
#include "GlimmersetFrame/GS_STD.h"

#include <cmath>
#include <cstring>

namespace {

constexpr GS_ViewControl_PortDescriptor kEncoderPorts[GS_View_EncoderRGB::kPortCount] = {
    {0, "EncoderRGB Position", 1, GS_PortKinds::kInteger},
    {1, "EncoderRGB R", 1, GS_PortKinds::kMeter},
    {2, "EncoderRGB G", 1, GS_PortKinds::kMeter},
    {3, "EncoderRGB B", 1, GS_PortKinds::kMeter},
    {4, "EncoderRGB Button", 1, GS_PortKinds::kInteger},
};
const FixedString32 kEncoderGraphics[] = {"EncoderRGBBackground"};

// Pad mode draws its outline and its two washes this far inside each other.
constexpr float kPadInset = 2;

// A colour component as paint: meters may stray outside 0..1 or be no number at all.
float paintComponent(float c) { return c >= 0 ? (c <= 1 ? c : 1) : 0; }

// `r` moved in by `d` on every side; false when nothing is left of it, as on a control
// smaller than the insets.
bool inset(const GS_Rect& r, float d, GS_Rect& out)
{
    out = {r.x + d, r.y + d, r.width - 2 * d, r.height - 2 * d};
    return out.width > 0 && out.height > 0;
}

}  // namespace

GS_View_EncoderRGB::GS_View_EncoderRGB(GS_ViewMan* owner, const GS_Rect& rect) : GS_ViewControl(owner, rect)
{
    setLabelName("EncoderRGB");
    factory = &GS_View_EncoderRGB::create;
    initialize(0, kPortCount, kEncoderPorts, 0, nullptr, 0, nullptr, 1, kEncoderGraphics, true);
}

GS_ViewControl* GS_View_EncoderRGB::create(GS_ViewMan* owner, GS_Rect* rect)
{
    // A null rect gives a default rect rather than failing.
    return new GS_View_EncoderRGB(owner, rect != nullptr ? *rect : GS_Rect{});
}

std::int32_t GS_View_EncoderRGB::getProperties(GS_PropertyDescriptor* table)
{
    if (table == nullptr) return 0;
    table[0] = propertyRow(GS_PropertyKind::kBool, "Pad Mode", nullptr, &padMode, 0, 1, 0, 1);
    return 1;
}

const char* GS_View_EncoderRGB::getTypeName() { return "EncoderRGB"; }

void GS_View_EncoderRGB::setParameterValue(std::int32_t i, const void* value)
{
    if (value != nullptr) {
        // Every port is read as a float, the position included.
        const float v = readFloat(value);
        switch (i) {
        case kPositionPort:
            // In double arithmetic, so that any float rounds and wraps without overflow.
            if (std::isfinite(v)) {
                // Rounds to the nearest detent and wraps into 0..kDetents - 1: -0.6 rounds to -1,
                // fmod keeps -1, and adding kDetents gives kDetents - 1. Values that are not
                // finite leave position unchanged.
                double detent = std::fmod(std::floor(static_cast<double>(v) + 0.5), kDetents);
                if (detent < 0) detent += kDetents;
                position = static_cast<std::int32_t>(detent);
            }
            break;
        case kRedPort: red = v; break;
        case kGreenPort: green = v; break;
        case kBluePort: blue = v; break;
        default: break;
        }
    }
    // The base gets every value, including those this switch ignores.
    GS_ViewControl::setParameterValue(i, value);
}

bool GS_View_EncoderRGB::wantsDoubleClick()
{
    GS_STD::printf("NO");
    return false;
}

// --- the button -------------------------------------------------------------------------------

bool GS_View_EncoderRGB::mouseDown(vec2*, std::uint32_t modifiers)
{
    // The press that follows a latched one only clears the latch, so its release reaches
    // releaseButton and sends 0.
    if (latched) {
        // Kept, so that this press's release lets the button go.
        latched = false;
        return true;
    }
    pressed = true;
    // Control latches the button down; otherwise the timer lets it go after kPulseTicks ticks even
    // if no release arrives.
    if ((modifiers & GS_Modifiers::kControl) != 0) latched = true;
    else releaseCountdown = kPulseTicks;
    float down = 1;
    changeParameterValue(kButtonPort, &down);
    // True only for a latching press.
    return latched;
}

void GS_View_EncoderRGB::mouseDrag(vec2*, std::uint32_t) {}

void GS_View_EncoderRGB::mouseUp(vec2*, std::uint32_t) { releaseButton(); }

void GS_View_EncoderRGB::releaseButton()
{
    // While latched, releases and the timer leave the button down.
    if (latched) return;
    pressed = false;
    float up = 0;
    changeParameterValue(kButtonPort, &up);
}

// --- the encoder ------------------------------------------------------------------------------

void GS_View_EncoderRGB::mouseWheel(std::int32_t steps, std::uint32_t)
{
    // In 64 bits so position + steps cannot overflow; the remainder keeps the sign of the sum,
    // hence the fix-up: position 1 with steps -3 gives -2, then kDetents - 2.
    std::int64_t turned = (static_cast<std::int64_t>(position) + steps) % kDetents;
    if (turned < 0) turned += kDetents;
    position = static_cast<std::int32_t>(turned);
    GS_STD::printf("GS_View_EncoderRGB::mouseWheel %f", static_cast<double>(position));
    float sent = static_cast<float>(position);
    changeParameterValue(kPositionPort, &sent);
}

void GS_View_EncoderRGB::timer()
{
    // The pulse countdown runs only while nonzero; reaching zero lets the button go unless it is
    // latched.
    if (releaseCountdown != 0 && --releaseCountdown == 0) releaseButton();

    GS_View_Interface* editor = viewMan != nullptr ? viewMan->getEditorInterface() : nullptr;
    if (editor == nullptr) return;
    float* components[] = {&red, &green, &blue};
    bool changed = false;
    for (std::int32_t k = 0; k < 3; ++k) {
        // A colour port with no parameter record, or with no value from the editor, keeps its last
        // component.
        const GS_parameter* record = ports[kRedPort + k].ParamInfo;
        if (record == nullptr) continue;
        const void* value = editor->getParameterValuePointer(record->ParamID);
        if (value == nullptr) continue;
        const float v = readFloat(value);
        float& stored = *components[k];
        // A value that is no number never equals anything, so it counts as a change.
        if (!(v == stored)) {
            stored = v;
            changed = true;
        }
    }
    if (changed) invalidate();
}

// --- drawing ----------------------------------------------------------------------------------

void GS_View_EncoderRGB::draw(GS_Context* context)
{
    if (context == nullptr) return;
    if (GS_Graphic* g = graphics[0]) g->drawSimple(context, bounds, 1);

    // Components are clamped to 0..1, and one that is no number becomes 0, since every comparison
    // with it fails.
    const float r = paintComponent(red);
    const float g = paintComponent(green);
    const float b = paintComponent(blue);
    if (padMode) {
        if (pressed) {
            context->setColourRGBA(r, g, b, 1);
            // Pressed pad mode fills the whole bounds and skips the outline and washes.
            if (bounds.width > 0 && bounds.height > 0) context->fillRect(bounds);
            return;
        }
        GS_Rect outer;
        if (!inset(bounds, kPadInset, outer)) return;
        context->setColourRGBA(r, g, b, 1);
        // A full-alpha outline of width 2 * kPadInset, then a 0.3-alpha wash over outer.
        context->strokeRect(outer, 2 * kPadInset);
        context->setColourRGBA(r, g, b, 0.3f);
        context->fillRect(outer);
        // The centre shows the colour twice.
        GS_Rect inner;
        if (inset(outer, kPadInset, inner)) context->fillRect(inner);
        return;
    }

    const vec2 centre{bounds.x + bounds.width / 2, bounds.y + bounds.height / 2};
    // The radius follows the width only: a 100-wide control gets 45, and its ring is stroked on
    // radius 42.
    const float radius = 0.45f * bounds.width;
    constexpr float kRingWidth = 6;
    context->setColourRGBA(r, g, b, 1);
    if (pressed) {
        if (radius > 0) context->fillCircle(centre, radius);
    } else if (radius - kRingWidth / 2 > 0) {
        context->strokeCircle(centre, radius - kRingWidth / 2, kRingWidth);
    }
}
