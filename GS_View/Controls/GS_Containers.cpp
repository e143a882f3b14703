#include "GS_View/Controls/GS_Containers.h"

GS_View_TreeGraph::GS_View_TreeGraph(GS_ViewMan* owner, const GS_Rect& rect) : GS_ViewControl(owner, rect)
{
    setLabelName(getTypeName());
    factory = &GS_View_TreeGraph::create;
    initialize(0, 0, nullptr, 0, nullptr, 0, nullptr, 0, nullptr, false);
}

GS_ViewControl* GS_View_TreeGraph::create(GS_ViewMan* owner, GS_Rect* rect) { return new GS_View_TreeGraph(owner, *rect); }

const char* GS_View_TreeGraph::getTypeName() { return "TreeGraph"; }
