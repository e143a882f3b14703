#pragma once
// Vector shape graphics: graphics drawn from geometry instead of an image, so that a skin can
// stand without artwork. GS_Shape is their base (colour slots, shape parameters and their
// display, GUI Script records, the graphic-changed message); the kinds here are the rounded,
// captioned and shadowed rectangles, the value ring "circ", the star, the hexagonal bar, the
// pointer triangle and the tick ring. makeRoundedRectPath is the rounded-rectangle outline
// that panes draw with too.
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
#include <optional>
#include <string>

// Writes the outline of `rect` with corners of `radius` into `points` (room for 256) and
// returns its point count. Below a radius of 2: the four corners, down the left side first.
// Otherwise 2 to 63 points per corner (as many as the radius has whole pixels), clockwise on
// screen from the left edge's top end; each corner begins and ends on the straight edges.
std::int32_t makeRoundedRectPath(vec2* points, const GS_Rect& rect, float radius);

// A colour drawn at `alpha`: the colour itself from alpha 1 on, else a copy whose alpha (and
// that of its stops) is scaled. A copy resets the context's paint to none when it goes, so the
// context never keeps a pointer to it.
class GS_AlphaColour {
public:
    GS_AlphaColour(GS_Context* context, GS_Colour* colour, float alpha);
    ~GS_AlphaColour();
    GS_AlphaColour(const GS_AlphaColour&) = delete;
    GS_AlphaColour& operator=(const GS_AlphaColour&) = delete;

    GS_Colour* get() const { return used; }
    bool isCopy() const { return local.has_value(); }

private:
    GS_Context* context;
    GS_Colour* used;
    std::optional<GS_Colour> local;  // made only below alpha 1
};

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
    // Lines a paint would otherwise repeat at every frame: one per condition and shape.
    enum PaintCondition : std::size_t { kColourArgument, kAlphaCopy, kPainting, kPaintConditions };
    std::array<GS_LogOnce, kPaintConditions> paintLines;

    GS_Colour* colours[kColourSlots] = {};

private:
    // The name getShapeParameterName answered last.
    char parameterName[sizeof GS_PropertyDescriptor::name] = {};
};

// A rectangle with rounded corners, a fill (slot 0) and a border (slot 1). Border width is
// border × 25 pixels, corner radius radius × 100 pixels.
class GS_RoundRect : public GS_Shape {
public:
    GS_RoundRect(GS_ViewMan* viewMan, std::int32_t themeIndex);

    const char* getTypeName() override;
    void drawShape(GS_Context* context, const GS_Rect& rect, GS_Colour* colour, GS_Colour* secondColour,
                   float frameValue, float alpha) override;
    std::int32_t getNumColours() override;
    std::int32_t getNumShapeParameters() override;
    const char* getShapeParameterName(std::int32_t index) override;
    void setShapeParameter(std::int32_t index, float delta) override;

    float border = 0.1f;
    float radius = 0.1f;

protected:
    void outputShapeParameters(std::FILE* file) override;
    bool setShapeProperty(const char* name, std::int32_t id, float value) override;
};

// A panel with a caption band across its top: slot 0 the body, 1 the band, 2 the frame (its
// top and left half when slot 3, the bottom and right half, is set).
class GS_CaptionRect : public GS_Shape {
public:
    GS_CaptionRect(GS_ViewMan* viewMan, std::int32_t themeIndex);

    const char* getTypeName() override;
    void drawShape(GS_Context* context, const GS_Rect& rect, GS_Colour* colour, GS_Colour* secondColour,
                   float frameValue, float alpha) override;
    std::int32_t getNumColours() override;
    std::int32_t getNumShapeParameters() override;
    const char* getShapeParameterName(std::int32_t index) override;
    void setShapeParameter(std::int32_t index, float delta) override;

    float border = 0.1f;
    float radius = 0.1f;
    float caption = 12;  // band height in pixels

protected:
    void outputShapeParameters(std::FILE* file) override;
    bool setShapeProperty(const char* name, std::int32_t id, float value) override;

private:
    void drawSquare(GS_Context* context, const GS_Rect& rect, float b, GS_Colour* body, GS_Colour* band,
                    GS_Colour* frame, GS_Colour* frameShade);
};

// A rounded rectangle with a soft drop shadow down and to the right: slot 0 the body, 1 the
// border, 2 the shadow's colour (its alpha from shadowAlpha); slot 3 is kept but not painted.
// Every draw argument but the context and the bounds is ignored.
class GS_LolliRect : public GS_Shape {
public:
    GS_LolliRect(GS_ViewMan* viewMan, std::int32_t themeIndex);

    const char* getTypeName() override;
    void drawShape(GS_Context* context, const GS_Rect& rect, GS_Colour* colour, GS_Colour* secondColour,
                   float frameValue, float alpha) override;
    std::int32_t getNumColours() override;
    std::int32_t getNumShapeParameters() override;
    const char* getShapeParameterName(std::int32_t index) override;
    void setShapeParameter(std::int32_t index, float delta) override;

    float border = 0.1f;
    float radius = 0.1f;
    float shadowSize = 0;  // shadow offset int(shadowSize × 10) pixels
    float shadowAlpha = 1;

protected:
    void outputShapeParameters(std::FILE* file) override;
    bool setShapeProperty(const char* name, std::int32_t id, float value) override;

private:
    float* parameter(std::int32_t index);
};

// A ring sector between two poses that the frame value interpolates (a value arc): start
// angle, arc length and the two radii of each pose, a colour ramp over slots 0, 1 and 2 and
// a pointer line along the arc's end in slot 3.
class GS_ShapeCirc : public GS_Shape {
public:
    static constexpr std::int32_t kParameterCount = 8;
    enum Parameter : std::int32_t { kAS0, kAE0, kRI0, kRO0, kAS1, kAE1, kRI1, kRO1 };

    // Slots 0..8 from the view manager's colours "defaultCirc1" to "defaultCirc9".
    GS_ShapeCirc(GS_ViewMan* viewMan, std::int32_t themeIndex);

    const char* getTypeName() override;
    void drawShape(GS_Context* context, const GS_Rect& rect, GS_Colour* colour, GS_Colour* secondColour,
                   float frameValue, float alpha) override;
    std::int32_t getNumColours() override;
    std::int32_t getNumShapeParameters() override;
    const char* getShapeParameterName(std::int32_t index) override;
    void setShapeParameter(std::int32_t index, float delta) override;

    // Angles in degrees (0 at 12 o'clock, clockwise), radii as fractions of the smaller side.
    float parameters[kParameterCount] = {-135, 1, 0.4f, 0.4f, -135, 270, 0.45f, 0.45f};
    float centreX = 0.5f;
    float centreY = 0.5f;

protected:
    void outputShapeParameters(std::FILE* file) override;
    bool setShapeProperty(const char* name, std::int32_t id, float value) override;
};

// Writes the star of `n` points around (cx, cy) with outer radius `radius` into `points` and
// returns its point count: n for sharp corners, n × k with corners rounded by `cornerRadius`
// (k points each, at most 10), 2 × n × k when `bow` above 1 also bows the edges inwards.
// `rotation` in radians turns it from the positive x axis, clockwise on screen. Room for
// 2 × n × 10 points is needed.
std::int32_t makeStarPath(vec2* points, std::int32_t n, float cx, float cy, float radius, float cornerRadius, float bow,
                          float rotation);

// A regular star or polygon with rounded corners and inward-bowed edges, turned from minAngle
// at frame value 0 to maxAngle at 1: slot 0 the fill, slot 1 the outline.
class GS_ShapeStar : public GS_Shape {
public:
    static constexpr std::int32_t kParameterCount = 6;
    static constexpr std::int32_t kMaxEdges = 23;

    GS_ShapeStar(GS_ViewMan* viewMan, std::int32_t themeIndex);

    const char* getTypeName() override;
    // None: a star offers no image adjustments.
    std::int32_t getProperties(GS_PropertyDescriptor* table) override;
    void drawShape(GS_Context* context, const GS_Rect& rect, GS_Colour* colour, GS_Colour* secondColour,
                   float frameValue, float alpha) override;
    std::int32_t getNumColours() override;
    std::int32_t getNumShapeParameters() override;
    const char* getShapeParameterName(std::int32_t index) override;
    void setShapeParameter(std::int32_t index, float delta) override;
    std::int32_t makeOutline(vec2* points, const GS_Rect& bounds, std::int32_t maxPoints, float frameValue) override;

    float minAngle = 0;
    float maxAngle = 0;
    float numEdges = 5;
    float cornerRadius = 0;  // percent of the outer radius
    float edgeBow = 0;
    float outlineWidth = 0;

protected:
    void outputShapeParameters(std::FILE* file) override;
    bool setShapeProperty(const char* name, std::int32_t id, float value) override;

private:
    // The star's path for `bounds` at `frameValue` into `points` (room for 600).
    std::int32_t buildPath(vec2* points, const GS_Rect& bounds, float frameValue);
    float* parameter(std::int32_t index);
};

// The crossing of the ray from `p` along `r` with the ray from `q` along `s`. Parallel rays
// log "GS_ShapeHexaRect !vec2RayIntersect" with `suffix` and give the middle of p and p + r when
// they lie on one line, else (0, 0).
vec2 vec2RayIntersect(const vec2& p, const vec2& r, const vec2& q, const vec2& s, const char* suffix = "");

// A bar with pointed hexagonal ends, their tips cut flat where they would leave the bounds:
// hexOut is the indent of the top and bottom edges at each end, percent of the width.
class GS_ShapeHexaRect : public GS_Shape {
public:
    GS_ShapeHexaRect(GS_ViewMan* viewMan, std::int32_t themeIndex);

    const char* getTypeName() override;
    std::int32_t getProperties(GS_PropertyDescriptor* table) override;
    void drawShape(GS_Context* context, const GS_Rect& rect, GS_Colour* colour, GS_Colour* secondColour,
                   float frameValue, float alpha) override;
    std::int32_t getNumColours() override;
    // 6 or 8 points, then a copy of the first (room for 9 is needed).
    std::int32_t makeOutline(vec2* points, const GS_Rect& bounds, std::int32_t maxPoints, float frameValue) override;

    float hexOut = 0;
};

// A triangular pointer turning around the centre with the frame value: from minAngle at 0 to
// maxAngle at 1, its base at innerRadius and its tip at outerRadius (percent of half the
// width), opening arrowAngle degrees at the tip. One colour.
class GS_ShapeRotateTri : public GS_Shape {
public:
    GS_ShapeRotateTri(GS_ViewMan* viewMan, std::int32_t themeIndex);

    const char* getTypeName() override;
    std::int32_t getProperties(GS_PropertyDescriptor* table) override;
    void drawShape(GS_Context* context, const GS_Rect& rect, GS_Colour* colour, GS_Colour* secondColour,
                   float frameValue, float alpha) override;
    std::int32_t getNumColours() override;
    std::int32_t makeOutline(vec2* points, const GS_Rect& bounds, std::int32_t maxPoints, float frameValue) override;

    float minAngle = -150;
    float maxAngle = 150;
    float innerRadius = 50;
    float outerRadius = 70;
    float arrowAngle = 60;
};

// A ring of scale ticks (bars or dots) from minAngle to maxAngle: numTicks main ticks with
// numDivs division ticks between two of them. A gradient colour gives each tick the colour at
// its place along the ring. One colour; the frame value is ignored.
class GS_ShapeTickRing : public GS_Shape {
public:
    GS_ShapeTickRing(GS_ViewMan* viewMan, std::int32_t themeIndex);

    const char* getTypeName() override;
    std::int32_t getProperties(GS_PropertyDescriptor* table) override;
    void drawShape(GS_Context* context, const GS_Rect& rect, GS_Colour* colour, GS_Colour* secondColour,
                   float frameValue, float alpha) override;
    std::int32_t getNumColours() override;

    float minAngle = -150;
    float maxAngle = 150;
    float numTicks = 5;
    float numDivs = 0;
    float innerRadius = 50;
    float outerRadius = 70;
    float tickWidth = 2;
    float divWidth = 1;
    float divLen = 0;
    float shape = 0;  // 0 bars, 1 dots
};

// Installs the factory of every shape type. Idempotent.
void installShapeGraphics();
