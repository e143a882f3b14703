#include "nks/PluginInfoChunk.h"

PluginInfoChunkProperty* PluginInfoChunkProperty::vstMagic()
{
    // Lives for the whole process and is made on first use (no start-up order to mind).
    static PluginInfoChunkProperty& key = *new PluginInfoChunkProperty(kMsgPackInteger, "VST.magic", false);
    return &key;
}

PluginInfoChunkProperty::~PluginInfoChunkProperty() = default;

void PluginInfoChunkProperty::registerMembers() { add(vstMagic()); }

PluginInfoChunk::PluginInfoChunk() : MsgPackChunk(PluginInfoChunkProperty::vstMagic()) {}

std::uint64_t PluginInfoChunk::write(std::stringstream& stream)
{
    const std::uint64_t before = contentLength(stream);
    writeMapHeader(stream, static_cast<std::uint32_t>(properties.size()));
    writeProperties(stream);
    return contentLength(stream) - before;
}

bool PluginInfoChunk::validateState() { return findProperty(PluginInfoChunkProperty::vstMagic()) != nullptr; }

MsgPackChunk* PluginInfoChunk::getSubChunk(const std::string&) { return nullptr; }

bool PluginInfoChunk::parseArray(const std::string&, const msgpack::object&) { return false; }
