#pragma once
// The lights and shaded primitives of a shaded scene as the drawing context and the scene's
// other members see them. A context keeps pointers to them and prepares each right after it
// is registered; a primitive asks every light of its context how it lights a point, and a
// light asks the context's other primitives whether they stand in its way. The controls
// themselves ("ViewLight", "ViewPrimitive": their bounds, settings and painting) derive from
// these (GS_View/Controls/GS_View_Light.h, GS_View_Primitive.h).
//
// Scene space: x and y are the view coordinates of the context, z grows toward the viewer.
// All arithmetic is single precision.
//
// THREADS: the editor's thread.

#include <cmath>

class GS_Colour;
class GS_Context;

struct GS_Vec3 {
    float x = 0, y = 0, z = 0;
};

inline GS_Vec3 operator+(const GS_Vec3& a, const GS_Vec3& b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
inline GS_Vec3 operator-(const GS_Vec3& a, const GS_Vec3& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
inline GS_Vec3 operator*(const GS_Vec3& a, float k) { return {a.x * k, a.y * k, a.z * k}; }
inline float dot(const GS_Vec3& a, const GS_Vec3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline float lengthOf(const GS_Vec3& a) { return std::sqrt(dot(a, a)); }
// `a` divided by its length; a vector of length 0 stays as it is.
inline GS_Vec3 normalised(const GS_Vec3& a)
{
    const float length = lengthOf(a);
    return length > 0 ? a * (1 / length) : a;
}

class GS_ViewPrimitive {
public:
    virtual ~GS_ViewPrimitive() = default;
    // Recomputes the derived geometry and resolves the colours for this paint pass.
    virtual void prepare() = 0;
    // Whether the ray from `origin` along `direction` meets the body. `normal` and `hit`
    // (either may be null) receive the unit normal and the point met; `clearance` receives
    // the signed distance by which the ray misses the body (negative: through it).
    virtual bool intersect(const GS_Vec3& origin, const GS_Vec3& direction, GS_Vec3* normal, GS_Vec3* hit,
                           float* clearance) = 0;
};

class GS_ViewLight {
public:
    virtual ~GS_ViewLight() = default;
    // Resolves the light's colour and its softness factor for this paint pass.
    virtual void prepare() = 0;
    // How the light reaches `point` of a primitive: the unit direction from the light toward
    // the point and the intensity; false when it does not (a shadow, or no direction). The
    // `excluded` primitive is the one being shaded and never shadows itself.
    virtual bool illuminate(GS_Context* context, GS_ViewPrimitive* excluded, GS_Vec3* direction, float* intensity,
                            const GS_Vec3& point) = 0;
    // What shaded primitives multiply their specular exponent by (1 / 2^softness).
    virtual float getSoftnessFactor() = 0;
    virtual float getSpecularity() = 0;
    // The resolved colour (never null after prepare).
    virtual GS_Colour* getLightColour() = 0;
};
