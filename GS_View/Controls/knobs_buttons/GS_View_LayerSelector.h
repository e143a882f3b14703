#pragma once
// GS_View_LayerSelector ("LayerSelector" in GUI Scripts): a strip of cells, one per layer of
// its first client pane; a click on a cell (or, with "scrolling", a wheel step) shows that
// layer on every client pane at once. Up to eight client panes ("clientpane" ids 0 to 7).
//
// Port 0, "integer", takes an integer parameter whose value is the shown layer (layer = value
// - minimum), so that hosts automate the page and presets recall it. A parameter whose minimum
// and default are both -1 means "no layer chosen yet" at -1: that value restores the stored
// default view, and clicks send the layer index itself. Without client panes a bound selector
// is a row of value buttons labelled with the parameter's value texts.
//
// A right click on a selector not driven by a parameter offers "Set as Default View", which
// stores the first client's current layer name as the GUI preference group = the selector's
// name, key "default"; the first opening of the editor (message kViewInitialized) shows that layer again,
// later openings only with "alwaysSyncToPrefs" (which also stores every clicked layer).
// In edit mode a left click switches the layer and then reaches the editor.
//
// Refused: "clientpane" ids outside 0 to 7 (a log line), a ninth client (silently). Client
// panes are not owned: a destroyed one is let go (the view manager's observer list).
//
// THREADS: the editor's thread only.

#include "GS_View/Controls/common/GS_LayerSelectionExtension.h"
#include "GS_View/Controls/common/GS_ValueNameTable.h"
#include "GS_View/GS_ViewControl.h"

#include <cstdint>
#include <cstdio>

class GS_View_LayerSelector : public GS_ViewControl, public GS_ControlObserver {
public:
    static constexpr std::int32_t kMaxClients = LayerSelectionExtension::kMaxClients;
    // Colour and graphic slots.
    enum Colour : std::int32_t { kBackground = 0, kBorder, kText, kBackgroundHilite, kTextHilite };
    enum Graphic : std::int32_t { kSelectorBackground = 0, kSelectorForeground };

    GS_View_LayerSelector(GS_ViewMan* viewMan, const GS_Rect& bounds);
    ~GS_View_LayerSelector() override;
    static GS_ViewControl* create(GS_ViewMan* viewMan, GS_Rect* bounds);

    void receiveMessage(GS_Object* sender, GS_Message message, std::int32_t argument, void* data) override;
    std::int32_t getProperties(GS_PropertyDescriptor* table) override;
    const char* getTypeName() override;
    void connectParameterPort(std::int32_t i, GS_parameter* record) override;
    void setParameterValue(std::int32_t i, const void* value) override;
    void mouseDoubleClick(vec2* where, std::uint32_t modifiers) override;
    bool mouseDown(vec2* where, std::uint32_t modifiers) override;
    void mouseDrag(vec2* where, std::uint32_t modifiers) override;
    void mouseUp(vec2* where, std::uint32_t modifiers) override;
    void mouseWheel(std::int32_t steps, std::uint32_t modifiers) override;
    void timer() override;
    bool handleMenuCommand(vec2* where, std::int32_t menuValue, std::int32_t index, GS_MenuItem* item) override;
    bool buildEditMenu(vec2* where, bool withHeader) override;
    void draw(GS_Context* context) override;
    void outputProperties(std::FILE* file) override;
    void setProperty(const char* name, std::int32_t index, const char* value) override;

    // Shows the first client's layer named `layerName` through port 0's value; false without
    // a first client or when no layer has that name.
    bool setLayerByName(const char* layerName);
    // The slot rules of LayerSelectionExtension::setClientPane; a pane added beside slot 0
    // while port 0 is bound is brought to the selector's layer.
    void setClientPane(GS_ViewControl* pane, std::int32_t id);
    bool isThroughMidiLearn() const { return throughMidiLearn; }

    void controlDestroyed(GS_ViewControl* control) override;

    GS_ViewControl* getClientPane(std::int32_t slot) const;
    // The number of cells the strip shows now.
    std::int32_t cellCount();
    using GS_ViewControl::getValue;
    float getValue() const { return value; }
    bool isMinusOneUnset() const { return minusOneIsUnset; }

private:
    // n and c of the cells: the first client's layer count and current layer, or the bound
    // parameter's value count and value; false when neither exists.
    bool cellSpan(std::int32_t& n, std::int32_t& c);
    // The layer of the cell under `where`, or -1.
    std::int32_t layerAt(const vec2& where, std::int32_t n, std::int32_t c);
    bool drivenByParameter() const;
    bool portBound() const { return ports[0].ParamInfo != nullptr; }
    // The value port 0 sends for `layer`.
    float valueOfLayer(std::int32_t layer) const;
    void showOnClients(std::int32_t layer);
    void storeDefaultView();
    void restoreDefaultView();
    void sendValue(float v);

    float minValue = 0;
    float maxValue = 16;
    float defaultValue = 0;
    float value = 0;
    bool minusOneIsUnset = false;
    bool skipSelected = false;
    bool vertical = false;
    bool scrolling = false;
    GS_ValueNameTable valueNames{"GS_View/Controls/GS_View_LayerSelector"};
    GS_ViewControl* clientPanes[kMaxClients] = {};
    bool throughMidiLearn = false;
    bool alwaysSyncToPrefs = false;
};
