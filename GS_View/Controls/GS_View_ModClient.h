#pragma once
// GS_View_ModClient: the base of the controls that can show one modulation depth besides their
// own value (the knob, the slider). A modulation assigner tells a client, by numbered message
// 29, which depth parameter belongs to the client's port-0 parameter; the client then draws
// that depth (each class its own way, through drawModulation) and a small round spot that the
// user drags, wheels or double-clicks to change the depth.
//
// GS_View_ModAssigner is the side that hands depths out: it keeps the clients it told (at most
// 100) and supplies the colours they draw with. Either side lets go of the other when it is
// deleted.
//
// hideOverlayPanes takes the editor's overlay panes out of the way while a modulation beam is
// dragged and brings back the ones it hid.
//
// THREADS: the editor's thread only.

#include "GS_View/GS_ViewControl.h"

#include <cstdint>

struct GS_parameter;
class GS_View_ModAssigner;

namespace GS_Menu {
class Menu;
}

class GS_View_ModClient : public GS_ViewControl {
public:
    // Message 29: argument = parameter id, data = the depth parameter (from an assigner); a
    // negative id with no data stops showing a depth.
    static constexpr std::int32_t kShowDepthMessage = 29;

    GS_View_ModClient(GS_ViewMan* viewMan, const GS_Rect& bounds);
    ~GS_View_ModClient() override;

    void receiveMessage(GS_Object* sender, std::int32_t message, std::int32_t argument, void* data) override;
    // When visible and a depth is shown: the depth's current value is read and drawn through
    // drawModulation with the assigner's colours (else "ModMatrixBeamOver", else "orange");
    // then the lock mark.
    void postDraw(GS_Context* context) override;
    // The base result, or this control when it is visible, not in edit mode, shows a depth and
    // the point lies on the spot.
    GS_ViewControl* getControlInPoint(vec2* point, bool relative, GS_ViewControl* candidate) override;

    // Draws the depth (in percent of the range) in the two colours; nothing in the base.
    virtual void drawModulation(GS_Context* context, GS_Colour* outer, GS_Colour* inner, float depth);
    // The spot, when visible and a depth is shown: a disc at the spot centre.
    void MC_drawMatrixSpot(GS_Context* context);
    // The shown depth moves by delta (by delta / 100 while the spot is fine), kept in the depth
    // parameter's range, with a "Change Mod Depth" undo record; logged and ignored without a
    // depth.
    void MC_adjustMatrixParameter(float delta);
    // The modulation entries of `parameter` into `model`: one checkable action per source of
    // the modulator list, checked where that source modulates the parameter; choosing one
    // assigns the source, or removes an assignment that is there. Nothing for a parameter that
    // is no modulation target or without a modulator list.
    void MC_createMenu(GS_Menu::Menu& model, GS_ViewControl* control, GS_parameter* parameter);

    // Whether `point` lies within the spot's hit radius (per-axis whole-pixel distances).
    bool isOnSpot(const vec2& point) const;
    GS_parameter* getShownDepth() const { return depthParameter; }
    GS_View_ModAssigner* getAssigner() const { return assigner; }
    float getLastDepth() const { return lastDepth; }
    // The assigner is going away.
    void forgetAssigner(GS_View_ModAssigner* gone);

    // Numbered message 190: controls that a linked control may follow offer themselves in the
    // asker's submenu.
    static constexpr std::int32_t kCandidateMenuMessage = 190;

protected:
    // Message 190 (argument: the submenu, data: the current choice): an item with this
    // control's name (id submenu x 65536 + 16, checked when current), unless marked for
    // disposal. False for any other message.
    bool offerAsCandidate(std::int32_t message, std::int32_t argument, void* data);
    // A press on the visible spot of a shown depth starts a spot drag (fine with Shift).
    bool beginSpotDrag(const vec2& where, std::uint32_t modifiers);
    // A double click on the visible spot of a shown depth sets it to its default, with a
    // "Reset Parameter" undo record.
    bool resetSpotDepth(const vec2& where);
    // The "Value To String" submenu of the edit menu: every registered formatter, port 0's
    // checked ("generic" given to the port first when it has none).
    void addValueToStringMenu();
    // When `item` carries a registered formatter, it becomes port 0's formatter: true.
    bool takeValueToStringChoice(const GS_MenuItem& item);

    // The spot's four property rows ("MatrixSpot X", "Y", "Radius", "Active") into table[0..3].
    void spotPropertyRows(GS_PropertyDescriptor* table);
    // Ends a parameter context menu begun by the caller: the modulation entries of `record`,
    // when there are any, are added as a menu model (the answer is then false); otherwise the
    // menu is run and its answer returned.
    bool finishParameterMenu(GS_parameter* record);

    vec2 spotCentre() const;
    // The assigner's colours, else "ModMatrixBeamOver", else "orange"; the inner colour falls
    // back to the outer one.
    GS_Colour* outerColour();
    GS_Colour* innerColour();

    GS_parameter* depthParameter = nullptr;
    GS_View_ModAssigner* assigner = nullptr;
    float spotX = 90;            // spot centre in percent of the width
    float spotY = 10;            // and of the height
    float spotRadius = 8;        // drawn radius in percent of the width
    float spotHitRadius = 10;    // in pixels
    vec2 spotLastPoint{};
    bool spotDragActive = false;
    bool spotFine = false;
    float lastDepth = 0;
};

// The side that hands depths to clients. The real assigner control draws beams and menus; this
// base keeps its clients and the colours they use.
class GS_View_ModAssigner : public GS_ViewControl {
public:
    static constexpr std::int32_t kMaxClients = 100;

    GS_View_ModAssigner(GS_ViewMan* viewMan, const GS_Rect& bounds);
    ~GS_View_ModAssigner() override;

    // Remembers `client` once; false (with a log line) when the list is full.
    bool registerClient(GS_View_ModClient* client);
    void unregisterClient(GS_View_ModClient* client);
    std::int32_t getNumClients() const { return numClients; }
    GS_View_ModClient* getClient(std::int32_t i) const { return i >= 0 && i < numClients ? clients[i] : nullptr; }

    // The colours clients draw this assigner's depths with; none lets the client choose.
    virtual GS_Colour* getModColour() { return nullptr; }
    virtual GS_Colour* getModInnerColour() { return nullptr; }

private:
    GS_View_ModClient* clients[kMaxClients] = {};
    std::int32_t numClients = 0;
};

// Adds `control` to submenu `submenu` of the open menu, as knobs, sliders and switches offer
// themselves to message 190: checked when it is `current`, left out once marked for disposal.
void offerInControlSubmenu(GS_ViewControl& control, std::int32_t submenu, const void* current);

// Hides (hide = true) the overlay panes "PresetBrowserOVL", "TagPane" and "GeneralLinkOVL" that
// are visible, noting each in `state`; restoring shows again only the ones noted and clears
// the notes.
void hideOverlayPanes(std::uint8_t (&state)[3], bool hide, GS_ViewMan* viewMan);
