// The MIDI assignment map and its text file.
//
// File layout: the header "// Global MidiCC Map" and two empty lines, one "Page..." line per
// page, one line per assignment. Lines are read up to 127 characters; every field is bounded
// before it is stored, so a damaged file can only lose lines, never overrun a record.

#include "GlimmersetFrame/GS_MIDIAssign.h"

#include "GlimmersetFrame/GS_AudioObject.h"
#include "GlimmersetFrame/GS_FileReplace.h"
#include "GlimmersetFrame/GS_FileView.h"
#include "GlimmersetFrame/GS_IParameterProvider.h"
#include "GlimmersetFrame/GS_MemoryRecord.h"
#include "GlimmersetFrame/GS_NameTables.h"
#include "GlimmersetFrame/GS_Parameter.h"
#include "GlimmersetFrame/GS_STD.h"
#include "platform/folders/RegularFile.h"
#include "GlimmersetFrame/GS_SpecialFolders.h"
#include "GlimmersetFrame/GS_TextUtils.h"

#include <boost/filesystem/operations.hpp>
#include <fmt/format.h>

#include <algorithm>
#include <cstring>
#include <exception>
#include <memory>
#include <string>

namespace {

constexpr const char* kMIDIAssignSource = "ObjectLibrary/GS_MIDIAssign";
constexpr int kLineEntriesAllocate = 61;
constexpr int kLinePagesAllocate = 62;
constexpr int kLineEntriesRelease = 71;
constexpr int kLinePagesRelease = 72;

constexpr int kModeNamesReadBack = 8;  // the page kinds are written but not read back

// Serialises every read and write of assignment files in the process; taken before a map's
// mutex.
std::mutex& fileLock()
{
    static std::mutex lock;
    return lock;
}

struct WriteCounter {
    std::mutex lock;
    std::int32_t count = 0;
};

WriteCounter& writeCounterRecord()
{
    static WriteCounter counter;
    return counter;
}

const char* modeName(std::uint8_t mode)
{
    return mode < midiAssignModeNameCount ? midiAssignModeNames[mode].c_str() : "none";
}

const char* controllerTypeName(std::uint8_t type)
{
    return type < midiControllerTypeNameCount ? midiControllerTypeNames[type].c_str() : "none";
}

// Index of `name` among the first `count` entries of `table`, or -1 (exact comparison).
int indexOfName(const FixedString32* table, int count, const char* name)
{
    for (int i = 0; i < count; ++i) {
        if (std::strcmp(table[i].c_str(), name) == 0) return i;
    }
    return -1;
}

// Whether a short-name field (a single name, or a "\0"-separated alias list ended by an empty
// name) holds `name`.
bool shortNameMatches(const GS_parameter& record, const char* name)
{
    const char* field = record.shortName;
    const char* end = field + sizeof record.shortName;
    const std::size_t nameLength = std::strlen(name);
    if (!record.hasAliases) {
        return strnlen(field, sizeof record.shortName) == nameLength && std::memcmp(field, name, nameLength) == 0;
    }
    while (field < end && *field != '\0') {
        const std::size_t room = static_cast<std::size_t>(end - field);
        const std::size_t length = strnlen(field, room);
        if (length == nameLength && std::memcmp(field, name, length) == 0) return true;
        field += length + 1;
    }
    return false;
}

// The first parameter of module `moduleID` whose short name is `name`, or -1.
std::int32_t findParameterOfModule(GS_IParameterProvider* provider, std::int32_t moduleID, const char* name)
{
    const std::int32_t count = provider->getNumParameters();
    for (std::int32_t i = 0; i < count; ++i) {
        const GS_parameter* record = provider->getParamInfo(i, false);
        if (record != nullptr && record->moduleID == moduleID && shortNameMatches(*record, name)) return record->ParamID;
    }
    return -1;
}

// The record of parameter `index`, without asking the provider for indices it does not have.
const GS_parameter* parameterRecord(GS_IParameterProvider* provider, std::int32_t index)
{
    if (provider == nullptr || index < 0 || index >= provider->getNumParameters()) return nullptr;
    return provider->getParamInfo(index, false);
}

}  // namespace

MidiAssignMap::MidiAssignMap()
{
    entries = static_cast<MidiAssignEntry*>(
        GS_MemoryRecord::allocate(sizeof(MidiAssignEntry) * kEntrySlots, kMIDIAssignSource, kLineEntriesAllocate));
    std::memset(entries, 0, sizeof(MidiAssignEntry) * kEntrySlots);
    pages = static_cast<MidiAssignPage*>(
        GS_MemoryRecord::allocate(sizeof(MidiAssignPage) * kPageSlots, kMIDIAssignSource, kLinePagesAllocate));
    std::memset(pages, 0, sizeof(MidiAssignPage) * kPageSlots);
}

MidiAssignMap::~MidiAssignMap()
{
    GS_MemoryRecord::release(entries, kMIDIAssignSource, kLineEntriesRelease);
    GS_MemoryRecord::release(pages, kMIDIAssignSource, kLinePagesRelease);
}

void MidiAssignMap::makeHeader()
{
    if (headerLength != 0) return;
    headerLength = GS_STD::sprintf(header, "// %s %s %s\n\n\n", "Global", "MidiCC", "Map");
}

std::optional<boost::filesystem::path> MidiAssignMap::getFilePath(std::string_view maker, std::string_view product,
                                                                  std::string_view module)
{
    std::optional<boost::filesystem::path> folder =
        SFindDirectory(SDirectoryType::MakerSupport, 0, maker, product, module, SDirectoryMode::AllowMissing);
    if (!folder) return std::nullopt;
    return *folder / fmt::format("com.{}.{}.midiassign.txt", maker, module);
}

void MidiAssignMap::setNumberOfMIDIassigns(std::int32_t count) noexcept
{
    if (count >= kEntrySlots) {
        GS_STD::printf("error: MidiAssignMap::setNumberOfMIDIassigns, number of assigns is limited to 1024");
        count = kMaxEntries;
    }
    entryCount = std::max(count, 0);
}

void MidiAssignMap::takeLineFields(MidiAssignEntry& slot, const MidiAssignEntry& parsed) noexcept
{
    slot.channel = parsed.channel;
    slot.controller = parsed.controller;
    slot.parameter = parsed.parameter;
    slot.mode = parsed.mode;
    slot.page = parsed.page;
    slot.controllerType = parsed.controllerType;
    slot.textFlag = parsed.textFlag;
    slot.pageOnly = parsed.pageOnly;
}

void MidiAssignMap::removeEntry(std::int32_t index) noexcept
{
    if (index < 0 || index >= entryCount) return;
    for (std::int32_t i = index; i + 1 < entryCount; ++i) entries[i] = entries[i + 1];
    --entryCount;
    std::memset(&entries[entryCount], 0, sizeof(MidiAssignEntry));
}

MidiAssignPage* MidiAssignMap::findPage(std::int32_t number) noexcept
{
    for (std::int32_t i = 0; i < pageCount && i < kPageSlots; ++i) {
        if (pages[i].number == number) return &pages[i];
    }
    return nullptr;
}

std::int32_t MidiAssignMap::writeCounter()
{
    WriteCounter& counter = writeCounterRecord();
    std::lock_guard<std::mutex> guard(counter.lock);
    return counter.count;
}

bool MidiAssignMap::parseLine(const char* line, MidiAssignEntry* entry, GS_IParameterProvider* provider)
{
    if (line == nullptr || entry == nullptr) return false;
    // Every text field fits: a line longer than the buffers is cut, never overrun.
    char name[kMaxLineLength + 1] = {};
    char mode[kMaxLineLength + 1] = {};
    char type[kMaxLineLength + 1] = {};
    char flag[kMaxLineLength + 1] = {};
    std::int32_t channel = 0;
    std::int32_t controller = 0;
    std::int32_t page = 0;
    const int fields = GS_STD::SScanf(line, "%d:%d=%s, %s, %d, %s, %s ", &channel, &controller, name, mode, &page,
                                      type, flag);
    if (fields < 7) {
        const std::string trimmed = GS_STD::trim(line);
        if (!trimmed.empty() && trimmed.rfind("//", 0) != 0) {
            GS_STD::printf("Error: was not able to parse line: '%s'", trimmed.c_str());
        }
        return false;
    }

    std::int32_t parameter = -1;
    const char* colon = static_cast<const char*>(std::memchr(name, ':', strnlen(name, 8)));
    if (static_cast<signed char>(name[0]) < '!') {
        GS_STD::printf("Param starts non-ascii '%s'", name);
    } else if (controller > 127 || controller < 0 || colon == nullptr) {
        // Kept without a parameter.
    } else {
        char module[8] = {};
        GS_STD::copyField(module, name, static_cast<std::size_t>(colon - name));
        char parameterName[kMaxLineLength + 1] = {};
        GS_STD::copyField(parameterName, colon + 1, sizeof parameterName - 1);
        if (char* blank = static_cast<char*>(std::memchr(parameterName, ' ', strnlen(parameterName, 8)));
            blank != nullptr) {
            *blank = '\0';
        }
        const GS_parameterModuleInfo* info = provider != nullptr ? provider->findModuleInfo(module) : nullptr;
        if (info == nullptr || info->moduleID < 0) return false;
        parameter = findParameterOfModule(provider, info->moduleID, parameterName);
        if (parameter < 0) return false;
    }

    entry->channel = static_cast<std::uint8_t>(channel);
    entry->controller = static_cast<std::uint8_t>(controller);
    entry->parameter = parameter;
    entry->page = static_cast<std::uint8_t>(page);
    if (const int t = indexOfName(midiControllerTypeNames, midiControllerTypeNameCount, type); t >= 0) {
        entry->controllerType = static_cast<std::uint8_t>(t);
    }
    if (const int m = indexOfName(midiAssignModeNames, kModeNamesReadBack, mode); m >= 0) {
        entry->mode = static_cast<std::uint8_t>(m);
    }
    entry->pageOnly = std::strcmp(flag, "Yes") == 0 ? 1 : 0;
    entry->textFlag = 1;
    entry->addFlag = 1;
    return true;
}

void MidiAssignMap::readFile(const boost::filesystem::path& path, GS_IParameterProvider* provider)
{
    std::lock_guard<std::mutex> fileGuard(fileLock());
    readEntries(path, provider);
    storedText = fileText(provider, nullptr, nullptr);
    storedByRead = true;
}

void MidiAssignMap::readEntries(const boost::filesystem::path& path, GS_IParameterProvider* provider)
{
    GS_STD::printf("READING midiAssignFile");
    boost::system::error_code error;
    if (!boost::filesystem::is_regular_file(path, error) || boost::filesystem::file_size(path, error) == 0 || error) {
        GS_STD::printf("No midiassign-file");
        return;
    }
    std::unique_ptr<GS_FileView::Buffer::Impl> view = GS_FileView::FileMap::Impl::load(path, GS_FileView::kSettingsFileCap);
    if (view == nullptr || view->size() == 0) {
        GS_STD::printf("No midiassign-file");
        return;
    }
    std::string text;
    try {
        text.assign(view->data(), static_cast<std::size_t>(view->size()));
    } catch (const std::exception& e) {
        GS_STD::printf("%s", fmt::format("Can't read midiAssignFile {} - {}", path.string(), e.what()).c_str());
        return;
    }

    std::lock_guard<std::mutex> mapGuard(mutex);
    makeHeader();
    entryCount = 0;
    std::int32_t acceptedPages = 0;
    GS_STD::TextReader reader;
    reader.text = text.c_str();
    char line[kMaxLineLength + 1];
    while (reader.readLine(line, kMaxLineLength) > 0) {
        if (line[0] == 'P') {
            GS_STD::printf("PAGE!");
            std::int32_t number = 0;
            char pageName[kMaxLineLength + 1] = {};
            std::int32_t left = 0;
            std::int32_t right = 0;
            std::int32_t up = 0;
            std::int32_t down = 0;
            const int fields = GS_STD::SScanf(line, "Page%d:%s, %d, %d, %d, %d", &number, pageName, &left, &right, &up,
                                              &down);
            if (fields < 6) {
                GS_STD::printf("%d results", fields);
                continue;
            }
            GS_STD::printf("result: Page id %d, %s, %d, %d, %d, %d ", number, pageName, left, right, up, down);
            MidiAssignPage& slot = pages[std::min(acceptedPages, kMaxPages)];
            GS_STD::copyField(slot.name, pageName, sizeof slot.name - 1);
            slot.number = static_cast<std::uint8_t>(number);
            slot.left = static_cast<std::uint8_t>(left);
            slot.right = static_cast<std::uint8_t>(right);
            slot.up = static_cast<std::uint8_t>(up);
            slot.down = static_cast<std::uint8_t>(down);
            pageCount = std::min(acceptedPages + 1, kMaxPages);
            ++acceptedPages;
            continue;
        }
        MidiAssignEntry work{};
        if (!parseLine(line, &work, provider)) continue;
        takeLineFields(entries[entryCount], work);
        setNumberOfMIDIassigns(entryCount + 1);
    }
}

void MidiAssignMap::formatEntry(char* text, std::size_t capacity, const MidiAssignEntry& entry,
                                GS_IParameterProvider* provider)
{
    if (text == nullptr || capacity == 0) return;
    const GS_parameter* record = parameterRecord(provider, entry.parameter);
    const GS_parameterModuleInfo* info = record != nullptr ? provider->getModuleInfo(record->moduleID) : nullptr;
    if (record == nullptr || info == nullptr) {
        GS_STD::sprintf(text, capacity, "%d:%d=none, %s, %d, %s, %s //no parameter\n", entry.channel, entry.controller,
                        modeName(entry.mode), entry.page, controllerTypeName(entry.controllerType),
                        entry.pageOnly != 0 ? "Yes" : "No");
        return;
    }
    char shortID[sizeof info->shortID];
    char moduleName[sizeof info->displayName + 1];
    char shortName[sizeof record->shortName];
    char longName[sizeof record->longName];
    GS_STD::copyField(shortID, info->shortID, sizeof shortID - 1);
    GS_STD::copyField(moduleName, info->displayName, sizeof info->displayName);
    GS_STD::copyField(shortName, record->shortName, sizeof shortName - 1);
    GS_STD::copyField(longName, record->longName, sizeof longName - 1);
    GS_STD::sprintf(text, capacity, "%d:%d=%s:%s, %s, %d, %s, %s //%s:%s\n", entry.channel, entry.controller, shortID,
                    shortName, modeName(entry.mode), entry.page, controllerTypeName(entry.controllerType),
                    entry.pageOnly != 0 ? "Yes" : "No", moduleName, longName);
}

std::string MidiAssignMap::fileText(GS_IParameterProvider* provider, std::int32_t* pagesWritten,
                                    std::int32_t* entriesWritten)
{
    // A consistent copy: the audio thread may append a learned entry meanwhile.
    std::lock_guard<std::mutex> mapGuard(mutex);
    makeHeader();
    std::string content(header, static_cast<std::size_t>(headerLength));
    char line[kLineCapacity];
    for (std::int32_t i = 0; i < pageCount; ++i) {
        const MidiAssignPage& page = pages[i];
        char pageName[sizeof page.name];
        GS_STD::copyField(pageName, page.name, sizeof pageName - 1);
        content.append(line, static_cast<std::size_t>(GS_STD::sprintf(line, "Page%d:%s, %d, %d, %d, %d\n", page.number,
                                                                      pageName, page.left, page.right, page.up,
                                                                      page.down)));
    }
    for (std::int32_t i = 0; i < entryCount; ++i) {
        formatEntry(line, sizeof line, entries[i], provider);
        content.append(line);
    }
    if (pagesWritten != nullptr) *pagesWritten = pageCount;
    if (entriesWritten != nullptr) *entriesWritten = entryCount;
    return content;
}

void MidiAssignMap::writeFile(const boost::filesystem::path& path, GS_IParameterProvider* provider)
{
    std::lock_guard<std::mutex> fileGuard(fileLock());
    std::int32_t pagesWritten = 0;
    std::int32_t entriesWritten = 0;
    const std::string content = fileText(provider, &pagesWritten, &entriesWritten);
    // Nothing to write when the map is as readFile left it (a session that changed nothing,
    // whatever lies at the path), or when the file already holds the text.
    if (storedByRead && content == storedText) return;
    std::string onDisk;
    std::string refusal;
    if (gs::plat::readRegularFile(path.string(), content.size(), onDisk, refusal) && onDisk == content) return;
    try {
        if (pagesWritten > 0) GS_STD::printf("// writing PAGE Layout\n\n");
        if (entriesWritten > 0) GS_STD::printf("// writing Controller List\n\n");
        boost::filesystem::create_directories(path.parent_path());
        GS_FileReplace::replaceWithText(path, content, [] { GS_STD::printf("WRITING midiAssignFile"); });
    } catch (const std::exception& e) {
        // A short file never replaces the user's assignments: the old one stays.
        const bool shortWrite = dynamic_cast<const GS_FileReplace::CannotWrite*>(&e) != nullptr;
        GS_STD::printf("%s", shortWrite ? "write bytes to midimap file failed a bit" : "Can't open midiAssignFile for writing");
        GS_STD::printf("%s", fmt::format("midiAssignFile {} not replaced - {}", path.string(), e.what()).c_str());
        return;
    }

    storedText = content;
    storedByRead = false;
    WriteCounter& counter = writeCounterRecord();
    std::lock_guard<std::mutex> guard(counter.lock);
    ++counter.count;
}
