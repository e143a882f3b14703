#pragma once
// The common machinery of the MessagePack chunks inside NKS preset files.
//
// Each chunk kind (sound info, plug-in info, controller assignments, one parameter assignment)
// has a key enumeration: a `SmartEnum` whose members are the kind's keys, each with a value
// type and a required flag. A chunk holds typed properties against those keys, reads one
// MessagePack map into them, validates itself, and writes its properties back.
//
// Only the first published MessagePack form is spoken: texts use the fixstr, 16-bit and
// 32-bit length headers, never the 8-bit one, and the bin and ext families do not exist.
// The reader refuses them with msgpack-c's unpack error "parse error".
//
// Every error is thrown to the caller (the exceptions of GS_Exception.h, plus msgpack-c's type
// error `std::bad_cast` and unpack error `std::runtime_error` "parse error" when reading);
// unknown keys, nil values and nested maps are logged.
//
// Threads: chunks and key objects are not locked; a chunk is used by one thread at a time,
// never the audio thread (everything here allocates). The key objects are process-wide and
// register their members on first use.

#include "GlimmersetFrame/GS_Exception.h"
#include "GlimmersetFrame/GS_SmartEnum.h"
#include "GlimmersetFrame/GS_VarArgs.h"

#include <msgpack/object_fwd_decl.hpp>

#include <cstdint>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

// The value type of a key; the codes are part of the chunk definitions.
enum MsgPackValueType : std::int32_t {
    kMsgPackInteger = 0,  // held as 32-bit signed
    kMsgPackBoolean = 1,
    kMsgPackFloat = 2,    // held as 32-bit float; read from 32-bit and 64-bit encodings alike
    kMsgPackText = 3,     // UTF-8, kept byte for byte
    kMsgPackArray = 4,    // not a property: the concrete chunk keeps its own lists
};

// One key of one chunk kind. Each kind derives one class whose key objects are process-wide
// singletons (function-local statics that are never destroyed); any key object of a kind can
// serve as the enumeration of that kind, because each registers all keys of its kind into its
// own member list on first use.
class MsgPackKeyValuePairDefinition : public SmartEnum {
public:
    MsgPackKeyValuePairDefinition(std::int32_t type, const char* name, bool required);
    ~MsgPackKeyValuePairDefinition() override;

    std::int32_t getType() const { return type; }
    bool isRequired() const { return required; }

    // Every key of this key's kind, in the kind's fixed order; registers them first when that
    // has not happened yet.
    const std::vector<SmartEnum*>& getMembers();

    // The key of this kind whose name equals `key` byte for byte (same length), or null.
    MsgPackKeyValuePairDefinition* findKey(std::string_view key);

    // True when `definition` is one of the keys of this kind.
    bool isMember(const MsgPackKeyValuePairDefinition* definition);

private:
    std::int32_t type;
    bool required;
};

// One property of a chunk: its key and a value. Only the value that matches the key's type is
// meaningful; a new pair holds 0, 0, false and the empty text.
class MsgPackKeyValuePair {
public:
    explicit MsgPackKeyValuePair(const MsgPackKeyValuePairDefinition* definition);

    // Each setter throws ValueTypeException when the key's type is not the setter's type,
    // and then leaves the pair unchanged.
    void setIntValue(std::int32_t value);
    void setFloatValue(float value);
    void setBoolValue(bool value);
    void setStringValue(const std::string& value);

    const MsgPackKeyValuePairDefinition* getDefinition() const { return definition; }
    float getFloatValue() const { return floatValue; }
    std::int32_t getIntValue() const { return intValue; }
    bool getBoolValue() const { return boolValue; }
    const std::string& getStringValue() const { return stringValue; }

private:
    const MsgPackKeyValuePairDefinition* definition;  // not owned
    float floatValue = 0.0f;
    std::int32_t intValue = 0;
    bool boolValue = false;
    std::string stringValue;
};

// The base of every chunk. Properties only grow: a pair is created the first time its key is
// set and never removed, at most one pair per key, in the order of creation.
class MsgPackChunk {
public:
    // `enumeration`: any key object of the chunk's kind (not owned).
    explicit MsgPackChunk(MsgPackKeyValuePairDefinition* enumeration);
    virtual ~MsgPackChunk();
    MsgPackChunk(const MsgPackChunk&) = default;
    MsgPackChunk& operator=(const MsgPackChunk&) = default;
    MsgPackChunk(MsgPackChunk&&) = default;
    MsgPackChunk& operator=(MsgPackChunk&&) = default;

    // Appends the chunk's map to `stream`; returns the number of bytes appended.
    virtual std::uint64_t write(std::stringstream& stream) = 0;
    // The kind's own checks (lists); may throw.
    virtual bool validateState() = 0;
    // The chunk that reads a nested map under `key`, or null (every kind answers null).
    virtual MsgPackChunk* getSubChunk(const std::string& key) = 0;
    // Reads an array value of `key`; the answer is not looked at by parseMap.
    virtual bool parseArray(const std::string& key, const msgpack::object& array) = 0;

    // Reads one MessagePack map from the first `size` bytes of the stream's whole content
    // (all of it when shorter; the read position is ignored), then validates. Bytes after the
    // first complete object are ignored. Nothing is cleared first: properties set before stay
    // unless the map sets them again, and the kinds append to their lists.
    // Throws: std::bad_cast (msgpack-c's type error) for anything that is not a map, for empty
    // or truncated input and for out-of-range integers; std::runtime_error "parse error" for
    // malformed bytes and for the str8, bin and ext families; the validation's exceptions.
    void read(std::stringstream& stream, std::uint64_t size);

    // One unpacked map into this chunk, keys handled in ascending byte order, a repeated key
    // taking the later value. Throws like read (without the validation).
    void parseMap(const msgpack::object& object);

    // Throws ValueNotSetException for the first required non-array key without a value, then
    // returns validateState().
    bool doValidateState();

    // Appends the set properties, key and value, in the kind's key order (no map header);
    // returns the number of bytes appended.
    std::uint64_t writeProperties(std::stringstream& stream);

    // Create or update the pair of `definition`. Throw ValueTypeException "def = NULL" for a
    // null key, "def key \"<name>\" not known" for a key of another kind, or the pair setter's
    // type error; a failed call leaves the chunk unchanged.
    void setIntProperty(const MsgPackKeyValuePairDefinition* definition, std::int32_t value);
    void setBoolProperty(const MsgPackKeyValuePairDefinition* definition, bool value);
    void setStringProperty(const MsgPackKeyValuePairDefinition* definition, const std::string& value);

    // The pair of `definition`, or null when it has no value.
    const MsgPackKeyValuePair* findProperty(const MsgPackKeyValuePairDefinition* definition) const;
    const std::vector<MsgPackKeyValuePair>& getProperties() const { return properties; }
    MsgPackKeyValuePairDefinition* getEnumeration() const { return enumeration; }

protected:
    // Headers and texts in the chunk format's own choices (no 8-bit text lengths), for the
    // kinds' writers.
    static void writeMapHeader(std::stringstream& stream, std::uint32_t count);
    static void writeArrayHeader(std::stringstream& stream, std::uint32_t count);
    static void writeText(std::stringstream& stream, const std::string& text);
    // The current length of the stream's content, to count what a writer appended.
    static std::uint64_t contentLength(std::stringstream& stream);

    MsgPackKeyValuePairDefinition* enumeration;  // not owned
    std::vector<MsgPackKeyValuePair> properties;

private:
    MsgPackKeyValuePair* findPair(const MsgPackKeyValuePairDefinition* definition);
    template <typename Setter>
    void setProperty(const MsgPackKeyValuePairDefinition* definition, Setter&& set);
};

// printf-style formatting (the framework's dialect: %d %u %x %s ...) into a text of any length,
// for the messages of the NKS exceptions.
std::string formatStringArgs(const char* format, const GS_STD::VarArgs& args);

template <typename... Args>
std::string formatString(const char* format, const Args&... args)
{
    return formatStringArgs(format, GS_STD::makeFormatArgs(args...));
}
