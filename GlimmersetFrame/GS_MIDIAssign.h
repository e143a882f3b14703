#pragma once
// MidiAssignMap: the table that binds incoming MIDI controllers to parameters, and its file.
//
// One map per product, shared by all instances of the product through the product's audio
// preferences (GS_PreferencesAudio), which own it. It holds up to 1024 assignment slots (of
// which at most 1023 are counted) and 128 page slots (at most 127 counted). The map is stored
// as "com.<maker>.<module>.midiassign.txt" in the maker's support folder of the user.
//
// LOCKING: `mutex` guards the entries, the pages and both counts; take it around every change
// of them (readFile takes it itself). One process-wide file lock serialises every readFile and
// writeFile of all maps and is always taken before a map's mutex, so never call readFile or
// writeFile while holding `mutex`. The write counter has a lock of its own.
//
// THREADS: construction, destruction, readFile and writeFile run on the main thread (they
// allocate and touch files). The audio thread may read entries and, holding `mutex`, append
// or change them; the helpers marked [any thread] allocate nothing.

#include <boost/filesystem/path.hpp>

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <optional>
#include <string_view>

class GS_IParameterProvider;

// One assignment: which controller moves which parameter, and how.
struct MidiAssignEntry {
    std::uint8_t channel;         // MIDI channel 1 to 16; 0: any channel
    std::uint8_t controller;      // controller number 0 to 127
    std::int32_t parameter;       // internal parameter index; -1: none
    std::uint8_t mode;            // index into midiAssignModeNames (0 none ... 7 fineSelected, 8 on pages)
    std::uint8_t page;            // page the entry belongs to; 0: none (acts on every page)
    std::int32_t accumulator;     // relative-encoder steps not applied yet; never stored in the file
    std::uint8_t controllerType;  // 0 Encoder127, 1 Encoder64, 2 Continuous7bit, 3 Continuous14bit
    std::uint8_t textFlag;        // 1 when read from text, 0 when learned; not stored in the file
    std::uint8_t addFlag;         // 1 when added from a single-assignment message; not stored
    std::uint8_t pageOnly;        // 1: acts only while its page is current ("Yes"); 0: switches to it ("No")
};
static_assert(sizeof(MidiAssignEntry) == 20);
static_assert(offsetof(MidiAssignEntry, parameter) == 4);
static_assert(offsetof(MidiAssignEntry, accumulator) == 12);
static_assert(offsetof(MidiAssignEntry, controllerType) == 16);

// One page of a controller surface and its neighbours for the page-navigation modes.
struct MidiAssignPage {
    char name[24];        // at most 23 characters and a terminator
    std::uint8_t number;  // the number entries and neighbours refer to
    std::uint8_t left;    // page numbers reached from here; 0: none
    std::uint8_t right;
    std::uint8_t up;
    std::uint8_t down;
};
static_assert(sizeof(MidiAssignPage) == 29);

class MidiAssignMap {
public:
    static constexpr std::int32_t kEntrySlots = 1024;
    static constexpr std::int32_t kMaxEntries = 1023;
    static constexpr std::int32_t kPageSlots = 128;
    static constexpr std::int32_t kMaxPages = 127;
    static constexpr std::int32_t kMaxLineLength = 127;  // characters of a file line that are read
    static constexpr std::size_t kLineCapacity = 512;    // a buffer that holds any line formatEntry writes

    // An empty map: both tables allocated and zeroed, no entries, no pages, no header.
    // [main thread]
    MidiAssignMap();
    // Frees both tables. [main thread]
    ~MidiAssignMap();
    MidiAssignMap(const MidiAssignMap&) = delete;
    MidiAssignMap& operator=(const MidiAssignMap&) = delete;

    // "<maker's support folder>/com.<maker>.<module>.midiassign.txt" in the user's domain; the
    // folder is looked up, not created (writeFile creates it when it writes). Nothing when the
    // folder cannot be had. The product name
    // only takes part in finding the folder. [main thread]
    static std::optional<boost::filesystem::path> getFilePath(std::string_view maker, std::string_view product,
                                                              std::string_view module);

    // Replaces the entries, and the pages the file names, by the file's content; a missing or
    // empty file ("No midiassign-file") leaves the map as it is. Unreadable lines are logged
    // and skipped. Reads at most GS_FileView::kSettingsFileCap bytes of a regular file. Either
    // way the map as it now stands counts as stored. Takes the file lock, then the map's
    // mutex. [main thread]
    void readFile(const boost::filesystem::path& path, GS_IParameterProvider* provider);

    // Parses one assignment line "ch:cc=MOD:param, mode, page, type, Yes|No" into `entry`
    // (a caller clears it first): channel, controller, parameter, mode, page, controller type,
    // page only; text and add flag become 1. False for a line without all seven fields
    // (logged unless empty or a "//" comment) or whose parameter is not found; a malformed
    // name or a controller above 127 keeps the line with parameter -1. [main thread]
    static bool parseLine(const char* line, MidiAssignEntry* entry, GS_IParameterProvider* provider);

    // Writes the whole map: header, page lines, entry lines, unless the map is as readFile
    // left it (a session that changed nothing writes nothing, whatever lies at the path) or
    // the file already holds that text. The user's file is replaced only by a completely written new one, in a folder
    // created when missing; then the write counter goes up by one. A failure logs
    // "Can't open midiAssignFile for writing" and leaves file and counter as they were.
    // Reads the map under its mutex; takes the file lock first. [main thread]
    void writeFile(const boost::filesystem::path& path, GS_IParameterProvider* provider);

    // One entry's file line (with its "\n"), as writeFile writes it, into `text` of
    // `capacity` bytes (cut and terminated when it does not fit). [main thread, editor]
    static void formatEntry(char* text, std::size_t capacity, const MidiAssignEntry& entry,
                            GS_IParameterProvider* provider);

    // Gives `slot` what an assignment line holds, and the text flag, from `parsed` (an entry
    // parseLine filled); the slot's accumulator and add flag keep their values. [any thread]
    static void takeLineFields(MidiAssignEntry& slot, const MidiAssignEntry& parsed) noexcept;

    // Sets the entry count; a count of 1024 or more stays at 1023 and logs
    // "error: MidiAssignMap::setNumberOfMIDIassigns, number of assigns is limited to 1024".
    // The caller holds the mutex. [any thread]
    void setNumberOfMIDIassigns(std::int32_t count) noexcept;

    // Removes the entry at `index`: later entries move down one slot, the freed last slot is
    // cleared and the count drops by one; an index outside the count does nothing. The caller
    // holds the mutex. [any thread]
    void removeEntry(std::int32_t index) noexcept;

    // The first counted page whose number is `number`, or null. [any thread]
    MidiAssignPage* findPage(std::int32_t number) noexcept;

    // Completed file writes of this process. [any thread but the audio thread]
    static std::int32_t writeCounter();

    std::mutex mutex;
    MidiAssignEntry* entries = nullptr;  // kEntrySlots, GS_MemoryRecord
    std::int32_t entryCount = 0;
    MidiAssignPage* pages = nullptr;     // kPageSlots, GS_MemoryRecord
    std::int32_t pageCount = 0;
    char header[128] = {};               // the file's first lines, made on first use
    std::int32_t headerLength = 0;       // 0: not made yet

private:
    void makeHeader();
    // Reads the file into the map (readFile without the file lock and the stored text).
    void readEntries(const boost::filesystem::path& path, GS_IParameterProvider* provider);
    // The file's text for the map as it stands, and the pages and entries it lists (either
    // pointer may be null); takes the map's mutex.
    std::string fileText(GS_IParameterProvider* provider, std::int32_t* pagesWritten, std::int32_t* entriesWritten);

    std::string storedText;  // the map's text as last read or written; under the file lock
    bool storedByRead = false;  // storedText comes from readFile, not from a write
};
