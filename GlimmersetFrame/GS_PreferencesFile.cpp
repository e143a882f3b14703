/*
 * Reads and writes the product's preferences file. A load takes the preferences mutex and raises
 * the loading flag, then tries the current file name and, when that file is not read, the older
 * one. setPreferencesFromText copies the whole file into a zeroed buffer and parses it line by
 * line into one reused GS_ScriptRecord. applyRecord passes each V_PROPERTY record on, and
 * setPreferenceFromProperty splits its value and hands it to the store. Writing builds the whole
 * text under the same mutex and passes it to replaceTextFile, which skips the write when the file
 * already holds exactly that text.
 */
#include "GlimmersetFrame/GS_PreferencesFile.h"

#include "GlimmersetFrame/GS_ScriptRecord.h"
#include "GlimmersetFrame/GS_AudioManager.h"
#include "GlimmersetFrame/GS_FileReplace.h"
#include "GlimmersetFrame/GS_FileView.h"
#include "GlimmersetFrame/GS_MemoryRecord.h"
#include "GlimmersetFrame/GS_STD.h"
#include "GlimmersetFrame/GS_SpecialFolders.h"
#include "GlimmersetFrame/GS_TextUtils.h"

#include "platform/folders/RegularFile.h"

#include <boost/filesystem/operations.hpp>
#include <fmt/format.h>

#include <atomic>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace {

constexpr const char* kPreferencesSource = "ObjectLibrary/GS_Preferences";
constexpr int kLineReadBuffer = 228;
constexpr int kLineReadBufferRelease = 259;
// The line buffer holds these 255 characters plus the terminator.
constexpr std::int32_t kPreferenceLineLength = 255;
// The property copy keeps one more byte than this, so it stays terminated.
constexpr std::size_t kPropertyLength = 254;

// Set only by LoadingFlag and read through preferencesLoading.
std::atomic<bool> loading{false};

// The maker's support folder of the user: created only when a file is written into it
// (CreateMissing), merely named when one is read (AllowMissing).
std::optional<boost::filesystem::path> preferencesFolder(const GS_ProcessDescription* description,
                                                         SDirectoryMode mode)
{
    // Without a description the folder is looked up with no names at all.
    if (description == nullptr) return SFindPluginDirectory(SDirectoryType::MakerSupport, 0, nullptr, mode);
    const SFolderNames names{GS_STD::fieldText(description->manufacturer), GS_STD::fieldText(description->main),
                             GS_STD::fieldText(description->sub)};
    return SFindPluginDirectory(SDirectoryType::MakerSupport, 0, &names, mode);
}

// The loading flag for the length of a load.
class LoadingFlag {
public:
    // The flag is scoped, so every early return of a load clears it again.
    LoadingFlag() { loading.store(true); }
    ~LoadingFlag() { loading.store(false); }
    LoadingFlag(const LoadingFlag&) = delete;
    LoadingFlag& operator=(const LoadingFlag&) = delete;
};

// A GS_MemoryRecord block that is released when the reader leaves.
class ReadBuffer {
public:
    explicit ReadBuffer(std::uint64_t size)
        : bytes_(static_cast<char*>(GS_MemoryRecord::allocate(size, kPreferencesSource, kLineReadBuffer)))
    {
        // Callers ask for one byte more than the text, and zeroing leaves that byte as the text's
        // terminator.
        std::memset(bytes_, 0, size);
    }
    ~ReadBuffer() { GS_MemoryRecord::release(bytes_, kPreferencesSource, kLineReadBufferRelease); }
    ReadBuffer(const ReadBuffer&) = delete;
    ReadBuffer& operator=(const ReadBuffer&) = delete;
    char* data() const { return bytes_; }

private:
    char* bytes_;
};

// Hands one record of the file to the store.
void applyRecord(GS_ScriptRecord& record, GS_IPreferencesStorage* store)
{
    // A record with no first word is logged with an empty kind.
    const char* kind = record.words[0] != nullptr ? record.words[0] : "";
    if (std::strcmp(kind, "V_PROPERTY") != 0) {
        GS_STD::printf("setPreferencesFromText error: expecting \"V_PROPERTY\" got \"%s\"", kind);
        return;
    }
    std::int32_t numbers = 0;
    getScriptAttribute(record, kAttrVPropertyId, &numbers);
    // The id comes from the record's first integer only when the id attribute yielded at least one
    // number; otherwise it is 0.
    const std::int32_t id = numbers > 0 ? record.ints[0] : 0;
    const char* value = getScriptAttribute(record, kAttrVPropertyValue, nullptr);
    const char* name = getScriptAttribute(record, kAttrVPropertyName, nullptr);
    // A record without a value or a name is skipped without a log, and names other than the two
    // below are ignored.
    if (value == nullptr || name == nullptr) return;
    if (std::strcmp(name, "Preference") == 0) {
        setPreferenceFromProperty(id, value, store);
    } else if (std::strcmp(name, "Author") == 0) {
        store->setAuthor(value);
    }
}

}  // namespace

bool replaceTextFile(const boost::filesystem::path& target, std::string_view content, const char* openedLog)
{
    // A file that already holds the text is left alone: a session that changed nothing writes
    // nothing. Anything larger than the text differs from it and is not read.
    std::string existing;
    std::string refusal;
    // A failed read, such as a missing file, also leads to the write.
    if (gs::plat::readRegularFile(target.string(), content.size(), existing, refusal) && existing == content) {
        return false;
    }
    // The folder must exist before the temporary file can be made next to the target.
    boost::filesystem::create_directories(target.parent_path());
    GS_FileReplace::replaceWithText(target, content, [openedLog] {
        if (openedLog != nullptr) GS_STD::printf("%s", openedLog);
    });
    return true;
}

std::mutex& preferencesMutex() noexcept
{
    // Created on first call; C++ makes this initialisation thread-safe.
    static std::mutex mutex;
    return mutex;
}

bool preferencesLoading() noexcept
{
    return loading.load();
}

bool preferencesFileName(char (&name)[512], const char* format, const GS_ProcessDescription* description)
{
    name[0] = '\0';
    const std::string_view maker = description != nullptr ? GS_STD::fieldText(description->manufacturer) : "";
    const std::string_view module = description != nullptr ? GS_STD::fieldText(description->sub) : "";
    if (maker.empty() || module.empty()) {
        GS_STD::printf("ERROR: no preferences file without a maker and a product name");
        return false;
    }
    // The format takes the maker first, then the module: with maker "M" and module "P",
    // "com.%s.%s.Preferences.txt" gives "com.M.P.Preferences.txt".
    GS_STD::sprintf(name, format, std::string(maker).c_str(), std::string(module).c_str());
    return true;
}

void storeUIPreferences(const char* fileName, const GS_StoredPreference* first,
                        const GS_ProcessDescription* description, const char* author)
{
    // The mutex is not recursive, so nothing called while it is held may take it again.
    std::lock_guard<std::mutex> lock(preferencesMutex());
    const std::optional<boost::filesystem::path> folder = preferencesFolder(description, SDirectoryMode::CreateMissing);
    if (!folder || fileName == nullptr || fileName[0] == '\0') {
        GS_STD::printf("Can't store UI Preferences");
        return;
    }

    // The author line always comes first; a null author is written as an empty value.
    std::string content = "V_PROPERTY name='Author' id='0' value='";
    content += author != nullptr ? author : "";
    content += "'\n";
    // An empty list still writes a file that holds only the author line.
    if (first == nullptr) GS_STD::printf("myPrefRec == NULL");
    for (const GS_StoredPreference* preference = first; preference != nullptr; preference = preference->next) {
        char id[16] = {};
        GS_STD::sprintf(id, "%d", preference->id);
        content += "V_PROPERTY name='Preference' id='";
        content += id;
        content += "' value='";
        // The three parts are joined with ':', which setPreferenceFromProperty splits again on
        // reading.
        content += GS_STD::fieldText(preference->group);
        content += ':';
        content += GS_STD::fieldText(preference->key);
        content += ':';
        content += GS_STD::fieldText(preference->value);
        content += "'\n";
    }

    // A throw from creating the folder or replacing the file is logged here, and the user's file
    // stays as it was.
    try {
        replaceTextFile(*folder / fileName, content, nullptr);
    } catch (const std::exception& error) {
        GS_STD::printf("Can't store UI Preferences");
        GS_STD::printf("%s", fmt::format("ERROR: writing preferences file failed - {}", error.what()).c_str());
    }
}

void loadPreferencesFiles(const GS_ProcessDescription* description, GS_IPreferencesStorage* store)
{
    std::lock_guard<std::mutex> lock(preferencesMutex());
    // The flag is declared after the lock, so it is cleared before the mutex is released.
    LoadingFlag flag;
    char name[512] = {};
    // Without a valid name neither file is tried.
    if (!preferencesFileName(name, "com.%s.%s.Preferences.txt", description)) return;
    // True means the current file was read to its end, even with no usable line, so the older file
    // is read only when the current one is missing or unreadable.
    if (setPreferencesFromText(name, description, store)) return;
    // Its result is not checked: the same description produced a name just above.
    preferencesFileName(name, "com.%s.%s.UIprefs.txt", description);
    setPreferencesFromText(name, description, store);
}

bool setPreferencesFromText(const char* fileName, const GS_ProcessDescription* description,
                            GS_IPreferencesStorage* store)
{
    if (fileName == nullptr || store == nullptr) return false;
    const std::optional<boost::filesystem::path> folder = preferencesFolder(description, SDirectoryMode::AllowMissing);
    if (!folder) return false;
    const boost::filesystem::path path = *folder / fileName;

    // A missing file is the usual case and says nothing; anything else there is read through
    // the capped view, which refuses what is not a regular file.
    boost::system::error_code error;
    // symlink_status does not follow links and reports through `error` instead of throwing; a link
    // that is present goes on to the view, which refuses anything that is not a regular file.
    if (!boost::filesystem::exists(boost::filesystem::symlink_status(path, error))) return false;
    const std::unique_ptr<GS_FileView::Buffer::Impl> view =
        GS_FileView::FileMap::Impl::load(path, GS_FileView::kSettingsFileCap);
    if (!view) {
        GS_STD::printf("%s", fmt::format("ERROR: Can't open preferences file '{}'", path.string()).c_str());
        return false;
    }
    const auto size = static_cast<std::size_t>(view->size());
    ReadBuffer buffer(size + 1);
    std::memcpy(buffer.data(), view->data(), size);

    GS_STD::TextReader reader;
    reader.text = buffer.data();
    // Every line reaches the record parser, comment lines included.
    reader.skipComments = false;
    char line[kPreferenceLineLength + 1] = {};
    // One record serves every line of the file.
    auto record = std::make_unique<GS_ScriptRecord>();
    while (reader.readLine(line, kPreferenceLineLength) > 0) {
        // Empty lines are skipped, and each other line is parsed from its first character.
        if (line[0] == '\0') continue;
        std::int32_t position = 0;
        readScriptRecord(position, line, static_cast<std::int32_t>(std::strlen(line)), *record);
        applyRecord(*record, store);
    }
    return true;
}

void setPreferenceFromProperty(std::int32_t id, const char* text, GS_IPreferencesStorage* store)
{
    char copy[kPropertyLength + 1] = {};
    // strncpy takes at most 254 bytes into a zeroed array of 255, so the copy stays terminated.
    if (text != nullptr) std::strncpy(copy, text, kPropertyLength);
    const std::size_t length = std::strlen(copy);
    if (length < 2) {
        GS_STD::printf("Detected strange number of strings for prefs property '%s'", copy);
        return;
    }

    std::size_t separators[2] = {};
    std::int32_t count = 0;
    // The scan starts at 1 so that copy[i - 1] exists; a ':' at index 0 never separates. For
    // "AudioPrefs:SmoothMidiCtrls:LIGHT" the separators are 10 and 26.
    for (std::size_t i = 1; i < length; ++i) {
        // A ':' after a backslash stays in the text, and the backslash is kept with it.
        if (copy[i] != ':' || copy[i - 1] == '\\') continue;
        // Separators past the second are still counted, so three of them are refused below.
        if (count < 2) separators[count] = i;
        ++count;
    }
    if (count != 2) {
        GS_STD::printf("Detected strange number of strings for prefs property '%s'", copy);
        return;
    }
    copy[separators[0]] = '\0';
    // The key may be empty, as in "a::b", but the group always has at least one character.
    copy[separators[1]] = '\0';
    const char* group = copy;
    const char* key = copy + separators[0] + 1;
    const char* value = copy + separators[1] + 1;
    // A null store is checked only after parsing, so malformed text is still logged.
    if (store == nullptr) return;
    // Only the exact group "AudioPrefs" gets scope 3.
    store->setPreference(group, key, value, id, std::strcmp(group, "AudioPrefs") == 0 ? 3 : 0, false);
}
