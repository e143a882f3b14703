#include "GS_View/Controls/GS_StackElements.h"

#include "GS_View/Controls/GS_TreeListRows.h"
#include "GS_View/GS_Context.h"
#include "GS_View/GS_GuiObject.h"
#include "GS_View/GS_Graphic.h"
#include "GS_View/GS_ViewMan.h"
#include "GlimmersetFrame/GS_CFormat.h"

#include <algorithm>
#include <string>

namespace {

// Running number of the elements' names, shared by every stack of the process.
std::int32_t elementCounter = 0;

}  // namespace

GS_View_StackElement::GS_View_StackElement()
{
    GS_ViewNode::setName(GS_STD::cFormat("Element %d", ++elementCounter).c_str());
}

std::int32_t GS_View_StackElement::getProperties(GS_PropertyDescriptor* table)
{
    if (table == nullptr) return 0;
    table[0] = propertyRow(0, "Opacity", nullptr, &opacity, 0, 1, 1, 0.01f);
    table[1] = propertyRow(1, "Blendmode", nullptr, &blendMode, 0, 12, 0, 1);
    table[2] = propertyRow(2, "Name", nullptr, name, 0, 0, 0, 0);
    table[2].capacity = kNameBytes;
    return 3;
}

void GS_View_StackElement::prepareWorkbench(GS_ViewMan*, const GS_Rect& rect) { workbench = rect; }

void GS_View_StackImage::setGraphic(GS_Graphic* shown, const GS_Rect* rect)
{
    graphic = shown;
    if (shown == nullptr) return;
    if (rect != nullptr) {
        const float w = shown->getWidth();
        const float h = shown->getHeight();
        nodeBounds = {(rect->width - w) / 2, (rect->height - h) / 2, w, h};
    }
    setName(shown->getName());
}

// --- the stack graphic ---------------------------------------------------------------------------------

GS_View_StackGraphic::GS_View_StackGraphic(GS_ViewMan* owner, std::int32_t themeIndex) : GS_Graphic(owner, themeIndex)
{
    for (std::int32_t n = 1; owner != nullptr && n < 100000; ++n) {
        const std::string name = GS_STD::cFormat("Stack %d", n);
        if (owner->findGraphic(name.c_str()) != nullptr) continue;
        setName(name.c_str());
        break;
    }
}

GS_View_StackGraphic::~GS_View_StackGraphic() { delete rootElement; }

void GS_View_StackGraphic::addElement(GS_View_StackElement* element)
{
    if (element == nullptr || rootElement == nullptr) return;
    if (GS_View_StackElement* selected = getSelectedElement(); selected != nullptr && selected != rootElement) {
        GS_TreeListRows::moveAfter(element, selected);
        return;
    }
    rootElement->addChild(element);
}

GS_View_StackElement* GS_View_StackGraphic::getSelectedElement()
{
    GS_View_StackElement* found = nullptr;
    std::int32_t count = 0;
    auto visit = [&](auto&& self, GS_Tree* first) -> void {
        for (GS_Tree* t = first; t != nullptr; t = t->nextSibling) {
            auto* element = dynamic_cast<GS_View_StackElement*>(t);
            if (element == nullptr) continue;
            if (element->isSelected()) {
                found = element;
                ++count;
            }
            self(self, element->firstChild);
        }
    };
    if (rootElement != nullptr) visit(visit, rootElement->firstChild);
    return count == 1 ? found : nullptr;
}

void GS_View_StackGraphic::setBounds(const GS_Rect& rect)
{
    workbench = rect;
    auto visit = [&](auto&& self, GS_Tree* node) -> void {
        for (GS_Tree* t = node; t != nullptr; t = t->nextSibling) {
            if (auto* element = dynamic_cast<GS_View_StackElement*>(t)) element->prepareWorkbench(viewMan, rect);
            self(self, t->firstChild);
        }
    };
    if (rootElement != nullptr) visit(visit, rootElement);
}

void GS_View_StackGraphic::paintWorkbench(GS_Context* context, const GS_Rect& rect, float value)
{
    if (rootElement == nullptr) {
        emptyLog.log("trying to paint an empty paintWorkbench");
        return;
    }
    if (context == nullptr) return;
    const std::int32_t mode = context->getBlendMode();
    auto visit = [&](auto&& self, GS_Tree* first) -> void {
        for (GS_Tree* t = first; t != nullptr; t = t->nextSibling) {
            auto* element = dynamic_cast<GS_View_StackElement*>(t);
            if (element == nullptr || element->isHidden()) continue;
            if (auto* image = dynamic_cast<GS_View_StackImage*>(element); image != nullptr && image->getGraphic() != nullptr) {
                const GS_Rect place = image->getBounds();
                context->setBlendMode(std::clamp(image->getBlendMode(), 0, 12));
                image->getGraphic()->draw(context, {rect.x + place.x, rect.y + place.y, place.width, place.height}, 0, 0,
                                          value, 0, std::clamp(image->getOpacity(), 0.0f, 1.0f));
            }
            self(self, element->firstChild);
        }
    };
    visit(visit, rootElement->firstChild);
    context->setBlendMode(mode);
}

void GS_View_StackGraphic::draw(GS_Context* context, const GS_Rect& rect, std::int32_t, std::int32_t, float value,
                                float, float)
{
    paintWorkbench(context, rect, value);
}
