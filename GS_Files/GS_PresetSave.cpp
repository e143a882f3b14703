// Saving presets: the name checks, the folder a save goes into, the file a save format makes,
// the overwrite question and the write itself, then the engine's "PCore" texts and the list's
// current preset.
#include "GS_Files/GS_PresetSave.h"

#include "GS_Files/GS_ModulePresetList.h"
#include "GS_Files/GS_PresetFolderNames.h"
#include "GS_View/GS_ModalMessageBox.h"
#include "GS_View/GS_ViewControl.h"
#include "GS_View/GS_ViewMan.h"
#include "GS_View/GS_View_Interface.h"
#include "GlimmersetFrame/GS_AudioManager.h"
#include "GlimmersetFrame/GS_FileReplace.h"
#include "GlimmersetFrame/GS_Parameter.h"
#include "GlimmersetFrame/GS_STD.h"
#include "GlimmersetFrame/GS_SpecialFolders.h"
#include "GlimmersetFrame/GS_TextUtils.h"
#include "presets/GS_PresetDatabase.h"

#include <boost/filesystem/operations.hpp>
#include <fmt/format.h>

#include <cstdio>
#include <cstring>
#include <exception>
#include <fstream>
#include <string_view>
#include <utility>
#include <unistd.h>

namespace {

constexpr const char* kUserFolder = "User";
constexpr const char* kLocalFolder = "Local";

MPL_detail::StateWriter& stateWriter()
{
    static MPL_detail::StateWriter writer;
    return writer;
}

void writeBytes(const boost::filesystem::path& temporary, const std::vector<std::uint8_t>& bytes)
{
    std::ofstream out(temporary.string(), std::ios::binary | std::ios::trunc);
    if (!out) throw std::runtime_error("could not open the temporary file");
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    out.close();
    // A full disk shows only here: the rename must not put a cut file in place of the old one.
    if (!out) throw std::runtime_error("could not write the temporary file");
}

// A text of a fixed-size field, without reading past it.

// The database path split into its components; none for a path that does not begin with "/"
// or that holds an empty, "." or ".." component (a path from a project must not lead out of
// the preset folders).
std::optional<std::vector<std::string>> dbPathComponents(const std::string& dbPath)
{
    if (dbPath.empty() || dbPath.front() != '/') return std::nullopt;
    std::vector<std::string> parts;
    std::size_t start = 1;
    while (start <= dbPath.size()) {
        std::size_t end = dbPath.find('/', start);
        if (end == std::string::npos) end = dbPath.size();
        const std::string part = dbPath.substr(start, end - start);
        // A single trailing "/" is allowed; an empty component elsewhere is not.
        if (part.empty() && end != dbPath.size()) return std::nullopt;
        if (part == "." || part == "..") return std::nullopt;
        if (!part.empty()) parts.push_back(part);
        start = end + 1;
    }
    return parts;
}

// Whether database path `ancestor` is `path` or one of its ancestors, component by component.
bool coversPath(const std::string& ancestor, const std::string& path)
{
    const auto a = dbPathComponents(ancestor);
    const auto p = dbPathComponents(path);
    if (!a || !p || a->size() > p->size()) return false;
    for (std::size_t i = 0; i < a->size(); ++i)
        if ((*a)[i] != (*p)[i]) return false;
    return true;
}

bool isDirectory(const boost::filesystem::path& path)
{
    boost::system::error_code error;
    return boost::filesystem::is_directory(path, error);
}

bool pathTaken(const boost::filesystem::path& path)
{
    boost::system::error_code error;
    return boost::filesystem::exists(boost::filesystem::symlink_status(path, error));
}

void queueSaveFailedBox(GS_ViewMan* viewMan)
{
    if (viewMan == nullptr) return;
    viewMan->queueModalMessageBox(new GS_View_SimpleMessageBox(
        viewMan, "Saving file failed", "Sorry, this didn't work. \nPlease check your permissions or contact nolt support."));
}

// The text of string parameter `record` as the engine holds it now.
std::string parameterText(GS_View_Interface* editor, const GS_parameter* record)
{
    if (record == nullptr) return {};
    const auto* text = static_cast<const char*>(editor->getParameterValuePointer(record->ParamID));
    if (text == nullptr) return {};
    const auto capacity = static_cast<std::size_t>(record->maxValue > 0 ? record->maxValue : 0);
    return std::string(GS_STD::fieldText(text, capacity));
}

// "0Instnc" is 1 while the state for a file is taken, and 0 again on every way out.
class InstanceSaveMark {
public:
    explicit InstanceSaveMark(GS_View_Interface* editor)
        : editor(editor), record(editor->findParameter("PCore", "0Instnc"))
    {
        set(1.0f);
    }
    ~InstanceSaveMark() { set(0.0f); }
    InstanceSaveMark(const InstanceSaveMark&) = delete;
    InstanceSaveMark& operator=(const InstanceSaveMark&) = delete;

private:
    void set(float value)
    {
        if (record != nullptr) editor->view_setParameter(record->ParamID, &value);
    }
    GS_View_Interface* editor;
    const GS_parameter* record;
};

}  // namespace

// --- file operations --------------------------------------------------------------------------------

namespace MPL_detail {

bool canWriteFile(const boost::filesystem::path& path)
{
    // The probe has a name of its own: the file under `path` may be the one the user keeps.
    const boost::filesystem::path probe =
        path.parent_path() / ("." + path.filename().string() + "." + std::to_string(::getpid()) + ".probe");
    try {
        std::FILE* file = std::fopen(probe.c_str(), "w");
        if (file == nullptr) return false;
        const bool closed = std::fclose(file) == 0;
        const bool removed = std::remove(probe.c_str()) == 0;
        return closed && removed;
    } catch (const std::exception&) {
        return false;
    }
}

bool writeStateInfoFile(const boost::filesystem::path& path, const std::vector<std::uint8_t>& bytes)
{
    if (bytes.empty()) {
        GS_STD::printf("%s", fmt::format("ERROR: state of plugin empty on saving '{}'.", path.string()).c_str());
        return false;
    }
    try {
        GS_FileReplace::replaceViaTemporary(path, [&](const boost::filesystem::path& temporary) {
            if (stateWriter()) stateWriter()(temporary, bytes);
            else writeBytes(temporary, bytes);
        });
        return true;
    } catch (const std::exception& error) {
        GS_STD::printf("%s", fmt::format("ERROR: saving state info '{}': {}", path.string(), error.what()).c_str());
        return false;
    }
}

boost::filesystem::path makeBackupFile(const boost::filesystem::path& path)
{
    const std::string base = path.string() + ".bak";
    boost::filesystem::path backup = base;
    if (pathTaken(backup)) {
        const boost::filesystem::path second = base + "1";
        if (!pathTaken(second)) {
            backup = second;
        } else {
            for (const char* digit : {"", "1", "2"}) boost::filesystem::remove(base + digit);
        }
    }
    // A copy, not a move: until the new content is in place the preset stays under its name.
    boost::filesystem::copy_file(path, backup, boost::filesystem::copy_options::overwrite_existing);
    return backup;
}

StateWriter setStateWriterForTesting(StateWriter writer)
{
    StateWriter previous = std::move(stateWriter());
    stateWriter() = std::move(writer);
    return previous;
}

}  // namespace MPL_detail

// --- the list's side --------------------------------------------------------------------------------

GS_View_Interface* ModulePresetList::editorInterface() const
{
    return viewMan != nullptr ? viewMan->getEditorInterface() : nullptr;
}

std::vector<PresetSaveFolder> ModulePresetList::getDomainFolders() const
{
    std::vector<PresetSaveFolder> folders;
    if (viewMan == nullptr) return folders;
    const GS_ProcessDescription& description = viewMan->getProcessDescription();
    const SFolderNames names{GS_STD::fieldText(description.manufacturer, sizeof description.manufacturer),
                             GS_STD::fieldText(description.main, sizeof description.main),
                             GS_STD::fieldText(description.sub, sizeof description.sub)};
    auto add = [&](const char* name, const std::optional<boost::filesystem::path>& directory) {
        if (directory) folders.push_back({std::string("/") + name, *directory});
    };
    if (kind == ModulePresetList::kModuleStateKind) {
        add(kLocalFolder, SFindModuleDirectory(1, names.manufacturer, names.main, names.sub,
                                               presetFolderNameForModule(moduleName), SDirectoryMode::ExistingOnly));
    } else if (kind == 0 || kind == 1) {
        // The machine's folder is installed with the product; the user's is made on first use.
        add(kLocalFolder, SFindPluginDirectory(SDirectoryType::ProductPresets, 1, &names, SDirectoryMode::ExistingOnly));
        add(kUserFolder, SFindPluginDirectory(SDirectoryType::ProductPresets, 0, &names, SDirectoryMode::CreateMissing));
    }
    return folders;
}

std::optional<PresetSaveFolder> ModulePresetList::findSaveFolder(const std::string& dbPath) const
{
    const auto parts = dbPathComponents(dbPath);
    if (!parts || parts->empty()) return std::nullopt;
    for (const PresetSaveFolder& domain : getDomainFolders()) {
        if (domain.dbPath != "/" + parts->front()) continue;
        PresetSaveFolder folder = domain;
        for (std::size_t i = 1; i < parts->size(); ++i) {
            folder.dbPath += "/" + (*parts)[i];
            folder.directory /= (*parts)[i];
        }
        if (isDirectory(folder.directory)) return folder;
        return std::nullopt;
    }
    return std::nullopt;
}

bool ModulePresetList::displayRootCovers(const PresetSaveFolder& folder) const
{
    return !displayRootPath.empty() && coversPath(displayRootPath, folder.dbPath);
}

std::optional<PresetSaveFolder> ModulePresetList::getDefaultSaveFolder() const
{
    std::optional<PresetSaveFolder> choice;
    for (const std::string* path : {&selectedFolderPath, &currentFolderPath, &displayRootPath}) {
        if (!path->empty()) choice = findSaveFolder(*path);
        if (choice) break;
    }
    if (!choice) choice = findSaveFolder(std::string("/") + kUserFolder);
    if (!choice) choice = findSaveFolder(std::string("/") + kLocalFolder);
    if (!choice) return std::nullopt;

    const char* always =
        viewMan != nullptr
            ? viewMan->getPreferenceOrDefault(kPresetBrowserGroup, "Always Save Into User Folder", 0, "YES", 1)
            : "YES";
    if (always != nullptr && std::strcmp(always, "YES") == 0 && !noUserFolderSave) {
        const std::string user = std::string("/") + kUserFolder;
        if (!coversPath(user, choice->dbPath))
            if (std::optional<PresetSaveFolder> userFolder = findSaveFolder(user)) return userFolder;
    }
    return choice;
}

PresetSaveTarget ModulePresetList::makeSaveTarget(const std::string& name, const PresetSaveFolder& folder,
                                                  std::int32_t saveFormat) const
{
    PresetSaveTarget target;
    switch (saveFormat) {
    case kSaveNks: {
        GS_View_Interface* editor = editorInterface();
        GS_ProcessDescription description{};
        if (editor != nullptr) editor->getProcessDescription(description);
        target.extension = description.isSynth ? ".nksf" : ".nksfx";
        target.format = kSaveNks;
        return target;  // NKS files are not written by this list: no path
    }
    case kSaveJukeboxPatch:
        target.extension = ".repatch";
        target.format = kSaveJukeboxPatch;
        break;
    case kSaveHostFormat: {
        GS_View_Interface* editor = editorInterface();
        const char* extension = editor != nullptr ? editor->getPresetFileExtension() : nullptr;
        // A dot is put in front when the bridge gives its extension without one.
        const bool dotted = extension != nullptr && extension[0] == '.';
        target.extension = dotted ? std::string(extension) : std::string(".") + (extension != nullptr ? extension : "");
        target.format = kSaveHostFormat;
        break;
    }
    default:
        target.extension = ".qvp";
        target.format = kSaveNative;
        break;
    }
    target.path = GS_STD::makeFilePath(folder.directory, name, target.extension);
    return target;
}

bool ModulePresetList::savePreset(const char* name, std::int32_t noQuestion, std::int32_t exportOnly, void* folder)
{
    if (name == nullptr) return false;
    if (!GS_STD::isValidFileName(name)) {
        if (viewMan != nullptr) {
            const std::string message = std::string("The name '") + name + "' can't be used.";
            viewMan->queueModalMessageBox(new GS_View_SimpleMessageBox(viewMan, "Saving preset failed", message.c_str()));
        }
        return false;
    }
    const std::string trimmed = GS_STD::trim(GS_STD::sanitizeFileName(name));
    if (trimmed.empty()) {
        // Only an extension would be left: a hidden file that no list shows.
        GS_STD::printf("save preset: the name is empty, nothing saved");
        return false;
    }

    struct BusyScope {
        bool& flag;
        bool before;
        ~BusyScope() { flag = before; }
    } busyScope{busy, busy};
    busy = true;

    if (kind == 0 || kind == 1)
        return savePatch(trimmed, noQuestion != 0, exportOnly != 0, static_cast<const PresetSaveFolder*>(folder));
    if (kind == ModulePresetList::kModuleStateKind) return saveModulePreset(trimmed);
    GS_STD::printf("save preset: a list of kind %d saves no presets", kind);
    return false;
}

bool ModulePresetList::saveModulePreset(const std::string& name)
{
    GS_View_Interface* editor = editorInterface();
    if (editor == nullptr) return false;
    const std::vector<std::uint8_t> state = editor->setModuleSelect(moduleName.c_str());
    if (state.empty()) {
        GS_STD::printf("Error can't save module preset: state empty.");
        return false;
    }
    // A list whose folder was never chosen saves into its own folder, the one it would select first.
    const bool chosen = !selectedFolderPath.empty() && selectedFolderPath != "/";
    const std::string folderPath = chosen ? selectedFolderPath : std::string("/") + kLocalFolder;
    const std::optional<PresetSaveFolder> folder = findSaveFolder(folderPath);
    if (!folder) {
        GS_STD::printf("Error can't save module preset: no target folder selected.");
        return false;
    }
    const boost::filesystem::path path = GS_STD::makeFilePath(folder->directory, name, ".qvp");
    bool testWrite = true;
    if (pathTaken(path)) {
        const std::int32_t answer = viewMan->confirmOverwrite(path.string());
        if (answer == 0) return false;
        try {
            if (answer == 1) {
                GS_STD::printf("backing up Module Patch @ path '%s'", path.c_str());
                MPL_detail::makeBackupFile(path);
                testWrite = false;
            } else if (answer == 2) {
                GS_STD::printf("overwriting Module Patch @ path '%s'", path.c_str());
                testWrite = false;
            }
        } catch (const std::exception& error) {
            GS_STD::printf("save preset: no backup of '%s': %s", path.c_str(), error.what());
            queueSaveFailedBox(viewMan);
            return false;
        }
    }
    if (testWrite && !MPL_detail::canWriteFile(path)) {
        GS_STD::printf("Error occured while test writing file: '%s'", path.c_str());
        queueSaveFailedBox(viewMan);
        return false;
    }
    if (!MPL_detail::writeStateInfoFile(path, state)) return false;

    refreshSelectedFolder(false);
    currentPresetName = name;
    currentPresetExtension = ".qvp";
    if (GS_ViewControl* root = viewMan->getRootControl())
        root->sendToHost(0, PresetMessage::kChanged, 1, const_cast<char*>(moduleName.c_str()));
    return true;
}

bool ModulePresetList::savePatch(const std::string& name, bool noQuestion, bool exportOnly,
                                 const PresetSaveFolder* givenFolder)
{
    GS_View_Interface* editor = editorInterface();
    if (editor == nullptr) return false;
    const std::optional<PresetSaveFolder> folder =
        givenFolder != nullptr ? std::optional<PresetSaveFolder>(*givenFolder) : getDefaultSaveFolder();
    if (!folder) {
        GS_STD::printf("save preset: no folder to save '%s' into", name.c_str());
        return false;
    }
    const PresetSaveTarget target = makeSaveTarget(name, *folder, editor->getPresetFlag());
    if (target.path.empty()) {
        GS_STD::printf("save preset: %s files can't be saved here", target.extension.c_str());
        return false;
    }

    GS_Presets::Database::Impl* rows = database != nullptr ? database->impl.get() : nullptr;
    std::pair<std::int64_t, bool> existingRow{0, false};
    const bool replacing = pathTaken(target.path);
    if (replacing && rows != nullptr) existingRow = rows->findPresetId(name, target.extension, folder->dbPath);
    bool testWrite = true;
    if (replacing && !noQuestion) {
        const std::int32_t answer = viewMan->confirmOverwrite(target.path.string());
        if (answer == 0) return false;
        try {
            if (answer == 1) {
                GS_STD::printf("backing up Patch @ path '%s'", target.path.c_str());
                MPL_detail::makeBackupFile(target.path);
                testWrite = false;
            } else if (answer == 2) {
                GS_STD::printf("overwriting Patch @ path '%s'", target.path.c_str());
                testWrite = false;
            }
        } catch (const std::exception& error) {
            GS_STD::printf("save preset: no backup of '%s': %s", target.path.c_str(), error.what());
            queueSaveFailedBox(viewMan);
            return false;
        }
    }
    if (testWrite && !MPL_detail::canWriteFile(target.path)) {
        GS_STD::printf("Error occured while test writing file: '%s'", target.path.c_str());
        queueSaveFailedBox(viewMan);
        return false;
    }

    // The engine learns its folder and name before the state is taken, so that the file holds
    // its own name; a write that fails puts back what was there.
    const GS_parameter* folderParameter = editor->findParameter("PCore", "PFold");
    const GS_parameter* fileParameter = editor->findParameter("PCore", "PFile");
    const std::string previousFolderText = parameterText(editor, folderParameter);
    const std::string previousFileText = parameterText(editor, fileParameter);
    const std::string previousName = currentPresetName;
    const std::string previousExtension = currentPresetExtension;

    if (folderParameter != nullptr) setStringParameter(editor, folderParameter, folder->dbPath.c_str());
    if (target.format != kSaveJukeboxPatch) {
        currentPresetName = name;
        currentPresetExtension = target.extension;
    }
    if (fileParameter != nullptr) {
        const std::string text = currentPresetName + currentPresetExtension;
        GS_STD::printf("GS_View_Interface::sendPresetNameToAudioMan() %s", text.c_str());
        setStringParameter(editor, fileParameter, text.c_str());
    }

    bool written = false;
    std::vector<std::pair<const GS_parameter*, std::string>> emptiedMeta;
    {
        const InstanceSaveMark mark(editor);
        switch (target.format) {
        case kSaveHostFormat: {
            // A host preset carries no meta texts of its own: they are emptied, all or none.
            static const char* const metaNames[] = {"MetaA", "MetaD", "MetaH", "MetaB", "MetaCat", "MetaF", "MetaCha"};
            for (const char* metaName : metaNames)
                if (const GS_parameter* record = editor->findParameter("PCore", metaName))
                    emptiedMeta.emplace_back(record, parameterText(editor, record));
            if (emptiedMeta.size() == std::size(metaNames))
                for (const auto& meta : emptiedMeta) setStringParameter(editor, meta.first, "");
            else emptiedMeta.clear();
            written = MPL_detail::writeStateInfoFile(target.path, editor->getStateInfo());
            break;
        }
        case kSaveJukeboxPatch: written = MPL_detail::writeStateInfoFile(target.path, editor->exportJukeboxPatch()); break;
        default: written = MPL_detail::writeStateInfoFile(target.path, editor->setModuleSelect("Presets")); break;
        }
    }

    if (!written) {
        currentPresetName = previousName;
        currentPresetExtension = previousExtension;
        if (folderParameter != nullptr) setStringParameter(editor, folderParameter, previousFolderText.c_str());
        if (fileParameter != nullptr) setStringParameter(editor, fileParameter, previousFileText.c_str());
        for (const auto& meta : emptiedMeta) setStringParameter(editor, meta.first, meta.second.c_str());
        return false;
    }

    // The file's row follows it; a replaced file keeps its presetID and its favourite mark.
    if (rows != nullptr) {
        try {
            if (existingRow.second) {
                rows->deletePreset(existingRow.first, true);
                rows->addPreset(target.path, existingRow.first, true);
            } else {
                rows->addPreset(target.path, 0, false);
            }
        } catch (const std::exception& error) {
            GS_STD::printf("save preset: the database row of '%s' was not written: %s", target.path.c_str(), error.what());
        }
    }

    refreshSelectedFolder(false);
    if (target.format != kSaveJukeboxPatch) currentFolderPath = folder->dbPath;
    GS_ViewControl* root = viewMan->getRootControl();
    if (!exportOnly && displayRootCovers(*folder) && selectedFolderPath != folder->dbPath) {
        selectedFolderPath = folder->dbPath;
        if (root != nullptr) root->sendToHost(0, PresetMessage::kFolderTreeRefresh, 0, this);
    }
    if (target.format != kSaveJukeboxPatch) {
        if (root != nullptr) {
            root->sendToHost(0, PresetMessage::kChanged, 0, const_cast<char*>(getModuleName().c_str()));
            if (getModuleName() == "Presets")
                root->sendToHost(0, PresetMessage::kNameChanged, 0, const_cast<char*>(currentPresetName.c_str()));
        }
        viewMan->handlePresetNameChanged();
    }
    return true;
}
