#pragma once
// GS_View_BumpFilter ("BumpFilter" in GUI Scripts): the graphic filter that takes its pane's
// buffer's alpha as a height field lit from the upper left (GS_View_GraphicFilter.h says what
// the filters share).
//
// THREADS: the editor's thread only.

#include "GS_View/Controls/shading/GS_View_GraphicFilter.h"
#include "GlimmersetFrame/GS_LogOnce.h"

#include <cstdint>

class GS_View_BumpFilter : public GS_View_GraphicFilter {
public:
    GS_View_BumpFilter(GS_ViewMan* viewMan, const GS_Rect& bounds);
    ~GS_View_BumpFilter() override;
    static GS_ViewControl* create(GS_ViewMan* viewMan, GS_Rect* bounds);

    std::int32_t getProperties(GS_PropertyDescriptor* table) override;
    const char* getTypeName() override;
    void paint(GS_Context* context, const GS_Rect& clip, bool drawIt, bool overlays, bool withSiblings) override;

    // Shades every pixel by the slope of the alpha around it, in place, row by row: the
    // neighbours above and to the left are read as already shaded.
    virtual void applyBump(GS_Context* context);

private:
    // Row scratch for buffers `width` pixels wide, kept between paints; false when there is none.
    bool fitRows(std::int32_t width);

    float highLight = 1;
    float shade = 1;
    float* rows = nullptr;
    std::int32_t rowsWidth = 0;
    GS_LogOnce nullLine;
    GS_LogOnce startLine;
    GS_LogOnce finishLine;
};
