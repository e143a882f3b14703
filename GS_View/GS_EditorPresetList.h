#pragma once
// A module's preset list as the editor's own machinery sees it: the handful of calls the view
// manager and the editor interface make on a list (stepping, the commands of the preset menu,
// the pending preset from the engine, the undo snapshot), and the maker of new lists.
//
// The lists themselves (ModulePresetList) and the process's preset manager live in gs_files,
// which sits above this library and calls into it; this library must not call up. So
// ModulePresetList implements this interface, and gs_files installs its maker with
// installEditorFiles(), which installEditor() calls in every program that shows an editor
// with presets. Without a maker the editor opens no list and behaves as a plug-in without
// presets (openPresetManager logs what it did not open).
//
// THREADS: the editor's thread, except setPendingPreset (any thread).

#include <cstdint>
#include <string>

class GS_ViewMan;
class ModulePresetList;
class PreferencesSyncedValue;

// The module name of the instance's main preset list: the one the wrappers' programs and the
// editor's preset commands go through.
inline constexpr const char* kPresetList = "Presets";

class GS_EditorPresetList {
public:
    // List kinds besides the instance's own lists (0 and 1).
    static constexpr std::int32_t kModuleStateKind = 2;  // one module's state
    static constexpr std::int32_t kTuningKind = 4;       // tuning files

    virtual ~GS_EditorPresetList() = default;

    // The list itself, for the callers above this library that know its whole type.
    virtual ModulePresetList* modulePresetList() = 0;

    virtual const std::string& getModuleName() const = 0;
    virtual std::int32_t getKind() const = 0;
    virtual GS_ViewMan* getViewMan() const = 0;
    // The view manager is being deleted: the list leaves it and from then on sends nothing.
    virtual void detachViewMan() = 0;
    // Whether the list has taken in all its database has to tell for now.
    virtual bool isSettled() const = 0;
    // The state the list's preset database last reported (a GS_Presets::DatabaseState).
    virtual std::int32_t getDatabaseState() const = 0;
    // The list writes its preset name into the string parameter of this id.
    virtual void bindParameter(std::int32_t paramId) = 0;

    virtual const std::string& getCurrentPresetName() const = 0;
    virtual const std::string& getCurrentPresetExtension() const = 0;
    virtual void setCurrentPreset(const char* name, const char* extension, std::int64_t presetId, bool idGiven) = 0;
    // Hands a preset over for the list's next timer step. [any thread]
    virtual void setPendingPreset(const char* name, const char* extension) = 0;

    // The preset menu's commands.
    virtual std::int32_t loadNextPreset() = 0;
    virtual std::int32_t loadPreviousPreset() = 0;
    virtual void hideEmptyFolders() = 0;
    virtual void toggleShowTagInspector() = 0;
    virtual PreferencesSyncedValue& getShowJunk() = 0;

protected:
    GS_EditorPresetList() = default;
    GS_EditorPresetList(const GS_EditorPresetList&) = default;
    GS_EditorPresetList& operator=(const GS_EditorPresetList&) = default;
};

// Makes a preset list of `moduleName` for the editor of `viewMan`, owned by the caller; none
// when it makes none. `extra` is the longest name the list allows.
using GS_PresetListMaker = GS_EditorPresetList* (*)(GS_ViewMan* viewMan, const char* moduleName,
                                                    const char* moduleShortName, std::int32_t kind,
                                                    std::uint64_t extra);

// Installs `maker` (none: no lists) for every editor of the process. [editor's thread, before
// the first editor opens]
void installPresetListMaker(GS_PresetListMaker maker);
