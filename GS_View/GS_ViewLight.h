#pragma once
// The light and shaded-primitive controls as the drawing context sees them: a context keeps
// pointers to them and prepares each right after it is registered. The controls themselves
// (their bounds, settings and painting) derive from these.
//
// THREADS: the editor's thread.

class GS_ViewLight {
public:
    virtual ~GS_ViewLight() = default;
    // Fetches the light's colour and its shading factors.
    virtual void prepareLight() = 0;
};

class GS_ViewPrimitive {
public:
    virtual ~GS_ViewPrimitive() = default;
    // Fetches the primitive's colours.
    virtual void preparePrimitive() = 0;
};
