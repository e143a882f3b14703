#include "GS_View/Controls/GS_Containers.h"

#include "GS_View/GS_Context.h"

namespace {

const FixedString32 kPaneColours[] = {"Background", "Border", "BackHighlight", "Tint"};

}  // namespace

GS_View_Pane::GS_View_Pane(GS_ViewMan* owner, const GS_Rect& rect, Style paneStyle)
    : GS_ViewControl(owner, rect), style(paneStyle)
{
    setLabelName(getTypeName());
    container = true;
    factory = style == Style::rounded       ? &GS_View_Pane::createRounded
              : style == Style::collapsible ? &GS_View_Pane::createCollapsible
                                            : &GS_View_Pane::create;
    initialize(0, 0, nullptr, 0, nullptr, 4, kPaneColours, 0, nullptr, false);
}

GS_ViewControl* GS_View_Pane::create(GS_ViewMan* owner, GS_Rect* rect) { return new GS_View_Pane(owner, *rect); }

GS_ViewControl* GS_View_Pane::createRounded(GS_ViewMan* owner, GS_Rect* rect)
{
    return new GS_View_Pane(owner, *rect, Style::rounded);
}

GS_ViewControl* GS_View_Pane::createCollapsible(GS_ViewMan* owner, GS_Rect* rect)
{
    return new GS_View_Pane(owner, *rect, Style::collapsible);
}

const char* GS_View_Pane::getTypeName()
{
    switch (style) {
    case Style::rounded: return "RoundedPane";
    case Style::collapsible: return "CollPane";
    case Style::plain: break;
    }
    return "Pane";
}

void GS_View_Pane::draw(GS_Context* context)
{
    if (context == nullptr) return;
    if (colours[0] != nullptr) {
        context->setColour(colours[0]);
        context->fillRect(bounds);
    }
    if (colours[1] != nullptr && bounds.width >= 1 && bounds.height >= 1) {
        context->setColour(colours[1]);
        context->strokeRect({bounds.x + 0.5f, bounds.y + 0.5f, bounds.width - 1, bounds.height - 1}, 1.0f);
    }
}

GS_RootView::GS_RootView(GS_ViewMan* owner, const GS_Rect& rect) : GS_View_Pane(owner, rect)
{
    setName("root");
    factory = nullptr;
}

const char* GS_RootView::getTypeName() { return "root"; }

bool GS_RootView::snapToGrid(const vec2&, vec2*) { return false; }
