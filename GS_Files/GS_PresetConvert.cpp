// Converting presets into the editor's save format: each preset is loaded into the instance and
// saved again beside its source, and the instance gets back the state it had before.
//
// A preset that does not load is skipped, never saved: the instance would still hold the
// previous preset's sound, and with the native format the target is the source itself. The
// state from before comes back on every way out, an error included.
#include "GS_Files/GS_ModulePresetList.h"

#include "GS_View/GS_Cocoa_Alerts.h"
#include "GS_View/GS_ModalMessageBox.h"
#include "GS_View/GS_UndoRecords.h"
#include "GS_View/GS_ViewControl.h"
#include "GS_View/GS_ViewMan.h"
#include "GS_View/GS_View_Interface.h"
#include "GlimmersetFrame/GS_AudioManager.h"
#include "GlimmersetFrame/GS_ControllerLayout.h"
#include "GlimmersetFrame/GS_Parameter.h"
#include "GlimmersetFrame/GS_STD.h"
#include "GlimmersetFrame/GS_TextUtils.h"

#include <boost/filesystem/operations.hpp>
#include <fmt/format.h>
#include <fmt/ranges.h>

#include <algorithm>
#include <exception>
#include <functional>
#include <optional>

namespace {

void logConversion(const std::string& text) { GS_STD::printf("%s", text.c_str()); }

// The engine's controller pages, without which no NKS file can be written.
bool engineHasControllerPages(GS_View_Interface* editor)
{
    GS_AudioMan* engine = editor != nullptr ? editor->getAudioMan() : nullptr;
    if (engine == nullptr) return false;
    std::vector<GS_ControllerLayoutPage> pages;
    engine->getControllerLayout(5, 8, pages);
    return !pages.empty();
}

// Puts the instance's state, preset and list fields back when it goes.
class ConversionSnapshot {
public:
    ConversionSnapshot(GS_ViewControl_StateUndo& record, std::function<void()> afterRestore)
        : record(record), afterRestore(std::move(afterRestore))
    {
    }
    ~ConversionSnapshot()
    {
        if (!armed) return;
        try {
            record.restore(record.getBefore());
            afterRestore();
        } catch (const std::exception& error) {
            logConversion(std::string("preset conversion: the state from before could not be restored: ") + error.what());
        }
    }
    ConversionSnapshot(const ConversionSnapshot&) = delete;
    ConversionSnapshot& operator=(const ConversionSnapshot&) = delete;
    void arm() { armed = true; }

private:
    GS_ViewControl_StateUndo& record;
    std::function<void()> afterRestore;
    bool armed = false;
};

// The extension of the files a conversion to `saveFormat` writes.
std::string convertedExtension(GS_View_Interface* editor, std::int32_t saveFormat, bool synth)
{
    if (saveFormat == kSaveNks) return synth ? ".nksf" : ".nksfx";
    if (saveFormat == kSaveHostFormat) {
        const char* bridge = editor->getPresetFileExtension();
        const std::string text = bridge != nullptr ? bridge : "";
        return !text.empty() && text.front() == '.' ? text : "." + text;
    }
    if (saveFormat == kSaveJukeboxPatch) return ".repatch";
    return ".qvp";
}

}  // namespace

bool ModulePresetList::convertPresets(const std::vector<PresetListItem>& rows)
{
    if (rows.empty()) return false;
    GS_View_Interface* editor = editorInterface();
    if (editor == nullptr || viewMan == nullptr) return false;
    const std::int32_t saveFormat = editor->getPresetFlag();
    GS_ProcessDescription description{};
    editor->getProcessDescription(description);

    // An NKS file needs the engine's controller pages; without them every save would fail the
    // same way, so the conversion fails as one save does, before anything is loaded.
    if (saveFormat == kSaveNks && !engineHasControllerPages(editor)) {
        logConversion("preset conversion: NKS files not written: no pages!");
        viewMan->queueModalMessageBox(new GS_View_SimpleMessageBox(
            viewMan, "Saving file failed", "Sorry, this didn't work. \nPlease check your permissions or contact nolt support."));
        return false;
    }

    const std::string extension = convertedExtension(editor, saveFormat, description.isSynth);

    // The snapshot is a record that never joins the history.
    GS_ViewControl_StateUndo snapshot(viewMan, "preset");
    const std::int64_t idBefore = currentPresetID;
    const bool hadID = hasPresetID;
    const std::string folderBefore = currentFolderPath;
    // The saves write the converted presets' names and folders into the engine's texts.
    std::vector<std::pair<const GS_parameter*, std::string>> textsBefore;
    for (const char* name : {"PFile", "PFold", "DFold"})
        if (const GS_parameter* record = editor->findParameter("PCore", name)) textsBefore.emplace_back(record, engineText(name));

    std::vector<std::int64_t> ids;
    for (const PresetListItem& row : rows) ids.push_back(row.getPresetID());
    const std::string selectedCopy = selectedFolderPath;

    // The rows are made anew whenever a save refreshes the list: look them up each time.
    const auto reselect = [&] {
        if (selectedFolderPath == selectedCopy) return;
        if (PresetFolder* folder = rootFolder->findDBPathInPresets(selectedCopy, false)) setSelectedFolder(folder, true);
    };
    const auto shownRow = [&](std::int64_t presetID) -> std::optional<PresetListItem> {
        for (const PresetListItem& item : shownPresets)
            if (item.getPresetID() == presetID) return item;
        return std::nullopt;
    };
    // The converted file goes beside its source: the tree's folder of the source's directory.
    const auto saveFolderOf = [&](const PresetListItem& row) -> PresetFileFolder* {
        return dynamic_cast<PresetFileFolder*>(rootFolder->findFSPathInPresets(row.getRow().fsFolder.string()));
    };

    // The targets: which exist already.
    std::vector<std::int64_t> existing;
    boost::filesystem::path lastExisting;
    for (const std::int64_t presetID : ids) {
        reselect();
        const std::optional<PresetListItem> row = shownRow(presetID);
        if (!row) continue;
        const PresetFileFolder* const folder = saveFolderOf(*row);
        if (folder == nullptr) continue;  // refused with a line when its turn comes
        const PresetSaveTarget target = makeSaveTarget(row->getName(), *folder, saveFormat);
        if (target.path.empty()) {
            runAlertWithButtons("Error", "Can't access NKS directory", {"OK"}, 4);
            return false;
        }
        boost::system::error_code error;
        if (boost::filesystem::exists(boost::filesystem::symlink_status(target.path, error))) {
            existing.push_back(presetID);
            lastExisting = target.path;
        }
    }

    if (!existing.empty()) {
        const std::string headline =
            existing.size() == 1
                ? fmt::format("preset '{}' already exists at '{}'.", lastExisting.filename().string(),
                              lastExisting.parent_path().string())
                : fmt::format("{} of {} presets already exists.", existing.size(), ids.size());
        std::vector<std::string> buttons{"Replace", "Skip", "Stop"};
        if (ids.size() == 1) buttons = {"Replace", "Stop"};
        const std::string answer = showAlertWithButtons(headline.c_str(), "What to do?", buttons, 2);
        if (answer == "Stop") return false;
        if (answer == "Skip")
            std::erase_if(ids, [&](std::int64_t id) { return std::find(existing.begin(), existing.end(), id) != existing.end(); });
    }

    std::int32_t saved = 0;
    std::vector<std::string> notLoaded;
    {
        // From here the instance holds other presets: whatever happens, the state from before
        // comes back when this scope ends, after the echo scope below has gone.
        ConversionSnapshot restore(snapshot, [&] {
            currentPresetID = idBefore;
            hasPresetID = hadID;
            currentFolderPath = folderBefore;
            for (const auto& [record, text] : textsBefore) setStringParameter(editor, record, text.c_str());
        });
        restore.arm();
        const EchoScope echo(*this);
        for (const std::int64_t presetID : ids) {
            std::string name;
            try {
                reselect();
                const std::optional<PresetListItem> row = shownRow(presetID);
                if (!row) continue;
                name = row->getName();
                PresetFileFolder* const folder = saveFolderOf(*row);
                if (folder == nullptr) {
                    logConversion(fmt::format("preset conversion: no folder of the tree holds '{}'", row->getFullPath()));
                    notLoaded.push_back(name);
                    continue;
                }
                if (!loadFileIntoEngine(row->getFullPath())) {
                    logConversion(fmt::format("preset conversion: '{}' did not load and is not converted", row->getFullPath()));
                    notLoaded.push_back(name);
                    continue;
                }
                if (savePreset(name.c_str(), 1, 1, folder)) ++saved;
            } catch (const std::exception& error) {
                logConversion(fmt::format("preset conversion: '{}' failed: {}", name, error.what()));
                notLoaded.push_back(name);
            }
        }
    }

    // The list's own fields may have been replaced by the saves: copies only from here on.
    const std::string module = moduleName;
    if (GS_ViewControl* root = viewMan->getRootControl()) {
        root->sendToHost(0, GS_Message::kPresetListChanged, 0, const_cast<char*>(module.c_str()));
        root->sendToHost(0, GS_Message::kPresetChanged, 0, const_cast<char*>(module.c_str()));
    }
    if (saved > 0 && saveFormat == kSaveNks) {
        const std::string plugin(GS_STD::fieldText(description.main, sizeof description.main));
        const std::string text = fmt::format(
            "{} presets saved as {}. Please go to preferences in your NKS host and Rescan the {} preset directory.", saved,
            extension, plugin);
        viewMan->queueModalMessageBox(new GS_View_SimpleMessageBox(viewMan, "Preset Conversion", text.c_str()));
    }
    if (!notLoaded.empty()) {
        const std::string text = fmt::format("{} presets could not be loaded and were not converted: {}", notLoaded.size(),
                                             fmt::join(notLoaded, ", "));
        viewMan->queueModalMessageBox(new GS_View_SimpleMessageBox(viewMan, "Preset Conversion", text.c_str()));
    }
    tellLists([](ModulePresetList& list) { list.presetListChanged(); });
    if (PresetFolder* shown = findFolder(displayRootPath)) setDisplayRootFolder(shown, true);
    return true;
}
