#pragma once
// GS_View_Rack ("Rack" in GUI Scripts): a container that stacks its children, the rack units
// (as a rule panes), from top to bottom in child order and scrolls the stack when it is taller
// than the rack. Each unit belongs to one of 32 named unit slots through its layer mask; units
// of slots switched off are hidden and leave no gap. Every tick lays the stack out again, so
// units that change height or are switched on and off glide to their places: 35 % of a
// distance above 10 pixels per tick at rest, 75 % after a unit's state changed, all of it after
// the user's own scrolling; 10 pixels or less at once.
//
// Scrolling: the wheel (30 pixels a step) and a drag in the 12-pixel strip at the right edge.
// Message kModSourceUsage hides (0), shows (1) or selects (2) a unit by name; message kSelectPage (a page selected)
// brings a unit of that name into view ("auto scroll") or to the top ("selected on top").
//
// Refused with a log line: "layer" ids outside 0..31, a new unit while all 32 are in use (the
// child joins the current unit instead), embedding the rack into itself or into a control it
// lies in.
//
// THREADS: the editor's thread only.

#include "GlimmersetFrame/GS_Messages.h"
#include "GS_View/GS_ViewControl.h"

#include <cstdint>
#include <cstdio>

class GS_View_Rack : public GS_ViewControl {
public:
    static constexpr std::int32_t kMaxUnits = 32;
    static constexpr float kScrollStrip = 12;
    static constexpr float kWheelStep = 30;
    enum Colour : std::int32_t { kBackground = 0, kBorder, kScrollBorder, kScrollBar };
    enum ScrollMode : std::int32_t { kNoScroll = 0, kAutoScroll = 1, kSelectedOnTop = 2 };

    GS_View_Rack(GS_ViewMan* viewMan, const GS_Rect& bounds);
    ~GS_View_Rack() override;
    static GS_ViewControl* create(GS_ViewMan* viewMan, GS_Rect* bounds);

    void receiveMessage(GS_Object* sender, GS_Message message, std::int32_t argument, void* data) override;
    const char* getTypeName() override;
    bool mouseDown(vec2* where, std::uint32_t modifiers) override;
    void mouseDrag(vec2* where, std::uint32_t modifiers) override;
    void mouseUp(vec2* where, std::uint32_t modifiers) override;
    void mouseWheel(std::int32_t steps, std::uint32_t modifiers) override;
    void timer() override;
    bool handleMenuCommand(vec2* where, std::int32_t menuValue, std::int32_t index, GS_MenuItem* item) override;
    bool buildEditMenu(vec2* where, bool withHeader) override;
    void draw(GS_Context* context) override;
    // The units paint inside the clip that draw sets; the clip ends with them, also when the
    // painter drew without overlays (no postDraw) or overlays alone (no draw).
    void paint(GS_Context* context, const GS_Rect& clip, bool drawIt, bool overlays, bool withSiblings) override;
    void drawOverlay(GS_Context* context) override;
    void postDraw(GS_Context* context) override;
    void setVisible(bool visible, std::uint32_t layers, bool withSiblings) override;
    void addChildControl(GS_ViewControl* child, std::uint32_t layerMask, bool offsetByOrigin) override;
    void setLayer(std::int32_t layer) override;
    const char* getLayerName(std::int32_t layer) override;
    void addLayer(const char* layerName) override;
    void outputControl(std::FILE* file) override;
    void setProperty(const char* name, std::int32_t index, const char* value) override;

    // One layout step.
    void layoutUnits();
    // 0 hides, 1 shows, 2 selects the unit named `unitName`; nothing for a name of no slot.
    void setUnitState(const char* unitName, std::int32_t type);

    float getContentHeight() const { return contentHeight; }
    float getScrollOffset() const { return scrollOffset; }
    float getScrollSpeed() const { return scrollSpeed; }
    bool doesContentFit() const { return contentFits; }
    std::uint32_t getShownUnits() const { return shownUnits; }
    std::int32_t getScrollMode() const { return scrollMode; }
    const char* getSelectedUnit() const { return selectedUnit; }

private:
    // The slot whose name is exactly `unitName`, or -1.
    std::int32_t findUnit(const char* unitName) const;
    void bringIntoView(std::int32_t unit);
    void clampScrollOffset();
    void moveUnit(GS_ViewControl* unit, float dx, float dy);
    void embed(GS_ViewControl* control, std::uint32_t mask);

    FixedString32 unitNames[kMaxUnits];
    std::uint32_t shownUnits = 0xFFFFFFFFu;
    bool movable = false;
    bool allowSwapping = true;
    bool hideOnInit = false;
    bool contentFits = false;
    float contentHeight = 0;
    float scrollOffset = 0;
    float scrollSpeed = 0.75f;
    vec2 lastMouse{};
    std::int32_t scrollMode = kAutoScroll;
    // Any unit name fits whole (the unit names' own 31 characters), so a long name selected
    // twice compares equal and sends no second message kSelectPage.
    char selectedUnit[sizeof(FixedString32)] = {};
    bool clipSaved = false;
};
