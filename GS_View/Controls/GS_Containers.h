#pragma once
// Port-true stand-ins of the containers: the pane ("Pane", "RoundedPane", "CollPane") with its
// colour slots, the setup root "root" with the editor values its commands read, and the rows of
// the editor's inspector ("EditMenus").
//
// THREADS: the editor's thread.

#include "GS_View/GS_EditGrid.h"
#include "GS_View/GS_InspectorRow.h"
#include "GS_View/GS_TreeViewTarget.h"
#include "GS_View/GS_ViewControl.h"

#include <cstdint>
#include <string>
#include <vector>

class GS_View_Pane : public GS_ViewControl {
public:
    enum class Style { plain, rounded, collapsible };
    GS_View_Pane(GS_ViewMan* viewMan, const GS_Rect& bounds, Style style = Style::plain);
    static GS_ViewControl* create(GS_ViewMan* viewMan, GS_Rect* bounds);
    static GS_ViewControl* createRounded(GS_ViewMan* viewMan, GS_Rect* bounds);
    static GS_ViewControl* createCollapsible(GS_ViewMan* viewMan, GS_Rect* bounds);
    const char* getTypeName() override;
    // Fills the bounds with the "Background" colour and frames them with the "Border" colour,
    // each when set.
    void draw(GS_Context* context) override;

    // --- layers -------------------------------------------------------------------------
    // A pane owns up to 32 named layers (one at first) and shows the children whose layer
    // mask holds the current layer's bit. Every layer switch is announced to the controls
    // with numbered message 45 (argument: the new layer), so layer selectors follow.
    static constexpr std::int32_t kMaxLayers = 32;
    static constexpr std::int32_t kLayerChangedMessage = 45;
    // Shows layer `layer`; one outside the layers shows layer 0.
    void setLayer(std::int32_t layer) override;
    void showLayer(std::int32_t layer);
    // The name of layer `layer` ("Layer 1" .. "Layer 32" until named), none outside 0 .. 31.
    const char* getLayerName(std::int32_t layer) override;
    // One layer more, made current; refused with a log line at 32 layers.
    void addLayer(const char* layerName) override;
    // Shows or hides the pane for `layers`; its children follow the current layer either way.
    void setVisible(bool visible, std::uint32_t layers, bool withSiblings) override;
    // The child is shown only while the pane is visible and `layerMask` holds the current
    // layer.
    void addChildControl(GS_ViewControl* child, std::uint32_t layerMask, bool offsetByOrigin) override;
    // Message 47 from a layer selector with its selection as the data: a pane with at least
    // two layers offers itself, checked when the selection holds it. Message 74 (the editor
    // is initialised): a pane marked "hideOnInit" hides itself, unless a button has it open
    // outside edit mode; in edit mode it always hides. Everything else as any control.
    void receiveMessage(GS_Object* sender, std::int32_t message, std::int32_t argument, void* data) override;
    // "layer" (id 0 .. 31, the layer's name, cut to 31 bytes) names a layer and makes room for
    // it; "hideOnInit" = "YES" marks the pane; other keys go to the base.
    void setProperty(const char* name, std::int32_t index, const char* value) override;
    void outputProperties(std::FILE* file) override;

    // Set by the button that shows this pane, cleared by the one that hides it.
    void setOpenedByButton(bool opened) { openedByButton = opened; }
    bool isOpenedByButton() const { return openedByButton; }
    bool isHiddenOnInit() const { return hideOnInit; }
    // A copy has the same layers with the same names.
    void copySettingsTo(GS_ViewControl* other) override;
    // After the base records, the "layer" records, when the pane has more than its one layer
    // or a named one.
    void outputControl(std::FILE* file) override;

private:
    Style style;
    FixedString32 layerNames[kMaxLayers];
    bool hideOnInit = false;
    bool openedByButton = false;
};

class GS_RootView : public GS_View_Pane, public GS_EditGrid {
public:
    GS_RootView(GS_ViewMan* viewMan, const GS_Rect& bounds);
    static GS_ViewControl* create(GS_ViewMan* viewMan, GS_Rect* bounds);
    const char* getTypeName() override;
    // Message 64 switches the grid on or off and shows its new state in the view manager's
    // display record 0; the rest as a pane.
    void receiveMessage(GS_Object* sender, std::int32_t message, std::int32_t argument, void* data) override;
    // With the grid on, snapPointToGrid with the grid size; with it off, false and no correction.
    bool snapToGrid(const vec2& point, vec2* correction) override;
    std::int32_t* getEditorValue(const char* name) override;

    std::int32_t CloneArray = 0;
    std::int32_t TF_x = 0;
    std::int32_t TF_y = 0;
    std::int32_t TF_w = 100;
    std::int32_t TF_h = 100;
    std::int32_t GridSize = 10;
    std::int32_t Grid = 0;  // 1 while the grid is on
};

// A row of the editor's inspector. Until the editor views exist a row keeps what it was last
// asked to show and the calls it was given, so that the inspector's filling can be followed;
// a colour cell (message 107) hands a picked colour back to its control with message 108.
// The GUI editor's tree view, as far as the view manager uses it: the object whose tree it
// shows. It only keeps the pointer, never reading through it.
class GS_View_TreeGraph : public GS_ViewControl, public GS_TreeViewTarget {
public:
    GS_View_TreeGraph(GS_ViewMan* viewMan, const GS_Rect& bounds);
    static GS_ViewControl* create(GS_ViewMan* viewMan, GS_Rect* bounds);
    const char* getTypeName() override;
    void showTree(GS_Tree* object) override { shownObject = object; }
    GS_Tree* getShownObject() const { return shownObject; }

private:
    GS_Tree* shownObject = nullptr;
};

class GS_View_EditMenus : public GS_ViewControl, public GS_InspectorRow {
public:
    struct Call {
        std::string operation;  // "colour", "graphic", "port", "setting", "text", "cell"
        GS_ViewControl* control;
        std::int32_t index;     // slot or port; -1 for settings and texts
        std::string text;       // the setting's name or the text's label
        bool operator==(const Call&) const = default;
    };

    GS_View_EditMenus(GS_ViewMan* viewMan, const GS_Rect& bounds);
    static GS_ViewControl* create(GS_ViewMan* viewMan, GS_Rect* bounds);
    const char* getTypeName() override;
    void receiveMessage(GS_Object* sender, std::int32_t message, std::int32_t argument, void* data) override;

    void showColourSlot(GS_ViewControl* control, std::int32_t slot) override;
    void showGraphicSlot(GS_ViewControl* control, std::int32_t slot) override;
    void showPort(GS_ViewControl* control, std::int32_t port) override;
    void showSetting(GS_ViewControl* control, const GS_PropertyDescriptor& property) override;
    void editText(GS_ViewControl* control, char* buffer, std::int32_t capacity, const char* label) override;
    // Recorded as "value" with the value read at once and the name of its item (empty when
    // the value lies outside the items).
    void bindValue(GS_ViewControl* owner, const char* label, std::int32_t* value, const char (*names)[32],
                   std::int32_t first, std::int32_t last) override;

    // The user picked `colour` in this cell: the control it shows (when it is still in the
    // editor's tree) sets it in the cell's slot.
    void pickColour(GS_Colour* colour);

    const std::vector<Call>& getCalls() const { return calls; }
    GS_Colour* getCellColour() const { return cellColour; }

private:
    void record(const char* operation, GS_ViewControl* control, std::int32_t index, const char* text);

    std::vector<Call> calls;
    GS_ViewControl* shown = nullptr;
    std::int32_t shownIndex = -1;
    GS_Colour* cellColour = nullptr;
};
