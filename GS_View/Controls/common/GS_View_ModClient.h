#pragma once
// GS_View_ModClient: the base of the controls that can show one modulation depth besides their
// own value (the knob, the slider). A modulation assigner tells a client, by numbered message
// 29, which depth parameter belongs to the client's port-0 parameter; the client then draws
// that depth (each class its own way, through drawModulation) and a small round spot that the
// user drags, wheels or double-clicks to change the depth.
//
// GS_View_ModAssigner (its own unit) is the side that hands depths out: it keeps the clients
// it told (at most 100) and supplies the colours they draw with. Either side lets go of the
// other when it is deleted; a client the assigner had no room for keeps no pointer to it.
//
// The context menu of a client lists, under "remove modulation", every matrix route that ends
// at its parameter; choosing one clears that slot.
//
// hideOverlayPanes takes the editor's overlay panes out of the way while a modulation beam is
// dragged and brings back the ones it hid.
//
// THREADS: the editor's thread only.

#include "GS_View/GS_Menu.h"
#include "GS_View/GS_ViewControl.h"

#include <cstdint>
#include <optional>

struct GS_parameter;
class GS_View_ModAssigner;

class GS_View_ModClient : public GS_ViewControl {
public:
    GS_View_ModClient(GS_ViewMan* viewMan, const GS_Rect& bounds);
    ~GS_View_ModClient() override;

    void receiveMessage(GS_Object* sender, GS_Message message, std::int32_t argument, void* data) override;
    // When visible and a depth is shown: the depth's current value is read and drawn through
    // drawModulation with the assigner's colours; then, in every case, the lock mark of a
    // locked control.
    void postDraw(GS_Context* context) override;
    // The base result, or this control when it is visible, not in edit mode, shows a depth and
    // the point lies on the spot.
    GS_ViewControl* getControlInPoint(vec2* point, bool relative, GS_ViewControl* candidate) override;

    // Draws the depth (in percent of the range) in the colour and over it in the highlight
    // colour; `reserved` is always 0. Nothing in the base.
    virtual void drawModulation(GS_Context* context, std::int32_t reserved, GS_Colour* colour, GS_Colour* highlight,
                                float depth);
    // The spot, when visible and a depth is shown: a disc at the spot centre.
    void MC_drawMatrixSpot(GS_Context* context);
    // The shown depth moves by delta (by delta / 100 while the spot is fine), kept in the depth
    // parameter's range, with a "Change Mod Depth" undo record; logged and ignored without a
    // depth.
    void MC_adjustMatrixParameter(float delta);
    // The sub-menu "remove modulation" inside an untitled menu: one entry per matrix route
    // that ends at `target` ("<source name> (<module>:<slot + 1>)"), whose choice clears that
    // slot (resetMatrixSlot). None without a target or without routes.
    std::optional<GS_Menu::Menu> MC_createMenu(GS_parameter* target);
    // The source-assignment entries of `parameter` into `model`: one checkable action per
    // source of the modulator list, checked where that source modulates the parameter through
    // the "PCore" slots; choosing one assigns the source, or removes an assignment that is
    // there. Nothing for a parameter that is no modulation target or without a modulator list.
    void addSourceAssignmentEntries(GS_Menu::Menu& model, GS_parameter* parameter);

    // Whether `point` lies within the spot's hit radius (per-axis whole-pixel distances).
    bool isOnSpot(const vec2& point) const;
    GS_parameter* getShownDepth() const { return depthParameter; }
    GS_View_ModAssigner* getAssigner() const { return assigner; }
    float getLastDepth() const { return lastDepth; }
    // The assigner is going away.
    void forgetAssigner(GS_View_ModAssigner* gone);

protected:
    // Message kCandidateMenu (argument: the submenu, data: the current choice): an item with this
    // control's name (id GS_MenuItemId::of(submenu, kOfferCommand), checked when current), unless marked for
    // disposal. False for any other message.
    bool offerAsCandidate(GS_Message message, std::int32_t argument, void* data);
    // A press on the visible spot of a shown depth starts a spot drag (fine with Shift).
    bool beginSpotDrag(const vec2& where, std::uint32_t modifiers);
    // A double click on the visible spot of a shown depth sets it to its default, with a
    // "Reset Parameter" undo record.
    bool resetSpotDepth(const vec2& where);
    // The spot's four property rows ("MatrixSpot X", "Y", "Radius", "Active") into table[0..3].
    void spotPropertyRows(GS_PropertyDescriptor* table);
    // Ends a parameter context menu begun by the caller: the source-assignment entries of
    // `record` and its "remove modulation" sub-menu, each followed by a separator, are added
    // as a menu model when there are any (the answer is then false); otherwise the menu is run
    // and its answer returned.
    bool finishParameterMenu(GS_parameter* record);

    vec2 spotCentre() const;
    // The assigner's "ModColour", else its view manager's "ModMatrixBeamOver", else "orange"
    // (without an assigner: this control's view manager's).
    GS_Colour* depthColour();
    // The assigner's "BeamHighlight", else its "ModColour", else "ModMatrixBeamOver", else
    // "white"; without an assigner the depth colour.
    GS_Colour* highlightColour();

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

// Adds `control` to submenu `submenu` of the open menu, as knobs, sliders and switches offer
// themselves to message kCandidateMenu: checked when it is `current`, left out once marked for disposal.
void offerInControlSubmenu(GS_ViewControl& control, std::int32_t submenu, const void* current);

// Hides (hide = true) the overlay panes "PresetBrowserOVL", "TagPane" and "GeneralLinkOVL" that
// are visible, noting each in `state`; restoring shows again only the ones noted and clears
// the notes.
void hideOverlayPanes(std::uint8_t (&state)[3], bool hide, GS_ViewMan* viewMan);
