#include "nks/MsgPackChunk.h"

#include "GlimmersetFrame/GS_STD.h"

#include <msgpack.hpp>

#include <algorithm>
#include <map>
#include <vector>

// ---------------------------------------------------------------------------------------------
// Key definitions

MsgPackKeyValuePairDefinition::MsgPackKeyValuePairDefinition(std::int32_t type, const char* name, bool required)
    : SmartEnum(name), type(type), required(required)
{
}

MsgPackKeyValuePairDefinition::~MsgPackKeyValuePairDefinition() = default;

const std::vector<SmartEnum*>& MsgPackKeyValuePairDefinition::getMembers()
{
    if (!registered) {
        registerMembers();
        registered = true;
    }
    return members;
}

MsgPackKeyValuePairDefinition* MsgPackKeyValuePairDefinition::findKey(std::string_view key)
{
    // Compared with the length, not as a C string: a key "name\0x" from a file is not "name".
    for (SmartEnum* member : getMembers()) {
        if (member->getName() == key) return static_cast<MsgPackKeyValuePairDefinition*>(member);
    }
    return nullptr;
}

bool MsgPackKeyValuePairDefinition::isMember(const MsgPackKeyValuePairDefinition* definition)
{
    const std::vector<SmartEnum*>& keys = getMembers();
    return std::find(keys.begin(), keys.end(), definition) != keys.end();
}

// ---------------------------------------------------------------------------------------------
// Pairs

MsgPackKeyValuePair::MsgPackKeyValuePair(const MsgPackKeyValuePairDefinition* definition) : definition(definition) {}

namespace {

void requireType(const MsgPackKeyValuePairDefinition* definition, std::int32_t type, const char* message)
{
    if (definition->getType() != type) throw ValueTypeException(formatString(message, definition->getName()));
}

}  // namespace

void MsgPackKeyValuePair::setIntValue(std::int32_t value)
{
    requireType(definition, kMsgPackInteger, "Error: setIntValue \"%s\" is not a int property ");
    intValue = value;
}

void MsgPackKeyValuePair::setFloatValue(float value)
{
    requireType(definition, kMsgPackFloat, "Error: setFloatValue \"%s\" is not a float property ");
    floatValue = value;
}

void MsgPackKeyValuePair::setBoolValue(bool value)
{
    requireType(definition, kMsgPackBoolean, "Error: setBoolValue \"%s\" is not a bool property ");
    boolValue = value;
}

void MsgPackKeyValuePair::setStringValue(const std::string& value)
{
    requireType(definition, kMsgPackText, "Error: setStringValue \"%s\" is not a string property ");
    stringValue = value;
}

// ---------------------------------------------------------------------------------------------
// Properties

MsgPackChunk::MsgPackChunk(MsgPackKeyValuePairDefinition* enumeration) : enumeration(enumeration) {}

MsgPackChunk::~MsgPackChunk() = default;

const MsgPackKeyValuePair* MsgPackChunk::findProperty(const MsgPackKeyValuePairDefinition* definition) const
{
    for (const MsgPackKeyValuePair& pair : properties) {
        if (pair.getDefinition() == definition) return &pair;
    }
    return nullptr;
}

MsgPackKeyValuePair* MsgPackChunk::findPair(const MsgPackKeyValuePairDefinition* definition)
{
    for (MsgPackKeyValuePair& pair : properties) {
        if (pair.getDefinition() == definition) return &pair;
    }
    return nullptr;
}

template <typename Setter>
void MsgPackChunk::setProperty(const MsgPackKeyValuePairDefinition* definition, Setter&& set)
{
    if (definition == nullptr) throw ValueTypeException("def = NULL");
    if (MsgPackKeyValuePair* pair = findPair(definition)) {
        set(*pair);
        return;
    }
    if (!enumeration->isMember(definition)) {
        throw ValueTypeException(formatString("def key \"%s\" not known", definition->getName()));
    }
    // The type is checked before the pair joins the chunk, so a refused value leaves no pair.
    MsgPackKeyValuePair created(definition);
    set(created);
    properties.push_back(std::move(created));
}

void MsgPackChunk::setIntProperty(const MsgPackKeyValuePairDefinition* definition, std::int32_t value)
{
    setProperty(definition, [value](MsgPackKeyValuePair& pair) { pair.setIntValue(value); });
}

void MsgPackChunk::setBoolProperty(const MsgPackKeyValuePairDefinition* definition, bool value)
{
    setProperty(definition, [value](MsgPackKeyValuePair& pair) { pair.setBoolValue(value); });
}

void MsgPackChunk::setStringProperty(const MsgPackKeyValuePairDefinition* definition, const std::string& value)
{
    setProperty(definition, [&value](MsgPackKeyValuePair& pair) { pair.setStringValue(value); });
}

// ---------------------------------------------------------------------------------------------
// Reading

namespace {

// Refuses the MessagePack types that the chunk format predates (str8, bin, ext), which
// msgpack-c accepts. It walks the bytes with msgpack-c's own streaming parser, fed one byte at
// a time, so that when a string is reported the bytes fed so far end exactly at its last byte:
// the header in front of its body is then known, and an 8-bit length header (0xd9, n) is the
// only header of n < 256 bytes whose last two bytes are 0xd9 and n.
// Stops at the end of the first complete object; bytes after it are never looked at.
// Allocates at most a copy of the bytes and one stack entry per open container.
class LegacyTypeCheck : public msgpack::v2::parser<LegacyTypeCheck, LegacyTypeCheck>, public msgpack::null_visitor {
public:
    LegacyTypeCheck(const char* data, std::size_t size)
        : msgpack::v2::parser<LegacyTypeCheck, LegacyTypeCheck>(*this, 256), data(data), size(size)
    {
    }

    LegacyTypeCheck& visitor() { return *this; }
    void operator()(char*) {}  // no buffer of ours is referenced by the parse

    void run()
    {
        for (fed = 0; fed < size;) {
            reserve_buffer(1);
            *buffer() = data[fed];
            ++fed;
            buffer_consumed(1);
            if (next()) return;
        }
    }

    bool visit_str(const char* /*body*/, std::uint32_t length)
    {
        const std::size_t bodyStart = fed - length;
        if (length < 256 && bodyStart >= 2 && static_cast<unsigned char>(data[bodyStart - 2]) == 0xd9
            && static_cast<unsigned char>(data[bodyStart - 1]) == length) {
            throw msgpack::parse_error("parse error");
        }
        return true;
    }
    bool visit_bin(const char*, std::uint32_t) { throw msgpack::parse_error("parse error"); }
    bool visit_ext(const char*, std::uint32_t) { throw msgpack::parse_error("parse error"); }
    void parse_error(std::size_t, std::size_t) { throw msgpack::parse_error("parse error"); }

private:
    const char* data;
    std::size_t size;
    std::size_t fed = 0;
};

}  // namespace

void MsgPackChunk::read(std::stringstream& stream, std::uint64_t size)
{
    const std::string content = stream.str();
    const std::size_t kept = static_cast<std::size_t>(std::min<std::uint64_t>(size, content.size()));

    LegacyTypeCheck(content.data(), kept).run();

    // Every element takes at least one byte (a map entry two), so no count, length or depth in
    // a readable object exceeds the byte count: a larger one is refused before it allocates.
    const msgpack::unpack_limit limit(kept, kept / 2, kept, 0, 0, kept);
    const msgpack::unpack_reference_func copyTexts = [](msgpack::type::object_type, std::size_t, void*) { return false; };
    msgpack::unpacker unpacker(copyTexts, nullptr, MSGPACK_UNPACKER_INIT_BUFFER_SIZE, limit);
    msgpack::object_handle handle;
    msgpack::object object;  // nil: the bytes end before one object is complete
    if (kept > 0) {
        unpacker.reserve_buffer(kept);
        std::copy_n(content.data(), kept, unpacker.buffer());
        unpacker.buffer_consumed(kept);
        try {
            if (unpacker.next(handle)) object = handle.get();
        } catch (const msgpack::size_overflow&) {
            // A count beyond the bytes left means the object cannot be complete.
        }
    }
    parseMap(object);
    doValidateState();
}

void MsgPackChunk::parseMap(const msgpack::object& object)
{
    if (object.type != msgpack::type::MAP) throw msgpack::type_error();

    std::map<std::string, const msgpack::object*> entries;
    for (std::uint32_t i = 0; i < object.via.map.size; ++i) {
        const msgpack::object_kv& entry = object.via.map.ptr[i];
        if (entry.key.type != msgpack::type::STR) throw msgpack::type_error();
        entries[std::string(entry.key.via.str.ptr, entry.key.via.str.size)] = &entry.val;
    }

    for (const auto& [key, value] : entries) {
        MsgPackKeyValuePairDefinition* definition = enumeration->findKey(key);
        if (definition == nullptr) {
            GS_STD::printf("Error! MsgPackChunk::parseMap couldn't find definition for key \"%s\"\n", key);
            continue;
        }
        const std::int32_t type = definition->getType();
        switch (value->type) {
        case msgpack::type::BOOLEAN:
            if (type == kMsgPackBoolean) setBoolProperty(definition, value->via.boolean);
            break;
        case msgpack::type::POSITIVE_INTEGER:
        case msgpack::type::NEGATIVE_INTEGER: {
            const auto number = value->as<std::int32_t>();  // the type error when out of range
            if (type == kMsgPackInteger) setIntProperty(definition, number);
            break;
        }
        case msgpack::type::FLOAT32:
        case msgpack::type::FLOAT64:
            if (type == kMsgPackFloat) {
                const float number = static_cast<float>(value->via.f64);
                setProperty(definition, [number](MsgPackKeyValuePair& pair) { pair.setFloatValue(number); });
            }
            break;
        case msgpack::type::STR:
            if (type == kMsgPackText) setStringProperty(definition, std::string(value->via.str.ptr, value->via.str.size));
            break;
        case msgpack::type::ARRAY:
            parseArray(key, *value);
            break;
        case msgpack::type::MAP:
            if (MsgPackChunk* subChunk = getSubChunk(key)) {  // no kind has one yet
                subChunk->parseMap(*value);
                break;
            }
            GS_STD::printf("Error! no subchunk defined for key %s", key);
            return;  // keys after a nested map are not read
        case msgpack::type::NIL:
            GS_STD::printf("can't find property with matching type for name %s\n", key);
            break;
        default:  // bin and ext were refused before unpacking
            break;
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Validation and writing

bool MsgPackChunk::doValidateState()
{
    for (SmartEnum* member : enumeration->getMembers()) {
        const auto* key = static_cast<const MsgPackKeyValuePairDefinition*>(member);
        if (key->isRequired() && key->getType() != kMsgPackArray && findProperty(key) == nullptr) {
            throw ValueNotSetException(
                formatString("Error! doValidateState missing required property \"%s\"\n\n", key->getName()));
        }
    }
    return validateState();
}

std::uint64_t MsgPackChunk::writeProperties(std::stringstream& stream)
{
    const std::uint64_t before = contentLength(stream);
    msgpack::packer<std::stringstream> packer(stream);
    for (SmartEnum* member : enumeration->getMembers()) {
        const auto* key = static_cast<const MsgPackKeyValuePairDefinition*>(member);
        const MsgPackKeyValuePair* pair = findProperty(key);
        if (pair == nullptr || key->getType() == kMsgPackArray) continue;
        writeText(stream, key->getName());
        switch (key->getType()) {
        case kMsgPackInteger: packer.pack_int32(pair->getIntValue()); break;
        case kMsgPackBoolean: pair->getBoolValue() ? packer.pack_true() : packer.pack_false(); break;
        case kMsgPackFloat: packer.pack_float(pair->getFloatValue()); break;
        case kMsgPackText: writeText(stream, pair->getStringValue()); break;
        default: break;
        }
    }
    return contentLength(stream) - before;
}

void MsgPackChunk::writeMapHeader(std::stringstream& stream, std::uint32_t count)
{
    stream.seekp(0, std::ios::end);
    msgpack::packer<std::stringstream>(stream).pack_map(count);
}

void MsgPackChunk::writeArrayHeader(std::stringstream& stream, std::uint32_t count)
{
    stream.seekp(0, std::ios::end);
    msgpack::packer<std::stringstream>(stream).pack_array(count);
}

void MsgPackChunk::writeText(std::stringstream& stream, const std::string& text)
{
    // The raw family: fixstr, then 16-bit and 32-bit lengths, never the 8-bit one.
    stream.seekp(0, std::ios::end);
    msgpack::packer<std::stringstream> packer(stream);
    packer.pack_v4raw(static_cast<std::uint32_t>(text.size()));
    packer.pack_v4raw_body(text.data(), static_cast<std::uint32_t>(text.size()));
}

std::uint64_t MsgPackChunk::contentLength(std::stringstream& stream)
{
    // Writers append, whatever the put position was.
    stream.seekp(0, std::ios::end);
    const std::streamoff length = stream.tellp();
    return length > 0 ? static_cast<std::uint64_t>(length) : 0;
}

// ---------------------------------------------------------------------------------------------

std::string formatStringArgs(const char* format, const GS_STD::VarArgs& args)
{
    if (format == nullptr) return {};
    // The formatter cuts what does not fit and tells only what it wrote: a text that fills the
    // buffer may have been cut, so try again with twice the room.
    std::size_t capacity = 2 * std::char_traits<char>::length(format) + 50;
    std::string text;
    for (;;) {
        text.assign(capacity, '\0');
        const int written = GS_STD::sprintvArgs(text.data(), capacity, format, args);
        if (written < 0) return {};
        if (static_cast<std::size_t>(written) + 1 < capacity) {
            text.resize(static_cast<std::size_t>(written));
            return text;
        }
        capacity *= 2;
    }
}
