#pragma once
// GS_View_Primitive ("ViewPrimitive" in GUI Scripts): a shaded body of its pane's shaded scene
// (GS_ShadedScene.h), drawn by casting one ray per pixel of the pane's buffer and lit by every
// light of the scene. Clicks go through it.
//
// THREADS: the editor's thread only.

#include "GS_View/Controls/shading/GS_ShadedScene.h"
#include "GS_View/GS_Colour.h"
#include "GS_View/GS_ViewControl.h"
#include "GS_View/GS_ViewLight.h"
#include "GlimmersetFrame/GS_LogOnce.h"

#include <cstdint>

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
