#pragma once
// GS_Colour: a named straight (not premultiplied) RGBA colour with a hue/saturation/value
// triple and a stop position. A colour with children is a gradient: the colour itself is
// stop 0, its children (flagged as stops) the further stops. Colours are registered with the
// view manager, written to GUI Scripts as COLOUR / COL_ELEMENT records and used by controls
// and drawing contexts by pointer.
//
// THREADS: the editor's thread (or the thread owning the drawing context that embeds one).

#include "GS_View/GS_GuiObject.h"

#include <array>
#include <cstdint>
#include <cstdio>

class GS_Colour : public GS_GuiObject {
public:
    // Packed 0xRRGGBBAA: what a text control draws in while its text colour slot is empty.
    static constexpr std::uint32_t kOpaqueBlack = 0x000000FFu;
    // A plain colour without view manager: "plain colour", opaque black. Does not count.
    GS_Colour();
    // A named colour; a null name gets "Colour %d", the name "GRADIENT" gets "Gradient %d"
    // (both need a view manager to check for clashes). Opaque black.
    GS_Colour(GS_ViewMan* viewMan, const char* name);
    // A named colour from 0xRRGGBBAA; only a null name is generated.
    GS_Colour(GS_ViewMan* viewMan, const char* name, std::uint32_t packedRGBA);
    // A copy named "Copy of <name>", stops copied the same way; logs "created <name>".
    GS_Colour(const GS_Colour* source, GS_ViewMan* viewMan);

    void receiveMessage(GS_Object* sender, GS_Message message, std::int32_t argument, void* data) override;

    virtual bool isGradient() const;
    virtual std::int32_t getNumStops();
    virtual GS_Colour* getStop(std::int32_t index);
    // RGBA of `source` sampled at `position` (a plain source is copied as it is).
    virtual void setFromGradientAt(const GS_Colour* source, float position);
    virtual void setLocation(float value);
    virtual float getLocation() const;
    virtual void setFromBytes(const std::uint8_t rgba[4]);
    virtual std::array<std::uint8_t, 4> sampleBytes(float position) const;
    virtual std::array<std::uint8_t, 4> getPremultipliedBytes() const;
    virtual void updateHSV();
    virtual void updateRGB();
    virtual void shiftHSV(float dHue, float dSaturation, float dValue);
    virtual void copyTo(const GS_Colour* source);
    virtual void tintWith(const GS_Colour* tint);
    virtual void setRGBA32(std::uint32_t packed);
    virtual void setRGBA8(int r, int g, int b, int a);
    virtual void setRGBA(float r, float g, float b, float a);
    virtual std::array<float, 4> getRGBA() const;
    // Divides the colour channels by alpha; a colour of alpha 0 becomes (0, 0, 0, 0).
    virtual void unpremultiply();
    virtual void scaleAlpha(float factor);
    // Writes this colour's GUI Script record; nothing for a null file.
    virtual void outputColour(std::FILE* file);
    virtual bool hasTransparency(bool includeNext);
    float getRed() const { return red; }
    float getGreen() const { return green; }
    float getBlue() const { return blue; }
    float getAlpha() const { return alpha; }
    // The stored field of channel `channel` (0 red, 1 green, 2 blue, 3 alpha, 4 the stop
    // location), for an editor that changes one channel in place; none for another number.
    float* channelField(std::int32_t channel);

    // Packs 0xRRGGBBAA, each channel clamped to 0..1 and truncated to a byte.
    std::uint32_t getRGBA32() const;
    // The record outputColour writes, as text.
    std::string scriptRecord() const;
    bool isElement() const { return element; }
    void setElement(bool value) { element = value; }

    // Samples `source` at `position` into straight RGBA without touching any object; the
    // fills use it once per row.
    static void sample(const GS_Colour* source, float position, float out[4]);

    // Straight RGB of hue sector `sector` (hue / 60, 0 up to 6), saturation and value; a
    // sector outside 0..5 counts as the last one.
    static void sectorToRGB(float sector, float saturation, float value, float out[3]);

    // The number of colours the named constructors have made in this process.
    static std::int32_t createdCount();

    float hue = 0;
    float saturation = 0;
    float value = 0;

private:
    void generateName(const char* kind);

    float red = 0;
    float green = 0;
    float blue = 0;
    float alpha = 1;
    float location = 0;
    bool element = false;
};
