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
    // The grid of the GUI editor is off in this product: no correction, false.
    bool snapToGrid(const vec2& point, vec2* correction) override;

    std::int32_t CloneArray = 0;
    std::int32_t TF_x = 0;
    std::int32_t TF_y = 0;
    std::int32_t TF_w = 100;
    std::int32_t TF_h = 100;
};
