/*
 * Builds ZIP archives for tests and patches their bytes afterwards. writeZip and writeZipOfZeros
 * write archives through libzip, the latter from a callback source that makes zero bytes as libzip
 * reads them. ZipPatcher reads a whole archive into memory. Each edit uses find to locate an
 * entry's central directory record and local header, rewrites little-endian fields there, and
 * changes the file only when save is called. Failures are reported with ADD_FAILURE, so the test
 * goes on and fails at its end.
 */
#include "tests/support/HostileZip.h"

#include <gtest/gtest.h>
#include <zip.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>

namespace gs::test {

namespace {

constexpr std::uint32_t kCentralSignature = 0x02014b50;
constexpr std::uint32_t kEndSignature = 0x06054b50;

// Byte 3 is widened to 32 bits before its shift by 24, since shifting a promoted int that far
// could overflow into the sign bit.
std::uint32_t read32(const std::vector<std::uint8_t>& b, std::size_t at)
{
    return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (static_cast<std::uint32_t>(b[at + 3]) << 24);
}
std::uint16_t read16(const std::vector<std::uint8_t>& b, std::size_t at)
{
    return static_cast<std::uint16_t>(b[at] | (b[at + 1] << 8));
}
void write32(std::vector<std::uint8_t>& b, std::size_t at, std::uint32_t value)
{
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
}
void write16(std::vector<std::uint8_t>& b, std::size_t at, std::uint16_t value)
{
    b[at] = static_cast<std::uint8_t>(value);
    b[at + 1] = static_cast<std::uint8_t>(value >> 8);
}

// Zeros on demand, for zip_source_function.
struct Zeros {
    std::uint64_t size = 0;
    std::uint64_t given = 0;
};

zip_int64_t produceZeros(void* state, void* data, zip_uint64_t length, zip_source_cmd_t command)
{
    auto* zeros = static_cast<Zeros*>(state);
    switch (command) {
    // Resetting `given` lets libzip open the source again and read it from the start.
    case ZIP_SOURCE_OPEN: zeros->given = 0; return 0;
    case ZIP_SOURCE_READ: {
        // Answers at most what is left; once `given` reaches `size` this is 0, which ends the
        // data. For example, size 10 read with length 8 gives 8, then 2, then 0.
        const zip_uint64_t count = std::min<zip_uint64_t>(length, zeros->size - zeros->given);
        std::memset(data, 0, count);
        zeros->given += count;
        return static_cast<zip_int64_t>(count);
    }
    case ZIP_SOURCE_CLOSE: return 0;
    // Declaring the size lets libzip know the uncompressed length before it reads.
    case ZIP_SOURCE_STAT: {
        auto* stat = static_cast<zip_stat_t*>(data);
        zip_stat_init(stat);
        stat->size = zeros->size;
        stat->valid |= ZIP_STAT_SIZE;
        return sizeof(zip_stat_t);
    }
    case ZIP_SOURCE_ERROR: return 2 * sizeof(int);
    case ZIP_SOURCE_FREE: delete zeros; return 0;
    case ZIP_SOURCE_SUPPORTS:
        return zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE, ZIP_SOURCE_STAT,
                                              ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE, -1);
    default: return -1;
    }
}

zip_t* create(const std::filesystem::path& archive)
{
    int error = 0;
    // ZIP_TRUNCATE replaces any archive already at that path.
    zip_t* zip = zip_open(archive.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (zip == nullptr) ADD_FAILURE() << "libzip could not create " << archive << ": error " << error;
    return zip;
}

void finish(zip_t* zip, const std::filesystem::path& archive)
{
    // A failed close leaves the handle open, so it is discarded to free it.
    if (zip_close(zip) != 0) {
        ADD_FAILURE() << "libzip could not write " << archive << ": " << zip_strerror(zip);
        zip_discard(zip);
    }
}

}  // namespace

void writeZip(const std::filesystem::path& archive, const std::vector<ZipEntrySpec>& entries)
{
    zip_t* zip = create(archive);
    if (zip == nullptr) return;
    for (const ZipEntrySpec& spec : entries) {
        zip_int64_t index = -1;
        if (spec.directory) {
            index = zip_dir_add(zip, spec.name.c_str(), ZIP_FL_ENC_RAW);
        } else {
            // With freep 0, libzip reads `spec.content` in place at close time, so `entries` must
            // outlive finish below.
            zip_source_t* source = zip_source_buffer(zip, spec.content.data(), spec.content.size(), 0);
            index = zip_file_add(zip, spec.name.c_str(), source, ZIP_FL_ENC_RAW);
            // A source that was not added stays ours to free.
            if (index < 0) zip_source_free(source);
        }
        if (index < 0) {
            ADD_FAILURE() << "libzip refused entry " << spec.name << ": " << zip_strerror(zip);
            continue;
        }
        const auto at = static_cast<zip_uint64_t>(index);
        // Shifted by 16 because the Unix mode goes in the upper half of the external attributes,
        // e.g. 0120777 << 16.
        if (spec.unixMode != 0) zip_file_set_external_attributes(zip, at, 0, ZIP_OPSYS_UNIX, spec.unixMode << 16);
        if (spec.stored) zip_set_file_compression(zip, at, ZIP_CM_STORE, 0);
        if (spec.encrypted && zip_file_set_encryption(zip, at, ZIP_EM_AES_256, "not told") != 0)
            ADD_FAILURE() << "libzip cannot encrypt: " << zip_strerror(zip);
    }
    finish(zip, archive);
}

void writeZipOfZeros(const std::filesystem::path& archive, const std::string& name, std::uint64_t size)
{
    zip_t* zip = create(archive);
    if (zip == nullptr) return;
    zip_source_t* source = zip_source_function(zip, &produceZeros, new Zeros{size, 0});
    // Freeing the refused source runs produceZeros with ZIP_SOURCE_FREE, which deletes the Zeros.
    if (zip_file_add(zip, name.c_str(), source, 0) < 0) {
        ADD_FAILURE() << "libzip refused " << name << ": " << zip_strerror(zip);
        zip_source_free(source);
    }
    finish(zip, archive);
}

ZipPatcher::ZipPatcher(std::filesystem::path archive) : archive(std::move(archive))
{
    std::ifstream in(this->archive, std::ios::binary);
    // An unreadable file leaves `bytes` empty, and every later edit then finds nothing.
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

ZipPatcher::Place ZipPatcher::find(const std::string& name) const
{
    // An archive shorter than the minimal 22-byte end record answers the empty Place without
    // reporting a failure.
    if (bytes.size() < 22) return {};
    std::size_t end = bytes.size() - 22;
    while (end > 0 && read32(bytes, end) != kEndSignature) --end;
    // The end record gives the central directory offset at +16 and the entry count at +10.
    std::size_t at = read32(bytes, end + 16);
    for (std::uint16_t i = 0, count = read16(bytes, end + 10); i < count && at + 46 <= bytes.size(); ++i) {
        if (read32(bytes, at) != kCentralSignature) break;
        const std::uint16_t nameLength = read16(bytes, at + 28);
        const std::string stored(bytes.begin() + static_cast<std::ptrdiff_t>(at + 46),
                                 bytes.begin() + static_cast<std::ptrdiff_t>(at + 46 + nameLength));
        if (stored == name) return {at, read32(bytes, at + 42)};
        // Skips the 46 fixed bytes plus the name, extra and comment fields; "a.txt" with neither
        // extra nor comment moves on by 51 bytes.
        at += 46 + nameLength + read16(bytes, at + 30) + read16(bytes, at + 32);
    }
    ADD_FAILURE() << "no entry " << name << " in " << archive;
    return {};
}

void ZipPatcher::setDeclaredSize(const std::string& name, std::uint32_t size)
{
    const Place place = find(name);
    // Both offsets zero is the empty Place that find answers when no name matched.
    if (place.central == 0 && place.local == 0) return;
    write32(bytes, place.central + 24, size);
    write32(bytes, place.local + 22, size);
}

void ZipPatcher::setCompressedSize(const std::string& name, std::uint32_t size)
{
    const Place place = find(name);
    if (place.central == 0 && place.local == 0) return;
    write32(bytes, place.central + 20, size);
    write32(bytes, place.local + 18, size);
}

void ZipPatcher::shareLocalRecord(const std::string& name, const std::string& owner)
{
    const Place place = find(name);
    const Place shared = find(owner);
    if (place.central == 0 || shared.central == 0) return;
    // Only the central record changes, so the entry's own local header stays in the file but is no
    // longer referenced.
    write32(bytes, place.central + 42, static_cast<std::uint32_t>(shared.local));
}

void ZipPatcher::setMethod(const std::string& name, std::uint16_t method)
{
    const Place place = find(name);
    if (place.central == 0 && place.local == 0) return;
    write16(bytes, place.central + 10, method);
    write16(bytes, place.local + 8, method);
}

void ZipPatcher::flipDataByte(const std::string& name, std::uint32_t offset)
{
    const Place place = find(name);
    if (place.central == 0 && place.local == 0) return;
    // The data starts after the 30-byte local header, its name and its local extra field; that
    // extra field length is read from the local header because it can differ from the central one.
    const std::size_t data = place.local + 30 + read16(bytes, place.local + 26) + read16(bytes, place.local + 28);
    // XOR with 0xFF inverts every bit of that byte.
    bytes[data + offset] ^= 0xFF;
}

void ZipPatcher::renameEntry(const std::string& name, const std::string& newName)
{
    // A failed ASSERT_EQ returns from this function, so nothing is written.
    ASSERT_EQ(name.size(), newName.size()) << "a rename in place keeps the length";
    const Place place = find(name);
    if (place.central == 0 && place.local == 0) return;
    std::copy(newName.begin(), newName.end(), bytes.begin() + static_cast<std::ptrdiff_t>(place.central + 46));
    std::copy(newName.begin(), newName.end(), bytes.begin() + static_cast<std::ptrdiff_t>(place.local + 30));
}

void ZipPatcher::save() const
{
    // Rewrites the whole archive from `bytes`, with every edit made so far.
    std::ofstream out(archive, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

}  // namespace gs::test
