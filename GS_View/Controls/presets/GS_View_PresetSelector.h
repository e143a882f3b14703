#pragma once
// GS_View_PresetSelector: the list of presets of one module's preset list ("PresetSelector"
// in GUI Scripts), as rows of text in one or more columns. It keeps no copy of the presets: on
// every paint and event it reads the list's shown rows, selection, current preset and database
// state, and redraws when the list's numbered messages arrive.
//
// Port "MPreset" takes a text parameter of a module: its long name names the module whose
// list is shown (made for it when it has none yet). Without a port the list "Presets" is looked
// up when the editor is set up or a parent container switches layers.
//
// Layouts: vertical (columns filled top to bottom, a scroll bar on the right that scrolls
// rows) or horizontal (columns side by side, a bar at the bottom that scrolls whole columns);
// "ScrollType" "auto" takes vertical for one column and horizontal for more.
//
// A plain click loads the row's preset (a click on one row of a group only keeps the group,
// so that it can be dragged); Command toggles a row; Shift selects a range from the current
// preset, appended towards the clicked row; a click below the last row empties the selection.
// Up and down load the previous and next preset; left and right move by a column's rows when
// there are several columns. The wheel and the bar scroll. While the database is busy (states
// other than 2, 3 and 6) the list shows "updating database..." and takes no clicks or keys.
//
// The row a mouse-down hit is kept by its file's path, so a rename that ends after the rows
// were rebuilt finds the row again or drops the rename; nothing here keeps a pointer into the
// list. A right or Control press opens the options menu; a press on a selected row arms a drag.
//
// THREADS: the editor's thread only.

#include "GS_View/GS_DragDrop.h"
#include "GS_View/GS_Layout.h"
#include "GS_View/GS_ViewControl.h"

#include <cstdint>
#include <string>

class GS_View_PresetSaver;
class ModulePresetList;
class PresetFileFolder;
class PresetListItem;

class GS_View_PresetSelector : public GS_ViewControl,
                               public GS_Layout::ResizeSetable,
                               public GS_Clipboard::Initiator,
                               public GS_DragDrop::Receiver,
                               public GS_Clipboard::Promiser {
public:
    static constexpr float kRowHeight = 16;
    // Room kept for the vertical scroll bar, and the text's indent for the mark icon.
    static constexpr float kBarWidth = 16;
    static constexpr std::int32_t kMaxColumns = 10;
    static constexpr std::int32_t kRenameBufferSize = 64;
    // The request id the rename text input is opened with.
    static constexpr std::intptr_t kRenameRequest = 1;

    enum ScrollType : std::int32_t { kVertical = 0, kHorizontal = 1, kAuto = 2 };
    enum Slot : std::int32_t {
        kBackground = 0,
        kText,
        kHiliteBack,
        kHiliteText,
        kScrollBorder,
        kScrollBar,
        kFavText,
        kFavHiliteText,
        kFavBack,
        kFavHiliteBack,
        kJunkText,
        kJunkHiliteText,
        kJunkBack,
        kJunkHiliteBack,
        kColourSlotCount
    };
    // Graphic slots: the background, then the icon of mark m at m + 1 (0 junk, 1 to 8 favourites).
    static constexpr std::int32_t kGraphicSlotCount = 10;

    static GS_ViewControl* create(GS_ViewMan* viewMan, GS_Rect* bounds);
    GS_View_PresetSelector(GS_ViewMan* viewMan, const GS_Rect& bounds);
    ~GS_View_PresetSelector() override;

    void receiveMessage(GS_Object* sender, GS_Message message, std::int32_t argument, void* data) override;
    std::int32_t getProperties(GS_PropertyDescriptor* table) override;
    const char* getTypeName() override;
    void connectParameterPort(std::int32_t i, GS_parameter* record) override;
    void mouseDoubleClick(vec2* where, std::uint32_t modifiers) override;
    bool mouseDown(vec2* where, std::uint32_t modifiers) override;
    void mouseDrag(vec2* where, std::uint32_t modifiers) override;
    void mouseUp(vec2* where, std::uint32_t modifiers) override;
    void mouseDragDropFinished() override;
    void mouseWheel(std::int32_t steps, std::uint32_t modifiers) override;
    bool keyPressed(std::int32_t character, std::uint32_t modifiers) override;
    void timer() override {}
    bool handleMenuCommand(vec2* where, std::int32_t menuValue, std::int32_t index, GS_MenuItem* item) override;
    bool buildEditMenu(vec2* where, bool withHeader) override;
    void draw(GS_Context* context) override;
    bool acceptsValueEntry() override { return true; }
    GS_ViewControl* clone(bool withSiblings, GS_ViewControl* newParent, float dx, float dy) override;
    void outputControl(std::FILE* file) override;
    void setProperty(const char* name, std::int32_t index, const char* value) override;
    void getPreferenceRequests(std::vector<const PreferenceRecord*>& list) override;

    // One row's content at (column, row) of the horizontal layout.
    virtual void drawRow(GS_Context* context, std::int32_t column, std::int32_t row, const PresetListItem& item,
                         bool selected);

    // The context menu of the rows: marks, junk, the folder's remove entry, selection, rename,
    // duplicate, reveal, convert and trash. The entries act on the selection when `clicked` is
    // part of it, else on `clicked` alone; those that write are disabled while a scan runs in any
    // process or without a clicked row.
    virtual bool optionsMenu(vec2* where, std::uint32_t modifiers, const PresetListItem* clicked);

    // Drags of rows: the selected presets' paths in selection order with their rows' places, or
    // with Shift and Command one promised "Presets.zip" of the selection of the moment the drop
    // target asks. Drops of presets of this module go to the shown file folder, which copies or
    // moves them; the list then shows the first one.
    void fillClipboardItems(GS_Clipboard::Clipboard& clipboard) override;
    std::int32_t getAllowedOperations() override;
    void dragEnded(const std::vector<std::filesystem::path>& localPaths, bool droppedOnTarget) override;
    std::string getTitle() override;
    GS_Clipboard::DragImageInfo getDragImageInfo(const std::string& name, std::int32_t fileKind) override;
    void dragEntered(GS_DragDrop::Session* session) override;
    GS_DragDrop::Info getDropInfo(GS_DragDrop::Session* session) override;
    void dragEnded(GS_DragDrop::Session* session) override;
    bool performDrop(GS_DragDrop::Session* session) override;
    std::vector<std::filesystem::path> getPromisedPaths(GS_Clipboard::Item& item,
                                                        const std::filesystem::path& destination) override;

    // Scrolls so that the current preset's row is shown; logs when the list does not show it.
    void makeCurrentPresetVisible();
    // The list shown, looked up again by the module name.
    void lookUpList();
    // The weight the preset browser gives the list's column: the column count (at least one)
    // and, with "ScrollType" "auto", the orientation; a changed orientation brings the current
    // preset into view.
    void setColumnWeight(std::int32_t weight);
    // Binds the view to the list of another module (the preset saver retargets its list so).
    void setModuleName(const char* name);

    // The preset saver whose module the list shows (the saver clicked last), by its control
    // name; it is told the name of each preset the list loads.
    void setLinkedSaverName(const std::string& name) { linkedSaverName = name; }
    const std::string& getLinkedSaverName() const { return linkedSaverName; }

    // The text the rename text input edits: one buffer for every preset list of the process,
    // as only one text input is open at a time.
    static char* renameBuffer();

    ModulePresetList* getPresetList() const { return presetList; }
    const std::string& getModuleName() const { return moduleName; }
    std::int32_t getScrollOffset() const { return scrollOffset; }
    void setScrollOffset(std::int32_t offset) { scrollOffset = offset; }
    std::int32_t getColumns() const { return columns; }
    std::int32_t getScrollType() const { return scrollType; }
    std::int32_t getOrientation() const { return orientation; }
    std::int32_t getVisibleRows() const { return visibleRows; }
    std::int32_t getRowsPerColumn() const { return rowsPerColumn; }
    float getScrollScale() const { return scrollScale; }
    const GS_Rect& getScrollTrackRect() const { return scrollTrackRect; }
    const GS_Rect& getScrollThumbRect() const { return scrollThumbRect; }
    std::int32_t getScrollDragState() const { return scrollDragState; }
    // The full path of the row under the last mouse-down (empty: none).
    const std::string& getClickedPath() const { return clickedPath; }
    std::uint32_t getDragModifiers() const { return dragModifiers; }
    const std::string& getLabelTextValue() const { return labelText; }
    std::int32_t getLabelTextAlignment() const { return labelTextAlignment; }
    std::int32_t getLabelTextVAlignment() const { return labelTextVAlignment; }
    float getLabelTextSize() const { return labelTextSize; }
    float getLabelTextVOffset() const { return labelTextVOffset; }

    // The index of the shown row under `point` (in view coordinates), -1 for none.
    std::int32_t rowIndexAt(const vec2& point) const;

private:
    // The clipboard type of the list's presets (3, 5 or 6); "unsupported type" for another kind.
    std::int32_t contentType() const;
    // The file folder the list shows when its directory exists; drops go there.
    PresetFileFolder* dropFolder() const;
    // The drag's first item of the list's presets (a plug-in list also takes host presets).
    const GS_Clipboard::Item* droppedItem(GS_DragDrop::Session& session) const;
    void scrollToDropped(const std::vector<std::filesystem::path>& dropped);
    // Scrolls so that row `index` is shown, as makeCurrentPresetVisible does for the current one.
    void scrollToIndex(std::int32_t index);
    // "Show in Browser": selects the current preset's folder and shows the preset.
    void showCurrentInBrowser();
    // The list shown and whether its database answers (none counts as answering).
    bool listUsable() const;
    void applyOrientation();
    std::int32_t itemCount() const;
    // trunc(height / 16), less the horizontal bar's row as the keys and stepping count it.
    std::int32_t horizontalVisibleRows(std::int32_t items) const;
    void drawVertical(GS_Context* context, std::int32_t items);
    void drawHorizontal(GS_Context* context, std::int32_t items);
    void drawRowContent(GS_Context* context, const GS_Rect& row, const PresetListItem& item, bool selected);
    bool isRowSelected(const PresetListItem& item);
    void scrollByTrackClick(const vec2& point);
    void selectRange(std::int32_t clicked);
    void clampAfterListChange();
    void completeRename();
    // The arrow keys' step through the shown presets; false for a key that does not step.
    bool stepByKey(std::int32_t character);
    // The preset saver that was clicked last (it linked itself by name), when it is still there.
    GS_View_PresetSaver* linkedSaver() const;
    // Applies `slot`'s colour, or black for an empty Text slot; false when the slot is empty.
    bool useColour(GS_Context* context, std::int32_t slot);

    ModulePresetList* presetList = nullptr;
    std::string labelText;
    std::int32_t labelTextAlignment = 0;
    std::int32_t labelTextVAlignment = 1;
    float labelTextSize = 11;
    float labelTextVOffset = -2;
    std::int32_t scrollDragState = -1;
    vec2 scrollDragStart{};
    GS_Rect scrollTrackRect{};
    GS_Rect scrollThumbRect{};
    float scrollScale = 0;
    std::int32_t scrollType = kVertical;
    std::int32_t orientation = 0;
    std::int32_t scrollOffset = 0;
    std::int32_t columns = 1;
    std::int32_t rowsPerColumn = 0;
    std::int32_t visibleRows = 0;
    std::string moduleName = "Presets";
    std::string clickedPath;
    std::string linkedSaverName;
    std::int32_t lastLayer = -1;
    float rowHeight = kRowHeight;
    std::uint32_t dragModifiers = 0;
    // A row's path, written again for every drawn row; its capacity is kept between paints.
    std::string pathScratch;
};
