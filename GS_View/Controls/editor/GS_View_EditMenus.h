#pragma once
// GS_View_EditMenus ("EditMenus" in GUI Scripts): the GUI editor's one-line value field. The
// editor's panels hold such fields under fixed "*i*" names and attach them at run time to one
// thing each: a property, an integer, a colour or graphic slot, a parameter port, a layer of a
// container, a text buffer, or one component of a colour. The field shows that thing (a text,
// or for a colour component a bar or a colour strip with a marker), follows it on the editor
// timer, and changes it:
//   - integer: a click toggles 0/1, or opens the value names as a menu (the current one under
//     the pointer), or anchors a drag (one step per 5 pixels upward); the wheel steps;
//   - colour, graphic and port: a click opens the inspected control's own edit menu for that
//     slot or port, so the chosen item runs the control's edit-menu command;
//   - colour component: a drag of one unit per pixel, the wheel, and with Control (or a right
//     press) "copy"/"paste" of the whole colour through one copy shared by every field;
//   - text: a double click opens the text input on the buffer;
//   - layer: a click shows that layer on the container;
//   - float or bool property: the wheel adds steps, a click flips a bool, a double click
//     restores the default.
// Every change is written back clamped and reported to the inspected control with message kEditMenusValueApplied.
//
// Nothing it points at is owned. A control that goes away (message kControlGone, or its destruction
// through the view manager's observer list) takes the field's references with it: the mode
// stays, the field shows and changes nothing. A value outside the names table shows as a
// number; texts are cut at 63 characters.
//
// THREADS: the editor's thread only.

#include "GS_View/GS_Colour.h"
#include "GS_View/GS_ControlObserver.h"
#include "GS_View/GS_InspectorRow.h"
#include "GS_View/GS_ViewControl.h"
#include "GlimmersetFrame/GS_LogOnce.h"

#include <cstdint>
#include <cstdio>

class GS_View_EditMenus : public GS_ViewControl, public GS_InspectorRow, public GS_ControlObserver {
public:
    enum MenuMode : std::int32_t {
        k_EditmenuMode_Integer = 0,
        k_EditmenuMode_ColourSlot = 1,
        k_EditmenuMode_GraphicSlot = 2,
        k_EditmenuMode_ParameterPort = 3,
        k_EditmenuMode_Text = 4,
        k_EditmenuMode_ColourComponent = 6,
        k_EditmenuMode_Layer = 7,
        k_EditmenuMode_Property = 8,
    };
    // Colour components: the colour's red, green, blue, alpha and stop location, then hue (in
    // degrees), saturation and value.
    enum Component : std::int32_t { kRed = 0, kGreen, kBlue, kAlpha, kLocation, kHue, kSaturation, kValue };
    static constexpr std::int32_t kComponentCount = 8;
    // Colour slots.
    enum Colour : std::int32_t { kBackground = 0, kBorder, kText, kHiLite };
    static constexpr std::int32_t kShownTextBytes = 64;

    // The one copy the component fields share in a process: "copy" in any of them, "paste" in
    // any other.
    struct CopiedColour {
        float red = 0, green = 0, blue = 0, alpha = 0;
        bool made = false;
    };

    GS_View_EditMenus(GS_ViewMan* viewMan, const GS_Rect& bounds);
    ~GS_View_EditMenus() override;
    static GS_ViewControl* create(GS_ViewMan* viewMan, GS_Rect* bounds);

    void receiveMessage(GS_Object* sender, GS_Message message, std::int32_t argument, void* data) override;
    const char* getTypeName() override;
    void mouseDoubleClick(vec2* where, std::uint32_t modifiers) override;
    bool mouseDown(vec2* where, std::uint32_t modifiers) override;
    void mouseDrag(vec2* where, std::uint32_t modifiers) override;
    void mouseUp(vec2* where, std::uint32_t modifiers) override;
    void mouseWheel(std::int32_t steps, std::uint32_t modifiers) override;
    void timer() override;
    bool handleMenuCommand(vec2* where, std::int32_t menuValue, std::int32_t index, GS_MenuItem* item) override;
    bool buildEditMenu(vec2* where, bool withHeader) override;
    void draw(GS_Context* context) override;
    void copySettingsTo(GS_ViewControl* other) override;
    void outputProperties(std::FILE* file) override;
    void setProperty(const char* name, std::int32_t index, const char* value) override;

    // --- attaching (the inspector rows) ---------------------------------------------------------
    void editProperty(GS_ViewControl* control, const GS_PropertyDescriptor& property) override;
    void editInteger(GS_ViewControl* owner, const char* label, std::int32_t* value, const char (*names)[32],
                     std::int32_t first, std::int32_t last) override;
    void editColourSlot(GS_ViewControl* control, std::int32_t slot) override;
    // `colourView` is told of every change (its wheel with 0); `colour` may be none, which
    // leaves the field without a value to show or change.
    void editColourComponent(GS_ViewControl* colourView, GS_Colour* colour, std::int32_t componentNumber);
    void editGraphicSlot(GS_ViewControl* control, std::int32_t slot) override;
    void editParameterPort(GS_ViewControl* control, std::int32_t port) override;
    void editLayer(GS_ViewControl* control, std::int32_t layer);
    void editText(GS_ViewControl* control, char* buffer, std::int32_t capacity, const char* label) override;
    // Shows what the reference holds now (colour, graphic, port and text modes).
    void updateText();
    // Clamps the value, writes it back, and tells the inspected control.
    void applyValue();
    // The value names as items of the open menu; answers the item index of the current
    // value's entry (0 when none).
    std::int32_t addValueMenuItems();

    void controlDestroyed(GS_ViewControl* control) override;

    std::int32_t getMenuMode() const { return menuMode; }
    GS_ViewControl* getReferenceControl() const { return referenceControl; }
    const void* getReferencePointer() const { return referencePointer; }
    using GS_ViewControl::getValue;
    std::int32_t getValue() const { return value; }
    std::int32_t getMinimum() const { return minimum; }
    std::int32_t getMaximum() const { return maximum; }
    const char* getShownText() const { return shownText; }
    // The colour component a colour-component field edits.
    std::int32_t getComponent() const { return component; }
    bool isIterate() const { return iterate; }
    // The text `draw` shows now (none for the colour-component bar and strip); `out` holds it.
    const char* displayedText(char (&out)[kShownTextBytes]) const;
    static const CopiedColour& getCopiedColour() { return copiedColour; }

private:
    // A names table is read only inside its rows: the integer rows of a caller (one per value
    // from the minimum on) or a property's enumeration names (ended by an empty name).
    struct ValueNames {
        const char (*rows)[32] = nullptr;
        const FixedString32* enumeration = nullptr;
        std::int32_t count = 0;
        bool exists() const { return count > 0; }
        const char* row(std::int32_t k) const;
    };

    static ValueNames enumerationRows(const FixedString32* names, std::int32_t low, std::int32_t high);
    // The text buffer's first characters as shown (at most 62).
    void readText(char (&out)[kShownTextBytes]) const;
    // The colour-slot, graphic-slot and port modes; `without` is the label when there is no
    // control.
    void attachToSlot(GS_ViewControl* control, std::int32_t index, MenuMode mode, const char* without);
    void attachInteger(GS_ViewControl* owner, const char* label, std::int32_t* member, ValueNames names,
                       std::int32_t first, std::int32_t last);
    // Forgets every reference (the mode stays).
    void detach();
    void setShownText(const char* text);
    // The component's value as the field counts it, from `componentValue`.
    std::int32_t readComponent() const;
    GS_Colour* attachedColour() const;
    bool referenceHasColourSlot() const;
    bool referenceHasGraphicSlot() const;
    bool referenceHasPort() const;
    // The object the slot or port holds now (colour, graphic or parameter record).
    const void* currentReference() const;
    void runColourSlotMenu(vec2* where);
    void runGraphicSlotMenu(vec2* where);
    void runParameterMenu(vec2* where);
    void runComponentMenu(vec2* where);
    void drawComponent(GS_Context* context, const GS_Rect& r);

    static CopiedColour copiedColour;

    bool iterate = false;
    std::int32_t menuMode = k_EditmenuMode_Integer;
    GS_ViewControl* referenceControl = nullptr;
    const void* referencePointer = nullptr;
    char* text = nullptr;
    std::int32_t textSize = 64;
    std::int32_t referenceIndex = 0;
    std::int32_t* intValue = nullptr;
    float* componentValue = nullptr;
    std::int32_t horizontalAlignment = 1;
    std::int32_t verticalAlignment = 1;
    float fontSize = 9.0f;
    float textOffsetY = -2.0f;
    std::int32_t minimum = 0;
    std::int32_t maximum = 16;
    std::int32_t value = 0;
    char shownText[kShownTextBytes] = {};
    ValueNames valueNames;
    vec2 anchor{0, 0};
    GS_PropertyDescriptor descriptor;
    bool hsvComponent = false;
    std::int32_t component = 0;
    // The strip's columns are mixed in this colour, so that drawing allocates nothing.
    GS_Colour scratch;
    GS_LogOnce missingLayerName;
};
