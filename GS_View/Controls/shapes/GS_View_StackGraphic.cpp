#include "GS_View/Controls/shapes/GS_View_StackGraphic.h"

#include "GS_View/Controls/editor/GS_TreeListRows.h"
#include "GS_View/GS_Context.h"
#include "GS_View/GS_GuiObject.h"
#include "GS_View/GS_Graphic.h"
#include "GS_View/GS_ViewMan.h"
#include "GlimmersetFrame/GS_CFormat.h"
#include "GlimmersetFrame/GS_NameTables.h"
#include "GlimmersetFrame/GS_STD.h"
#include "GlimmersetFrame/GS_ScriptRecord.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Running number of the elements' names, shared by every stack of the process.
std::int32_t elementCounter = 0;

void writeText(std::FILE* file, const std::string& text)
{
    if (file != nullptr) std::fwrite(text.data(), 1, text.size(), file);
}

// Calls `visit` on every stack element from `first` on, depth first: an element, its children,
// then its next sibling.
template <typename Visit>
void forEachElement(GS_Tree* first, Visit&& visit)
{
    auto walk = [&](auto&& self, GS_Tree* node) -> void {
        for (GS_Tree* t = node; t != nullptr; t = t->nextSibling) {
            if (auto* element = dynamic_cast<GS_View_StackElement*>(t)) visit(element);
            self(self, t->firstChild);
        }
    };
    walk(walk, first);
}

bool isWithin(GS_Tree* node, GS_Tree* ancestor)
{
    for (GS_Tree* t = node; t != nullptr; t = t->parent)
        if (t == ancestor) return true;
    return false;
}

}  // namespace

// --- elements ------------------------------------------------------------------------------------------

GS_View_StackElement::GS_View_StackElement()
{
    nodeBounds = {0, 0, 100, 100};
    GS_ViewNode::setName(GS_STD::cFormat("Element %d", ++elementCounter).c_str());
}

void GS_View_StackElement::setSelected(bool on)
{
    if (on) {
        for (GS_Tree* t = parent; t != nullptr; t = t->parent)
            if (auto* ancestor = dynamic_cast<GS_View_StackElement*>(t); ancestor != nullptr && ancestor->isSelected())
                ancestor->setSelected(false);
        if (auto* child = dynamic_cast<GS_View_StackElement*>(firstChild)) child->deselectAll();
    }
    GS_ViewNode::setSelected(on);
}

void GS_View_StackElement::deselectAll()
{
    for (GS_Tree* t = this; t != nullptr; t = t->nextSibling) {
        auto* element = dynamic_cast<GS_View_StackElement*>(t);
        if (element == nullptr) continue;
        if (element->isSelected()) element->setSelected(false);
        if (auto* child = dynamic_cast<GS_View_StackElement*>(element->firstChild)) child->deselectAll();
    }
}

std::int32_t GS_View_StackElement::getProperties(GS_PropertyDescriptor* table)
{
    if (table == nullptr) return 0;
    table[0] = propertyRow(GS_PropertyKind::kFloat, "Opacity", nullptr, &opacity, 0, 100, 100, 1);
    table[1] = propertyRow(GS_PropertyKind::kInteger, "Blendmode", blendModeNames, &blendMode, kNormalBlend, kLastBlend,
                           kNormalBlend, 1);
    table[2] = propertyRow(GS_PropertyKind::kString, "Name", nullptr, name, 0, 32, 32, 1);
    table[2].capacity = kNameBytes;
    return 3;
}

void GS_View_StackElement::setBounds(GS_ViewMan*, const GS_Rect&) {}

void GS_View_StackElement::paint(GS_Context* target, float value) { paintChain(this, target, value, 0); }

void GS_View_StackElement::paintChain(GS_View_StackElement* first, GS_Context* target, float value, std::int32_t depth)
{
    // The last of the chain first, so that the first ends on top; walked, not recursed, so
    // that a long chain read from a script needs no deep stack.
    GS_Tree* last = first;
    while (last != nullptr && last->nextSibling != nullptr) last = last->nextSibling;
    for (GS_Tree* t = last; t != nullptr; t = t == first ? nullptr : t->previousSibling)
        if (auto* element = dynamic_cast<GS_View_StackElement*>(t)) element->paintSelf(target, value, depth);
}

void GS_View_StackElement::paintSelf(GS_Context*, float, std::int32_t) {}

void GS_View_StackElement::outputElement(std::FILE* file, GS_View_StackGraphic* stack, std::int32_t id)
{
    writeElement(file, stack, id, getName());
}

void GS_View_StackElement::writeElement(std::FILE* file, GS_View_StackGraphic* stack, std::int32_t id,
                                        const char* recordValue)
{
    if (file == nullptr || stack == nullptr) return;
    const char* graphicName = stack->getName();
    writeText(file, graphicPropertyRecord(graphicName, isFolder() ? "Folder" : "Image", id, recordValue));
    if (parent != nullptr) writeText(file, graphicPropertyRecord(graphicName, "Parent", id, parent->getName()));
    const std::string bounds =
        GS_STD::cFormat("%.2f %.2f %.2f %.2f", static_cast<double>(nodeBounds.x), static_cast<double>(nodeBounds.y),
                        static_cast<double>(nodeBounds.width), static_cast<double>(nodeBounds.height));
    writeText(file, graphicPropertyRecord(graphicName, "Bounds", id, bounds));
    writePropertyRecords(file, this, GS_PropertyOwner::kGraphic, graphicName, id, false);
}

// --- folders -------------------------------------------------------------------------------------------

GS_View_StackFolder::~GS_View_StackFolder() { delete context; }

void GS_View_StackFolder::moveBy(float dx, float dy)
{
    for (GS_Tree* child = firstChild; child != nullptr; child = child->nextSibling)
        if (auto* node = dynamic_cast<GS_ViewNode*>(child)) node->moveBy(dx, dy);
}

void GS_View_StackFolder::resizeBy(float dw, float dh)
{
    for (GS_Tree* child = firstChild; child != nullptr; child = child->nextSibling)
        if (auto* node = dynamic_cast<GS_ViewNode*>(child)) node->resizeBy(dw, dh);
}

void GS_View_StackFolder::setBounds(GS_ViewMan* viewMan, const GS_Rect& rect)
{
    const float s = viewMan != nullptr ? viewMan->getGUIScale() : 1.0f;
    const std::int32_t pw = GS_ViewMan::offscreenPixels(std::trunc(rect.width * s));
    const std::int32_t ph = GS_ViewMan::offscreenPixels(std::trunc(rect.height * s));
    if (pw < 0 || ph < 0) {
        GS_STD::printf("GS_View_StackFolder %s refuses bounds %f %f", getName(), static_cast<double>(rect.width),
                       static_cast<double>(rect.height));
        return;
    }
    // The buffer holds the folder at the GUI scale from the first call on, so that a first
    // paint at 2x is not clipped to a quarter.
    if (context == nullptr) {
        if (viewMan == nullptr) return;
        context = viewMan->createContext(&rect);
        if (context == nullptr) return;
    }
    context->setSize(pw, ph);
    context->setScale(s);
    context->clear();
    nodeBounds = {0, 0, rect.width, rect.height};
}

void GS_View_StackFolder::paintSelf(GS_Context* target, float value, std::int32_t depth)
{
    if (isHidden() || context == nullptr || context->getBuffer() == nullptr) return;
    if (depth >= kMostDepth) {
        depthLog.log("GS_View_StackFolder %s lies deeper than %d folders and is left out", getName(), kMostDepth);
        return;
    }
    context->clear();
    if (parent != nullptr) {
        nestedLog.log("GS_View_StackFolder %s red %d %d", getName(), context->getWidth(), context->getHeight());
        const vec2 offset = context->getDeviceOffset();
        const vec2 origin = context->getOrigin();
        nestedLog.log("paintScreen offsetToNativeX %f %f", static_cast<double>(offset.x), static_cast<double>(offset.y));
        nestedLog.log("paintScreen originX %f %f", static_cast<double>(origin.x), static_cast<double>(origin.y));
    }
    if (auto* child = dynamic_cast<GS_View_StackElement*>(firstChild)) paintChain(child, context, value, depth + 1);
    if (target == nullptr) return;
    composeLog.log("GS_View_StackFolder %s paints", getName());
    composeLog.log("%s: %f %f %f %f", "bounds", static_cast<double>(nodeBounds.x), static_cast<double>(nodeBounds.y),
                   static_cast<double>(nodeBounds.width), static_cast<double>(nodeBounds.height));
    if (opacity != 100) context->multiplyAlpha(opacity * 0.01f);
    context->drawContext(target, nodeBounds, std::clamp(blendMode, kNormalBlend, kLastBlend));
}

// --- images --------------------------------------------------------------------------------------------

void GS_View_StackImage::setGraphic(GS_Graphic* shown, const GS_Rect* rect)
{
    graphic = shown;
    if (shown == nullptr) return;
    if (rect != nullptr) {
        const float w = shown->getWidth();
        const float h = shown->getHeight();
        nodeBounds = {rect->width / 2 - w / 2, rect->height / 2 - h / 2, w, h};
    }
    setName(shown->getName());
}

std::int32_t GS_View_StackImage::getProperties(GS_PropertyDescriptor* table)
{
    if (table == nullptr) return 0;
    std::int32_t count = GS_View_StackElement::getProperties(table);
    if (graphic != nullptr) {
        GS_PropertyDescriptor own[kMaxProperties];
        const std::int32_t more = std::clamp(graphic->getProperties(own), 0, kMaxProperties - count);
        for (std::int32_t i = 0; i < more; ++i) table[count++] = own[i];
    }
    return count;
}

void GS_View_StackImage::paintSelf(GS_Context* target, float value, std::int32_t)
{
    if (isHidden() || target == nullptr || graphic == nullptr) return;
    target->setBlendMode(std::clamp(blendMode, kNormalBlend, kLastBlend));
    graphic->draw(target, nodeBounds, 0, 0, value, 0, opacity * 0.01f);
}

void GS_View_StackImage::outputElement(std::FILE* file, GS_View_StackGraphic* stack, std::int32_t id)
{
    // The record names the graphic shown, which the reader looks up; a renamed element keeps
    // its own name in the "Name" record.
    writeElement(file, stack, id, graphic != nullptr ? graphic->getName() : getName());
}

// --- adjustment layers ---------------------------------------------------------------------------------

GS_View_StackBlur::GS_View_StackBlur(GS_ViewMan* owner) : GS_Graphic(owner, 0)
{
    setName(GS_STD::cFormat("%s %d", "Blur", getUniqueId()).c_str());
}

std::int32_t GS_View_StackBlur::getProperties(GS_PropertyDescriptor* table)
{
    if (table == nullptr) return 0;
    const std::int32_t count = GS_Graphic::getProperties(table);
    table[count] = propertyRow(GS_PropertyKind::kFloat, "Blur", nullptr, &blur, 0, 100, 0, 1);
    return count + 1;
}

void GS_View_StackBlur::draw(GS_Context* context, const GS_Rect&, std::int32_t, std::int32_t, float, float, float)
{
    if (context == nullptr || !std::isfinite(blur)) return;
    const float k = std::clamp(blur * 0.01f, 0.0f, kMostStrength);
    context->blurOnePoleAxes(k, k, k, k);
}

GS_View_StackHSV::GS_View_StackHSV(GS_ViewMan* owner) : GS_Graphic(owner, 0)
{
    setName(GS_STD::cFormat("%s %d", "HSV", getUniqueId()).c_str());
}

std::int32_t GS_View_StackHSV::getProperties(GS_PropertyDescriptor* table)
{
    if (table == nullptr) return 0;
    const std::int32_t count = GS_Graphic::getProperties(table);
    table[count] = propertyRow(GS_PropertyKind::kFloat, "Hue", nullptr, &hue, -180, 180, 0, 1);
    table[count + 1] = propertyRow(GS_PropertyKind::kFloat, "Saturation", nullptr, &saturation, -100, 100, 0, 1);
    table[count + 2] = propertyRow(GS_PropertyKind::kFloat, "Value", nullptr, &value, -100, 100, 0, 1);
    return count + 3;
}

void GS_View_StackHSV::draw(GS_Context* context, const GS_Rect&, std::int32_t, std::int32_t, float, float, float)
{
    if (context == nullptr || !std::isfinite(hue) || !std::isfinite(saturation) || !std::isfinite(value)) return;
    context->adjustHSV(hue, saturation * 0.01f, value * 0.01f, 0);
}

// --- the stack graphic ---------------------------------------------------------------------------------

GS_View_StackGraphic::GS_View_StackGraphic(GS_ViewMan* owner, std::int32_t themeIndex)
    : GS_Graphic(owner, themeIndex), GS_ControlObserver(owner)
{
    for (std::int32_t n = 1; owner != nullptr && n < 100000; ++n) {
        const std::string name = GS_STD::cFormat("Stack %d", n);
        if (owner->findGraphic(name.c_str()) != nullptr) continue;
        setName(name.c_str());
        break;
    }
    kind = kStackKind;
    GS_Graphic::setPathIndex(8);
}

GS_View_StackGraphic::~GS_View_StackGraphic()
{
    dropOrphan();
    delete rootElement;
}

void GS_View_StackGraphic::graphicDestroyed(GS_Graphic* graphic)
{
    if (graphic == nullptr) return;
    forEachElement(rootElement, [graphic](GS_View_StackElement* element) {
        if (auto* image = dynamic_cast<GS_View_StackImage*>(element); image != nullptr && image->getGraphic() == graphic)
            image->forgetGraphic();
    });
    if (auto* image = dynamic_cast<GS_View_StackImage*>(current); image != nullptr && image->getGraphic() == graphic)
        image->forgetGraphic();
}

void GS_View_StackGraphic::dropOrphan()
{
    if (current != nullptr && current != rootElement && current->parent == nullptr) delete current;
    current = nullptr;
}

void GS_View_StackGraphic::addElement(GS_View_StackElement* element)
{
    if (element == nullptr || rootElement == nullptr || element == rootElement) return;
    GS_View_StackElement* anchor = getSelectedElement();
    // The top folder selected: the element goes first under it, where painting and writing
    // reach it, instead of beside it.
    if (anchor == nullptr || anchor == rootElement) anchor = dynamic_cast<GS_View_StackElement*>(rootElement->firstChild);
    if (anchor == nullptr || anchor == element) {
        if (anchor == element) return;
        element->detach();
        rootElement->addChild(element);
        return;
    }
    GS_TreeListRows::moveBefore(element, anchor);
}

GS_View_StackElement* GS_View_StackGraphic::getSelectedElement()
{
    GS_View_StackElement* found = nullptr;
    std::int32_t count = 0;
    forEachElement(rootElement, [&](GS_View_StackElement* element) {
        if (element->isSelected()) {
            found = element;
            ++count;
        }
    });
    return count == 1 ? found : nullptr;
}

void GS_View_StackGraphic::setBounds(const GS_Rect& rect)
{
    stackBounds = {0, 0, rect.width, rect.height};
    forEachElement(rootElement, [&](GS_View_StackElement* element) { element->setBounds(viewMan, rect); });
}

void GS_View_StackGraphic::setNumFrames(std::int32_t) { GS_STD::printf("GS_View_StackGraphic::setNumFrames()"); }

void GS_View_StackGraphic::bake() { GS_STD::printf("GS_View_StackGraphic::bake()"); }

void GS_View_StackGraphic::paintWorkbench(GS_Context* context, const GS_Rect& rect, float value)
{
    if (rootElement == nullptr) {
        emptyLog.log("trying to paint an empty paintWorkbench");
        return;
    }
    auto* top = dynamic_cast<GS_View_StackFolder*>(rootElement);
    if (top == nullptr) {
        noFolderLog.log("GS_View_StackGraphic %s has no top folder and draws nothing", getName());
        return;
    }
    // An element that shows this very stack would paint it inside itself without end.
    if (painting) {
        insideLog.log("GS_View_StackGraphic %s is drawn inside itself and left out there", getName());
        return;
    }
    // A stack drawn before anything sized it takes the size it is drawn at.
    if (top->getContext() == nullptr) setBounds(rect);
    if (top->getContext() == nullptr) return;
    const std::int32_t mode = context != nullptr ? context->getBlendMode() : 0;
    painting = true;
    top->paint(nullptr, value);
    painting = false;
    if (context == nullptr) return;
    top->getContext()->drawContext(context, {rect.x, rect.y, rect.width, rect.height}, 0);
    context->setBlendMode(mode);
}

void GS_View_StackGraphic::draw(GS_Context* context, const GS_Rect& rect, std::int32_t, std::int32_t, float value,
                                float, float)
{
    paintWorkbench(context, rect, value);
}

void GS_View_StackGraphic::propertiesRead(std::FILE* file)
{
    std::int32_t counter = 0;
    forEachElement(rootElement, [&](GS_View_StackElement* element) { element->outputElement(file, this, ++counter); });
}

// --- reading the element records -----------------------------------------------------------------------

void GS_View_StackGraphic::startElement(const char* kindName, std::int32_t id, const char* value)
{
    if (current != nullptr && current->parent == nullptr && current != rootElement && current->createId != 1) {
        GS_STD::printf("ALERT! Stack Element %s has no Parent", current->getName());
        return;
    }
    if (elementCount >= kMostElements) {
        GS_STD::printf("ALERT! Stack %s refuses element %d: more than %d elements", getName(), id, kMostElements);
        return;
    }
    GS_View_StackElement* element;
    if (std::strcmp(kindName, "Folder") == 0) {
        element = new GS_View_StackFolder;
    } else {
        auto* image = new GS_View_StackImage;
        GS_Graphic* shown = viewMan != nullptr ? viewMan->findGraphic(value) : nullptr;
        if (shown == nullptr) GS_STD::printf("Stack %s: no graphic %s for element %d", getName(), value, id);
        image->setGraphic(shown, nullptr);
        element = image;
    }
    dropOrphan();
    ++elementCount;
    element->createId = id;
    createId = id;
    current = element;
    if (rootElement == nullptr) rootElement = element;
    element->setName(value);
}

void GS_View_StackGraphic::setParent(const char* value)
{
    if (rootElement == nullptr) {
        GS_STD::printf("ALERT! Stack Element %s Parent %s without Stack", current->getName(), value);
        return;
    }
    GS_Tree* found = rootElement->findByName(value);
    if (found == nullptr) {
        forEachElement(rootElement, [](GS_View_StackElement* element) { GS_STD::printf("%s", element->getName()); });
        GS_STD::printf("ALERT! Stack Element %s Parent %s without Stack", current->getName(), value);
        return;
    }
    // An element is linked once, and never below itself: a loop would never end painting.
    if (current->parent != nullptr || current == rootElement || isWithin(found, current)) {
        GS_STD::printf("ALERT! Stack Element %s Parent %s refused", current->getName(), value);
        return;
    }
    found->addChild(current);
    if (current->createId != 1 && current->parent == nullptr) {
        GS_STD::printf("ALERT! Stack Element %s has no Parent", current->getName());
        GS_STD::printf("ALERT! Stack Element %s has Parent %s but isn't ready", current->getName(), value);
    }
}

void GS_View_StackGraphic::setProperty(const char* name, std::int32_t id, const char* value)
{
    if (name == nullptr) return;
    if (value == nullptr) value = "";
    // The graphic's own keys come with id 0; an element's records would otherwise also set the
    // stack's own adjustments of the same names.
    if (id == 0) {
        GS_Graphic::setProperty(name, id, value);
        return;
    }
    if (id != createId && (std::strcmp(name, "Folder") == 0 || std::strcmp(name, "Image") == 0)) {
        startElement(name, id, value);
        return;
    }
    if (current == nullptr) {
        GS_STD::printf("ALERT, starting properties without object created");
        return;
    }
    if (current->createId != id) {
        GS_STD::printf("creating->createID %d != inID %d", current->createId, id);
        return;
    }
    if (std::strcmp(name, "Parent") == 0) {
        setParent(value);
        return;
    }
    if (std::strcmp(name, "Bounds") == 0) {
        float v[4];
        const GS_Rect was = current->getBounds();
        v[0] = was.x, v[1] = was.y, v[2] = was.width, v[3] = was.height;
        GS_STD::SScanf(value, "%f %f %f %f", &v[0], &v[1], &v[2], &v[3]);
        GS_STD::printf("%s: %f %f %f %f", value, static_cast<double>(v[0]), static_cast<double>(v[1]),
                       static_cast<double>(v[2]), static_cast<double>(v[3]));
        if (std::all_of(v, v + 4, [](float f) { return std::isfinite(f); })) {
            current->setBoundsRect({v[0], v[1], v[2], v[3]});
        } else {
            GS_STD::printf("ALERT! Stack Element %s refuses Bounds %s", current->getName(), value);
        }
    }
    // A number that is not finite is refused before any row reads it.
    char* end = nullptr;
    const float number = std::strtof(value, &end);
    if (end != value && !std::isfinite(number)) {
        GS_STD::printf("ALERT! Stack Element %s refuses %s %s", current->getName(), name, value);
        return;
    }
    GS_PropertyDescriptor table[kMaxProperties];
    const std::int32_t count = std::min(current->getProperties(table), kMaxProperties);
    for (std::int32_t i = 0; i < count; ++i)
        if (table[i].kind == GS_PropertyKind::kString && std::strcmp(table[i].name, name) == 0) {
            GS_STD::printf("GS_View_Property::Property_string %s - %s", name, value);
            break;
        }
    applyPropertyRows(current, name, value);
}
