#pragma once
// GS_View_WireOut ("Wire Out" in GUI Scripts): the source socket of patch wires. A Wire In whose
// wire parameter shows the value named v hangs its wire from the Wire Out named "Wire@" + v.
// The Wire Out has no port; it starts new wires, moves or detaches the wires hanging from it,
// and lends them its name and colour. Colour slots "Ring", "Inner" (the socket) and "Wire"
// (the colour of the cable being dragged); graphic slot "WirePlug".
//
// A plain press starts a new wire in the next wire colour ("WireC1".."WireC6" by a counter the
// Wire Ins share): while the pointer moves the Wire Out is a top-level control and paints the
// cable over everything; released over a Wire In, that Wire In is told "WireUp!" with this
// name and "WireColor" with the colour index; released anywhere else, nothing is connected and
// the cable goes. A context press (right button or Control) draws a straight 5-pixel line, counts
// the wires hanging from it (message kCountWires) and on release moves them to the Wire Out under the
// pointer, or detaches them over anything else (message kMoveWires).
//
// In editor mode its edit menu offers renaming it after each value of the wire parameter of
// the Wire In that last listed its sources, unless a control of that name exists. A clone
// renamed by a module change takes "Wire@" + the new module's name.
//
// Of the numbered messages it passes only 0 (detach) and 38 (a control goes away: its
// prototype link) to the base and ignores the rest.
//
// THREADS: the editor's thread only.

#include "GS_View/GS_ViewControl.h"

#include <cstdint>

class GS_View_WireOut : public GS_ViewControl {
public:
    GS_View_WireOut(GS_ViewMan* viewMan, const GS_Rect& bounds);
    ~GS_View_WireOut() override;
    static GS_ViewControl* create(GS_ViewMan* viewMan, GS_Rect* bounds);

    void receiveMessage(GS_Object* sender, GS_Message message, std::int32_t argument, void* data) override;
    const char* getTypeName() override;
    void reassignParameters(std::int32_t moduleIndex, bool withSiblings) override;
    void mouseDoubleClick(vec2* where, std::uint32_t modifiers) override;
    bool mouseDown(vec2* where, std::uint32_t modifiers) override;
    void mouseDrag(vec2* where, std::uint32_t modifiers) override;
    void mouseUp(vec2* where, std::uint32_t modifiers) override;
    void timer() override;
    bool handleMenuCommand(vec2* where, std::int32_t menuValue, std::int32_t index, GS_MenuItem* item) override;
    bool buildEditMenu(vec2* where, bool withHeader) override;
    void draw(GS_Context* context) override;
    void drawOnTop(GS_Context* context, const GS_Rect& dirty) override;
    void getRect(GS_Rect* out) override;

    // The colour of the slot "Wire": Wire Ins lend theirs when they take this as their source.
    virtual void setWireColour(GS_Colour* colour);
    virtual GS_Colour* getWireColour();
    // With `recompute`, the cable from wireStart to wireEnd anew; then the cable's box grown
    // by 8 is invalidated.
    virtual void updateWire(bool recompute);

    bool isContextDrag() const { return contextDrag; }
    std::int32_t getColourIndex() const { return colourIndex; }
    std::int32_t getNumWirePoints() const { return numWirePoints; }
    const vec2* getWirePoints() const { return wirePoints; }

    static constexpr std::uint32_t kContextClick = 2;
    static constexpr GS_MenuItemId kRenameCommand = ownCommand(1);

    // Process-wide values shared with the Wire Ins. [editor thread]
    static bool wireDragActive;
    static std::int32_t wireColourCounter;

private:
    // Invalidates the box spanned by wireStart and wireEnd (rounded out), grown by 8.
    void invalidateStraightLine();

    bool contextDrag = false;
    vec2 wireStart{};
    vec2 wireEnd{};
    std::int32_t numWirePoints = 0;
    vec2 wirePoints[128] = {};
    std::int32_t colourIndex = 0;
};
