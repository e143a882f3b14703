// The state writer: the preset text of an instance (createSetting), the state blob around it
// with the packed section of complex data (getStateInfo), the records of that data
// (writeComplexParameters), and the optional dump of a blob as C source.
//
// Text written (one line each): the meta header block when a meta text is set, "#GS=" with the
// product, "#Vers=" with the state version word in hexadecimal, "#Endian=little", "#nm=" and a
// "#ms=" line per modulation source (entry 0 "none" included, so that a source's line index is
// its number), "#nv=" and the "#mv=" lines of the second source list, then per module "#cm="
// and a "key=value" line per saved parameter, "#lock=module:key" behind a locked one.

#include "GlimmersetFrame/GS_ParaMan.h"
#include "GlimmersetFrame/GS_Parameter.h"
#include "GlimmersetFrame/GS_SharedValue.h"

#include "GlimmersetFrame/GS_AudioManager.h"
#include "GlimmersetFrame/GS_FileReplace.h"
#include "GlimmersetFrame/GS_HostSyncInfo.h"
#include "GlimmersetFrame/GS_MemoryRecord.h"
#include "GlimmersetFrame/GS_ParaManState.h"
#include "GlimmersetFrame/GS_PScript.h"
#include "GlimmersetFrame/GS_PresetMeta.h"
#include "GlimmersetFrame/GS_STD.h"
#include "GlimmersetFrame/GS_SpecialFolders.h"
#include "GlimmersetFrame/GS_TextUtils.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <string>
#include <string_view>

namespace {

constexpr int kLineStateTextGrow = 1401;
constexpr int kLineStateTextRelease = 1402;
constexpr int kLineRowRelease = 1411;
constexpr int kLineRowAllocate = 1412;
constexpr int kLineStateTextFinal = 1420;
constexpr int kLineBufferRelease = 1421;
constexpr std::uint32_t kNotWritten = GS_ParamFlags::hidden | GS_ParamFlags::noSnapshot;
constexpr std::int32_t kLineCapacity = 512;
constexpr std::int32_t kMinimumRecordBuffer = 0x4000;
constexpr const char* kSectionHeader = "\n\n// Section for ugly compressed binary Data\n// DON'T TOUCH THIS\n\n$$$$%d\n";
// The section header with the largest count.
constexpr std::int32_t kSectionHeaderBound = 80;
constexpr std::int32_t kDumpOption = 3;

// A name field as a terminated text: names may fill their 32-byte fields (or shorter ones).
struct Name {
    template <std::size_t N>
    explicit Name(const char (&field)[N]) : Name(field, N)
    {
    }
    Name(const char* field, std::size_t size)
    {
        const std::size_t length = strnlen(field, std::min(size, sizeof text - 1));
        std::memcpy(text, field, length);
        text[length] = '\0';
    }
    // The formatter takes the text as a pointer, never as the array it lives in.
    const char* c_str() const { return text; }
    char text[33];
};

// Halves away from zero, saturated to 32 bits; not a number gives 0.
std::int32_t roundAway(float value)
{
    if (std::isnan(value)) return 0;
    const double rounded = std::round(static_cast<double>(value));
    if (rounded >= 2147483647.0) return 2147483647;
    if (rounded <= -2147483648.0) return -2147483647 - 1;
    return static_cast<std::int32_t>(rounded);
}

// The bytes of a complex parameter: its maximum, truncated, never negative.
std::int32_t complexSize(const GS_parameter& record)
{
    if (!(record.maxValue > 0.0f)) return 0;
    if (record.maxValue >= static_cast<float>(GS_PackedSection::kMaxBytes)) return GS_PackedSection::kMaxBytes;
    return static_cast<std::int32_t>(record.maxValue);
}

// The report callbacks of getStateInfo: the first measures, the second copies into the blob.
std::int32_t countReportLength(GS_ParaMan*, const char* text, void* user)
{
    *static_cast<std::int64_t*>(user) += static_cast<std::int64_t>(std::strlen(text));
    return 0;
}

struct TextCursor {
    char* end;          // where the next piece goes
    const char* limit;  // one past the last byte the text may use
};

std::int32_t appendReportLine(GS_ParaMan*, const char* text, void* user)
{
    auto* cursor = static_cast<TextCursor*>(user);
    const std::size_t room = static_cast<std::size_t>(cursor->limit - cursor->end);
    const std::size_t length = std::min(std::strlen(text), room);
    std::memcpy(cursor->end, text, length);
    cursor->end += length;
    return 0;
}

// Reports formatted lines without allocating.
class Reporter {
public:
    Reporter(GS_ParaMan* manager, ParamReportProc proc, void* user) : manager(manager), proc(proc), user(user) {}

    template <typename... Args>
    void line(const char* format, const Args&... args)
    {
        GS_STD::sprintf(buffer, format, args...);
        proc(manager, buffer, user);
    }
    void text(const char* piece) { proc(manager, piece, user); }
    char* scratch() { return buffer; }
    void sendScratch() { proc(manager, buffer, user); }

private:
    GS_ParaMan* manager;
    ParamReportProc proc;
    void* user;
    char buffer[kLineCapacity];
};

void putNativeU32(std::uint8_t* at, std::uint32_t value)
{
    std::memcpy(at, &value, 4);
}


}  // namespace

// --- the preset text ---------------------------------------------------------------------------

void GS_ParaMan::createSetting(ParamReportProc proc, void* user)
{
    if (proc == nullptr) {
        GS_STD::printOut("GS_ParaMan::createSetting: inParamReportProc is NULL!\n");
        return;
    }
    // Every text counts its records from 0 and names its own.
    complexBytes = 0;
    complexRecordCount = 0;
    namedComplexRecords.clear();
    writeMetaHeader(proc, user);
    writeHeadLines(proc, user);

    // The parameters, module by module.
    if (selectedModule != 0) {
        char line[64];
        GS_STD::sprintf(line, "ParaMan selectedModule: %d\n", selectedModule);
        GS_STD::printOut(line);
    }
    Reporter report(this, proc, user);
    SettingModule module;
    for (std::int32_t i = 0; i < parameterTotal; ++i) {
        const GS_parameter& record = records[i];
        if (selectedModule != 0 && record.moduleID != selectedModule && !inSelectedModule(record)) continue;
        // What is never saved.
        if (record.type == k_meter || (record.flags & kNotWritten) != 0) continue;
        if (doNotSaveInstance != 0 && (record.flags & GS_ParamFlags::notInSnapshot) != 0) continue;
        enterModule(module, record, proc, user);
        if (module.skipping) continue;
        if (!writeParameterLine(i, proc, user)) continue;
        // A locked parameter keeps its lock in a project.
        if ((record.flags & GS_ParamFlags::locked) != 0) {
            report.line("#lock=%s:%s\n", Name(module.info->shortID).c_str(), Name(record.shortName).c_str());
        }
    }
}

// The meta header, for a whole state with any meta text set. Every text is escaped, so that
// quotes and backslashes in categories, features and characters read back as written.
void GS_ParaMan::writeMetaHeader(ParamReportProc proc, void* user)
{
    Reporter report(this, proc, user);
    bool allMeta = true;
    std::size_t metaLength = 0;
    for (std::int32_t k = 0; k < GS_PresetMeta::kKeyCount; ++k) {
        const char* text = metaBuffers[kMetaBufferOfKey[k]];
        if (text == nullptr) {
            allMeta = false;
            break;
        }
        metaLength += strnlen(text, static_cast<std::size_t>(metaCapacities[kMetaBufferOfKey[k]]));
    }
    if (selectedModule == 0 && allMeta && metaLength > 0) {
        report.text(GS_PresetMeta::kOpen);
        report.text("\n\n");
        for (std::int32_t k = 0; k < GS_PresetMeta::kKeyCount; ++k) {
            const std::int32_t b = kMetaBufferOfKey[k];
            const std::string_view text(metaBuffers[b], strnlen(metaBuffers[b], static_cast<std::size_t>(metaCapacities[b])));
            if (text.empty()) continue;
            report.line("%s\n'", GS_PresetMeta::kKeys[k].key);
            report.text(GS_PresetMeta::escapeValue(text).c_str());
            report.text("'\n\n");
        }
        report.text(GS_PresetMeta::kClose);
        report.text("\n\n");
    }
}

void GS_ParaMan::writeHeadLines(ParamReportProc proc, void* user)
{
    Reporter report(this, proc, user);
    const GS_ProcessDescription* description = audioManager != nullptr ? audioManager->getProcessDescription() : nullptr;
    report.line("#GS=%s\n", description != nullptr ? Name(description->sub).c_str() : "");
    const std::uint32_t version =
        hostSync != nullptr ? static_cast<std::uint32_t>(gs::readShared(hostSync->version)) : stateVersion.load();
    report.line("#Vers=%X\n", version);
    report.text("#Endian=little\n");
    if (patchFormat == 2) report.text("\n/*\n\n\tModulator Reference Table\n\n*/\n\n");
    report.line("#nm=%d\n", static_cast<std::int32_t>(sourceNames.size()));
    for (const GS_ModSourceName& source : sourceNames) report.line("#ms=%s\n", Name(source.name).c_str());
    report.line("#nv=%d\n", static_cast<std::int32_t>(secondListNames.size()));
    for (const GS_ModSourceName& source : secondListNames) report.line("#mv=%s\n", Name(source.name).c_str());
}

bool GS_ParaMan::inSelectedModule(const GS_parameter& record)
{
    GS_AudioObject* module = audioManager != nullptr ? audioManager->getModuleByInfoIndex(record.moduleID) : nullptr;
    if (module == nullptr) {
        GS_STD::printf("ALERT: Module with ID %d is NULL", record.moduleID);
        return false;
    }
    for (GS_AudioObject* outer = module->parentModule(); outer != nullptr; outer = outer->parentModule()) {
        if (outer->getModuleID() == selectedModule && (outer->typeMask & kTypeContainer) != 0) return true;
    }
    GS_STD::printf("%s not part of save", module->getName());
    return false;
}

void GS_ParaMan::enterModule(SettingModule& module, const GS_parameter& record, ParamReportProc proc, void* user)
{
    if (record.moduleID == module.id) return;
    module.id = record.moduleID;
    module.skipping = false;
    module.info = audioManager != nullptr ? audioManager->getModuleInfo(record.moduleID) : nullptr;
    GS_AudioObject* object = moduleByID(record.moduleID);
    if (module.info == nullptr) {
        GS_STD::printf("ALERT! GS_ParaMan::createSetting: no module info for %d, %s not saved", record.moduleID,
                       record.longName);
        module.skipping = true;
        return;
    }
    if (object != nullptr && !object->isActive(object->getModuleID()) && patchCompression == 1 && selectedModule == 0) {
        module.skipping = true;
        return;
    }
    Reporter report(this, proc, user);
    if (patchFormat == 2) report.line("\n/*\n\n\t%s\n\n*/\n\n", Name(module.info->displayName).c_str());
    const std::int32_t length =
        GS_STD::sprintf(report.scratch(), kLineCapacity, "#cm=%s\n", Name(module.info->shortID).c_str());
    if (selectedModule != 0) {
        // One module's settings fit its siblings too: "LFO12" is written "LFO".
        char* line = report.scratch();
        std::int32_t end = length - 1;
        for (int cut = 0; cut < 2 && end > 0 && static_cast<unsigned char>(line[end - 1]) <= '@'; ++cut) --end;
        line[end] = '\n';
        line[end + 1] = '\0';
    }
    report.sendScratch();
}

bool GS_ParaMan::writeParameterLine(std::int32_t i, ParamReportProc proc, void* user)
{
    Reporter report(this, proc, user);
    const GS_parameter& record = records[i];
    const Name key(record.shortName);
    const bool comments = patchFormat == 2;
    switch (kindOf(record)) {
    case k_int: {
        const float current = getParameterValue(i, false);
        const std::int32_t value = roundAway(current);
        const void* list = nullptr;
        const std::int32_t count = getParameterArray(i, &list);
        // The name's position comes from the value itself, not from the rounded number.
        const std::int32_t position = roundAway(current - record.minValue);
        // A value outside the list (a list shorter than the range) is written as a number.
        Name listed("", 0);
        const char* name = nullptr;
        if (list != nullptr && position >= 0 && position < count) {
            listed = Name(static_cast<const char*>(list) + kValueNameBytes * static_cast<std::size_t>(position),
                          kValueNameBytes);
            name = listed.text;
        }
        char valueText[40];
        if (name != nullptr && (record.flags & GS_ParamFlags::valueNames) != 0) {
            GS_STD::sprintf(valueText, "'%s'", name);
        } else {
            GS_STD::sprintf(valueText, "%d", value);
        }
        if (!comments) {
            report.line("%s=%s\n", key.text, valueText);
        } else if (name != nullptr) {
            report.line("%s=%s\t\t\t\t// %s=%s\n", key.text, valueText, Name(record.longName).c_str(), name);
        } else {
            report.line("%s=%s\t\t\t\t// %s\n", key.text, valueText, Name(record.longName).c_str());
        }
        break;
    }
    case k_float:
    case k_xy:
        if (comments) {
            report.line("%s=%.2f\t\t\t// %s\n", key.text, getParameterValue(i, false), Name(record.longName).c_str());
        } else {
            report.line("%s=%.2f\n", key.text, getParameterValue(i, false));
        }
        break;
    case k_complex: {
        const std::int32_t recordIndex = complexRecordCount++;
        complexBytes += complexSize(record) + GS_StateRecord::kHeadBytes;
        namedComplexRecords.push_back(i);
        if (comments) {
            report.line("%s=%d\t\t\t\t// binary data for %s\n", key.text, recordIndex, Name(record.longName).c_str());
        } else {
            report.line("%s=%d\n", key.text, recordIndex);
        }
        break;
    }
    case k_target: {
        const float value = getParameterValue(i, false);
        const auto target = std::isnan(value) ? -1 : static_cast<std::int64_t>(std::trunc(value));
        const GS_parameterModuleInfo* targetInfo =
            target >= 0 && target < parameterTotal && audioManager != nullptr
                ? audioManager->getModuleInfo(records[target].moduleID)
                : nullptr;
        if (targetInfo == nullptr) {
            if (comments) {
                report.line("%s=none:assigned\t// %s\n", key.text, Name(record.longName).c_str());
            } else {
                report.line("%s=none:assigned\n", key.text);
            }
        } else if (comments) {
            report.line("%s=%s:%s\t// %s\n", key.text, Name(targetInfo->shortID).c_str(),
                        Name(records[target].shortName).c_str(), Name(record.longName).c_str());
        } else {
            report.line("%s=%s:%s\n", key.text, Name(targetInfo->shortID).c_str(), Name(records[target].shortName).c_str());
        }
        break;
    }
    default:
        return false;
    }
    return true;
}

// --- the records of complex data ---------------------------------------------------------------

std::int32_t GS_ParaMan::writeComplexParameters(std::uint8_t* target, std::int32_t capacity)
{
    std::int32_t position = 0;
    for (const std::int32_t i : namedComplexRecords) {
        if (i < 0 || i >= parameterTotal) continue;
        const GS_parameter& record = records[i];
        if (kindOf(record) != k_complex || (record.flags & kNotWritten) != 0) continue;
        const std::int32_t size = complexSize(record);
        if (target == nullptr || static_cast<std::int64_t>(position) + GS_StateRecord::kHeadBytes + size > capacity) {
            GS_STD::printf("ALERT! GS_ParaMan::writeComplexParameters: no room for %s (%d bytes)", record.longName, size);
            continue;
        }
        std::uint8_t* head = target + position;
        std::memcpy(head, GS_StateRecord::kTag, 4);
        putNativeU32(head + 4, static_cast<std::uint32_t>(size));
        std::memcpy(head + 8, &record.minValue, 4);
        std::memcpy(head + 12, &record.defaultValue, 4);
        const void* data = audioManager != nullptr ? audioManager->getParameterValueComplex(i) : complexValueAddress(i);
        // Without data the record still takes its place, empty, so that the parameters behind
        // it keep their records. A text is written up to its end and zeros, so that what an
        // earlier, longer text left behind it does not go into the state.
        if (data != nullptr) {
            std::size_t copied = static_cast<std::size_t>(size);
            if (record.type == k_complexText) copied = strnlen(static_cast<const char*>(data), copied);
            std::memcpy(head + GS_StateRecord::kHeadBytes, data, copied);
            std::memset(head + GS_StateRecord::kHeadBytes + copied, 0, static_cast<std::size_t>(size) - copied);
        } else {
            GS_STD::printf("dataPtr == NULL");
            std::memset(head + GS_StateRecord::kHeadBytes, 0, static_cast<std::size_t>(size));
        }
        position += GS_StateRecord::kHeadBytes + size;
    }
    // Each text's records are written once.
    namedComplexRecords.clear();
    return position;
}

// --- the blob ----------------------------------------------------------------------------------

// Gives the text buffer at least `bytes`, keeping its first `keep` bytes, and zeroes the rest.
bool GS_ParaMan::reserveStateText(std::int64_t bytes, std::int32_t keep)
{
    if (bytes > 0x40000000) {
        GS_STD::printf("ALERT! GS_ParaMan::getStateInfo: a state of %d KB refused", static_cast<std::int32_t>(bytes / 1024));
        return false;
    }
    if (stateText == nullptr || stateTextCapacity < bytes) {
        auto* grown = static_cast<char*>(GS_MemoryRecord::allocate(static_cast<std::uint64_t>(bytes), GS_ParaMan::kStateMemorySource, kLineStateTextGrow));
        if (stateText != nullptr) {
            std::memcpy(grown, stateText, static_cast<std::size_t>(keep));
            GS_MemoryRecord::release(stateText, GS_ParaMan::kStateMemorySource, kLineStateTextRelease);
        }
        stateText = grown;
        stateTextCapacity = static_cast<std::int32_t>(bytes);
    }
    std::memset(stateText + keep, 0, static_cast<std::size_t>(stateTextCapacity - keep));
    return true;
}

char* GS_ParaMan::getStateInfo(std::int32_t* size, std::int32_t, const char* header)
{
    static char empty[4] = {};
    if (size != nullptr) *size = 0;
    if (records == nullptr) return empty;

    // The audio and host threads read the records meanwhile: saving writes none of them.
    // Measure the text; it takes header, text and terminator, rounded up to 4.
    std::int64_t textLength = 0;
    createSetting(countReportLength, &textLength);
    const std::int64_t headerLength = header != nullptr ? static_cast<std::int64_t>(std::strlen(header)) + 1 : 0;
    const std::int64_t aligned = (headerLength + textLength + 1 + 3) & ~std::int64_t{3};
    // Room for the text and, with complex data, the section at its largest.
    std::int64_t estimate = aligned;
    if (complexBytes > 0) estimate += kSectionHeaderBound + GS_PackedSection::packedSizeBound(complexBytes) + 3;
    if (!reserveStateText(estimate, 0)) return empty;
    const auto a = static_cast<std::int32_t>(aligned);

    // The header line and the text; a text that grew since it was measured is cut.
    TextCursor cursor{stateText, stateText + a - 1};
    if (header != nullptr) {
        std::memcpy(stateText, header, static_cast<std::size_t>(headerLength - 1));
        stateText[headerLength - 1] = '\n';
        cursor.end += headerLength;
    }
    createSetting(appendReportLine, &cursor);

    // Without complex data the blob is header, text and zero padding.
    const std::int32_t length = complexBytes > 0 ? appendComplexSection(a) : a;
    if (length < 0) return empty;

    // The blob as C source, for building it into a product.
    if (audioManager != nullptr && audioManager->getEngineOption(kDumpOption) != 0) dumpState(length);

    if (size != nullptr) *size = length;
    return stateText;
}

std::int32_t GS_ParaMan::appendComplexSection(std::int32_t aligned)
{
    // The records, written into the writer's record buffer.
    GS_StateRecordBuffer& row = recordBuffers[0];
    const std::int32_t wanted = std::max(kMinimumRecordBuffer, 5 * complexBytes);
    if (row.capacity < wanted) {
        if (row.bytes != nullptr) GS_MemoryRecord::release(row.bytes, GS_ParaMan::kStateMemorySource, kLineRowRelease);
        row.bytes = static_cast<std::uint8_t*>(
            GS_MemoryRecord::allocate(static_cast<std::uint64_t>(wanted), GS_ParaMan::kStateMemorySource, kLineRowAllocate));
        row.capacity = wanted;
    }
    const std::int32_t recordBytes = writeComplexParameters(row.bytes, row.capacity);

    // The section header over the last padding byte, then the packed records.
    const std::int32_t sectionStart = aligned - 1;
    const std::int32_t needed = sectionStart + kSectionHeaderBound + GS_PackedSection::packedSizeBound(recordBytes) + 3;
    if (needed > stateTextCapacity && !reserveStateText(needed, aligned)) return -1;
    const std::int32_t headerChars = GS_STD::sprintf(stateText + sectionStart,
                                                     static_cast<std::size_t>(stateTextCapacity - sectionStart),
                                                     kSectionHeader, recordBytes);
    const std::int32_t packStart = sectionStart + headerChars;
    const std::int32_t room = stateTextCapacity - packStart - 3;
    if (room < recordBytes) GS_STD::printf("WARNING! This may crash");
    const std::int32_t packed = GS_PackedSection::pack(row.bytes, recordBytes, stateText + packStart, room);
    if (packed < 0) {
        // The text alone still restores every parameter but the complex ones.
        std::memset(stateText + sectionStart, 0, static_cast<std::size_t>(stateTextCapacity - sectionStart));
        return aligned;
    }
    // A newline and two zero bytes; the zeros between text and section become newlines.
    stateText[packStart + packed] = '\n';
    stateText[packStart + packed + 1] = '\0';
    stateText[packStart + packed + 2] = '\0';
    for (std::int32_t p = std::max(0, aligned - 9); p < aligned + 3; ++p) {
        if (stateText[p] == '\0') stateText[p] = '\n';
    }
    return aligned + headerChars + packed + 2;
}

void GS_ParaMan::dumpState(std::int32_t length)
{
    GS_STD::printf("kGS_Override_PrintBinaryState");
    const GS_ProcessDescription* description = audioManager->getProcessDescription();
    const Name maker(description->manufacturer);
    const Name product(description->main);
    const Name module(description->sub);
    const SFolderNames names{maker.text, product.text, module.text};
    const auto folder = SFindPluginDirectory(SDirectoryType::MakerSupport, 0, &names, SDirectoryMode::CreateMissing);
    if (!folder) return;

    GS_STD::printf("\n\nBINARY STATE\n\n");
    std::string content = fmt::format("int initStateSize = {};\n\nchar init_state[] = {{\n", length);
    for (std::int32_t i = 0; i < length; ++i) {
        if (i % 32 == 0) content += '\n';
        fmt::format_to(std::back_inserter(content), "{},", static_cast<int>(static_cast<signed char>(stateText[i])));
    }
    content += "\n};\n\n";
    const boost::filesystem::path file = *folder / fmt::format("{}.{:X}.state.h", module.text, description->Version);
    try {
        GS_FileReplace::replaceWithText(file, content);
    } catch (const std::exception&) {
        GS_STD::printf("can't do that file thing\n");
    }
}

void GS_ParaMan::releaseStateBuffers()
{
    if (stateText != nullptr) GS_MemoryRecord::release(stateText, GS_ParaMan::kStateMemorySource, kLineStateTextFinal);
    stateText = nullptr;
    stateTextCapacity = 0;
    for (GS_StateRecordBuffer& buffer : recordBuffers) {
        if (buffer.bytes != nullptr) GS_MemoryRecord::release(buffer.bytes, GS_ParaMan::kStateMemorySource, kLineBufferRelease);
        buffer = GS_StateRecordBuffer{};
    }
    delete keyWords;
    keyWords = nullptr;
}
