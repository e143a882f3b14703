#pragma once
// GS_View_PresetBrowser: the frame of the preset browser ("PresetBrowser" in GUI Scripts). The
// script places the browser's pieces inside it (or after it) as ordinary controls with agreed
// names: three column stacks, the folder tree, the tag filter, the preset list, the inspector,
// buttons, labels, the search field and the database indicator. The frame itself draws only a
// background and a border; it
//
// - lays the three columns out by integer weights ("columns", "spacing", "margin H",
//   "margin V"), the info column following the preference "ShowPresetInspector";
// - switches the first column between the folder pane (directory mode, command 'pbSD') and
//   the tag filter (search mode, 'pbSS');
// - runs searches: each is an item of the database's search history, shown in the list as a
//   search folder and fed by the search field and the tag filter. A search is the browser's own
//   (changes rewrite it), adopted from a search folder selected in the list (the next change
//   starts a new one), or there is none;
// - shows the display root's path, offers its ancestors on a context click and selects it on
//   a plain click;
// - records a restore point when it becomes visible and restores it on 'resP';
// - shows the database's state and scan progress in the indicator and enables the search
//   field while the database can be searched;
// - offers the view menu "Show Preset Info" / "Show Tags In Preset Info".
//
// Everything concerns the list "Presets", asked for at every use. The pieces are looked up by
// name when they are needed; where one was found is remembered until the next wiring or the
// destruction of any control of the editor (the GUI editor wires again at every draw, and the
// views themselves delete and rebuild controls between ticks), and that one is missing until
// the next tick. So a burst of messages looks each piece up once, and an idle tick walks no
// tree. A piece that is missing, or of
// another class, is skipped. Column layout is deferred to the next draw.
//
// THREADS: the editor's thread only.

#include "GS_View/Controls/presets/GS_View_TagFilter.h"
#include "GS_View/Controls/text/GS_View_TextInput.h"
#include "GS_View/GS_ControlObserver.h"
#include "GS_View/GS_Layout.h"
#include "GS_View/GS_ViewDelegates.h"

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class ModulePresetList;
namespace GS_Presets {
struct SearchItem;
}

class GS_View_PresetBrowser : public GS_ViewControl,
                              public GS_TagFilterDelegate,
                              public GS_TextInputDelegate,
                              public GS_View_MenuDelegate,
                              public GS_View_ProgressDelegate {
public:
    enum ColourSlot : std::int32_t {
        kBackground = 0,
        kBorder,
        kScanOffBackground,
        kScanOffFrame,
        kScanOffText,
        kScanOffProgress,
        kScanOnBackground,
        kScanOnFrame,
        kScanOnText,
        kScanOnProgress,
        kColourSlotCount
    };
    static constexpr float kRowGrid = 16;
    // The named pieces the browser works with.
    static constexpr std::size_t kPieceCount = 21;

    static GS_ViewControl* create(GS_ViewMan* viewMan, GS_Rect* bounds);
    GS_View_PresetBrowser(GS_ViewMan* viewMan, const GS_Rect& bounds);
    ~GS_View_PresetBrowser() override;

    // --- overrides ------------------------------------------------------------------------------
    void receiveMessage(GS_Object* sender, GS_Message message, std::int32_t argument, void* data) override;
    std::int32_t getProperties(GS_PropertyDescriptor* table) override;
    // Script values outside a setting's range are kept within it.
    void setProperty(const char* name, std::int32_t index, const char* value) override;
    const char* getTypeName() override;
    void mouseDoubleClick(vec2* where, std::uint32_t modifiers) override;
    // Clicks on the path label: a context click opens the path menu, a plain one selects the
    // display root. Answers false.
    bool mouseDown(vec2* where, std::uint32_t modifiers) override;
    void mouseDrag(vec2*, std::uint32_t) override {}
    void mouseUp(vec2*, std::uint32_t) override {}
    void mouseWheel(std::int32_t, std::uint32_t) override {}
    // Repaints the indicator when its progress moved by a whole pixel; missing pieces are
    // looked for afresh from here on. The browser takes part in the ticks only while its
    // progress may move or a piece was missing.
    void timer() override;
    bool buildEditMenu(vec2* where, bool withHeader) override;
    void draw(GS_Context* context) override;
    // Becoming visible records the restore point, becoming hidden drops it.
    void setVisible(bool visible, std::uint32_t layers, bool withSiblings) override;

    // --- what the pieces call -------------------------------------------------------------------
    void tagFilterChanged(const std::vector<std::int64_t>& tagIDs, const std::vector<std::int64_t>& groupIDs) override;
    void textInputChanged(GS_View_TextInput* input, const char* text, bool abandoned) override;
    // The view menu of the two view-menu buttons.
    Answer performMenu(GS_ViewControl* control, const vec2& point, std::uint32_t modifiers) override;
    // 0 without the list, 1 without a usable database, else the scan's progress.
    float getProgress(GS_ViewControl* control) override;

    // --- the browser's own steps ----------------------------------------------------------------
    void connectSubViews();
    void updateColumns();
    void startNewSearch(const std::string& text, const std::vector<std::int64_t>& tagIDs,
                        const std::vector<std::int64_t>& groupIDs, const std::optional<std::string>& searchPath);
    void clearSearch();
    void showSearch();
    // The display root's path and "*", nothing at "/".
    std::optional<std::string> searchPathOfDisplayRoot() const;

    bool isDirectoryMode() const { return directoryMode; }
    bool isSearchMode() const { return searchMode; }
    bool isSearchAdopted() const { return searchAdopted; }
    const std::shared_ptr<GS_Presets::SearchItem>& getCurrentSearch() const { return currentSearch; }
    bool isLayoutPending() const { return layoutPending; }
    float getProgressPixels() const { return progressPixels; }

    std::int32_t columns = 1;
    float spacing = 0;
    float marginH = 0;
    float marginV = 0;

private:
    ModulePresetList* list() const;
    bool databaseUsable(const ModulePresetList* presets) const;
    // Piece `which` by name in this control's subtree and the following siblings', when it has
    // the class asked for.
    template <typename T>
    T* piece(std::size_t which) const;
    GS_Tree* lookUp(std::size_t which) const;
    GS_View_TagFilter* tagFilter() const;

    void updateViewMenuButtons();
    void updateSearchText();
    void updateDisplayPath();
    void updateRestoreLabel();
    void updateTagInspectorButton();
    void updateShowJunkButton();
    void adoptSelectedSearch(const void* data);
    void searchListChanged(const void* data);
    void setIndicator(const char* text, std::int32_t state, bool fieldEnabled);
    void markFirstColumn();
    bool openPathMenu(vec2* where, std::uint32_t modifiers);
    void selectDisplayRoot();

    bool directoryMode = true;
    bool searchMode = false;
    // The weights of the three column stacks, as the last updateColumns chose them; the stacks
    // themselves are found by name when the layout runs.
    std::array<std::int32_t, 3> columnWeights{1, 0, 0};
    bool layoutPending = false;
    std::shared_ptr<GS_Presets::SearchItem> currentSearch;
    bool searchAdopted = false;
    std::int32_t searchStartDepth = 0;
    float rowGrid = kRowGrid;
    float progressPixels = -1;
    // The bar moves only while the indicator shows a job (a scan's progress); a state the list
    // announced is looked at once. Between them the tick leaves the database alone.
    bool progressMayMove = true;
    bool indicatorShowsJob = false;
    bool wasVisible = false;

    // Where the pieces were found since the cache was last emptied; any control's destruction
    // empties it, so that no pointer outlives its control.
    class PieceCache : public GS_ControlObserver {
    public:
        explicit PieceCache(GS_ViewMan* viewMan) : GS_ControlObserver(viewMan) {}
        void controlDestroyed(GS_ViewControl*) override { forget(); }
        void forget()
        {
            known = 0;
            missing = 0;
            indicator = nullptr;
        }
        void forgetMissing()
        {
            known &= ~missing;
            missing = 0;
        }
        std::uint32_t known = 0;    // one bit per piece looked up
        std::uint32_t missing = 0;  // one bit per piece looked up and not found
        std::array<GS_Tree*, kPieceCount> found{};
        // The database indicator, found to be of its class once rather than on every tick.
        GS_ViewControl* indicator = nullptr;
    };
    mutable PieceCache pieces;
};
