#pragma once
// GS_View_ModAssigner: "ModAssigner" in GUI Scripts, a small text control that stands for one
// modulation source, named by its script key "ModSource" (at most 31 characters) and looked up
// in the editor interface's modulator list.
//
// - A press and drag draws a beam from the control's centre to the pointer above every other
//   control and frames the control under the pointer when it takes the source; the overlay
//   panes step aside while the beam is dragged.
// - The drop assigns the source to a control with a source selector, or else routes it through
//   a matrix slot (claimMatrixSlot) to a control whose parameter is a modulation target.
// - After every click and drop the assigner tells the knobs and sliders, by message kShowDepth, which
//   depths of its routes to show; its timer keeps them current and sends the series again
//   when the routes change. Only one assigner shows at a time: each series starts with a stop
//   message (29 with -1) that the others and every client hear.
// - A context-menu click lists the source's routes under "remove modulation"; choosing one
//   clears that slot.
// - In edit mode its menu sets the shown text and the source.
//
// A source name that is not in the modulator list, or that names its first row, resolves to
// index 0 and shows as an orange veil over the control.
//
// The assigner keeps up to 100 clients; each client leaves the list when it is deleted, and
// the assigner lets go of its clients when it is deleted.
//
// THREADS: the editor's thread only.

#include "GS_View/GS_ControlObserver.h"
#include "GS_View/GS_FontControl.h"

#include <cstdint>
#include <cstdio>

class GS_View_ModClient;
class GS_View_Interface;
struct GS_parameterModuleInfo;

class GS_View_ModAssigner : public GS_FontControl, private GS_ControlObserver {
public:
    static constexpr std::int32_t kMaxClients = 100;

    // Colour slots.
    static constexpr std::int32_t kBackgroundColour = 0;
    static constexpr std::int32_t kTextColour = 1;
    static constexpr std::int32_t kTextHiliteColour = 2;
    static constexpr std::int32_t kModColour = 3;
    static constexpr std::int32_t kBeamHighlightColour = 4;
    // Graphic slots.
    static constexpr std::int32_t kBackgroundGraphic = 0;
    static constexpr std::int32_t kForegroundGraphic = 1;
    static constexpr std::int32_t kHighlightGraphic = 2;

    // Edit-menu commands: "Display Text" and the modulator-list rows.
    static constexpr GS_MenuItemId kDisplayTextCommand = menuCommand(2, kOwnCommand);
    static constexpr GS_MenuItemId kSourceCommand = menuCommand(1, kOwnCommand);

    GS_View_ModAssigner(GS_ViewMan* viewMan, const GS_Rect& bounds);
    ~GS_View_ModAssigner() override;
    static GS_ViewControl* create(GS_ViewMan* viewMan, GS_Rect* bounds);

    const char* getTypeName() override;
    // 77 (the background was clicked): stop showing. 67: redraw. 29 from another object: a
    // stop or another assigner's series ends this one's showing; a source index with no depth
    // that equals this assigner's source (a knob of a matrix module asks) shows the depths.
    void receiveMessage(GS_Object* sender, GS_Message message, std::int32_t argument, void* data) override;
    std::int32_t getProperties(GS_PropertyDescriptor* table) override;
    void mouseDoubleClick(vec2* where, std::uint32_t modifiers) override;
    bool mouseDown(vec2* where, std::uint32_t modifiers) override;
    void mouseDrag(vec2* where, std::uint32_t modifiers) override;
    void mouseUp(vec2* where, std::uint32_t modifiers) override;
    bool mouseEnter(vec2* where) override;
    void mouseExit() override;
    // The depth watch, while showing: the series again when the routes changed, and a redraw
    // of each registered client whose depth differs from the one it drew.
    void timer() override;
    bool handleMenuCommand(vec2* where, std::int32_t menuValue, std::int32_t index, GS_MenuItem* item) override;
    bool buildEditMenu(vec2* where, bool withHeader) override;
    void draw(GS_Context* context) override;
    // While dragging: the target's frame, the beam and the large crosshair.
    void drawOnTop(GS_Context* context, const GS_Rect& clip) override;
    // The beam rectangle.
    void getRect(GS_Rect* out) override;
    // The base records, then "ModSource" when a source is named.
    void outputProperties(std::FILE* file) override;
    // "font" and the property rows through the font control, then "ModSource".
    void setProperty(const char* name, std::int32_t index, const char* value) override;

    // The area the beam covers, grown by 3 and by the crosshair around the end point (and
    // the target's bounds): with reset it replaces the rectangle (joined with the control's
    // bounds), without it joins the rectangle.
    virtual void updateBeamRect(bool reset);
    virtual void drawBeam(GS_Context* context, const vec2& from, const vec2& to);
    virtual void drawCrosshair(GS_Context* context, const vec2& centre, bool small);

    // Stops every showing client and assigner, then sends 29 (Dest, Depth record) for each
    // route of this source in the modules whose short name begins with "MM".
    void showDepthsOnTargets();
    // Whether the matrix module `module` routes this assigner's source to a destination; its
    // two destinations (0 or less: none) in d1 and d2.
    bool routesThisSource(GS_View_Interface& editor, const GS_parameterModuleInfo* module, std::int32_t& d1,
                          std::int32_t& d2);

    // Remembers `client` once; false (with a log line) when the list is full.
    bool registerClient(GS_View_ModClient* client);
    void unregisterClient(GS_View_ModClient* client);
    std::int32_t getNumClients() const { return numClients; }
    GS_View_ModClient* getClient(std::int32_t i) const { return i >= 0 && i < numClients ? clients[i] : nullptr; }

    const char* getSourceName() const { return sourceName; }
    std::int32_t getSourceIndex() const { return sourceIndex; }
    const char* getDisplayText() const { return displayText; }
    bool isShowingDepths() const { return showingDepths; }
    GS_ViewControl* getDropTarget() const { return dropTarget; }
    const GS_Rect& getBeamRect() const { return beamRect; }

private:
    // A drop target that is destroyed while the beam is dragged is forgotten.
    void controlDestroyed(GS_ViewControl* control) override;
    // sourceIndex from the modulator list while it is below 1.
    void resolveSourceIndex();
    // Colour A of the beam and crosshair; colour B of their thin inner lines.
    GS_Colour* beamColour();
    GS_Colour* beamHighlightColour();
    void displayContextMenu(vec2* where, std::uint32_t modifiers);
    void connectAMatrix();
    // Controls bound to parameter `destIndex` reveal themselves, when showMatrix is on.
    void revealControlsOf(std::int32_t destIndex);

    bool showMatrix = true;
    vec2 endPoint{};
    vec2 startPoint{};
    GS_ViewControl* dropTarget = nullptr;
    GS_Rect beamRect{};
    bool targetOffersSource = false;
    bool targetOffersTarget = false;
    char displayText[32] = {};
    char sourceName[32] = {};
    std::int32_t mouseOverAlign = 1;
    std::uint8_t overlayState[3] = {};
    std::uint32_t matrixHash = 0;
    std::int32_t sourceIndex = -1;
    bool showingDepths = false;
    bool pointerOver = false;
    GS_View_ModClient* clients[kMaxClients] = {};
    std::int32_t numClients = 0;
};
