#include "nks/NKS_PresetState.h"

#include "GlimmersetFrame/GS_Exception.h"
#include "GlimmersetFrame/GS_NksStateReader.h"
#include "nks/NKS_Data.h"
#include "nks/NKS_File.h"

#include <RIFF.h>

NksPresetContents readNksPreset(const boost::filesystem::path& file, std::uint32_t pluginID)
{
    try {
        NKS_Data data;
        data.getPluginInfoChunk().setIntProperty(PluginInfoChunkProperty::vstMagic(),
                                                 static_cast<std::int32_t>(pluginID));
        NKS_File reader(file, &data);
        reader.read();
        NksPresetContents contents;
        contents.pluginID = pluginID;
        if (const MsgPackKeyValuePair* magic = data.getPluginInfoChunk().findProperty(PluginInfoChunkProperty::vstMagic()))
            contents.pluginID = static_cast<std::uint32_t>(magic->getIntValue());
        if (const std::uint8_t* state = data.getPluginState())
            contents.state.assign(reinterpret_cast<const char*>(state), static_cast<std::size_t>(data.getPluginStateSize()));
        return contents;
    } catch (const RIFF::Exception& error) {
        // The reader converts the library's errors already; this keeps any that slip past
        // from reaching a host as a type nobody catches.
        throw FormatException("Broken NKS file (" + error.Message + ")");
    }
}

std::string readNksPresetState(const boost::filesystem::path& file, std::uint32_t pluginID)
{
    return readNksPreset(file, pluginID).state;
}

void installNksPresetReader() noexcept
{
    GS_setNksStateReader(&readNksPresetState);
}
