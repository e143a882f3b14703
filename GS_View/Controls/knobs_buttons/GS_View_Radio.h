#pragma once
// GS_View_Radio: the button group of GUI Scripts ("Radio/Buttongroup"), a column of switches in
// one control, each switch one bit of an integer parameter. Up to eight parameters ("Radio 1"
// to "Radio 8") can be connected; each gives as many switches as its maximum has set bits (a
// maximum of 7: three switches, for bits 0, 1 and 2; a maximum of 5: two, for bits 0 and 2). A
// click flips the bit its switch stands for.
//
// Switches are numbered from 0 at the top, those of the lowest connected port first. The
// group's packed value is the sum over the connected ports, in port order, of the port's value
// shifted left by the switch counts of the ports before it; the drawing lights cell i when bit
// i of that sum is set and shows "RadioForeGround" at frame value packed / (2^n - 1) for n
// switches, so a graphic of 2^n frames shows every combination.
//
// The drawing and the mouse use different geometry on purpose: the drawn cells are h / n high,
// while a click finds its switch with the pitch h / (n + 0.5), which leaves the lowest half
// pitch without effect. The mouse uses the switch count of the last drawing.
//
// Eight ports of up to 31 bits each give up to 248 switches, more than any machine word holds:
// the packed value is kept as a 256-bit number, so every cell and the frame value stay defined
// however many switches there are. A maximum below 1 (or not a number) gives no switches.
//
// The group has no properties of its own and writes no GUI Script keys beyond the base's.
//
// THREADS: the editor's thread only.

#include "GS_View/GS_ViewControl.h"

#include <array>
#include <cstdint>
#include <optional>

class GS_View_Radio : public GS_ViewControl {
public:
    static constexpr std::int32_t kPortCount = 8;

    GS_View_Radio(GS_ViewMan* viewMan, const GS_Rect& bounds);
    static GS_ViewControl* create(GS_ViewMan* viewMan, GS_Rect* bounds);

    const char* getTypeName() override;
    // The same as a single press.
    void mouseDoubleClick(vec2* where, std::uint32_t modifiers) override;
    // Flips the bit of the switch under the point; with Control (or the right button) opens the
    // parameter menu of that switch's group instead. False unless the menu reports a choice.
    bool mouseDown(vec2* where, std::uint32_t modifiers) override;
    void draw(GS_Context* context) override;

    // The switches a parameter gives: the set bits of its maximum as a whole number (none
    // without a parameter).
    static std::int32_t countBits(const GS_parameter* record);
    // `value` with the bit flipped that the (position + 1)-th set bit of `mask` (counted from
    // bit 0) names; none when the mask has fewer set bits.
    static std::optional<std::int32_t> flipBitForMaxValue(std::int32_t value, std::int32_t mask,
                                                          std::int32_t position);

    // The switch count of the last drawing.
    std::int32_t getSwitchCount() const { return switchCount; }

    // The switches of the connected ports and their packed value.
    struct Packed {
        std::int32_t switches = 0;
        std::array<std::uint64_t, 4> words{};  // the packed value, least significant word first
        bool bit(std::int32_t i) const;
        // packed / (2^switches - 1); 0 without switches.
        double fraction() const;
    };
    Packed pack() const;

private:
    std::int32_t textAlignment = 1;
    std::int32_t textVAlignment = 1;
    float fontSize = 9;
    float textVOffset = -2;
    std::int32_t switchCount = 0;
};
