/*
 * Keeps audio preferences per product: each product's sub-module name maps to one shared
 * GS_PreferencesAudio in a fixed process-wide table, and join finds or makes it with a starting
 * set of values. Each preference class is an AudioPrefEnum subclass whose members, made once and
 * never freed, are the allowed values; an object's AudioPrefValues holds pointers to the chosen
 * members, which AudioPreferenceExtractor replaces by key when stored preferences are read.
 * receiveCom applies the editor's MIDI assign edits to the assign map, rewrites the assign file
 * and notifies listeners. Objects are freed through destroy, or by a teardown registered with
 * atexit on the first successful join.
 */
#include "GlimmersetFrame/GS_Preferences.h"

#include "GlimmersetFrame/GS_AudioManager.h"
#include "GlimmersetFrame/GS_InterCom.h"
#include "GlimmersetFrame/GS_MainLoopCircuit.h"
#include "GlimmersetFrame/GS_NameTables.h"
#include "GlimmersetFrame/GS_STD.h"
#include "GlimmersetFrame/GS_TextUtils.h"
#include "GlimmersetFrame/GS_MIDIAssign.h"

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <optional>
#include <string_view>

namespace {

// Passed as the first argument of sendToHost in sendUpdateMessage.
constexpr std::uint32_t kEngineKind = 1;

// --- the preference classes ------------------------------------------------------------------

// What every preference class shares: its key, its engine option and its one list of members.
// Members are made with `member` and live until the process ends; they are never destroyed,
// as a SmartEnum must not be.
template <typename Self>
class PreferenceClass : public AudioPrefEnum {
public:
    using AudioPrefEnum::AudioPrefEnum;

    // Key and option come from the constants GS_PREFERENCE_CLASS gives each subclass; classes
    // declared with -1 answer what the base getEngineOption answers.
    const char* getKey() const noexcept override { return Self::kKey; }
    std::int32_t getEngineOption() const noexcept override { return Self::kEngineOption; }

    // Each call appends to this class's roster, so the order of the member calls fixes the roster
    // positions that join reads; duplicate names are not checked, and findMember answers the
    // first.
    static AudioPrefEnum* member(const char* name, std::int32_t index)
    {
        auto* made = new Self(name, index);
        roster().push_back(made);
        return made;
    }

    // Heap-allocated and never deleted, so the roster stays reachable from exit handlers whatever
    // the destruction order; as a function-local static it also exists before makeFixedMembers
    // runs during static initialisation.
    static std::vector<AudioPrefEnum*>& roster()
    {
        static auto* list = new std::vector<AudioPrefEnum*>;
        return *list;
    }

protected:
    // All members of one class share a single roster, so findMember and registerMembers called on
    // any member see the whole class.
    const std::vector<AudioPrefEnum*>& classMembers() const noexcept override { return roster(); }
};

// Each use makes a final class with its own roster, since the template is instantiated once per
// Name, plus its preference key and engine option.
#define GS_PREFERENCE_CLASS(Name, key, option)               \
    class Name final : public PreferenceClass<Name> {        \
    public:                                                  \
        using PreferenceClass::PreferenceClass;              \
        static constexpr const char* kKey = key;             \
        static constexpr std::int32_t kEngineOption = option; \
    }

GS_PREFERENCE_CLASS(MidiControlSmoothing, "SmoothMidiCtrls", 4);
GS_PREFERENCE_CLASS(BaseLatency, "BaseLatencyBuffer16", 1);
GS_PREFERENCE_CLASS(XY_AutoSetup, "XY Auto Setup", -1);
GS_PREFERENCE_CLASS(NKS_AutoMap, "NKS Auto Map", -1);
GS_PREFERENCE_CLASS(NKS_ColourFit, "NKS Colour Fit", -1);
GS_PREFERENCE_CLASS(AutoTag_Features, "Auto Tag Features", -1);
GS_PREFERENCE_CLASS(RT_LatencyCompensation, "RT Latency Compensation", -1);
GS_PREFERENCE_CLASS(Sequencer_AutoRootNote, "SequencerAutoRoot", -1);
GS_PREFERENCE_CLASS(HQ_On_By_Default, "HQ Default", -1);
GS_PREFERENCE_CLASS(Sleepy_On_By_Default, "Sleepy Default", -1);
GS_PREFERENCE_CLASS(Multicore_NumberOfThreads, "Number Of Threads", -1);
GS_PREFERENCE_CLASS(ControlADefaultCC, "Control A Default", -1);
GS_PREFERENCE_CLASS(ControlBDefaultCC, "Control B Default", -1);

#undef GS_PREFERENCE_CLASS

// The defaults a new preferences object starts with.
struct FixedMembers {
    // Pointers into the rosters that join stores as starting values; the rosters keep the members
    // alive.
    AudioPrefEnum* smoothingLight;
    AudioPrefEnum* latencyYes;
    AudioPrefEnum* compensationNo;
};

// The members of the classes whose values are fixed, made when the program is loaded.
FixedMembers makeFixedMembers()
{
    FixedMembers made{};
    // Member names are the texts that setPreference matches stored values against, so they must
    // equal the option texts exactly.
    MidiControlSmoothing::member("OFF", 0);
    made.smoothingLight = MidiControlSmoothing::member("LIGHT", 1);
    MidiControlSmoothing::member("SMOOTH", 2);
    BaseLatency::member("NO", 0);
    made.latencyYes = BaseLatency::member("YES", 1);
    // Both classes get the same three names; the index is XY_AutoSetup's roster size before the
    // append, so it runs 0, 1, 2.
    for (const char* name : {"never", "on load", "if empty"}) {
        const auto index = static_cast<std::int32_t>(XY_AutoSetup::roster().size());
        XY_AutoSetup::member(name, index);
        AutoTag_Features::member(name, index);
    }
    NKS_AutoMap::member("NO", 0);
    NKS_AutoMap::member("YES", 1);
    NKS_ColourFit::member("NO", 0);
    NKS_ColourFit::member("YES", 1);
    made.compensationNo = RT_LatencyCompensation::member("NO", 0);
    RT_LatencyCompensation::member("YES", 1);
    Sequencer_AutoRootNote::member("NO", 0);
    Sequencer_AutoRootNote::member("YES", 1);
    HQ_On_By_Default::member("NO", 0);
    HQ_On_By_Default::member("YES", 1);
    Sleepy_On_By_Default::member("NO", 0);
    Sleepy_On_By_Default::member("YES", 1);
    // Thread counts 2 to 8, each named by its decimal text and indexed by the count itself, so "4"
    // has index 4; the 4-byte buffer holds one digit and the terminator.
    for (std::int32_t threads = 2; threads <= 8; ++threads) {
        char name[4] = {};
        GS_STD::sprintf(name, "%d", threads);
        Multicore_NumberOfThreads::member(name, threads);
    }
    return made;
}

// Built during this file's static initialisation; the two controller classes stay empty until join
// fills them.
const FixedMembers fixedMembers = makeFixedMembers();

// The controller choices: "none" (0), then one member per MIDI controller name, numbered by
// its controller. Built once per process, by the first preferences made.
template <typename Choice>
void buildControllerMembers()
{
    // Member 0 is "none" and the rest are numbered by controller, so a member's index is its
    // controller number, not its roster position.
    Choice::member("none", 0);
    for (const GS_MidiControllerName& entry : midiControllerNames()) {
        Choice::member(entry.name.c_str(), entry.controller);
    }
}

std::once_flag controllerMembersBuilt;

// --- process-wide table ----------------------------------------------------------------------

GS_PreferencesAudio* preferenceTable[GS_PreferencesAudio::kMaxProducts] = {};
// Raised by join for each object it makes and lowered by the destructor.
std::int32_t liveObjects = 0;
std::once_flag teardownRegistered;

// Records go first, highest index first, so each record clears its own pointer and its object is
// deleted once; any slot still set afterwards belongs to an object no record held.
void tearDownPreferences()
{
    for (std::int32_t i = kInstanceRecordCount - 1; i >= 0; --i) GS_PreferencesAudio::destroy(&GS_InstanceRecs[i]);
    // Preferences that no record holds (made without an engine) go too.
    for (GS_PreferencesAudio*& slot : preferenceTable) {
        delete slot;
        slot = nullptr;
    }
}

// Zeroed before strncpy, so a source of 31 or more characters is cut to 31 and still terminated.
void copyText(char (&target)[32], const char* source)
{
    std::memset(target, 0, sizeof target);
    std::strncpy(target, source, sizeof target - 1);
}

// A decimal entry index at the start of `text`, or -1.
std::int32_t readIndex(const char* text)
{
    while (*text == ' ' || *text == '\t') ++text;
    // Parsing stops at the first non-digit, so "12->..." answers 12; a leading '-' gives a
    // negative index that the callers refuse, while a '+', no digits or an overflow answers -1.
    std::int32_t index = -1;
    const char* end = text + std::strlen(text);
    if (std::from_chars(text, end, index).ec != std::errc{}) return -1;
    return index;
}

// An assignment line from the editor in the length a file line has: the messages may carry
// longer texts, and their rest is dropped (with a log line) before the line is scanned.
void cutToFileLine(char (&line)[MidiAssignMap::kMaxLineLength + 1], const char* text)
{
    // A text of kMaxLineLength + 10 characters keeps kMaxLineLength of them and logs both lengths.
    const std::size_t length = std::strlen(text);
    const std::size_t kept = std::min<std::size_t>(length, MidiAssignMap::kMaxLineLength);
    std::memcpy(line, text, kept);
    line[kept] = '\0';
    if (kept < length) {
        GS_STD::printf("GS_PreferencesAudio::receiveCom: MIDI assign line of %d characters cut to %d",
                       static_cast<std::int32_t>(length), static_cast<std::int32_t>(kept));
    }
}

GS_InterComObject* queueOf(GS_AudioMan* engine)
{
    // Without an engine there is no queue, and sendUpdateMessage then logs and posts nothing.
    return engine != nullptr ? static_cast<GS_InterComObject*>(engine->getInterCom()) : nullptr;
}

}  // namespace

// --- the editor's records --------------------------------------------------------------------

const PreferenceRecord* audioPreferenceRecords()
{
    // Both blocks live until the process ends, like the option lists they stand beside.
    static const std::vector<FixedString32>* const controllers =
        new std::vector<FixedString32>(makeMidiControllerNameList());
    // Built on the first call and never freed; each record's options point into the controllers
    // vector or the option arrays, so those must live as long as the table, as they do.
    static const PreferenceRecord* const table = [] {
        const auto controllerCount = static_cast<std::int32_t>(controllers->size());
        struct Row {
            const char* key;
            const char* defaultValue;
            const FixedString32* options;
            std::int32_t optionCount;
            std::uint8_t flag;
        };
        // Rows follow the editor's order, not the order join stores values in; the controller
        // defaults are entries 2 and 11 of the name list, the same positions join takes from the
        // controller rosters.
        const Row rows[kAudioPreferenceRecordCount] = {
            {"BaseLatencyBuffer16", "YES", noYesOptions, noYesOptionCount, 1},
            {"SmoothMidiCtrls", "LIGHT", controllerSmoothingOptions, controllerSmoothingOptionCount, 1},
            {"Control A Default", (*controllers)[2].c_str(), controllers->data(), controllerCount, 1},
            {"Control B Default", (*controllers)[11].c_str(), controllers->data(), controllerCount, 1},
            {"NKS Colour Fit", "NO", noYesOptions, noYesOptionCount, 1},
            {"XY Auto Setup", "if empty", autoActionOptions, autoActionOptionCount, 1},
            {"NKS Auto Map", "NO", noYesOptions, noYesOptionCount, 1},
            {"Auto Tag Features", "never", autoActionOptions, autoActionOptionCount, 1},
            {"Number Of Threads", "4", threadCountOptions, threadCountOptionCount, 0},
            {"SequencerAutoRoot", "YES", noYesOptions, noYesOptionCount, 1},
            {"HQ Default", "NO", noYesOptions, noYesOptionCount, 1},
            {"Sleepy Default", "NO", noYesOptions, noYesOptionCount, 1},
        };
        // Value-initialised, so every field not set below starts at zero.
        auto* records = new PreferenceRecord[kAudioPreferenceRecordCount]{};
        for (std::int32_t i = 0; i < kAudioPreferenceRecordCount; ++i) {
            PreferenceRecord& record = records[i];
            copyText(record.group, "AudioPrefs");
            copyText(record.key, rows[i].key);
            copyText(record.defaultValue, rows[i].defaultValue);
            record.id = 0;
            // Scope 3 is the only scope setPreference accepts.
            record.scope = 3;
            record.flag = rows[i].flag;
            record.options = rows[i].options;
            record.optionCount = rows[i].optionCount;
        }
        return records;
    }();
    return table;
}

// --- AudioPrefEnum ---------------------------------------------------------------------------

AudioPrefEnum::AudioPrefEnum(const char* name, std::int32_t value) : SmartEnum(name), index(value) {}

// Searches only this member's own class, in roster order, so the first member with a matching name
// wins; null text finds nothing.
AudioPrefEnum* AudioPrefEnum::findMember(const char* text) noexcept
{
    if (text == nullptr) return nullptr;
    for (AudioPrefEnum* member : classMembers()) {
        if (member->getName() == text) return member;
    }
    return nullptr;
}

// Registers every member of the class with the base, this one included.
void AudioPrefEnum::registerMembers()
{
    for (AudioPrefEnum* member : classMembers()) add(member);
}

std::int32_t AudioPrefEnum::getEngineOption() const noexcept
{
    return -1;
}

// Linear search over the first count entries, answering the first slot whose member has that key,
// or -1.
std::int32_t AudioPrefValues::find(const char* key) const noexcept
{
    if (key == nullptr) return -1;
    for (std::int32_t i = 0; i < count; ++i) {
        const AudioPrefEnum* value = get(i);
        if (value != nullptr && std::strcmp(value->getKey(), key) == 0) return i;
    }
    return -1;
}

AudioPrefEnum* AudioPrefValues::get(std::int32_t i) const noexcept
{
    // Members are never deleted, so even a pointer that another thread has since replaced still
    // points to a live member.
    if (i < 0 || i >= count) return nullptr;
    return entries[i].load(std::memory_order_relaxed);
}

// --- GS_PreferencesAudio ---------------------------------------------------------------------

GS_PreferencesAudio::GS_PreferencesAudio(const GS_ProcessDescription& description)
{
    // module, copied from description.sub, is the name join matches objects by.
    GS_STD::copyField(product, description.main, sizeof description.main);
    GS_STD::copyField(maker, description.manufacturer, sizeof description.manufacturer);
    GS_STD::copyField(module, description.sub, sizeof description.sub);
}

GS_PreferencesAudio::~GS_PreferencesAudio()
{
    --liveObjects;
    GS_STD::printf("GS_PreferencesAudio::~GS_PreferencesAudio(), instanceCount after destruction: %d", liveObjects);
    // The object owns its assign map; exchange takes the pointer out so the map is deleted once.
    delete assignMap.exchange(nullptr);
}

GS_PreferencesAudio* GS_PreferencesAudio::join(const GS_ProcessDescription& description)
{
    // Matching uses the sub-module name only, so descriptions sharing it share one object even
    // when main or manufacturer differ.
    char wanted[32] = {};
    GS_STD::copyField(wanted, description.sub, sizeof description.sub);
    for (GS_PreferencesAudio* preferences : preferenceTable) {
        if (preferences != nullptr && std::strcmp(preferences->module, wanted) == 0) return preferences;
    }

    std::int32_t slot = -1;
    // The first free slot; when all kMaxProducts slots are taken, join logs and answers null
    // without making an object.
    for (std::int32_t i = 0; i < kMaxProducts; ++i) {
        if (preferenceTable[i] == nullptr) {
            slot = i;
            break;
        }
    }
    if (slot < 0) {
        char productName[32] = {};
        GS_STD::copyField(productName, description.main, sizeof description.main);
        GS_STD::printf("ERROR more than %d %s GS_PreferencesAudio instances!", kMaxProducts, productName);
        return nullptr;
    }

    auto* preferences = new GS_PreferencesAudio(description);
    ++liveObjects;
    GS_STD::printf("new instance of  GS_PreferencesAudio created for %s # %d", preferences->module, liveObjects);

    // The controller rosters are filled once per process, on the first join that gets as far as
    // making an object.
    std::call_once(controllerMembersBuilt, [] {
        buildControllerMembers<ControlADefaultCC>();
        buildControllerMembers<ControlBDefaultCC>();
    });

    AudioPrefValues& values = preferences->values;
    // Entries are packed in this order, so positions depend on the description: a synth without
    // mod sources gets two entries, and an effect with them gets five (smoothing, latency, control
    // A, control B, compensation).
    std::int32_t n = 0;
    values.entries[n++].store(fixedMembers.smoothingLight);
    values.entries[n++].store(fixedMembers.latencyYes);
    if (description.hasModSources) {
        // Roster positions, not controller numbers: position 0 is "none", so 2 and 11 are the
        // second and the eleventh controller names.
        values.entries[n++].store(ControlADefaultCC::roster()[2]);
        values.entries[n++].store(ControlBDefaultCC::roster()[11]);
    }
    if (!description.isSynth) values.entries[n++].store(fixedMembers.compensationNo);
    values.count = n;

    preferenceTable[slot] = preferences;
    // The teardown is registered once, after the first object enters the table.
    std::call_once(teardownRegistered, [] { std::atexit(&tearDownPreferences); });
    return preferences;
}

void GS_PreferencesAudio::destroy(GS_InstanceRec* record)
{
    if (record == nullptr) return;
    if (GS_PreferencesAudio* preferences = record->preferences; preferences != nullptr) {
        // Records of several plug-in ids may share one object: only the table slot owns it, so
        // a record whose object is already gone merely forgets it.
        for (GS_PreferencesAudio*& slot : preferenceTable) {
            if (slot != preferences) continue;
            GS_STD::printf("GS_PreferencesAudio::destroy instance destroyed");
            slot = nullptr;
            // Removed from its host before deletion, so the host keeps no pointer to the freed
            // object.
            if (preferences->host != nullptr) preferences->host->remove(preferences);
            delete preferences;
            break;
        }
        record->preferences = nullptr;
    }
    // Swapping with an empty vector releases the record's bank folder storage, not just its
    // elements.
    std::vector<std::string>().swap(record->bankFolders);
}

std::int32_t GS_PreferencesAudio::liveCount() noexcept
{
    return liveObjects;
}

void GS_PreferencesAudio::receiveMessage(GS_Object*, GS_Message message, std::int32_t, void*)
{
    if (message == GS_Message::kPreferencesChanged) {
        GS_STD::printf("got the message! Host= %s", host != nullptr ? host->name.c_str() : nullptr);
    }
}

const char* GS_PreferencesAudio::getName() const
{
    return "Preferences";
}

MidiAssignMap* GS_PreferencesAudio::createMidiAssignMap()
{
    // Made once and then reused; the destructor deletes it.
    if (MidiAssignMap* existing = assignMap.load(); existing != nullptr) return existing;
    auto* made = new MidiAssignMap();
    assignMap.store(made);
    return made;
}

void GS_PreferencesAudio::receiveCom(const char* subject, const char* text, GS_AudioMan* engine)
{
    // The slot index serves only the log line, and stays -1 when this object is in no slot.
    std::int32_t identifier = -1;
    for (std::int32_t i = 0; i < kMaxProducts; ++i) {
        if (preferenceTable[i] == this) identifier = i;
    }
    GS_STD::printf("GS_PreferencesAudio::receiveCom %d, %s %s", identifier, subject, text);
    if (subject == nullptr) return;
    if (text == nullptr) text = "";
    const std::string_view command(subject);
    // Only these three subjects are handled; any other returns before the engine is checked, with
    // nothing logged beyond the first line.
    const bool changed = command == "SINGLE_MIDI_ASSIGN_CHANGED";
    const bool added = command == "ADD_MIDI_ASSIGN";
    const bool deleted = command == "SINGLE_MIDI_ASSIGN_DELETED";
    if (!changed && !added && !deleted) return;
    if (engine == nullptr) {
        GS_STD::printf("ERROR: GS_PreferencesAudio::receiveCom -> no parameter provider set, can't update midi assign");
        return;
    }
    // A null map ends each command differently: a change logs an error, while an add or a delete
    // returns silently.
    MidiAssignMap* map = getMidiAssignMap();

    if (changed) {
        const char* delimiter = std::strstr(text, "->");
        // The text is "index->line": at least three characters, a "->" and something after it;
        // "3->..." replaces entry 3.
        if (std::strlen(text) < 3 || delimiter == nullptr || delimiter[2] == '\0') {
            GS_STD::printf("ERROR: GS_PreferencesAudio::receiveCom no delimiter '->' found");
            return;
        }
        const std::int32_t index = readIndex(text);
        MidiAssignEntry parsed{};
        // A line the parser refuses would otherwise turn the entry into a zeroed one that moves
        // parameter 0 (the main output level).
        char line[MidiAssignMap::kMaxLineLength + 1];
        cutToFileLine(line, delimiter + 2);
        if (!MidiAssignMap::parseLine(line, &parsed, engine)) return;
        {
            // The mutex is taken only when a map exists, so the null case reaches the error
            // without locking.
            std::unique_lock<std::mutex> lock;
            if (map != nullptr) lock = std::unique_lock<std::mutex>(map->mutex);
            if (map == nullptr || index < 0 || index >= map->entryCount) {
                GS_STD::printf("ERROR: GS_PreferencesAudio::receiveCom -> wtf are you sending me?");
                return;
            }
            MidiAssignMap::takeLineFields(map->entries[index], parsed);
        }
        // Runs after the block ends, so the map's mutex is no longer held while the file is
        // written.
        writeAssignFile(engine, "ERROR: Can't write MIDI Assign file. (1)");
    } else if (added) {
        if (map == nullptr) return;
        char line[MidiAssignMap::kMaxLineLength + 1];
        cutToFileLine(line, text);
        MidiAssignEntry parsed{};
        if (!MidiAssignMap::parseLine(line, &parsed, engine)) return;
        {
            std::lock_guard<std::mutex> lock(map->mutex);
            // An add beyond kMaxEntries entries is logged and dropped, but the file is still
            // rewritten and the update is still sent.
            if (map->entryCount > MidiAssignMap::kMaxEntries - 1) {
                GS_STD::printf("error: too many midi assigns. cannot set any more!");
            } else {
                // Stored before the count is raised, so the count never covers an unset entry.
                map->entries[map->entryCount] = parsed;
                map->setNumberOfMIDIassigns(map->entryCount + 1);
            }
        }
        writeAssignFile(engine, "ERROR: Can't write MIDI Assign file. (2)");
    } else {
        // An index outside 0..entryCount-1 returns without writing the file or sending an update.
        const std::int32_t index = readIndex(text);
        if (map == nullptr) return;
        {
            std::lock_guard<std::mutex> lock(map->mutex);
            if (index < 0 || index >= map->entryCount) return;
            map->removeEntry(index);
        }
        writeAssignFile(engine, "ERROR: Can't write MIDI Assign file. (3)");
    }
    // Reached by each handled edit that passed its checks, the over-full add included.
    sendUpdateMessage(queueOf(engine));
}

void GS_PreferencesAudio::writeAssignFile(GS_AudioMan* engine, const char* errorText)
{
    MidiAssignMap* map = getMidiAssignMap();
    // The path is built from manufacturer, product and module, so each product module keeps its
    // own assign file.
    const std::optional<boost::filesystem::path> path = MidiAssignMap::getFilePath(maker, product, module);
    if (!path || map == nullptr) {
        GS_STD::printf("%s", errorText);
        return;
    }
    map->writeFile(*path, engine);
}

void GS_PreferencesAudio::sendUpdateMessage(GS_InterComObject* interCom)
{
    if (interCom == nullptr) {
        GS_STD::printf("GS_PreferencesAudio::sendUpdateMessage: can't send message because intercom pointer is NULL!");
        return;
    }
    char number[16] = {};
    // Each addressee gets the current write counter as the message text.
    GS_STD::sprintf(number, "%d", MidiAssignMap::writeCounter());
    for (const char* addressee : {"Preferences", "MidiLearnPane", "MidiAssignMenu"}) {
        interCom->postMessage(addressee, "MIDI_ASSIGN_MAP_CHANGED", number);
    }
    interCom->sendToHost(kEngineKind, GS_Message::kPreferencesChanged, 0, nullptr);
}

// --- AudioPreferenceExtractor ----------------------------------------------------------------

void AudioPreferenceExtractor::setPreference(const char*, const char* key, const char* value, std::int32_t,
                                             std::int32_t scope, bool)
{
    // Only scope 3 is read, the scope every record of audioPreferenceRecords has; without a values
    // block or a key nothing happens.
    if (scope != 3 || values == nullptr || key == nullptr) return;
    for (std::int32_t i = 0; i < values->count; ++i) {
        AudioPrefEnum* current = values->get(i);
        // Keys are matched only against the entries join stored, so a stored key it left out, such
        // as compensation on a synth, ends in the not-found warning.
        if (current == nullptr || std::strcmp(current->getKey(), key) != 0) continue;
        // A value that names no member of the class leaves the entry unchanged; the loop then goes
        // on, and the missing-key warning is logged as well.
        if (AudioPrefEnum* member = current->findMember(value); member != nullptr) {
            // A relaxed store replaces only the pointer, so a reader sees either the old member or
            // the new one.
            values->entries[i].store(member, std::memory_order_relaxed);
            return;
        }
        GS_STD::printf("Warning! AudioPreferenceExtractor::setPreference didn't find matching preference value for "
                       "\"%s\"",
                       value);
    }
    GS_STD::printf("Warning! AudioPreferenceExtractor::setPreference didn't find matching preference for \"%s\"", key);
}

const char* AudioPreferenceExtractor::getPreference(const char*, const char*, std::int32_t)
{
    // The extractor only takes values in; every read answers null.
    return nullptr;
}

void AudioPreferenceExtractor::setAuthor(const char*) {}
