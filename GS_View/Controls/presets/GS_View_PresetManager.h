#pragma once
// GS_View_PresetManager: the folder tree of one module's preset list ("PresetManager" in GUI
// Scripts), one row per folder visible under the list's display root, indented by level, with
// expander triangles, optional folder icons and a scroll bar on the right. It keeps no copy of
// the folders: every paint, hit test and rebuild asks the list for its rows again.
//
// Port "MPreset" takes a text parameter of a module: its long name names the module (its list
// is made when it has none; a module connected again keeps its list, with an error line).
// Without a port the tree takes the list "Presets" when it is first shown.
//
// A click on a folder's name selects it (the list views then show its presets); a click on the
// triangle expands or collapses it (collapsing an ancestor of the selected folder selects the
// collapsed one); with `doubleClickShowsRoot` a double click on a name makes the folder the
// display root. A selected folder whose directory vanished is not highlighted, and clicking it
// falls back to its parent's first child or the parent. The wheel, the thumb and the track
// scroll. While the list's database is busy (states other than 2, 3 and 6) nothing is drawn.
//
// On the editor's timer the tree announces the folders once the database becomes usable,
// brings an outdated folder list up to date, reports a failed database refresh once ("Refresh
// failed") and has the list recount the folders it drew. With none of that to do, and no
// scrolling under a drag, it parks out of the timer chain until its list wakes it.
//
// Folders are kept across events by their database paths (the one picked up for a drag, the
// one under a drop, the one whose menu is open), never by pointer: scans and file events build
// the tree anew. A right or Control press opens the folder menu; a press on a draggable
// folder's name arms a drag of it (Shift: drag type 1, Shift and Command: 2, a ZIP archive).
//
// THREADS: the editor's thread only.

#include "GS_Files/GS_ModulePresetList.h"
#include "GS_Files/GS_PresetFolderKinds.h"
#include "GS_View/GS_DragDrop.h"
#include "GS_View/GS_Layout.h"
#include "GS_View/GS_ViewControl.h"

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

class GS_View_PresetManager : public GS_ViewControl,
                              public GS_Layout::ResizeSetable,
                              public GS_Clipboard::Initiator,
                              public GS_DragDrop::Receiver,
                              public GS_Clipboard::Promiser,
                              public PresetFolderDragSource {
public:
    static constexpr float kRowHeight = 16;
    static constexpr float kBarWidth = 16;
    static constexpr std::int32_t kLabelTextCapacity = 63;
    static constexpr std::int32_t kFolderNameBufferSize = 64;
    enum Slot : std::int32_t { kBackground = 0, kText, kHiliteBack, kHiliteText, kScrollBorder, kScrollBar, kColourSlotCount };

    static GS_ViewControl* create(GS_ViewMan* viewMan, GS_Rect* bounds);
    GS_View_PresetManager(GS_ViewMan* viewMan, const GS_Rect& bounds);
    ~GS_View_PresetManager() override;

    void receiveMessage(GS_Object* sender, GS_Message message, std::int32_t argument, void* data) override;
    std::int32_t getProperties(GS_PropertyDescriptor* table) override;
    const char* getTypeName() override;
    void connectParameterPort(std::int32_t i, GS_parameter* record) override;
    void mouseDoubleClick(vec2* where, std::uint32_t modifiers) override;
    bool mouseDown(vec2* where, std::uint32_t modifiers) override;
    void mouseDrag(vec2* where, std::uint32_t modifiers) override;
    void mouseUp(vec2* where, std::uint32_t modifiers) override;
    void mouseWheel(std::int32_t steps, std::uint32_t modifiers) override;
    void timer() override;
    bool handleMenuCommand(vec2* where, std::int32_t menuValue, std::int32_t index, GS_MenuItem* item) override;
    bool buildEditMenu(vec2* where, bool withHeader) override;
    void draw(GS_Context* context) override;
    void setVisible(bool visible, std::uint32_t layers, bool withSiblings) override;
    GS_ViewControl* clone(bool withSiblings, GS_ViewControl* newParent, float dx, float dy) override;
    void outputControl(std::FILE* file) override;
    void setProperty(const char* name, std::int32_t index, const char* value) override;

    // The folder of the row under `point` (none outside the rows).
    virtual PresetFolder* folderAtPoint(const vec2& point);
    // The row under `point`: its level and folder, (-1, none) outside the rows.
    virtual ModulePresetList::FolderRow rowAtPoint(const vec2& point);

    // Drags of folders: the folder picked up by the last press on a name decides what the drag
    // carries and allows; the item gets the place of its row. A promise is written by the folder
    // when the drop target asks.
    ModulePresetList* getDragSourceList() const override;
    PresetFolder* getDraggedFolder() const override;
    void fillClipboardItems(GS_Clipboard::Clipboard& clipboard) override;
    std::int32_t getAllowedOperations() override;
    std::string getTitle() override;
    GS_Clipboard::DragImageInfo getDragImageInfo(const std::string& name, std::int32_t fileKind) override;
    std::vector<std::filesystem::path> getPromisedPaths(GS_Clipboard::Item& item,
                                                        const std::filesystem::path& destination) override;
    void dragEntered(GS_DragDrop::Session* session) override;
    GS_DragDrop::Info getDropInfo(GS_DragDrop::Session* session) override;
    void dragEnded(GS_DragDrop::Session* session) override;
    void dragEnded(const std::vector<std::filesystem::path>& localPaths, bool droppedOnTarget) override;
    // Drops go to the folder under the pointer, which says what it would do; nothing while a
    // background operation runs or for drags of another module's views. Near the top and bottom
    // edges the tree scrolls on its timer instead. A folder that needs a text after its drop asks
    // for it (request 1000) and runs its action with it unless the input is cancelled.
    bool performDrop(GS_DragDrop::Session* session) override;
    // The folder menu at `where` for `folder` (none: the menu without folder): refresh, create,
    // rename, reveal, remove, the expansion level, the folder's actions and folder icons. Entries
    // that write are disabled while a scan runs in any process.
    virtual bool folderMenu(vec2* where, std::uint32_t modifiers, PresetFolder* folder);
    // The text the folder menu's and the drops' text inputs edit (one for every tree).
    static char* folderNameBuffer();

    virtual void setLabelTextValue(const char* text);
    virtual const char* getLabelTextValue();
    virtual void setLabelTextSize(float size);
    virtual void setLabelTextAlignment(std::int32_t alignment);
    virtual void setLabelTextVAlignment(std::int32_t alignment);
    virtual void setLabelTextVOffset(float offset);

    // Reads the rows again and scrolls the selected folder into view.
    void rebuildRows();
    // Binds the tree to the list of `name` (the preset browser and the preset saver do).
    void setModuleName(const char* name);
    void setDoubleClickShowsRoot(bool on) { doubleClickShowsRoot = on; }

    ModulePresetList* getPresetList() const { return presetList; }
    const std::string& getModuleName() const { return moduleName; }
    bool isAnnouncePending() const { return announcePending; }
    std::int32_t getRowCount() const { return rowCount; }
    std::int32_t getScrollOffset() const { return scrollOffset; }
    void setScrollOffset(std::int32_t offset) { scrollOffset = offset; }
    std::int32_t getVisibleRows() const { return visibleRows; }
    float getScrollScale() const { return scrollScale; }
    const GS_Rect& getScrollTrackRect() const { return scrollTrackRect; }
    const GS_Rect& getScrollThumbRect() const { return scrollThumbRect; }
    float getRowIndent() const { return rowIndent; }
    float getTextDistance() const { return textDistance; }
    float getLabelTextSize() const { return labelTextSize; }
    std::int32_t getLabelTextAlignment() const { return labelTextAlignment; }
    std::int32_t getLabelTextVAlignment() const { return labelTextVAlignment; }
    float getLabelTextVOffset() const { return labelTextVOffset; }
    std::int32_t getDragType() const { return dragType; }
    // Database paths of the folder picked up for a drag, under a drop and with its menu open.
    const std::string& getDragFolderPath() const { return dragFolderPath; }
    void setDropTargetPath(const std::string& dbPath) { dropTargetPath = dbPath; }
    const std::string& getDropTargetPath() const { return dropTargetPath; }
    // 1 while a drag scrolls up, 2 down, 0 not.
    std::int32_t getAutoScroll() const { return autoScroll; }
    void setMenuFolderPath(const std::string& dbPath) { menuFolderPath = dbPath; }
    const std::string& getMenuFolderPath() const { return menuFolderPath; }

private:
    // No list, no database, or a ready database without a scan in any process.
    bool treeReady() const;
    void runFolderCommand(std::int32_t command, PresetFolder* folder, const std::string& title);
    // Message kTextInputEnded: the end of the text input of `request` (2 create, 5 rename, 1000 a drop's text).
    void completeTextInput(bool cancelled, std::intptr_t request);
    // A drop is refused while something runs in the background, without a list and for drags from
    // another module's views.
    bool dropRefused(GS_DragDrop::Session* session);
    // The list's database is missing or answers (states 2, 3 and 6).
    bool databaseUsable() const;
    // Takes the list of `moduleName` and notes whether its folders are still to be announced;
    // the tree joins the ticks again.
    void bindList();
    // Whether the timer has something to do: a drag under way (with its scrolling), the
    // announcement, an outdated folder list, a failed refresh to report, or a recount it can
    // run now.
    bool hasTimerWork();
    // The list's selected folder when it is in the tree and, for a file folder, its directory
    // is there.
    PresetFolder* selectedFolder() const;
    PresetFolder* folderOfPath(const std::string& dbPath) const;
    void drawRows(GS_Context* context, float rowsWidth);
    bool clickOnName(const vec2& point, std::uint32_t modifiers, PresetFolder* folder);
    bool useColour(GS_Context* context, std::int32_t slot);

    // What every tick reads, side by side.
    ModulePresetList* presetList = nullptr;
    std::chrono::steady_clock::time_point dragStartTime{};
    std::int32_t autoScroll = 0;
    bool announcePending = false;
    bool mouseDragging = false;
    char labelText[kLabelTextCapacity] = {};
    std::int32_t labelTextAlignment = 0;
    std::int32_t labelTextVAlignment = 1;
    float labelTextSize = 11;
    float labelTextVOffset = -2;
    std::int32_t rowCount = 0;
    std::int32_t scrollOffset = 0;
    std::int32_t visibleRows = 0;
    std::int32_t scrollDragState = 0;
    vec2 scrollDragStart{};
    GS_Rect scrollTrackRect{};
    GS_Rect scrollThumbRect{};
    float scrollScale = 0;
    std::string moduleName;
    bool doubleClickShowsRoot = false;
    std::string pendingFolderPath;
    std::string dropTargetPath;
    std::string dragFolderPath;
    std::string menuFolderPath;
    float rowIndent = 16;
    float textDistance = 12;
    std::vector<std::string> promisedPaths;
    std::int32_t dragType = 0;
    std::string pendingAction;
    // The rows of the last paint or hit test; kept only so that their room is reused.
    std::vector<ModulePresetList::FolderRow> rows;
};
