#pragma once
// MSEGEnvelope: the multi-stage envelope record an engine module and the "MultiStage" editor
// exchange as the whole value of one complex parameter (kind word k_multiStageEnvelope), and
// the operations that change a record as a whole. A breakpoint envelope of 1 to 32 curved
// segments (points 0 .. numSegments) with a loop region between two of its points; 560 bytes,
// little-endian, the editor always reads and writes all of them.
//
// The operations work on the record in place and send nothing; the editor sends. A record
// that arrives from a preset or a host's state may carry any count or loop index: an edit of a
// record whose count lies outside 1 .. 32 changes nothing (pasting, which replaces the record,
// still works), and loop indices are limited to the points before an edit uses them.
//
// The clipboard is one record shared by every editor of the process; nothing clears it.
//
// THREADS: the editor's thread only (the clipboard has no lock).

#include "GS_View/GS_Geometry.h"

#include <array>
#include <cstddef>
#include <cstdint>

struct MSEGPoint {
    float x = 0;       // units, 0 .. 128
    float y = 0;       // level, 0 (bottom) .. 1 (top)
    float sCurve = 0;  // -1 .. 1: S-shape of the segment starting here
    float bend = 0;    // -1 .. 1: one-sided bend of the segment starting here
};
static_assert(sizeof(MSEGPoint) == 16);

struct MSEGEnvelope {
    static constexpr std::int32_t kMaxSegments = 32;
    static constexpr std::int32_t kPointSlots = kMaxSegments + 1;
    // Drawn in place of a count beyond the slots: the first segments, as many as fit any record.
    static constexpr std::int32_t kOversizedDrawnSegments = 4;

    std::int32_t reserved0 = 0;
    std::int32_t numSegments = 0;
    std::int32_t loopStart = 0;
    std::int32_t loopEnd = 0;
    std::uint32_t editFlags = 0;  // bits 0-2 edit mode, 8-14 unit snap, 16-22 value snap
    std::int32_t reserved1[3] = {};
    MSEGPoint points[kPointSlots] = {};

    // 16 segments at x = index, level 0, bend -0.3, loop 4 .. 12, flags 0.
    static MSEGEnvelope makeDefault();
};
static_assert(sizeof(MSEGEnvelope) == 560);
static_assert(offsetof(MSEGEnvelope, numSegments) == 4);
static_assert(offsetof(MSEGEnvelope, loopStart) == 8);
static_assert(offsetof(MSEGEnvelope, loopEnd) == 12);
static_assert(offsetof(MSEGEnvelope, editFlags) == 16);
static_assert(offsetof(MSEGEnvelope, points) == 32);

namespace GS_MSEG {

// The segment count that drawing and hit testing use: 1 .. 32 as recorded, 4 for a larger
// count (the record is not drawn in full), 0 for a count below 1 (nothing at all).
std::int32_t effectiveSegments(const MSEGEnvelope& env);
// Whether the record's own count is one the edits may work on (1 .. 32).
bool isEditable(const MSEGEnvelope& env);
// A loop index limited to the points that `effectiveSegments` shows.
std::int32_t effectiveLoopIndex(const MSEGEnvelope& env, std::int32_t index);

// The cubic Bézier of segment i from its two end points: P0, C1, C2, P1. The same shape in
// units and in pixels, as the mapping between them is affine; the shape values of the
// segment's first point are given.
std::array<vec2, 4> bezierBetween(vec2 p0, vec2 p1, float sCurve, float bend);
// Segment i (0 .. effective count - 1) of the record in units; points all at the origin for
// an index outside.
std::array<vec2, 4> segmentCurve(const MSEGEnvelope& env, std::int32_t i);
// The point of a cubic at t, in polynomial form.
vec2 evaluateCurve(const std::array<vec2, 4>& c, float t);

// Adds a point at (x, y) (already limited by the caller) after the last point whose next one
// lies right of x; false and nothing changed with 32 segments.
bool insertPoint(MSEGEnvelope& env, float x, float y);
// Removes point k (1 .. numSegments); its 16 bytes go to the first slot outside.
void removePoint(MSEGEnvelope& env, std::int32_t k);
void setLoopStart(MSEGEnvelope& env, std::int32_t k);
void setLoopEnd(MSEGEnvelope& env, std::int32_t k);

void halfSize(MSEGEnvelope& env);
void doubleSize(MSEGEnvelope& env);
void upsideDown(MSEGEnvelope& env);
void unitSpacing(MSEGEnvelope& env);
// Equal steps up to the last point's x; false (and nothing changed) below two segments.
bool evenSpacing(MSEGEnvelope& env);
void quantiseToSnap(MSEGEnvelope& env, float unitSnap, float valueSnap);
void straightenSegment(MSEGEnvelope& env, std::int32_t i);
void straightenAll(MSEGEnvelope& env);

struct EditSettings {
    std::int32_t editMode = 0;  // 0 move, 1 move with the later points, 2 paint levels
    float unitSnap = 0;
    float valueSnap = 0;
};
void writeEditFlags(MSEGEnvelope& env, std::int32_t editMode, float unitSnap, float valueSnap);
EditSettings readEditFlags(const MSEGEnvelope& env);

void copyToClipboard(const MSEGEnvelope& env);
void pasteFromClipboard(MSEGEnvelope& env);
bool isClipboardFilled();

}  // namespace GS_MSEG
