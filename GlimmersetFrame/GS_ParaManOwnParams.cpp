// The parameter manager's own parameters: the XY axes and targets, the usage meters, the
// matrix slots and the forty-nine globals, with their value names, value places and data.

#include "GlimmersetFrame/GS_ParaMan.h"
#include "GlimmersetFrame/GS_EngineParts.h"

#include "GlimmersetFrame/GS_AudioManager.h"
#include "GlimmersetFrame/GS_HostSyncInfo.h"
#include "GlimmersetFrame/GS_NameTables.h"
#include "GlimmersetFrame/GS_STD.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

namespace {

struct Template {
    const char* shortName;
    const char* longName;
    std::int32_t type;
    float minValue;
    float maxValue;
    float defaultValue;
    std::uint32_t flags;
};

// Index = global number (GS_ParaMan::Global).
constexpr Template kGlobals[GS_ParaMan::kGlobalCount] = {
    {"SBase", "SwingBase", k_int, 0, 23, 4, 0},
    {"Swing", "Swing", k_float, 0, 100, 0, 0x3},
    {"SLite", "Swing Light", k_meter, 0, 1, 0, 0},
    {"STrig", "SwingTrigger", k_int, 0, 1, 1, 0x1000000},
    {"SelMod", "SelectModule", k_int, 0, 1000, 0, 0x1000100},
    {"PForm", "PatchFormat", k_int, 0, 2, 1, 0x21000100},
    {"PComp", "PatchCompression", k_int, 0, 1, 0, 0x21000100},
    {"PName", "PatchNamed", k_int, 0, 1, 1, 0x1000100},
    {"PFold", "PatchFolder", k_complexText, 0, 256, 0, 0x8000000},
    {"PFile", "PatchFileName", k_complexText, 0, 64, 0, 0x8000080},
    {"GFile", "GUI FileName", k_complexText, 0, 64, 0, 0x28008000},
    {"GScale", "GUI Scale", k_int, -3, 10, 0, 0x21008000},
    {"MetaA", "MetaA", k_complexText, 0, 128, 0, 0x100},
    {"MetaD", "MetaD", k_complexText, 0, 512, 0, 0x100},
    {"MetaH", "MetaH", k_complexText, 0, 512, 0, 0x100},
    {"ChLay", "Channel Layout", k_int, 0, 8, 0, 0x1008000},
    {"SurrO", "Surround Options", k_int, 0, 2, 1, 0x1008000},
    {"Levels", "Levels", k_complexDisplay, 0, 16, 1, 0x400},
    {"MidiLed", "Midi Activity", k_meter, 0, 1, 0, 0},
    {"ChanMet", "ChanMet", k_meter, 0, 9, 0, 0},
    {"Rev", "Revision", k_int, 12001, 12001, 12001, 0},
    {"LED", "LED Colour", k_float, 0, 1, 0, 0x1000001},
    {"PAGE", "PAGE", k_int, 0, 128, 0, 0x1008080},
    {"MidiL", "MIDI Learn", k_int, 0, 7, 1, 0x1000100},
    {"MidiT", "MIDI Type", k_int, 0, 3, 2, 0x1000100},
    {"MidiC", "MIDI Learn Cmd", k_complex, 0, 8, 1, 0x1001180},
    {"PagesOn", "Display PAGES", k_int, 0, 1, 0, 0x1008000},
    {"CoreN", "CoreN", k_complex, 0, 64, 0, 0x8008000},
    {"Slice", "Slice", k_complex, 0, 4, 0, 0x8008000},
    {"UI_op", "GUI opens", k_int, 0, 100, 0, 0x1009000},
    {"inVU", "input VU", k_meter, -100, 6, 0, 0},
    {"inPeak", "input Peak", k_meter, -100, 6, 0, 0},
    {"outVU", "output VU", k_meter, -100, 6, 0, 0},
    {"outPeak", "output Peak", k_meter, -100, 6, 0, 0},
    {"MidiA", "Midi A param", k_complexText, 0, 256, 0, 0},
    {"MidiP", "Midi P param", k_complexText, 0, 128, 0, 0},
    {"updCplx", "update complex", k_complex, 0, 4, 0, 0x100},
    {"CPU", "CPU Load", k_meter, 0, 100, 0, 0},
    {"MetaCat", "MetaCatebories", k_complexText, 0, 512, 0, 0x100},
    {"MetaF", "MetaFeatures", k_complexText, 0, 512, 0, 0x100},
    {"MetaCha", "MetaCharacter", k_complexText, 0, 512, 0, 0x100},
    {"0Instnc", "Do Not Save Instance", k_int, 0, 1, 0, 0x1000100},
    {"outDtd", "outDated", k_meter, 0, 1, 0, 0},
    {"DFold", "Display Folder", k_complexText, 0, 256, 0, 0x8000000},
    {"API", "Plugin API", k_int, 0, 0, 0, 0x100},
    {"Arch", "Architecture", k_int, 0, 0, 0, 0x100},
    {"CtrlA", "Control A", k_int, 0, 128, 2, 0x1008080},
    {"CtrlB", "Control B", k_int, 0, 128, 11, 0x1008080},
    {"MetaB", "MetaBank", k_complexText, 0, 128, 0, 0x100},
};

constexpr Template kAxes[GS_ParaMan::kMaxAxes] = {
    {"X_1", "X1", k_xy, -100, 100, 0, 0x7}, {"Y_1", "Y1", k_xy, -100, 100, 0, 0x7},
    {"X_2", "X2", k_xy, -100, 100, 0, 0x7}, {"Y_2", "Y2", k_xy, -100, 100, 0, 0x7},
    {"X_3", "X3", k_xy, -100, 100, 0, 0x7}, {"Y_3", "Y3", k_xy, -100, 100, 0, 0x7},
    {"X_4", "X4", k_xy, -100, 100, 0, 0x7}, {"Y_4", "Y4", k_xy, -100, 100, 0, 0x7},
};

// Per cell: target, up range, down range. The names are printed per axis and column.
constexpr Template kCellParts[3] = {
    {"MT", "XY Target", k_target, -1, 0, -1, 0x10080},
    {"ML", "XY Up", k_float, -100, 100, 50, 0x1000081},
    {"MR", "XY Down", k_float, -100, 100, -50, 0x1000081},
};

constexpr Template kUsageMeters[2] = {
    {"ModU1", "Mod usage1", k_meter, 1, 2, 1, 0},
    {"ModU2", "Mod usage2", k_meter, 1, 2, 1, 0},
};

// Per slot: target, source, depth, via source, via depth.
constexpr Template kSlotParts[5] = {
    {"MMT", "Matrix Target", k_target, -1, 0, -1, 0x10080},
    {"MMS", "Matrix Source", k_int, 0, 0, 0, 0x14},
    {"MMD", "Matrix Depth", k_float, -100, 100, 0, 0x7},
    {"MMVS", "Matrix ViaSrc", k_int, 0, 0, 0, 0x14},
    {"MMVD", "Matrix Via", k_float, -100, 100, 0, 0x7},
};

constexpr FixedString32 kFormatNames[] = {"native", "qvp", "qvp extended"};
constexpr FixedString32 kCompressionNames[] = {"all modules", "active only"};
constexpr FixedString32 kLayoutNames[] = {"auto/surround", "multichannel", "stereo 1+2", "stereo 3+4",
                                          "stereo 5+6",    "stereo 7+8",   "mono",       "stereo-surround"};
constexpr FixedString32 kSurroundNames[] = {"all channels", "no lfe", "dry c + lfe"};
constexpr std::int32_t kMidiLearnModeCount = 8;

GS_parameter recordFromTemplate(const Template& t)
{
    GS_parameter record{};
    initParamInfo(&record, t.shortName, t.longName, t.type, "", t.minValue, t.maxValue, t.defaultValue);
    record.flags |= t.flags;
    // An error of the definitions above, never of input.
    GS_ASSERT((record.flags & GS_ParamFlags::sourceSelector) == 0 || record.type == k_int, "GlimmersetFrame/GS_Types",
              219, "ModSources must be integers!");
    return record;
}

template <std::size_t N>
std::array<GS_parameter, N> makeTable(const Template (&templates)[N])
{
    std::array<GS_parameter, N> table{};
    for (std::size_t i = 0; i < N; ++i) table[i] = recordFromTemplate(templates[i]);
    return table;
}

// Each table is built on its first use, once per process.
const std::array<GS_parameter, GS_ParaMan::kGlobalCount>& globals()
{
    static const auto table = makeTable(kGlobals);
    return table;
}
const std::array<GS_parameter, GS_ParaMan::kMaxAxes>& axes()
{
    static const auto table = makeTable(kAxes);
    return table;
}
const std::array<GS_parameter, 3>& cellParts()
{
    static const auto table = makeTable(kCellParts);
    return table;
}
const std::array<GS_parameter, 2>& usageMeters()
{
    static const auto table = makeTable(kUsageMeters);
    return table;
}
const std::array<GS_parameter, 5>& slotParts()
{
    static const auto table = makeTable(kSlotParts);
    return table;
}

template <std::size_t N, typename... Args>
void printName(char (&field)[N], const char* format, const Args&... args)
{
    std::memset(field, 0, N);
    GS_STD::sprintf(field, format, args...);
}

std::uint8_t levelCode(float level)
{
    if (level < 0.0f) return 0;
    if (level < 0.001f) return 1;
    return static_cast<std::uint8_t>(std::min(15, static_cast<int>(std::floor(std::min(level, 1.0f) * 13.0f)) + 2));
}

}  // namespace

GS_parameter* GS_ParaMan::getParameterInfo(std::int32_t local)
{
    if (local < 0 || local >= parameterCount) return nullptr;
    GS_parameter& out = parameterRecord;
    std::int32_t j = local;
    if (j < axisRows) {
        out = axes()[static_cast<std::size_t>(j)];
        out.ParamID = local;
        return &out;
    }
    j -= axisRows;

    const std::int32_t targetBlock = 3 * axisRows * axisColumns;
    if (j < targetBlock) {
        const std::int32_t axis = j / (3 * axisColumns);
        const std::int32_t column = (j - 3 * axisColumns * axis) / 3;
        const std::int32_t part = j % 3;
        const bool even = axis % 2 == 0;
        out = cellParts()[static_cast<std::size_t>(part)];
        static constexpr const char* kShort[3] = {"MT%d%d", "ML%d%d", "MR%d%d"};
        static constexpr const char* kLongX[3] = {"XY%d TargetX%d", "XY%d Right%d", "XY%d Left%d"};
        static constexpr const char* kLongY[3] = {"XY%d TargetY%d", "XY%d Up%d", "XY%d Down%d"};
        printName(out.shortName, kShort[part], axis + 1, column + 1);
        printName(out.longName, even ? kLongX[part] : kLongY[part], axis / 2 + 1, column + 1);
        out.ParamID = local;
        out.number = static_cast<std::uint32_t>(local);
        return &out;
    }
    j -= targetBlock;

    if (j < 2) {
        out = usageMeters()[static_cast<std::size_t>(j)];
        out.ParamID = local;
        return &out;
    }
    j -= 2;

    if (j < 5 * matrixSlots) {
        const std::int32_t slot = j / 5 + 1;
        const std::int32_t part = j % 5;
        out = slotParts()[static_cast<std::size_t>(part)];
        static constexpr const char* kShort[5] = {"MMT%d", "MMS%d", "MMD%d", "MMVS%d", "MMVD%d"};
        static constexpr const char* kLong[5] = {"Matrix%d Target", "Matrix%d Source", "Matrix%d Depth",
                                                 "Matrix%d ViaSrc", "Matrix%d Via"};
        printName(out.shortName, kShort[part], slot);
        printName(out.longName, kLong[part], slot);
        if (part == 1) printName(out.pairedName, "MMD%d", slot);
        if (part == 3) printName(out.pairedName, "MMVD%d", slot);
        out.ParamID = local;
        out.number = static_cast<std::uint32_t>(local);
        return &out;
    }
    j -= 5 * matrixSlots;

    out = globals()[static_cast<std::size_t>(j)];
    out.ParamID = local;
    if (j == gChLay || j == gSurrO) {
        if (j == gChLay && audioManager != nullptr && std::strcmp(audioManager->getHostName(), "Live") == 0) {
            out.defaultValue = 2.0f;
        }
        // Layouts and surround options mean nothing to a product of at most two channels.
        const GS_ProcessDescription* description =
            audioManager != nullptr ? audioManager->getProcessDescription() : nullptr;
        if (description != nullptr) {
            const std::uint32_t busses = std::max(description->inputBusses, description->outputBusses);
            if (busses * description->channelsPerBus <= 2) {
                out.maxValue = 0.0f;
                out.defaultValue = 0.0f;
            }
        }
    }
    return &out;
}

std::int32_t GS_ParaMan::getParameterArray(std::int32_t index, const void** names)
{
    if (names != nullptr) *names = nullptr;
    if (records == nullptr || names == nullptr || index < 0 || index >= parameterTotal) return 0;
    const GS_parameter& record = records[index];
    if ((record.flags & GS_ParamFlags::sourceSelector) != 0 && record.maxValue <= static_cast<float>(sourceCount)) {
        const bool second = (record.flags & GS_ParamFlags::secondList) != 0;
        const std::int32_t available = second ? secondListCount : sourceCount;
        const std::int32_t count = std::min(static_cast<std::int32_t>(record.maxValue) + 1, available);
        if (count <= 0) return 0;
        *names = second ? secondListNames.data() : sourceNames.data();
        return count;
    }
    if (record.type != k_int) return 0;
    if (record.moduleID != moduleID) {
        GS_AudioObject* module = moduleByID(record.moduleID);
        return module != nullptr ? module->getParameterArray(static_cast<std::int32_t>(record.number), names) : 0;
    }

    const std::int32_t global = index - parameterBase - firstGlobalLocal();
    auto answer = [names](const FixedString32* list, std::int32_t count) {
        *names = list;
        return count;
    };
    switch (global) {
    case gSBase: return answer(tempoSyncNames, tempoSyncNameCount);
    case gPForm: return answer(kFormatNames, 3);
    case gPComp: return answer(kCompressionNames, 2);
    case gChLay: return answer(kLayoutNames, 8);
    case gSurrO: return answer(kSurroundNames, 3);
    case gMidiL: return answer(midiAssignModeNames, kMidiLearnModeCount);
    case gAPI: return answer(&interfaceName, 1);
    case gArch: return answer(&architectureName, 1);
    case gCtrlA:
    case gCtrlB: return answer(controllerNames.data(), static_cast<std::int32_t>(controllerNames.size()));
    default: return 0;
    }
}

void* GS_ParaMan::getParameterValuePointer(std::int32_t local)
{
    return ownValuePointer(local);
}

void* GS_ParaMan::ownValuePointer(std::int32_t local)
{
    if (local < 0 || local >= parameterCount) return nullptr;
    std::int32_t j = local;
    if (j < axisRows) return &axisValues[j];
    j -= axisRows;

    const std::int32_t targetBlock = 3 * axisRows * axisColumns;
    if (j < targetBlock) {
        if (state == nullptr || j % 3 == 0) return nullptr;
        GS_MetaCell& cell = state->cells[j / 3];
        return j % 3 == 1 ? static_cast<void*>(&cell.upRange) : static_cast<void*>(&cell.downRange);
    }
    j -= targetBlock;

    if (j < 2) return hostSync != nullptr ? &hostSync->usageBits[j] : nullptr;
    j -= 2;

    if (j < 5 * matrixSlots) {
        GS_MatrixSlot& slot = matrix[static_cast<std::size_t>(j / 5)];
        switch (j % 5) {
        case 1: return &slot.source;
        case 2: return &slot.depth;
        case 3: return &slot.viaSource;
        case 4: return &slot.viaDepth;
        default: return nullptr;
        }
    }
    j -= 5 * matrixSlots;

    GS_AudioMan* engine = audioManager;
    switch (j) {
    case gSBase: return hostSync != nullptr ? &hostSync->swingNoteValue : nullptr;
    case gSwing: return hostSync != nullptr ? &hostSync->swingAmount : nullptr;
    case gSLite: return &swingLight;
    case gSTrig: return &swingTrigger;
    case gSelMod: return &selectedModule;
    case gPForm: return &patchFormat;
    case gPComp: return &patchCompression;
    case gPName: return &patchNamed;
    case gPFold: return presetFolder;
    case gPFile: return presetName;
    case gGFile: return guiFileName;
    case gGScale: return &guiScale;
    case gMetaA: return metaBuffers[0];
    case gMetaD: return metaBuffers[1];
    case gMetaH: return metaBuffers[2];
    case gChLay: return &channelLayout;
    case gSurrO: return &surroundOptions;
    case gMidiLed: return engine != nullptr ? &GS_EngineParts::meters(*engine).midiActivity : nullptr;
    case gChanMet: return engine != nullptr ? &GS_EngineParts::meters(*engine).channelMeterValue : nullptr;
    case gLED: return &ledColour;
    case gPAGE: return &page;
    case gMidiL: return &midiLearnMode;
    case gMidiT: return &midiLearnType;
    case gMidiC: return midiCommand;
    case gPagesOn: return &pagesOn;
    case gCoreN: return coreName;
    case gSlice: return &slice;
    case gUIop: return &guiOpens;
    case gInVU: return engine != nullptr ? &GS_EngineParts::meters(*engine).inputLevel : nullptr;
    case gInPeak: return engine != nullptr ? &GS_EngineParts::meters(*engine).inputPeak : nullptr;
    case gOutVU: return engine != nullptr ? &GS_EngineParts::meters(*engine).outputLevel : nullptr;
    case gOutPeak: return engine != nullptr ? &GS_EngineParts::meters(*engine).outputPeak : nullptr;
    case gMidiA: return midiAParam;
    case gMidiP: return midiPParam;
    case gCPU: return &cpuLoad;
    case gMetaCat: return metaBuffers[3];
    case gMetaF: return metaBuffers[4];
    case gMetaCha: return metaBuffers[5];
    case gInstnc: return &doNotSaveInstance;
    case gOutDtd: return &outDated;
    case gDFold: return displayFolder;
    case gCtrlA: return &controlA;
    case gCtrlB: return &controlB;
    case gMetaB: return metaBuffers[6];
    default: return nullptr;  // "Levels", "Rev", "updCplx", "API", "Arch"
    }
}

void* GS_ParaMan::getParameterData(std::int32_t local)
{
    if (local == globalLocal(gLevels)) {
        GS_AudioMan* engine = audioManager;
        for (int k = 0; k < 16; ++k) {
            const float in = engine != nullptr ? GS_EngineParts::meters(*engine).inputChannelLevels[k] : -1.0f;
            const float out = engine != nullptr ? GS_EngineParts::meters(*engine).outputChannelLevels[k] : -1.0f;
            levels[k] = static_cast<std::uint8_t>((levelCode(in) << 4) | levelCode(out));
        }
        // Reading the levels keeps the engine measuring them.
        if (engine != nullptr) GS_EngineParts::meters(*engine).levelHoldCounter = 2000;
        return levels;
    }
    if (local == globalLocal(gUpdCplx)) {
        updateValue = 0;
        for (std::int32_t& entry : updateList) {
            if (entry != 0) {
                updateValue = entry;
                entry = 0;
                break;
            }
        }
        return &updateValue;
    }
    GS_STD::printf("GS_ParaMan::getParameterData ( int id ) wrong id!!!|n");
    return nullptr;
}
