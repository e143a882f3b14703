#pragma once
// GS_ViewMan: the object behind one open editor. It owns the editor's object host, the
// colours and graphics of the skin, the control tree and the dirty rectangles, and hands out
// the unique numbers of the editor's objects.
//
// Its parts live in topic files: construction, the registries (controls, colours, graphics,
// value formatters, control types through the process's controls registrar), the top-level
// list, pages, GUI scale, the timer and display chains and the messages it hears
// (GS_ViewMan.cpp); start and the known scripts (GS_ViewManStart.cpp); the GUI Script's
// reader, writer and loading; mouse, keys, menus, commands, selection, undo, drags, message
// boxes and the tick (GS_ViewMan<Topic>.cpp). Operations that only a platform view manager
// can carry out (the system's alerts, pasteboard and drag sessions) have plain bodies here
// that answer as an editor without that platform must: nothing shown, nothing taken.
//
// THREADS: the editor's thread (the host's main thread) only, except redrawAll, which other
// threads may call: it then only raises a flag the next tick serves. The process-wide count
// of live view managers and the constructing/destructing flags are plain values: a second
// thread constructing an editor at the same time is reported by an "ALERT:" line.

#include "GS_View/GS_ControlObserver.h"
#include "GS_View/GS_DragDrop.h"
#include "GS_View/GS_EditorDialogs.h"
#include "GS_View/GS_Geometry.h"
#include "GS_View/GS_ImageLoader.h"
#include "GS_View/GS_MenuItemId.h"
#include "GS_View/GS_PreferencesView.h"
#include "GlimmersetFrame/GS_TimerClient.h"
#include "GlimmersetFrame/GS_AudioManager.h"
#include "GlimmersetFrame/GS_LogOnce.h"
#include "GlimmersetFrame/GS_Object.h"

#include <atomic>
#include <chrono>
#include <deque>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <type_traits>
#include <vector>

class GS_View_Interface;
class GS_EditorPresetList;
class GS_Colour;
class GS_Graphic;
class GS_Context;
class GS_ViewControl;
class GS_UndoObject;
class triangle;
class GS_ValueToStringObject;
class GS_View_ControlsRegistrar;
struct GS_ControlTypeRecord;
struct GS_parameter;
struct GS_parameterModuleInfo;
struct GS_ValueMenu;
namespace GS_Menu {
class Menu;
}
struct GS_ScriptRecord;
struct GS_ScriptReader;

// One of the two hover-information records: record 0 the parameter under the mouse, record 1
// the GUI editor's bounds hint.
struct GS_displayInfo {
    const void* object = nullptr;  // a GUI object or a module record
    bool state = false;
    char name[32] = {};
    char text[32] = {};
};

// The control under the mouse: the last converted mouse-move point, and whether the control
// answered its mouseEnter with true (only then does it hear mouseOver and mouseExit).
struct GS_MoverOverInfo {
    GS_ViewControl* control = nullptr;
    vec2 position{-1, -1};
    bool inside = false;
};

class GS_PreferencesView;

// One entry of the open menu's table: the low 8 bits of `flags` hold the number of the menu it
// belongs to; a submenu entry's `id` is the number of the submenu it opens.
// The menu value of every control's edit menu; parameter context menus use 0.
constexpr std::int32_t kEditMenuValue = 0x7FFFFFFF;

// The bits of an event's modifier word.
namespace GS_Modifiers {
constexpr std::uint32_t kShift = 1;
constexpr std::uint32_t kControl = 2;
constexpr std::uint32_t kOption = 4;
constexpr std::uint32_t kCommand = 8;
}  // namespace GS_Modifiers

// Character codes of the keys the editor handles itself (keyPressed's `character`).
namespace GS_Keys {
constexpr std::int32_t kEnter = 3;
constexpr std::int32_t kBackspace = 8;
constexpr std::int32_t kTab = 9;
constexpr std::int32_t kReturn = 13;
constexpr std::int32_t kEscape = 27;
constexpr std::int32_t kLeft = 28;
constexpr std::int32_t kRight = 29;
constexpr std::int32_t kUp = 30;
constexpr std::int32_t kDown = 31;
}  // namespace GS_Keys

// An entry of the menu table. The top entry (index 0) keeps the menu value in `id`, and an
// entry that opens a submenu keeps the submenu's number there.
struct GS_MenuItem {
    const char* title = nullptr;
    std::uint32_t flags = 0;
    GS_MenuItemId id;
    void* userData = nullptr;
    GS_Graphic* icon = nullptr;
};

// One record per product (module name) in the process, shared by that product's editors: how
// many editors use it and the product's editor preference store. Records live from the first
// lookup of a product until the last view manager of the process is deleted.
struct GS_ViewInstanceRecord {
    char name[32] = {};
    std::int32_t useCount = 0;
    GS_ViewInstanceRecord* next = nullptr;
    GS_PreferencesView* preferencesView = nullptr;  // the store; none until the store exists
};

// One known GUI Script: the name shown to the user (the skin's option text), its theme (0: a
// plain alternative script, 1, 2, ... the themes in the order found) and whether it brings an
// editor setup.
struct AlternativeScript {
    std::filesystem::path path;
    std::string name;
    std::int32_t themeIndex = 0;
    bool hasEditorSetup = false;
};

class GS_LayoutClient {
public:
    virtual ~GS_LayoutClient() = default;
    virtual void updateLayout() = 0;
};

class GS_ViewMan : public GS_Object, public GS_View_IPreferenceListener, public GS_IPreferencesStorage {
public:
    using HostCallback = std::intptr_t (*)(void* hostData, std::int32_t opcode, void* data);

    static constexpr std::uint32_t kViewManBit = 0x200;
    static constexpr std::int32_t kDirtyRectCount = 8;
    static constexpr std::int32_t kTopLevelCapacity = 128;
    static constexpr std::int32_t kPathKinds = 10;

    // Builds the frame, takes the process's controls registrar, has the editor interface
    // build its parameter connections, counts this editor in "PCore"/"UI_op" and logs whether
    // the interface reaches an engine.
    GS_ViewMan(GS_View_Interface* editorInterface, HostCallback hostCallback, void* hostData);
    ~GS_ViewMan() override;

    const char* getName() const override;

    // Tears the editor's object world down; the bridge calls it before deleting the view
    // manager. Afterwards the view manager no longer draws or ticks. The last view manager of
    // the process also deletes the controls registrar.
    virtual void beforeDelete();

    // --- instance records ------------------------------------------------------------------
    // The record of this editor's product (the plug-in description's module name), made on
    // first use and appended to the process's list.
    virtual GS_ViewInstanceRecord* getInstanceRecord();
    virtual std::int32_t getInstanceRecordUseCount();
    // The product's editor preference store; none until the store exists.
    virtual GS_PreferencesView* getPreferencesView();
    // This editor uses its product's record: the use count rises by one. An editor holds at
    // most one use at a time, so detaching and closing give back only what was taken and a
    // re-attached editor takes it again (the platform view calls this when its view enters a
    // window again).
    void acquireInstanceRecord();
    // Gives this editor's use back. At 0 the product's preferences are written; otherwise
    // "Records Still existing: %d" is logged. Without a record of the product: "NO RECORD".
    void releaseInstanceRecord();
    // The view left its window: the controls hear message kEditorCloses, the record is released and
    // the editor interface hears of it.
    void storePreferencesOnDetach();
    // The number of instance records in the process.
    static std::int32_t getInstanceRecordCount();

    // Reads the product's MIDI assignment file into its preference store.
    virtual void loadMidiAssignFile();

    // --- control types and formatters (shared through the controls registrar) ------------
    virtual GS_ControlTypeRecord* getControlTypeList();
    // The instance size of the first registered type with `factory`, 0 when none.
    virtual std::int32_t getControlTypeTag(GS_ViewControl* (*factory)(GS_ViewMan*, GS_Rect*));
    // Makes the editor's default colours, registers the control types (once per process) and
    // the standard value formatters.
    virtual void registerControlTypes();
    virtual void registerValueToStringObject(GS_ValueToStringObject* formatter);
    virtual GS_ValueToStringObject* findValueToStringObject(const char* name);
    // A new control of type `typeName` at `bounds` (or at (0, 0) in the type's default size);
    // not added to any tree. Null with a warning for an unknown type.
    virtual GS_ViewControl* createControl(const char* typeName, const GS_Rect* bounds);
    // A simple page for module `moduleIndex` without any script: one control per shown
    // parameter of the module (a knob for float and XY kinds, an on-off button for 0..1
    // integers, a display for other integers), in rows inside `container`; each control after
    // the first of its type is a copy of the one made before it. Logs "ParamID %d" per
    // parameter and "Parameter %s" per parameter of the module that is not hidden.
    virtual void createParameterControls(GS_ViewControl* container, std::int32_t moduleIndex);

    // --- MIDI learn ------------------------------------------------------------------------
    virtual void clearMidiLearnList();
    virtual void cancelMidiLearn();
    virtual void startMidiLearn(std::int32_t parameterIndex);
    virtual void addMidiLearn(std::int32_t parameterIndex);
    virtual void midiUnlearn(std::int32_t parameterIndex);
    virtual void clearAllMidiAssigns();
    virtual void setMidiLearnParameter(std::int32_t parameterIndex);
    virtual bool isMidiLearnParameter(std::int32_t parameterIndex);
    std::int32_t getMidiLearnCount() const { return midiLearnCount; }
    std::int32_t getMidiLearnEntry(std::int32_t i) const { return midiLearnList[i]; }

    // --- tick side (the tick itself comes with the drawing) --------------------------------
    virtual void scheduleParameterRefresh();
    virtual bool isParameterRefreshScheduled();
    // Rebuilds the timer chain from the root control now: the controls whose timer only reads
    // engine values come last, behind the first of them (getValuePollers).
    virtual void updateTimerChain();
    // Has the next tick rebuild the timer chain.
    virtual void scheduleTimerChainUpdate();
    virtual void updateDisplayChain();
    // The next tick reads the engine's values again whether or not the engine counted a
    // change: a control that now shows, or shows another parameter, reads its value there.
    void pollValuesAtNextTick() { valuePollRequested = true; }
    virtual void setDisplayInfoState(std::int32_t index, bool state);
    virtual void scheduleModulatorActivityUpdate(bool full);
    // The whole view is redrawn at the next tick. [any thread: off the editor's thread only
    // a flag is raised]
    virtual void redrawAll();

    // --- the tick and drawing ----------------------------------------------------------------
    // One tick of the editor's timer: host changes handed off by other threads, the parameter
    // refresh, engine messages, the complex-update parameter, the modulator activity asked for
    // since the last tick (once after construction), the timer chain, timer clients
    // and controls' timers, then the dirty region is drawn. Lines that would repeat on every
    // tick (disconnected interface, no drawing while a script loads) are logged once, then
    // "repeated N times" when the condition ends.
    virtual void timerTick();
    virtual void handlePresetNameChanged();
    // Adds `rect` (null: the root control's bounds), clipped to the root control, to the dirty
    // region of at most eight rectangles, merging it with the stored ones where that is cheap.
    virtual void invalidateRect(const GS_Rect* rect);
    // Null: draws the dirty rectangles and empties them; a rectangle: draws it at once. Each
    // region is grown to whole device pixels with a margin of one; the text-input rectangle
    // is drawn around, never over.
    virtual void drawRect(const GS_Rect* rect);
    // Whether a top-level control over `rect` covers it opaquely; nothing is drawn.
    virtual bool drawTopLevelControls(const GS_Rect* rect);
    virtual void setUpdateRect(const GS_Rect* rect);
    // Where a native text field or dialog lies over the view (null: none).
    virtual void setTextInputRect(const GS_Rect* rect);

    // --- pages, files, geometry -------------------------------------------------------------
    virtual void selectPage(const char* pageName);
    virtual std::FILE* openFile(std::int32_t kind, bool forWriting);
    virtual void setPath(std::int32_t kind, const std::filesystem::path& path);
    virtual void clearPath(std::int32_t kind);
    virtual void createFolderPath(const std::filesystem::path& base, const char* folderName, std::int32_t kind);
    virtual std::optional<std::filesystem::path> getPath(std::int32_t kind);
    virtual void setGUIScale(float scale);
    virtual float getGUIScale();
    virtual float getInverseGUIScale();
    virtual void setViewOrigin(float x, float y);
    virtual void notifyGraphicsRoot(float value);
    // Stores the gamma option `index` (0 "brighter" to 4 "darker"; others count as 2) as the
    // preference "AllViews"/"Graphics Gamma" and has every picture made again.
    virtual void setGraphicsGamma(std::int32_t index);
    // The stored gamma option's index; a missing or unknown value gives 2 with an "ALERT!" line.
    virtual std::int32_t getGraphicsGamma();

    // --- the editor preference store (GS_PreferencesView of this product) -----------------
    // Every operation works on the store of this editor's instance record; without a store
    // (more than 32 products in the process) it finds nothing and changes nothing.
    // Reads the product's preferences file into the store (the file's preferences as
    // setPreference with store false; the author line through setAuthor).
    virtual void loadPreferences();
    // The value text stored under group/key/moduleId, or null.
    const char* getPreference(const char* group, const char* key, std::int32_t moduleId) override;
    // Stores `value` (scope 0, 1, 3: kept in the file; others in memory only) and tells the
    // entry's listeners; with `store` the file is written at once.
    void setPreference(const char* group, const char* key, const char* value, std::int32_t moduleId,
                       std::int32_t scope, bool store) override;
    // The same without telling the listeners.
    virtual void setPreferenceSilently(const char* group, const char* key, const char* value, std::int32_t moduleId,
                                       std::int32_t scope, bool store);
    // The stored value read as an integer; a missing one is stored as `defaultValue` (and the
    // file written) and answered. Note the order: default, then scope.
    virtual std::int32_t getPreferenceInt(const char* group, const char* key, std::int32_t moduleId,
                                          std::int32_t defaultValue, std::int32_t scope);
    // The same for a float (stored with two decimals). Note the order: scope, then default.
    virtual float getPreferenceFloat(const char* group, const char* key, std::int32_t moduleId, std::int32_t scope,
                                     float defaultValue);
    // A floating default in the scope's place is the other argument order: refused.
    template <typename T>
        requires std::is_floating_point_v<T>
    float getPreferenceFloat(const char*, const char*, std::int32_t, T, std::int32_t) = delete;
    // The stored text; a missing one is stored as `defaultText` (and the file written) and
    // `defaultText` itself is answered.
    virtual const char* getPreferenceOrDefault(const char* group, const char* key, std::int32_t moduleId,
                                               const char* defaultText, std::int32_t scope);
    // Gives the stored preference a copy of the record's option names; an unknown one logs
    // "GS_ViewMan::setPreferenceGUIInfo -> no such prederence found: %s %s %d".
    virtual void setPreferenceGUIInfo(const char* group, const char* key, std::int32_t moduleId,
                                      const PreferenceRecord* record);
    // `listener` hears of changes of group/key/moduleId (once, however often it registers)
    // until it unregisters; it is not owned and must unregister before it goes away.
    virtual void registerListenerToPreference(const char* group, const char* key, std::int32_t moduleId,
                                              GS_View_IPreferenceListener* listener);
    virtual void unregisterListenerToPreference(const char* group, const char* key, std::int32_t moduleId,
                                                GS_View_IPreferenceListener* listener);
    // The file's author line: the process-wide author name.
    void setAuthor(const char* name) override;

    // --- menus: one flat table of entries, one open menu at a time ---------------------------
    // Starts a new menu for `control` (may be null) at `position`; `menuValue` comes back with
    // the chosen entry so that the control can tell its menus apart (0x7FFFFFFF: edit menu).
    // A menu still open is ended first.
    virtual void beginMenu(GS_ViewControl* control, vec2* position, std::int32_t menuValue);
    virtual bool isMenuOpen();
    // Shows the menu built since beginMenu; the platform view manager shows it, dispatches the
    // chosen entry to the control and ends the menu. 0 here.
    virtual std::int32_t runMenu(std::int32_t positionIndex, std::int32_t extra);
    // Appends an entry to menu number `menu` (0 the top menu, at most 255) of the open menu:
    // its index, 0 when the entry was dropped (a repeated or leading separator, a menu number
    // outside 0..255). With flag 0x100000 the title is copied (at most 63 bytes, cut on a
    // UTF-8 character boundary). Past 8191 entries the last entry is overwritten.
    virtual std::int32_t addMenuItem(std::int32_t menu, GS_MenuItemId id, const char* title, GS_Graphic* icon,
                                     std::uint32_t flags, void* userData);
    // Appends an entry that opens a new submenu to menu `menu`: the new submenu's number
    // (at most 255; past it items meant for new submenus share submenu 255).
    virtual std::int32_t addSubMenu(std::int32_t menu, const char* title, GS_Graphic* icon, bool copyTitle);
    // Logs that sorting is not offered; the order stays the order of adding.
    virtual void sortMenus();
    // Flattens `model` into the table (actions numbered 0x20, 0x10020, ...), keeps its items
    // (leaving `model` empty) until the menu ends, then runs the menu.
    virtual void addMenuModel(GS_Menu::Menu& model, std::int32_t extra);
    virtual void openMenuModel(vec2* position, std::int32_t extra, GS_Menu::Menu& model);
    // Hands the chosen entry (index 0 and entry 0: nothing chosen) to the held model, then to
    // the control (or to every selected control for an entry with 0x200000 on the inspected
    // control). True when handled; always true with a model and no control.
    virtual bool dispatchMenuCommand(GS_ViewControl* control, vec2* position, std::int32_t menuValue,
                                     std::int32_t index, GS_MenuItem* item);
    // Frees the copied titles, closes the menu and drops the held model. The table keeps its
    // entries.
    virtual void endMenu();
    // The menu of graphic categories: 9 categories, "no path" for an index outside 0..8.
    virtual std::int32_t getNumGraphicCategories();
    virtual std::int32_t indexOfGraphicCategory(const char* name);
    virtual const char* getGraphicCategoryName(std::int32_t index);
    // Submenus menu + 1 .. menu + 8 for categories 1..8, then one entry with `id` per editable
    // graphic in the submenu of its category (category 0 and unknown ones into `menu`).
    virtual void addGraphicsMenu(std::int32_t menu, GS_MenuItemId id);
    // The platform view manager registers the pictures of a theme's folder; nothing here.
    virtual void setImagePath(const std::filesystem::path& path, std::int32_t themeIndex);
    static constexpr std::int32_t kMaxMenuItems = 8192;
    static constexpr std::int32_t kMaxSubMenus = 255;
    const GS_MenuItem& getMenuItem(std::int32_t index) const { return menuItems[index]; }
    std::int32_t getMenuItemCount() const { return menuItemCount; }
    std::int32_t getSubMenuCount() const { return subMenuCount; }
    GS_ViewControl* getMenuControl() const { return menuControl; }
    vec2* getMenuPosition() { return &menuPosition; }
    std::int32_t getMenuValue() const { return menuItems[0].id.value; }
    // Runs the command `code` (four characters, 'undo', '_lnk', ...); `argument` is the text
    // of the commands that take one (a web address, a module name), null otherwise. Unknown
    // codes, and commands whose selection, prototype, preset list or box is missing, do nothing.
    virtual void executeCommand(std::uint32_t code, const char* argument);
    // Adds one entry per named command to menu `menu`, all with `id`; an entry's user data is
    // its GS_Commands::NamedCommand row.
    virtual void addCommandMenuItems(std::int32_t menu, GS_MenuItemId id);
    // The maker's web site (a build setting): the home page the web command opens without an
    // address, and the host of the model-code submission page.
    static const char* makerWebSite();
    // The modifier word (GS_Modifiers) of the last mouse or key event; the event routing
    // stores it.
    std::uint32_t getModifiers() const { return modifiers; }
    void setModifiers(std::uint32_t word) { modifiers = word; }

    // The drawing context of the platform view manager; none here.
    virtual GS_Context* getContext();

    // The next unique number of an editor object (0, 1, 2, ...).
    virtual std::int32_t nextUniqueId();

    // Registers `control` with the object host; without a parent it becomes the root control
    // or the root control's last sibling. It joins the chains its type mask asks for.
    virtual void addControl(GS_ViewControl* control, GS_ViewControl* parent);
    // Registers `colour` with the object host and appends it to the colour chain, which owns it.
    virtual void addColour(GS_Colour* colour);
    // With a name: the colour (or stop) of exactly that name; without one: the first colour.
    virtual GS_Colour* findColour(const char* name);
    // The value menu `menuName` of the product this editor shows (its description's
    // definition name), else the one of that name for every product, else null.
    virtual const GS_ValueMenu* findValueMenu(const char* menuName);

    // Registers `graphic` with the object host and appends it to the graphics chain, which
    // owns it.
    virtual void addGraphic(GS_Graphic* graphic);
    // The graphic of the current theme, else of theme 0; a graphic of the current theme hides
    // one of the same name in theme 0.
    virtual GS_Graphic* findGraphic(const char* name);
    virtual GS_Graphic* findGraphicInTheme(const char* name, std::int32_t themeIndex);
    virtual GS_Graphic* getGraphicsRoot();
    // The graphic the editor's "Copy Graphic" copied last (none at first), which the edit
    // menus offer to paste into a graphic slot. Graphics live as long as the view manager.
    GS_Graphic* getCopiedGraphic() const { return copiedGraphic; }
    void setCopiedGraphic(GS_Graphic* graphic) { copiedGraphic = graphic; }
    void setCurrentTheme(std::int32_t themeIndex) { currentTheme = themeIndex; }
    // Keeps `control` in the list of controls drawn above the others, by rising z-layer.
    virtual void setTopLevelControl(GS_ViewControl* control, bool insert, bool flag);
    virtual bool removeTopLevelControl(GS_ViewControl* control);
    virtual std::int32_t indexOfTopLevelControl(GS_ViewControl* control);
    virtual void suspendTopLevelControls(bool suspend);

    // --- display, focus, selection, editor flags --------------------------------------------
    virtual GS_displayInfo* getDisplayInfo(std::int32_t index);
    virtual GS_ViewControl* getActiveControl();
    // Gives the focus to `control` (null: to none). Closes a run of arrow or wheel steps, redraws
    // the control that showed the value-entry highlight when another takes the focus, and has
    // the new one show its value (keyboard control on, outside edit mode) and its bounds hint.
    // Without a root control the focus stays with none.
    virtual void setActiveControl(GS_ViewControl* control);
    // Entry (position - i + 10) mod 10 of the ring of recently touched parameters, where the
    // position is the slot written next: 1 gives the latest, 0 none before ten entries, then
    // the oldest.
    virtual GS_parameter* getRecentParameter(std::int32_t i);
    virtual GS_ViewControl* getSelection();
    virtual void setSelection(GS_ViewControl* control);
    // Selects or deselects `control` and rebuilds the selection from the setup root; null clears
    // every selection bit. A control of an imported script is refused ("Can't select immutable
    // control"); a locked control and the setup root are left alone.
    virtual void selectControl(GS_ViewControl* control, bool select);
    // Switches the GUI editor on or off for the loaded content (the setup root's first child),
    // then rebuilds the timer chain and redraws the setup root. Nothing without a setup root.
    virtual void showEditor(bool show);
    // Arrow-key navigation: the control nearest to `current`'s centre (ties keep the earlier)
    // among the visible controls from `first` on (with their children) that take typed values
    // and whose centre lies in `rect` (edges included) or in `shape`; `best` is the best so far.
    // An invisible control is skipped with its children; in the shape search it also ends the
    // walk of its sibling chain.
    GS_ViewControl* findNearestControlInRect(GS_ViewControl* first, const GS_Rect& rect, GS_ViewControl* best,
                                             GS_ViewControl* current);
    GS_ViewControl* findNearestControlInShape(GS_ViewControl* first, const triangle& shape, GS_ViewControl* best,
                                              GS_ViewControl* current);
    // Whether the selection holds two or more controls.
    virtual bool hasMultipleSelection();
    // Edit mode with fewer than two controls selected: changes to one control's bounds and
    // slots then reach the controls that copy it.
    virtual bool isSelectionEditable();
    virtual GS_ViewControl* getRootControl();
    virtual GS_ViewControl* getEditRootControl();
    // The GUI editor's flags: resize handles (1), first click selects (2), clone keeps
    // connections (3), editor mode available (4), editor shown; and the clone mode value.
    virtual bool isEditorFlag1();
    virtual bool isEditorFlag2();
    virtual void setEditMode(bool on);
    virtual void setEditorFlag1(bool on);
    virtual void setEditorFlag2(bool on);
    virtual bool isEditorFlag3();
    virtual std::int32_t getEditorValue();
    virtual void setEditorValue(std::int32_t value);
    virtual bool isEditorFlag4();
    virtual bool isEditorVisible();
    // The tool bar's construction-history and live-scale switches (off at first); construction
    // history answers false while a selection exists.
    bool isConstructionHistory() const { return constructionHistory && firstSelected == nullptr; }
    void setConstructionHistory(bool on) { constructionHistory = on; }
    bool isLiveScale() const { return liveScale; }
    void setLiveScale(bool on) { liveScale = on; }
    // Keyboard control: the preference "AllViews"/"KeyControl" holds exactly "YES". Only then
    // do controls take typed values and show their focus frame.
    virtual bool isKeyControlEnabled();
    virtual void setKeyControlEnabled(bool on);
    // The setup root's grid correction of a dragged point (see GS_EditGrid); false without a
    // setup root that keeps a grid.
    virtual bool forwardToEditRoot(const vec2& point, vec2* correction);
    // `control`'s wheel gesture ends on the twentieth tick from now unless renewed.
    virtual void scheduleGestureEnd(GS_ViewControl* control);
    GS_ViewControl* getWheelGestureControl() const { return wheelGestureControl; }
    std::int32_t getGestureCountdown() const { return gestureCountdown; }

    // --- undo history ------------------------------------------------------------------------
    // Takes `record` at the start of a change: it opens the change, or joins the one already
    // open as its last child; then it and its children remember the state before.
    virtual void addUndoObject(GS_UndoObject* record);
    // Closes the open change: every record of it captures the state after; a change that
    // altered something joins the history (dropping what was undone after the newest done
    // step, keeping the ten newest), one that altered nothing is logged and deleted.
    virtual void checkUndoObjects();
    // Deletes the open change and the whole history.
    virtual void flushUndoHistory();
    // Takes back the newest done step (redo: makes the oldest undone step again), with edit
    // mode off while a step of several records runs; draws at once what that made dirty.
    virtual void undo();
    virtual void redo();
    // "UndoButton" and "RedoButton" show "UndoHighlight" and "RedoHighlight" as graphic 0
    // while there is a step to undo or redo, and no graphic otherwise.
    virtual void updateUndoButtons();
    GS_UndoObject* getOpenUndoObject() const { return openUndo; }
    // The oldest step of the history; the steps follow through their sibling links.
    GS_UndoObject* getUndoHistory() const { return undoHistory; }
    // Runs of wheel steps or arrow-key moves collect in one open change while these are set;
    // checkUndoObjects clears both.
    void setWheelUndoGroup(bool on) { wheelUndoGroup = on; }
    bool isWheelUndoGroup() const { return wheelUndoGroup; }
    void setArrowUndoGroup(bool on) { arrowUndoGroup = on; }
    bool isArrowUndoGroup() const { return arrowUndoGroup; }
    // The records of the open change and of the history let go of a control being deleted.
    void forgetControlInUndoRecords(GS_ViewControl* control);

    // A control is being deleted: every pointer the view manager keeps to it is cleared and
    // the chains it was in are rebuilt before their next use.
    void forgetControl(GS_ViewControl* control);
    // Those who keep pointers to this view manager's controls; each destroyed control is
    // handed to them from its destructor.
    GS_ControlObserverList& controlObservers() { return destroyedControlObservers; }

    // The plug-in description: its maker and module names name the editor's files.
    virtual void setProcessDescription(const GS_ProcessDescription& description);
    const GS_ProcessDescription& getProcessDescription() const { return processDescription; }
    // The author name shared by every editor of the process (at most 126 characters).
    virtual const char* getAuthorName();
    virtual void setAuthorName(const char* name);

    // A native text field or dialog covers the view; the mouse handlers then do nothing.
    virtual void setNativeOverlayActive(bool active);
    virtual bool isNativeOverlayActive();
    bool isEditMode() const { return editMode; }

    GS_ObjectHost* getObjectHost() const { return objectHost.get(); }
    GS_View_Interface* getEditorInterface() const { return editorInterface; }
    GS_View_ControlsRegistrar* getRegistrar() const { return registrar; }
    bool isDeleting() const { return deleting; }
    std::int32_t getPendingScriptPosition() const { return pendingScriptPosition; }
    const GS_Rect& getDirtyRect(std::int32_t i) const { return dirtyRects[i]; }
    GS_ViewControl* getTimerChain() const { return timerChainHead; }
    // The first control of the timer chain whose timer only reads engine values; null when
    // none. A tick that finds the engine's change count as it was calls the chain up to it.
    GS_ViewControl* getValuePollers() const { return valuePollers; }
    GS_ViewControl* getDisplayChain() const { return displayChainHead; }
    const char* getCurrentPage() const { return currentPage; }
    std::uint32_t getUIOptionWord() const { return uiOptionWord; }
    std::int32_t getComplexRefreshParameter() const { return complexRefreshParameter; }
    bool isTimerChainUpdateScheduled() const { return timerChainUpdateScheduled; }
    bool isRedrawRequested() const { return redrawRequested.load(std::memory_order_relaxed); }
    std::int32_t getTopLevelSuspension() const { return topLevelSuspension; }
    vec2 getViewOrigin() const { return viewOrigin; }
    void setActiveControlPointer(GS_ViewControl* control) { activeControl = control; }
    void recordRecentParameter(GS_parameter* record);

    // The number of live view managers in the process.
    static std::int32_t getNumInstances();

    // How often the window's colour space has changed: pictures made under an older count
    // were made in another colour space.
    std::uint32_t getColourSpaceGeneration() const { return colourSpaceGeneration; }
    void countColourSpaceSwitch()
    {
        ++colourSpaceGeneration;
        ++colourSpaceSwitches;
    }
    // The pictures are to be made again (the image loader's load request) and the whole view
    // redrawn once they are.
    void requestImageReload() { imageLoadRequested = redrawAfterImageLoad = true; }
    bool isImageLoadRequested() const { return imageLoadRequested; }
    bool isRedrawAfterImageLoad() const { return redrawAfterImageLoad; }
    // The image loader: started by the tick once a load is requested and the preset database
    // has reported ready; stopped first thing by beforeDelete. The module's preset list reports
    // the database ready (each time it is).
    void setPresetDatabaseReady();
    // The editor's start: the only editor of the process takes the initial load request (true
    // here, false for the platform view manager, whose colour-space switches ask instead).
    void applyInitialImageLoadRequest();
    // The loader's pauses (tests make them instant); the default waits on its stop token.
    void setImageLoaderSleeper(GS_ImageLoader::Sleeper sleeper);
    bool isImageLoaderRunning() const;
    // Whether the editor shows what it will show until something changes: nothing waits to be
    // drawn (no dirty region, no redraw asked for from another thread, no parameter refresh,
    // script load or scale step to come), no picture waits to be loaded or decoded, and every
    // preset list has taken in its database's answers. A host or test that compares what the
    // editor shows with a picture of it looks once this holds rather than after a time.
    // [editor thread]
    bool isSettled() const;
    std::int32_t getColourSpaceSwitches() const { return colourSpaceSwitches; }

    // Timer clients are called on every tick of the editor's timer, in registration order.
    // Adding a client that is already there does nothing. Removing one while the clients are
    // being called takes effect when that round ends, so a client may remove itself or another.
    void addTimerClient(GS_TimerClient* client);
    void removeTimerClient(GS_TimerClient* client);
    // One round of calls; a client that answers false leaves the list.
    void tickTimerClients();
    // Takes a client out of the rounds until wakeParkedTimerClients: one that has nothing to
    // do until another thread hands it work. Adding or removing it ends the parking. From
    // inside a round it leaves when the round ends. [editor thread]
    void parkTimerClient(GS_TimerClient* client);
    // Brings every parked client back from the next round on. [any thread]
    void wakeParkedTimerClients() { parkedClientsWake.store(true, std::memory_order_release); }
    // Takes a control out of the timer chain until wakeParkedTimerControls: one whose timer has
    // nothing to do until work is handed to it on the editor's thread. A control that is
    // deleted leaves the parking. [editor thread]
    void parkTimerControl(GS_ViewControl* control);
    // Brings every parked control back into the timer chain. Called while a tick runs its
    // timer clients, the chain the same tick runs holds them. [editor thread]
    void wakeParkedTimerControls();
    void forgetParkedTimerControl(GS_ViewControl* control) { std::erase(parkedTimerControls, control); }
    // Layout clients lay themselves out again on every layout pass, in registration order; a
    // client added twice is called twice. Removing one during a pass takes it out at once.
    void addLayoutClient(GS_LayoutClient* client);
    void removeLayoutClient(GS_LayoutClient* client);
    // The pass the host view runs before it paints: the layout-pass flag is set while each
    // client is called. A pass started from inside a pass does nothing.
    void runLayoutPass();
    bool isLayoutPass() const { return layoutPass; }

    // --- messages, preferences and set-up ------------------------------------------------------
    // Numbered object messages: GS_Message::kPresetChanged schedules a parameter refresh,
    // GS_Message::kEditorKey runs a key command named by the text in `data` ("^" Shift and "@"
    // Command prefixes); others as for any object.
    void receiveMessage(GS_Object* sender, GS_Message message, std::int32_t argument, void* data) override;
    // A text message of the engine addressed to "ViewMan" (audio preferences, clipboard
    // requests, warnings to show).
    virtual void receiveCom(const char* subject, const char* text);
    // Stores the defaults of every editor preference not stored yet and follows the ones the
    // view manager reacts to.
    virtual void setupPreferences();

    // Builds the editor: preferences, control types, GUI scale and the GUI Script. On return
    // the rectangle's width and height hold the scaled content size.
    virtual void initialize(GS_Rect* viewRect);
    // The work of one set-up (initialize), in controls shown or hidden, beside the GUI Script
    // reader's own budget: a set-up that uses it up stops showing and hiding controls, with
    // one log line, so that no skin the reader accepts can hold the host's thread for long.
    static constexpr std::int64_t kSetupWorkBudget = std::int64_t{1} << 22;
    // Counts `amount` of set-up work: false once this set-up's budget is spent; always true
    // outside a set-up.
    bool chargeSetupWork(std::int64_t amount);

    // Mouse events from the platform view, points in view pixels from the top-left corner.
    // Presses, double clicks, drags, releases and wheel turns convert `point` in place into
    // control coordinates.
    virtual bool wantsDoubleClick(const vec2& point, std::uint32_t modifiers);
    virtual void handleDoubleClick(vec2& point, std::uint32_t modifiers);
    // True when a control took the press; its drags and release then go to it.
    virtual bool handleMouseDown(vec2& point, std::uint32_t modifiers);
    virtual void handleMouseDrag(vec2& point);
    virtual void handleMouseUp(vec2& point);
    virtual void handleMouseWheel(vec2& point, std::uint32_t modifiers, float delta);
    virtual void handleMouseMove(const vec2& point);
    // The converted point of the last press, drag, release or wheel turn.
    virtual vec2 getMousePosition();
    // The pointer now, in control coordinates, for controls that follow it while drawing (a
    // drag re-applied at paint time). The base knows only the routed events: the last one's
    // point; a view manager with a host view answers that view's latest pointer position.
    virtual vec2 mouseLocationInView();
    // A point in view pixels converted as the mouse routing converts event points.
    vec2 viewPointToControl(const vec2& viewPoint) const;
    // Whether a control took the last press (its drags and release go to it), the hover
    // record, and the GUI editor's selection stroke that follows a selecting press.
    bool isMouseTracking() const { return mouseTracking; }
    const GS_MoverOverInfo& getHoverInfo() const { return hoverInfo; }
    bool isDragSelectPending() const { return dragSelectPending; }

    // Keys: the key's first character (8 delete, 9 tab, 13 return, 27 escape, 28-31 left,
    // right, up, down) and the modifier word, which is stored as the last event's. True when
    // the key was used; an unused key goes on to the host. Command-'u' and Command-'r' undo
    // and redo. With the product's editor mode available the GUI editor's key table decides;
    // otherwise the active control takes the key first, the arrow keys then move the focus to
    // the nearest control that takes typed values in that direction (a run of moves keeps to
    // the row or column it started in), and other keys go to the designated control. A key
    // is refused while another event is handled, while a press is tracked, while a native
    // field or dialog lies over the view, and while the editor is being torn down.
    virtual bool handleKeyEvent(std::int32_t key, std::uint32_t modifiers);
    // A key while a native text field or dialog has the input: Return and Escape end a text
    // field (states 1 and 2), Escape the save-preset dialog (state 4).
    virtual bool handleTextInputKey(std::int32_t key, std::uint32_t modifiers);
    // The key handed to the control that takes the keys nobody else takes; false without one.
    virtual bool forwardToDesignatedControl(std::int32_t key, std::uint32_t modifiers);

    // Text input over the view: `target` hears numbered message kTextInputEnded when it closes (argument 1
    // when cancelled, data the user data); the result is written into `buffer` (`bufferSize`
    // bytes with the terminating zero). The base keeps the input's state; the platform view
    // manager shows the native field and writes the text.
    virtual void openTextEditor();
    virtual void openTextInput(GS_Object* target, std::int32_t bufferSize, char* buffer, void* userData,
                               bool multiLine);
    // What the next openTextInput edits, as its dialog shows it above the field ("text input"
    // when none is given); it applies to that one input only.
    void captionNextTextInput(std::string caption) { nextTextInputCaption = std::move(caption); }
    // A single-line field over the target control, closed by Return or Escape; ignored while
    // one is open.
    virtual void openTextInputOnce(GS_Object* target, std::int32_t bufferSize, char* buffer, void* userData);
    // Closes the input: state 0, the target told, target and buffer forgotten, the event guard
    // cleared, the open count lowered (never below 0).
    virtual void abortTextInput(bool cancelled);
    // Escape and Return in the platform's text field end the input. Without a native field
    // (the base) Return keeps the buffer as it is and Escape cancels.
    virtual void onTextInputEscape();
    virtual void onTextInputReturn();
    // The text input's state: 0 none, 1 a field of openTextInputOnce, 2 the platform's own
    // text field, 4 its save-preset dialog.
    std::int32_t getTextInputState() const { return textInputState; }
    // Text inputs opened and not yet closed.
    std::int32_t getTextInputOpenCount() const { return textInputOpenCount; }
    GS_Object* getTextInputTarget() const { return textInputTarget; }
    // The arrow-key navigation: the control whose row or column a run of moves follows, and
    // the run's direction (1 left, 2 up, 3 right, 4 down, 0 none; a press resets it).
    GS_ViewControl* getNavigationAnchor() const { return navigationAnchor; }
    std::int32_t getNavigationDirection() const { return navigationDirection; }
    void setNavigationDirection(std::int32_t direction) { navigationDirection = direction; }

    // A new offscreen drawing context of the rectangle's size (whole pixels); the caller owns
    // it. None without a rectangle; a size that is no whole number of pixels a context takes
    // gives a context without buffer (its own log line says why).
    virtual GS_Context* createContext(const GS_Rect* rect);
    // The pixels along one side of an offscreen context for `side` units: truncated, or -1,
    // which the context refuses, for a side that is negative, not finite or too large.
    static std::int32_t offscreenPixels(float side);

    // The GUI Script: the fallback screen, reading and applying script text, the known
    // scripts of the Scripts folder and the themes, and what a loaded script leaves behind.
    virtual void loadFallbackScript(const char* message, bool centre);
    // Reads every record of `text` (`length` bytes) in order and applies it. A script reads
    // other scripts (INCLUDE, THEME) at most 8 deep; a script whose work grows beyond a fixed
    // budget (lookups, objects, messages) is cut off with a log line, so that no script can
    // hang the editor.
    virtual void parseScript(const char* text, std::int32_t length, bool editable);
    // A script file read into the view; with `placeholder`, the file's "*placeholder*" word
    // is replaced by it first. A file already being read (a script that includes itself) and
    // files above 8 MB are refused with a log line.
    virtual void loadSetup(const std::filesystem::path& path, std::int32_t editable, const char* placeholder);
    // The inject script of the Scripts folder read into the view.
    virtual void injectSetup(std::int32_t editable, const char* placeholder);
    // A script held in memory read into the view.
    virtual void injectScriptText(const char* text, std::int32_t editable, const char* placeholder);
    // Shows the control "preferencesPane", loading the preferences-menu script when needed.
    virtual void loadPreferencesPane();
    // Loads a script by name from the Scripts folder, or through the "default" indirection.
    virtual void chooseScript(const std::filesystem::path& scriptName);
    // The theme index and (in `path`) the script the "default" indirection file names.
    virtual std::int32_t getScriptFromParameter(std::filesystem::path& path);
    // The known scripts, in the order they were added; a path is known once.
    virtual void addAlternativeScript(const std::filesystem::path& path, const char* name, std::int32_t themeIndex,
                                      bool hasEditorSetup);
    virtual AlternativeScript* getAlternativeScript(std::int32_t index);
    virtual AlternativeScript* findAlternativeScript(const char* name);
    // The next tick loads known script number `index`.
    virtual void scheduleScriptLoad(std::int32_t index);
    // Clears the loaded script and loads the known script at `index`.
    virtual void loadScriptFile(std::int32_t index);
    // Writes the default indirection file for the current script or theme.
    virtual void makeDefaultScript();
    // The current theme (0: none).
    virtual std::int32_t getCurrentTheme();
    // One known script per theme found on disk, each theme's images registered.
    virtual void scanScripts();
    // Drops the undo history, the top-level lists and the loaded script's controls.
    virtual void clearSetup();
    // Writes the whole script to the setup path; a control's children as a piece beside it.
    virtual void saveSetup();
    virtual void saveControlScript(GS_ViewControl* control);
    // A V_PROPERTY record of a script.
    virtual void setVProperty(const char* name, std::int32_t id, const char* value);
    // The script file the view shows; empty before one was loaded.
    virtual std::filesystem::path getCurrentScriptPath();
    // The known script that is loaded now, or none.
    virtual AlternativeScript* findCurrentScript();
    // Delivers a script record beginning with "." to the view's objects.
    virtual void passScriptLine(GS_ScriptRecord& record, std::int32_t wordCount);
    // Where the whole script is saved: the last file loadSetup read without placeholder text.
    const std::filesystem::path& getSetupPath() const { return setupPath; }
    // The part of `path` after its last "/" or "\" (the whole text when there is none).
    virtual const char* fileNameOfPath(const char* path);
    // Path kind `kind` becomes Scripts folder / `fileName` when it is unset and the Scripts
    // folder (kind 3) is set; a kind already set keeps its path.
    virtual void setDefaultScriptPath(std::int32_t kind, const char* fileName);
    // Clears the edit-state bit 0x10000 on `first`, its later siblings and all their
    // descendants ("EDITABLE: %s" for a control that keeps it).
    virtual void clearEditableMarks(GS_ViewControl* first);

    // The editor preferences the view manager declares and follows.
    void collectPreferences(std::vector<const PreferenceRecord*>& list) override;
    void preferenceChanged(const char* key, const char* value) override;
    bool listensToPreference(const char* group, const char* key) override;
    // The view manager stops following its preferences; before it goes away.
    virtual void unregisterViewsPreferenceListeners();

    // Message boxes and dialogs. The pane that dims the editor behind a box (none while the
    // root control has no child).
    virtual GS_ViewControl* getModalMessageBlockerPane();
    // Queues `box` (made with new) behind the boxes waiting; the view manager owns it.
    virtual void queueModalMessageBox(GS_View_IModalMessageBox* box);
    // The box on screen, else the first one waiting; null when there is none.
    GS_View_IModalMessageBox* getFrontModalMessageBox() const
    {
        if (messageBoxOnScreen) return messageBoxOnScreen.get();
        return messageBoxQueue.empty() ? nullptr : messageBoxQueue.front().get();
    }
    // The save-preset dialog for module `moduleName` ("Presets" when none), offering
    // `presetName`; `value` is remembered for the dialog's answer.
    virtual void openSavePresetDialog(const char* moduleName, const char* presetName, std::int32_t value);
    std::int32_t getPresetDialogValue() const { return presetDialogValue; }
    // Whether to replace the existing `target`: 2 overwrite, 1 back up and save, 0 cancel. Only
    // a platform view manager can ask; the base logs one line and answers 0, so the file is kept.
    virtual std::int32_t confirmOverwrite(const std::filesystem::path& target);
    // The largest size the host window allows, when the platform knows one.
    virtual std::optional<vec2> getSafeViewSize();
    // Takes `delegate` (deleting an earlier one) and returns it.
    virtual GS_Dialog::Delegate* openDialog(GS_Dialog::Delegate* delegate);
    // Deletes the dialog's delegate.
    virtual void closeDialog();

    // The pasteboard: false / empty here; the platform view manager reaches the system's.
    virtual bool copyTextToClipboard(const char* text);
    virtual std::string pasteTextFromClipboard();
    // Drags: clipboard items for files the editor offers, sessions the platform layer starts
    // or receives, and the moves, drop and end of an incoming drag.
    virtual void makeClipboardItemsForPaths(const std::vector<std::filesystem::path>& paths,
                                            std::vector<std::unique_ptr<GS_Clipboard::Item>>& items);
    virtual GS_DragDrop::Session* startDragSession(GS_Clipboard::Initiator* initiator, const vec2& point);
    virtual GS_DragDrop::Session* setDragSession(GS_DragDrop::SessionCore* core);
    // The drag operations the receiver under the drag allows (0: none).
    virtual std::int32_t handleDragUpdate(GS_DragDrop::Session* session);
    virtual bool handleDrop(GS_DragDrop::Session* session);
    virtual void handleDragEnded(GS_DragDrop::Session* session);
    // A new incoming drag: chooses the receiver for the whole view (the sound-set archive
    // receiver for sound sets and folders of them, else none).
    void updateDropReceiver(GS_DragDrop::Session* session);
    // Whether a background operation runs (an archive being installed, the preset database
    // not ready or missing); drops and installs are refused meanwhile.
    bool getBackgroundOperationState();
    // The receiver every drag over the editor goes to while it exists (none: the controls
    // under the drag). Setting one deletes the earlier one.
    GS_DragDrop::Receiver* getWholeViewReceiver() const { return wholeViewReceiver.get(); }
    void setWholeViewReceiver(std::unique_ptr<GS_DragDrop::Receiver> receiver);
    // Makes `receiver` the whole-view receiver and, being a timer client too, one of the timer
    // clients, so that its job is followed on the ticks (the drag's receiver and the dialog
    // install's alike).
    void installArchiveReceiver(std::unique_ptr<GS_DragDrop::Receiver> receiver);
    // The current drag session, owned; none before the first drag.
    GS_DragDrop::Session* getDragSession() const { return dragSession.get(); }

protected:
    // The editor's thread: the thread that built the view manager.
    bool onEditorThread() const { return std::this_thread::get_id() == editorThread; }

    // What a tick reads before it finds nothing to do lies side by side, from a line of its
    // own on: after a host's work between frames has pushed the editor out of the caches, an
    // idle tick then waits for three lines of the view manager instead of one for every field.
    // The message boxes first: a queue's emptiness is read in its first line.
    alignas(64) std::deque<std::unique_ptr<GS_View_IModalMessageBox>> messageBoxQueue;  // first in, first out
    GS_View_Interface* editorInterface = nullptr;
    GS_ViewControl* timerChainHead = nullptr;
    GS_ViewControl* valuePollers = nullptr;  // inside the timer chain
    GS_ViewControl* wheelGestureControl = nullptr;
    std::unique_ptr<GS_View_IModalMessageBox> messageBoxOnScreen;
    // The engine's change counter, read in place (null until the editor interface names one),
    // the count the last tick's reads saw, and whether the next tick reads every value
    // whatever the count says.
    const std::atomic<std::uint32_t>* engineValueCounter = nullptr;
    std::uint32_t valueChangesSeen = 0;
    bool valuePollRequested = true;
    bool deleting = false;
    bool absolutelyNoDrawing = false;
    bool inTick = false;
    bool tickRefused = false;  // the last tick was refused: tickRefusal has a run to end
    bool parameterRefreshScheduled = false;
    bool modulatorUpdateRequested = true;
    bool timerChainUpdateScheduled = false;
    bool dirtyRegionHeld = false;  // some slot may hold a rectangle: an idle flush looks at none
    bool imageLoadRequested = false;
    bool tickingTimerClients = false;
    std::atomic<bool> redrawRequested{false};
    std::atomic<bool> parkedClientsWake{false};
    bool timerRemovalsDeferred = false;  // deferredTimerRemovals holds clients
    std::int32_t presetAutoStep = 0;
    std::int32_t pendingScriptPosition = -1;
    std::int32_t guiScaleCountdown = 5;
    std::int32_t drawStartSlot = 0;
    std::vector<GS_TimerClient*> timerClients;          // not owned
    std::vector<GS_TimerClient*> deferredTimerRemovals;  // removed during a round
    std::vector<GS_TimerClient*> parkedTimerClients;     // out of the rounds until woken
    std::vector<GS_ViewControl*> parkedTimerControls;    // out of the timer chain until woken
    // Read by the tick only when the fields above tell it there is something to do.
    HostCallback hostCallback = nullptr;
    void* hostData = nullptr;
    GS_Graphic* firstGraphic = nullptr;  // owns the chain
    GS_Graphic* lastGraphic = nullptr;
    GS_Graphic* copiedGraphic = nullptr;
    GS_Colour* firstColour = nullptr;  // owns the chain
    GS_ViewControl* rootControl = nullptr;  // owns its tree and sibling chain
    GS_ViewControl* activeControl = nullptr;
    GS_parameter* recentParameters[10] = {};
    std::int32_t recentPosition = 0;
    GS_ViewControl* designatedControl = nullptr;
    std::unique_ptr<GS_ObjectHost> objectHost;
    GS_View_ControlsRegistrar* registrar = nullptr;
    GS_Rect dirtyRects[kDirtyRectCount] = {};
    bool fullModulatorUpdate = false;
    std::int32_t complexRefreshParameter = 0;
    char currentPage[32] = {};
    GS_displayInfo displayInfo[2] = {};
    GS_ViewControl* displayChainHead = nullptr;
    bool editorModeOn = false;
    bool editorVisible = false;
    bool editMode = false;
    bool handles = true;
    bool firstClickSelects = true;
    bool cloneKeepsConnections = false;
    bool constructionHistory = false;
    bool liveScale = false;
    std::int32_t editorValue = 0;
    GS_ViewControl* firstSelected = nullptr;
    GS_ViewControl* setupRoot = nullptr;
    std::int32_t topLevelSuspension = 0;
    std::unique_ptr<GS_ViewControl*[]> topLevel;
    GS_ControlObserverList destroyedControlObservers;
    std::unique_ptr<GS_ViewControl*[]> overlaps;
    std::filesystem::path paths[kPathKinds];
    std::int32_t uniqueIdCounter = 0;
    std::int32_t currentTheme = 0;
    std::uint32_t colourSpaceGeneration = 0;
    bool redrawAfterImageLoad = false;
    bool initialImageLoadRequest = true;
    bool presetDatabaseReady = false;
    std::int32_t colourSpaceSwitches = 0;  // since the loader's last start
    std::unique_ptr<GS_ImageLoader> imageLoader = std::make_unique<GS_ImageLoader>();
    float guiScale = 1.0f;
    float inverseGuiScale = 1.0f;
    std::uint32_t uiOptionWord = 0;
    vec2 viewOrigin{};
    GS_ProcessDescription processDescription{};
    std::int32_t midiLearnList[8] = {-1, -1, -1, -1, -1, -1, -1, -1};
    std::int32_t midiLearnCount = 0;
    bool nativeOverlayActive = false;
    bool eventGuard = false;  // a press, double click, wheel turn or key is being handled
    GS_ViewControl* navigationAnchor = nullptr;
    std::int32_t navigationDirection = 0;
    std::int32_t textInputState = 0;
    GS_Object* textInputTarget = nullptr;  // told by message kTextInputEnded; a control clears it when deleted
    std::int32_t textInputBufferSize = 0;
    char* textInputBuffer = nullptr;
    void* textInputUserData = nullptr;
    std::int32_t textInputOpenCount = 0;
    std::string nextTextInputCaption;  // taken by the next openTextInput
    // The set-up running now, and the work it has used.
    bool settingUp = false;
    std::int64_t setupWork = 0;
    GS_LogOnce tickRefusal;  // the line of a tick refused (disconnected, no drawing), once a run
    bool dirty = false;
    GS_Rect updateRect{};
    GS_Rect textInputRect{};
    std::thread::id editorThread;
    bool holdsInstanceRecord = false;  // this editor's one use of its product's record
    std::vector<GS_LayoutClient*> layoutClients;  // not owned; null while removed during a pass
    bool layoutPass = false;
    std::int32_t gestureCountdown = 0;
    GS_UndoObject* undoHistory = nullptr;  // owns the chain of steps, oldest first
    GS_UndoObject* openUndo = nullptr;     // owns the change being recorded with its children
    bool wheelUndoGroup = false;
    bool arrowUndoGroup = false;
    std::uint32_t modifiers = 0;
    // Mouse routing: a control took the last press; its drags and release go to it.
    bool mouseTracking = false;
    std::uint32_t pressModifiers = 0;  // the tracked press's word, passed on with its drags and release
    vec2 lastMousePosition{};
    GS_MoverOverInfo hoverInfo{};
    bool dragSelectPending = false;
    bool dragSelectMode = true;  // the stroke selects (true) or deselects
    // The open menu: entry 0 is the top menu; the rest are stored inline so that building a
    // menu allocates only copied titles and the held model.
    GS_MenuItem menuItems[kMaxMenuItems] = {};
    std::int32_t menuItemCount = 0;
    std::int32_t subMenuCount = 0;
    GS_ViewControl* menuControl = nullptr;
    vec2 menuPosition{};
    bool menuOpen = false;
    bool lastWasSeparator = false;
    GS_Menu::Menu* heldMenuModel = nullptr;  // owned while the menu is open
    std::filesystem::path currentScriptPath;  // the script file the view shows
    std::filesystem::path setupPath;          // where the writer saves the whole script
    std::unique_ptr<GS_Dialog::Delegate> dialogDelegate;
    std::int32_t presetDialogValue = 0;  // remembered by openSavePresetDialog
    std::vector<AlternativeScript> alternativeScripts;  // the known scripts, in the order added
    // Drawing parts the platform view manager shares. takeDirtyRects empties the ring of dirty
    // rectangles in ring order from the drawing start slot and copies out those of area above
    // 1 (answers how many; `lastTaken` gets the slot of the last one copied, unchanged when
    // none). drawOnTopOf has the top-level controls that meet `whole` (or, unless `flush`, are
    // being edited) draw on top within `part`.
    std::int32_t takeDirtyRects(GS_Rect (&taken)[kDirtyRectCount], std::int32_t& lastTaken);
    void drawOnTopOf(GS_Context* context, const GS_Rect& part, const GS_Rect& whole, bool flush);
    // Text is antialiased unless "AllViews"/"Text Antialiasing" holds another text than "YES".
    void applyTextAntialiasing(GS_Context* context);
    // Drag and drop. The platform layer makes a new session current with adoptDragSession,
    // which deletes the earlier one.
    GS_DragDrop::Session* adoptDragSession(std::unique_ptr<GS_DragDrop::Session> session);
    // Appends one item of kind 1 per group of files of equal kind, product and module, in the
    // order they first appear; files of no known kind are left out with a log line. A symbolic
    // link is taken as the file or folder it names; a path named again (by spelling or by link)
    // is taken once. Items the editor offers carry the marker "DropSource".
    void appendFileItems(const std::vector<std::filesystem::path>& paths, GS_Clipboard::Items& items, bool offered);
    std::unique_ptr<GS_DragDrop::Session> dragSession;
    std::unique_ptr<GS_DragDrop::Receiver> wholeViewReceiver;

private:
    friend struct GS_ScriptReader;  // the GUI Script reader applies records to the view
    // Moves the loaded content (the setup root's first child) to `origin` and gives the
    // editor root and the setup root its size; the dirty region is emptied. False without
    // content.
    bool fitViewToContent(vec2 origin);
    // Steps of the tick: one automatic preset step of the list "Presets" (towards the next
    // preset or the previous one), the message-box queue (a finished box is deleted, then the
    // next waiting one is shown), and the start of the image loader once a load is requested.
    void stepPresetList(GS_EditorPresetList* list, bool next);
    // The topmost control under the drag point of `session` (none without a root).
    GS_ViewControl* controlUnderDrag(GS_DragDrop::Session* session);
    void serveMessageBoxQueue();
    void startImageLoader();
    // The message box on screen hears a button's command (0 confirm, 1 abort, 2 disagree) and
    // is then hidden and finished; nothing without a box or when it has finished.
    void runMessageBoxCommand(std::int32_t button);
    // One load pass (message kLoadPictures to every object; the pictures loaded), the end of a loader that
    // ended by itself (the redraw after a colour-space switch), and the loader's stop.
    std::int32_t sendImageLoadPass();
    void imageLoaderEnded();
    void stopImageLoader();
    bool anyTopLevelOpaqueOver(const GS_Rect& rect);
    GS_Rect snappedRegion(const GS_Rect& rect);
    void drawSnapped(GS_Context* context, const GS_Rect& rect, bool flush);
    void drawAroundTextInput(GS_Context* context, const GS_Rect& rect, bool flush);
    // Deletes every instance record; the last view manager of the process does it.
    static void deleteInstanceRecords();
    // Writes {parameterIndex, command} into "PCore"/"MidiC"; false without that parameter.
    bool sendMidiLearnCommand(std::int32_t parameterIndex, std::int32_t command);
    // The commands' parts: the align and transform commands, the array command, the model
    // code's submission and the opening of web addresses and folders.
    void alignSelection(std::int32_t mode);
    void transformSelection();
    void continueArray();
    void submitModelCode();
    void openWebAddress(const char* address);
    // The newest done step and the oldest undone one.
    GS_UndoObject* undoTarget() const;
    GS_UndoObject* redoTarget() const;
    bool hasMidiLearnParameter();
    // The key routing's parts: the GUI editor's key table, the focus move of an arrow key,
    // the selection's Tab step and the showing or hiding of an editor panel.
    bool handleEditorKey(std::int32_t key, std::uint32_t modifiers);
    bool moveFocus(std::int32_t key, std::uint32_t modifiers);
    bool selectNextSibling();
    bool togglePanel(std::int32_t key, const char* panelName);
    // Rebuilds the selection from the setup root: `clicked` becomes selected; with `reset`
    // every other selection bit is cleared first.
    void rebuildSelection(GS_ViewControl* clicked, bool reset);
};

// The editor interface of `viewMan`; null without a view manager or before one is set.
inline GS_View_Interface* editorInterfaceOf(GS_ViewMan* viewMan)
{
    return viewMan != nullptr ? viewMan->getEditorInterface() : nullptr;
}
