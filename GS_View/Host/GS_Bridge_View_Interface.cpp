/*
 * Carries what the host bridges share. Parameter records come either from adopted copies or,
 * before binding, straight from the engine, and every lookup is range-checked against whichever
 * table is in force. buildParameterConnections fills the counts once and sets tablesFilled. From
 * then on the counters and getParamInfo answer from the stored tables. bindTables then runs the
 * base binding, builds the automation table from those counts and picks a modulation selector. The
 * free functions hold the table and selector rules and the byte layout of a program file, so they
 * work over any parameter provider.
 */
#include "GS_View/Host/GS_Bridge_View_Interface.h"

#include "GS_Files/GS_ModulePresetList.h"
#include "GlimmersetFrame/GS_AudioManager.h"
#include "GlimmersetFrame/GS_AudioObject.h"
#include "GlimmersetFrame/GS_STD.h"

#include <climits>
#include <cstring>

namespace {

// Chunk magic, program magic of an opaque chunk, and the header bytes that precede the state.
constexpr std::uint32_t kChunkMagic = 0x43636E4B;    // "CcnK"
constexpr std::uint32_t kOpaqueProgram = 0x46504368;  // "FPCh"
// Seven four-byte words, the 28-byte name field and the 4-byte state size: 28 + 28 + 4 = 60.
constexpr std::size_t kProgramHeader = 60;
// The byte size field counts from the program magic on: everything after the first 8 bytes.
constexpr std::size_t kCountedHeader = kProgramHeader - 8;
// One byte more than the longest name, so a written name is always followed by at least one zero
// byte.
constexpr std::size_t kNameField = GS_Bridge_View_Interface::kProgramNameLength + 1;

// Most significant byte first: 0x01020304 appends 01 02 03 04.
void putBigEndian(std::vector<std::uint8_t>& out, std::uint32_t value)
{
    out.push_back(static_cast<std::uint8_t>(value >> 24));
    out.push_back(static_cast<std::uint8_t>(value >> 16));
    out.push_back(static_cast<std::uint8_t>(value >> 8));
    out.push_back(static_cast<std::uint8_t>(value));
}

// At most `limit` bytes of `text`, never ending inside a UTF-8 sequence.
std::size_t cutLength(const std::string& text, std::size_t limit)
{
    if (text.size() <= limit) return text.size();
    std::size_t length = limit;
    while (length > 0 && (static_cast<unsigned char>(text[length]) & 0xC0) == 0x80) --length;
    return length;
}

}  // namespace

GS_Bridge_View_Interface::GS_Bridge_View_Interface(GS_AudioMan* audioMan) : GS_View_Interface(audioMan) {}

GS_Bridge_View_Interface::~GS_Bridge_View_Interface() { instanceTag = 0; }

GS_parameter* GS_Bridge_View_Interface::getParamInfo(std::int32_t index, bool automationIndex)
{
    // Before any records are adopted or counted, the engine's own order and range checks apply
    // through the base class.
    if (!tablesFilled && getAudioMan() != nullptr) {
        // Not bound yet: the engine's records in the engine's published order.
        const std::int32_t count = automationIndex ? getNumParametersOfKind(1) : getNumParameters();
        if (index < 0 || index >= count) return nullptr;
        return GS_View_Interface::getParamInfo(index, automationIndex);
    }
    if (automationIndex) {
        if (index < 0 || index >= static_cast<std::int32_t>(automatableTable.size())) return nullptr;
        // An automation index is first turned into a parameter index; an entry still at -1 fails
        // the check below and gives none.
        index = automatableTable[static_cast<std::size_t>(index)];
    }
    if (index < 0 || index >= getNumParameters()) return nullptr;
    // When adoptRecords filled ParamInfo, its size equals numParams, so the check above keeps the
    // index inside it.
    if (!ParamInfo.empty()) return &ParamInfo[static_cast<std::size_t>(index)];
    // Without copies the records are the engine's.
    return getAudioMan() != nullptr ? GS_View_Interface::getParamInfo(index, false) : nullptr;
}

std::int32_t GS_Bridge_View_Interface::getNumParameters()
{
    if (tablesFilled || getAudioMan() == nullptr) return numParams;
    // The engine's count itself: the base's count asks getNumParametersOfKind, which comes
    // back here.
    return GS_View_Interface::getNumParametersOfKind(0);
}

std::int32_t GS_Bridge_View_Interface::getNumParametersOfKind(std::int32_t kind)
{
    // Kind 0 goes through getNumParameters, so both counters take the count from the same place.
    if (kind == 0) return getNumParameters();
    // Once the tables are filled, every non-zero kind gets the automatable count.
    if (tablesFilled || getAudioMan() == nullptr) return numAutomatable;
    return GS_View_Interface::getNumParametersOfKind(kind);
}

std::int32_t GS_Bridge_View_Interface::getNumModules()
{
    if (tablesFilled || getAudioMan() == nullptr) return numModules;
    return GS_View_Interface::getNumModules();
}

void* GS_Bridge_View_Interface::getParameterValuePointer(std::int32_t index)
{
    const GS_parameter* record = getParamInfo(index, false);
    if (record == nullptr) return nullptr;
    GS_AudioMan* audioMan = getAudioMan();
    // A complex value is the engine's own buffer, not copied into valueCell.
    if (kindOf(*record) == k_complex) return audioMan != nullptr ? audioMan->getParameterValueComplex(index) : nullptr;
    // Reset before the read, so without an engine the caller gets 0 and not the previous caller's
    // value.
    valueCell = 0;
    if (audioMan != nullptr) valueCell = audioMan->getParameterValue(index, false);
    return &valueCell;
}

void GS_Bridge_View_Interface::adoptRecords(const GS_parameterModuleInfo* modules, std::int32_t moduleCount,
                                            const GS_parameter* parameters, std::int32_t parameterCount,
                                            bool countComplexAutomatable)
{
    // Both tables are replaced, not merged; a null pointer or a count of 0 or less leaves that
    // table empty.
    ModuleInfo.clear();
    if (modules != nullptr && moduleCount > 0) ModuleInfo.assign(modules, modules + moduleCount);
    numModules = static_cast<std::int32_t>(ModuleInfo.size());

    ParamInfo.clear();
    if (parameters != nullptr && parameterCount > 0) ParamInfo.assign(parameters, parameters + parameterCount);
    numParams = static_cast<std::int32_t>(ParamInfo.size());
    numAutomatable = 0;
    // Example: with countComplexAutomatable false, three automatable records of which one is
    // complex count 2.
    for (const GS_parameter& record : ParamInfo)
        if (isAutomatable(record) && (countComplexAutomatable || kindOf(record) != k_complex)) ++numAutomatable;
    tablesFilled = true;
}

void GS_Bridge_View_Interface::buildParameterConnections(GS_ViewMan* owner)
{
    GS_AudioMan* audioMan = getAudioMan();
    // Only a first binding without adopted records reads the engine; a rebinding, or a bridge that
    // adopted records, keeps its tables.
    if (!tablesFilled && audioMan != nullptr) {
        // The engine's records are read where they live: only the counts and the module
        // copies are taken (the base copies the module records).
        ModuleInfo.clear();
        copyModuleRecordsFromEngine();
        numModules = static_cast<std::int32_t>(ModuleInfo.size());
        numParams = audioMan->getNumParameters();
        // A negative engine count is taken as no parameters, which keeps the loop below and the
        // table sizes non-negative.
        if (numParams < 0) numParams = 0;
        numAutomatable = 0;
        // Here only isAutomatable is checked, so complex records with the automatable flag are
        // counted too.
        for (std::int32_t p = 0; p < numParams; ++p)
            if (const GS_parameter* record = audioMan->getParamInfo(p, false); record != nullptr && isAutomatable(*record))
                ++numAutomatable;
        // Set before bindTables, so every counter called during binding already returns the stored
        // counts.
        tablesFilled = true;
    }
    bindTables(owner);
}

void GS_Bridge_View_Interface::bindTables(GS_ViewMan* owner)
{
    // The base binding comes first; the automation table and the selector are built after it, from
    // the counts already in place.
    GS_View_Interface::buildParameterConnections(owner);
    rebuildAutomationTable();
    if (const GS_parameter* selector = chooseModulationSelector()) createModulatorList(selector);
}

void GS_Bridge_View_Interface::rebuildAutomationTable()
{
    automatableTable = buildAutomationTable(*this, numParams, numAutomatable);
}

const GS_parameter* GS_Bridge_View_Interface::chooseModulationSelector()
{
    return widestSourceSelector(*this, getNumParameters());
}

bool GS_Bridge_View_Interface::handOverPresetFileName(const char* fileName)
{
    ModulePresetList* list = findModulePresetList(kPresetList);
    std::string name;
    std::string extension;
    // Nothing is handed over unless the list exists and the file name splits into a name and an
    // extension.
    if (list == nullptr || !splitPresetFileName(fileName, name, extension)) return false;
    list->setPendingPreset(name.c_str(), extension.c_str());
    return true;
}

std::vector<std::uint8_t> GS_Bridge_View_Interface::makeProgramFileImage()
{
    GS_AudioMan* audioMan = getAudioMan();
    if (audioMan == nullptr) return {};
    std::int32_t size = 0;
    const char* state = audioMan->getStateInfo(&size, 0, nullptr);
    if (state == nullptr || size <= 0) return {};
    // A list that has chosen no preset yet shows "...": the program is then unnamed.
    const ModulePresetList* list = findModulePresetList(kPresetList);
    std::string name = list != nullptr ? list->getCurrentPresetName() : std::string();
    // The empty name becomes "init" inside programFileImage.
    if (name == "...") name.clear();
    // The parameter count written into the image is the engine's count of kind 1.
    return programFileImage(audioMan->getPluginID(), audioMan->getNumParametersOfKind(1), name, state,
                            static_cast<std::size_t>(size));
}

std::vector<std::int32_t> buildAutomationTable(GS_IParameterProvider& provider, std::int32_t count,
                                               std::int32_t numAutomatable)
{
    if (numAutomatable <= 0) return {};
    // Sized by the automatable count with every entry at -1, so an id that no record publishes
    // stays -1, and getParamInfo turns that into none.
    std::vector<std::int32_t> table(static_cast<std::size_t>(numAutomatable), -1);
    for (std::int32_t p = 0; p < count; ++p) {
        const GS_parameter* record = provider.getParamInfo(p, false);
        if (record == nullptr || kindOf(*record) == k_complex || !isAutomatable(*record)) continue;
        const std::int32_t id = record->publishedIndex;
        if (id < 0 || id >= numAutomatable) {
            GS_STD::printf("automation table: parameter %d (%s) publishes id %d outside 0..%d, skipped", p,
                           record->shortName, id, numAutomatable - 1);
            continue;
        }
        // When two records publish the same id, the later one in parameter order wins. Example:
        // numAutomatable 3, p0 with id 2, p1 complex, p2 with id 0 gives {2, -1, 0}.
        table[static_cast<std::size_t>(id)] = p;
    }
    return table;
}

const GS_parameter* widestSourceSelector(GS_IParameterProvider& provider, std::int32_t count)
{
    const GS_parameter* chosen = nullptr;
    // Example: spans of 4, 7 and 7 choose the second record; when every span is 0 or below, none
    // is chosen.
    float widest = 0;
    for (std::int32_t p = 0; p < count; ++p) {
        const GS_parameter* record = provider.getParamInfo(p, false);
        if (record == nullptr || kindOf(*record) != k_int || (record->flags & GS_ParamFlags::sourceSelector) == 0)
            continue;
        const float span = record->maxValue - record->minValue;
        if (span > widest) {  // only a span above 0, and the first of equal spans
            widest = span;
            chosen = record;
        }
    }
    return chosen;
}

std::vector<std::uint8_t> programFileImage(std::uint32_t pluginId, std::int32_t numParameters,
                                           const std::string& programName, const void* state, std::size_t size)
{
    if (state == nullptr || size == 0) return {};
    // The guard keeps size + 52, written into the byte size field, within INT32_MAX.
    if (size > static_cast<std::size_t>(INT32_MAX) - kCountedHeader) {
        GS_STD::printf("programFileImage: a state of %u bytes does not fit a program file", static_cast<unsigned>(size));
        return {};
    }
    std::vector<std::uint8_t> image;
    image.reserve(kProgramHeader + size);
    putBigEndian(image, kChunkMagic);
    // Example: a 100-byte state writes 152, the bytes from the program magic to the end.
    putBigEndian(image, static_cast<std::uint32_t>(size + kCountedHeader));
    putBigEndian(image, kOpaqueProgram);
    putBigEndian(image, 1);  // format version
    putBigEndian(image, pluginId);
    putBigEndian(image, 1);  // plug-in version
    putBigEndian(image, static_cast<std::uint32_t>(numParameters));
    const std::string name = programName.empty() ? std::string("init") : programName;
    const std::size_t length = cutLength(name, GS_Bridge_View_Interface::kProgramNameLength);
    image.insert(image.end(), name.begin(), name.begin() + static_cast<std::ptrdiff_t>(length));
    // Pads the name to 28 bytes: the 4-byte name "init" gets 24 zeros.
    image.insert(image.end(), kNameField - length, 0);
    putBigEndian(image, static_cast<std::uint32_t>(size));
    const auto* bytes = static_cast<const std::uint8_t*>(state);
    image.insert(image.end(), bytes, bytes + size);
    return image;
}
