#pragma once
// Virtual folders of a preset list's tree that the preset database fills by a meta-data field or
// a favourite mark, and what drops on them do:
//   - PresetFolderWithCountInName, the base of every folder that shows its count after its name
//     ("Pads (12)", "Pads (*)" while the count is stale), and PresetQueryFolder, the base of those
//     whose presets a counting and a listing statement of the database find;
//   - PresetAuthorParentFolder, "Author": one PresetMetaDataFolder per distinct author below the
//     display root, then "[no Author]"; presets dropped on it get a new author the user types;
//   - PresetMetaDataFolder, one author or bank: lists and counts its presets, gives its value to
//     presets dropped on it, merges a folder of its own kind dropped on it, renames its value in
//     the whole database and takes it off its presets;
//   - PresetFavouriteFolder, one favourite mark (or Junk): marks dropped presets, merges another
//     mark's folder, imports a dropped favourites file, and is dragged out as a favourites file;
//   - PresetBankParentFolder, "Bank", the twin of "Author" for banks;
//   - PresetTagFolder, PresetUntaggedFolder, PresetDoubleNameFolder: the presets of one tag, those
//     without a tag of a group, those whose name is not unique (GS_PresetFolderKindsTags.cpp);
//   - PresetSearchFolder and PresetSearchItemFolder: the search history and the saved searches
//     with one folder per search (GS_PresetFolderKindsSearch.cpp);
//   - PresetVirtualFolder and PresetFavouriteParentFolder, containers, and the browser folders a
//     main list adds after its domain folders (GS_PresetBrowserFolders.cpp).
//
// Drops arrive as a GS_DragDrop::Session. A preview (getDropInfo) runs many times while the
// pointer moves and never writes; only performDrop and the folder actions change presets, and
// only with a ready database. Every entry a view calls catches what its clipboard items throw
// (items of the wrong content, user data of the wrong type): a preview answers "Not Allowed",
// a drop false, a log line says why.
//
// A drop, a rename or an action ends by telling the lists, and a parent then builds its children
// anew: the folder that ran it may be gone afterwards (folders are found again by path).
//
// THREADS: the editor's thread.

#include "GS_Files/GS_PresetFolder.h"
#include "GlimmersetFrame/GS_LogOnce.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class GS_Graphic;
class GS_ViewMan;
class ModulePresetList;

// The folder tree view as the source of a drag: the list it shows and the folder it drags. The
// folders find it behind the clipboard's Initiator by a dynamic cast.
class PresetFolderDragSource {
public:
    virtual ~PresetFolderDragSource() = default;
    virtual ModulePresetList* getDragSourceList() const = 0;
    // The folder being dragged, none when the drag carries no folder of the list.
    virtual PresetFolder* getDraggedFolder() const = 0;
};

// --- drop terms shared by the virtual folders -----------------------------------------------------
namespace PresetDropTerms {

// "Not Allowed", nothing affected, no operation.
GS_DragDrop::Info defaultInfo();
// The clipboard type of the list's presets: 3 for kind 0, 5 for kind 2, 6 for kind 4; any other
// kind throws std::runtime_error "unsupported type".
std::int32_t listPresetType(const ModulePresetList& list);
// The first item of the clipboard that carries files (kind 1) of `type`; none when there is none.
GS_Clipboard::Item* firstItemOfType(GS_DragDrop::Session& session, std::int32_t type);
// Change (16) when the drag source allows it, else none; stored in the session's info as well.
std::int32_t moveOrNone(GS_DragDrop::Session& session);
// The folder dragged from a folder tree view of `list`; none for any other drag.
PresetFolder* draggedFolderOf(GS_DragDrop::Session& session, const ModulePresetList* list);
// The paths of a dropped item as texts (std::bad_variant_access when it holds no paths).
std::vector<std::string> pathTexts(const GS_Clipboard::Item& item);

}  // namespace PresetDropTerms

// The browser graphic `name` when icons are shown; none otherwise or when the skin has no such
// graphic (said once per name and process, never per paint).
GS_Graphic* browserIcon(GS_ViewMan* viewMan, bool showIcons, const char* name);

// True when the name holds neither a slash nor a backslash; otherwise false after the alert
// "Name can't include / or \ characters.".
bool isValidFolderName(const std::string& name);

// The presets of the folder dragged from a folder tree view of `list`, by full path: its own,
// then those of each direct child in child order. Empty for any other drag.
std::vector<std::string> collectDraggedFolderPresetPaths(GS_DragDrop::Session& session, ModulePresetList* list);

// A folder that shows its preset count after its name.
class PresetFolderWithCountInName : public PresetFolder {
public:
    using PresetFolder::PresetFolder;

    // The name with " (*)" while the count is stale, else with the count in brackets.
    const std::string& getDisplayName() const override;
    bool containsPresets() const override;
    void updateCount() override;
    std::int32_t getCount() const { return count; }

protected:
    // The name the count is shown after.
    virtual std::string getBaseName() const { return getName(); }
    // The count is stale and the shown name is made again.
    void markCountStale();
    // A drop preview refused, logged once per run of its text: previews come with every move.
    GS_LogOnce previewRefusal;

private:
    mutable std::string displayName;
    mutable bool displayStale = true;  // the stale mark the shown name was made with
    std::int32_t count = 0;
};

// A counted folder whose presets two database statements find, one counting them and one
// listing them, both below the display root. Its count goes stale when its path changes and
// with every database change that can move a preset in or out of it.
class PresetQueryFolder : public PresetFolderWithCountInName {
public:
    // `iconName` is the browser graphic the folder shows; a kind without one picks its own.
    explicit PresetQueryFolder(std::string name, const char* iconName = nullptr);

    GS_Graphic* getIcon(GS_ViewMan* viewMan, bool showIcons) override;
    // Through the usable database: none without one, none (logged) when a statement fails.
    std::int32_t countPresets() override;
    std::vector<PresetListItem> getPresets() override;
    void updatePathAndLevel() override;
    void handleDatabaseReady() override { markCountStale(); }
    void handlePresetTagChanged(bool) override { markCountStale(); }
    void handlePresetsChanged() override { markCountStale(); }
    void handlePresetListChanged() override { markCountStale(); }

protected:
    virtual GS_Presets::SqlQuery makeCountQuery(ModulePresetList& list) const = 0;
    virtual GS_Presets::SqlQuery makeListQuery(ModulePresetList& list) const = 0;

private:
    const char* iconName;
};

// One value of a meta-data field (an author or a bank): the presets whose field equals it.
class PresetMetaDataFolder : public PresetQueryFolder {
public:
    // An empty name gives the folder for presets without a value: "[no Author]" ("[no Bank]" for
    // kind 7).
    PresetMetaDataFolder(const std::string& name, GS_Presets::SqlQuery condition, std::string dropActionText,
                         GS_PresetMetaDataType kind);

    GS_DragDrop::Info getDropInfo(GS_DragDrop::Session* session) override;
    bool performDrop(GS_DragDrop::Session* session) override;
    GS_Graphic* getIcon(GS_ViewMan* viewMan, bool showIcons) override;
    bool canRename() const override { return !isNoValueFolder(); }
    bool canRemove() const override { return !isNoValueFolder(); }
    const char* getRemoveText() const override;
    // Renames the value in every row of the database (asking first when the new value exists
    // below the display root: "Cancel" or "Merge"). A native preset's header is rewritten before
    // its row; a file that cannot be rewritten keeps the old value in file and row alike.
    void rename(const std::string& newName) override;
    // The remove text takes the value off every native preset the folder lists.
    void performFolderAction(const std::string& action, const std::vector<std::string>& arguments) override;

    bool isNoValueFolder() const;
    GS_PresetMetaDataType getKind() const { return kind; }
    // The value the folder's presets carry ("" for the no-value folder).
    std::string getValue() const { return condition.parameters.empty() ? std::string() : condition.parameters.front(); }

protected:
    GS_Presets::SqlQuery makeCountQuery(ModulePresetList& list) const override;
    GS_Presets::SqlQuery makeListQuery(ModulePresetList& list) const override;

private:
    GS_Presets::SqlQuery condition;  // "p.author=?" or "p.bank=?" with the value
    std::string dropActionText;
    GS_PresetMetaDataType kind;
};

// The parent of the folders of one meta-data field ("Author", "Bank"): one PresetMetaDataFolder
// per distinct value below the display root, in case-insensitive order, then the folder of
// presets without a value. Presets or a folder dropped on it get a new value the user types: the
// drop remembers the paths, the folder tree view asks for the value and runs the text input
// action with it.
class PresetValueParentFolder : public PresetFolder {
public:
    GS_DragDrop::Info getDropInfo(GS_DragDrop::Session* session) override;
    // Remembers the dropped paths for the text input action the view runs next.
    bool performDrop(GS_DragDrop::Session* session) override;
    GS_Graphic* getIcon(GS_ViewMan* viewMan, bool showIcons) override;
    void updatePathAndLevel() override;
    void handleDatabaseReady() override { rebuildValueFolders(kind); }
    // A change of the folder's own field builds the children anew; other fields leave them.
    void handlePresetMetaDataChanged(GS_PresetMetaDataType type) override;
    void handlePresetsChanged() override;
    void handlePresetListChanged() override { rebuildValueFolders(kind); }
    void handlePresetFoldersChanged() override { rebuildValueFolders(kind); }
    bool containsPresets() const override { return true; }
    // The text input action with one valid name gives it to the remembered paths.
    void performFolderAction(const std::string& action, const std::vector<std::string>& arguments) override;
    std::optional<std::string> getDropTextInputAction() const override { return std::string(texts.inputAction); }
    std::vector<std::string> getFolderActionPresets() const override { return dropPaths; }

    GS_PresetMetaDataType getKind() const { return kind; }

protected:
    // What one kind of parent shows and says.
    struct Texts {
        const char* name;            // "Author"
        const char* icon;            // "BrowserIcon-AuthorFolder"
        const char* presetsMessage;  // the preview of dropped presets
        const char* folderMessage;   // the preview of a dropped folder
        const char* inputAction;     // "New Author..."
    };
    PresetValueParentFolder(GS_PresetMetaDataType kind, const Texts& texts);

    // The children made anew for the distinct values of `kind` below the display root, in
    // case-insensitive order, then the no-value folder; nothing without a usable database. The
    // folders of values that remain stay (with their expansion and count).
    void rebuildValueFolders(GS_PresetMetaDataType kind);
    // Whether a folder dragged from this list's tree may be dropped.
    virtual bool acceptsDraggedFolder(const PresetFolder& dragged) const = 0;

private:
    GS_PresetMetaDataType kind;
    Texts texts;
    std::vector<std::string> dropPaths;
    GS_LogOnce previewRefusal;
};

// "Author": one folder per author below the display root, then "[no Author]".
class PresetAuthorParentFolder : public PresetValueParentFolder {
public:
    PresetAuthorParentFolder();

    // After a rebuild the engine's author text of the current preset follows its row.
    void handlePresetMetaDataChanged(GS_PresetMetaDataType type) override;
    void updateAuthorFolders() { rebuildValueFolders(GS_PresetMetaDataType::Author); }

    static constexpr const char* kNewAuthorAction = "New Author...";

protected:
    // An author folder (already below "Author") is refused.
    bool acceptsDraggedFolder(const PresetFolder& dragged) const override { return dragged.getParent() != this; }
};

// "Bank": one folder per bank below the display root, then "[no Bank]".
class PresetBankParentFolder : public PresetValueParentFolder {
public:
    PresetBankParentFolder();

    void updateBankFolders() { rebuildValueFolders(GS_PresetMetaDataType::Bank); }

    static constexpr const char* kNewBankAction = "New Bank...";

protected:
    // Any folder of the tree but "Bank" itself: its presets make the new bank.
    bool acceptsDraggedFolder(const PresetFolder& dragged) const override { return dragged.getDBPath() != getDBPath(); }
};

// The name of a favourite mark: "None" -1, "Junk" 0, "Favourite <n>" 1 to 98, else "?".
// (favouriteMarkName, GS_PresetFolderNames.h.)
// The graphic of a mark: "FavIcon-None", "JunkIcon", "FavIcon-<n>"; none for any other mark.
GS_Graphic* favouriteMarkIcon(std::int32_t mark, GS_ViewMan* viewMan);

// The file a clipboard item stands for: the last path of a path item; for a promise the file it
// already wrote ("PromisedPath"), else the file it writes into a private folder of its own (made
// 0700 under $XDG_RUNTIME_DIR, else the temporary folder, and removed with the item). A promise
// that writes nothing gives a path where nothing is. Throws std::bad_variant_access for an item
// without paths and std::bad_any_cast for a "PromisedPath" that is not text.
std::filesystem::path resolveClipboardItemPath(GS_Clipboard::Item& item);

// Completes `info` for a dropped favourites file: nothing when it cannot be read; on "Favourites"
// (no target mark) an import unless the file holds Junk marks only; on a favourite folder an
// import of a file of exactly one mark.
void getFavouritesImportDropInfo(GS_DragDrop::Session& session, GS_Clipboard::Item& item, GS_DragDrop::Info& info,
                                 std::optional<std::int32_t> targetMark);

// The promised item of a favourites folder dragged out as drag kind 1, a favourites file
// "<name>.nolt-fav", or 2, a ZIP archive "<name>.zip"; nothing for any other kind.
void addPromisedFavouritesItem(GS_Clipboard::Items& items, GS_Clipboard::Promiser* promiser, std::int32_t dragKind,
                               const std::string& exportName);

// Writes the favourites file of `mark` (of every favourite when none) from the list's ready
// database to `target`; false without a ready database or when no file was written.
bool writeFavouritesFileOf(ModulePresetList* list, const std::filesystem::path& target,
                           std::optional<std::int32_t> mark);

// Imports a dropped favourites file, first asking what to do with the marks presets already
// carry when there are some (`existingCount`): replace, merge or stop.
void importFavouritesItem(GS_Clipboard::Item& item, std::optional<std::int32_t> targetMark, ModulePresetList* list,
                          std::int32_t existingCount, const std::vector<std::int32_t>& existingMarks);

// The presets of one favourite mark (or Junk).
class PresetFavouriteFolder : public PresetQueryFolder {
public:
    explicit PresetFavouriteFolder(std::int32_t mark);

    GS_DragDrop::Info getDropInfo(GS_DragDrop::Session* session) override;
    bool performDrop(GS_DragDrop::Session* session) override;
    // Drag kind 1: a favourites file "<name>.nolt-fav"; 2: a ZIP archive; 0: the folder itself.
    void fillClipboardItems(GS_Clipboard::Items& items, GS_Clipboard::Promiser* promiser, std::int32_t dragKind) override;
    // A favourites file of the folder's mark (ready database only), or the folder's copy.
    bool writePromisedContent(GS_Clipboard::Item& item, const std::filesystem::path& target) override;
    std::int32_t getDragOperations(std::int32_t dragKind) override;
    GS_Graphic* getIcon(GS_ViewMan* viewMan, bool showIcons) override;
    bool canRemove() const override { return true; }
    // "Remove All <mark name> Marks".
    const char* getRemoveText() const override;
    // The remove text takes every mark off the folder's presets.
    void performFolderAction(const std::string& action, const std::vector<std::string>& arguments) override;
    std::optional<std::int64_t> getTagID() const override { return mark; }

    std::int32_t getMark() const { return mark; }

protected:
    GS_Presets::SqlQuery makeCountQuery(ModulePresetList& list) const override;
    GS_Presets::SqlQuery makeListQuery(ModulePresetList& list) const override;

private:
    std::string removeText;  // made once: the name of the mark never changes
    std::int32_t mark;
};

// --- tags -----------------------------------------------------------------------------------------

// The presets carrying one tag. Presets dropped on it get the tag ("Add Tag %1"), or with the
// Option key the tag instead of those of its sibling sub-groups ("Change Tag To %1").
class PresetTagFolder : public PresetQueryFolder {
public:
    // Named by the tag's first alias when `useAlias` is set and it has one, else by its name.
    PresetTagFolder(const GS_Tags::Tag& tag, bool useAlias);

    GS_DragDrop::Info getDropInfo(GS_DragDrop::Session* session) override;
    bool performDrop(GS_DragDrop::Session* session) override;
    std::string getRemovePresetsText() const override { return "Remove Tag '" + getName() + "'"; }
    // Takes the tag off the native presets among `rows`, header and row.
    void removePresets(const std::vector<PresetListItem>& rows) override;
    std::optional<std::int64_t> getTagID() const override { return tagID; }

protected:
    GS_Presets::SqlQuery makeCountQuery(ModulePresetList& list) const override;
    GS_Presets::SqlQuery makeListQuery(ModulePresetList& list) const override;

private:
    std::int64_t tagID;
};

// "[no Tags]": the presets without a tag past group 1. Presets dropped on it lose every tag of a
// tag group ("Remove All Tags").
class PresetUntaggedFolder : public PresetQueryFolder {
public:
    PresetUntaggedFolder();

    GS_DragDrop::Info getDropInfo(GS_DragDrop::Session* session) override;
    bool performDrop(GS_DragDrop::Session* session) override;

protected:
    GS_Presets::SqlQuery makeCountQuery(ModulePresetList& list) const override;
    GS_Presets::SqlQuery makeListQuery(ModulePresetList& list) const override;
};

// "Duplicate Names": the presets whose name more than one preset carries. Below a display root
// other than "/" the count takes every preset, anywhere, whose name repeats below the root, and
// the list the presets below the root whose name repeats anywhere.
class PresetDoubleNameFolder : public PresetQueryFolder {
public:
    PresetDoubleNameFolder();

    // Tags change no name; of the meta data only a new name changes which names repeat.
    void handlePresetTagChanged(bool) override {}
    void handlePresetMetaDataChanged(GS_PresetMetaDataType type) override;
    void handlePresetFoldersChanged() override { markCountStale(); }

protected:
    GS_Presets::SqlQuery makeCountQuery(ModulePresetList& list) const override;
    GS_Presets::SqlQuery makeListQuery(ModulePresetList& list) const override;
};

// --- searches -------------------------------------------------------------------------------------

// "Search History" or "Saved Searches": one PresetSearchItemFolder per search of its list, in the
// list's order.
class PresetSearchFolder : public PresetFolder {
public:
    // Kind 1 the search history, 0 the saved searches.
    PresetSearchFolder(std::shared_ptr<GS_Presets::SearchList> searches, std::int32_t kind);

    GS_Graphic* getIcon(GS_ViewMan* viewMan, bool showIcons) override;
    std::int32_t countPresets() override;
    void handleDatabaseReady() override { rebuildChildren(); }
    void handleSearchListChanged() override { rebuildChildren(); }
    bool containsPresets() const override;
    const std::vector<std::string>& getFolderActions() const override { return actions; }
    // The list's own action ("Clear"); the folders follow when it was done.
    void performFolderAction(const std::string& action, const std::vector<std::string>& arguments) override;

    // One folder per search of the list, made anew.
    void rebuildChildren();
    std::int32_t getKind() const { return kind; }
    const std::shared_ptr<GS_Presets::SearchList>& getSearchList() const { return searches; }

private:
    std::shared_ptr<GS_Presets::SearchList> searches;
    std::int32_t kind;
    std::vector<std::string> actions;
};

// One stored search, named by its ID and shown by its name (or what it looks for). Its presets
// are those the search finds below the display root, and with a tag folder or a favourite folder
// as display root only those carrying its tag.
class PresetSearchItemFolder : public PresetFolderWithCountInName {
public:
    explicit PresetSearchItemFolder(std::shared_ptr<GS_Presets::SearchItem> search);

    GS_Graphic* getIcon(GS_ViewMan* viewMan, bool showIcons) override;
    bool canRename() const override;
    std::int32_t countPresets() override;
    std::vector<PresetListItem> getPresets() override;
    void updatePathAndLevel() override;
    void handleDatabaseReady() override { refresh(); }
    void handlePresetTagChanged(bool) override { refresh(); }
    void handlePresetMetaDataChanged(GS_PresetMetaDataType) override { refresh(); }
    void handlePresetsChanged() override { refresh(); }
    void handlePresetListChanged() override { refresh(); }
    void handleSearchItemChanged() override { refresh(); }
    bool containsPresets() const override { return true; }
    // Renames a saved search (ready database only). Every list hears of the search lists
    // afterwards, valid name or not: this folder is deleted during the call.
    void rename(const std::string& newName) override;
    const std::vector<std::string>& getFolderActions() const override;
    // "Save Search" moves a history entry to the saved searches and selects it there; "Delete"
    // removes a saved search. Ready database only; this folder is deleted during the call.
    void performFolderAction(const std::string& action, const std::vector<std::string>& arguments) override;
    std::string getExportName() const override { return getBaseName(); }
    std::shared_ptr<GS_Presets::SearchItem> getSearchItem() const override { return search; }

    // The statements of the search: the count and the rows, both below the display root.
    GS_Presets::SqlQuery makeCountQuery() const;
    GS_Presets::SqlQuery makeListQuery() const;

protected:
    std::string getBaseName() const override { return label.empty() ? std::string("all presets") : label; }

private:
    // The label again, then the count is stale.
    void refresh();
    GS_Presets::SqlQuery makeQuery(bool count) const;
    const PresetSearchFolder* searchParent() const;

    std::shared_ptr<GS_Presets::SearchItem> search;
    std::string label;
};

// --- containers -----------------------------------------------------------------------------------

// A plain container ("Tags", "Categories", a tag group) with an optional icon.
class PresetVirtualFolder : public PresetFolder {
public:
    explicit PresetVirtualFolder(std::string name, std::optional<std::string> iconName = std::nullopt);
    GS_Graphic* getIcon(GS_ViewMan* viewMan, bool showIcons) override;

private:
    std::optional<std::string> iconName;
};

// "Favourites": the folders of the favourite marks 1 and up. A favourites file dropped on it is
// imported; dragged out it is a favourites file of every mark, or a ZIP archive.
class PresetFavouriteParentFolder : public PresetFolder {
public:
    PresetFavouriteParentFolder();

    GS_DragDrop::Info getDropInfo(GS_DragDrop::Session* session) override;
    // Imports a dropped favourites file (asking first when marks are taken); always false.
    bool performDrop(GS_DragDrop::Session* session) override;
    // Drag kind 1: a favourites file "<name>.nolt-fav"; 2: a ZIP archive; others nothing.
    void fillClipboardItems(GS_Clipboard::Items& items, GS_Clipboard::Promiser* promiser, std::int32_t dragKind) override;
    // The favourites file of every mark (ready database only).
    bool writePromisedContent(GS_Clipboard::Item& item, const std::filesystem::path& target) override;
    std::int32_t getDragOperations(std::int32_t) override { return GS_DragDrop::Generic | GS_DragDrop::Copy; }
    GS_Graphic* getIcon(GS_ViewMan* viewMan, bool showIcons) override;
    bool isDraggable(std::int32_t flags) const override { return (flags & 1) != 0; }
};

// The tag group named exactly `groupName` of the database's tag description as a virtual folder
// with one PresetTagFolder per tag (named by the tag); none when no group has that name.
std::unique_ptr<PresetVirtualFolder> createTagGroupFolder(const GS_Presets::Database& database,
                                                          const std::string& groupName);

// The browser folders of a main list, after its domain folders: "Search History", "Saved
// Searches", "Bank", "Favourites", "Junk", "Tags" (with two tag groups or more), "Author" and,
// with its preference on, "Duplicate Names".
void addBrowserFolders(ModulePresetList& list, GS_Presets::Database& database);
