#pragma once
// The in-memory content of one NKS preset file: the sound info, controller assignment and
// plug-in info chunks and the plug-in's own state bytes.
//
// A user builds one on its stack for one file, sets "VST.magic" of the plug-in info chunk to
// the running plug-in's identifier (so the value is there even when a file lacks it), then
// either reads a file into it (NKS_File) or fills it through the operations below and writes
// it. After a read, only the plug-in state matters to the engine.
//
// Threads: one thread at a time, never the audio thread (everything here allocates).

#include "nks/ControllerAssignmentChunk.h"
#include "nks/PluginInfoChunk.h"
#include "nks/SoundInfoChunk.h"

#include <cstdint>
#include <memory>
#include <string>

class NKS_Data {
public:
    // Three empty chunks and no plug-in state.
    NKS_Data();
    // Not virtual: an NKS_Data is never destroyed through a base pointer.
    ~NKS_Data();
    NKS_Data(const NKS_Data&) = delete;
    NKS_Data& operator=(const NKS_Data&) = delete;

    // Sets a text key of the sound info chunk; throws the chunk's ValueTypeException for no key
    // or a key that is not one of its text keys.
    virtual void setSoundInfoProperty(const MsgPackKeyValuePairDefinition* key, std::string text);
    // Appends to the bank chain while it holds at most 2 entries; a fourth text is dropped.
    virtual void addBankChainEntry(std::string text);
    // Replaces entry `index` when it exists, else appends (also for a negative index).
    // Throws IndexOutOfBoundsException "max index is 2" for an index above 2.
    virtual void setBankChainEntry(std::string text, std::int32_t index);
    virtual void addMode(std::string text);
    // Appends a types entry of the one text.
    virtual void addType(std::string type);
    // Appends a types entry of the type and its sub-type, in this order.
    virtual void addTypeWithSubType(std::string type, std::string subType);
    // Replaces the plug-in state with a copy of `count` bytes; with 0 the state is present and
    // empty. Throws NullPointerException when `bytes` is null and `count` is not 0.
    virtual void setPluginChunk(const void* bytes, std::uint64_t count);
    // Replaces the plug-in state with `count` uninitialised bytes for the caller to fill.
    virtual std::uint8_t* allocatePluginChunk(std::uint64_t count);

    SoundInfoChunk& getSoundInfoChunk() { return soundInfo; }
    const SoundInfoChunk& getSoundInfoChunk() const { return soundInfo; }
    // Assignable: a writer puts a chunk from the page builder here.
    ControllerAssignmentChunk& getControllerAssignmentChunk() { return controllerAssignments; }
    const ControllerAssignmentChunk& getControllerAssignmentChunk() const { return controllerAssignments; }
    PluginInfoChunk& getPluginInfoChunk() { return pluginInfo; }
    const PluginInfoChunk& getPluginInfoChunk() const { return pluginInfo; }

    // The plug-in state, or null when none was set.
    const std::uint8_t* getPluginState() const { return pluginState.get(); }
    std::uint64_t getPluginStateSize() const { return pluginStateSize; }

private:
    SoundInfoChunk soundInfo;
    ControllerAssignmentChunk controllerAssignments;
    PluginInfoChunk pluginInfo;
    std::unique_ptr<std::uint8_t[]> pluginState;
    std::uint64_t pluginStateSize = 0;
};
