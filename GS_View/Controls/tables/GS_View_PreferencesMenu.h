#pragma once
// GS_View_PreferencesMenu: the preferences pane ("PreferencesMenu" in GUI Scripts). It lists
// the entries of the view manager's preference store under group headers, one row per
// preference with its name and a value cell, and a press on a value cell opens a menu of the
// preference's values. It holds no values of its own: every row is a GS_PreferenceEntry of the
// store, which outlives the pane.
//
// The GUI Script decides what is shown and how: "AddToGroup" 'member->Header' gathers the
// preferences of a store group under a header (a group no record names gets a header of its
// own name), "PreferenceDisplayName" 'key->Name' and "ValueDisplayName" 'key:value->Name'
// (key "All": every preference) rename, "AddToGroupIgnoreList" and "AddToPreferenceIgnoreList"
// hide groups and keys by prefix. The rows are rebuilt each time the pane is shown; the pane
// adds the keys the product never lists here (the preset browser's own preferences among
// them) to the ignore list then.
//
// A chosen value is stored with the preference file written ("DefaultUISize" also scales the
// editor at once, "Graphics Gamma" goes through the view manager's gamma, "DefaultSkin" loads
// the chosen skin at the next tick, the wire looks tell the wires). While shown, the pane
// hides the editor's overlay panes and shows them again when hidden. The hint of the control
// "PreferencesMenuInfo" explains the base latency while that row is drawn.
//
// Scrolling: its own scroll bar at the right (buttons, a handle to drag) and the wheel.
//
// Three settings are shared by every pane of the process (headerHeight, gapYRow, gapXColumn):
// setting one on any pane changes them all.
//
// Refused with a line: structured records without their delimiters; values that are no finite
// number leave a setting as it was; a chosen value with no open value menu.
//
// THREADS: the editor's thread only.

#include "GS_View/GS_FontControl.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct GS_PreferenceEntry;

// One group header of the pane: the store groups gathered under it and, while shown, its rows.
struct PreferencesMenuGroup {
    static constexpr std::size_t kNameCapacity = 32;
    explicit PreferencesMenuGroup(const char* groupName);
    virtual ~PreferencesMenuGroup() = default;

    char name[kNameCapacity] = {};
    std::vector<std::string> members;
    std::vector<GS_PreferenceEntry*> rows;  // entries of the store, not owned
    bool isExpanded = true;
    GS_Rect expandButtonRect{};
};

class GS_View_PreferencesMenu : public GS_FontControl {
public:
    enum Colour : std::int32_t {
        kBackground = 0, kBorder, kText, kBackgroundScrollPane, kBorderScrollPane, kScrollbarBG, kScrollbarHandle,
        kHeaderTextColour, kHeaderColour, kPropertyNameColour, kColourCount
    };
    enum Graphic : std::int32_t { kScrollUp = 0, kScrollDown, kExpand, kGraphicCount };
    // Texts of the structured records are cut to this many characters.
    static constexpr std::size_t kRecordTextLength = 30;
    // The id of a value menu's items.
    static constexpr GS_MenuItemId kValueItem = ownCommand(1);
    static constexpr const char* kInfoControlName = "PreferencesMenuInfo";
    static constexpr const char* kBaseLatencyKey = "BaseLatencyBuffer16";
    static constexpr const char* kBaseLatencyHint =
        "* We recommend leaving the 'Base Latency' setting at '16 samples' unless your host supports regular buffer "
        "sizes. Setting 'Base Latency' to 'off' may cause audio distortion.\n";

    struct DisplayNameRecord {
        std::string key;
        std::string name;
    };
    struct ValueNameRecord {
        std::string key;
        std::string value;
        std::string name;
    };
    struct ValueHitArea {
        GS_Rect rect;  // local to the control
        GS_PreferenceEntry* entry;
    };

    static GS_ViewControl* create(GS_ViewMan* viewMan, GS_Rect* bounds);
    GS_View_PreferencesMenu(GS_ViewMan* viewMan, const GS_Rect& bounds);
    ~GS_View_PreferencesMenu() override;

    // Message kTextInputEnded (a text input ended) only redraws.
    void receiveMessage(GS_Object* sender, GS_Message message, std::int32_t argument, void* data) override;
    // The font control's four rows, then the pane's 22.
    std::int32_t getProperties(GS_PropertyDescriptor* table) override;
    const char* getTypeName() override;
    void mouseDoubleClick(vec2* where, std::uint32_t modifiers) override;
    bool mouseDown(vec2* where, std::uint32_t modifiers) override;
    void mouseDrag(vec2* where, std::uint32_t modifiers) override;
    void mouseUp(vec2* where, std::uint32_t modifiers) override;
    void mouseWheel(std::int32_t steps, std::uint32_t modifiers) override;
    void timer() override {}
    bool handleMenuCommand(vec2* where, std::int32_t menuValue, std::int32_t index, GS_MenuItem* item) override;
    void draw(GS_Context* context) override;
    // Showing rebuilds the rows (whatever the layers) and hides the overlay panes; hiding shows
    // them again.
    void setVisible(bool visible, std::uint32_t layers, bool withSiblings) override;
    // A clone takes displayTextSize only.
    void copySettingsTo(GS_ViewControl* clone) override;
    void outputProperties(std::FILE* file) override;
    void setProperty(const char* name, std::int32_t index, const char* value) override;

    // --- the pane's own operations ------------------------------------------------------------
    virtual void refresh();
    // Whether the name begins with a text of the list (an empty text begins every name).
    virtual bool isGroupIgnored(const char* name);
    virtual bool isPreferenceIgnored(const char* key);
    virtual void setPreferenceDisplayName(const char* key, const char* name);
    virtual void setValueDisplayName(const char* key, const char* value, const char* name);

    // Sets the width, the list rectangle and the row pitch from the settings.
    void layout();
    // Rebuilds the shown groups and their rows from the store.
    void rebuildRows();
    // The content's height: headers, the rows of expanded groups and the gaps.
    float contentHeight() const;
    float listHeight() const { return listRect.height; }
    // The name `value` of `entry` is shown under: the key's record, the "All" record, or itself.
    const char* shownValueName(const GS_PreferenceEntry& entry, const char* value) const;

    // The class-wide settings.
    static float getHeaderHeight();
    static float getGapYRow();
    static float getGapXColumn();
    static float getRowPitch();
    static void setHeaderHeight(float value);
    static void setGapYRow(float value);
    static void setGapXColumn(float value);

    const std::vector<std::unique_ptr<PreferencesMenuGroup>>& getGroupDefinitions() const { return groupDefinitions; }
    const std::vector<std::unique_ptr<PreferencesMenuGroup>>& getDisplayGroups() const { return displayGroups; }
    const std::vector<DisplayNameRecord>& getPreferenceDisplayNames() const { return preferenceDisplayNames; }
    const std::vector<ValueNameRecord>& getValueDisplayNames() const { return valueDisplayNames; }
    const std::vector<std::string>& getGroupIgnoreList() const { return groupIgnoreList; }
    const std::vector<std::string>& getPreferenceIgnoreList() const { return preferenceIgnoreList; }
    const std::vector<ValueHitArea>& getValueHitAreas() const { return valueHitAreas; }
    GS_PreferenceEntry* getCurrentEditPref() const { return currentEditPref; }
    const GS_Rect& getListRect() const { return listRect; }
    float getScrollOffset() const { return scrollOffset; }
    void setScrollOffset(float offset) { scrollOffset = offset; }
    float getHandleY() const { return handleY; }
    float getHandleHeight() const { return handleHeight; }
    float getTrackHeight() const { return trackHeight; }
    float getUpButtonHeight() const { return upButtonHeight; }
    float getDownButtonY() const { return downButtonY; }
    bool isDraggingTheHandle() const { return isDraggingHandle; }
    float getHeaderWidth() const { return headerWidth; }
    std::int32_t getNameTextAlignment() const { return nameTextAlignment; }
    float getScrollSpeed() const { return scrollSpeed; }
    float getDisplayTextSize() const { return displayTextSize; }

private:
    // Keeps the scroll position within the content.
    void clampScroll();
    // The scroll bar's left edge, local.
    float scrollBarX() const { return 2.0f * static_cast<float>(padding) + headerWidth + scrollbarOffsetX; }
    void openValueMenu(GS_PreferenceEntry& entry, const vec2& localPoint);
    void applyChosenValue(const char* chosen);
    GS_ViewControl* infoControl();
    // The colour of `slot`, else the view manager's colour `fallback` (none: no colour).
    GS_Colour* colourOr(std::int32_t slot, const char* fallback);
    // Draws the headers and rows; true when the base latency row was drawn and marked.
    bool drawGroups(GS_Context* context, bool withInfo);
    void drawScrollBar(GS_Context* context, GS_Colour* border);

    float headerWidth = 200;
    float headerFontSize = 10;
    std::int32_t padding = 1;
    std::int32_t headerTextVOffset = 0;
    std::int32_t nameTextAlignment = 0;
    std::int32_t headerTextAlignment = 0;
    std::int32_t valueTextAlignment = 0;
    float rowHeightFactor = 1.2f;
    float propertyNameOffsetX = 10;
    float propertyNameWidth = 100;
    float valueWidth = 100;
    float scrollbarOffsetX = 0;
    float scrollbarWidth = 15;
    float expandButtonSizeFactor = 1.0f;
    float scrollSpeed = 10;
    bool showExpandButtons = false;
    float HLUnderscoreLength = 0;
    float HLUnderscoreOffsetY = 0;
    float HLUnderscoreWidth = 2;
    float displayTextSize = 9;

    GS_Rect listRect{};
    float layoutHeight = 0;
    float scrollOffset = 0;
    float upButtonHeight = 0;
    float trackHeight = 0;
    float downButtonY = 0;
    float handleY = 0;
    float handleHeight = 0;
    float grabOffset = 0;
    bool isDraggingHandle = false;
    std::vector<ValueHitArea> valueHitAreas;
    GS_PreferenceEntry* currentEditPref = nullptr;
    std::uint8_t overlayState[3] = {};
    // The info control last told, and whether it was told the hint: compared, never used.
    const GS_ViewControl* infoShownIn = nullptr;
    bool infoHintShown = false;

    std::vector<std::unique_ptr<PreferencesMenuGroup>> groupDefinitions;
    std::vector<std::unique_ptr<PreferencesMenuGroup>> displayGroups;
    std::vector<DisplayNameRecord> preferenceDisplayNames;
    std::vector<ValueNameRecord> valueDisplayNames;
    std::vector<std::string> groupIgnoreList;
    std::vector<std::string> preferenceIgnoreList;
};
