#pragma once
// GS_View_Light ("ViewLight" in GUI Scripts): a light of its pane's shaded scene
// (GS_ShadedScene.h). It draws nothing; the scene's primitives ask it from which direction and
// how strongly it reaches a point. Clicks go through it.
//
// THREADS: the editor's thread only.

#include "GS_View/Controls/shading/GS_ShadedScene.h"
#include "GS_View/GS_Colour.h"
#include "GS_View/GS_ViewControl.h"
#include "GS_View/GS_ViewLight.h"

#include <cstdint>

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
