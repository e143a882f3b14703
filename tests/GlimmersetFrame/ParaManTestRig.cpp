#include "tests/GlimmersetFrame/ParaManTestRig.h"
#include "GlimmersetFrame/GS_EngineParts.h"

#include "GlimmersetFrame/GS_MemoryRecord.h"
#include "GlimmersetFrame/GS_STD.h"

#include <cstring>

namespace gs::test {

namespace {

constexpr const char* kRigSource = "tests/ParaManTestRig";
constexpr std::int32_t kRecordBytes = 1344;

}  // namespace

// --- RigModule -----------------------------------------------------------------------------

std::int32_t RigModule::add(const char* shortName, const char* longName, std::int32_t type, float minimum,
                            float maximum, float defaultValue, std::uint32_t flags, bool withPointer)
{
    Parameter parameter;
    initParamInfo(&parameter.record, shortName, longName, type, "", minimum, maximum, defaultValue);
    parameter.record.flags |= flags;
    const bool complex = kindOf(parameter.record) == k_complex;
    parameter.storage.assign(complex ? static_cast<std::size_t>(maximum) + 1 : 4, 0);
    parameter.withPointer = withPointer;
    parameters.push_back(std::move(parameter));
    parameterCount = static_cast<std::int32_t>(parameters.size());
    return parameterCount - 1;
}

GS_parameter* RigModule::getParameterInfo(std::int32_t n)
{
    return n >= 0 && n < static_cast<std::int32_t>(parameters.size()) ? &parameters[n].record : nullptr;
}

void* RigModule::getParameterValuePointer(std::int32_t n)
{
    if (n < 0 || n >= static_cast<std::int32_t>(parameters.size()) || !parameters[n].withPointer) return nullptr;
    const std::int32_t owner = parameters[n].sharedWith >= 0 ? parameters[n].sharedWith : n;
    return parameters[owner].storage.data();
}

std::int32_t RigModule::getParameterArray(std::int32_t n, const void** data)
{
    if (n < 0 || n >= static_cast<std::int32_t>(parameters.size()) || parameters[n].names.empty()) return 0;
    *data = parameters[n].names.data();
    return static_cast<std::int32_t>(parameters[n].names.size());
}

void RigModule::parameterChanged(std::int32_t* number, float* value, float*)
{
    calls.push_back("changed " + std::to_string(*number) + " " + std::to_string(*value));
    if (*number == rewriteNumber) *value = rewriteValue;
}

void RigModule::setParameterComplex(std::int32_t* number, const void*, std::int32_t size)
{
    calls.push_back("complex " + std::to_string(*number) + " " + std::to_string(size));
}

void RigModule::receiveMessage(GS_Object* sender, GS_Message message, std::int32_t argument, void* data)
{
    if (message == GS_Message::kStateVersion) versionMessages.push_back(argument);
    if (message == GS_Message::kParameterBlock) ++parameterBlockMessages;
    GS_AudioObject::receiveMessage(sender, message, argument, data);
}

void RigModule::getModulationSourceName(std::int32_t n, GS_ModSourceName* out)
{
    std::memset(out, 0, sizeof *out);
    std::strncpy(out->name, sources[n].first.c_str(), sizeof out->name - 1);
    out->flags = sources[n].second;
    out->width = 1;
}

float RigModule::floatValue(std::int32_t n) const
{
    float value;
    std::memcpy(&value, parameters[n].storage.data(), sizeof value);
    return value;
}

std::int32_t RigModule::intValue(std::int32_t n) const
{
    std::int32_t value;
    std::memcpy(&value, parameters[n].storage.data(), sizeof value);
    return value;
}

void RigModule::setFloat(std::int32_t n, float value)
{
    std::memcpy(parameters[n].storage.data(), &value, sizeof value);
}

// --- ParaManRig ----------------------------------------------------------------------------

ParaManRig::ParaManRig(const RigOptions& options) : engine(std::make_unique<RigEngine>())
{
    GS_ProcessDescription& description = GS_EngineParts::record(*engine).description;
    description.channelsPerBus = options.channelsPerBus;
    description.inputBusses = 1;
    description.outputBusses = 1;
    description.hasModSources = options.hasModSources;
    description.Version = 65537;
    if (options.hostName != nullptr) GS_STD::sprintf(GS_EngineParts::record(*engine).hostName, "%s", options.hostName);
    if (options.pluginAPI != nullptr) GS_STD::sprintf(GS_EngineParts::record(*engine).pluginAPI, "%s", options.pluginAPI);

    root = new GS_CircuitObject(engine.get(), "main: Main Output", 2);
    GS_EngineParts::record(*engine).mainLoop = root;
    root->setHost(GS_EngineParts::record(*engine).ownHost);
    if (options.rootParameter) root->addRoutingParameter(2, "Route", 0.0f);
    paraMan = new GS_ParaMan(engine.get(), options.matrixSlots, options.rows, options.columns);
    root->add(paraMan);
    GS_EngineParts::record(*engine).paraMan = paraMan;
    GS_EngineParts::record(*engine).stateHandler = paraMan;
}

ParaManRig::~ParaManRig() = default;

RigModule* ParaManRig::addModule(const char* moduleName, std::uint32_t typeBits)
{
    auto* module = new RigModule(engine.get(), moduleName);
    module->typeMask |= typeBits;
    root->add(module);
    return module;
}

void ParaManRig::engage()
{
    GS_AudioMan& e = *engine;
    std::int32_t sections = 1;
    std::int32_t containers = 0;
    e.sendToHost(GS_AudioObject::kTypeModule, GS_Message::kNumberSections, 0, &sections);
    e.sendToHost(GS_AudioObject::kTypeModule, GS_Message::kNumberSources, 0, &GS_EngineParts::record(e).modulationSourceCounter);
    e.sendToHost(GS_AudioObject::kTypeModule, GS_Message::kNumberContainers, 0, &containers);
    const std::int32_t parameterBytes = root->sumParameterBlockSizes();
    const std::int32_t stateBytes = root->sumStateSizes();

    const auto total = static_cast<std::uint64_t>(kRecordBytes + parameterBytes + stateBytes);
    auto* block = static_cast<std::uint8_t*>(GS_MemoryRecord::allocate(total, kRigSource, 1));
    std::memset(block, 0, total);
    GS_EngineParts::record(e).processBlock = block;
    sync = reinterpret_cast<GS_HostSyncInfo*>(block);
    GS_EngineParts::record(e).processRecord = sync;
    sync->sampleRate = 44100.0f;
    sync->samplePeriod = 1.0f / 44100.0f;
    sync->tempo = 120.0;
    sync->quartersPerBar = 4.0f;
    sync->version = static_cast<std::int32_t>(GS_EngineParts::record(e).description.Version);
    sync->usageBits[0] = sync->usageBits[1] = 0x3F800000u;

    std::uint8_t* parameterCursor = block + kRecordBytes;
    std::uint8_t* stateCursor = parameterCursor + parameterBytes;
    root->setBuffers(stateCursor, parameterCursor, sync);

    std::int32_t ids = 0;
    e.sendToHost(GS_AudioObject::kTypeModule, GS_Message::kAssignModuleID, 0, &ids);
    GS_EngineParts::record(e).moduleCount = ids;
    auto** modules = static_cast<GS_AudioObject**>(
        GS_MemoryRecord::allocate(static_cast<std::uint64_t>(ids) * sizeof(GS_AudioObject*), kRigSource, 2));
    std::memset(modules, 0, static_cast<std::size_t>(ids) * sizeof(GS_AudioObject*));
    e.sendToHost(GS_AudioObject::kTypeModule, GS_Message::kRegister, 0, modules);
    sync->modulesById = modules;
    sync->moduleIdCount = ids;
    GS_EngineParts::record(e).moduleInfoTable = static_cast<GS_parameterModuleInfo*>(
        GS_MemoryRecord::allocate(static_cast<std::uint64_t>(ids) * sizeof(GS_parameterModuleInfo), kRigSource, 3));
    std::memset(GS_EngineParts::record(e).moduleInfoTable, 0, static_cast<std::size_t>(ids) * sizeof(GS_parameterModuleInfo));
    e.sendToHost(GS_AudioObject::kTypeModule, GS_Message::kWriteModuleInfo, 0, GS_EngineParts::record(e).moduleInfoTable);

    paraMan->setupParameters(sync);
    root->prepareTree();
}

void ParaManRig::blocks(std::int32_t count)
{
    std::int32_t first = 0;
    std::int32_t frames = 4;
    for (std::int32_t i = 0; i < count; ++i) paraMan->processBlock(&first, &frames, nullptr, sync);
}

std::int32_t ParaManRig::core(const char* shortName) const
{
    const GS_parameter* records = paraMan->getParameterRecords();
    for (std::int32_t i = 0; i < paraMan->getParameterCount(); ++i) {
        if (records[i].moduleID == paraMan->getModuleID() && std::strcmp(records[i].shortName, shortName) == 0) {
            return i;
        }
    }
    return -1;
}

}  // namespace gs::test
