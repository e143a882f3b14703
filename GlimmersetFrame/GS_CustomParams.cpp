// The published order of a product's parameters: the user's published-parameter list
// "com.<maker>.<module>.publicparams.txt" in the machine's maker support folder places
// parameters at host automation slots; the slots it leaves free take the remaining parameters
// in their own order.

#include "GlimmersetFrame/GS_AudioManager.h"
#include "GlimmersetFrame/GS_AudioObject.h"
#include "GlimmersetFrame/GS_FileView.h"
#include "GlimmersetFrame/GS_MemoryRecord.h"
#include "GlimmersetFrame/GS_ParaMan.h"
#include "GlimmersetFrame/GS_Parameter.h"
#include "GlimmersetFrame/GS_STD.h"
#include "GlimmersetFrame/GS_SpecialFolders.h"
#include "GlimmersetFrame/GS_TextUtils.h"

#include <boost/filesystem/operations.hpp>

#include <cstring>
#include <memory>
#include <string>
#include <string_view>

namespace {

constexpr int kLineListText = 99;
constexpr int kLineListTextRelease = 178;
constexpr std::int32_t kListLineLength = 63;

// The first name of a name field (an alias list holds several, each ended by a zero byte).
template <std::size_t N>
std::string firstName(const char (&field)[N])
{
    return std::string(GS_STD::fieldText(field));
}

bool startsWithNumber(const char* line)
{
    while (*line == ' ' || *line == '\t') ++line;
    if (*line == '-') ++line;
    return *line >= '0' && *line <= '9';
}

// A zero-filled GS_MemoryRecord copy of the list, released when the reader leaves.
class ListText {
public:
    ListText(const char* bytes, std::uint64_t size)
        : text_(static_cast<char*>(GS_MemoryRecord::allocate(size + 1, CustomParamTable::kMemorySource, kLineListText)))
    {
        std::memset(text_, 0, size + 1);
        std::memcpy(text_, bytes, size);
    }
    ~ListText() { GS_MemoryRecord::release(text_, CustomParamTable::kMemorySource, kLineListTextRelease); }
    ListText(const ListText&) = delete;
    ListText& operator=(const ListText&) = delete;
    const char* text() const { return text_; }

private:
    char* text_;
};

// Puts the parameter of `automationIndex` at `slot`; a change is counted when they differ.
void place(CustomParamTable& table, GS_AudioMan* engine, std::int32_t automationIndex, std::int32_t slot,
           const GS_parameter& record, std::int32_t* changes)
{
    CustomParamTable::Entry& entry = table.entries[automationIndex];
    entry.publishedSlot = slot;
    entry.automationIndex = automationIndex;
    entry.automationIndexAgain = automationIndex;
    entry.parameterID = record.ParamID;
    const GS_parameterModuleInfo* module = engine->getModuleInfo(record.moduleID);
    const std::string moduleID = module != nullptr ? firstName(module->shortID) : std::string();
    const std::string parameter = firstName(record.shortName);
    GS_STD::sprintf(entry.moduleParameter, "%s:%s", moduleID.c_str(), parameter.c_str());
    table.slotToParameter[slot] = automationIndex;
    table.slotToId[slot] = record.ParamID;
    if (automationIndex != slot) ++*changes;
}

// Places the parameters that the list at `path` names.
void readList(CustomParamTable& table, GS_AudioMan* engine, const boost::filesystem::path& path,
              std::int32_t* changes)
{
    const std::unique_ptr<GS_FileView::Buffer::Impl> view = GS_FileView::FileMap::Impl::load(path, GS_FileView::kSettingsFileCap);
    if (!view) {
        GS_STD::printf("Error(CustomParamTable::createCrossReference): Can't load Published");
        return;
    }
    GS_STD::printf("LOADING CUSTOM PARAMS");
    const ListText list(view->data(), view->size());

    GS_STD::TextReader reader;
    reader.text = list.text();
    reader.skipComments = false;
    char line[kListLineLength + 1] = {};
    std::int32_t previous = -1;
    while (reader.readLine(line, kListLineLength) > 0) {
        std::int32_t slot = 0;
        char moduleParameter[kListLineLength + 1] = {};
        char displayName[sizeof(CustomParamTable::Entry::displayName)] = {};
        if (!startsWithNumber(line) ||
            GS_STD::SScanf(line, "%d:%s\"%s\" ", &slot, moduleParameter, displayName) != 3) {
            continue;
        }
        if (slot != previous + 1) {
            GS_STD::printf("WARNING(CustomParamTable::createCrossReference): Out Of order: Param %d after %d", slot,
                           previous);
        }
        previous = slot;
        if (slot < 0 || slot >= table.count) continue;
        if (table.slotToParameter[slot] != -1) {
            GS_STD::printf("WARNING(CustomParamTable::createCrossReference): double assignemnt to Param %d - ignored",
                           slot);
            continue;
        }

        // "<module>:<parameter>": the module's short ID ends at a ':' among the first 8
        // characters, the parameter's at a blank or ':' among the 8 after it.
        const char* colon = static_cast<const char*>(std::memchr(moduleParameter, ':', 8));
        if (colon == nullptr) continue;
        const std::string module(moduleParameter, static_cast<std::size_t>(colon - moduleParameter));
        const char* parameterStart = colon + 1;
        std::size_t parameterLength = std::strlen(parameterStart);
        for (std::size_t i = 0; i < 8 && i < parameterLength; ++i) {
            if (parameterStart[i] == ' ' || parameterStart[i] == ':') {
                parameterLength = i;
                break;
            }
        }
        const std::string parameter(parameterStart, parameterLength);

        const GS_parameter* record = engine->findParameter(module.c_str(), parameter.c_str());
        if (record == nullptr) continue;
        if (!isAutomatable(*record)) {
            GS_STD::printf("WARNING(CustomParamTable::createCrossReference): non-automatable parameter %s %s can not "
                           "be assigned automation slot",
                           module.c_str(), parameter.c_str());
            continue;
        }
        const std::int32_t automationIndex = record->publishedIndex;
        if (automationIndex < 0 || automationIndex >= table.count) continue;
        // A second slot for one parameter would leave another slot without any: hosts would
        // see a hole and a duplicate.
        if (table.entries[automationIndex].publishedSlot != -1) {
            GS_STD::printf("WARNING(CustomParamTable::createCrossReference): parameter %s %s already has slot %d - "
                           "ignored",
                           module.c_str(), parameter.c_str(), table.entries[automationIndex].publishedSlot);
            continue;
        }
        place(table, engine, automationIndex, slot, *record, changes);
        std::memcpy(table.entries[automationIndex].displayName, displayName, sizeof displayName);
    }
}

}  // namespace

void CustomParamTable::createCrossReference(GS_AudioMan* engine)
{
    // The constructor left every entry unplaced, with its own index and no display name.
    if (engine == nullptr) return;
    std::int32_t changes = 0;

    const GS_ProcessDescription& description = *engine->getProcessDescription();
    const SFolderNames names{GS_STD::fieldText(description.manufacturer), GS_STD::fieldText(description.main),
                             GS_STD::fieldText(description.sub)};
    const auto folder = SFindPluginDirectory(SDirectoryType::MakerSupport, 1, &names, SDirectoryMode::AllowMissing);
    if (!folder) {
        GS_STD::printf("Error(CustomParamTable::createCrossReference): Could not get App Support Dir.");
    } else {
        const std::string fileName =
            "com." + std::string(names.manufacturer) + "." + std::string(names.sub) + ".publicparams.txt";
        GS_STD::printf("publicparams path: %s file: %s", folder->string().c_str(), fileName.c_str());
        const boost::filesystem::path path = *folder / fileName;
        boost::system::error_code error;
        if (boost::filesystem::is_regular_file(path, error)) readList(*this, engine, path, &changes);
    }

    // The slots the list left free take the remaining parameters in their own order.
    std::int32_t lastTaken = -1;
    for (std::int32_t slot = 0; slot < count; ++slot) {
        if (slotToParameter[slot] != -1) continue;
        std::int32_t next = lastTaken + 1;
        while (next < count && entries[next].publishedSlot != -1) ++next;
        if (next >= count) continue;
        const GS_parameter* record = engine->getParamInfo(next, true);
        if (record == nullptr) continue;
        place(*this, engine, next, slot, *record, &changes);
        lastTaken = next;
    }

    GS_STD::printf("CustomParamTable::createCrossReference sorted %d automatable parameters", changes);
}

