/*
 * Default behaviour for tree nodes: each setter stores its state and then calls notifyChanged,
 * which passes the node to the listener's StackHasChanged when one is set.
 */
#include "GS_View/Controls/editor/GS_ViewNode.h"

#include <algorithm>
#include <cstring>

void GS_ViewNode::setName(const char* text)
{
    if (text == nullptr) text = "";
    std::size_t n = std::min(std::strlen(text), sizeof name - 1);
    // Never end inside a UTF-8 character.
    while (n > 0 && n < std::strlen(text) && (static_cast<unsigned char>(text[n]) & 0xC0u) == 0x80u) --n;
    std::memcpy(name, text, n);
    name[n] = '\0';
    notifyChanged();
}

bool GS_ViewNode::isListed(std::int32_t) { return true; }
bool GS_ViewNode::isSelected() { return selected; }

void GS_ViewNode::setSelected(bool on)
{
    selected = on;
    notifyChanged();
}

void GS_ViewNode::deselectAll()
{
    selected = false;
    // Clears only the selected flags and does not notify. Children that are not GS_ViewNode, and
    // their subtrees, are skipped.
    for (GS_Tree* child = firstChild; child != nullptr; child = child->nextSibling)
        if (auto* node = dynamic_cast<GS_ViewNode*>(child)) node->deselectAll();
}

bool GS_ViewNode::isHidden() { return hidden; }

void GS_ViewNode::setHidden(bool on)
{
    hidden = on;
    notifyChanged();
}

GS_Graphic* GS_ViewNode::getIcon() { return nullptr; }
GS_Rect GS_ViewNode::getBounds() { return nodeBounds; }
void GS_ViewNode::invalidate() {}
bool GS_ViewNode::isFolder() { return false; }
bool GS_ViewNode::isCollapsed() { return false; }
void GS_ViewNode::setCollapsed(bool) {}

void GS_ViewNode::notifyChanged()
{
    // Without a listener, changes pass silently.
    if (listener != nullptr) listener->StackHasChanged(this);
}

bool GS_ViewNode::canRename() { return false; }

void GS_ViewNode::moveBy(float dx, float dy)
{
    nodeBounds.x += dx;
    nodeBounds.y += dy;
    // Each child notifies for itself before the folder notifies once.
    if (isFolder())
        for (GS_Tree* child = firstChild; child != nullptr; child = child->nextSibling)
            if (auto* node = dynamic_cast<GS_ViewNode*>(child)) node->moveBy(dx, dy);
    notifyChanged();
}

void GS_ViewNode::resizeBy(float dw, float dh)
{
    // For example, width 5 with dw = -10 becomes 1, not -5.
    nodeBounds.width = std::max(1.0f, nodeBounds.width + dw);
    nodeBounds.height = std::max(1.0f, nodeBounds.height + dh);
    notifyChanged();
}

bool GS_ViewNode::isImage() { return false; }
