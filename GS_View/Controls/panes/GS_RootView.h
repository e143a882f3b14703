#pragma once
// GS_RootView: the root of the control tree a GUI Script describes. The view manager makes one
// whenever it clears its setup (the installed factory "root"), as the first child of its own
// top pane "editRootControl", and builds the script's controls below it. It has no type name,
// so it is never written as a CONTROL record.
//
// In normal use it is an invisible container that declines presses (each press is announced to
// every object with message kRootClicked). In edit mode it paints the editor's backdrop and grid, owns the
// editor's tool-bar menu (grid, spacing, construction history, live scale, first click, cloning
// mode, save and check-out, the editor's key entries, undo and redo) and keeps the whole numbers
// the editor's inspector fields and clone-array field edit, which the view manager's commands
// read (GS_EditGrid).
//
// The root is constructed in edit mode (edit-state bits 0x4B0000) and the view manager switches
// only the content below it, so the backdrop lies under every GUI; the content covers it.
//
// THREADS: the editor's thread only.

#include "GS_View/GS_EditGrid.h"
#include "GS_View/GS_ViewControl.h"

#include <cstdint>
#include <cstdio>

class GS_RootView : public GS_ViewControl, public GS_EditGrid {
public:
    static constexpr std::int32_t kMinGridSpacing = 8;
    static constexpr std::int32_t kMaxGridSpacing = 32;
    // The tool bar's commands (kind 5, the index above it).
    enum Command : std::int32_t {
        kShowGrid = 1,
        kGridSpacing = 2,
        kSaveChanges = 3,
        kReload = 4,
        kToggleEditor = 5,
        kCloning = 6,
        kConstructionHistory = 7,
        kLiveScale = 8,
        kFirstClick = 9,
        kEditorKey = 10,
    };

    GS_RootView(GS_ViewMan* viewMan, const GS_Rect& bounds);
    static GS_ViewControl* create(GS_ViewMan* viewMan, GS_Rect* bounds);

    // 40 writes the root's PROPERTY lines outside edit mode; 64 switches the grid and shows its
    // state in display record 0; 74 binds the editor's inspector fields to the root's values.
    void receiveMessage(GS_Object* sender, GS_Message message, std::int32_t argument, void* data) override;
    // None: the root is never written as a CONTROL record.
    const char* getTypeName() override;
    void listenerValueChanged(std::int32_t j, const void* value) override;
    // Announces the press to every object (message kRootClicked) and declines it.
    bool mouseDown(vec2* where, std::uint32_t modifiers) override;
    bool handleMenuCommand(vec2* where, std::int32_t menuValue, std::int32_t index, GS_MenuItem* item) override;
    // The editor's tool-bar menu, after the base's entries.
    bool buildEditMenu(vec2* where, bool withHeader) override;
    // In edit mode the backdrop: the bounds inset by half a pixel, filled light grey and
    // stroked in translucent blue.
    void drawOverlay(GS_Context* context) override;
    // In edit mode with the grid on, the grid's lines; every fourth stronger.
    void postDraw(GS_Context* context) override;

    // With the grid on, snapPointToGrid with the spacing; with it off, false and no correction.
    bool snapToGrid(const vec2& point, vec2* correction) override;
    std::int32_t* getEditorValue(const char* name) override;

    std::int32_t gridSpacing = 20;
    std::int32_t showGrid = 0;
    std::int32_t cloneCount = 8;
    std::int32_t inspectorX = 0;
    std::int32_t inspectorY = 0;
    std::int32_t inspectorW = 100;
    std::int32_t inspectorH = 100;

private:
    void toggleGrid();
    void bindInspectorFields();
};
