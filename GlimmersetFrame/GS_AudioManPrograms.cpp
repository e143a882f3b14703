// MIDI programs: the table of binary state snapshots that program changes select, built from
// the preset files of the product's "MIDI Programs" folder (bank 0: its files, bank 1 on:
// its subfolders), and the tuning-text reader.
//
// The table is shared by all engines of a plug-in id and replaced as a whole. A program
// change may read it on the audio thread at any moment, so the new table is installed with
// one atomic exchange and the old one is freed only after every program change in progress
// has finished; the audio thread itself never frees one.

#include "GlimmersetFrame/GS_AudioManager.h"
#include "GlimmersetFrame/GS_EngineParts.h"
#include "GlimmersetFrame/GS_SharedValue.h"

#include "GlimmersetFrame/GS_FilesystemSupport.h"
#include "GlimmersetFrame/GS_MemoryRecord.h"
#include "GlimmersetFrame/GS_ParaMan.h"
#include "GlimmersetFrame/GS_Parameter.h"
#include "GlimmersetFrame/GS_STD.h"
#include "GlimmersetFrame/GS_SpecialFolders.h"
#include "GlimmersetFrame/GS_TextUtils.h"

#include <boost/filesystem/operations.hpp>
#include <fmt/format.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <string>
#include <string_view>
#include <thread>

namespace bfs = boost::filesystem;

namespace {

// These values go to GS_MemoryRecord along with kMemorySource on each allocate and release below.
constexpr int kLineStateCopy = 3060;
constexpr int kLineStateCopyRelease = 3061;
constexpr int kLineSnapshot = 3104;
constexpr int kLineSnapshotRelease = 3055;

// Program changes in progress in the whole process.
std::atomic<std::int32_t> programChangesInProgress{0};

// Raises the process-wide count for its lifetime, so createMidiPrograms knows when no program
// change can still hold an old table.
struct ProgramChangeScope {
    ProgramChangeScope() noexcept { programChangesInProgress.fetch_add(1); }
    ~ProgramChangeScope() { programChangesInProgress.fetch_sub(1); }
    ProgramChangeScope(const ProgramChangeScope&) = delete;
    ProgramChangeScope& operator=(const ProgramChangeScope&) = delete;
};

// Gives atomic load and exchange access to record.programs, the pointer that setMidiProgram and
// createMidiPrograms share.
std::atomic_ref<std::vector<MidiProgram>*> programTable(GS_InstanceRec& record) noexcept
{
    return std::atomic_ref<std::vector<MidiProgram>*>(record.programs);
}

// Releases every snapshot and then the vector itself. A null table does nothing.
void releasePrograms(std::vector<MidiProgram>* table)
{
    if (table == nullptr) return;
    for (MidiProgram& program : *table) {
        if (program.snapshot != nullptr) GS_MemoryRecord::release(program.snapshot, GS_AudioMan::kMemorySource, kLineSnapshotRelease);
    }
    delete table;
}

// A status error counts as not a folder.
bool isFolder(const bfs::path& path)
{
    boost::system::error_code error;
    return bfs::is_directory(path, error);
}

// Writes `text` into the PCore text parameter `name`, cut to its capacity.
void setFolderText(GS_AudioMan& engine, const char* name, const std::string& text)
{
    const GS_parameter* record = engine.findParameter("PCore", name);
    // A missing parameter, or a capacity below 1 (NaN included), leaves the parameter unchanged.
    if (record == nullptr || !(record->maxValue >= 1.0f)) return;
    // Length 0 hands over the whole capacity: a zeroed buffer of that size.
    std::string buffer(static_cast<std::size_t>(record->maxValue), '\0');
    // At most capacity - 1 bytes are copied, so the buffer stays terminated. For example, a
    // capacity of 8 with "abcdefghij" gives "abcdefg".
    text.copy(buffer.data(), std::min(text.size(), buffer.size() - 1));
    engine.setParameterValueComplex(record->ParamID, buffer.data(), 0);
}

}  // namespace

bool GS_AudioMan::setMidiProgram(std::int32_t program, char* nameBuffer)
{
    GS_STD::printf("GS_AudioMan::setMidiProgram( int inProgram, char* outText )");
    // Marks MIDI activity even when no program matches.
    gs::writeShared(meters_.midiActivity, 1.0f);
    // Counted before the table is read: createMidiPrograms frees a replaced table only once
    // the count is back to 0.
    const ProgramChangeScope scope;
    GS_InstanceRec* record = getInstanceRec();
    if (record == nullptr) return false;
    const std::vector<MidiProgram>* table = programTable(*record).load();
    if (table == nullptr) return false;
    for (const MidiProgram& entry : *table) {
        // The first entry with the current bank and the requested program wins.
        if (entry.bank != getMidiBank() || entry.program != program) continue;
        if (nameBuffer != nullptr) {
            // The whole name field is copied and its last byte forced to zero.
            std::memcpy(nameBuffer, entry.name, sizeof entry.name);
            nameBuffer[sizeof entry.name - 1] = '\0';
        }
        // Gain 0 and phase 0 are set before the state is applied and phase 1 after it, so
        // applyFades mutes the change and then steps the phase on. Reaching phase 2 resets the
        // engine.
        fades_.fadeGain.store(0.0f);
        fades_.fadePhase.store(0);
        if (stateHandler != nullptr) stateHandler->setBinaryState(entry.snapshot, entry.snapshotSize);
        fades_.fadePhase.store(1);
        return true;
    }
    // With no match, nameBuffer is left untouched.
    return false;
}

void GS_AudioMan::createMidiPrograms()
{
    GS_STD::printf("void GS_AudioMan::createMidiPrograms()");
    std::int32_t length = 0;
    // createMidiBank loads each preset into this engine. The current state is therefore copied,
    // zero-terminated, and restored at the end.
    const char* state = getStateInfo(&length, 0, nullptr);
    char* saved = nullptr;
    if (state != nullptr && length > 0) {
        saved = static_cast<char*>(GS_MemoryRecord::allocate(static_cast<std::uint64_t>(length) + 1, GS_AudioMan::kMemorySource, kLineStateCopy));
        std::memcpy(saved, state, static_cast<std::size_t>(length));
        saved[length] = '\0';
    }

    if (GS_InstanceRec* record = getInstanceRec(); record != nullptr) {
        auto* table = new std::vector<MidiProgram>();
        const SFolderNames names{GS_STD::fieldText(description.manufacturer, sizeof description.manufacturer),
                                 GS_STD::fieldText(description.main, sizeof description.main),
                                 GS_STD::fieldText(description.sub, sizeof description.sub)};
        const std::optional<bfs::path> folder =
            SFindPluginDirectory(SDirectoryType::MidiPrograms, 1, &names, SDirectoryMode::ExistingOnly);
        if (folder) {
            try {
                const std::vector<bfs::path> listing = GS_FilesystemSupport::listDirectory(*folder);
                // bankFolders lists every entry, files included. bankCacheText skips the
                // non-folders later.
                record->bankFolders.clear();
                for (const bfs::path& entry : listing) record->bankFolders.push_back(entry.string());
                // Banks are built unless the folder is empty or holds a single file. One subfolder
                // alone still gives bank 1.
                if (!listing.empty() && !(listing.size() == 1 && !isFolder(listing.front()))) {
                    // Bank 0 is built from the top-level files. Subfolders then become banks 1, 2
                    // and so on, in listing order.
                    createMidiBank(listing, 0, table);
                    std::int32_t bank = 1;
                    for (const bfs::path& entry : listing) {
                        if (isFolder(entry)) createMidiBank(GS_FilesystemSupport::listDirectory(entry), bank++, table);
                    }
                }
            } catch (const bfs::filesystem_error& e) {
                // An unreadable program folder gives no programs rather than some of them.
                GS_STD::printf("%s", fmt::format("Can't list the MIDI programs in {} - {}", folder->string(), e.what()).c_str());
                // Any partial table is dropped and an empty one is installed instead.
                releasePrograms(table);
                table = new std::vector<MidiProgram>();
            }
        }
        // The new table is installed in one exchange. The old one is released only after the wait
        // for in-progress program changes.
        std::vector<MidiProgram>* old = programTable(*record).exchange(table);
        while (programChangesInProgress.load() != 0) std::this_thread::yield();
        releasePrograms(old);
    }

    if (saved != nullptr) {
        // The engine returns to the state it had before the presets were loaded.
        setStateInfo(saved, length, false);
        GS_MemoryRecord::release(saved, GS_AudioMan::kMemorySource, kLineStateCopyRelease);
    }
}

void GS_AudioMan::createMidiBank(const std::vector<bfs::path>& files, std::int32_t bank,
                                 std::vector<MidiProgram>* programs)
{
    GS_STD::printf("void GS_AudioMan::createMidiBank()");
    // Only .qvp and .fxp files advance the number, including files that yield no snapshot, so
    // numbers follow file order.
    std::int32_t number = 0;
    for (const bfs::path& file : files) {
        if (isFolder(file)) continue;
        const std::string extension = file.extension().string();
        if (extension != ".qvp" && extension != ".fxp") continue;

        loadPreset(file);
        const std::string folder = file.parent_path().string();
        // Both folder parameters are given the preset's folder before its name and snapshot are
        // taken.
        setFolderText(*this, "PFold", folder);
        setFolderText(*this, "DFold", folder);

        char name[512];
        // For example, the fourth preset file "Pad.qvp" in bank 0 gives "0:3 Pad.qvp". The preset
        // is named with the extension, and the program keeps the name after removeExtension.
        GS_STD::sprintf(name, "%d:%d %s", bank, number, file.filename().string().c_str());
        setPresetName(name);
        GS_STD::removeExtension(name, GS_STD::kPresetExtensions);

        std::int32_t size = 0;
        const std::uint8_t* snapshot = stateHandler != nullptr ? stateHandler->getBinaryState(&size) : nullptr;
        if (snapshot != nullptr && size > 0 && programs != nullptr) {
            void* block = GS_MemoryRecord::allocate(static_cast<std::uint64_t>(size) + 4, GS_AudioMan::kMemorySource, kLineSnapshot);
            std::memcpy(block, snapshot, static_cast<std::size_t>(size) + 4);
            MidiProgram program{};
            program.path = file.string();
            // The entry is zero-initialised and at most sizeof - 1 bytes are copied, so the name
            // stays terminated.
            std::memcpy(program.name, name, strnlen(name, sizeof program.name - 1));  // zero-filled: stays terminated
            program.bank = bank;
            program.program = number;
            program.snapshot = block;
            program.snapshotSize = size;
            programs->push_back(std::move(program));
        }
        ++number;
    }
}

void parseTuningNotes(float* table, const char* text)
{
    // With a null table or null text, nothing is parsed.
    if (table == nullptr || text == nullptr) return;
    GS_STD::TextReader reader;
    reader.text = text;
    char line[513];
    while (reader.readLine(line, 512) > 0) {
        const char* start = line;
        while (*start == ' ' || *start == '\t') ++start;
        // Lines starting with ';' are skipped, and a '[' ends the parse.
        if (*start == ';') continue;
        if (*start == '[') break;
        std::int32_t note = -1;
        // A line not of the form "note N" leaves note at -1 and is skipped, as are notes outside 0
        // to 127.
        GS_STD::SScanf(start, "note %d", &note);
        if (note < 0 || note > 127) continue;
        const char* equals = std::strchr(start, '=');
        if (equals == nullptr) continue;
        ++equals;
        while (*equals == ' ' || *equals == '\t') ++equals;
        float cents = 0.0f;
        const int found = GS_STD::SScanf(equals, "%f", &cents);
        if (found == 1) {
            // Cents become hundredths: "note 60 = 50" stores 0.5 in table[60].
            table[note] = cents * 0.01f;
        } else {
            GS_STD::printf("bad line! found vars: %d", found);
        }
    }
}
