/*
 * Base of the nodes in a stack graphic's tree of images and folders. Each element offers opacity,
 * blend mode and name as properties. Selection stays on one level of a branch: selecting an
 * element clears any selected element above or below it. paintChain paints siblings from last to
 * first, and writeElement writes the element as records under the owning stack's name. paintSelf
 * and setBounds do nothing at this level.
 */
#include "GS_View/Controls/shapes/GS_View_StackElement.h"

#include "GS_View/Controls/shapes/GS_View_StackGraphic.h"
#include "GlimmersetFrame/GS_CFormat.h"
#include "GlimmersetFrame/GS_NameTables.h"
#include "GlimmersetFrame/GS_STD.h"
#include "GlimmersetFrame/GS_ScriptRecord.h"

#include <algorithm>
#include <string>

namespace {

// Running number of the elements' names, shared by every stack of the process.
std::int32_t elementCounter = 0;

void writeText(std::FILE* file, const std::string& text)
{
    // A null file writes nothing, and the count that fwrite returns is not checked.
    if (file != nullptr) std::fwrite(text.data(), 1, text.size(), file);
}

}  // namespace

GS_View_StackElement::GS_View_StackElement()
{
    nodeBounds = {0, 0, 100, 100};
    // The counter is incremented before use, so names start at "Element 1" and are not reused in
    // one run, even across stacks.
    GS_ViewNode::setName(GS_STD::cFormat("Element %d", ++elementCounter).c_str());
}

void GS_View_StackElement::setSelected(bool on)
{
    // Selecting clears any selected ancestor and every selected element in the subtree below, so
    // no selected element is then above or below this one. Siblings keep their selection.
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
    // Walks this element and the siblings after it, deselecting each and recursing into its
    // children; siblings before this one are left alone.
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

// Does nothing: an element keeps its nodeBounds whatever the view manager passes.
void GS_View_StackElement::setBounds(GS_ViewMan*, const GS_Rect&) {}

void GS_View_StackElement::paint(GS_Context* target, float value) { paintChain(this, target, value, 0); }

void GS_View_StackElement::paintChain(GS_View_StackElement* first, GS_Context* target, float value, std::int32_t depth)
{
    // The last of the chain first, so that the first ends on top; walked, not recursed, so
    // that a long chain read from a script needs no deep stack.
    GS_Tree* last = first;
    while (last != nullptr && last->nextSibling != nullptr) last = last->nextSibling;
    // Steps back through previousSibling and stops after first, so siblings before first are never
    // painted; nodes that are not elements are skipped.
    for (GS_Tree* t = last; t != nullptr; t = t == first ? nullptr : t->previousSibling)
        if (auto* element = dynamic_cast<GS_View_StackElement*>(t)) element->paintSelf(target, value, depth);
}

// Draws nothing at this level; paintChain still visits such elements.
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
    // The first record gives the kind, Folder or Image, with recordValue, which outputElement
    // fills with the element's name.
    writeText(file, graphicPropertyRecord(graphicName, isFolder() ? "Folder" : "Image", id, recordValue));
    // The parent is recorded by its name, and an element without a parent gets no Parent record.
    if (parent != nullptr) writeText(file, graphicPropertyRecord(graphicName, "Parent", id, parent->getName()));
    const std::string bounds =
        GS_STD::cFormat("%.2f %.2f %.2f %.2f", static_cast<double>(nodeBounds.x), static_cast<double>(nodeBounds.y),
                        static_cast<double>(nodeBounds.width), static_cast<double>(nodeBounds.height));
    writeText(file, graphicPropertyRecord(graphicName, "Bounds", id, bounds));
    // The element's property records come last, under the same graphic name and id.
    writePropertyRecords(file, this, GS_PropertyOwner::kGraphic, graphicName, id, false);
}
