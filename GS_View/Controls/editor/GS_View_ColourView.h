#pragma once
// GS_View_ColourView ("ColourView" in GUI Scripts): the GUI editor's colour and gradient
// editor. It shows one colour of the view manager's list as a swatch over a checkerboard and
// works in three settings:
//   - as an inspector cell ("*i*Ctrl_Co<n>"): the inspected control sends it one of its colour
//     slots (message kSelectColour); a colour chosen in its menu goes back to that slot (message kColourChosen);
//   - free-standing, with its listener slots "Red", "Green", "Blue" and "Alpha" linked to other
//     controls' ports, which show and change the colour's components;
//   - as the main editor ("MainEditor"), which lays out the "*i*ColSlider_<row>_<k>" value
//     fields below its parent, one row of five per gradient stop (red or hue, green or
//     saturation, blue or value, alpha, location), cloning the first one when more are needed
//     and parking spare rows on layer mask 4.
// A plain click (on an unlinked view or the main editor) switches the rows between RGB and
// HSV; any other click opens its menu: new colour, new gradient, duplicate, rename, add a stop,
// and every colour of the script. The wheel steps through the colour list.
//
// No colour is owned: the ones it makes go to the view manager's list at once. The control that
// sent the colour (the select client) is let go of when it goes away. Components are packed
// for display clamped to 0..1, a component that is not a number as 0.
//
// THREADS: the editor's thread only.

#include "GS_View/GS_ControlObserver.h"
#include "GS_View/GS_ViewControl.h"
#include "GlimmersetFrame/GS_Messages.h"
#include "GlimmersetFrame/GS_LogOnce.h"

#include <cstdint>
#include <cstdio>

class GS_Colour;

class GS_View_ColourView : public GS_ViewControl, public GS_ControlObserver {
public:
    enum Listener : std::int32_t { kRed = 0, kGreen, kBlue, kAlpha };
    // Sub-commands of its menus (kind 5).
    enum Command : std::int32_t { kRename = 1, kNewGradient = 2, kAddStop = 3, kDuplicate = 4 };
    static constexpr std::int32_t kSlidersPerRow = 5;
    static constexpr std::int32_t kSliderRowPitch = 18;

    GS_View_ColourView(GS_ViewMan* viewMan, const GS_Rect& bounds);
    ~GS_View_ColourView() override;
    static GS_ViewControl* create(GS_ViewMan* viewMan, GS_Rect* bounds);

    void receiveMessage(GS_Object* sender, GS_Message message, std::int32_t argument, void* data) override;
    const char* getTypeName() override;
    void listenerValueChanged(std::int32_t j, const void* value) override;
    bool mouseDown(vec2* where, std::uint32_t modifiers) override;
    void mouseDrag(vec2*, std::uint32_t) override {}
    void mouseUp(vec2*, std::uint32_t) override;
    void mouseWheel(std::int32_t steps, std::uint32_t modifiers) override;
    void timer() override {}
    bool handleMenuCommand(vec2* where, std::int32_t menuValue, std::int32_t index, GS_MenuItem* item) override;
    bool buildEditMenu(vec2* where, bool withHeader) override;
    void draw(GS_Context* context) override;
    void outputControl(std::FILE* file) override;
    void setProperty(const char* name, std::int32_t index, const char* value) override;

    // Publishes the edited colour: the linked ports, display record 1, message kColourChanged and, on the
    // main editor, the slider panel.
    void validateColourChange();
    // Hue, saturation and value from RGBA for the edited colour, the colours after it and all
    // their stops.
    void refreshHSV();
    void controlDestroyed(GS_ViewControl* control) override;

    // 0xRRGGBBAA of the colour, each component clamped to 0..1 (not a number: 0) and truncated.
    static std::uint32_t packedColour(const GS_Colour& colour);

    GS_Colour* getEditColour() const { return editColour; }
    GS_ViewControl* getSelectClient() const { return selectClient; }
    std::int32_t getSelectClientIndex() const { return selectClientIndex; }
    bool isHsvMode() const { return hsvMode; }
    bool isMainEditor() const { return mainEditor; }

private:
    bool redLinked() const;
    // Sets the edited colour and the label, publishes it and redraws.
    void showColour(GS_Colour* colour);
    void setNameLabel();
    // Broadcasts message kSelectColour with -1 and the edited colour (to linked views and main editors).
    void broadcastSelection();
    void tellSelectClient();
    void fillDisplayRecord();
    void layoutSliderPanel();
    // A black stop at location 1.0 appended to the edited colour; `line` (the new name, then
    // the gradient's) is logged when given.
    GS_Colour* appendStop(const char* line);
    // HSV refreshed, the colour published and the view redrawn.
    void republish();
    // The colour after (or before) `from` in the list, wrapping forward to the first.
    GS_Colour* stepColour(GS_Colour* from, bool forward);

    GS_Colour* editColour = nullptr;
    GS_ViewControl* selectClient = nullptr;
    std::int32_t selectClientIndex = 0;
    bool hsvMode = false;
    bool mainEditor = false;
    GS_LogOnce changeLog;
    GS_LogOnce validateLog;
};
