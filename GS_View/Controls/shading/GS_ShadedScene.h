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

#include <cstdint>

struct GS_MenuItem;

// Whether a menu command is one of a scene member's own items that it answers without action:
// kind 5 from its own edit menu, or from menu 0 with an argument of at least 50.
bool isSceneMemberOwnCommand(std::int32_t menuValue, const GS_MenuItem* item);
