#pragma once
// Vector shape graphics: graphics drawn from geometry instead of an image, so that a skin can
// stand without artwork. GS_Shape is their base (colour slots, shape parameters and their
// display, GUI Script records, the graphic-changed message); each kind (the rounded,
// captioned and shadowed rectangles, the value ring "circ", the star, the hexagonal bar, the
// pointer triangle and the tick ring) has a header of its own beside this one.
// makeRoundedRectPath is the rounded-rectangle outline that panes draw with too.
//
// A shape lives in the view manager's graphic list; controls draw it through their graphic
// slots. Its colours belong to the view manager's colour list: a slot only refers to one.
// Drawing builds its paths in fixed buffers on the stack and allocates nothing (a colour
// drawn at partial alpha is copied onto the stack, a gradient's stops onto the heap).
//
// THREADS: the editor's thread.

#include "GS_View/GS_Colour.h"
#include "GS_View/GS_Graphic.h"
#include "GlimmersetFrame/GS_LogOnce.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

// Writes the outline of `rect` with corners of `radius` into `points` (room for 256) and
// returns its point count. Below a radius of 2: the four corners, down the left side first.
// Otherwise 2 to 63 points per corner (as many as the radius has whole pixels), clockwise on
// screen from the left edge's top end; each corner begins and ends on the straight edges.
std::int32_t makeRoundedRectPath(vec2* points, const GS_Rect& rect, float radius);

class GS_Shape : public GS_Graphic {
public:
    static constexpr std::int32_t kColourSlots = 16;
    static constexpr std::int32_t kShapeKind = 2;
    static constexpr std::uint32_t kShapeFlag = 0x400000;

    // `displayName` (null: none) renames the shape "<display name> <unique number>".
    GS_Shape(GS_ViewMan* viewMan, std::int32_t themeIndex, const char* displayName);
    ~GS_Shape() override;

    // 56 (a colour changed) sends the graphic-changed message when the colour is in a used
    // slot; everything else goes to the graphic.
    void receiveMessage(GS_Object* sender, GS_Message message, std::int32_t argument, void* data) override;
    // Without colours, the further integers ignored.
    void draw(GS_Context* context, const GS_Rect& rect, std::int32_t a, std::int32_t b, float value, float angle,
              float alpha) override;
    // The graphic's records, then "colour" per used slot that is set, then the kind's own.
    void outputGraphic(std::FILE* file) override;
    // Width, height, scalable and the property table, then "colour" (id: slot 0..15, others
    // ignored; a colour the view manager does not know clears the slot), then the kind's own
    // keys. A value that reads as a number but is not finite is refused with a log line.
    void setProperty(const char* name, std::int32_t id, const char* value) override;

    // Draws the shape; `colour` and `secondColour` (null: the slots') replace the kind's own
    // colours as its table says, `frameValue` 0..1 is the control's value.
    virtual void drawShape(GS_Context* context, const GS_Rect& rect, GS_Colour* colour, GS_Colour* secondColour,
                           float frameValue, float alpha) = 0;
    virtual std::int32_t getNumColours() = 0;
    // Null clears the slot; a slot outside 0..15 is ignored. Sends the graphic-changed message.
    virtual void setShapeColour(std::int32_t slot, GS_Colour* colour);
    virtual GS_Colour* getShapeColour(std::int32_t slot);
    // The defaults serve kinds whose parameters are their property table, made afresh for each
    // call: the rows' count and names ("none" out of range; the name stays valid until the
    // next call on this shape), and a float row changed by delta steps within its range.
    virtual std::int32_t getNumShapeParameters();
    virtual const char* getShapeParameterName(std::int32_t index);
    virtual void setShapeParameter(std::int32_t index, float delta);
    // Fills `points` with the kind's outline for `bounds` and returns the point count; 0 for
    // kinds without one, or when it would not fit in `maxPoints`.
    virtual std::int32_t makeOutline(vec2* points, const GS_Rect& bounds, std::int32_t maxPoints, float frameValue);

    // Message kGraphicChanged with this shape to the controls: they redraw.
    void sendGraphicChanged();

protected:
    // Writes one record's text into the script file (nothing for a null file).
    static void writeRecord(std::FILE* file, const std::string& text);
    // Writes "GR_PROPERTY graphic='<name>' name='<key>' id='<id>' value='<value, two decimals>'".
    void writeParameter(std::FILE* file, const char* key, std::int32_t id, float value);
    // Writes the kind's own GR_PROPERTY records (nothing by default).
    virtual void outputShapeParameters(std::FILE* file);
    // Reads one of the kind's own keys; false for a key it does not know.
    virtual bool setShapeProperty(const char* name, std::int32_t id, float value);
    // Fills display record 1 (owner this shape, `recordName`, `text`), raises its state and
    // sends the graphic-changed message. A null text leaves the record as it is.
    void showParameter(const char* recordName, const char* text);
    // Drawing aids the kinds share; one degree in radians first.
    static constexpr float kDegrees = 3.14159265358979f / 180.0f;
    // Reports a changed fraction or size of a rectangle shape in display record 1.
    static std::string parameterText(const char* name, float value);
    // The point at `degrees` (0 at 12 o'clock, clockwise on screen) and `distance` from `centre`.
    static vec2 polar(const vec2& centre, float degrees, float distance);
    // A drawable rectangle: sides above 0 (a side that is no number is not above 0).
    static bool hasArea(const GS_Rect& r);
    // Border and corner radius in pixels of the rectangle kinds, never negative.
    static float borderPixels(float border);
    static float radiusPixels(float radius);

    // Lines a paint would otherwise repeat at every frame: one per condition and shape.
    enum PaintCondition : std::size_t { kColourArgument, kAlphaCopy, kPainting, kPaintConditions };
    std::array<GS_LogOnce, kPaintConditions> paintLines;

    GS_Colour* colours[kColourSlots] = {};

private:
    // The name getShapeParameterName answered last.
    char parameterName[sizeof GS_PropertyDescriptor::name] = {};
};
