#include "GS_View/Controls/GS_Containers.h"

#include "GS_View/Controls/GS_LayerSelection.h"
#include "GS_View/GS_Context.h"
#include "GS_View/GS_Menu.h"
#include "GS_View/GS_ViewMan.h"
#include "GlimmersetFrame/GS_CFormat.h"
#include "GlimmersetFrame/GS_STD.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <string>

namespace {

const FixedString32 kPaneColours[] = {"Background", "Border", "BackHighlight", "Tint"};

std::string defaultLayerName(std::int32_t layer) { return GS_STD::cFormat("Layer %d", layer + 1); }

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
    numLayers = 1;
    for (std::int32_t i = 0; i < kMaxLayers; ++i) layerNames[i] = FixedString32(defaultLayerName(i).c_str());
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

// --- layers ------------------------------------------------------------------------------------

void GS_View_Pane::setLayer(std::int32_t layer) { showLayer(layer); }

void GS_View_Pane::showLayer(std::int32_t layer)
{
    if (layer < 0 || layer >= numLayers) layer = 0;
    GS_ViewControl* child = firstChildControl();
    if (child != nullptr && layer != currentLayer) child->setVisible(false, 1u << currentLayer, true);
    currentLayer = static_cast<std::uint8_t>(layer);
    if (child != nullptr) child->setVisible(visible, 1u << currentLayer, true);
    sendToHost(kControlBit, kLayerChangedMessage, layer, nullptr);
    invalidate();
}

const char* GS_View_Pane::getLayerName(std::int32_t layer)
{
    return layer >= 0 && layer < kMaxLayers ? layerNames[layer].c_str() : nullptr;
}

void GS_View_Pane::addLayer(const char*)
{
    if (numLayers >= kMaxLayers) {
        GS_STD::printf("%s has %d layers already, no layer added", getName(), kMaxLayers);
        return;
    }
    ++numLayers;
    setLayer(numLayers - 1);
}

void GS_View_Pane::setVisible(bool show, std::uint32_t layers, bool withSiblings)
{
    if (viewMan != nullptr && !viewMan->chargeSetupWork(1)) return;
    if ((layerMask & layers) != 0) {
        if (visible && !show) invalidate();  // the old place
        visible = show;
        editState &= ~kSelectedBit;
    }
    // Each child once: shown with the pane when it is on the current layer, hidden otherwise.
    // Visiting a child twice (hide all, then show the current layer) would double the work at
    // every level of nested panes.
    const std::uint32_t current = 1u << currentLayer;
    for (GS_ViewControl* child = firstChildControl(); child != nullptr; child = child->nextSiblingControl()) {
        const bool onCurrent = (child->getLayerMask() & current) != 0;
        child->setVisible(onCurrent && visible, onCurrent ? current : ~current, false);
    }
    if (withSiblings)
        for (GS_ViewControl* next = nextSiblingControl(); next != nullptr; next = next->nextSiblingControl())
            next->setVisible(show, layers, false);
    invalidate();
}

void GS_View_Pane::addChildControl(GS_ViewControl* child, std::uint32_t mask, bool offsetByOrigin)
{
    if (child == nullptr) return;
    GS_ViewControl::addChildControl(child, mask, offsetByOrigin);
    if (!visible || (mask & (1u << currentLayer)) == 0) child->setVisible(false, 0xFFFFFFFFu, false);
}

void GS_View_Pane::receiveMessage(GS_Object* sender, std::int32_t message, std::int32_t argument, void* data)
{
    if (message == LayerSelector::kOfferLayersMessage && viewMan != nullptr)
        if (auto* selector = dynamic_cast<LayerSelector*>(sender);
            selector != nullptr && data == &selector->getLayerSelection()) {
            if ((editState & kDisposeBit) == 0 && getNumLayers() >= 2)
                viewMan->addMenuItem(argument, kOfferCommand, getName(), nullptr,
                                     selector->getLayerSelection().isClient(this) ? GS_Menu::kCheckedFlag : 0u, this);
            return;
        }
    GS_ViewControl::receiveMessage(sender, message, argument, data);
    if (message != kMessageViewInitialized || !hideOnInit) return;
    const bool editing = (editState & kEditModeBit) != 0;
    if (editing || !openedByButton) setVisible(false, kAllLayers, false);
}

void GS_View_Pane::setProperty(const char* key, std::int32_t index, const char* value)
{
    if (key != nullptr && std::strcmp(key, "hideOnInit") == 0) {
        hideOnInit = value != nullptr && std::strcmp(value, "YES") == 0;
        return;
    }
    GS_ViewControl::setProperty(key, index, value);
    if (key == nullptr || value == nullptr || std::strcmp(key, "layer") != 0) return;
    if (index < 0 || index >= kMaxLayers) {
        GS_STD::printf("%s: layer %d refused, a pane has layers 0 to %d", getName(), index, kMaxLayers - 1);
        return;
    }
    if (index >= numLayers) numLayers = static_cast<std::uint8_t>(index + 1);
    layerNames[index] = FixedString32(value);
}

void GS_View_Pane::copySettingsTo(GS_ViewControl* other)
{
    GS_ViewControl::copySettingsTo(other);
    if (auto* copy = dynamic_cast<GS_View_Pane*>(other)) {
        copy->numLayers = numLayers;
        std::copy(std::begin(layerNames), std::end(layerNames), std::begin(copy->layerNames));
    }
}

void GS_View_Pane::outputControl(std::FILE* file)
{
    GS_ViewControl::outputControl(file);
    if (file == nullptr) return;
    bool named = false;
    for (std::int32_t i = 0; i < numLayers; ++i)
        named = named || std::strcmp(layerNames[i].c_str(), defaultLayerName(i).c_str()) != 0;
    if (numLayers < 2 && !named) return;
    const std::string own = getName();
    std::string records;
    for (std::int32_t i = 0; i < numLayers; ++i)
        records += GS_STD::cFormat("\nPROPERTY control='%s' name='layer' id='%d' value='%s'", own, i,
                                   std::string(layerNames[i].c_str()));
    std::fwrite(records.data(), 1, records.size(), file);
}

void GS_View_Pane::outputProperties(std::FILE* file)
{
    GS_ViewControl::outputProperties(file);
    if (file == nullptr || !hideOnInit) return;
    const std::string record = GS_STD::cFormat("\nPROPERTY control='%s' name='hideOnInit' id='0' value='YES'", getName());
    std::fwrite(record.data(), 1, record.size(), file);
}

GS_RootView::GS_RootView(GS_ViewMan* owner, const GS_Rect& rect) : GS_View_Pane(owner, rect)
{
    setName("root");
    factory = nullptr;
}

GS_ViewControl* GS_RootView::create(GS_ViewMan* owner, GS_Rect* rect) { return new GS_RootView(owner, *rect); }

const char* GS_RootView::getTypeName() { return "root"; }

void GS_RootView::receiveMessage(GS_Object* sender, std::int32_t message, std::int32_t argument, void* data)
{
    if (message != 64) {
        GS_View_Pane::receiveMessage(sender, message, argument, data);
        return;
    }
    Grid = Grid != 0 ? 0 : 1;
    if (GS_displayInfo* info = viewMan != nullptr ? viewMan->getDisplayInfo(0) : nullptr) {
        info->object = this;
        GS_STD::cFormat(info->name, sizeof info->name, "%s", "Grid");
        GS_STD::cFormat(info->text, sizeof info->text, "%s", Grid != 0 ? "on" : "off");
        viewMan->setDisplayInfoState(0, true);
    }
}

bool GS_RootView::snapToGrid(const vec2& point, vec2* correction)
{
    return Grid != 0 && snapPointToGrid(point, GridSize, correction);
}

std::int32_t* GS_RootView::getEditorValue(const char* valueName)
{
    if (valueName == nullptr) return nullptr;
    struct Row {
        const char* name;
        std::int32_t GS_RootView::*member;
    };
    static constexpr Row kRows[] = {
        {"CloneArray", &GS_RootView::CloneArray}, {"TF_x", &GS_RootView::TF_x}, {"TF_y", &GS_RootView::TF_y},
        {"TF_w", &GS_RootView::TF_w},             {"TF_h", &GS_RootView::TF_h}, {"GridSize", &GS_RootView::GridSize},
        {"Grid", &GS_RootView::Grid},
    };
    for (const Row& row : kRows)
        if (std::strcmp(row.name, valueName) == 0) return &(this->*row.member);
    return nullptr;
}

GS_View_TreeGraph::GS_View_TreeGraph(GS_ViewMan* owner, const GS_Rect& rect) : GS_ViewControl(owner, rect)
{
    setLabelName(getTypeName());
    factory = &GS_View_TreeGraph::create;
    initialize(0, 0, nullptr, 0, nullptr, 0, nullptr, 0, nullptr, false);
}

GS_ViewControl* GS_View_TreeGraph::create(GS_ViewMan* owner, GS_Rect* rect) { return new GS_View_TreeGraph(owner, *rect); }

const char* GS_View_TreeGraph::getTypeName() { return "TreeGraph"; }

GS_View_EditMenus::GS_View_EditMenus(GS_ViewMan* owner, const GS_Rect& rect) : GS_ViewControl(owner, rect)
{
    setLabelName(getTypeName());
    factory = &GS_View_EditMenus::create;
    initialize(0, 0, nullptr, 0, nullptr, 0, nullptr, 0, nullptr, false);
}

GS_ViewControl* GS_View_EditMenus::create(GS_ViewMan* owner, GS_Rect* rect) { return new GS_View_EditMenus(owner, *rect); }

const char* GS_View_EditMenus::getTypeName() { return "EditMenus"; }

void GS_View_EditMenus::record(const char* operation, GS_ViewControl* control, std::int32_t index, const char* text)
{
    calls.push_back({operation, control, index, text != nullptr ? text : ""});
    shown = control;
    shownIndex = index;
    invalidate();
}

void GS_View_EditMenus::showColourSlot(GS_ViewControl* control, std::int32_t slot) { record("colour", control, slot, nullptr); }
void GS_View_EditMenus::showGraphicSlot(GS_ViewControl* control, std::int32_t slot) { record("graphic", control, slot, nullptr); }
void GS_View_EditMenus::showPort(GS_ViewControl* control, std::int32_t port) { record("port", control, port, nullptr); }

void GS_View_EditMenus::showSetting(GS_ViewControl* control, const GS_PropertyDescriptor& property)
{
    record("setting", control, -1, property.name);
}

void GS_View_EditMenus::editText(GS_ViewControl* control, char*, std::int32_t, const char* label)
{
    record("text", control, -1, label);
}

void GS_View_EditMenus::bindValue(GS_ViewControl* owner, const char*, std::int32_t* value, const char (*names)[32],
                                  std::int32_t first, std::int32_t last)
{
    if (value == nullptr) return;
    const std::int32_t current = *value;
    const bool named = names != nullptr && current >= first && current <= last;
    // Not a shown item: a colour picked later must not reach the owner.
    calls.push_back({"value", owner, current, named ? names[current] : ""});
    invalidate();
}

void GS_View_EditMenus::receiveMessage(GS_Object* sender, std::int32_t message, std::int32_t argument, void* data)
{
    if (message != 107) {
        GS_ViewControl::receiveMessage(sender, message, argument, data);
        return;
    }
    cellColour = static_cast<GS_Colour*>(data);
    record("cell", dynamic_cast<GS_ViewControl*>(sender), argument, nullptr);
}

void GS_View_EditMenus::pickColour(GS_Colour* colour)
{
    if (shown == nullptr || viewMan == nullptr || viewMan->getRootControl() == nullptr) return;
    // The control may have gone since it was shown: use it only while the tree still holds it.
    bool present = false;
    forEachViewControl(viewMan->getRootControl(), [&](GS_ViewControl* c) { present = present || c == shown; });
    if (!present) return;
    cellColour = colour;
    shown->receiveMessage(this, 108, shownIndex, colour);
}
