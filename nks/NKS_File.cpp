#include "nks/NKS_File.h"

#include "GlimmersetFrame/GS_FileReplace.h"

#include <RIFF.h>

#include <cerrno>
#include <cstring>
#include <sstream>
#include <string>

namespace {

// A chunk id as the RIFF library holds it: the four bytes of the file in memory order.
std::uint32_t chunkId(const char* fourCharacters)
{
    std::uint32_t id;
    std::memcpy(&id, fourCharacters, 4);
    return id;
}

struct ChunkSlot {
    const char* name;
    NKS_File::ChunkIndex index;
};

constexpr ChunkSlot kChunkSlots[4] = {
    {"NISI", NKS_File::kSoundInfo},
    {"NICA", NKS_File::kControllerAssignments},
    {"PLID", NKS_File::kPluginInfo},
    {"PCHK", NKS_File::kPluginState},
};

MsgPackChunk& mapChunkOf(NKS_Data& data, NKS_File::ChunkIndex index)
{
    switch (index) {
        case NKS_File::kSoundInfo: return data.getSoundInfoChunk();
        case NKS_File::kControllerAssignments: return data.getControllerAssignmentChunk();
        default: return data.getPluginInfoChunk();
    }
}

std::string missingChunkText(const ChunkSlot& slot)
{
    return std::string("Broken NKS file (missing ") + slot.name + " chunk)";
}

FormatException brokenChunk(const ChunkSlot& slot, const char* what)
{
    return FormatException(std::string("Broken NKS file (") + slot.name + " chunk " + what + ")");
}

std::uint32_t loadLittleEndian32(const std::uint8_t* bytes)
{
    return static_cast<std::uint32_t>(bytes[0]) | static_cast<std::uint32_t>(bytes[1]) << 8 |
           static_cast<std::uint32_t>(bytes[2]) << 16 | static_cast<std::uint32_t>(bytes[3]) << 24;
}

void storeLittleEndian32(std::uint8_t* bytes, std::uint32_t value)
{
    bytes[0] = static_cast<std::uint8_t>(value);
    bytes[1] = static_cast<std::uint8_t>(value >> 8);
    bytes[2] = static_cast<std::uint8_t>(value >> 16);
    bytes[3] = static_cast<std::uint8_t>(value >> 24);
}

// "RIFF", the size field and the form type.
std::uint64_t riffHeaderSize(const RIFF::File& file) { return 4 + static_cast<std::uint64_t>(file.GetFileOffsetSize()) + 4; }

// The payload of a chunk found in a file whose RIFF body ends at `bodyEnd` (already checked
// against the file's size). The library would allocate whatever size a chunk header claims
// before noticing that the file is shorter, so the size is checked first; a payload too short
// for its version is refused before anything reads it.
const std::uint8_t* loadPayload(RIFF::Chunk& chunk, const ChunkSlot& slot, std::uint64_t bodyEnd)
{
    const std::uint64_t start = chunk.GetFilePos() - chunk.GetPos();
    const std::uint64_t size = chunk.GetSize();
    if (start > bodyEnd || size > bodyEnd - start) throw brokenChunk(slot, "beyond end of file");
    if (size < 4) throw brokenChunk(slot, "too short");
    const void* payload = chunk.LoadChunkData();
    if (payload == nullptr) throw brokenChunk(slot, "unreadable");
    return static_cast<const std::uint8_t*>(payload);
}

}  // namespace

NKS_File::NKS_File(RIFF::File* riffFile, NKS_Data* data) : riffFile(riffFile), data(data)
{
    if (data == nullptr) throw NullPointerException("NULL pointer reference to NKS_Data object");
    if (riffFile == nullptr) throw NullPointerException("NULL pointer reference to RIFF::File object");
    checkFormType();
}

NKS_File::NKS_File(const boost::filesystem::path& path, NKS_Data* data) : riffFile(nullptr), data(data)
{
    if (data == nullptr) throw NullPointerException("NULL pointer reference to NKS_Data object");
    try {
        ownedFile = std::make_unique<RIFF::File>(path.string());
    } catch (const RIFF::Exception& error) {
        throw FormatException("Not a NKS file (" + error.Message + ")");
    }
    // Shorter than its header, the library accepts a file without having read a form type.
    if (ownedFile->GetCurrentFileSize() < riffHeaderSize(*ownedFile)) throw FormatException("Not a NKS file (file too short)");
    riffFile = ownedFile.get();
    checkFormType();
}

NKS_File::~NKS_File() = default;

void NKS_File::checkFormType()
{
    if (riffFile->GetListType() != chunkId("NIKS")) throw FormatException("Not a NKS file");
    versions = {1, 1, 1, 1};
}

void NKS_File::read()
{
    try {
        readChunks();
    } catch (const RIFF::Exception& error) {
        throw FormatException("Broken NKS file (" + error.Message + ")");
    }
}

void NKS_File::readChunks()
{
    // A RIFF size beyond the end of the file makes the library walk (and allocate a record
    // for) chunk headers it cannot read; refuse such a file before any chunk is looked up.
    const std::uint64_t fileSize = riffFile->GetCurrentFileSize();
    const std::uint64_t headerSize = riffHeaderSize(*riffFile);
    if (fileSize < headerSize || riffFile->GetSize() > fileSize - headerSize) {
        throw FormatException("Broken NKS file (RIFF size beyond end of file)");
    }
    const std::uint64_t bodyEnd = headerSize + riffFile->GetSize();

    for (const ChunkSlot& slot : kChunkSlots) {
        RIFF::Chunk* chunk = riffFile->GetSubChunk(chunkId(slot.name));
        if (chunk == nullptr) throw FormatException(missingChunkText(slot));
        const std::uint8_t* payload = loadPayload(*chunk, slot, bodyEnd);
        const std::uint64_t contentSize = chunk->GetSize() - 4;
        versions[slot.index] = loadLittleEndian32(payload);
        if (slot.index == kPluginState) {
            data->setPluginChunk(payload + 4, contentSize);
        } else {
            std::stringstream stream;
            stream.write(reinterpret_cast<const char*>(payload + 4), static_cast<std::streamsize>(contentSize));
            mapChunkOf(*data, slot.index).read(stream, contentSize);
        }
        chunk->ReleaseChunkData();
    }
}

void NKS_File::writeChunks()
{
    for (const ChunkSlot& slot : kChunkSlots) {
        RIFF::Chunk* chunk = riffFile->GetSubChunk(chunkId(slot.name));
        if (chunk == nullptr) throw FormatException(missingChunkText(slot));
        std::string map;
        const std::uint8_t* content = data->getPluginState();
        std::uint64_t contentSize = data->getPluginStateSize();
        if (slot.index != kPluginState) {
            std::stringstream stream;
            mapChunkOf(*data, slot.index).write(stream);
            map = stream.str();
            content = reinterpret_cast<const std::uint8_t*>(map.data());
            contentSize = map.size();
        }
        chunk->Resize(4 + contentSize);
        auto* payload = static_cast<std::uint8_t*>(chunk->LoadChunkData());
        if (payload == nullptr) throw brokenChunk(slot, "could not be filled");
        storeLittleEndian32(payload, versions[slot.index]);
        if (contentSize != 0) std::memcpy(payload + 4, content, contentSize);
    }
}

void NKS_File::writeFile(const boost::filesystem::path& target, NKS_Data* data)
{
    if (data == nullptr) throw NullPointerException("NULL pointer reference to NKS_Data object");
    GS_FileReplace::replaceViaTemporary(target, [data](const boost::filesystem::path& temporary) {
        try {
            RIFF::File riff(chunkId("NIKS"));
            for (const ChunkSlot& slot : kChunkSlots) {
                if (riff.GetSubChunk(chunkId(slot.name)) == nullptr) riff.AddSubChunk(chunkId(slot.name), 4);
            }
            NKS_File file(&riff, data);
            file.writeChunks();
            errno = 0;
            riff.Save(temporary.string());
        } catch (const RIFF::Exception& error) {
            // The RIFF module's text does not say why the system refused: errno does.
            const std::string reason = errno != 0 ? std::string(": ") + std::strerror(errno) : std::string();
            throw FormatException("Could not write NKS file (" + error.Message + reason + ")");
        }
    });
}
