/*
 * Turns up to eight integer parameters into one column of on/off switches, one per set bit of each
 * parameter's maximum. draw packs the connected ports' values into a 256-bit Packed number, stores
 * its switch count in switchCount, and colours each cell from the matching bit. mouseDown relies
 * on that stored count, so a click before the first draw does nothing. A click maps its switch to
 * a port and a local bit position, flips that bit of the editor's current value with
 * flipBitForMaxValue, and sends the result through changeParameterValue.
 */
#include "GS_View/Controls/knobs_buttons/GS_View_Radio.h"

#include "GS_View/Controls/common/GS_WholeValue.h"
#include "GS_View/GS_Context.h"
#include "GS_View/GS_Graphic.h"
#include "GS_View/GS_ViewMan.h"
#include "GS_View/GS_View_Interface.h"
#include "GlimmersetFrame/GS_Parameter.h"
#include "GlimmersetFrame/GS_STD.h"

#include <bit>
#include <cmath>
#include <cstring>

namespace {

// Port order fixes the switch numbering: the switches of Radio 1 come first, from the top.
constexpr GS_ViewControl_PortDescriptor kRadioPorts[GS_View_Radio::kPortCount] = {
    {0, "Radio 1", 1, GS_PortKinds::kInteger},
    {1, "Radio 2", 1, GS_PortKinds::kInteger},
    {2, "Radio 3", 1, GS_PortKinds::kInteger},
    {3, "Radio 4", 1, GS_PortKinds::kInteger},
    {4, "Radio 5", 1, GS_PortKinds::kInteger},
    {5, "Radio 6", 1, GS_PortKinds::kInteger},
    {6, "Radio 7", 1, GS_PortKinds::kInteger},
    {7, "Radio 8", 1, GS_PortKinds::kInteger},
};
// Colour slot names, in the order of RadioColour below, which indexes colours.
const FixedString32 kRadioColours[] = {"Background", "Border", "Text", "BackgroundHilite", "TextHilite"};
const FixedString32 kRadioGraphics[] = {"RadioBackground", "RadioForeGround"};
enum RadioColour {
    kRadioBackgroundColour,
    kRadioBorderColour,
    kRadioTextColour,
    kRadioBackgroundHiliteColour,
    kRadioTextHiliteColour,
};
enum RadioGraphic { kRadioBackground, kRadioForeGround };

// Bits per word of Packed::words; the four words give 256 bits.
constexpr std::int32_t kWordBits = 64;

// The bits a parameter's maximum offers as switches; none for a maximum below 1.
std::int32_t maskOf(const GS_parameter* record)
{
    if (record == nullptr) return 0;
    // A maximum of 5 gives mask 5, meaning bits 0 and 2; zero or negative maxima give 0.
    const std::int32_t mask = wholeValue(record->maxValue);
    return mask > 0 ? mask : 0;
}

}  // namespace

GS_View_Radio::GS_View_Radio(GS_ViewMan* owner, const GS_Rect& rect) : GS_ViewControl(owner, rect)
{
    setLabelName("Radio/Buttongroup");
    factory = &GS_View_Radio::create;
    initialize(0, kPortCount, kRadioPorts, 0, nullptr, 5, kRadioColours, 2, kRadioGraphics, false);
}

GS_ViewControl* GS_View_Radio::create(GS_ViewMan* owner, GS_Rect* rect)
{
    // A null rect gives a control with empty bounds.
    return new GS_View_Radio(owner, rect != nullptr ? *rect : GS_Rect{});
}

const char* GS_View_Radio::getTypeName() { return "Radio/Buttongroup"; }

// --- switches and the packed value --------------------------------------------------------------

std::int32_t GS_View_Radio::countBits(const GS_parameter* record)
{
    // Maxima of 7 and 5 give 3 and 2 switches.
    return std::popcount(static_cast<std::uint32_t>(maskOf(record)));
}

std::optional<std::int32_t> GS_View_Radio::flipBitForMaxValue(std::int32_t value, std::int32_t mask,
                                                              std::int32_t position)
{
    if (position < 0) return std::nullopt;
    auto bits = static_cast<std::uint32_t>(mask);
    for (std::int32_t skipped = 0; bits != 0; ++skipped) {
        // Isolates the lowest set bit. For mask 5 and position 1, bit 1 is met at skipped 0 and
        // cleared, then bit 4 at skipped 1, so a value of 1 becomes 5.
        const std::uint32_t lowest = bits & (~bits + 1u);
        if (skipped == position) return static_cast<std::int32_t>(static_cast<std::uint32_t>(value) ^ lowest);
        bits &= bits - 1u;
    }
    // Also reached when position is at least the mask's set-bit count, or when the mask is 0.
    return std::nullopt;
}

bool GS_View_Radio::Packed::bit(std::int32_t i) const
{
    // Indices outside the 256 stored bits give false rather than reading past words.
    if (i < 0 || i >= static_cast<std::int32_t>(words.size()) * kWordBits) return false;
    return ((words[static_cast<std::size_t>(i / kWordBits)] >> (i % kWordBits)) & 1u) != 0;
}

double GS_View_Radio::Packed::fraction() const
{
    if (switches <= 0) return 0;
    double packed = 0;
    // Word w weighs 2^(64·w), and the sum is formed in double. With 3 switches and a packed value
    // of 5, the result is 5/7.
    for (std::size_t w = 0; w < words.size(); ++w)
        packed += std::ldexp(static_cast<double>(words[w]), static_cast<int>(w) * kWordBits);
    return packed / (std::ldexp(1.0, switches) - 1.0);
}

GS_View_Radio::Packed GS_View_Radio::pack() const
{
    Packed result;
    // Adds `word` to the packed value at word `at`, carrying upwards; beyond the top nothing is
    // kept (eight ports of 31 bits and their values never reach it).
    auto addAt = [&](std::size_t at, std::uint64_t word) {
        for (; word != 0 && at < result.words.size(); ++at) {
            const std::uint64_t before = result.words[at];
            result.words[at] = before + word;
            // An unsigned sum below its old value has wrapped, so 1 carries into the next word.
            word = result.words[at] < before ? 1 : 0;
        }
    };
    for (std::int32_t k = 0; k < numPorts; ++k) {
        const GS_parameter* record = ports[k].ParamInfo;
        if (record == nullptr) continue;
        // The value's bits as the engine's 32-bit integer holds them.
        const std::uint64_t bits = static_cast<std::uint32_t>(wholeValue(ports[k].value));
        // The value starts at the bit after the switches already placed. With 60 placed and a
        // value of 0xFF, word 0 gets the value shifted left by 60, losing its top four bits, and
        // word 1 gets 0xFF >> 4, which holds those four bits.
        const auto at = static_cast<std::size_t>(result.switches / kWordBits);
        const std::int32_t shift = result.switches % kWordBits;
        addAt(at, bits << shift);
        if (shift != 0) addAt(at + 1, bits >> (kWordBits - shift));
        // The offset grows by the port's switch count, not by the value's width, so a value with
        // bits outside its mask adds into the next port's switches.
        result.switches += countBits(record);
    }
    return result;
}

// --- the mouse ----------------------------------------------------------------------------------

void GS_View_Radio::mouseDoubleClick(vec2* where, std::uint32_t modifiers) { mouseDown(where, modifiers); }

bool GS_View_Radio::mouseDown(vec2* where, std::uint32_t modifiers)
{
    if (where == nullptr || viewMan == nullptr || switchCount <= 0) return false;
    // The click pitch leaves half a switch below the last one without effect.
    const float pitch = bounds.height / (static_cast<float>(switchCount) + 0.5f);
    const float along = (where->y - bounds.y) / pitch;
    // The negated test also rejects NaN. With height 100 and 3 switches, the pitch is 100/3.5,
    // about 28.6, so a click at y 90 gives 3.15 and is ignored.
    if (!(along >= 0) || along >= static_cast<float>(switchCount)) return false;
    std::int32_t t = static_cast<std::int32_t>(along);

    // Turns the global switch t into a port and a position t local to it: with ports of 3 and 2
    // switches, t 4 becomes port 1, position 1.
    std::int32_t port = -1;
    for (std::int32_t k = 0; k < numPorts && port < 0; ++k) {
        if (ports[k].ParamInfo == nullptr) continue;
        const std::int32_t bits = countBits(ports[k].ParamInfo);
        if (t < bits) port = k;
        else t -= bits;
    }
    if (port < 0) return false;

    // Control opens the parameter menu instead of flipping; the result is true only when runMenu
    // returns nonzero.
    if ((modifiers & GS_Modifiers::kControl) != 0) {
        viewMan->beginMenu(this, where, 0);
        addParameterMenuItems(0);
        return viewMan->runMenu(0, 0) != 0;
    }

    const GS_parameter* record = ports[port].ParamInfo;
    GS_View_Interface* editor = viewMan->getEditorInterface();
    // The bit is flipped in the editor's current value, not in the port's cached one; without an
    // editor it starts from 0.
    const std::int32_t current = wholeValue(editor != nullptr ? editor->getParameterValue(record->ParamID, false) : 0);
    const std::optional<std::int32_t> flipped = flipBitForMaxValue(current, maskOf(record), t);
    // On failure the message is printed and the current value is sent unchanged.
    if (!flipped) GS_STD::printf("can't flipBitForMaxValue");
    float next = static_cast<float>(flipped.value_or(current));
    changeParameterValue(port, &next);
    return false;
}

// --- drawing ------------------------------------------------------------------------------------

void GS_View_Radio::draw(GS_Context* context)
{
    if (context == nullptr) return;
    if (GS_Graphic* g = graphics[kRadioBackground]) g->drawSimple(context, bounds, 1);

    const Packed packed = pack();
    const std::int32_t n = packed.switches;
    // Stored for mouseDown, which has no other source for the count.
    switchCount = n;
    // The frame value is packed/(2^n − 1), so all switches off gives 0 and all on gives 1.
    if (GS_Graphic* g = graphics[kRadioForeGround]) g->drawSimple(context, bounds, static_cast<float>(packed.fraction()));

    // Drawn cells share the full height: with height 100 and 4 switches, each is 25.
    const float cell = n > 0 ? bounds.height / static_cast<float>(n) : 0;
    // Cells are coloured one by one only when the highlight colour exists, and a cell whose colour
    // is missing is left unfilled; otherwise the plain background colour fills the whole control.
    if (colours[kRadioBackgroundHiliteColour] != nullptr && n > 0) {
        for (std::int32_t i = 0; i < n; ++i) {
            GS_Colour* fill = packed.bit(i) ? colours[kRadioBackgroundHiliteColour] : colours[kRadioBackgroundColour];
            if (fill == nullptr) continue;
            context->setColour(fill);
            context->fillRect({bounds.x, bounds.y + static_cast<float>(i) * cell, bounds.width, cell});
        }
    } else if (colours[kRadioBackgroundColour] != nullptr) {
        context->setColour(colours[kRadioBackgroundColour]);
        context->fillRect(bounds);
    }

    if (colours[kRadioBorderColour] != nullptr && bounds.width >= 1 && bounds.height >= 1) {
        context->setColour(colours[kRadioBorderColour]);
        // The border is inset half a pixel, and the dividers run between cells at the cell pitch.
        context->strokeRect({bounds.x + 0.5f, bounds.y + 0.5f, bounds.width - 1, bounds.height - 1}, 1.0f);
        for (std::int32_t i = 1; i < n; ++i) {
            const float y = bounds.y + 0.5f + static_cast<float>(i) * cell;
            context->drawLine({bounds.x + 1, y}, {bounds.x + bounds.width - 1, y}, 1.0f);
        }
    }

    if (colours[kRadioTextColour] != nullptr) {
        context->setFont(nullptr);
        context->setFontSize(fontSize);
        for (std::int32_t i = 0; i < n; ++i) {
            const bool on = packed.bit(i);
            context->setColour(on && colours[kRadioTextHiliteColour] != nullptr ? colours[kRadioTextHiliteColour]
                                                                                : colours[kRadioTextColour]);
            // textVOffset, −2 by default, raises each label.
            const GS_Rect cellRect{bounds.x, bounds.y + static_cast<float>(i) * cell + textVOffset, bounds.width, cell};
            context->drawText(on ? "On" : "Off", cellRect, textAlignment, textVAlignment);
        }
    }
}
