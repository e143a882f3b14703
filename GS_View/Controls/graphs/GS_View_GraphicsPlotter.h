#pragma once
// GS_View_GraphicsPlotter: the "GraphicsScene" control. It draws a scene that an engine module
// describes in a GraphicsSceneRecord: up to 16 graphics, each taken from one of the control's
// 20 graphic slots ("Graphic 1" to "Graphic 20"), centred at a fraction of the control's size,
// scaled and faded. The engine raises the record's changed byte when it rewrites the scene; the
// timer takes it back with an atomic exchange, so that a change the engine makes while the
// editor looks is never wiped unseen, and redraws. No mouse input, properties or fields of its
// own.
//
// The record is read with memcpy of checked offsets; a parameter smaller than the record's
// read part is refused at connection, an entry count above 16 draws 16, and entries with
// non-finite numbers draw nothing.
//
// THREADS: the editor's thread; the engine writes the record from its own.

#include "GS_View/GS_ViewControl.h"

#include <cstddef>
#include <cstdint>

// One graphic of a scene, as the engine writes it.
struct GraphicsSceneEntry {
    float x;               // centre, as a fraction of the control's width from its left edge
    float y;               // centre, as a fraction of its height from its top edge
    std::int32_t graphic;  // slot 0..19
    float opacity;         // 0..1
    float scale;           // factor on the graphic's own size
};
static_assert(sizeof(GraphicsSceneEntry) == 20);

struct GraphicsSceneRecord {
    static constexpr std::size_t kMaxEntries = 16;
    GraphicsSceneEntry entries[kMaxEntries];  // in drawing order
    std::uint64_t entryCount;                 // entries in use
    std::uint8_t changed;                     // non-zero: rewritten since the plotter last looked
};
static_assert(offsetof(GraphicsSceneRecord, entryCount) == 320);
static_assert(offsetof(GraphicsSceneRecord, changed) == 328);
static_assert(sizeof(GraphicsSceneRecord) == 336);

class GS_View_GraphicsPlotter : public GS_ViewControl {
public:
    static constexpr std::int32_t kSlotCount = 20;
    // Bytes of the record the plotter reads: everything up to the changed byte.
    static constexpr std::int32_t kReadBytes = offsetof(GraphicsSceneRecord, changed) + 1;

    GS_View_GraphicsPlotter(GS_ViewMan* viewMan, const GS_Rect& bounds);
    ~GS_View_GraphicsPlotter() override;
    static GS_ViewControl* create(GS_ViewMan* viewMan, GS_Rect* bounds);

    const char* getTypeName() override;
    // Refuses, with one line, a scene parameter smaller than what the plotter reads.
    void connectParameterPort(std::int32_t i, GS_parameter* record) override;
    void timer() override;
    void draw(GS_Context* context) override;

private:
    // The record behind port 0, or null.
    unsigned char* sceneRecord();
};
