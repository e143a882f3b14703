// Saving presets: the name checks, the folder a save goes into, the file a save format makes,
// the overwrite question and the write itself, then the engine's "PCore" texts and the list's
// current preset.
#include "GS_Files/GS_PresetSave.h"

#include "GS_Files/GS_ModulePresetList.h"
#include "GS_View/GS_Cocoa_Alerts.h"
#include "GS_View/GS_ModalMessageBox.h"
#include "GS_View/GS_ViewControl.h"
#include "GS_View/GS_ViewMan.h"
#include "GS_View/GS_View_Interface.h"
#include "GlimmersetFrame/GS_AudioManager.h"
#include "GlimmersetFrame/GS_ControllerLayout.h"
#include "GlimmersetFrame/GS_FileReplace.h"
#include "GlimmersetFrame/GS_FilesystemSupport.h"
#include "GlimmersetFrame/GS_Parameter.h"
#include "GlimmersetFrame/GS_PresetMeta.h"
#include "GlimmersetFrame/GS_STD.h"
#include "GlimmersetFrame/GS_SpecialFolders.h"
#include "GlimmersetFrame/GS_TextUtils.h"
#include "nks/NKS_Data.h"
#include "nks/NKS_File.h"
#include "presets/NKS_PresetConverter.h"
#include "platform/folders/RegularFile.h"
#include "platform/fsevents/OwnWrites.h"
#include "presets/GS_PresetDatabase.h"
#include "presets/GS_Tags.h"

#include <boost/filesystem/operations.hpp>
#include <fmt/format.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <fstream>
#include <optional>
#include <string_view>
#include <system_error>
#include <utility>

#include <fcntl.h>
#include <unistd.h>

namespace {

constexpr const char* kUserFolder = "User";
constexpr const char* kLocalFolder = "Local";
constexpr const char* kSaveFailedHeadline = "Saving file failed";
constexpr const char* kSaveFailedText = "Sorry, this didn't work. \nPlease check your permissions or contact nolt support.";
// What the test write puts on the disk: room for a preset's first block.
constexpr std::size_t kProbeBytes = 4096;
// The largest preset file a backup is made of (far beyond any preset of the product).
constexpr std::uint64_t kBackupCap = std::uint64_t{256} << 20;

MPL_detail::StateWriter& stateWriter()
{
    static MPL_detail::StateWriter writer;
    return writer;
}

// The system's reason for the last failed call, after `what`.
[[noreturn]] void throwSystemError(const std::string& what)
{
    throw std::system_error(errno, std::generic_category(), what);
}

// A new file at `path` (created, or emptied) holding `size` bytes from `data`; every failure
// throws with the system's reason, and a short write (a full disk, a file size limit) is one.
void writeWholeFile(const boost::filesystem::path& path, const void* data, std::size_t size, const char* what)
{
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) throwSystemError(std::string("could not open ") + what);
    const auto* next = static_cast<const char*>(data);
    for (std::size_t left = size; left > 0;) {
        const ssize_t written = ::write(fd, next, left);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) {
            if (written == 0) errno = ENOSPC;
            const int reason = errno;
            ::close(fd);
            errno = reason;
            throwSystemError(std::string("could not write ") + what);
        }
        next += written;
        left -= static_cast<std::size_t>(written);
    }
    if (::close(fd) != 0) throwSystemError(std::string("could not write ") + what);
}

void writeBytes(const boost::filesystem::path& temporary, const std::vector<std::uint8_t>& bytes)
{
    // A full disk shows here: the rename must not put a cut file in place of the old one.
    writeWholeFile(temporary, bytes.data(), bytes.size(), "the temporary file");
}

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

bool isDirectory(const std::filesystem::path& path)
{
    std::error_code error;
    return std::filesystem::is_directory(path, error);
}

bool pathTaken(const boost::filesystem::path& path)
{
    boost::system::error_code error;
    return boost::filesystem::exists(boost::filesystem::symlink_status(path, error));
}

void queueSaveFailedBox(GS_ViewMan* viewMan)
{
    if (viewMan == nullptr) return;
    viewMan->queueModalMessageBox(new GS_View_SimpleMessageBox(viewMan, kSaveFailedHeadline, kSaveFailedText));
}

void logSaveLine(const std::string& line)
{
    GS_STD::printf("%s", line.c_str());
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

// Puts the text a string parameter held when the guard was made back on every way out, unless
// the change is kept.
class ParameterTextRestore {
public:
    ParameterTextRestore(GS_View_Interface* editor, const GS_parameter* record)
        : editor(editor), record(record), text(parameterText(editor, record))
    {
    }
    ~ParameterTextRestore()
    {
        if (restore && record != nullptr) setStringParameter(editor, record, text.c_str());
    }
    ParameterTextRestore(const ParameterTextRestore&) = delete;
    ParameterTextRestore& operator=(const ParameterTextRestore&) = delete;
    ParameterTextRestore(ParameterTextRestore&&) = delete;
    ParameterTextRestore& operator=(ParameterTextRestore&&) = delete;

    void keep() { restore = false; }
    const GS_parameter* parameter() const { return record; }

private:
    GS_View_Interface* editor;
    const GS_parameter* record;
    std::string text;
    bool restore = true;
};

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

// Whether a save may write `path`: when `asking` (a file is there), the user chose to back it
// up or overwrite it (logged with `kind`, the kind of file); a backup that failed, or a file
// no answer allowed that does not take a test write, refuses with a log line and the
// save-failed box.
bool readyToWrite(GS_ViewMan& viewMan, const boost::filesystem::path& path, bool asking, const char* kind)
{
    bool testWrite = true;
    if (asking) {
        const std::int32_t answer = viewMan.confirmOverwrite(path.string());
        if (answer == 0) return false;
        try {
            if (answer == 1) {
                GS_STD::printf("backing up %s @ path '%s'", kind, path.c_str());
                MPL_detail::makeBackupFile(path);
                testWrite = false;
            } else if (answer == 2) {
                GS_STD::printf("overwriting %s @ path '%s'", kind, path.c_str());
                testWrite = false;
            }
        } catch (const std::exception& error) {
            GS_STD::printf("save preset: no backup of '%s': %s", path.c_str(), error.what());
            queueSaveFailedBox(&viewMan);
            return false;
        }
    }
    std::string refusal;
    if (testWrite && !MPL_detail::canWriteFile(path, &refusal)) {
        GS_STD::printf("Error occured while test writing file: '%s' - %s", path.c_str(), refusal.c_str());
        queueSaveFailedBox(&viewMan);
        return false;
    }
    return true;
}

// Writes the state as a host preset at `path`. A host preset carries no meta texts: they are
// emptied, all or none, while the state is taken, and come back afterwards so the engine and
// the next native save keep them.
bool writeHostPreset(GS_View_Interface* editor, const boost::filesystem::path& path)
{
    std::vector<std::optional<ParameterTextRestore>> meta(GS_PresetMeta::kKeyCount);
    bool all = true;
    for (std::int32_t i = 0; i < GS_PresetMeta::kKeyCount; ++i) {
        meta[i].emplace(editor, editor->findParameter("PCore", GS_PresetMeta::kKeys[i].parameter));
        all = all && meta[i]->parameter() != nullptr;
    }
    for (auto& text : meta) {
        if (all) setStringParameter(editor, text->parameter(), "");
        else text->keep();
    }
    return MPL_detail::writeStateInfoFile(path, editor->getStateInfo());
}

}  // namespace

// --- file operations --------------------------------------------------------------------------------

namespace MPL_detail {

bool canWriteFile(const boost::filesystem::path& path, std::string* reason)
{
    // The probe has a name of its own, hidden like a replacement's temporary file so that the
    // folder's observer and scans pass over it: the file under `path` may be the one the user
    // keeps. It holds bytes, written through to the disk: an empty probe is made on a full disk.
    const boost::filesystem::path probe =
        path.parent_path() / gs::plat::fsevents::replacementTemporaryName(path.filename().string());
    static const std::vector<char> block(kProbeBytes, '\0');
    try {
        writeWholeFile(probe, block.data(), block.size(), "the test file");
        const int fd = ::open(probe.c_str(), O_RDONLY | O_CLOEXEC);
        const bool synced = fd >= 0 && ::fsync(fd) == 0;
        const int syncError = errno;
        if (fd >= 0) ::close(fd);
        ::unlink(probe.c_str());
        if (!synced) {
            errno = syncError;
            throwSystemError("could not write the test file to the disk");
        }
        return true;
    } catch (const std::exception& error) {
        ::unlink(probe.c_str());
        if (reason != nullptr) *reason = error.what();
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
    const bool bothTaken = pathTaken(backup) && pathTaken(base + "1");
    if (pathTaken(backup) && !bothTaken) backup = base + "1";
    // A copy, not a move: until the new content is in place the preset stays under its name. The
    // copy goes into a temporary file renamed into place when complete, so that a full disk
    // leaves no cut backup, and older backups go only once the new one is there.
    std::string bytes;
    std::string refusal;
    if (!gs::plat::readRegularFile(path.string(), kBackupCap, bytes, refusal))
        throw std::runtime_error("could not read " + path.string() + ": " + refusal);
    GS_FileReplace::replaceViaTemporary(backup, [&](const boost::filesystem::path& temporary) {
        writeWholeFile(temporary, bytes.data(), bytes.size(), "the backup");
    });
    if (bothTaken) {
        for (const char* digit : {"1", "2"}) boost::filesystem::remove(base + digit);
    }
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

bool ModulePresetList::displayRootCovers(const std::string& dbPath) const
{
    if (displayRootPath.empty()) return false;
    const PresetFolder* displayRoot = findFolder(displayRootPath);
    if (displayRoot == nullptr) return false;
    for (const PresetFolder* folder = findFolder(dbPath); folder != nullptr; folder = folder->getParent())
        if (folder == displayRoot) return true;
    return false;
}

PresetFileFolder* ModulePresetList::getDefaultSaveFolder() const
{
    // A database path from a project must not lead out of the preset folders.
    auto fileFolderAt = [this](const std::string& dbPath) -> PresetFileFolder* {
        if (dbPath.empty() || !dbPathComponents(dbPath)) return nullptr;
        return dynamic_cast<PresetFileFolder*>(findFolder(dbPath));
    };
    PresetFileFolder* choice = nullptr;
    if (auto* selected = fileFolderAt(selectedFolderPath); selected != nullptr && isDirectory(selected->getDirectory()))
        choice = selected;
    if (choice == nullptr)
        if (const PresetListItem* row = findCurrentPreset()) choice = fileFolderAt(row->getDBFolder());
    if (choice == nullptr) choice = fileFolderAt(currentFolderPath);
    if (choice == nullptr) choice = fileFolderAt(displayRootPath);
    if (choice == nullptr) choice = dynamic_cast<PresetFileFolder*>(rootFolder->find(kUserFolder, true));
    return choice != nullptr ? saveFolderFor(*choice) : nullptr;
}

PresetFileFolder* ModulePresetList::saveFolderFor(PresetFileFolder& choice) const
{
    auto* userFolder = dynamic_cast<PresetFileFolder*>(rootFolder->find(kUserFolder, true));
    // The machine's folder is never where a user's file goes: it holds what came with the
    // product, which a user cannot write or an update replaces. It is taken only when there is
    // no "User", so that the save reports the failure.
    const PresetFolder* domain = &choice;
    while (domain->getParent() != nullptr && !domain->getParent()->isRoot()) domain = domain->getParent();
    const bool inMachineDomain = domain->getParent() != nullptr && domain->getName() == kLocalFolder;
    const char* always =
        viewMan != nullptr
            ? viewMan->getPreferenceOrDefault(kPresetBrowserGroup, "Always Save Into User Folder", 0, "YES", 1)
            : "YES";
    const bool alwaysUser = always != nullptr && std::strcmp(always, "YES") == 0 && !noUserFolderSave;
    if (userFolder != nullptr && (inMachineDomain || alwaysUser)) {
        if (!choice.liesWithin(userFolder)) return userFolder;
    }
    return &choice;
}

PresetSaveTarget ModulePresetList::makeSaveTarget(const std::string& name, const PresetFileFolder& folder,
                                                  std::int32_t saveFormat) const
{
    PresetSaveTarget target;
    GS_View_Interface* editor = editorInterface();
    switch (saveFormat) {
    case kSaveNks: {
        // The editor's copy of the plug-in's description names the product and its folders.
        GS_ProcessDescription description{};
        if (viewMan != nullptr) description = viewMan->getProcessDescription();
        target.extension = description.isSynth ? ".nksf" : ".nksfx";
        target.format = kSaveNks;
        // NKS files go to the NKS preset folder whatever folder was chosen.
        const SFolderNames names{GS_STD::fieldText(description.manufacturer), GS_STD::fieldText(description.main),
                                 GS_STD::fieldText(description.sub)};
        const std::optional<boost::filesystem::path> nksFolder =
            SFindPluginDirectory(SDirectoryType::NksPresets, 1, &names, SDirectoryMode::CreateMissing);
        if (!nksFolder) {
            logSaveLine("GS_FileErr occurred while trying to get the NKS preset folder");
            return target;
        }
        boost::system::error_code error;
        const boost::filesystem::perms permissions = boost::filesystem::status(*nksFolder, error).permissions();
        const std::string permissionText = GS_FilesystemSupport::permissionsToString(permissions);
        logSaveLine(fmt::format("{} - {}", nksFolder->string(), permissionText));
        if (error || (permissions & boost::filesystem::owner_all) != boost::filesystem::owner_all) {
            logSaveLine(fmt::format("No permission to save in nks preset directory: '{}' - {}", nksFolder->string(),
                                permissionText));
            return target;
        }
        target.path = GS_STD::makeFilePath(*nksFolder, name, target.extension);
        return target;
    }
    case kSaveJukeboxPatch:
        target.extension = ".repatch";
        target.format = kSaveJukeboxPatch;
        break;
    case kSaveHostFormat: {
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
    target.path = GS_STD::makeFilePath(folder.getDirectory().string(), name, target.extension);
    return target;
}

bool ModulePresetList::savePreset(const char* name, std::int32_t noQuestion, std::int32_t exportOnly, void* folder)
{
    if (name == nullptr) return false;
    auto refuse = [this](const std::string& shown) {
        if (viewMan == nullptr) return false;
        const std::string message = "The name '" + shown + "' can't be used.";
        viewMan->queueModalMessageBox(new GS_View_SimpleMessageBox(viewMan, "Saving preset failed", message.c_str()));
        return false;
    };
    if (!GS_STD::isValidFileName(name)) return refuse(name);
    // Names are kept composed, and no longer than the list allows (counted in characters, as
    // renaming and numbered copies count them).
    const std::size_t longest = maxNameLength > 0 ? static_cast<std::size_t>(maxNameLength - 1) : GS_STD::kNoNameLengthLimit;
    const std::optional<std::string> composed = GS_STD::composedName(GS_STD::sanitizeFileName(GS_STD::trim(name)), longest);
    if (!composed) {
        logSaveLine("save preset: the name is not valid UTF-8, nothing saved");
        return refuse(GS_STD::codePageToUTF8(name, std::strlen(name), GS_STD::kCodePageWindows1252));
    }
    const std::string trimmed = GS_STD::trim(*composed);
    // Only an extension would be left: a hidden file that no list shows.
    if (trimmed.empty()) return refuse(trimmed);

    struct BusyScope {
        bool& flag;
        bool before;
        ~BusyScope() { flag = before; }
    } busyScope{busy, busy};
    busy = true;

    if (kind == 0 || kind == 1)
        return savePatch(trimmed, noQuestion != 0, exportOnly != 0, static_cast<PresetFileFolder*>(folder));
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
    // The state goes into the selected folder only: a list with none saves nothing.
    const auto* folder = !selectedFolderPath.empty() && dbPathComponents(selectedFolderPath)
                             ? dynamic_cast<const PresetFileFolder*>(rootFolder->findDBPathInPresets(selectedFolderPath, true))
                             : nullptr;
    if (folder == nullptr || !isDirectory(folder->getDirectory())) {
        GS_STD::printf("Error can't save module preset: no target folder selected.");
        return false;
    }
    const boost::filesystem::path path = GS_STD::makeFilePath(folder->getDirectory().string(), name, ".qvp");
    if (!readyToWrite(*viewMan, path, pathTaken(path), "Module Patch")) return false;
    if (!MPL_detail::writeStateInfoFile(path, state)) return false;

    refreshSelectedFolder(true);
    currentPresetName = name;
    currentPresetExtension = ".qvp";
    // The module's own name parameter follows the saved preset.
    if (parameterBound && parameterIndexPlusOne > 0)
        if (const GS_parameter* record = editor->getParamInfo(parameterIndexPlusOne - 1, false))
            setStringParameter(editor, record, name.c_str());
    if (const PresetListItem* row = findPresetForPath(path.string())) {
        const PresetListItem saved = *row;
        multiSelection.clear();
        addToSelection(saved);
    }
    notifyPresetChanged(true);
    return true;
}

bool ModulePresetList::writeNksFile(const std::string& name, const boost::filesystem::path& path)
{
    GS_View_Interface* editor = editorInterface();
    if (editor == nullptr) return false;
    try {
        const std::vector<std::uint8_t> state = editor->setModuleSelect(moduleName.c_str());
        const std::string_view text(reinterpret_cast<const char*>(state.data()), state.size());
        GS_ProcessDescription description{};
        if (viewMan != nullptr) description = viewMan->getProcessDescription();

        NKS_Data data;
        data.getPluginInfoChunk().setIntProperty(PluginInfoChunkProperty::vstMagic(),
                                                 static_cast<std::int32_t>(productPluginID()));
        NKS_PresetInfo info{name, "nolt", description.isSynth ? "INST" : "FX",
                            {std::string(GS_STD::fieldText(description.sub))}};
        static const GS_Tags::Description noTags;
        const GS_Tags::Description& tags =
            database != nullptr && database->impl != nullptr ? database->impl->tagDescription : noTags;
        if (!NKS_PresetConverter::fillNKSData(&data, info, tags.nksMapping.get(), text, tags))
            GS_STD::printf("NKS_PresetConverter::convert returned false with Preset %s", name.c_str());

        std::vector<GS_ControllerLayoutPage> pages;
        if (GS_AudioMan* engine = editor->getAudioMan()) engine->getControllerLayout(5, 8, pages);
        data.getControllerAssignmentChunk() = ControllerAssignmentChunk(pages.cbegin(), pages.cend());

        std::string pluginChunk = "#pgm=" + name + "\n";
        pluginChunk.append(text);
        data.setPluginChunk(pluginChunk.data(), pluginChunk.size());

        GS_STD::printf("saving nks preset %s", path.c_str());
        NKS_File::writeFile(path, &data);
        return true;
    } catch (const std::exception& error) {
        logSaveLine(fmt::format("ERROR: saving NKS preset '{}': {}", path.string(), error.what()));
    } catch (...) {
        logSaveLine(fmt::format("ERROR: saving NKS preset '{}': unknown error", path.string()));
    }
    return false;
}

bool ModulePresetList::savePatch(const std::string& name, bool noQuestion, bool exportOnly, PresetFileFolder* givenFolder)
{
    GS_View_Interface* editor = editorInterface();
    if (editor == nullptr || viewMan == nullptr) return false;
    PresetFileFolder* folder = givenFolder != nullptr ? givenFolder : getDefaultSaveFolder();
    if (folder == nullptr) {
        GS_STD::printf("save preset: no folder to save '%s' into", name.c_str());
        return false;
    }
    // The database tells every list of the new file before it returns, and the lists may build
    // their trees anew: nothing of the folder object is used after that.
    const std::string folderPath = folder->getDBPath();
    const PresetSaveTarget target = makeSaveTarget(name, *folder, editor->getPresetFlag());
    folder = nullptr;
    if (target.path.empty()) {
        if (target.format == kSaveNks) runAlertWithButtons("Error", "Can't access NKS directory", {"OK"}, 4);
        return false;
    }

    GS_Presets::Database::Impl* rows = database != nullptr ? database->impl.get() : nullptr;
    std::pair<std::int64_t, bool> existingRow{0, false};
    const bool replacing = pathTaken(target.path);
    if (replacing && rows != nullptr && target.format != kSaveNks) {
        try {
            existingRow = rows->findPresetId(name, target.extension, folderPath);
        } catch (const std::exception& error) {
            GS_Presets::logSqliteError(error);
        }
    }
    if (!readyToWrite(*viewMan, target.path, replacing && !noQuestion, "Patch")) return false;

    // The engine learns its folder and name before the state is taken, so that the file holds
    // its own name; a save that fails puts back what was there.
    ParameterTextRestore folderBack(editor, editor->findParameter("PCore", "PFold"));
    ParameterTextRestore fileBack(editor, editor->findParameter("PCore", "PFile"));
    struct CurrentPresetRestore {
        ModulePresetList& list;
        std::string name, extension;
        std::int64_t presetID;
        bool hasPresetID;
        bool restore = true;
        ~CurrentPresetRestore()
        {
            if (!restore) return;
            list.currentPresetName = name;
            list.currentPresetExtension = extension;
            list.currentPresetID = presetID;
            list.hasPresetID = hasPresetID;
        }
    } currentBack{*this, currentPresetName, currentPresetExtension, currentPresetID, hasPresetID};

    if (folderBack.parameter() != nullptr) setStringParameter(editor, folderBack.parameter(), folderPath.c_str());
    // A patch export is a copy for another program: the current preset, and the name the
    // engine keeps for the project, stay what they were.
    const bool becomesCurrent = target.format != kSaveJukeboxPatch;
    if (becomesCurrent) {
        currentPresetName = name;
        currentPresetExtension = target.extension;
        hasPresetID = false;
        sendPresetNameToAudioMan(currentPresetName.c_str(), currentPresetExtension.c_str());
    }

    bool written = false;
    {
        const InstanceSaveMark mark(editor);
        switch (target.format) {
        case kSaveHostFormat: written = writeHostPreset(editor, target.path); break;
        case kSaveJukeboxPatch: written = MPL_detail::writeStateInfoFile(target.path, editor->exportJukeboxPatch()); break;
        case kSaveNks: {
            // An NKS file is no preset of the list's folders: the engine's folder texts stay as
            // they were before it.
            ParameterTextRestore folderAgain(editor, folderBack.parameter());
            ParameterTextRestore rootAgain(editor, editor->findParameter("PCore", "DFold"));
            if (folderAgain.parameter() != nullptr) setStringParameter(editor, folderAgain.parameter(), "");
            if (rootAgain.parameter() != nullptr) setStringParameter(editor, rootAgain.parameter(), "");
            written = writeNksFile(name, target.path);
            break;
        }
        default: written = MPL_detail::writeStateInfoFile(target.path, editor->setModuleSelect("Presets")); break;
        }
    }

    if (!written) {
        if (target.format == kSaveNks) queueSaveFailedBox(viewMan);
        return false;
    }
    folderBack.keep();
    fileBack.keep();
    currentBack.restore = false;
    // No database row and no refresh for a file outside the list's folders.
    if (target.format == kSaveNks) return true;

    const bool rootCovers = displayRootCovers(folderPath);
    // The file's row follows it; a replaced file keeps its presetID and its favourite mark.
    std::pair<std::int64_t, bool> savedRow{0, false};
    if (rows != nullptr) {
        try {
            if (existingRow.second) {
                rows->deletePreset(existingRow.first, true);
                savedRow = rows->addPreset(target.path, existingRow.first, true);
            } else {
                savedRow = rows->addPreset(target.path, 0, false);
            }
        } catch (const std::exception& error) {
            GS_STD::printf("save preset: the database row of '%s' was not written: %s", target.path.c_str(), error.what());
        }
    }
    // The saved file becomes the current preset under its row's presetID: the list selects its
    // row and every preset view shows its name.
    const bool takesRow = becomesCurrent && !exportOnly;
    if (takesRow && savedRow.second) setCurrentPreset(name.c_str(), target.extension.c_str(), savedRow.first, true);
    if (becomesCurrent) currentFolderPath = folderPath;

    if (PresetFolder* selected = usableFolder(selectedFolderPath)) shownPresets = selected->getPresets();
    const bool shown = savedRow.second && std::any_of(shownPresets.begin(), shownPresets.end(), [&](const PresetListItem& item) {
                           return item.getPresetID() == savedRow.first;
                       });
    if (rootCovers && !shown && selectedFolderPath != folderPath && !exportOnly)
        if (PresetFolder* saved = findFolder(folderPath)) {
            setSelectedFolder(saved, true);
            send(GS_Message::kFolderTreeRefresh, 0, this);
        }
    tellEveryList([](ModulePresetList& list) { list.presetFoldersChanged(true); });

    if (becomesCurrent) {
        // Without a row (no database) the saved file is found among the shown rows by its name.
        if (takesRow && !savedRow.second) setCurrentPreset(name.c_str(), target.extension.c_str(), 0, false);
        else if (!takesRow) notifyPresetChanged(false);
        viewMan->handlePresetNameChanged();
    }
    return true;
}
