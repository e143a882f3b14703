#pragma once
// The sound info chunk (RIFF id NISI): what a host's browser shows of a preset.
// Threads: like every chunk, one thread at a time, never the audio thread.

#include "nks/MsgPackChunk.h"

#include <string>
#include <vector>

// The keys of the sound info chunk, in their fixed order (also the write order).
class SoundInfoChunkProperty : public MsgPackKeyValuePairDefinition {
public:
    using MsgPackKeyValuePairDefinition::MsgPackKeyValuePairDefinition;
    ~SoundInfoChunkProperty() override;
    void registerMembers() override;

    static SoundInfoChunkProperty* author();      // "author", text
    static SoundInfoChunkProperty* name();        // "name", text, required
    static SoundInfoChunkProperty* comment();     // "comment", text
    static SoundInfoChunkProperty* vendor();      // "vendor", text, required
    static SoundInfoChunkProperty* deviceType();  // "deviceType", text, required
    static SoundInfoChunkProperty* UUID();        // "UUID", text
    static SoundInfoChunkProperty* uuid();        // "uuid", text (a key of its own)
    static SoundInfoChunkProperty* bankchain();   // "bankchain", array, checked by validateState
    static SoundInfoChunkProperty* types();       // "types", array
    static SoundInfoChunkProperty* modes();       // "modes", array
};

class SoundInfoChunk : public MsgPackChunk {
public:
    SoundInfoChunk();

    // Validates (required keys, bank chain), then appends the map; on a validation error
    // nothing is appended.
    std::uint64_t write(std::stringstream& stream) override;
    // Throws ValueNotSetException "bankChain has to have at least one entry\n" unless the bank
    // chain's first entry is a non-empty text.
    bool validateState() override;
    MsgPackChunk* getSubChunk(const std::string& key) override;
    // Appends the texts of "bankchain" and "modes", and the entries of "types" (the first two
    // texts of each inner array); logs and answers false for any other key.
    bool parseArray(const std::string& key, const msgpack::object& array) override;

    // The bank path, outermost first. The chunk sets no limit on its length.
    std::vector<std::string>& getBankChain() { return bankChain; }
    const std::vector<std::string>& getBankChain() const { return bankChain; }
    // Each entry: a type, optionally followed by its sub-type.
    std::vector<std::vector<std::string>>& getTypes() { return types; }
    const std::vector<std::vector<std::string>>& getTypes() const { return types; }
    std::vector<std::string>& getModes() { return modes; }
    const std::vector<std::string>& getModes() const { return modes; }

private:
    std::vector<std::string> bankChain;
    std::vector<std::vector<std::string>> types;
    std::vector<std::string> modes;
};
