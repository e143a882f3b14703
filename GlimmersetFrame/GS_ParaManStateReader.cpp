// The state reader: applies a preset text or state blob to the parameters of the instance.
//
// One pass over the text: characters collect into a key and a value (blanks dropped outside
// quotes, comments skipped, "<?" blocks compiled and run), each line is handled as a header key
// ("#GS", "#nm", "#ms", "#cm" ...), a directive ("!EDITOR" ...) or a parameter of the current
// module. Nothing of the text is trusted: sizes and counts are checked against the text before
// anything is allocated or read, the text itself is never written (script blocks compile from
// a copy), and a damaged part costs only itself. The reader never stops with an error.

#include "GlimmersetFrame/GS_ParaMan.h"
#include "GlimmersetFrame/GS_Parameter.h"
#include "GlimmersetFrame/GS_SharedValue.h"

#include "GlimmersetFrame/GS_AudioManager.h"
#include "GlimmersetFrame/GS_HostSyncInfo.h"
#include "GlimmersetFrame/GS_PScript.h"
#include "GlimmersetFrame/GS_ParaManState.h"
#include "GlimmersetFrame/GS_PresetMeta.h"
#include "GlimmersetFrame/GS_STD.h"
#include "GlimmersetFrame/GS_ScriptMachine.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string_view>
#include <vector>

namespace {

constexpr std::uint32_t kByteData = GS_ParamFlags::byteData;
constexpr std::uint32_t kKeptBelowProjectLevel = GS_ParamFlags::locked | GS_ParamFlags::notInSnapshot;
constexpr std::uint32_t kNoDefault =
    GS_ParamFlags::hidden | GS_ParamFlags::noSnapshot | GS_ParamFlags::locked | GS_ParamFlags::notInSnapshot;
constexpr std::uint32_t kSkippedInModuleSave = 0x2;  // moreFlags
constexpr std::int32_t kRecordBuffers = 8;
constexpr std::int32_t kTokenLimit = 251;
// Far above the 46 sources an engine can have.
constexpr std::int32_t kMaxSourceMap = 4096;
constexpr std::int32_t kProductNameLength = 32;
constexpr float kDefaultSampleRate = 44100.0f;

enum class Defaults { Undecided, On, Off };

// The renames of older source and module names; a "both ways" pair also maps right to left.
struct Rename {
    std::string_view left;
    std::string_view right;
};
constexpr Rename kSourceRenames[] = {
    {"ArpModulator", "ArpMod"}, {"Pressure", "ATouch"},      {"KeyFollow", "KeyFol"}, {"Voice", "StackVoice"},
    {"ADSR1", "Env1"},          {"ADSR2", "Env2"},           {"ADSR3", "Env3"},       {"ADSR4", "Env4"},
    {"BreathCtrl", "Control A"}, {"Expression", "Control B"}, {"Breath", "CtrlA"},     {"Xpress", "CtrlB"},
};
constexpr Rename kSecondListRenames[] = {{"ADSR1", "Env1"}, {"ADSR2", "Env2"}, {"ADSR3", "Env3"}, {"ADSR4", "Env4"}};
constexpr Rename kModuleRenames[] = {{"COsc1", "OSC1"}, {"COsc2", "OSC2"}};

struct Directive {
    std::string_view key;
    std::string_view value;
    std::int32_t option;
    std::int32_t setting;
};
constexpr Directive kDirectives[] = {
    {"!EDITOR", "YES", 0, 1},
    {"!DEBUG_SOME_MIDI_NOTE_CASES", "YES", 5, 1},
    {"!PRINT_PUBLIC_PARAMS", "YES", 2, 1},
    {"!PRINT_BINARY_STATE", "YES", 3, 1},
    {"!SMOOTH_MIDI_CTRLS", "OFF", 4, 0},
    {"!SMOOTH_MIDI_CTRLS", "LIGHT", 4, 1},
    {"!SMOOTH_MIDI_CTRLS", "SMOOTH", 4, 2},
};

template <std::size_t N>
std::string_view field(const char (&text)[N])
{
    return {text, strnlen(text, N)};
}

// Whether `wanted` is one of the names of a field that holds one name, or several (each ended
// by a zero byte, the list by an empty name).
template <std::size_t N>
bool namesMatch(const char (&names)[N], bool aliases, std::string_view wanted)
{
    std::size_t position = 0;
    do {
        const std::size_t length = strnlen(names + position, N - position);
        if (length == 0) return false;
        if (std::string_view(names + position, length) == wanted) return true;
        position += length + 1;
    } while (aliases && position < N);
    return false;
}

void renameTo(std::string& value, const Rename* renames, std::size_t count, bool bothWays)
{
    for (std::size_t r = 0; r < count; ++r) {
        if (value == renames[r].left) {
            value = renames[r].right;
        } else if (bothWays && value == renames[r].right) {
            value = renames[r].left;
        }
    }
}

std::string withoutBlanks(std::string_view text)
{
    std::string out;
    for (const char c : text) {
        if (c != ' ' && c != '\t') out += c;
    }
    return out;
}


std::uint32_t swapped(std::uint32_t value)
{
    return (value >> 24) | ((value >> 8) & 0xFF00u) | ((value << 8) & 0xFF0000u) | (value << 24);
}

class StateReader {
public:
    StateReader(GS_ParaMan& manager, const char* text, std::int32_t length, std::int32_t level)
        : m(manager), text(text), length(length), level(level)
    {
        end = static_cast<std::int32_t>(strnlen(text, static_cast<std::size_t>(length)));
    }

    void read();

private:
    // --- steps ---
    void checkProduct();
    void findRecords();
    void readLines();
    void finish();

    // --- characters ---
    unsigned char at(std::int64_t position) const
    {
        return position >= 0 && position < limit ? static_cast<unsigned char>(base[position]) : 0;
    }
    void append(unsigned char c);
    void endLine();
    void skipLineComment(std::int32_t from);
    void skipBlockComment(std::int32_t from);
    void runScript(std::int32_t question);

    // --- lines ---
    void handleLine();
    void product(const char* value);
    void sourceMapSize(const char* value, std::vector<std::int32_t>& map, std::int32_t& entry, const char* key);
    void sourceName(const char* value);
    void secondListName(const char* value);
    void defaultsLine(const char* value);
    void lockLine(const char* value);
    void moduleLine(const char* value);
    void parameterLine(const char* key, const char* value);
    void directive(const char* key, const char* value);

    // --- parameters ---
    void setFromText(std::int32_t index, const char* value);
    float integerValue(std::int32_t index, const char* value);
    void complexValue(std::int32_t index, const char* value);
    void store(std::int32_t index, float value);
    void markAll(bool on);

    // --- lookups ---
    std::int32_t sourceIndex(std::string_view name) const;
    std::int32_t findModuleInfo(std::string_view name) const;
    GS_AudioObject* moduleAt(std::int32_t id) const;
    bool inside(GS_AudioObject* module, std::int32_t outerID) const;
    std::int32_t textLines() const;
    float sampleRate() const { return m.hostSync != nullptr ? m.hostSync->sampleRate : kDefaultSampleRate; }
    bool seekAdapter(const char* product);

    GS_ParaMan& m;
    GS_AudioMan* engine = nullptr;
    const char* text;
    std::int32_t length;
    std::int32_t end = 0;  // the text ends at its first zero byte or at `length`
    std::int32_t level;
    std::int32_t bufferIndex = 0;
    std::uint32_t skipMask = GS_ParamFlags::noSnapshot;
    Defaults defaults = Defaults::Undecided;

    // Line reading: characters from base[0] to base[limit - 1]; the position is the manager's.
    const char* base = nullptr;
    std::int32_t limit = 0;
    std::int32_t line = 1;
    char key[kTokenLimit + 1] = {};
    char value[kTokenLimit + 1] = {};
    std::int32_t keyLength = 0;
    std::int32_t valueLength = 0;
    bool inValue = false;
    bool quoted = false;
    bool textEnded = false;

    std::int32_t cursor = -1;            // the parameter found last
    std::vector<std::int32_t> sourceMap;  // "#nm": the text's source -> this program's
    std::vector<std::int32_t> secondMap;  // "#nv": the text's second-list entry -> this program's
    std::int32_t sourceEntry = 0;
    std::int32_t secondEntry = 0;
    std::uint32_t presetVersion = 0;
    PresetAdapter* adapter = nullptr;
    bool adapterTranslates = false;
    std::unique_ptr<GS_MachineCompiler> machine;
    mutable std::int32_t lineCount = -1;  // lines of the text, counted when first needed

    const std::uint8_t* records = nullptr;
    std::int32_t recordBytes = 0;
    std::int32_t guardedSize = -1;
};

// --- the whole read ------------------------------------------------------------------------

void StateReader::read()
{
    engine = m.audioManager;

    // Reading flag, saved position, nesting level and its record buffer.
    const bool wasReading = m.readingState;
    m.readingState = true;
    const std::int32_t savedModule = m.currentModule;
    const std::int32_t savedPosition = m.parsePosition;
    if (level < 2) gs::writeShared(m.outDated, 0.0f);
    bufferIndex = ++m.readerLevel;
    if (bufferIndex >= kRecordBuffers) {
        GS_STD::printf("stateInfoLevel exceeds limit");
        bufferIndex = kRecordBuffers - 1;
    } else if (bufferIndex < 0) {
        GS_STD::printf("stateInfoLevel negative");
        bufferIndex = 0;
    }

    // Running ramps stop where they are.
    if (level < 2) m.stopRamps();

    // The skip mask and the meta header.
    skipMask = GS_ParamFlags::noSnapshot | (level < 2 ? GS_ParamFlags::hidden : 0u);
    std::int32_t start = 0;
    if (level < 2) {
        char* buffers[GS_PresetMeta::kKeyCount];
        std::int32_t capacities[GS_PresetMeta::kKeyCount];
        for (std::int32_t k = 0; k < GS_PresetMeta::kKeyCount; ++k) {
            buffers[k] = m.metaBuffers[kMetaBufferOfKey[k]];
            capacities[k] = m.metaCapacities[kMetaBufferOfKey[k]];
        }
        start = extractMetaHeader(text, end, buffers, capacities);
    }
    if (m.selectedModule != 0 || level == 2) defaults = Defaults::Off;

    // The product check, then a fresh position in the text.
    if (level < 2 && m.selectedModule == 0) checkProduct();
    m.currentModule = -1;
    m.patchNamed = 1;
    m.parsePosition = 0;
    base = text + start;
    limit = end - start;
    findRecords();

    // The lines, then what follows the last one.
    readLines();
    finish();

    m.currentModule = savedModule;
    m.parsePosition = savedPosition;
    if (guardedSize >= 0) GS_PackedSection::checkGuard(m.recordBuffers[bufferIndex], guardedSize);
    --m.readerLevel;
    m.readingState = wasReading;
}

void StateReader::checkProduct()
{
    const char* found = nullptr;
    for (std::int32_t at = 0; at + 4 <= end && found == nullptr; ++at) {
        if (std::memcmp(text + at, "#GS=", 4) == 0) found = text + at + 4;
    }
    if (found == nullptr) return;
    char name[kProductNameLength + 1] = {};
    for (std::int32_t n = 0; n < kProductNameLength && found + n < text + end; ++n) {
        if (static_cast<unsigned char>(found[n]) < ' ') break;
        name[n] = found[n];
    }
    if (seekAdapter(name) && !adapter->takesDefaults()) {
        GS_STD::printf("no defaults");
        defaults = Defaults::Off;
    }
}

// The packed section, or records stored as they are behind the text; with neither, complex
// parameters find no records.
void StateReader::findRecords()
{
    const GS_PackedSection::Unpacked unpacked =
        GS_PackedSection::unpack(text, end, end - limit, m.recordBuffers[bufferIndex]);
    guardedSize = unpacked.guardedSize;
    if (unpacked.row != nullptr) {
        records = unpacked.row;
        recordBytes = unpacked.rowLength;
        return;
    }
    // Only where the blob really goes on behind the text and its padding.
    const std::int64_t behind = (static_cast<std::int64_t>(end) + 1 + 3) & ~std::int64_t{3};
    if (behind < length) {
        records = reinterpret_cast<const std::uint8_t*>(text) + behind;
        recordBytes = static_cast<std::int32_t>(length - behind);
    }
}

void StateReader::finish()
{
    // Parameters the text did not name go back to their defaults.
    if (defaults == Defaults::On) {
        if (presetVersion != 0) m.setStateVersion(presetVersion, false);
        for (std::int32_t i = 0; i < m.parameterTotal; ++i) {
            GS_parameter& record = m.records[i];
            if ((record.flags & kUnmentioned) == 0) continue;
            gs::clearSharedBits(record.flags, kUnmentioned);
            if ((record.flags & kNoDefault) != 0) continue;
            const std::int32_t low = kindOf(record);
            if (low == k_int || low == k_float || low == k_xy || low == k_target) {
                store(i, record.defaultValue);
                if (engine != nullptr) engine->notifyHost(1, i);
            } else if (low == k_complex) {
                // No module of this system restores complex defaults of its own: texts become
                // empty, other data stays.
                if (record.type == k_complexText) {
                    m.setParameterValueComplex(i, "", 1);
                } else {
                    GS_AudioObject* module = moduleAt(record.moduleID);
                    GS_STD::printf("couldn't set %s:%s to default value", module != nullptr ? module->getName() : "",
                                   record.longName);
                }
            }
        }
    }

    // The script machine's variables, then the machine.
    if (machine != nullptr) {
        for (GS_ScriptVariable* chain : machine->variables) {
            for (const GS_ScriptVariable* variable = chain; variable != nullptr; variable = variable->next) {
                const char* name = variable->name;
                const std::int32_t slot = variable->slot;
                switch (variable->kind) {
                case 0:
                    if (slot >= 0 && slot < GS_MachineCompiler::kScalarSlots) {
                        GS_STD::printf("%s = %.2f\n", name, machine->floatVariables[slot]);
                    }
                    break;
                case 1:
                    if (slot >= 0 && slot < GS_MachineCompiler::kScalarSlots) {
                        GS_STD::printf("%s = %d\n", name, machine->intVariables[slot]);
                    }
                    break;
                case 2:
                case 3: {
                    if (slot < 0 || slot >= GS_MachineCompiler::kArraySlots) break;
                    const bool floats = variable->kind == 2;
                    const void* storage = floats ? static_cast<const void*>(machine->floatArrays[slot])
                                                 : static_cast<const void*>(machine->intArrays[slot]);
                    if (storage == nullptr) {
                        GS_STD::printf("Aaargh! %s is NULL\n", name);
                        break;
                    }
                    const std::int32_t count = floats ? machine->floatArrayLengths[slot] : machine->intArrayLengths[slot];
                    for (std::int32_t e = 0; e < count; ++e) {
                        if (floats) {
                            GS_STD::printf("%s[ % d ] = %f\n", name, e, machine->floatArrays[slot][e]);
                        } else {
                            GS_STD::printf("%s[ % d ] = %d\n", name, e, machine->intArrays[slot][e]);
                        }
                    }
                    break;
                }
                default:
                    break;
                }
            }
        }
        machine.reset();
        if (m.keyWords != nullptr) m.keyWords->clear();
    }

    // The adapter finishes with every set immediate.
    if (adapter != nullptr) {
        const bool wasImmediate = m.immediateSet;
        m.immediateSet = true;
        adapter->finish();
        m.immediateSet = wasImmediate;
    }
    if (level < 2) m.setImmediateUntilNextBlock();
}

// --- characters ----------------------------------------------------------------------------

void StateReader::readLines()
{
    while (!textEnded) {
        const std::int32_t position = m.parsePosition;
        if (position < 0 || position >= limit) break;
        const unsigned char c = at(position);
        m.parsePosition = position + 1;
        switch (c) {
        case 0:
            textEnded = true;
            break;
        case ' ':
        case '\t':
            if (quoted) append(c);
            break;
        case '\n':
            endLine();
            ++line;
            break;
        case '\r':
            endLine();
            break;
        case '$':
            // "$$" and two characters that are not "$" (the "$$$$" of a packed section).
            if (at(position + 1) == '$' && at(position + 2) != '$' && at(position + 3) != '$') textEnded = true;
            break;
        case '/':
            if (at(position + 1) == '/') {
                skipLineComment(position + 2);
            } else if (at(position + 1) == '*') {
                skipBlockComment(position + 2);
            } else {
                append(c);
            }
            break;
        case '<':
            if (at(position + 1) == '?') runScript(position + 1);
            break;
        case '\'':
            quoted = !quoted;
            append(c);
            break;
        case '=':
            if (!inValue) {
                inValue = true;
            } else {
                append(c);
            }
            break;
        default:
            append(c);
            break;
        }
    }
    endLine();
}

void StateReader::append(unsigned char c)
{
    char* token = inValue ? value : key;
    std::int32_t& tokenLength = inValue ? valueLength : keyLength;
    token[tokenLength++] = static_cast<char>(c);
    if (tokenLength < kTokenLimit) return;
    // A token this long ends its line; the character behind it goes too, unless the text
    // ends there.
    endLine();
    ++line;
    if (m.parsePosition < limit) ++m.parsePosition;
}

void StateReader::endLine()
{
    if (inValue && valueLength > 0) {
        key[keyLength] = '\0';
        value[valueLength] = '\0';
        handleLine();
    }
    keyLength = 0;
    valueLength = 0;
    inValue = false;
    quoted = false;
}

void StateReader::skipLineComment(std::int32_t from)
{
    std::int32_t p = from;
    while (p < limit && base[p] != '\n' && base[p] != '\r' && base[p] != '\0') ++p;
    m.parsePosition = p;
}

void StateReader::skipBlockComment(std::int32_t from)
{
    std::int32_t p = from;
    while (p < limit && !(base[p] == '*' && at(p + 1) == '/')) {
        if (base[p] == '\n') ++line;
        ++p;
    }
    // A comment that never closes runs to the end of the text.
    m.parsePosition = p < limit ? p + 2 : limit;
}

void StateReader::runScript(std::int32_t question)
{
    GS_STD::printf("start Compile in line %d\n", line);
    if (machine == nullptr) {
        if (m.keyWords == nullptr) m.keyWords = new ParamKeyWords(&m);
        machine = std::make_unique<GS_MachineCompiler>(m.keyWords);
    }
    // The compiler changes characters while it works: it gets a copy of the rest of the text.
    const std::int32_t blockStart = question + 1;
    std::vector<char> block(base + blockStart, base + limit);
    block.push_back('\0');
    m.parsePosition = question;
    const std::int32_t consumed =
        std::clamp(machine->compileAndRun(block.data(), line, 0), 0, static_cast<std::int32_t>(block.size() - 1));
    // The script may have moved the position; whatever it left, reading stays inside the text
    // and never goes back to this block's "<", which would run the block again and again.
    const std::int64_t next = static_cast<std::int64_t>(m.parsePosition) + consumed + 1;
    m.parsePosition = static_cast<std::int32_t>(std::clamp<std::int64_t>(next, question, limit));
    line = machine->lineNumber;
}

// --- lines ---------------------------------------------------------------------------------

void StateReader::handleLine()
{
    const std::string_view k(key);
    if (k == "#GS") {
        product(value);
    } else if (k == "#nm") {
        sourceMapSize(value, sourceMap, sourceEntry, "#nm");
    } else if (k == "#nv") {
        sourceMapSize(value, secondMap, secondEntry, "#nv");
    } else if (k == "#ms") {
        sourceName(value);
    } else if (k == "#mv") {
        secondListName(value);
    } else if (k == "#defaults") {
        defaultsLine(value);
    } else if (k == "#Vers") {
        std::uint32_t version = 0;
        GS_STD::SScanf(value, "%X", &version);
        if (version != 0) presetVersion = version;
        if (adapter != nullptr) adapter->versionRead(version);
    } else if (k == "#patchname") {
        if (std::strcmp(value, "no") == 0) m.patchNamed = 0;
        if (std::strcmp(value, "yes") == 0) m.patchNamed = 1;
    } else if (k == "#lock") {
        if (level == 1) lockLine(value);
    } else if (k == "#cm") {
        moduleLine(value);
    } else if (!k.empty() && k[0] == '!') {
        directive(key, value);
    } else if (m.currentModule >= 0) {
        parameterLine(key, value);
    }
}

void StateReader::product(const char* name)
{
    m.presetOriginLine.logDistinct("Preset from '%s'", name);
    if (m.selectedModule > 0) return;
    seekAdapter(name);
}

void StateReader::sourceMapSize(const char* text, std::vector<std::int32_t>& map, std::int32_t& entry,
                                const char* key)
{
    std::int32_t count = 0;
    GS_STD::SScanf(text, "%d", &count);
    map.clear();
    entry = 0;
    if (count <= 0) return;
    // A count from the text is believed only as far as the text could hold its lines.
    if (count > kMaxSourceMap || count > textLines()) {
        GS_STD::printf("ALERT! %s=%d refused: more sources than the text can name", key, count);
        return;
    }
    map.assign(static_cast<std::size_t>(count), 0);
}

void StateReader::sourceName(const char* name)
{
    if (sourceEntry >= static_cast<std::int32_t>(sourceMap.size())) return;
    std::int32_t& entry = sourceMap[static_cast<std::size_t>(sourceEntry++)];
    entry = 0;
    std::int32_t found = sourceIndex(name);
    if (found < 0) {
        std::string renamed = withoutBlanks(name);
        renameTo(renamed, kSourceRenames, std::size(kSourceRenames), true);
        found = sourceIndex(renamed);
        if (found < 0 && renamed == "KeyFollow2") found = sourceIndex("KeyFollow");
    }
    if (found < 0) {
        GS_STD::printf("Can't find '%s'", name);
        return;
    }
    entry = found;
}

void StateReader::secondListName(const char* name)
{
    if (secondEntry >= static_cast<std::int32_t>(secondMap.size())) return;
    std::int32_t& entry = secondMap[static_cast<std::size_t>(secondEntry++)];
    entry = 0;
    auto position = [this](std::string_view wanted) -> std::int32_t {
        for (std::size_t i = 0; i < m.secondListNames.size(); ++i) {
            if (field(m.secondListNames[i].name) == wanted) return static_cast<std::int32_t>(i);
        }
        return -1;
    };
    std::int32_t found = position(name);
    std::string renamed = withoutBlanks(name);
    if (found < 0) found = position(renamed);
    if (found < 0) {
        renameTo(renamed, kSecondListRenames, std::size(kSecondListRenames), true);
        found = position(renamed);
    }
    if (found >= 0) entry = found;
}

void StateReader::defaultsLine(const char* text)
{
    if (std::strcmp(text, "no") == 0) {
        if (defaults == Defaults::On) markAll(false);
        defaults = Defaults::Off;
    } else if (std::strcmp(text, "yes") == 0) {
        if (defaults != Defaults::On) markAll(true);
        defaults = Defaults::On;
    }
}

// "module:parameter", split at the colons among the first nine characters; false without one.
bool splitTarget(const char* text, char (&module)[kTokenLimit + 1], const char*& parameter)
{
    std::strncpy(module, text, kTokenLimit);
    module[kTokenLimit] = '\0';
    parameter = nullptr;
    for (std::int32_t i = 0; i < 9 && module[i] != '\0'; ++i) {
        if (module[i] == ':') {
            module[i] = '\0';
            parameter = module + i + 1;
        }
    }
    return parameter != nullptr;
}

void StateReader::lockLine(const char* text)
{
    char module[kTokenLimit + 1];
    const char* parameter = nullptr;
    if (!splitTarget(text, module, parameter) || engine == nullptr) return;
    if (GS_parameter* record = engine->findParameter(module, parameter); record != nullptr) {
        gs::setSharedBits(record->flags, GS_ParamFlags::locked);
        return;
    }
    // An unknown target costs only this line: the settings behind it are still read.
    char message[600];
    GS_STD::sprintf(message, "#lock, no Param found : '%s:%s'\n", module, parameter);
    GS_STD::printOut(message);
}

void StateReader::moduleLine(const char* name)
{
    m.currentModule = -1;
    if (m.selectedModule != 0) {
        GS_AudioObject* selected = moduleAt(m.selectedModule);
        if (selected != nullptr && selected->matchesShortID(name)) {
            m.currentModule = m.selectedModule;
            return;
        }
        const std::int32_t found = findModuleInfo(name);
        if (found >= 0 && (found == m.selectedModule || inside(moduleAt(found), m.selectedModule))) {
            m.currentModule = found;
        }
        return;
    }
    if (defaults == Defaults::Undecided) {
        defaults = Defaults::On;
        markAll(true);
    }
    std::string renamed(name);
    renameTo(renamed, kModuleRenames, std::size(kModuleRenames), false);
    adapterTranslates = adapter != nullptr && adapter->translatesModule(renamed.c_str());
    m.currentModule = findModuleInfo(renamed);
}

void StateReader::parameterLine(const char* text, const char* settingText)
{
    GS_AudioObject* module = moduleAt(m.currentModule);
    if (module == nullptr) return;
    std::string_view wanted(text);
    if (adapterTranslates) {
        const char* translated = adapter->translateParameterName(text);
        if (translated == nullptr) return;
        wanted = translated;
    }
    const std::int32_t first = std::clamp(module->getParameterBase(), 0, m.parameterTotal);
    const std::int32_t count = std::clamp(module->countParameters(false), 0, m.parameterTotal - first);
    if (count == 0) return;
    // A text written in table order finds each parameter at the first comparison.
    const std::int32_t start = cursor >= first && cursor < first + count ? cursor + 1 : first;
    for (std::int32_t k = 0; k < count; ++k) {
        const std::int32_t i = first + (start - first + k) % count;
        const GS_parameter& record = m.records[i];
        if (namesMatch(record.shortName, record.hasAliases, wanted)) {
            cursor = i;
            setFromText(i, settingText);
            return;
        }
    }
}

void StateReader::directive(const char* text, const char* setting)
{
    if (!m.directivesAllowed || engine == nullptr) return;
    for (const Directive& d : kDirectives) {
        if (d.key == text && d.value == setting) {
            engine->setEngineOption(d.option, d.setting);
            return;
        }
    }
}

// --- parameters ----------------------------------------------------------------------------

void StateReader::setFromText(std::int32_t index, const char* text)
{
    GS_parameter& record = m.records[index];
    gs::clearSharedBits(record.flags, kUnmentioned);
    if ((record.flags & kKeptBelowProjectLevel) != 0 && level != 1) return;
    if ((record.moreFlags & kSkippedInModuleSave) != 0 && m.selectedModule != 0) return;
    if ((record.flags & skipMask) != 0 || record.type == k_meter) return;
    const std::int32_t low = kindOf(record);
    if (low > k_target) return;

    float parsed = 0.0f;
    bool compare = true;
    switch (low) {
    case k_int:
        parsed = integerValue(index, text);
        break;
    case k_float:
    case k_xy:
        GS_STD::SScanf(text, "%f", &parsed);
        break;
    case k_complex:
        complexValue(index, text);
        return;
    case k_target: {
        char module[kTokenLimit + 1];
        const char* parameter = nullptr;
        if (!splitTarget(text, module, parameter)) return;
        if (std::strcmp(module, "none") == 0) {
            parsed = -1.0f;
            compare = false;
        } else {
            const GS_parameter* target = engine != nullptr ? engine->findParameter(module, parameter) : nullptr;
            if (target == nullptr) return;
            parsed = static_cast<float>(target->ParamID);
        }
        break;
    }
    default:
        return;
    }

    const float current = gs::readShared(m.state->values[index]);
    if (!compare || parsed != current || std::isnan(parsed) || std::isnan(current)) {
        store(index, parsed);
        if (engine != nullptr) engine->notifyHost(1, index);
    }
}

float StateReader::integerValue(std::int32_t index, const char* text)
{
    const GS_parameter& record = m.records[index];
    if (text[0] == '\'') {
        const char* close = std::strchr(text + 1, '\'');
        const std::string_view name(text + 1, close != nullptr ? static_cast<std::size_t>(close - text - 1)
                                                               : std::strlen(text + 1));
        const void* list = nullptr;
        const std::int32_t count = m.getParameterArray(index, &list);
        for (std::int32_t k = 0; list != nullptr && k < count; ++k) {
            const char* entry = static_cast<const char*>(list) + static_cast<std::size_t>(k) * kValueNameBytes;
            if (std::string_view(entry, strnlen(entry, kValueNameBytes)) == name) {
                return std::trunc(record.minValue) + static_cast<float>(k);
            }
        }
        return 0.0f;
    }

    std::int32_t v = 0;
    GS_STD::SScanf(text, "%d", &v);
    if ((record.flags & GS_ParamFlags::secondList) != 0) {
        const auto entries = static_cast<std::int32_t>(secondMap.size());
        v = v >= 0 && v < entries ? secondMap[static_cast<std::size_t>(v)] : 0;
    } else if ((record.flags & GS_ParamFlags::sourceSelector) != 0 && !sourceMap.empty()) {
        const auto entries = static_cast<std::int32_t>(sourceMap.size());
        if (v < 0) {
            v = 0;  // no source has a negative number
        } else if (v < entries) {
            v = sourceMap[static_cast<std::size_t>(v)];
        } else if (v > entries) {
            const std::int64_t moved = static_cast<std::int64_t>(v) - entries + m.sourceCount;
            if (static_cast<float>(moved) <= record.maxValue) {
                GS_STD::printf("Param %s can exceed number of ModSources", record.longName);
                v = static_cast<std::int32_t>(moved);
            } else {
                v = 0;
            }
        }
    }
    if (record.moduleID == m.getModuleID() && std::strcmp(record.longName, "Revision") == 0 && v > 100) {
        gs::writeShared(m.outDated, v >= 12102 ? 1.0f : 0.0f);
    }
    return static_cast<float>(v);
}

void StateReader::complexValue(std::int32_t index, const char* text)
{
    const GS_parameter& record = m.records[index];
    std::int32_t k = -1;
    GS_STD::SScanf(text, "%d", &k);
    if (k < 0) GS_STD::printf("CHUNK INDEX UNDEFINED - '%s'", text);
    if (records == nullptr) {
        GS_STD::printf("Binary Chunks are NULL!\n");
        return;
    }
    GS_AudioObject* module = moduleAt(record.moduleID);
    const char* moduleName = module != nullptr ? module->getName() : "";
    if (k < 0) {
        GS_STD::printf("CHUNK IS NULL - %s %s\n", moduleName, record.longName);
        return;
    }

    // Record k, walked to through the sizes of the records before it, all inside the row.
    const std::uint8_t* at = records;
    std::int64_t left = recordBytes;
    bool bigEndian = false;
    std::int32_t size = -1;
    for (std::int32_t r = 0; r <= k; ++r) {
        if (left < GS_StateRecord::kHeadBytes) {
            size = -1;
            break;
        }
        std::uint32_t word;
        std::memcpy(&word, at + 4, 4);
        bigEndian = std::memcmp(at, GS_StateRecord::kSwappedTag, 4) == 0;
        if (bigEndian) word = swapped(word);
        size = static_cast<std::int32_t>(word);
        if (size < 0 || size > left - GS_StateRecord::kHeadBytes) {
            size = -1;
            break;
        }
        if (r == k) break;
        at += GS_StateRecord::kHeadBytes + size;
        left -= GS_StateRecord::kHeadBytes + size;
    }
    if (size < 0 || (!bigEndian && std::memcmp(at, GS_StateRecord::kTag, 4) != 0)) {
        GS_STD::printf("FOUND INVALID BINARY CHUNK #%d\n", k);
        GS_STD::printf("CHUNK IS NULL - %s %s\n", moduleName, record.longName);
        return;
    }

    const std::uint8_t* data = at + GS_StateRecord::kHeadBytes;
    const std::int32_t capacity = record.maxValue > 0.0f ? static_cast<std::int32_t>(std::min(record.maxValue, 2.0e9f)) : 0;
    const std::int32_t handed = std::min(size, capacity);
    std::vector<std::uint8_t> converted;
    if (bigEndian && (record.flags & kByteData) == 0) {
        converted.assign(data, data + size);
        for (std::int32_t w = 0; w + 4 <= size; w += 4) {
            std::uint32_t word;
            std::memcpy(&word, converted.data() + w, 4);
            word = swapped(word);
            std::memcpy(converted.data() + w, &word, 4);
        }
        data = converted.data();
    }
    if (handed > 0) {
        m.setParameterValueComplex(index, data, static_cast<std::uint32_t>(handed));
    } else if (record.type == k_complexText) {
        m.setParameterValueComplex(index, "", 1);  // a record without data holds an empty text
    }
}

void StateReader::store(std::int32_t index, float value)
{
    if (level == 2) {
        m.setParam(index, value, true, sampleRate());
    } else {
        m.setParameter(index, value, true, sampleRate());
    }
}

void StateReader::markAll(bool on)
{
    for (std::int32_t i = 0; i < m.parameterTotal; ++i) {
        // The block process reads the flags meanwhile.
        if (on) {
            gs::setSharedBits(m.records[i].flags, kUnmentioned);
        } else {
            gs::clearSharedBits(m.records[i].flags, kUnmentioned);
        }
    }
}

// --- lookups -------------------------------------------------------------------------------

std::int32_t StateReader::sourceIndex(std::string_view name) const
{
    for (std::size_t i = 0; i < m.sourceNames.size(); ++i) {
        if (field(m.sourceNames[i].name) == name) return static_cast<std::int32_t>(i);
    }
    for (std::size_t i = 0; i < m.sourceNames.size(); ++i) {
        if (withoutBlanks(field(m.sourceNames[i].name)) == name) return static_cast<std::int32_t>(i);
    }
    return -1;
}

std::int32_t StateReader::findModuleInfo(std::string_view name) const
{
    if (engine == nullptr) return -1;
    const std::int32_t count = engine->getNumModules();
    for (std::int32_t i = 0; i < count; ++i) {
        const GS_parameterModuleInfo* info = engine->getModuleInfo(i);
        if (info != nullptr && namesMatch(info->shortID, info->hasAliases != 0, name)) return i;
    }
    return -1;
}

GS_AudioObject* StateReader::moduleAt(std::int32_t id) const
{
    if (m.modulesById == nullptr || id < 0 || id >= m.moduleIdCount) return nullptr;
    return m.modulesById[id];
}

bool StateReader::inside(GS_AudioObject* module, std::int32_t outerID) const
{
    if (module == nullptr) return false;
    for (GS_AudioObject* outer = module->parentModule(); outer != nullptr; outer = outer->parentModule()) {
        if (outer->getModuleID() == outerID) return true;
    }
    return false;
}

std::int32_t StateReader::textLines() const
{
    if (lineCount < 0) {
        std::int32_t lines = 1;
        for (std::int32_t i = 0; i < end; ++i) lines += text[i] == '\n' ? 1 : 0;
        lineCount = lines;
    }
    return lineCount;
}

// For a text of another product: its adapter, begun, or none. True when there is one.
bool StateReader::seekAdapter(const char* product)
{
    const GS_ProcessDescription* description = engine != nullptr ? engine->getProcessDescription() : nullptr;
    if (description != nullptr && field(description->sub) == product) return false;
    GS_STD::printf("seeking for a PresetAdapter for '%s'", product);
    adapter = engine != nullptr ? dynamic_cast<PresetAdapter*>(engine->findListener(product)) : nullptr;
    if (adapter == nullptr) return false;
    GS_STD::printf("FOUND IT");
    adapter->begin();
    return true;
}

}  // namespace

void GS_ParaMan::setStateInfo(const char* text, std::int32_t length, std::int32_t level)
{
    if (text == nullptr || length <= 0 || records == nullptr || state == nullptr) {
        GS_STD::printf("ALERT! GS_ParaMan::setStateInfo without %s", records == nullptr || state == nullptr
                                                                         ? "parameters"
                                                                         : "a text");
        return;
    }
    if (level < 0 || level > 2) {
        GS_STD::printf("ALERT! GS_ParaMan::setStateInfo level %d read as 0", level);
        level = 0;
    }
    StateReader(*this, text, length, level).read();
    // Besides its sets, the reader writes some values in place (the metadata texts, "OutDtd").
    noteValueChange();
}
