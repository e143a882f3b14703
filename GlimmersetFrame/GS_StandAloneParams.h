#pragma once
// GS_StandAloneParams: the module "StdAlne: StandAloneParams" that engage adds below the
// parameter manager only when a stand-alone host has been set. Its two parameters carry what
// the stand-alone host offers of its audio interfaces: the chosen interface ("IF") and the
// list of interfaces ("IFList"). The engine only stores them; their meaning is the host's.
//
// THREADS: construction and set-up on the engaging thread; the accessors on any thread.

#include "GlimmersetFrame/GS_AudioObject.h"

#include <cstdint>

// The module's parameter block.
struct GS_StandAloneParameterBlock {
    std::int32_t interfaceIndex;  // "IF", 0 to 100
    char interfaceList[2048];     // "IFList"
};
static_assert(sizeof(GS_StandAloneParameterBlock) == 2052);

class GS_StandAloneParams : public GS_AudioObject {
public:
    static constexpr std::int32_t kParameterCount = 2;

    // "StdAlne: StandAloneParams": 2 parameters, 2 channel buffers, multichannel.
    // [engaging thread]
    explicit GS_StandAloneParams(GS_AudioMan* audioManager);

    // 4 bytes of state per channel instance. [engaging thread]
    std::int32_t getVoiceStateSize() override;
    // 2052. [engaging thread]
    std::int32_t getParameterBlockSize() override;
    // The shared record of "IF" (0) or "IFList" (1), built once per process; null for any
    // other n. [any thread]
    GS_parameter* getParameterInfo(std::int32_t n) override;
    // 0: no value names. [any thread]
    std::int32_t getParameterArray(std::int32_t n, const void** data) override;
    // 0: the start of the parameter block; 1: the list, 4 bytes further; otherwise (and
    // before the block exists) null. [any thread]
    void* getParameterValuePointer(std::int32_t n) override;
    // 1: the text "comma separated,list"; otherwise null. [any thread]
    void* getParameterData(std::int32_t n) override;
    // Nothing reacts to a change. [the thread that changes parameters]
    void parameterChanged(std::int32_t* number, float* value, float* sampleRate) override;
    // The first int32 of every channel instance's state becomes 0. [engaging thread]
    std::int32_t setUpProcessing(GS_HostSyncInfo* processRecord) override;

    // The stand-alone host's context, handed on by engage. [engaging thread]
    virtual void setHostContext(void* context);

    void* hostContext = nullptr;  // not owned
};
