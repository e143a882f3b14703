// Loading presets: the readers of the preset file kinds the product accepts, and the list's
// side of a load (undo record, current preset, the engine's "PFile" and "PFold", the messages
// to the views and the engine, the version check).
#include "GS_Files/GS_PresetLoad.h"

#include "GS_Files/GS_ModulePresetList.h"
#include "GS_View/GS_ModalMessageBox.h"
#include "GS_View/GS_UndoRecords.h"
#include "GS_View/GS_ViewControl.h"
#include "GS_View/GS_ViewMan.h"
#include "GS_View/GS_View_Interface.h"
#include "GlimmersetFrame/GS_AudioManager.h"
#include "GlimmersetFrame/GS_AudioObject.h"
#include "GlimmersetFrame/GS_FileView.h"
#include "GlimmersetFrame/GS_Parameter.h"
#include "GlimmersetFrame/GS_STD.h"
#include "GlimmersetFrame/GS_TextUtils.h"
#include "nks/NKS_PresetState.h"
#include "platform/cf/PropertyList.h"
#include "platform/machine/FourCharCode.h"
#include "presets/GS_PresetDatabase.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <exception>
#include <limits>
#include <memory>
#include <optional>
#include <tuple>

namespace GS_PresetLoad {

namespace {

// Reads four bytes with the first as the lowest: the loop starts at the fourth byte and shifts
// each earlier one in below it, so the bytes 01 02 03 04 give 0x04030201.
std::uint32_t littleEndian32(const char* bytes)
{
    std::uint32_t value = 0;
    for (int i = 3; i >= 0; --i) value = (value << 8) | static_cast<unsigned char>(bytes[i]);
    return value;
}

// Works like littleEndian32 over eight bytes, so the eighth byte ends up as the highest; the
// caller must supply eight readable bytes.
std::uint64_t littleEndian64(const char* bytes)
{
    std::uint64_t value = 0;
    for (int i = 7; i >= 0; --i) value = (value << 8) | static_cast<unsigned char>(bytes[i]);
    return value;
}

// Reads four bytes with the first as the highest, so the bytes 01 02 03 04 give 0x01020304; the
// header of the .tfx file is read this way.
std::uint32_t bigEndian32(const char* bytes)
{
    std::uint32_t value = 0;
    for (int i = 0; i < 4; ++i) value = (value << 8) | static_cast<unsigned char>(bytes[i]);
    return value;
}

}  // namespace

// A linear scan that returns the first entry carrying the id. With duplicate ids, later ones are
// never found. Returns null when no entry matches.
const VstPresetEntry* VstPresetListing::find(const char (&id)[5]) const
{
    for (const VstPresetEntry& entry : entries)
        if (entry.is(id)) return &entry;
    return nullptr;
}

// Returns a listing whose read flag is false whenever the header or the list chunk cannot be
// trusted, so a caller can tell an unreadable file apart from a list that is merely empty.
VstPresetListing readVstPresetListing(const char* data, std::size_t size)
{
    VstPresetListing listing;
    // The header must be there in full and start with its magic before any offset inside it is
    // used.
    if (data == nullptr || size < kVstPresetHeaderSize || std::memcmp(data, "VST3", 4) != 0) return listing;
    // The class id (bytes 8 to 39) names the plug-in the preset was saved by; nothing here
    // depends on it.
    const std::uint64_t listOffset = littleEndian64(data + 40);
    // The subtraction runs only after listOffset <= size has held, so it cannot wrap. The 8 bytes
    // are the list tag and its entry count.
    if (listOffset == 0 || listOffset > size || size - listOffset < 8) return listing;
    const char* list = data + listOffset;
    if (std::memcmp(list, "List", 4) != 0) return listing;
    // The count is read as signed. A stored 0xFFFFFFFF becomes -1 and then 0 entries, and any
    // larger count is capped at kVstPresetMaxEntries.
    const auto declared = static_cast<std::int32_t>(littleEndian32(list + 4));
    const std::uint32_t count = declared < 0 ? 0u : std::min(static_cast<std::uint32_t>(declared), kVstPresetMaxEntries);
    // This is set before any entry is read, so a listing can be read with no entries at all;
    // loadPatch logs that case.
    listing.read = true;
    std::size_t position = static_cast<std::size_t>(listOffset) + 8;
    // Besides the count, each entry must also fit in the bytes that are left. Position only
    // advances after this check, so it never passes size and the subtraction cannot wrap.
    for (std::uint32_t i = 0; i < count && size - position >= kVstPresetEntrySize; ++i) {
        VstPresetEntry entry;
        std::memcpy(entry.id.data(), data + position, 4);
        entry.offset = littleEndian64(data + position + 4);
        entry.size = littleEndian64(data + position + 12);
        listing.entries.push_back(entry);
        position += kVstPresetEntrySize;
    }
    return listing;
}

// Gives the part of the file that holds the engine state of the component entry, past its headers.
// On refusal, the reason goes to refusal when the caller passed one.
std::optional<ByteRange> vstPresetComponentState(std::size_t fileSize, const char* data, const VstPresetEntry& entry,
                                                 std::string* refusal)
{
    // Each refusal stores its reason (only when asked for) and yields no range.
    auto refuse = [&](std::string reason) -> std::optional<ByteRange> {
        if (refusal != nullptr) *refusal = std::move(reason);
        return std::nullopt;
    };
    // This is written as size > fileSize - offset, so offset + size is never added up and cannot
    // overflow. For a file of 100 bytes, offset 90 and size 20 are refused because 20 > 10.
    if (entry.offset > fileSize || entry.size > fileSize - entry.offset)
        return refuse(fmt::format("the component state (offset {}, size {}) reaches beyond the file of {} bytes",
                                  entry.offset, entry.size, fileSize));
    if (data == nullptr || entry.size < kVstStateOffset)
        return refuse(fmt::format("the component state of {} bytes is too short", entry.size));
    const char* state = data + entry.offset;
    // A state that starts with the wrapper tag carries an extra header and skips
    // kVstWrappedStateOffset; any other state skips kVstStateOffset.
    const std::size_t skipped = std::memcmp(state, "VstW", 4) == 0 ? kVstWrappedStateOffset : kVstStateOffset;
    if (entry.size < skipped)
        return refuse(fmt::format("the wrapped component state of {} bytes is shorter than its headers", entry.size));
    // For an entry at offset 48 of 100 bytes, the range starts at 48 + skipped and is 100 -
    // skipped long, relative to the start of the file.
    return ByteRange{static_cast<std::size_t>(entry.offset) + skipped, static_cast<std::size_t>(entry.size) - skipped};
}

// Returns an empty string when the header passes. Otherwise it returns the first problem as a
// finished log line that names the path.
std::string checkTfxHeader(const char* data, std::size_t size, std::uint32_t pluginID, const std::string& path)
{
    if (data == nullptr || size < 4)
        return fmt::format("Error reading {}: file too short. file: {} header: {}.", path, size, kTfxHeaderSize);
    // The first big-endian word must equal the whole file length. A file of 300 bytes whose header
    // says 280 is refused here, before its fields are read.
    const std::uint32_t declared = bigEndian32(data);
    if (declared != size) return fmt::format("Error reading {}: filesize mismatch. file: {} header: {}.", path, size, declared);
    if (size < kTfxHeaderSize)
        return fmt::format("Error reading {}: file too short. file: {} header: {}.", path, size, kTfxHeaderSize);
    // Five fixed big-endian words follow the length. They are checked in this order, and the first
    // mismatch is the one reported.
    const struct {
        std::size_t offset;
        const char* field;
        std::uint32_t expected;
    } fields[] = {
        {4, "version", 1},
        {8, "manufacturer", gs::plat::fourCharCode("NOfX")},
        {12, "product", gs::plat::fourCharCode("nlQV")},
        {16, "pluginID", pluginID},
        {20, "chunk ID", gs::plat::fourCharCode("nolt")},
    };
    for (const auto& f : fields) {
        const std::uint32_t found = bigEndian32(data + f.offset);
        if (found != f.expected)
            return fmt::format("Error reading {}: {} mismatch. expected: {} header: {}.", path, f.field, f.expected, found);
    }
    return {};
}

// Each note starts out mapped to its own number. Only what the sections set changes that, and the
// results are then bounded.
TuningTable buildTuningTable(std::string_view text)
{
    TuningTable table;
    for (std::size_t note = 0; note < table.size(); ++note) table[note] = static_cast<float>(note);
    // The section reader needs a terminated text; a copy also ends a text without a final line
    // break.
    const std::string terminated(text);
    // Both sections are parsed into the same table, "[Exact Tuning]" second. The text after the
    // first occurrence of each header is handed to the parser.
    for (const char* header : {"[Tuning]", "[Exact Tuning]"}) {
        const std::size_t at = terminated.find(header);
        if (at != std::string::npos) parseTuningNotes(table.data(), terminated.c_str() + at + std::strlen(header));
    }
    // A value that is not finite goes back to the note's own number; for example, a NaN for note
    // 60 becomes 60.0. Values above kHighestTuningPitch are capped at it.
    for (std::size_t note = 0; note < table.size(); ++note) {
        if (!std::isfinite(table[note])) table[note] = static_cast<float>(note);
        else if (table[note] > kHighestTuningPitch) table[note] = kHighestTuningPitch;
    }
    return table;
}

}  // namespace GS_PresetLoad

namespace {

// The line is passed as an argument to a fixed "%s" format, so a percent sign in a path or a
// reason is printed as it is.
void logLoadLine(const std::string& line) { GS_STD::printf("%s", line.c_str()); }

// The file name of `path` split at its last dot: the name before it and the extension from it
// (with the dot). A name without dot has no extension.
std::pair<std::string, std::string> splitFileName(const std::string& path)
{
    // Only '/' counts as a separator. A path without one is taken whole as the file name.
    const std::size_t slash = path.find_last_of('/');
    const std::string fileName = slash == std::string::npos ? path : path.substr(slash + 1);
    const std::size_t dot = fileName.find_last_of('.');
    if (dot == std::string::npos) return {fileName, {}};
    // "/p/name.tar.gz" gives "name.tar" and ".gz", while ".hidden" gives an empty name and
    // ".hidden" as its extension.
    return {fileName.substr(0, dot), fileName.substr(dot)};
}

// The bytes of the preset file at `path`, or null: only a regular file within the preset cap is
// read (no link, pipe or device; an empty file is refused too). The file is opened first and
// only a refused one is looked at again: a file that is not there is the list's to report
// (checkFileExists: the box and a rescan), any other refusal gets its line. A load then costs
// no look at the file beyond reading it.
std::unique_ptr<GS_FileView::Buffer::Impl> mapPresetFile(ModulePresetList& list, const std::string& path)
{
    std::string refusal;
    // When the load refuses the file, it leaves its reason in refusal and returns null.
    std::unique_ptr<GS_FileView::Buffer::Impl> view =
        GS_FileView::FileMap::Impl::load(boost::filesystem::path(path), GS_FileView::kPresetFileCap, &refusal);
    // A false answer from checkFileExists means the file is gone. The list reports that itself, so
    // no second line is written here.
    if (view == nullptr && list.checkFileExists(path)) logLoadLine(fmt::format("Error reading {}: {}", path, refusal));
    return view;
}

// This is the headline of the box that checkPresetVersion queues.
constexpr const char* kVersionHeadline = "Plug-In too old for Preset!";

}  // namespace

// --- the engine's copies of the current preset and folder ------------------------------------------

void ModulePresetList::sendPresetNameToAudioMan(const char* name, const char* extension)
{
    // Without an editor or the "PFile" record, nothing is sent.
    GS_View_Interface* editor = editorInterface();
    if (editor == nullptr) return;
    const GS_parameter* record = editor->findParameter("PCore", "PFile");
    if (record == nullptr) return;
    // A null argument falls back to the current preset's own name or extension.
    const std::string presetName = name != nullptr ? name : currentPresetName;
    const std::string presetExtension = extension != nullptr ? extension : currentPresetExtension;
    // A name without extension stays as it is rather than gaining a lone dot.
    const bool dot = !presetExtension.empty() && presetExtension.front() != '.';
    const std::string text = presetName + (dot ? "." : "") + presetExtension;
    // The scope lives until the function returns, so it covers the parameter set below.
    const EchoScope echo(*this);
    setStringParameter(editor, record, text.c_str());
}

// A folder that is passed in is named as given. Only with null does this look up the selected
// folder and check on disk that its directory is there.
void ModulePresetList::sendSelectedFolderToAudioMan(const PresetFolder* folder)
{
    GS_View_Interface* editor = editorInterface();
    if (editor == nullptr) return;
    // The record is looked up first; when it is missing, the lookups below still run but nothing
    // is sent.
    const GS_parameter* record = editor->findParameter("PCore", "PFold");
    if (folder == nullptr) {
        if (selectedFolderPath.empty()) return;
        folder = findFolder(selectedFolderPath);
        if (folder == nullptr) return;
        // A folder whose directory went away is not named to the engine.
        if (const auto* files = dynamic_cast<const PresetFileFolder*>(folder)) {
            std::error_code error;
            // This is the error_code form, so a failed check returns false instead of throwing. An
            // unreadable directory counts as gone.
            if (!std::filesystem::is_directory(files->getDirectory(), error)) return;
        }
    }
    if (record != nullptr) setStringParameter(editor, record, folder->getDBPath().c_str());
}

// --- loads -------------------------------------------------------------------------------------------

void ModulePresetList::addPresetUndo()
{
    // The record is taken before any current field changes, so undoing it returns to the state
    // from before the load.
    if (viewMan != nullptr) viewMan->addUndoObject(new GS_ViewControl_StateUndo(viewMan, "preset"));
}

// The selection moves to the loaded preset's folder unless a folder is already selected and the
// preset shows among its rows. With an unknown id the preset never counts as shown, so the
// selection always moves.
void ModulePresetList::followCurrentFolder(bool idKnown)
{
    if (selectedFolderPath == currentFolderPath) return;
    bool shown = false;
    if (idKnown)
        for (const PresetListItem& item : shownPresets)
            if (item.getPresetID() == currentPresetID) shown = true;
    // For example, with folder A selected and a preset from B loaded that does not appear in A's
    // rows, the selection becomes B.
    if (selectedFolderPath.empty() || !shown) selectedFolderPath = currentFolderPath;
}

void ModulePresetList::announceLoad()
{
    GS_View_Interface* editor = editorInterface();
    // Only the main preset list tells the engine the name and folder. Every list notifies its
    // views and the engine.
    if (moduleName == kPresetList) {
        sendPresetNameToAudioMan(currentPresetName.c_str(), currentPresetExtension.c_str());
        // The folder is named as it is: whether its directory is there was looked at once, as
        // the file was loaded.
        sendSelectedFolderToAudioMan(findFolder(selectedFolderPath));
    }
    notifyPresetChanged(true);
    // The engine hears of the change through its message only after the views have been notified.
    if (editor != nullptr) editor->sendInterComMessage("AudioMan", "PRESET_CHANGED_VIA_GUI", "");
}

void ModulePresetList::loadPreset(const PresetListItem& shownItem)
{
    // Any exception from the steps below is logged under the shown item's name, and the load stops
    // at the step that threw.
    try {
        // A copy: the load may rebuild the shown rows the item belongs to.
        const PresetListItem item = shownItem;
        // Undo is recorded first, before the current fields change.
        addPresetUndo();
        currentPresetName = item.getName();
        currentPresetExtension = item.getExtension();
        currentFolderPath = item.getDBFolder();
        currentPresetID = item.getPresetID();
        hasPresetID = true;
        followCurrentFolder(true);
        const EchoScope echo(*this);
        // Its result is not checked: the selection and the announcement follow even when the
        // engine refused the file.
        loadFileIntoEngine(item.getFullPath());
        // The loaded item becomes the only selected row.
        multiSelection.clear();
        addToSelection(item);
        announceLoad();
    } catch (const std::exception& error) {
        logLoadLine(fmt::format("Error: could not load preset '{}': {}", shownItem.getName(), error.what()));
    }
}

// A path that matches a shown row loads as that row does. Any other path gets its id and folder
// from the database when one is usable.
void ModulePresetList::loadPresetFile(const std::string& path)
{
    try {
        addPresetUndo();
        if (database != nullptr) {
            // Delegating means this call and loadPreset each add an undo record for the same load.
            if (const PresetListItem* row = findPresetForPath(path)) {
                loadPreset(*row);
                return;
            }
            std::pair<std::int64_t, bool> found{0, false};
            GS_Presets::Database::Impl* impl = usableDatabase();
            if (impl != nullptr) found = impl->findPresetIdForFile(boost::filesystem::path(path));
            // When the database does not know the file, the id is 0 with no id known, and the
            // folder is empty.
            currentPresetID = found.first;
            hasPresetID = found.second;
            // The folder path is derived from the directory the file sits in, relative to the
            // database's root folders.
            currentFolderPath = found.second ? GS_Presets::fsPathToDbPath(
                                                   impl->rootFolders, boost::filesystem::path(path).parent_path())
                                             : std::string();
        }
        // Without a database, only the name and extension change here; the current id and folder
        // keep their earlier values.
        std::tie(currentPresetName, currentPresetExtension) = splitFileName(path);
        followCurrentFolder(hasPresetID);
        const EchoScope echo(*this);
        loadFileIntoEngine(path);
        multiSelection.clear();
        // There is no row to select, so the views are told that the selection changed to none.
        send(GS_Message::kPresetSelectionChanged, 0, this);
        announceLoad();
    } catch (const std::exception& error) {
        logLoadLine(fmt::format("Error: could not load path {}: {}", path, error.what()));
    }
}

// Returns whether state reached the engine. The kinds 0 and 1 go through loadPatch's file formats,
// and the other two kinds take the whole file as module state or as tuning text.
bool ModulePresetList::loadFileIntoEngine(const std::string& path)
{
    // The lock is held for the whole load; being recursive, it can be taken again by the same
    // thread during the load.
    const std::lock_guard<std::recursive_mutex> lock(mutex);
    GS_View_Interface* editor = editorInterface();
    bool handedOn = false;
    try {
        if (kind == 0 || kind == 1) {
            if (!loadPatch(path, &handedOn)) return false;
        } else if (kind == kModuleStateKind || kind == kTuningKind) {
            try {
                // The parameter index is stored plus one, so a value of 0 or less means none is
                // set.
                if (kind == kTuningKind && (!parameterBound || parameterIndexPlusOne <= 0)) {
                    logLoadLine("Error can't load tuning: Tune Parameter ID not set.");
                    return false;
                }
                const std::unique_ptr<GS_FileView::Buffer::Impl> file = mapPresetFile(*this, path);
                if (file == nullptr || editor == nullptr) return false;
                if (kind == kModuleStateKind) {
                    // After the state is set, the module's parameters are refreshed by its id, so
                    // the editor shows the loaded values.
                    handedOn = handOnState(file->data(), static_cast<std::size_t>(file->size()));
                    if (GS_parameterModuleInfo* module = editor->findModuleInfoByPath(moduleName.c_str()))
                        editor->refreshParameter(module->moduleID);
                } else {
                    const GS_PresetLoad::TuningTable table = GS_PresetLoad::buildTuningTable(
                        std::string_view(file->data(), static_cast<std::size_t>(file->size())));
                    // The engine copies as many bytes as the parameter declares: the table goes
                    // in a buffer of at least that size.
                    const std::int32_t index = parameterIndexPlusOne - 1;
                    const GS_parameter* record = editor->getParamInfo(index, false);
                    const float declared = record != nullptr ? record->maxValue : 0.0f;
                    std::size_t bytes = sizeof table;
                    // This uses the declared maximum when it is finite, larger than the table and
                    // below a million. If the table were 512 bytes, a maxValue of 1024.0 gives
                    // 1024 bytes with the last 512 zero, while a maxValue of 300 or NaN leaves
                    // 512.
                    if (std::isfinite(declared) && declared > static_cast<float>(bytes) && declared < 1.0e6f)
                        bytes = static_cast<std::size_t>(declared);
                    std::vector<std::uint8_t> buffer(bytes, 0);
                    std::memcpy(buffer.data(), table.data(), sizeof table);
                    editor->view_setParameter(index, buffer.data());
                    handedOn = true;
                }
            } catch (const std::exception& error) {
                logLoadLine(fmt::format("Error while loading '{}': {}", path, error.what()));
                return false;
            }
        } else {
            // Unknown kinds load nothing and skip the version check.
            return false;
        }
        // The version check is reached only by loads that went through without an early return.
        checkPresetVersion();
    } catch (const std::exception&) {
        // Only a throw that escapes the inner handlers lands here. It returns handedOn as it stood
        // when the throw happened.
        logLoadLine(fmt::format("Error: could not load path {}\n", path));
    }
    return handedOn;
}

// This is the single point where file state reaches the engine. Returns true once setStateInfo has
// been called.
bool ModulePresetList::handOnState(const char* bytes, std::size_t size)
{
    GS_View_Interface* editor = editorInterface();
    if (editor == nullptr || bytes == nullptr || size == 0) return false;
    // Sizes above the largest 32-bit signed value are refused and logged before the hand-over.
    if (size > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max())) {
        logLoadLine(fmt::format("Error: a state of {} bytes is too large to load.", size));
        return false;
    }
    editor->setStateInfo(bytes, size, moduleName.c_str());
    return true;
}

// The engine reports through the "outDtd" parameter whether the loaded state came from a newer
// version. Any value other than 0 queues the box.
void ModulePresetList::checkPresetVersion()
{
    GS_View_Interface* editor = editorInterface();
    const GS_parameter* record = editor != nullptr ? editor->findParameter("PCore", "outDtd") : nullptr;
    if (record == nullptr || viewMan == nullptr) return;
    // A NaN is not 0 either.
    if (editor->getParameterValue(record->ParamID, false) == 0.0f) return;
    const std::string message =
        std::string("This preset was created with a much newer software version. It may not sound as intended.\n\n"
                    "Please download the latest updates from ") +
        GS_ViewMan::makerWebSite() + "!";
    // The box is queued on the view manager rather than shown from inside the load.
    viewMan->queueModalMessageBox(new GS_View_SimpleMessageBox(viewMan, kVersionHeadline, message.c_str()));
}

// Returns 0 when there is no view manager or no definition row, and the .nksf and .tfx readers
// treat 0 as "no id to compare with".
std::uint32_t ModulePresetList::productPluginID() const
{
    if (viewMan == nullptr) return 0;
    const GS_ProcessDescription& description = viewMan->getProcessDescription();
    const GS_PluginDefinition* row =
        findPluginDefinitionByProduct(GS_STD::fieldText(description.sub, sizeof description.sub));
    return row != nullptr ? row->pluginID : 0;
}

// result tells whether the format's reader got through, and stateHandedOn tells whether state
// reached the engine. A .vstpreset with no component entry, or an .aupreset that failed to decode,
// still gives a true result.
bool ModulePresetList::loadPatch(const std::string& path, bool* stateHandedOn)
{
    bool handedOn = false;
    bool result = false;
    // Named strings rather than a structured binding, which a lambda may not capture in every
    // compiler the fuzz targets are built with.
    std::string name;
    std::string extension;
    std::tie(name, extension) = splitFileName(path);
    static const char* const kinds[] = {".qvp", ".fxp", ".vstpreset", ".nksf", ".nksfx", ".aupreset", ".tfx"};
    // The match is exact and case-sensitive, so ".FXP" or an unlisted extension reads nothing. The
    // name and folder are still sent below.
    const bool known = std::any_of(std::begin(kinds), std::end(kinds), [&extension = extension](const char* k) { return extension == k; });

    bool read = false;
    if (known) {
        const std::unique_ptr<GS_FileView::Buffer::Impl> file = mapPresetFile(*this, path);
        read = file != nullptr;
        const char* data = file != nullptr ? file->data() : nullptr;
        const auto size = file != nullptr ? static_cast<std::size_t>(file->size()) : std::size_t{0};
        if (file == nullptr) {
            // Refused with its line, or told to the user as gone.
        } else if (extension == ".qvp") {
            try {
                handedOn = handOnState(data, size);
                result = true;
            } catch (const std::exception& error) {
                logLoadLine(fmt::format("exception while trying to load qvp file: {}", error.what()));
            }
        } else if (extension == ".fxp") {
            try {
                // Everything after the fixed program header is taken as state. A 1000-byte file
                // hands on 1000 - kFxpProgramHeaderSize bytes.
                if (size < kFxpProgramHeaderSize) {
                    logLoadLine(fmt::format("Error reading {}: file too short. file: {} header: {}.", path, size,
                                        kFxpProgramHeaderSize));
                } else {
                    handedOn = handOnState(data + kFxpProgramHeaderSize, size - kFxpProgramHeaderSize);
                    result = true;
                }
            } catch (const std::exception& error) {
                logLoadLine(fmt::format("exception while trying to load VST2/fxp file: {}", error.what()));
            }
        } else if (extension == ".vstpreset") {
            try {
                logLoadLine("loading .vstpreset...");
                const GS_PresetLoad::VstPresetListing listing = GS_PresetLoad::readVstPresetListing(data, size);
                // This only logs. With no entries, both finds return null and nothing is handed
                // on.
                if (!listing.read || listing.entries.empty()) logLoadLine("loading failed obviously.");
                // The controller state belongs to the editor side of another host interface: it
                // is reported, never applied.
                if (const GS_PresetLoad::VstPresetEntry* controller = listing.find("Cont")) {
                    logLoadLine("loading the controller state...");
                    logLoadLine(fmt::format("size: {}", controller->size));
                }
                if (const GS_PresetLoad::VstPresetEntry* component = listing.find("Comp")) {
                    logLoadLine("loading the component state...");
                    logLoadLine(fmt::format("size: {}", component->size));
                    std::string refusal;
                    // The range is relative to the start of the file, so the state is read at data
                    // + offset.
                    if (const auto state = GS_PresetLoad::vstPresetComponentState(size, data, *component, &refusal))
                        handedOn = handOnState(data + state->offset, state->size);
                    else
                        logLoadLine(fmt::format("Error reading {}: {}.", path, refusal));
                }
                result = true;
            } catch (const std::exception& error) {
                logLoadLine(fmt::format("exception while trying to load VST3/vstpreset file: {}", error.what()));
            }
        } else if (extension == ".nksf" || extension == ".nksfx") {
            try {
                const std::uint32_t pluginID = productPluginID();
                if (pluginID == 0) {
                    logLoadLine(fmt::format("Error reading {}: no plug-in id for this product to compare with.", path));
                } else {
                    // The reader opens the file again by its path; the mapping above only
                    // established that the file could be read.
                    const NksPresetContents contents = readNksPreset(boost::filesystem::path(path), pluginID);
                    // The reader is given the id, and the id it reports back must still match
                    // before the state is used.
                    if (contents.pluginID != pluginID) {
                        logLoadLine(fmt::format("Error reading {}: pluginID mismatch. expected: {} file: {}.", path,
                                            pluginID, contents.pluginID));
                    } else {
                        handedOn = handOnState(contents.state.data(), contents.state.size());
                        result = true;
                    }
                }
            } catch (const std::exception& error) {
                logLoadLine(fmt::format("exception while trying to load nksf: {}", error.what()));
            }
        } else if (extension == ".aupreset") {
            bool decoded = false;
            // The state is the data value under the "GS_STATE" key. decoded separates a list that
            // parsed but lacks the key from one that did not parse, and the two get different
            // lines.
            const auto state = gs::plat::propertyListDictionaryData(data, size, "GS_STATE", &decoded);
            if (state) handedOn = handOnState(reinterpret_cast<const char*>(state->data()), state->size());
            else if (decoded) logLoadLine("ERROR: could not extract state data from AU preset.");
            else logLoadLine("ERROR: decoding AU preset failed.");
            result = true;
        } else if (extension == ".tfx") {
            try {
                const std::uint32_t pluginID = productPluginID();
                // Without a product id, the header is not checked at all.
                const std::string problem =
                    pluginID == 0 ? fmt::format("Error reading {}: no plug-in id for this product to compare with.", path)
                                  : GS_PresetLoad::checkTfxHeader(data, size, pluginID, path);
                if (!problem.empty()) {
                    logLoadLine(problem);
                } else {
                    // The state is everything after the fixed header, and the header check has
                    // already ensured that the file is at least that long.
                    handedOn = handOnState(data + GS_PresetLoad::kTfxHeaderSize, size - GS_PresetLoad::kTfxHeaderSize);
                    result = true;
                }
            } catch (const std::exception& error) {
                logLoadLine(fmt::format("exception while trying to load tfx file: {}", error.what()));
            }
        }
    }

    // The engine names the file the user chose, whether or not it loaded.
    sendPresetNameToAudioMan(name.c_str(), extension.c_str());
    // The folder of the file just read is there: named without a look at the disk.
    const PresetFolder* selected = read ? findFolder(selectedFolderPath) : nullptr;
    // The folder is named without a disk check only when it is a file folder whose directory
    // equals the file's parent. That comparison is lexical, so "/a/b/" and "/a/b" differ. Every
    // other case takes the checked default path.
    const auto* files = dynamic_cast<const PresetFileFolder*>(selected);
    if (files != nullptr && files->getDirectory() == std::filesystem::path(path).parent_path())
        sendSelectedFolderToAudioMan(selected);
    else
        sendSelectedFolderToAudioMan();
    // The out parameter is optional, and the caller in loadFileIntoEngine passes it to learn
    // handedOn.
    if (stateHandedOn != nullptr) *stateHandedOn = handedOn;
    return result;
}
