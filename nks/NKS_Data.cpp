/*
 * Fills the in-memory content of an NKS preset: text keys and the bank chain, mode and type lists
 * of the sound info chunk, and the plug-in state bytes. setPluginChunk gets its buffer from
 * allocatePluginChunk, so both replace the state the same way.
 */
#include "nks/NKS_Data.h"

#include <cstring>
#include <utility>

namespace {

// Three entries are what hosts show of a bank path.
constexpr std::size_t kMaxBankChainEntries = 3;

}  // namespace

NKS_Data::NKS_Data() = default;

NKS_Data::~NKS_Data() = default;

void NKS_Data::setSoundInfoProperty(const MsgPackKeyValuePairDefinition* key, std::string text)
{
    soundInfo.setStringProperty(key, text);
}

void NKS_Data::addBankChainEntry(std::string text)
{
    std::vector<std::string>& chain = soundInfo.getBankChain();
    if (chain.size() < kMaxBankChainEntries) chain.push_back(std::move(text));
}

void NKS_Data::setBankChainEntry(std::string text, std::int32_t index)
{
    // Only indices of 3 and above throw. An index past the chain's end appends: index 2 into an
    // empty chain puts the text at position 0, not 2.
    if (index > static_cast<std::int32_t>(kMaxBankChainEntries) - 1) throw IndexOutOfBoundsException("max index is 2");
    std::vector<std::string>& chain = soundInfo.getBankChain();
    if (index >= 0 && static_cast<std::size_t>(index) < chain.size()) {
        chain[static_cast<std::size_t>(index)] = std::move(text);
    } else {
        chain.push_back(std::move(text));
    }
}

void NKS_Data::addMode(std::string text) { soundInfo.getModes().push_back(std::move(text)); }

void NKS_Data::addType(std::string type) { soundInfo.getTypes().push_back({std::move(type)}); }

void NKS_Data::addTypeWithSubType(std::string type, std::string subType)
{
    soundInfo.getTypes().push_back({std::move(type), std::move(subType)});
}

void NKS_Data::setPluginChunk(const void* bytes, std::uint64_t count)
{
    if (bytes == nullptr && count != 0) throw NullPointerException("NULL pointer reference to plug-in state");
    std::uint8_t* state = allocatePluginChunk(count);
    // Skipped for 0 bytes, where `bytes` may be null.
    if (count != 0) std::memcpy(state, bytes, count);
}

std::uint8_t* NKS_Data::allocatePluginChunk(std::uint64_t count)
{
    // The old state is freed and the size zeroed before new[] runs, so if it throws, the data
    // holds no state and size 0, never a size without bytes.
    pluginState.reset();
    pluginStateSize = 0;
    // new[] of 0 elements still gives a distinct pointer: an empty state is present, not missing.
    pluginState.reset(new std::uint8_t[count]);
    pluginStateSize = count;
    return pluginState.get();
}
