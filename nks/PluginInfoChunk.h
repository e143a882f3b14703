#pragma once
// The plug-in info chunk (RIFF id PLID): the plug-in a preset belongs to, by its VST identifier.
// Threads: like every chunk, one thread at a time, never the audio thread.

#include "nks/MsgPackChunk.h"

#include <string>

class PluginInfoChunkProperty : public MsgPackKeyValuePairDefinition {
public:
    using MsgPackKeyValuePairDefinition::MsgPackKeyValuePairDefinition;
    ~PluginInfoChunkProperty() override;
    void registerMembers() override;

    // "VST.magic", integer: the four-character identifier as a 32-bit integer.
    static PluginInfoChunkProperty* vstMagic();
};

class PluginInfoChunk : public MsgPackChunk {
public:
    PluginInfoChunk();

    // Appends the map without validating: 0x80 when "VST.magic" has no value.
    std::uint64_t write(std::stringstream& stream) override;
    // True exactly when "VST.magic" has a value.
    bool validateState() override;
    MsgPackChunk* getSubChunk(const std::string& key) override;
    // Arrays are ignored (answers false).
    bool parseArray(const std::string& key, const msgpack::object& array) override;
};
