/*
 * Shows a preset browser of up to three weighted columns (folder manager, preset list, preset
 * inspector) and keeps its child controls in step with the module preset list `kPresetList`. Child
 * controls are found by agreed names and cached in `pieces`. Host messages drive the buttons,
 * labels, the database indicator and the search state. A search is an item in the database's
 * search history: `currentSearch` is the one the tag filter and text field edit. `searchAdopted`
 * marks an item taken from a selected folder, so the next edit starts a fresh item instead of
 * changing that one. A timer polls scan progress and retries pieces not yet found, and showing or
 * hiding the browser sets or drops the list's restore point.
 */
#include "GS_View/Controls/presets/GS_View_PresetBrowser.h"

#include "GS_Files/GS_ModulePresetList.h"
#include "GS_Files/GS_PresetFolderKinds.h"
#include "GS_View/Controls/knobs_buttons/GS_View_Button.h"
#include "GS_View/Controls/text/GS_View_Label.h"
#include "GS_View/Controls/presets/GS_View_PresetManager.h"
#include "GS_View/Controls/presets/GS_View_PresetSelector.h"
#include "GS_View/Controls/knobs_buttons/GS_StateButton.h"
#include "GS_View/GS_Colour.h"
#include "GS_View/GS_Context.h"
#include "GS_View/GS_Graphic.h"
#include "GS_View/GS_Menu.h"
#include "GlimmersetFrame/GS_Messages.h"
#include "GS_View/GS_RectOps.h"
#include "GS_View/GS_View_Interface.h"
#include "GlimmersetFrame/GS_STD.h"
#include "presets/GS_PresetDatabase.h"
#include "presets/GS_Search.h"
#include "presets/GS_SearchLists.h"
#include "platform/machine/FourCharCode.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <exception>

namespace {

// Colour slot names, indexed by `kBackground`, `kBorder` and then two groups of four.
// `connectSubViews` reads each group as `first`..`first + 3` in the order Background, Frame, Text,
// Progress, so that order must stay the same in both groups.
const FixedString32 kBrowserColourSlots[] = {"Background",           "Border",          "Scan Off:Background",
                                             "Scan Off:Frame",       "Scan Off:Text",   "Scan Off:Progress",
                                             "Scan On :Background",  "Scan On :Frame",  "Scan On :Text",
                                             "Scan On :Progress"};
// Keeps the name table and the slot count declared by the class the same length.
static_assert(std::size(kBrowserColourSlots) == GS_View_PresetBrowser::kColourSlotCount);
// The single graphic slot; `draw` paints `graphics[0]` across the whole bounds.
const FixedString32 kBrowserGraphicSlots[] = {"Background"};

// The pieces the browser works with, by their agreed names, in the order the names are
// listed; the tag filter is matched by the beginning of its name.
enum Piece : std::size_t {
    // Each value indexes `kPieceNames` and also picks a bit in the `pieces.known` and
    // `pieces.missing` masks. The enum order must match the name table, and the 21 pieces fit in a
    // 32-bit mask.
    kManagerStack,
    kSelectorStack,
    kInspectorStack,
    kManagerFrameStack,
    kTagFilterFrameStack,
    kDisplayRootStack,
    kDirectoryButton,
    kSearchButton,
    kViewMenuButtonPS,
    kViewMenuButtonPI,
    kManagerView,
    kTagFilterView,
    kSelectorView,
    kShowJunkButton,
    kShowTagInspectorButton,
    kRestoreButton,
    kRestoreLabel,
    kDisplayPathLabel,
    kSearchTextInput,
    kDatabaseIndicator,
    kFolderUpButton,
    kPieces
};
// Names in the same order as the `Piece` enum; `lookUp` matches them exactly, except the tag
// filter's, which is matched as a prefix.
constexpr const char* kPieceNames[] = {
    "_PresetManagerStack", "_PresetSelectorStack", "_PresetInspectorStack", "_PresetManagerFrameStack",
    "_TagFilterFrameStack", "_DisplayRootStack", "_DirectoryButton", "_SearchButton", "_ViewMenuButtonPS",
    "_ViewMenuButtonPI", "_PresetManagerView", "_TagFilterView", "_PresetSelectorView", "_ShowJunkButton",
    "_ShowTagInspectorButton", "_RestoreButton", "_RestoreLabel", "_DisplayPathLabel", "_SearchTextInput",
    "_DatabaseUpdateIndicator", "_FolderUpButton"};
// Ties the enum, the name table and the class's piece count together at compile time.
static_assert(std::size(kPieceNames) == kPieces && kPieces == GS_View_PresetBrowser::kPieceCount);

// The lists name themselves in their messages by their short name ("main" for the product's
// "Presets"), other senders by the module name: either names the list.
bool namesList(const void* data, const ModulePresetList& list)
{
    // A message without data names no list. Otherwise the data is read as a C string and compared
    // with both names.
    if (data == nullptr) return false;
    const char* name = static_cast<const char*>(data);
    return list.getModuleName() == name || list.getModuleShortName() == name;
}

// The parent of a database path: "/User" for "/User/Strings", "/" for "/User", empty for "/".
std::string parentOf(const std::string& path)
{
    // Both the empty path and the root have no parent; this is what ends the walk up the path in
    // `openPathMenu`.
    if (path.empty() || path == "/") return {};
    const std::size_t slash = path.find_last_of('/');
    // A path with no slash at all has no parent either.
    if (slash == std::string::npos) return {};
    return slash == 0 ? std::string("/") : path.substr(0, slash);
}

std::string lastComponentOf(const std::string& path)
{
    // The root keeps "/" as its own caption. Otherwise the text after the last slash is used:
    // "/User/Strings" gives "Strings", and a path without a slash is returned whole.
    if (path == "/") return path;
    const std::size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// A button's command and caption; one that has them already is left alone, so that wiring again
// at every draw of the GUI editor repaints nothing.
void giveCaption(GS_View_Button* button, std::uint32_t command, const char* caption, bool pushOnly)
{
    // Missing pieces are skipped so the caller need not check.
    if (button == nullptr) return;
    // The caption is rewritten unless the command, both texts and the push-only flag all match
    // already.
    if (button->getActionID() == command && std::strcmp(button->getOnText(), caption) == 0 &&
        std::strcmp(button->getOffText(), caption) == 0 && button->isPushOnly() == pushOnly)
        return;
    button->setButtonText(command, caption, pushOnly);
}

void showButtonOn(GS_View_Button* button, bool on)
{
    if (button != nullptr) button->showOn(on);
}

}  // namespace

GS_ViewControl* GS_View_PresetBrowser::create(GS_ViewMan* viewMan, GS_Rect* bounds)
{
    // A null bounds pointer gives a default rectangle, which the layout later resizes.
    return new GS_View_PresetBrowser(viewMan, bounds != nullptr ? *bounds : GS_Rect{});
}

GS_View_PresetBrowser::GS_View_PresetBrowser(GS_ViewMan* owner, const GS_Rect& rect)
    : GS_ViewControl(owner, rect), pieces(owner)
{
    // Registers the type name, the factory used to create copies, and the colour and graphic slot
    // tables defined above.
    setLabelName("PresetBrowser");
    factory = &GS_View_PresetBrowser::create;
    initialize(0, 0, nullptr, 0, nullptr, kColourSlotCount, kBrowserColourSlots, 1, kBrowserGraphicSlots, true);
}

GS_View_PresetBrowser::~GS_View_PresetBrowser() = default;

const char* GS_View_PresetBrowser::getTypeName() { return "PresetBrowser"; }

std::int32_t GS_View_PresetBrowser::getProperties(GS_PropertyDescriptor* table)
{
    // Without a table there are no rows. With one, the caller must have room for the four rows
    // written here, each ranged 0 to 99.
    if (table == nullptr) return 0;
    std::int32_t n = 0;
    table[n++] = propertyRow(GS_PropertyKind::kInteger, "columns", nullptr, &columns, 0, 99, 1);
    table[n++] = propertyRow(GS_PropertyKind::kFloat, "spacing", nullptr, &spacing, 0, 99, 0);
    table[n++] = propertyRow(GS_PropertyKind::kFloat, "margin H", nullptr, &marginH, 0, 99, 0);
    table[n++] = propertyRow(GS_PropertyKind::kFloat, "margin V", nullptr, &marginV, 0, 99, 0);
    return n;
}

void GS_View_PresetBrowser::setProperty(const char* name, std::int32_t index, const char* value)
{
    // The base class stores the value first; clamping afterwards keeps script values inside the
    // ranges declared in `getProperties`.
    GS_ViewControl::setProperty(name, index, value);
    clampSettingsToRanges(this);
}

// --- the list and the pieces ----------------------------------------------------------------------

ModulePresetList* GS_View_PresetBrowser::list() const
{
    // With no view manager or editor there is no list. Every caller checks for null, so the
    // browser then does nothing.
    GS_View_Interface* editor = viewMan != nullptr ? viewMan->getEditorInterface() : nullptr;
    return editor != nullptr ? editor->findModulePresetList(kPresetList) : nullptr;
}

bool GS_View_PresetBrowser::databaseUsable(const ModulePresetList* presets) const
{
    // Searches, the text field and progress all need a database object that also reports itself
    // usable.
    return presets != nullptr && presets->getDatabase() != nullptr && presets->databaseUsable();
}

GS_Tree* GS_View_PresetBrowser::lookUp(std::size_t which) const
{
    // A piece is searched for once and then served from `pieces.found` until `forget` or
    // `forgetMissing` clears its known bit.
    const std::uint32_t bit = 1u << which;
    if ((pieces.known & bit) == 0) {
        auto* self = const_cast<GS_View_PresetBrowser*>(this);
        pieces.found[which] = which == kTagFilterView ? self->findByNamePrefix(kPieceNames[which], 0)
                                                      : self->findByName(kPieceNames[which]);
        pieces.known |= bit;
        // A name not found marks the piece missing and starts the timer. `timer` calls
        // `forgetMissing`, so the next `lookUp` searches again.
        if (pieces.found[which] == nullptr) {
            // Looked for again after the next tick: the tick must come.
            pieces.missing |= bit;
            self->setWantsTimer(true);
        }
    }
    return pieces.found[which];
}

template <typename T>
T* GS_View_PresetBrowser::piece(std::size_t which) const
{
    // The cast gives null when the named piece has another type, so callers check the result even
    // when the name exists.
    return dynamic_cast<T*>(lookUp(which));
}

GS_View_TagFilter* GS_View_PresetBrowser::tagFilter() const { return piece<GS_View_TagFilter>(kTagFilterView); }

void GS_View_PresetBrowser::markFirstColumn()
{
    // Asks the first column's stack to lay out again after a piece inside it is shown or hidden.
    if (auto* stack = piece<GS_Layout::Stack>(kManagerStack)) stack->setNeedsLayout();
}

// --- messages -------------------------------------------------------------------------------------

void GS_View_PresetBrowser::receiveMessage(GS_Object* sender, GS_Message message, std::int32_t argument, void* data)
{
    // A failing handler is logged, and the base class still receives the message afterwards.
    try {
        ModulePresetList* presets = nullptr;
        switch (message) {
        case GS_Message::kVisibilityChanged:
            updateViewMenuButtons();
            updateSearchText();
            break;
        case GS_Message::kPresetChanged: updateRestoreLabel(); break;
        case GS_Message::kPresetListChanged:
        case GS_Message::kPresetFoldersChanged:
            updateDisplayPath();
            updateShowJunkButton();
            break;
        case GS_Message::kViewInitialized: connectSubViews(); break;
        case GS_Message::kResetPresets:
            // The list goes back to the state it had when the browser was shown (see
            // `setVisible`).
            if ((presets = list()) != nullptr) presets->restoreFromRestorePoint();
            break;
        case GS_Message::kSearchListChanged: searchListChanged(data); break;
        case GS_Message::kSearchEnded: clearSearch(); break;
        case GS_Message::kFolderSelected:
            clearSearch();
            adoptSelectedSearch(data);
            break;
        case GS_Message::kTagInspectorToggled: updateTagInspectorButton(); break;
        case GS_Message::kDatabaseReady: setIndicator("ready", 0, true); break;
        // Argument 2 shows "wait", the same text `connectSubViews` uses for a database busy
        // elsewhere. Any other value shows "scan"; both use state 1 with the search field
        // disabled.
        case GS_Message::kDatabaseScanning: setIndicator(argument == 2 ? "wait" : "scan", 1, false); break;
        case GS_Message::kDatabaseRefreshing: setIndicator("refresh", 1, false); break;
        case GS_Message::kBrowserShowDetails:
            // The details view and the search view are exclusive, so the two flags are always set
            // as a pair.
            directoryMode = true;
            searchMode = false;
            updateColumns();
            markFirstColumn();
            updateSearchText();
            break;
        case GS_Message::kBrowserShowSearch: showSearch(); break;
        case GS_Message::kBrowserResetSearch:
            // After `showSearch`, the flag is cleared so later edits change `currentSearch` in
            // place instead of starting a new item.
            showSearch();
            searchAdopted = false;
            break;
        case GS_Message::kTaggerVisible:
            if ((presets = list()) != nullptr) presets->presetTaggerVisible(argument != 0);
            break;
        default: break;
        }
    } catch (const std::exception& e) {
        GS_STD::printf("%s", fmt::format("ERROR: preset browser message {}: {}", messageNumber(message), e.what()).c_str());
    }
    GS_ViewControl::receiveMessage(sender, message, argument, data);
}

void GS_View_PresetBrowser::setIndicator(const char* text, std::int32_t state, bool fieldEnabled)
{
    // The text field is enabled only in the ready state, matching `connectSubViews`.
    if (auto* field = piece<GS_View_TextInput>(kSearchTextInput)) field->setEnabled(fieldEnabled);
    if (auto* indicator = piece<GS_StateButton::Control>(kDatabaseIndicator)) {
        indicator->setLabel(text);
        // The state is applied only if the indicator has that many states; `connectSubViews` gives
        // it two.
        if (state < indicator->getStateCount()) indicator->setCurrentState(state);
        indicator->invalidate();
    }
    // One progress read is always asked of the next tick. `indicatorShowsJob` keeps the reads
    // going while a non-zero state is shown.
    progressMayMove = true;
    indicatorShowsJob = state != 0;
    setWantsTimer(true);
}

// --- wiring -----------------------------------------------------------------------------------------

void GS_View_PresetBrowser::connectSubViews()
{
    // Clears the whole piece cache, so every piece is looked up again by name. `draw` relies on
    // this when the GUI editor may have changed the children.
    pieces.forget();
    ModulePresetList* presets = list();
    // Fixed commands and captions for the three main buttons, made from four-character codes.
    giveCaption(piece<GS_View_Button>(kDirectoryButton), gs::plat::fourCharCode("pbSD"), "DIRECTORY", false);
    giveCaption(piece<GS_View_Button>(kSearchButton), gs::plat::fourCharCode("pbSS"), "SEARCH", false);
    giveCaption(piece<GS_View_Button>(kRestoreButton), gs::plat::fourCharCode("resP"), "RESTORE", false);
    // The small buttons keep the commands their script gives them and carry short captions of
    // what they do, which a skin shows by giving the button a text colour.
    for (const auto& [which, caption] : {std::pair{kShowJunkButton, "JUNK"}, std::pair{kShowTagInspectorButton, "TAGS"},
                                         std::pair{kViewMenuButtonPS, "VIEW"}, std::pair{kViewMenuButtonPI, "VIEW"},
                                         std::pair{kFolderUpButton, "UP"}})
        if (auto* b = piece<GS_View_Button>(which)) giveCaption(b, b->getActionID(), caption, b->isPushOnly());
    // Both view buttons open `performMenu`; only one of them is visible at a time (see
    // `updateViewMenuButtons`).
    for (const std::size_t name : {kViewMenuButtonPS, kViewMenuButtonPI})
        if (auto* b = piece<GS_View_Button>(name)) b->setMenuDelegate(this);
    // The manager tree shows the same list as the browser and stretches vertically in its stack.
    if (auto* tree = piece<GS_View_PresetManager>(kManagerView)) {
        tree->setModuleName(kPresetList);
        tree->setDoubleClickShowsRoot(true);
        tree->setResizeModeY(GS_Layout::ResizePolicy::kFlexible);
    }
    if (GS_View_TagFilter* filter = tagFilter()) filter->setDelegate(this);
    if (auto* field = piece<GS_View_TextInput>(kSearchTextInput)) {
        field->setTextInputDelegate(this);
        field->setEnabled(databaseUsable(presets));
    }
    if (auto* indicator = piece<GS_StateButton::Control>(kDatabaseIndicator)) {
        indicator->setProgressDelegate(this);
        progressMayMove = true;
        setWantsTimer(true);
        // Two looks: state 0 for a ready database and state 1 for a job in progress. A current
        // state left over beyond that falls back to 0.
        indicator->setStateCount(2);
        if (indicator->getCurrentState() >= 2) indicator->setCurrentState(0);
        for (std::int32_t state = 0; state < 2; ++state) {
            GS_StateButton::State* look = indicator->getState(state);
            // Each state takes four consecutive colour slots; for example, state 1 uses
            // `kScanOnBackground` through `kScanOnBackground + 3`.
            const std::int32_t first = state == 0 ? kScanOffBackground : kScanOnBackground;
            look->colours[GS_StateButton::State::kFill] = colours[first];
            look->colours[GS_StateButton::State::kBorder] = colours[first + 1];
            look->colours[GS_StateButton::State::kText] = colours[first + 2];
            look->colours[GS_StateButton::State::kProgress] = colours[first + 3];
        }
        // The state as the list last announced it: asking the list to announce it again would
        // run its whole ready-state update (rescan, selection, the engine's folder) a second time.
        if (presets != nullptr && presets->getDatabase() != nullptr) {
            // Busy elsewhere maps to "wait", scanning and parsing to "scan", and every other
            // non-ready state to "refresh".
            const std::int32_t state = presets->getDatabaseState();
            if (state == GS_Presets::Ready)
                setIndicator("ready", 0, true);
            else if (state == GS_Presets::BusyElsewhere)
                setIndicator("wait", 1, false);
            else if (state == GS_Presets::Scanning || state == GS_Presets::Parsing)
                setIndicator("scan", 1, false);
            else
                setIndicator("refresh", 1, false);
        }
    }
    // Brings every label and button in line with the list after wiring.
    updateTagInspectorButton();
    updateColumns();
    updateShowJunkButton();
    updateDisplayPath();
    updateRestoreLabel();
}

// --- columns ----------------------------------------------------------------------------------------

void GS_View_PresetBrowser::updateColumns()
{
    ModulePresetList* presets = list();
    const bool info = presets != nullptr && presets->getPreferences().showPresetInspector.value;
    // A script's small "columns" would give the list a negative weight, for which there is no
    // layout: the list column then becomes inactive as with weight 0.
    const std::int32_t listWeight = std::max(columns - 1 - (info ? 1 : 0), 0);
    showButtonOn(piece<GS_View_Button>(kSearchButton), searchMode);
    showButtonOn(piece<GS_View_Button>(kDirectoryButton), directoryMode);
    if (auto* stack = piece<GS_Layout::Stack>(kTagFilterFrameStack)) stack->setShown(searchMode);
    if (auto* stack = piece<GS_Layout::Stack>(kManagerFrameStack)) stack->setShown(directoryMode);
    // Weights in the order manager, selector, inspector, which is the order `draw` pairs them with
    // the stacks.
    columnWeights = {1, listWeight, info ? 1 : 0};
    if (auto* view = piece<GS_View_PresetSelector>(kSelectorView)) view->setColumnWeight(listWeight);
    updateViewMenuButtons();
    // The layout itself runs at the next `draw`.
    layoutPending = true;
    invalidate();
}

void GS_View_PresetBrowser::draw(GS_Context* context)
{
    // While the GUI editor is active (`editState` non-zero), every draw rewires and lays out
    // again. `giveCaption` keeps that from repainting buttons needlessly.
    if (layoutPending || editState != 0) {
        if (editState != 0) connectSubViews();
        const std::array<std::size_t, 3> names{kManagerStack, kSelectorStack, kInspectorStack};
        std::vector<GS_Layout::WeightedItem> items;
        // Stacks that are missing are left out, but the weight is still taken by the stack's
        // index, so weights and stacks stay paired.
        for (std::size_t i = 0; i < names.size(); ++i)
            if (auto* stack = piece<GS_Layout::Stack>(names[i])) items.emplace_back(columnWeights[i], stack);
        GS_Rect area = bounds;
        // The inner height is rounded to a whole number of rows. For example, height 105 with
        // marginV 5 and rowGrid 20 gives round(95 / 20) = 5 rows, so 100 + 10 = 110.
        area.height = std::round((bounds.height - 2 * marginV) / rowGrid) * rowGrid + 2 * marginV;
        GS_Layout::distributeWeighted({0, spacing, marginH, marginV}, items, area);
        layoutPending = false;
    }
    // Layout runs even when no context is given; only the painting needs one.
    if (context == nullptr) return;
    // The background colour is filled after the graphic, so where both are set the colour is
    // painted over it. The 2-pixel border comes last.
    if (graphics[0] != nullptr) graphics[0]->drawSimple(context, bounds, 1.0f);
    if (colours[kBackground] != nullptr) {
        context->setColour(colours[kBackground]);
        context->fillRect(bounds);
    }
    if (colours[kBorder] != nullptr) {
        context->setColour(colours[kBorder]);
        context->strokeRect(bounds, 2.0f);
    }
}

// --- searches ---------------------------------------------------------------------------------------

std::optional<std::string> GS_View_PresetBrowser::searchPathOfDisplayRoot() const
{
    const ModulePresetList* presets = list();
    if (presets == nullptr) return std::nullopt;
    const std::string& root = presets->getDisplayRootPath();
    // A root display path searches the whole database. Any other path is turned into a prefix
    // pattern, such as "/User" into "/User*".
    if (root == "/") return std::nullopt;
    return root + "*";
}

void GS_View_PresetBrowser::startNewSearch(const std::string& text, const std::vector<std::int64_t>& tagIDs,
                                           const std::vector<std::int64_t>& groupIDs,
                                           const std::optional<std::string>& searchPath)
{
    // Counts nesting for the duration of the call, including an early return or a throw. While the
    // count is above zero, `clearSearch` returns at once, so a clear reached during the folder
    // selection below cannot drop the item just made.
    struct Depth {
        std::int32_t& depth;
        explicit Depth(std::int32_t& d) : depth(d) { ++depth; }
        ~Depth() { --depth; }
    } depth(searchStartDepth);
    ModulePresetList* presets = list();
    if (!databaseUsable(presets)) return;
    GS_Presets::Database::Impl* impl = presets->getDatabase()->impl.get();
    // Without a search history there is nowhere to store the item, and nothing changes.
    if (impl->searchHistory == nullptr) return;
    std::shared_ptr<GS_Presets::SearchItem> item = impl->searchHistory->addItem(text, tagIDs, groupIDs, searchPath);
    if (item == nullptr) return;
    // The new item becomes the one the filter and text field edit.
    currentSearch = item;
    // Finds the search folder that holds this item. If there is none, null is passed and the
    // selection is cleared.
    PresetFolder* folder = presets->getRootFolder() != nullptr ? presets->getRootFolder()->findIf([&](const PresetFolder& f) {
        return dynamic_cast<const PresetSearchItemFolder*>(&f) != nullptr && f.getSearchItem() == item;
    })
                                                               : nullptr;
    presets->setSelectedFolder(folder, true);
}

void GS_View_PresetBrowser::clearSearch()
{
    // See the depth guard in `startNewSearch`.
    if (searchStartDepth > 0) return;
    if (currentSearch != nullptr) {
        ModulePresetList* presets = list();
        // Duplicates of the dropped search are removed from the history before the browser lets go
        // of it.
        if (databaseUsable(presets) && presets->getDatabase()->impl->searchHistory != nullptr)
            presets->getDatabase()->impl->searchHistory->removeDuplicatesOf(currentSearch->ID);
        currentSearch.reset();
    }
    // Every folder selection comes here: pieces that are clear already are left alone.
    if (GS_View_TagFilter* filter = tagFilter()) filter->resetFilter();
    // The text is cleared only when there is some.
    if (auto* field = piece<GS_View_TextInput>(kSearchTextInput); field != nullptr && field->getText()[0] != '\0')
        field->clearText();
}

void GS_View_PresetBrowser::showSearch()
{
    // The search view always has a search: an empty one is started, limited to the displayed root
    // folder.
    if (currentSearch == nullptr) startNewSearch({}, {}, {}, searchPathOfDisplayRoot());
    searchMode = true;
    directoryMode = false;
    updateColumns();
    markFirstColumn();
    updateSearchText();
}

void GS_View_PresetBrowser::updateSearchText()
{
    auto* field = piece<GS_View_TextInput>(kSearchTextInput);
    ModulePresetList* presets = list();
    if (field == nullptr || currentSearch == nullptr || presets == nullptr || presets->getDatabase() == nullptr) return;
    field->setText(
        GS_Presets::describeSearch(*currentSearch, presets->getDatabase()->impl->tagDescription, searchMode ? 0 : 1)
            .c_str());
}

void GS_View_PresetBrowser::tagFilterChanged(const std::vector<std::int64_t>& tagIDs,
                                             const std::vector<std::int64_t>& groupIDs)
{
    try {
        // Three cases: the browser's own search is edited in place and the selected folder
        // refreshed; an adopted search is copied into a new item keeping its text; with no search,
        // a new item holds only the tags.
        if (currentSearch != nullptr && !searchAdopted) {
            currentSearch->tagsIncluded = tagIDs;
            currentSearch->allInGroup = groupIDs;
            ModulePresetList* presets = list();
            if (databaseUsable(presets) && presets->getDatabase()->impl->searchHistory != nullptr) {
                presets->getDatabase()->impl->searchHistory->updateItem(currentSearch);
                presets->refreshSelectedFolder(true);
            }
        } else if (currentSearch != nullptr) {
            searchAdopted = false;
            const std::string text = currentSearch->searchString;
            startNewSearch(text, tagIDs, groupIDs, searchPathOfDisplayRoot());
        } else {
            startNewSearch({}, tagIDs, groupIDs, searchPathOfDisplayRoot());
        }
    } catch (const std::exception& e) {
        GS_STD::printf("%s", fmt::format("ERROR: preset browser tag filter change: {}", e.what()).c_str());
    }
}

void GS_View_PresetBrowser::textInputChanged(GS_View_TextInput* input, const char* text, bool abandoned)
{
    // Only the browser's own search field is handled here.
    if (input == nullptr || input != piece<GS_View_TextInput>(kSearchTextInput)) return;
    try {
        const std::string entered = text != nullptr ? text : "";
        GS_View_TagFilter* filter = tagFilter();
        const std::vector<std::int64_t> none;
        // Outside the search view the filter is hidden, so its tags do not take part in the
        // search.
        const std::vector<std::int64_t>& tags = filter != nullptr && searchMode ? filter->getTagList() : none;
        const std::vector<std::int64_t>& groups = filter != nullptr && searchMode ? filter->getGroupList() : none;
        if (currentSearch == nullptr) {
            if (abandoned &&
                (filter == nullptr || filter->getTagList().empty() || filter->getGroupList().empty()))
                return;
            // Copies: starting the search resets the filter's lists.
            const std::vector<std::int64_t> filterTags = filter != nullptr ? filter->getTagList() : none;
            const std::vector<std::int64_t> filterGroups = filter != nullptr ? filter->getGroupList() : none;
            startNewSearch(entered, filterTags, filterGroups, searchPathOfDisplayRoot());
        } else if (searchAdopted) {
            searchAdopted = false;
            // Copies for the same reason as below: starting the search resets the filter's lists
            // that `tags` and `groups` refer to.
            const std::vector<std::int64_t> t = tags;
            const std::vector<std::int64_t> g = groups;
            startNewSearch(entered, t, g, searchPathOfDisplayRoot());
        } else if (ModulePresetList* presets = list()) {
            if (databaseUsable(presets) && presets->getDatabase()->impl->searchHistory != nullptr)
                presets->getDatabase()->impl->searchHistory->changeItem(currentSearch, entered, tags, groups);
            presets->refreshSelectedFolder(true);
        }
        updateSearchText();
        // Puts the filter back to the tags of the search now current, since a new search may have
        // reset it.
        if (filter != nullptr && currentSearch != nullptr)
            filter->setFilter(currentSearch->tagsIncluded, currentSearch->allInGroup);
    } catch (const std::exception& e) {
        GS_STD::printf("%s", fmt::format("ERROR: preset browser search text: {}", e.what()).c_str());
    }
}

void GS_View_PresetBrowser::adoptSelectedSearch(const void* data)
{
    ModulePresetList* presets = list();
    // Only a message naming this list, with a folder selected, is acted on.
    if (presets == nullptr || !namesList(data, *presets) || presets->getSelectedFolderPath().empty()) return;
    PresetFolder* selected = presets->findFolder(presets->getSelectedFolderPath());
    auto* folder = dynamic_cast<PresetSearchItemFolder*>(selected);
    if (folder == nullptr) return;
    std::shared_ptr<GS_Presets::SearchItem> item = folder->getSearchItem();
    // Selecting the folder of the current search changes nothing.
    if (item == nullptr || item == currentSearch) return;
    if (GS_View_TagFilter* filter = tagFilter()) {
        if ((!item->tagsIncluded.empty() || !item->allInGroup.empty()) && presets->getDatabase() != nullptr) {
            const GS_Tags::Description& tags = presets->getDatabase()->impl->tagDescription;
            const GS_Tags::TagGroup* open = nullptr;
            for (const auto& g : tags.groups) {
                // With a whole group, the group with that ID opens. Otherwise it is the first
                // subgroup whose tag range holds the first included tag; for example, tag 42 falls
                // in a group spanning 40 to 49.
                if (!item->allInGroup.empty() ? g->tagGroupID == item->allInGroup.front()
                                              : g->parentID.has_value() && item->tagsIncluded.front() >= g->minTagID &&
                                                    item->tagsIncluded.front() <= g->maxTagID) {
                    open = g.get();
                    break;
                }
            }
            // Only a subgroup (one with a parent) is announced to the host, together with the
            // list's module name.
            if (open != nullptr && open->parentID.has_value())
                sendToHost(0, GS_Message::kShowTagGroup, static_cast<std::int32_t>(open->tagGroupID),
                           const_cast<char*>(presets->getModuleName().c_str()));
        }
        filter->setFilter(item->tagsIncluded, item->allInGroup);
    }
    // Marked adopted, so the next tag or text edit copies it into a new search instead of changing
    // the folder's item.
    currentSearch = item;
    searchAdopted = true;
    updateSearchText();
}

void GS_View_PresetBrowser::searchListChanged(const void* data)
{
    ModulePresetList* presets = list();
    if (currentSearch == nullptr || presets == nullptr || !namesList(data, *presets) || !databaseUsable(presets)) return;
    const auto& history = presets->getDatabase()->impl->searchHistory;
    if (history == nullptr) return;
    const auto& items = history->getItems();
    // The current search is kept only while its ID is still in the history; otherwise the filter
    // and field are cleared.
    const bool kept = std::any_of(items.begin(), items.end(),
                                  [&](const auto& item) { return item != nullptr && item->ID == currentSearch->ID; });
    if (!kept) clearSearch();
}

// --- path, buttons, labels --------------------------------------------------------------------------

void GS_View_PresetBrowser::updateDisplayPath()
{
    ModulePresetList* presets = list();
    auto* label = piece<GS_View_Label>(kDisplayPathLabel);
    if (presets == nullptr || label == nullptr) return;
    if (auto* stack = piece<GS_Layout::Stack>(kDisplayRootStack)) {
        const std::string& path = presets->getDisplayRootPath();
        PresetFolder* root = presets->getRootFolder();
        // The root strip is shown whenever the displayed folder is not the root folder. An empty
        // path gives null, which differs from the root unless that is null too.
        PresetFolder* shown = path.empty() ? nullptr : presets->findFolder(path);
        const bool active = shown != root;
        // Layout and repaint happen only when the shown state actually flips.
        if (stack->isShown() != active) {
            stack->setShown(active);
            markFirstColumn();
            invalidate();
        }
    }
    label->setText(presets->getDisplayRootPath().c_str());
}

void GS_View_PresetBrowser::updateRestoreLabel()
{
    ModulePresetList* presets = list();
    auto* label = piece<GS_View_Label>(kRestoreLabel);
    // Without a restore point the label keeps its previous text.
    if (presets != nullptr && label != nullptr && presets->getRestorePoint() != nullptr)
        label->setText(presets->getRestorePoint()->name.c_str());
}

void GS_View_PresetBrowser::updateTagInspectorButton()
{
    ModulePresetList* presets = list();
    auto* button = piece<GS_View_Button>(kShowTagInspectorButton);
    if (presets == nullptr || button == nullptr) return;
    // With an unusable database `fewGroups` is false, so the preference alone decides the button's
    // look.
    const bool fewGroups =
        databaseUsable(presets) && presets->getDatabase()->impl->tagDescription.groups.size() < 2;
    showButtonOn(button, !fewGroups && presets->getPreferences().showTagInspector.value);
}

void GS_View_PresetBrowser::updateShowJunkButton()
{
    ModulePresetList* presets = list();
    if (presets == nullptr) return;
    // The button shows on when junk is hidden.
    showButtonOn(piece<GS_View_Button>(kShowJunkButton), !presets->getShowJunk().value);
}

void GS_View_PresetBrowser::updateViewMenuButtons()
{
    auto* ps = piece<GS_View_Button>(kViewMenuButtonPS);
    auto* pi = piece<GS_View_Button>(kViewMenuButtonPI);
    if (ps == nullptr || pi == nullptr) return;
    ModulePresetList* presets = list();
    // The PS button shows while the inspector is off or there is no list, and the PI button
    // otherwise, so exactly one of the two is visible.
    const bool first = presets == nullptr || !presets->getPreferences().showPresetInspector.value;
    ps->setVisible(first, kAllLayers, false);
    pi->setVisible(!first, kAllLayers, false);
}

// --- the mouse and menus ----------------------------------------------------------------------------

void GS_View_PresetBrowser::mouseDoubleClick(vec2* where, std::uint32_t modifiers) { mouseDown(where, modifiers); }

bool GS_View_PresetBrowser::mouseDown(vec2* where, std::uint32_t modifiers)
{
    // Clicks only matter on the path label, with edges counted as inside; every path returns
    // false.
    if (where == nullptr) return false;
    try {
        auto* label = piece<GS_View_Label>(kDisplayPathLabel);
        if (label == nullptr || list() == nullptr) return false;
        const GS_Rect* r = label->getBounds();
        const bool inside = where->x >= r->x && where->x <= r->x + r->width && where->y >= r->y &&
                            where->y <= r->y + r->height;
        if (!inside) return false;
        // A control-click opens the menu of parent folders; a plain click selects the displayed
        // root folder.
        if ((modifiers & GS_Modifiers::kControl) != 0) return openPathMenu(where, modifiers);
        selectDisplayRoot();
    } catch (const std::exception& e) {
        GS_STD::printf("%s", fmt::format("ERROR: preset browser click: {}", e.what()).c_str());
    }
    return false;
}

bool GS_View_PresetBrowser::openPathMenu(vec2* where, std::uint32_t modifiers)
{
    ModulePresetList* presets = list();
    if (presets == nullptr || viewMan == nullptr) return false;
    GS_Menu::Menu menu({}, nullptr, viewMan);
    // One entry per level, from the displayed folder up to the root: "/User/Strings" gives
    // "Strings", "User" and "/", and the walk stops when `parentOf("/")` is empty.
    for (std::string path = presets->getDisplayRootPath(); !path.empty(); path = parentOf(path)) {
        // The path is captured by value and the list is fetched again when the entry is chosen, so
        // the entry acts on whatever list exists then.
        menu.addAction(lastComponentOf(path), [this, path] {
            ModulePresetList* target = list();
            if (target == nullptr) return;
            PresetFolder* folder = path == "/" ? target->getRootFolder() : target->findFolder(path);
            if (folder != nullptr) target->setDisplayRootFolder(folder, true);
        });
    }
    viewMan->openMenuModel(where, static_cast<std::int32_t>(modifiers), menu);
    return false;
}

void GS_View_PresetBrowser::selectDisplayRoot()
{
    ModulePresetList* presets = list();
    if (presets == nullptr) return;
    const std::string& rootPath = presets->getDisplayRootPath();
    PresetFolder* root = rootPath.empty() ? nullptr : presets->findFolder(rootPath);
    const std::string& selectedPath = presets->getSelectedFolderPath();
    PresetFolder* selected = selectedPath.empty() ? nullptr : presets->findFolder(selectedPath);
    // A file folder whose directory no longer exists counts as no selection. Even when it is the
    // root itself, the root is then selected again.
    if (const auto* files = dynamic_cast<const PresetFileFolder*>(selected); files != nullptr && !files->directoryExists())
        selected = nullptr;
    // Selecting is skipped when the root is already selected or cannot be found.
    if (selected != root && root != nullptr) presets->setSelectedFolder(root, true);
}

GS_View_MenuDelegate::Answer GS_View_PresetBrowser::performMenu(GS_ViewControl*, const vec2& point,
                                                                std::uint32_t modifiers)
{
    ModulePresetList* presets = list();
    if (presets == nullptr || viewMan == nullptr) return {};
    GS_Menu::Menu menu({}, nullptr, viewMan);
    const bool info = presets->getPreferences().showPresetInspector.value;
    GS_Menu::Action* showInfo = menu.addAction("Show Preset Info", [this] {
        // Toggles the preference, then recomputes the column weights so the inspector column
        // appears or goes.
        if (ModulePresetList* target = list()) target->togglePreference(target->getPreferences().showPresetInspector);
        updateColumns();
    });
    showInfo->flags = GS_Menu::checkableFlags(info);
    // The tag entry is offered only with two or more tag groups, and it is disabled while the
    // preset info is hidden.
    if (presets->getDatabase() != nullptr && presets->getDatabase()->impl->tagDescription.groups.size() >= 2) {
        GS_Menu::Action* tags = menu.addAction("Show Tags In Preset Info", [this] {
            if (ModulePresetList* target = list()) target->toggleShowTagInspector();
            updateColumns();
        });
        tags->flags = GS_Menu::checkableFlags(presets->getPreferences().showTagInspector.value) |
                      (info ? 0u : GS_Menu::kDisabledFlag);
    }
    vec2 at = point;
    viewMan->openMenuModel(&at, static_cast<std::int32_t>(modifiers), menu);
    return {true, false};
}

// --- progress, visibility, the editor's menu ----------------------------------------------------------

float GS_View_PresetBrowser::getProgress(GS_ViewControl*)
{
    ModulePresetList* presets = list();
    // No list gives an empty bar and an unusable database a full one. Otherwise the database's
    // atomic scan progress is read.
    if (presets == nullptr) return 0;
    if (!databaseUsable(presets)) return 1;
    return presets->getDatabase()->impl->scanProgress.load();
}

void GS_View_PresetBrowser::timer()
{
    // Pieces not found earlier are searched again at their next lookup.
    pieces.forgetMissing();
    if (pieces.indicator == nullptr) pieces.indicator = piece<GS_StateButton::Control>(kDatabaseIndicator);
    GS_ViewControl* indicator = pieces.indicator;
    if (indicator != nullptr && progressMayMove) {
        // After the job ends (`indicatorShowsJob` false), one more read is done, so the bar
        // settles on its final value.
        progressMayMove = indicatorShowsJob;
        // Progress is measured in whole pixels and the indicator repaints only when that number
        // changes. For example, 0.5 across 81 pixels gives floor(40.5) = 40.
        const float pixels = std::floor(getProgress(indicator) * indicator->getPaintBounds().width);
        if (pixels != progressPixels) {
            progressPixels = pixels;
            indicator->invalidate();
        }
    }
    // Nothing to watch: the browser leaves the ticks until a state is announced or a piece is
    // looked for in vain.
    if (!progressMayMove && pieces.missing == 0) setWantsTimer(false);
}

void GS_View_PresetBrowser::setVisible(bool on, std::uint32_t layers, bool withSiblings)
{
    GS_ViewControl::setVisible(on, layers, withSiblings);
    // Only a real change of the effective visibility acts; repeated calls with the same result
    // return here.
    const bool now = isVisible(true);
    if (now == wasVisible) return;
    wasVisible = now;
    ModulePresetList* presets = list();
    if (presets == nullptr) return;
    if (now) {
        // Opening sets the restore point that RESTORE and `kResetPresets` return to, and closing
        // drops it.
        presets->setRestorePoint();
        updateRestoreLabel();
    } else {
        presets->resetRestorePoint(nullptr);
    }
}

bool GS_View_PresetBrowser::buildEditMenu(vec2* where, bool withHeader)
{
    if (viewMan == nullptr) return false;
    // The base items go in without their own header, followed by a separator. The menu is run only
    // when this call built the header, and the result is whether an item was chosen.
    if (withHeader) beginEditMenu(where);
    GS_ViewControl::buildEditMenu(where, false);
    viewMan->addMenuItem(0, GS_MenuItemId{}, "-", nullptr, GS_Menu::kSeparatorFlag, nullptr);
    return withHeader ? viewMan->runMenu(0, 0) != 0 : true;
}
