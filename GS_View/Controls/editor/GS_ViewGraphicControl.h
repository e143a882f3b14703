#pragma once
// GS_ViewGraphicControl ("GraphicControl" in GUI Scripts): the GUI editor's workbench for a
// layered ("stack") graphic. It paints the edited stack into its own offscreen buffer and
// shows two strips of property cells over it: along the top its own (x, y, w, h of the
// selected image layers' union, and "value", the paint value in percent), along the bottom
// those of the one selected element.
//   - a right press (or Control) opens its menu: "New Stack" and the stacks that exist; with a
//     stack, "Add New..." (adjustment layers), "New Folder" and "Add Graphic" (image layers);
//   - a press on a cell starts a vertical drag of that property (up raises it); the "x", "y",
//     "w" and "h" cells move or resize the selected elements instead;
//   - a press on the picture moves the selected elements; with Option it resizes them about
//     their centres, with Option and Shift uniformly; no element shrinks below 10 pixels by a
//     resize that shrinks;
//   - the wheel over a cell steps its property.
// An attached node view (edit menu "Attach NodeView", or the "clientNodeView" record) is handed
// the stack's root whenever a stack is created or chosen. Every element the control makes
// tells the control of its changes.
//
// Neither the stack (the view manager's graphics own it) nor the node view is owned. A node
// view that goes away (message kControlGone, or its destruction seen through the view manager's
// observer list) is let go of. Without an offscreen buffer only the strips are drawn.
//
// THREADS: the editor's thread only.

#include "GS_View/Controls/editor/GS_ViewNode.h"
#include "GS_View/GS_ControlObserver.h"
#include "GS_View/GS_GuiObject.h"
#include "GS_View/GS_ViewControl.h"
#include "GlimmersetFrame/GS_LogOnce.h"

#include <cstdint>
#include <cstdio>

class GS_View_NodeView;
class GS_View_StackElement;
class GS_View_StackGraphic;

class GS_ViewGraphicControl : public GS_ViewControl, public iView_StackController, public GS_ControlObserver {
public:
    enum DragMode : std::int32_t {
        k_GraphicDragMode_ElementProperty = 0,
        k_GraphicDragMode_Move = 1,
        k_GraphicDragMode_Resize = 2,
        k_GraphicDragMode_ResizeUniform = 3,
        k_GraphicDragMode_ControlProperty = 4,
    };
    // The control's own rows: x, y, w, h of the selection, then the paint value.
    enum ControlRow : std::int32_t { kRowX = 0, kRowY, kRowW, kRowH, kRowValue };
    static constexpr std::int32_t kControlRowCount = 5;
    // Height of each strip; a cell's name takes its upper half, the value the lower.
    static constexpr float kStripHeight = 40;
    // The menu's own commands (argument of kind 5).
    static constexpr std::int32_t kNewStack = 500;
    static constexpr std::int32_t kNewFolder = 501;
    static constexpr std::int32_t kChooseStack = 502;
    static constexpr std::int32_t kAddAdjustment = 503;
    // The adjustment layers the "Add New..." submenu offers; ended by an empty name. Only
    // "blur" and "hsv" make a layer.
    static const FixedString32 kAdjustmentLayerNames[11];

    GS_ViewGraphicControl(GS_ViewMan* viewMan, const GS_Rect& bounds);
    ~GS_ViewGraphicControl() override;
    static GS_ViewControl* create(GS_ViewMan* viewMan, GS_Rect* bounds);

    // 54 (a graphic changed) redraws; 38 from the node view lets go of it.
    void receiveMessage(GS_Object* sender, GS_Message message, std::int32_t argument, void* data) override;
    const char* getTypeName() override;
    bool mouseDown(vec2* where, std::uint32_t modifiers) override;
    void mouseDrag(vec2* where, std::uint32_t modifiers) override;
    void mouseUp(vec2* where, std::uint32_t modifiers) override;
    void mouseWheel(std::int32_t steps, std::uint32_t modifiers) override;
    bool handleMenuCommand(vec2* where, std::int32_t menuValue, std::int32_t index, GS_MenuItem* item) override;
    bool buildEditMenu(vec2* where, bool withHeader) override;
    void draw(GS_Context* context) override;
    void boundsChanged() override;
    void outputControl(std::FILE* file) override;
    void outputProperties(std::FILE* file) override;
    void setProperty(const char* name, std::int32_t index, const char* value) override;

    // x, y, w, h of the union of the selected image elements (all 0 without one), then the
    // five rows of the control's own strip.
    virtual void buildControlProperties();
    virtual void drawControlProperties(GS_Context* context);
    virtual void drawElementProperties(GS_Context* context);
    // An element of the edited stack changed: the control redraws.
    void StackHasChanged(GS_ViewNode* node) override;

    void controlDestroyed(GS_ViewControl* control) override;

    // Index of the cell of a strip of `count` cells that holds `point` (the lower index on a
    // border), or -1; `top` picks the strip.
    std::int32_t cellAt(const vec2& point, std::int32_t count, bool top) const;
    // The text a cell shows for `row`'s value.
    static void valueText(const GS_PropertyDescriptor& row, char* out, std::size_t capacity);
    // Moves `row`'s value by `movement` (pixels upward, or wheel steps) times its factor,
    // within its range.
    static void changeValue(const GS_PropertyDescriptor& row, float movement);

    GS_View_StackGraphic* getStackGraphic() const { return stackGraphic; }
    GS_View_NodeView* getClientNodeView() const { return clientNodeView; }
    std::int32_t getDragMode() const { return dragMode; }
    std::int32_t getBlendMode() const { return blendMode; }
    const GS_Rect& getSelectionBounds() const { return selectionBounds; }
    float getPaintValue() const { return value; }
    std::int32_t getElementPropertyCount() const { return elementPropertyCount; }
    const GS_PropertyDescriptor& getElementProperty(std::int32_t i) const { return elementProperties[i]; }
    const GS_PropertyDescriptor& getControlProperty(std::int32_t i) const { return controlProperties[i]; }
    // The control's own buffer (none before the first draw).
    GS_Context* getWorkbenchContext() const { return offscreenContext; }

private:
    // Refills the element rows when the selected element changed; none without one.
    void refreshElementProperties();
    // Makes `stack` the edited one, sized to the control, and hands its root to the node view.
    void editStack(GS_View_StackGraphic* stack);
    // Takes a new element into the edited stack directly above the selected one (else at the
    // top) and selects it alone.
    void addNewElement(GS_View_StackElement* element);
    // Adds an image layer that shows `graphic`, centred in the control.
    void addImageLayer(GS_Graphic* graphic);
    // Calls `visit` on every selected element of the stack's tree, in tree order.
    template <typename Visit>
    void forEachSelected(Visit&& visit);
    void moveSelected(float dx, float dy);
    void resizeSelected(float dw, float dh, bool centred);
    void addStackMenuItems(GS_Graphic* first);
    void drawStrip(GS_Context* context, const GS_PropertyDescriptor* rows, std::int32_t count, float top);

    GS_View_StackGraphic* stackGraphic = nullptr;
    GS_View_NodeView* clientNodeView = nullptr;
    vec2 lastMousePos{};
    std::int32_t dragMode = k_GraphicDragMode_Move;
    std::int32_t blendMode = 1;
    GS_Context* offscreenContext = nullptr;
    std::int32_t dragElementProperty = -1;
    GS_PropertyDescriptor elementProperties[iView_PropertyInterface::kMaxProperties];
    std::int32_t elementPropertyCount = 0;
    GS_View_StackElement* propertiesElement = nullptr;
    std::int32_t dragControlProperty = -1;
    GS_PropertyDescriptor controlProperties[kControlRowCount];
    std::int32_t controlPropertyCount = 0;
    GS_Rect selectionBounds{};
    float value = 0;
    GS_LogOnce drawLog;
    GS_LogOnce changeLog;
};
