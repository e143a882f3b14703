/*
 * A stack graphic owns a tree of stack elements below rootElement. paintWorkbench has the top
 * folder fill the folder buffers and then draws its buffer. propertiesRead writes each element's
 * records, numbered depth first, and setProperty rebuilds the tree from them. A "Folder" or
 * "Image" record under a new id makes the element that `current` holds, and the Parent, Bounds and
 * setting records with that id follow. An element that is never linked is deleted when the next
 * one starts or when the stack goes. graphicDestroyed unhooks image elements from a graphic that
 * is going away.
 */
#include "GS_View/Controls/shapes/GS_View_StackGraphic.h"

#include "GS_View/Controls/editor/GS_TreeListRows.h"
#include "GS_View/Controls/shapes/GS_View_StackFolder.h"
#include "GS_View/Controls/shapes/GS_View_StackImage.h"
#include "GS_View/GS_Context.h"
#include "GS_View/GS_ViewMan.h"
#include "GlimmersetFrame/GS_CFormat.h"
#include "GlimmersetFrame/GS_STD.h"
#include "GlimmersetFrame/GS_ScriptRecord.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// Calls `visit` on every stack element from `first` on, depth first: an element, its children,
// then its next sibling.
template <typename Visit>
void forEachElement(GS_Tree* first, Visit&& visit)
{
    // The generic lambda recurses by passing itself in. Siblings are walked in the loop, and the
    // recursion only goes as deep as the nesting.
    auto walk = [&](auto&& self, GS_Tree* node) -> void {
        for (GS_Tree* t = node; t != nullptr; t = t->nextSibling) {
            if (auto* element = dynamic_cast<GS_View_StackElement*>(t)) visit(element);
            self(self, t->firstChild);
        }
    };
    walk(walk, first);
}

// True when `ancestor` is the node itself or any of its parents.
bool isWithin(GS_Tree* node, GS_Tree* ancestor)
{
    for (GS_Tree* t = node; t != nullptr; t = t->parent)
        if (t == ancestor) return true;
    return false;
}

}  // namespace

GS_View_StackGraphic::GS_View_StackGraphic(GS_ViewMan* owner, std::int32_t themeIndex)
    : GS_Graphic(owner, themeIndex), GS_ControlObserver(owner)
{
    // Tries "Stack 1", "Stack 2" and so on, and takes the first name findGraphic does not know.
    // Without an owner, or with every number up to 99999 taken, no name is set here.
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
    // An unlinked `current` lies outside the root's tree, so it is freed separately before the
    // root.
    dropOrphan();
    delete rootElement;
}

void GS_View_StackGraphic::graphicDestroyed(GS_Graphic* graphic)
{
    if (graphic == nullptr) return;
    // `current` is checked on its own afterwards, since an unlinked one is not reached by the
    // walk.
    forEachElement(rootElement, [graphic](GS_View_StackElement* element) {
        if (auto* image = dynamic_cast<GS_View_StackImage*>(element); image != nullptr && image->getGraphic() == graphic)
            image->forgetGraphic();
    });
    if (auto* image = dynamic_cast<GS_View_StackImage*>(current); image != nullptr && image->getGraphic() == graphic)
        image->forgetGraphic();
}

void GS_View_StackGraphic::dropOrphan()
{
    // Only an element that is unlinked and is not the root is deleted; a linked one belongs to the
    // tree.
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
    // A top folder without children takes the element as its only child. An element that is
    // already the first child stays where it is.
    if (anchor == nullptr || anchor == element) {
        if (anchor == element) return;
        // Detached first so that the element never sits in two sibling lists.
        element->detach();
        rootElement->addChild(element);
        return;
    }
    // The first sibling is painted last, so the element ends above the anchor.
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
    // Two or more selected elements give null, so addElement then places the element under the top
    // folder's first child.
    return count == 1 ? found : nullptr;
}

void GS_View_StackGraphic::setBounds(const GS_Rect& rect)
{
    stackBounds = {0, 0, rect.width, rect.height};
    // Every element gets the full rect: folders resize and clear their buffers, and images ignore
    // it.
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
    // The context's blend mode is saved and put back after the buffer is drawn with mode 0.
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
    // The counter starts at 1 for the top folder; a top folder with two images writes ids 1, 2 and
    // 3.
    forEachElement(rootElement, [&](GS_View_StackElement* element) { element->outputElement(file, this, ++counter); });
}

void GS_View_StackGraphic::startElement(const char* kindName, std::int32_t id, const char* value)
{
    // While the previous element read is still unlinked (and is neither the root nor numbered 1),
    // new elements are refused. Later records with their ids then fail the id check in
    // setProperty.
    if (current != nullptr && current->parent == nullptr && current != rootElement && current->createId != 1) {
        GS_STD::printf("ALERT! Stack Element %s has no Parent", current->getName());
        return;
    }
    // elementCount only grows over the stack's life, so deleted orphans still count toward the
    // limit.
    if (elementCount >= kMostElements) {
        GS_STD::printf("ALERT! Stack %s refuses element %d: more than %d elements", getName(), id, kMostElements);
        return;
    }
    GS_View_StackElement* element;
    // Any kind other than "Folder" makes an image. An unknown graphic name leaves an image that
    // draws nothing but still takes `value` as its name below.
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
    // Keeps the latest id, so a repeated "Folder" or "Image" with the same id goes to the current
    // element's settings instead of starting another element.
    createId = id;
    current = element;
    // The first element read becomes the root whatever its kind; a root that is not a folder makes
    // paintWorkbench draw nothing.
    if (rootElement == nullptr) rootElement = element;
    element->setName(value);
}

void GS_View_StackGraphic::setParent(const char* value)
{
    if (rootElement == nullptr) {
        GS_STD::printf("ALERT! Stack Element %s Parent %s without Stack", current->getName(), value);
        return;
    }
    // The parent is looked up by name starting at the root.
    GS_Tree* found = rootElement->findByName(value);
    if (found == nullptr) {
        // When no parent is found, every element's name is logged.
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
    // After addChild the element should have a parent; if it does not, both lines are logged.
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
    // A new element starts only when the id differs from the last started id.
    if (id != createId && (std::strcmp(name, "Folder") == 0 || std::strcmp(name, "Image") == 0)) {
        startElement(name, id, value);
        return;
    }
    if (current == nullptr) {
        GS_STD::printf("ALERT, starting properties without object created");
        return;
    }
    // Records whose id is not that of the element being read are dropped, including those of a
    // refused element.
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
        // Starting from the current bounds keeps any fields that SScanf cannot read: "10 20" sets
        // x = 10 and y = 20 and keeps the width and height.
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
    // strtof accepts "nan" and "inf", and those are refused here. Text that is not a number (end
    // == value) passes.
    const float number = std::strtof(value, &end);
    if (end != value && !std::isfinite(number)) {
        GS_STD::printf("ALERT! Stack Element %s refuses %s %s", current->getName(), name, value);
        return;
    }
    GS_PropertyDescriptor table[kMaxProperties];
    // The count is capped so the loop never reads past the table.
    const std::int32_t count = std::min(current->getProperties(table), kMaxProperties);
    // A matching string row is only logged.
    for (std::int32_t i = 0; i < count; ++i)
        if (table[i].kind == GS_PropertyKind::kString && std::strcmp(table[i].name, name) == 0) {
            GS_STD::printf("GS_View_Property::Property_string %s - %s", name, value);
            break;
        }
    // The value goes to the current element's rows that have this name.
    applyPropertyRows(current, name, value);
}
