#pragma once
// GS_View_Pane: the container of the editor ("Pane", "CollPane", "RoundedPane" in GUI Scripts;
// the view manager's own "editRootControl" too). A pane holds up to 32 named layers and shows
// the children of its current layer: tabs, pages, pop-up panels, collapsible sections and rack
// units are all panes.
//
// Port 0, "LayerMem", holds the parameter that keeps the current layer: a value arriving there
// shows that layer (truncated; a value outside the layers, or one that is not finite, shows
// layer 0), and a layer chosen in the editor is written to it unless it is a meter, which the
// pane follows on the editor tick instead (floor(v + 0.5), only when it changes). Every layer
// change is announced to the controls with message kVisibilityChanged so that selectors follow.
//
// A collapsible pane shrinks its parent by its own height while it shows a layer named "-".
// A movable pane is dragged inside its parent; a rack member moves one place up or down in
// its rack by a press on its top or bottom 7-pixel strip; a click-through pane lets clicks on
// its own area reach what lies beneath (outside edit mode). A layer named "#page<n>" asks the
// host for page n on a press. A right click opens the appearance menu (GUI Scripts, sizes,
// text antialiasing, gamma) unless "disableStandardMenu" is set.
//
// Painting goes straight into the view's context or, with "useOffscreen", through a buffer
// of the pane's own that is kept between frames ("keepOffscreenCached") and composited with
// the pane's blend mode; "Surface" children split the children into separately composited
// groups (GS_View_PaneDraw.cpp). A pane with a positive "Z Layer" is painted in the view
// manager's top-level pass instead of in its place in the tree.
//
// Refused, with a log line and nothing changed: "layer" and "graphics" ids outside 0..31, a
// 33rd layer. Layer names are cut to 31 bytes.
//
// THREADS: the editor's thread only.

#include "GS_View/GS_Context.h"
#include "GlimmersetFrame/GS_Messages.h"
#include "GS_View/GS_ViewControl.h"
#include "GlimmersetFrame/GS_LogOnce.h"

#include <cstdint>
#include <cstdio>

class GS_Graphic;

class GS_View_Pane : public GS_ViewControl {
public:
    static constexpr std::int32_t kMaxLayers = 32;
    static constexpr std::int32_t kLayerPort = 0;

    // Colour slots.
    enum Colour : std::int32_t { kBackground = 0, kBorder = 1, kBackHighlight = 2, kTint = 3 };

    GS_View_Pane(GS_ViewMan* viewMan, const GS_Rect& bounds);
    ~GS_View_Pane() override;
    static GS_ViewControl* create(GS_ViewMan* viewMan, GS_Rect* bounds);
    // Whether `control` holds `container` (is one of its parents): embedding it into the
    // container would put it inside itself, so panes and racks refuse it.
    static bool holdsContainer(const GS_ViewControl* control, const GS_ViewControl* container);
    static GS_ViewControl* createCollapsible(GS_ViewMan* viewMan, GS_Rect* bounds);
    // A pane whose layer 0 shows the view manager's shared rounded rectangle
    // "defaultRoundRect", made the first time it is needed.
    static GS_ViewControl* createRounded(GS_ViewMan* viewMan, GS_Rect* bounds);

    // "CollPane" when collapsible, else "Pane" (a rounded pane is a pane with a graphic).
    const char* getTypeName() override;
    std::int32_t getProperties(GS_PropertyDescriptor* table) override;
    void receiveMessage(GS_Object* sender, GS_Message message, std::int32_t argument, void* data) override;
    void connectParameterPort(std::int32_t i, GS_parameter* record) override;
    void setParameterValue(std::int32_t i, const void* value) override;
    // Slot 0 is the graphic of the current layer.
    void setGraphic(GS_Graphic* graphic, std::int32_t slot) override;
    void mouseDoubleClick(vec2* where, std::uint32_t modifiers) override;
    bool mouseDown(vec2* where, std::uint32_t modifiers) override;
    void mouseDrag(vec2* where, std::uint32_t modifiers) override;
    void mouseUp(vec2* where, std::uint32_t modifiers) override;
    void timer() override;
    bool handleMenuCommand(vec2* where, std::int32_t menuValue, std::int32_t index, GS_MenuItem* item) override;
    bool buildEditMenu(vec2* where, bool withHeader) override;

    // --- drawing (GS_View_PaneDraw.cpp) ----------------------------------------------------
    void draw(GS_Context* context) override;
    void drawOverlay(GS_Context* context) override;
    void drawOnTop(GS_Context* context, const GS_Rect& clip) override;
    bool isOpaqueOver(const GS_Rect& rect) override;
    void paint(GS_Context* context, const GS_Rect& clip, bool drawIt, bool overlays, bool withSiblings) override;
    GS_Context* getOffscreenContext() override;
    void boundsChanged() override;

    void setVisible(bool visible, std::uint32_t layers, bool withSiblings) override;
    void revealChild(GS_ViewControl* child) override;
    GS_ViewControl* getControlInPoint(vec2* point, bool relative, GS_ViewControl* candidate) override;
    // The child shows while the pane is visible and `layerMask` holds the current layer. A
    // mask of all bits is every layer, as a GUI Script's 'ffffffff' means.
    void addChildControl(GS_ViewControl* child, std::uint32_t layerMask, bool offsetByOrigin) override;
    // Writes the layer to port 0's parameter (unless it is a meter), then shows it.
    void setLayer(std::int32_t layer) override;
    const char* getLayerName(std::int32_t layer) override;
    // One layer more, made current; refused with a log line at 32 layers.
    void addLayer(const char* layerName) override;
    // A copy has the same layers with the same names, the rack membership and collapsibility.
    void copySettingsTo(GS_ViewControl* other) override;
    void outputControl(std::FILE* file) override;
    void setProperty(const char* name, std::int32_t index, const char* value) override;

    void makeCollapsible();
    // Makes the offscreen buffer of the pane's size (a pane without area gets none); a buffer
    // there already is replaced and released at once.
    void addOffScreenContext();
    // Names layer `layer` (cut to 31 bytes); renaming the current layer applies it again.
    void setLayerName(std::int32_t layer, const char* name);
    // Every layer change ends here: hides the old layer's children, shows the new one's,
    // applies the collapse rule and announces the layer with message kVisibilityChanged.
    void showLayer(std::int32_t layer);
    // Editor commands on the pane's subtree (GS_View_PaneMenus.cpp): names every descendant
    // after the pane, its type and a count; moves and sizes every descendant to whole pixels.
    void enumerateChildren();
    void integerizeChildren();

    // Set by the button that shows this pane, cleared by the one that hides it.
    void setOpenedByButton(bool opened) { openedByButton = opened; }
    bool isOpenedByButton() const { return openedByButton; }
    bool isHiddenOnInit() const { return hideOnInit; }
    bool isCollapsible() const { return collapsible; }
    bool isCollapsed() const { return collapsed; }
    bool isPageHighlighted() const { return pageHighlighted; }
    bool isCacheValid() const { return cacheValid; }
    std::int32_t getBlendMode() const { return blendMode; }
    // The graphic of layer `layer` (entry 0 is the "PaneBackground" slot); none outside 0..31.
    GS_Graphic* getLayerGraphic(std::int32_t layer) const;

protected:
    // The shared drag of movable panes: one at a time in the whole editor.
    struct DragRecord {
        GS_View_Pane* pane = nullptr;
        vec2 press{};
        GS_Rect boundsAtPress{};
    };

private:
    // The children's visibility brought in line with the pane and its current layer, each
    // child asked once (a pane that asked its children twice made nested panes cost 2^depth).
    void alignChildren();
    void applyCollapseRule(std::int32_t layer);
    bool portHoldsMeter() const;
    bool portHoldsValueParameter() const;
    bool inEditMode() const { return (editState & kEditModeBit) != 0; }
    void selectPage(std::int32_t show, const char* page);
    void revealLayerOf(GS_ViewControl* child);
    void takeIntoCurrentLayer(GS_ViewControl* control, std::uint32_t layerMask);
    bool moveRackMember(const vec2& where);
    // The context menu of a right click (GS_View_PaneMenus.cpp).
    bool runContextMenu(vec2* where, std::uint32_t modifiers);
    bool handleContextCommand(std::int32_t kind, std::int32_t entry);
    bool handleEditCommand(std::int32_t entry);
    void reassignRackMember(GS_MenuItem* item);
    // Painting steps (GS_View_PaneDraw.cpp).
    void paintOffscreen(GS_Context* context, const GS_Rect& clip, bool drawIt, bool overlays);
    void drawBackgroundFrame(GS_Context* context, const GS_Rect& r);

    FixedString32 layerNames[kMaxLayers];
    GS_Graphic* layerGraphics[kMaxLayers] = {};  // entry 0 unused: layer 0's is graphic slot 0
    bool pageHighlighted = false;
    GS_Context* offscreenContext = nullptr;
    // Where the kept picture in the buffer holds anything, taken when it is painted.
    GS_ContentRecord offscreenRecord;
    bool openedByButton = false;
    float radius = 12.0f;
    float inset = 0;
    std::int32_t blendMode = 1;
    bool movable = false;
    bool hideOnInit = false;
    bool isAboveOverlays = false;
    bool rackMember = false;
    bool collapsible = false;
    bool collapsed = false;
    bool forwardingMouse = false;
    bool clickThrough = false;
    bool useOffscreen = false;
    bool cacheValid = false;
    bool keepOffscreenCached = true;
    bool filtersOnBackground = true;
    std::uint8_t lastZLayer = 0;
    bool drawingOnTop = false;
    bool disableStandardMenu = false;
    std::int32_t lastMeterLayer = 0;
    bool hasLastMeterLayer = false;
    std::uint32_t layerShows = 0;  // showLayer calls, to tell whether a write came back
    // The lines of every offscreen paint that registers lights and primitives.
    GS_LogOnce lightLine;
    GS_LogOnce primitiveLine;

    static DragRecord drag;
};
