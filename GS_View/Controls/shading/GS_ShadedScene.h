#pragma once
// The members of a pane's shaded scene: lights ("ViewLight", GS_View_Light) and shaded
// primitives ("ViewPrimitive", GS_View_Primitive). A pane with an offscreen buffer registers
// its child lights and primitives with that buffer's context before any child paints, so
// every primitive sees every light of its pane (they never register themselves, which would
// count them twice). A primitive's draw casts one ray per pixel of the whole buffer, finds
// where it meets its body (a sphere, a pillar with a domed, rippled or flat cap, or a bevelled
// box) and shades the hit with an ambient term plus the diffuse and specular light of every
// light of the scene; a light answers from which direction and how strongly it reaches a
// point, testing the scene's other primitives for shadows (hard for size 1, a linear penumbra
// beyond). Neither takes presses: clicks go through them.
//
// Ports: a primitive's "Value" takes a float parameter and changes nothing in the picture. A
// primitive's "reflection", "Reflection" colour, "Shape" and "ReflectionMap" graphics and
// "parent bounds", and a light's "fallOff", are kept and written only.
//
// Refusals: a context without a pixel buffer gets one log line and no drawing; a primitive
// drawn outside any scene (beyond the 256th, or in a pane without buffer) prepares itself and
// casts no shadows; a point at the light's own position, or an occluder at it, is unlit. No
// setting from a GUI Script makes a division by zero or a non-finite pixel.
//
// THREADS: the editor's thread only.

#include "GS_View/GS_Colour.h"
#include "GS_View/GS_ViewControl.h"
#include "GS_View/GS_ViewLight.h"
#include "GlimmersetFrame/GS_LogOnce.h"

#include <cstdint>

// Whether a menu command is one of a scene member's own items that it answers without action:
// kind 5 from its own edit menu, or from menu 0 with a command value of at least 0x320000.
bool isSceneMemberOwnCommand(std::int32_t menuValue, const GS_MenuItem* item);

class GS_View_Light : public GS_ViewControl, public GS_ViewLight {
public:
    GS_View_Light(GS_ViewMan* viewMan, const GS_Rect& bounds);
    static GS_ViewControl* create(GS_ViewMan* viewMan, GS_Rect* bounds);

    std::int32_t getProperties(GS_PropertyDescriptor* table) override;
    const char* getTypeName() override;
    // The parent's bounds, so that moving or editing a light repaints the whole pane.
    GS_Rect getPaintBounds() override;
    bool handleMenuCommand(vec2* where, std::int32_t menuValue, std::int32_t index, GS_MenuItem* item) override;

    // Soft shadows: the point path for size 1; otherwise the smallest clearance by which the
    // ray from the light toward `point` passes another primitive, scaled by size² and by how
    // much nearer that primitive is, gives a linear penumbra. Writes its outputs always; false
    // only for intensity 0.
    bool illuminate(GS_Context* context, GS_ViewPrimitive* excluded, GS_Vec3* direction, float* intensity,
                    const GS_Vec3& point) override;
    // Hard shadows: unlit when another primitive is met between the light and `point`.
    virtual bool illuminatePoint(GS_Context* context, GS_ViewPrimitive* excluded, GS_Vec3* direction, float* intensity,
                                 const GS_Vec3& point);
    // Four samples of an area light size² from the centre; the mean of the unblocked ones.
    virtual bool illuminateArea(GS_Context* context, GS_ViewPrimitive* excluded, GS_Vec3* direction, float* intensity,
                                const GS_Vec3& point);
    float getSoftnessFactor() override;
    float getSpecularity() override;
    GS_Colour* getLightColour() override;
    void prepare() override;

    // The light's place: the centre of its bounds moved by the signed squares of "x" and "y",
    // at the height of the signed square of "z".
    GS_Vec3 position();
    // The cubes of "x", "y" and "z", where the analytic sphere takes its lights from.
    GS_Vec3 cubedSettings() const { return {x * x * x, y * y * y, z * z * z}; }
    float getBrightness() const { return brightness; }

private:
    float x = 0;
    float y = 0;
    float z = 0;
    float brightness = 1;
    float fallOff = 1;
    float specularity = 1;
    float softness = 1;
    float size = 1;
    float softnessFactor = 0.5f;
    GS_Colour* resolvedColour = nullptr;
    GS_Colour white;  // when the view manager has no "white" either
};

class GS_View_Primitive : public GS_ViewControl, public GS_ViewPrimitive {
public:
    enum BaseShape : std::int32_t { kSphere = 0, kPillar = 1, kBox = 2 };
    enum CapStyle : std::int32_t { kDome = 0, kRipple = 1, kFlat = 2 };

    GS_View_Primitive(GS_ViewMan* viewMan, const GS_Rect& bounds);
    static GS_ViewControl* create(GS_ViewMan* viewMan, GS_Rect* bounds);

    std::int32_t getProperties(GS_PropertyDescriptor* table) override;
    const char* getTypeName() override;
    void* getParameterValuePointer(std::int32_t i) override;
    bool mouseDown(vec2* where, std::uint32_t modifiers) override;
    void mouseDrag(vec2* where, std::uint32_t modifiers) override;
    void mouseUp(vec2* where, std::uint32_t modifiers) override;
    void mouseWheel(std::int32_t steps, std::uint32_t modifiers) override;
    bool handleMenuCommand(vec2* where, std::int32_t menuValue, std::int32_t index, GS_MenuItem* item) override;
    // The parent's bounds: invalidating a primitive repaints the whole pane.
    GS_Rect getPaintBounds() override;
    void draw(GS_Context* context) override;
    void boundsChanged() override;

    // The unit normal of the top surface at `p` for centre `c`, by "capStyle".
    virtual GS_Vec3 capNormal(const GS_Vec3& c, const GS_Vec3& p);
    virtual bool intersectPillar(const GS_Vec3& origin, const GS_Vec3& direction, GS_Vec3* normal, GS_Vec3* hit,
                                 float* clearance);
    virtual bool intersectBox(const GS_Vec3& origin, const GS_Vec3& direction, GS_Vec3* normal, GS_Vec3* hit,
                              float* clearance);
    // By "baseShape": 1 the pillar, 2 the box, anything else the sphere.
    bool intersect(const GS_Vec3& origin, const GS_Vec3& direction, GS_Vec3* normal, GS_Vec3* hit,
                   float* clearance) override;
    // Red, green and blue (not clamped) at `hit` with normal `n` seen along `view`.
    virtual GS_Vec3 shade(GS_Context* context, const GS_Vec3& view, const GS_Vec3& hit, const GS_Vec3& n);
    // One view ray per pixel of the context's whole buffer; hits are drawn opaque over it.
    virtual void render(GS_Context* context);
    // An analytic, four-times sampled sphere of radius `r` at `centre`, lit by the context's
    // lights from their "x", "y", "z" cubed directions.
    virtual void renderSphere(GS_Context* context, vec2 centre, float r);
    void prepare() override;

    // The derived state of the last prepare, for tests.
    GS_Vec3 getCentre() const { return centre; }
    float getBevelWidth() const { return bevelWidth; }
    float getSpecularExponent() const { return specularExponent; }

private:
    bool intersectSphere(const GS_Vec3& origin, const GS_Vec3& direction, GS_Vec3* normal, GS_Vec3* hit, float* clearance);
    // Writes one shaded pixel over the buffer's pixel (column, row) with `coverage`.
    static void blendOver(std::uint8_t* pixel, const GS_Vec3& colour, float coverage);
    // Whether the primitive is in `context`'s scene (and so prepared for this pass).
    bool isInScene(GS_Context* context);
    GS_Colour* colourOr(std::int32_t slot, GS_Colour* fallback);

    float specular = 5;
    float specDepth = 0.3f;
    float ambient = 0.1f;
    float diffuse = 0.6f;
    float reflection = 0.1f;
    std::int32_t baseShape = kPillar;
    std::int32_t capStyle = kFlat;
    float radius = 0.5f;
    float bevel = 0;
    float extrusion = 10;
    float extent1 = 0.5f;
    float extent2 = 0.4f;
    bool parentBounds = false;
    float anisotropyDensity = 0.01f;
    float anisotropyHeight = 2;

    GS_Vec3 centre;
    GS_Vec3 boxLow, boxHigh;
    float bevelWidth = 0;
    float specularExponent = 0;
    float width = 0;
    GS_Colour* diffuseColour = nullptr;
    GS_Colour* specularColour = nullptr;
    GS_Colour* ambientColour = nullptr;
    GS_Colour* reflectionColour = nullptr;
    GS_Colour white;  // when the view manager has no "white" either
    GS_LogOnce nullLine;
    GS_LogOnce sphereLine;
};
