#include "nks/SoundInfoChunk.h"

#include "GlimmersetFrame/GS_STD.h"

#include <msgpack.hpp>

// The key objects live for the whole process (a SmartEnum is never destroyed) and are made on
// first use, so no start-up order between units matters.
#define GS_NISI_KEY(function, type, text, required)                                       \
    SoundInfoChunkProperty* SoundInfoChunkProperty::function()                           \
    {                                                                                    \
        static SoundInfoChunkProperty& key = *new SoundInfoChunkProperty(type, text, required); \
        return &key;                                                                     \
    }

GS_NISI_KEY(author, kMsgPackText, "author", false)
GS_NISI_KEY(name, kMsgPackText, "name", true)
GS_NISI_KEY(comment, kMsgPackText, "comment", false)
GS_NISI_KEY(vendor, kMsgPackText, "vendor", true)
GS_NISI_KEY(deviceType, kMsgPackText, "deviceType", true)
GS_NISI_KEY(UUID, kMsgPackText, "UUID", false)
GS_NISI_KEY(uuid, kMsgPackText, "uuid", false)
GS_NISI_KEY(bankchain, kMsgPackArray, "bankchain", true)
GS_NISI_KEY(types, kMsgPackArray, "types", false)
GS_NISI_KEY(modes, kMsgPackArray, "modes", false)

#undef GS_NISI_KEY

SoundInfoChunkProperty::~SoundInfoChunkProperty() = default;

void SoundInfoChunkProperty::registerMembers()
{
    add(author());
    add(name());
    add(comment());
    add(vendor());
    add(deviceType());
    add(UUID());
    add(uuid());
    add(bankchain());
    add(types());
    add(modes());
}

SoundInfoChunk::SoundInfoChunk() : MsgPackChunk(SoundInfoChunkProperty::name()) {}

std::uint64_t SoundInfoChunk::write(std::stringstream& stream)
{
    doValidateState();
    const std::uint64_t before = contentLength(stream);

    // Validation guarantees a bank chain; no array key ever holds a pair, so every property is
    // one entry.
    const std::size_t entries = properties.size() + 1 + (types.empty() ? 0 : 1) + (modes.empty() ? 0 : 1);
    writeMapHeader(stream, static_cast<std::uint32_t>(entries));
    writeProperties(stream);

    writeText(stream, "bankchain");
    writeArrayHeader(stream, static_cast<std::uint32_t>(bankChain.size()));
    for (const std::string& bank : bankChain) writeText(stream, bank);

    if (!types.empty()) {
        writeText(stream, "types");
        writeArrayHeader(stream, static_cast<std::uint32_t>(types.size()));
        for (const std::vector<std::string>& entry : types) {
            writeArrayHeader(stream, static_cast<std::uint32_t>(entry.size()));
            for (const std::string& text : entry) writeText(stream, text);
        }
    }
    if (!modes.empty()) {
        writeText(stream, "modes");
        writeArrayHeader(stream, static_cast<std::uint32_t>(modes.size()));
        for (const std::string& mode : modes) writeText(stream, mode);
    }
    return contentLength(stream) - before;
}

bool SoundInfoChunk::validateState()
{
    if (bankChain.empty() || bankChain.front().empty()) {
        throw ValueNotSetException("bankChain has to have at least one entry\n");
    }
    return true;
}

MsgPackChunk* SoundInfoChunk::getSubChunk(const std::string&) { return nullptr; }

namespace {

std::string textOf(const msgpack::object& object)
{
    if (object.type != msgpack::type::STR) throw msgpack::type_error();
    return std::string(object.via.str.ptr, object.via.str.size);
}

// All elements are checked before the first is appended.
void appendTexts(const msgpack::object& array, std::vector<std::string>& list)
{
    std::vector<std::string> texts;
    texts.reserve(array.via.array.size);
    for (std::uint32_t i = 0; i < array.via.array.size; ++i) texts.push_back(textOf(array.via.array.ptr[i]));
    list.insert(list.end(), texts.begin(), texts.end());
}

}  // namespace

bool SoundInfoChunk::parseArray(const std::string& key, const msgpack::object& array)
{
    if (key == "bankchain") {
        appendTexts(array, bankChain);
        return true;
    }
    if (key == "modes") {
        appendTexts(array, modes);
        return true;
    }
    if (key == "types") {
        const msgpack::object_array& entries = array.via.array;
        for (std::uint32_t i = 0; i < entries.size; ++i) {
            if (entries.ptr[i].type != msgpack::type::ARRAY) throw msgpack::type_error();
        }
        // A type and its sub-type; anything after them is not looked at.
        for (std::uint32_t i = 0; i < entries.size; ++i) {
            const msgpack::object_array& inner = entries.ptr[i].via.array;
            std::vector<std::string> entry;
            for (std::uint32_t j = 0; j < inner.size && j < 2; ++j) entry.push_back(textOf(inner.ptr[j]));
            types.push_back(std::move(entry));
        }
        return true;
    }
    GS_STD::printf("Error: unexpected array, key %s", key);
    return false;
}
