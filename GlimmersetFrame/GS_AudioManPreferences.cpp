// The engine's side of the audio preferences and of the files it reads at start-up: joining
// the product's preferences, setting and reading them, loading the published order, the MIDI
// assignment file and "default.qvp", and storing the MIDI settings with the bank cache.

#include "GlimmersetFrame/GS_AudioManager.h"

#include "GlimmersetFrame/GS_InterCom.h"
#include "GlimmersetFrame/GS_ParaMan.h"
#include "GlimmersetFrame/GS_STD.h"
#include "GlimmersetFrame/GS_SpecialFolders.h"
#include "GlimmersetFrame/GS_TextUtils.h"
#include "GlimmersetFrame/GS_MIDIAssign.h"
#include "GlimmersetFrame/GS_Preferences.h"
#include "GlimmersetFrame/GS_PreferencesFile.h"

#include <boost/filesystem/operations.hpp>
#include <fmt/format.h>

#include <atomic>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

namespace {

// When the description's sub field equals this text, loadPreferences and storeMidiSettings return
// at once, so that engine reads and writes no preference, preset or cache files.
constexpr const char* kDefaultSub = "GS_Plugin";

// These are the manufacturer, main and sub names that SFindPluginDirectory uses to find the
// product's folders.
SFolderNames folderNames(const GS_ProcessDescription& description)
{
    return SFolderNames{GS_STD::fieldText(description.manufacturer), GS_STD::fieldText(description.main),
                        GS_STD::fieldText(description.sub)};
}

// An empty result means there is no assignment file path, and loadPreferences and
// storeMidiSettings then skip reading or writing the MIDI assignment map.
std::optional<boost::filesystem::path> assignFilePath(const GS_ProcessDescription& description)
{
    return MidiAssignMap::getFilePath(GS_STD::fieldText(description.manufacturer), GS_STD::fieldText(description.main),
                                      GS_STD::fieldText(description.sub));
}

// The regular files of `folder` whose names do not begin with '.'.
std::int32_t countPresets(const boost::filesystem::path& folder)
{
    // An error on opening or advancing the iterator ends the loop, so an unreadable folder counts
    // only the entries seen before the error, and 0 if there were none.
    std::int32_t count = 0;
    boost::system::error_code error;
    for (boost::filesystem::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        boost::system::error_code statusError;
        // rfind('.', 0) only matches at position 0, so this is a prefix test: ".hidden" is skipped
        // and "a.qvp" is not.
        if (it->path().filename().string().rfind('.', 0) == 0) continue;
        // If the status cannot be read, is_regular_file reports false and the entry is not
        // counted.
        if (boost::filesystem::is_regular_file(it->path(), statusError)) ++count;
    }
    return count;
}

// The last component of a folder path, also when it ends with a separator.
std::string folderName(boost::filesystem::path folder)
{
    while (folder.filename() == "." && folder.has_parent_path()) folder = folder.parent_path();
    // The loop drops the "." that a trailing separator leaves as the filename, so "banks/Pads/"
    // gives "Pads" rather than ".".
    return folder.filename().string();
}

// With no record, the text is the header alone. Otherwise each entry of bankFolders that is still
// a directory adds a line such as "Bank 0: Pads (12)".
std::string bankCacheText(const GS_InstanceRec* record)
{
    std::string text = "// Cache file that speeds up loading of MIDI Banks\n\n\n#Banks: up to date\n";
    if (record == nullptr) return text;
    std::int32_t bank = 0;
    for (const std::string& entry : record->bankFolders) {
        const boost::filesystem::path folder(entry);
        boost::system::error_code error;
        // Entries that are not directories, files included, are skipped and take no bank number,
        // so the numbers stay consecutive.
        if (!boost::filesystem::is_directory(folder, error)) continue;
        text += fmt::format("Bank {}: {} ({})\n", bank++, folderName(folder), countPresets(folder));
    }
    return text;
}

}  // namespace

// --- preferences -----------------------------------------------------------------------------

void GS_AudioMan::joinAudioPreferences()
{
    GS_InstanceRec* record = getInstanceRec();
    if (record == nullptr) return;
    // The result is stored even when it is null, so setPreference, getPreference and
    // loadPreferences see null and return without acting.
    GS_PreferencesAudio* preferences = GS_PreferencesAudio::join(description);
    record->preferences = preferences;
    if (preferences == nullptr) {
        GS_STD::printf("AudioMan::engage: No preferences yet?!?");
        return;
    }
    // The extractor fills preferences->values from the preference files that loadPreferencesFiles
    // reads.
    AudioPreferenceExtractor extractor(&preferences->values);
    loadPreferencesFiles(&description, &extractor);
}

void GS_AudioMan::setPreference(const char* key, const char* value)
{
    const GS_InstanceRec* record = getInstanceRec();
    if (record == nullptr || record->preferences == nullptr) return;
    AudioPrefValues& values = record->preferences->values;
    const std::int32_t entry = values.find(key);
    // A member is found only when the key exists and one of its members matches the value text.
    AudioPrefEnum* member = entry >= 0 ? values.get(entry)->findMember(value) : nullptr;
    if (member == nullptr) {
        // An unknown key is logged only the first time it is met. A known key with an unknown
        // value is logged every time. Both cases leave the stored value unchanged.
        if (entry >= 0 || firstUnknownPreference(key)) {
            GS_STD::printf("GS_AudioMan::setPreference called but didn't find matching preference value for \"%s\"", value);
            GS_STD::printf("GS_AudioMan setPreference called but didn't find matching preference for \"%s\"", key);
        }
        return;
    }
    // The slot now holds the chosen member; getPreference and loadPreferences read it from here.
    values.entries[entry].store(member, std::memory_order_relaxed);
    // A negative engine option means this member drives no engine option. Otherwise the option is
    // set to the member's index.
    if (member->getEngineOption() >= 0) setEngineOption(member->getEngineOption(), member->index);
    extensionHookD(member);
}

bool GS_AudioMan::firstUnknownPreference(const char* key) noexcept
{
    if (key == nullptr) return false;
    // The keys met so far, by a hash that is never 0; a full table stays quiet.
    static std::atomic<std::uint32_t> seen[32];
    // This is a 32-bit FNV-1a hash of the key bytes.
    std::uint32_t hash = 2166136261u;
    for (const char* c = key; *c != '\0'; ++c) hash = (hash ^ static_cast<unsigned char>(*c)) * 16777619u;
    // Setting the low bit keeps the hash from being 0, which marks an empty slot.
    hash |= 1u;
    for (std::atomic<std::uint32_t>& slot : seen) {
        std::uint32_t held = slot.load(std::memory_order_acquire);
        // If another thread claims the slot first, the failed exchange loads that thread's hash
        // into held. The next check then catches the case where it stored this same key.
        if (held == 0 && slot.compare_exchange_strong(held, hash, std::memory_order_acq_rel)) return true;
        if (held == hash) return false;
    }
    // Once all 32 slots hold other keys, every new unknown key goes unlogged. Keys whose hashes
    // collide also count as already seen.
    return false;
}

// Returns null without a record or preferences. Otherwise get resolves whatever index find returns
// for the key.
AudioPrefEnum* GS_AudioMan::getPreference(const char* key)
{
    const GS_InstanceRec* record = getInstanceRec();
    if (record == nullptr || record->preferences == nullptr) return nullptr;
    const AudioPrefValues& values = record->preferences->values;
    return values.get(values.find(key));
}

// --- start-up files --------------------------------------------------------------------------

void GS_AudioMan::loadPreferences()
{
    if (GS_STD::fieldText(description.sub) == kDefaultSub) return;
    const std::string sub(GS_STD::fieldText(description.sub));
    GS_STD::printf("loadPreferences() - %s", sub.c_str());

    GS_InstanceRec* record = getInstanceRec();
    // Only while a single instance exists are the programs, the parameter table and the assignment
    // map built. Later instances reuse what the record already holds.
    if (getInstanceCount() == 1) {
        createMidiPrograms();
        if (record != nullptr && record->customParamTable == nullptr) {
            auto* table = new CustomParamTable(getNumParametersOfKind(1));
            table->createCrossReference(this);
            record->customParamTable = table;
        }
        const std::optional<boost::filesystem::path> path = assignFilePath(description);
        GS_STD::printf("getMidiAssignPath(): '%s'", path ? path->string().c_str() : "");
        if (path && record != nullptr && record->preferences != nullptr) {
            // The assignment file is read only when a path exists and the record has preferences.
            record->preferences->createMidiAssignMap()->readFile(*path, this);
        }
    }

    // Every stored value is replayed through setPreference, so its engine option and
    // extensionHookD take effect for this instance.
    if (record != nullptr && record->preferences != nullptr) {
        const AudioPrefValues& values = record->preferences->values;
        for (std::int32_t i = 0; i < values.count; ++i) {
            const AudioPrefEnum* value = values.get(i);
            if (value != nullptr) setPreference(value->getKey(), value->getName().c_str());
        }
    }

    const CustomParamTable* table = nullptr;
    if (record == nullptr) {
        GS_STD::printf("NO INSTANCE REC");
    } else {
        table = static_cast<const CustomParamTable*>(record->customParamTable);
    }
    if (table != nullptr) {
        // The table is applied only when both it and paraMan exist. A missing table is logged.
        if (paraMan != nullptr) paraMan->applyCustomParamTable(table);
    } else {
        GS_STD::printf("NO CParamTable in INSTANCE REC");
    }

    reloadState();

    const SFolderNames names = folderNames(description);
    if (const auto folder =
            SFindPluginDirectory(SDirectoryType::ProductPresets, 1, &names, SDirectoryMode::ExistingOnly)) {
        const boost::filesystem::path preset = *folder / "default.qvp";
        boost::system::error_code error;
        if (boost::filesystem::exists(preset, error)) {
            // Directives are allowed only while "default.qvp" loads and are switched off again
            // right after.
            if (paraMan != nullptr) paraMan->setDirectivesAllowed(true);
            loadPreset(preset);
            if (paraMan != nullptr) paraMan->setDirectivesAllowed(false);
        }
    }

    // The default preset's meta texts belong to no later state of this instance.
    if (paraMan != nullptr && paraMan->metaBuffers[0] != nullptr) {
        // Emptying the first meta buffer and calling noteValueChange keeps the default preset's
        // meta text out of the instance's state.
        paraMan->metaBuffers[0][0] = '\0';
        paraMan->noteValueChange();
    }
}

void GS_AudioMan::storeMidiSettings()
{
    if (GS_STD::fieldText(description.sub) == kDefaultSub) return;

    const GS_InstanceRec* record = getInstanceRec();
    if (record != nullptr && record->preferences != nullptr) {
        // The assignment map is written only when a path exists. The update message is sent either
        // way.
        if (const std::optional<boost::filesystem::path> path = assignFilePath(description)) {
            record->preferences->createMidiAssignMap()->writeFile(*path, this);
        }
        record->preferences->sendUpdateMessage(static_cast<GS_InterComObject*>(interCom));
    }

    // The machine's folders belong to its installer: the cache of its program banks lives in
    // the user's matching folder, and is written only when there is something new to keep.
    const SFolderNames names = folderNames(description);
    // Index 0 with AllowMissing finds the user's presets folder even before it exists.
    const auto presets = SFindPluginDirectory(SDirectoryType::ProductPresets, 0, &names, SDirectoryMode::AllowMissing);
    if (!presets) return;
    const boost::filesystem::path cache = *presets / kMidiProgramsFolderName / "Midi.Bank.Cache.txt";
    boost::system::error_code error;
    const bool hasBanks = record != nullptr && !record->bankFolders.empty();
    // With no banks, the cache is rewritten only if a file or link already sits there.
    // symlink_status makes a dangling link count too, and a status error counts as absent. The
    // rewrite leaves just the header.
    if (!hasBanks && !boost::filesystem::exists(boost::filesystem::symlink_status(cache, error))) return;
    try {
        // A std::exception from replaceTextFile is logged and not passed on.
        replaceTextFile(cache, bankCacheText(record), "WRITING midiBankCache");
    } catch (const std::exception&) {
        GS_STD::printf("Can't open midiBankCacheFile for writing");
    }
}
