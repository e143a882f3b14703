#pragma once
// The folder tree of a preset list and the rows it hands out. Every list owns one tree under a
// PresetRootFolder "/"; a folder is known by its database path ("/User/Pads"), which follows from
// its parent and its name, and a row by the full path of its preset file.
//
// The file-backed kinds stand for folders on disk: a PresetFSFolder reads its sub-folders and
// presets from the directory itself, a PresetDBFolder takes its sub-folders from the directory
// or the preset database's folder cache and its presets from the database.
//
// Nothing here throws towards the list: a folder that cannot be listed is logged, keeps no
// children and marks its list's folder list outdated. Directory walks never descend into a link
// that leads back to a folder already on the way (a link to an ancestor) and stop at a depth of
// kMaxFolderDepth.
//
// THREADS: the editor's thread (the tree has no lock of its own).

#include "GS_View/GS_DragDrop.h"
#include "GlimmersetFrame/GS_FilesystemSupport.h"
#include "presets/GS_PresetDatabase.h"
#include "presets/GS_PresetQueries.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class GS_Graphic;
class GS_ViewMan;
class ModulePresetList;
class PresetFolder;

// One preset of a folder as the list shows it: the database row (or the row a file-system folder
// made up for the file), the text shown for it and the folder it belongs to.
class PresetListItem {
public:
    PresetListItem(GS_Presets::PresetRow row, PresetFolder* folder);
    virtual ~PresetListItem() = default;
    PresetListItem(const PresetListItem&) = default;
    PresetListItem(PresetListItem&&) = default;
    PresetListItem& operator=(const PresetListItem&) = default;
    PresetListItem& operator=(PresetListItem&&) = default;

    // Wraps each row into an item of `folder`; sorted with `less` when given (not stable).
    static std::vector<PresetListItem> makeList(GS_Presets::PresetRows rows, PresetFolder* folder,
                                                const std::function<bool(const PresetListItem&, const PresetListItem&)>& less = {});
    // Wraps each row into an item of `folder`, in the folder name order of the rows' names (each
    // name's key computed once).
    static std::vector<PresetListItem> makeListByName(GS_Presets::PresetRows rows, PresetFolder* folder);

    // Sets the display name by the extension, compared byte for byte: ".qvp" and ".tun" show the
    // bare name (empty display name), the host and NKS formats their format in brackets, any
    // other extension is appended as it is.
    void updateDisplayName();
    // The row's folder on disk joined with name + extension (a dot inside the name stays).
    std::string getFullPath() const;
    // The same path written into `out` (its earlier text replaced): a view that tests rows on
    // every paint reuses one string and allocates nothing once it is long enough.
    void writeFullPath(std::string& out) const;
    // The text the list shows: the display name, or the name when that is empty.
    const std::string& getShownName() const { return displayName.empty() ? row.name : displayName; }

    const std::string& getName() const { return row.name; }
    const std::string& getExtension() const { return row.extension; }
    std::int64_t getPresetID() const { return row.presetID; }
    const std::string& getDBFolder() const { return row.dbFolder; }
    std::int32_t getTag() const { return row.tagID; }
    const std::string& getDisplayName() const { return displayName; }
    PresetFolder* getFolder() const { return folder; }
    const GS_Presets::PresetRow& getRow() const { return row; }

private:
    GS_Presets::PresetRow row;
    std::string displayName;
    PresetFolder* folder;
};

// The drag operations a folder allows besides those the window system knows.
inline constexpr std::int32_t kFolderDragOperations =
    GS_DragDrop::Copy | GS_DragDrop::Change | GS_DragDrop::Add;  // 52

// Deeper folders are not read: a tree of links or a hostile folder cannot make a walk endless.
inline constexpr std::int32_t kMaxFolderDepth = 64;

// Packs the preset files `sources` into a new ZIP archive "Presets.zip" in `destination` ("Presets
// 1.zip", "Presets 2.zip" … when taken), each under its file name, a name taken numbered after
// the others; a file that cannot be read is logged and left out. The archive is written under a
// hidden temporary name and renamed into place only when complete: none (nothing left) when no
// name is free, nothing could be added or writing failed.
std::optional<std::filesystem::path> packPresetFiles(const std::vector<std::string>& sources,
                                                     const std::filesystem::path& destination);

class PresetFolder {
public:
    explicit PresetFolder(std::string name);
    // Deletes the children, the last one first.
    virtual ~PresetFolder();
    PresetFolder(const PresetFolder&) = delete;
    PresetFolder& operator=(const PresetFolder&) = delete;

    // --- drops and drags (the base takes nothing) ---
    virtual GS_DragDrop::Info getDropInfo(GS_DragDrop::Session* session);
    virtual bool performDrop(GS_DragDrop::Session* session);
    virtual std::int32_t getDragOperations(std::int32_t dragKind);

    // --- what the folder menu offers ---
    virtual bool canRename() const { return false; }
    virtual bool isMovable() const { return false; }
    virtual bool canRemove() const { return false; }
    virtual bool canCopy() const { return false; }
    virtual bool canCreateSubfolder() const { return false; }
    virtual const char* getRemoveText() const { return "Move to Trash"; }
    virtual bool canBeDisplayRoot() const { return false; }
    // Renames the folder (the base: nothing). The folder may be deleted during the call.
    virtual void rename(const std::string& newName);
    // Runs a menu action on the folder (the base: nothing). The folder may be deleted during the
    // call.
    virtual void performFolderAction(const std::string& action, const std::vector<std::string>& arguments);
    virtual const std::vector<std::string>& getFolderActions() const;

    // --- naming and place ---
    const std::string& getName() const { return name; }
    // A reference to text the folder keeps, so that painting the tree copies nothing.
    virtual const std::string& getDisplayName() const { return name; }
    virtual GS_Graphic* getIcon(GS_ViewMan* viewMan, bool showIcons);
    virtual bool isRoot() const { return false; }
    std::int32_t getLevel() const { return level; }
    PresetFolder* getParent() const { return parent; }
    // Whether this folder is `ancestor` or lies somewhere below it.
    bool liesWithin(const PresetFolder* ancestor) const
    {
        for (const PresetFolder* up = this; up != nullptr; up = up->getParent())
            if (up == ancestor) return true;
        return false;
    }
    const std::string& getDBPath() const { return dbPath; }
    virtual void setDBPath(const std::string& path) { dbPath = path; }
    // The parent's database path with the name appended as one more component.
    std::string buildDBPath() const;
    // The list that owns the tree the folder is attached to; none for a detached subtree.
    virtual ModulePresetList* getModulePresetList() const;

    bool isExpanded() const { return expanded; }
    virtual void setExpanded(bool on) { expanded = on; }
    // Every ancestor between the folder and the root is expanded (the folder's own flag does not
    // count).
    bool isVisible() const;
    bool isShown() const { return shown; }
    void setShown(bool on) { shown = on; }
    bool isCountStale() const { return countStale; }
    void setCountStale(bool on) { countStale = on; }
    // Recounts the folder's presets for the count it shows; the base shows none and only clears
    // the stale mark.
    virtual void updateCount() { countStale = false; }
    virtual bool isDraggable(std::int32_t) const { return draggable; }
    void setDraggable(bool on) { draggable = on; }

    // --- the tree ---
    // Stores the parent; when the folder is then below a root, its path and level (and those of
    // its subtree) follow it.
    void setParent(PresetFolder* newParent);
    virtual void updatePathAndLevel();
    // Appends `child` (owned from now on) and attaches it; the child it became.
    PresetFolder* addChild(std::unique_ptr<PresetFolder> child);
    // Takes `child` off the children and deletes it with its subtree. The list is told first
    // (ModulePresetList::dropCountRows), as for clearChildren.
    void removeChild(PresetFolder* child);
    // Deletes every child.
    void clearChildren();
    // Sorts the children with lessByName.
    void sortChildren();
    std::vector<PresetFolder*> getChildren() const;
    std::size_t childCount() const { return children.size(); }
    // Child `index` (below childCount), without copying the list as getChildren does.
    PresetFolder* getChild(std::size_t index) const { return children[index].get(); }
    // Clears the shown flag of the folder and of every folder below it; allocates nothing (a
    // view clears them on every paint).
    void clearShownFlags();
    // Null for a folder without children.
    PresetFolder* getFirstChild() const;
    PresetFolder* getLastChild() const;
    // Depth-first neighbours; collapsed folders are entered only with includeCollapsed.
    PresetFolder* getNextFolder(bool includeCollapsed) const;
    PresetFolder* getPreviousFolder(bool includeCollapsed) const;
    PresetFolder* getAncestorAtLevel(std::int32_t atLevel);
    // Rows below the folder: with `all` every descendant, else only those the tree shows.
    std::uint32_t countFolders(bool all) const;

    // The first descendant passing `test`: a direct child before any deeper folder, then each
    // child's subtree in order. The folder itself is never tested.
    PresetFolder* findIf(const std::function<bool(const PresetFolder&)>& test) const;
    PresetFolder* find(const char* folderName, bool fileFoldersOnly) const;
    PresetFolder* findDBPathInPresets(const std::string& path, bool fileFoldersOnly) const;
    PresetFolder* findFSPathInPresets(const std::filesystem::path& path) const;
    // The visitor sees `start`, then the subtree of its last child before that of its first.
    static void visitAll(PresetFolder* start, const std::function<void(PresetFolder&)>& visitor);
    // The folder name order: case- and width-insensitive, digit runs by value, never equal for
    // different names.
    static bool lessByName(const PresetFolder& a, const PresetFolder& b);
    // Whether two database paths name one folder as paths compare ("/a//b" is "/a/b"; a
    // trailing slash counts), without making path objects: the views look folders up on
    // every paint.
    static bool sameDBPath(std::string_view a, std::string_view b);

    // --- presets ---
    virtual std::int32_t countPresets() { return 0; }
    virtual std::vector<PresetListItem> getPresets() { return {}; }
    std::vector<std::string> getPresetPaths();
    virtual bool hasPresets() { return !getPresets().empty(); }
    virtual bool containsPresets() const;

    // --- what the list passes on ---
    virtual void handleDatabaseReady() {}
    virtual void handlePresetTagChanged(bool) {}
    virtual void handlePresetMetaDataChanged(GS_PresetMetaDataType) {}
    virtual void handlePresetsChanged() {}
    virtual void handlePresetListChanged() {}
    virtual void handlePresetFoldersChanged() {}
    virtual void handleSearchListChanged() {}
    virtual void handleSearchItemChanged() {}
    // The search a search-item folder stands for; none for every other kind.
    virtual std::shared_ptr<GS_Presets::SearchItem> getSearchItem() const { return nullptr; }

    // Logs level and name, then the children's.
    void dump() const;

    // --- dragging the folder out of the editor (GS_PresetFolderPromises.cpp) ---
    // The name the folder's exports are named after (promises, archives, files): its name.
    virtual std::string getExportName() const { return name; }
    // Appends what dragging the folder carries: a promise of the folder (drag kind 0 or 1) or of
    // a ZIP archive of it (drag kind 2), written later by `promiser`. Every promise names itself
    // by a single safe path component ("DropName").
    virtual void fillClipboardItems(GS_Clipboard::Items& items, GS_Clipboard::Promiser* promiser, std::int32_t dragKind);
    // Writes the content `item` promises into `destination`: the written path, or none when the
    // user stopped or the content could not be written whole (nothing partial is left). A name
    // taken at the destination is asked about (a ZIP archive is numbered instead); "Replace"
    // puts the old one in the Trash only once the new content is complete. Nothing escapes.
    std::vector<std::filesystem::path> getPromisedPaths(GS_Clipboard::Item& item,
                                                        const std::filesystem::path& destination);
    // Writes the content of a promise that is not a ZIP archive at `target`; true when written.
    // The base copies the folder's presets and sub-folders (copyPromisedPresets).
    virtual bool writePromisedContent(GS_Clipboard::Item& item, const std::filesystem::path& target);
    // Copies the presets of `folder` into `directory` (made when missing, one level) and its
    // sub-folders into sub-directories, recursively; a name taken in a directory is numbered
    // after the others. Each copy is recorded in the item's user data: key the written file,
    // value the source (both as text). False at the first folder or file that cannot be written.
    static bool copyPromisedPresets(GS_Clipboard::Item& item, const std::filesystem::path& directory,
                                    PresetFolder& folder, std::uint64_t maxNameLength);

    // --- what the folder tree view asks after a drop and of the folder menu ---
    // The action the view asks the user a text for after a drop (none: no question).
    virtual std::optional<std::string> getDropTextInputAction() const { return std::nullopt; }
    // The presets a folder action applies to.
    virtual std::vector<std::string> getFolderActionPresets() const { return {}; }
    // The tag a folder stands for (its favourite mark for a favourite folder).
    virtual std::optional<std::int64_t> getTagID() const { return std::nullopt; }
    // The text of the folder's entry for taking presets out of it (empty: it has none), and what
    // that entry does to the given rows (the base: nothing).
    virtual std::string getRemovePresetsText() const { return {}; }
    virtual void removePresets(const std::vector<PresetListItem>&) {}

protected:
    std::vector<std::unique_ptr<PresetFolder>> children;

private:
    std::string name;
    std::int32_t level = 0;
    bool expanded = false;
    PresetFolder* parent = nullptr;
    std::string dbPath;
    bool shown = false;
    bool countStale = true;
    bool draggable = true;
};

// The root "/" of a list's tree; it knows its list.
class PresetRootFolder : public PresetFolder {
public:
    explicit PresetRootFolder(ModulePresetList* list);
    bool isRoot() const override { return true; }
    void updatePathAndLevel() override {}
    ModulePresetList* getModulePresetList() const override { return list; }
    bool canBeDisplayRoot() const override { return true; }

private:
    ModulePresetList* list;
};

// A folder backed by a directory.
class PresetFileFolder : public PresetFolder {
public:
    PresetFileFolder(std::string name, std::filesystem::path fsPath);

    const std::filesystem::path& getDirectory() const { return fsPath; }
    // Something (a file, a folder, anything) is at the folder's path.
    bool directoryExists() const;

    std::int32_t getDragOperations(std::int32_t dragKind) override;
    GS_Graphic* getIcon(GS_ViewMan* viewMan, bool showIcons) override;
    bool canRename() const override;
    bool isMovable() const override;
    bool canRemove() const override;
    bool canCreateSubfolder() const override;
    bool containsPresets() const override { return true; }
    bool canBeDisplayRoot() const override { return true; }
    // Drops of folders, archives and presets (GS_PresetDrop.cpp): what a drop would do, chosen
    // by the Option key, the operations the source allows and the volume of the sources; the
    // drop itself copies, moves or unpacks into the directory, or into "User" where the list's
    // dropFolderFor sends it (the answer then names "User", and the drop copies or unpacks). Both
    // throw std::runtime_error "unsupported type" for a list kind other than 0, 2 and 4.
    GS_DragDrop::Info getDropInfo(GS_DragDrop::Session* session) override;
    bool performDrop(GS_DragDrop::Session* session) override;
    // Renames the directory (never over an existing entry), moves the database rows, rewrites the
    // list's selected path and rescans: this folder is deleted during the call.
    void rename(const std::string& newName) override;
    // "Move to Trash": the directory goes to the Trash; only when it went there are the rows, the
    // folder object (deleted during the call) and the selection changed.
    void performFolderAction(const std::string& action, const std::vector<std::string>& arguments) override;

    // Drag kinds 0 and 1 carry the directory itself (no promise), kind 2 promises a ZIP archive
    // of the folder tree, other kinds nothing.
    void fillClipboardItems(GS_Clipboard::Items& items, GS_Clipboard::Promiser* promiser, std::int32_t dragKind) override;
    // Packs the directory as it is on disk into a ZIP archive at `target` (".json" files,
    // hidden folders and "__MACOSX" left out; an empty file becomes a folder entry).
    bool writePromisedContent(GS_Clipboard::Item& item, const std::filesystem::path& target) override;

    // A new child of the caller's kind for fsPath / name, attached and sorted in; the disk is not
    // touched.
    PresetFolder* createSubFolder(const std::string& childName);
    // Replaces the children by those on disk (or in the database). Nothing escapes.
    virtual void readChildren() = 0;
    // Creates the directory with its missing parents when nothing is at its path; a failure is
    // logged and the caller goes on.
    void createIfMissing();
    virtual std::unique_ptr<PresetFileFolder> makeChildFolder(const std::string& childName,
                                                              const std::filesystem::path& childPath) = 0;

    // Which files of the directory the list of `kind` takes for presets (exact extensions).
    static bool isPresetFile(const std::string& extension);
    static bool isNativePresetFile(const std::string& extension);
    static bool isTuningFile(const std::string& extension);
    static bool acceptsForKind(std::int32_t kind, const std::string& extension);

protected:
    // The sub-directories of the folder in listing order; none (logged, list marked outdated)
    // when the directory cannot be listed. Links back to the folder or an ancestor are left out.
    std::vector<std::filesystem::path> listSubdirectories() const;
    // How deep below the root the directory walk is; past kMaxFolderDepth nothing is read.
    bool tooDeep() const;

private:
    std::filesystem::path fsPath;
};

// A file folder whose sub-folders and presets are read from the directory.
class PresetFSFolder : public PresetFileFolder {
public:
    using PresetFileFolder::PresetFileFolder;
    std::int32_t countPresets() override;
    // One row per preset file: presetIDs number them in listing order, then the rows are sorted by
    // the shown name.
    std::vector<PresetListItem> getPresets() override;
    bool hasPresets() override;
    void updatePathAndLevel() override;
    void readChildren() override;
    std::unique_ptr<PresetFileFolder> makeChildFolder(const std::string& childName,
                                                      const std::filesystem::path& childPath) override;

private:
    // The accepted preset files of the directory in listing order; none when it cannot be listed.
    std::vector<GS_FilesystemSupport::ListedEntry> presetFiles(bool firstOnly) const;
};

// A file folder whose presets come from the preset database.
class PresetDBFolder : public PresetFileFolder {
public:
    using PresetFileFolder::PresetFileFolder;
    // The database path also makes the folder's condition.
    void setDBPath(const std::string& path) override;
    std::int32_t countPresets() override;
    std::vector<PresetListItem> getPresets() override;
    void readChildren() override;
    std::unique_ptr<PresetFileFolder> makeChildFolder(const std::string& childName,
                                                      const std::filesystem::path& childPath) override;
    // Replaces the children by those of a folder-cache node (none: no children); the disk is not
    // read.
    void buildChildrenFromCache(const GS_Presets::FolderCacheNode* node);
    // The condition selecting the folder's own presets: "p.path = ?" with the database path.
    const GS_Presets::SqlQuery& getCondition() const { return condition; }

private:
    GS_Presets::SqlQuery condition;
};
