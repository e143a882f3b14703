#pragma once
// GS_View_EncoderRGB: the on-screen twin of a hardware encoder with a push button and an RGB
// light ring ("EncoderRGB"). The wheel turns the endless encoder through 24 detents; a click
// presses the button for a short pulse, a click with Control (or the right button) latches it
// until the next click lets go. The light's colour comes from three meter parameters that the
// control polls on the editor's tick; with "Pad Mode" it draws a square pad instead of a ring.
//
// Ports: 0 "EncoderRGB Position" (integer: the detent, sent on every wheel step), 1 to 3
// "EncoderRGB R", "EncoderRGB G", "EncoderRGB B" (meters, polled), 4 "EncoderRGB Button"
// (integer: 1 while the button is down, 0 once it is released). One graphic slot,
// "EncoderRGBBackground", drawn behind the light.
//
// The button's states: released; pulsed (down, released by itself three ticks after the last
// plain press, however long the mouse is held, so a plain press is not kept: no drag or
// release reaches it); latched (down until the release of the next click of any kind).
//
// The control refuses double clicks, so each click of a multiple click is a press of its own;
// it logs "NO" whenever it is asked.
//
// THREADS: the editor's thread only.

#include "GS_View/GS_ViewControl.h"

#include <cstdint>

class GS_View_EncoderRGB : public GS_ViewControl {
public:
    static constexpr std::int32_t kDetents = 24;
    // Ticks from a plain press to its release.
    static constexpr std::int32_t kPulseTicks = 3;
    enum Port : std::int32_t { kPositionPort, kRedPort, kGreenPort, kBluePort, kButtonPort, kPortCount };

    GS_View_EncoderRGB(GS_ViewMan* viewMan, const GS_Rect& bounds);
    static GS_ViewControl* create(GS_ViewMan* viewMan, GS_Rect* bounds);

    // One row: "Pad Mode".
    std::int32_t getProperties(GS_PropertyDescriptor* table) override;
    const char* getTypeName() override;
    // Port 0 takes the nearest detent (halves upwards, wrapped into 0..23; a value that is not
    // a number moves nothing), ports 1 to 3 the colour components; then the base.
    void setParameterValue(std::int32_t i, const void* value) override;
    // False, logging "NO".
    bool wantsDoubleClick() override;
    // Presses the button (see above); true only when the control keeps the mouse: a latching
    // press, or the press that will let a latched button go on its release.
    bool mouseDown(vec2* where, std::uint32_t modifiers) override;
    void mouseDrag(vec2* where, std::uint32_t modifiers) override;
    void mouseUp(vec2* where, std::uint32_t modifiers) override;
    // One detent per step, wrapping round; the modifiers change nothing.
    void mouseWheel(std::int32_t steps, std::uint32_t modifiers) override;
    // Counts a pulse down and polls the colour meters, redrawing when a component changed.
    void timer() override;
    void draw(GS_Context* context) override;

    std::int32_t getPosition() const { return position; }
    bool isPressed() const { return pressed; }
    bool isLatched() const { return latched; }
    std::int32_t getReleaseCountdown() const { return releaseCountdown; }
    bool isPadMode() const { return padMode; }
    float getRed() const { return red; }
    float getGreen() const { return green; }
    float getBlue() const { return blue; }

private:
    // Lets an unlatched button go and sends 0; a latched button stays down.
    void releaseButton();

    std::int32_t position = 0;
    float red = 0;
    float green = 0;
    float blue = 0;
    std::int32_t releaseCountdown = 0;
    bool pressed = false;
    bool latched = false;
    bool padMode = false;
};
