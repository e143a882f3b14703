#pragma once
// Port-true stand-ins of the containers: the pane ("Pane", "RoundedPane", "CollPane") with its
// colour slots, and the setup root "root" with the editor values its commands read.
//
// THREADS: the editor's thread.

#include "GS_View/GS_ViewControl.h"
#include "GS_View/GS_EditGrid.h"

#include <cstdint>

class GS_View_Pane : public GS_ViewControl {
public:
    enum class Style { plain, rounded, collapsible };
    GS_View_Pane(GS_ViewMan* viewMan, const GS_Rect& bounds, Style style = Style::plain);
    static GS_ViewControl* create(GS_ViewMan* viewMan, GS_Rect* bounds);
    static GS_ViewControl* createRounded(GS_ViewMan* viewMan, GS_Rect* bounds);
    static GS_ViewControl* createCollapsible(GS_ViewMan* viewMan, GS_Rect* bounds);
    const char* getTypeName() override;
    // Fills the bounds with the "Background" colour and frames them with the "Border" colour,
    // each when set.
    void draw(GS_Context* context) override;

private:
    Style style;
};

class GS_RootView : public GS_View_Pane, public GS_EditGrid {
public:
    GS_RootView(GS_ViewMan* viewMan, const GS_Rect& bounds);
    const char* getTypeName() override;
    // Message 64 switches the grid on or off and shows its new state in the view manager's
    // display record 0; the rest as a pane.
    void receiveMessage(GS_Object* sender, std::int32_t message, std::int32_t argument, void* data) override;
    // With the grid on, snapPointToGrid with the grid size; with it off, false and no correction.
    bool snapToGrid(const vec2& point, vec2* correction) override;
    std::int32_t* getEditorValue(const char* name) override;

    std::int32_t CloneArray = 0;
    std::int32_t TF_x = 0;
    std::int32_t TF_y = 0;
    std::int32_t TF_w = 100;
    std::int32_t TF_h = 100;
    std::int32_t GridSize = 10;
    std::int32_t Grid = 0;  // 1 while the grid is on
};
