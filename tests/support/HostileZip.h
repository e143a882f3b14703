#pragma once
// ZIP archives as an attacker would make them, for the tests of everything that reads sound
// sets: written with libzip directly (names, Unix modes, encryption and sizes our own writer
// refuses or never makes), then patched byte by byte where libzip itself refuses (declared
// sizes, compression methods, damaged data, names stored twice).

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace gs::test {

struct ZipEntrySpec {
    std::string name;              // stored exactly as given
    std::string content;
    std::uint32_t unixMode = 0;    // with the file type bits, e.g. 0120777 for a link; 0 keeps libzip's
    bool encrypted = false;        // AES-256 with a password nobody is told
    bool stored = false;           // kept uncompressed, so patched data bytes are the content's
    bool directory = false;        // a folder entry (the name should end in "/")
};

// Writes these entries, in order, to a new archive; a libzip failure fails the current test.
void writeZip(const std::filesystem::path& archive, const std::vector<ZipEntrySpec>& entries);

// One deflated entry of `size` zero bytes, produced on demand: a large entry costs only its
// compressed size on disk and in memory.
void writeZipOfZeros(const std::filesystem::path& archive, const std::string& name, std::uint64_t size);

// Edits the headers of an existing archive in place, in both the central directory and the
// entry's local header. Each edit fails the current test when the entry is not found.
class ZipPatcher {
public:
    explicit ZipPatcher(std::filesystem::path archive);
    void setDeclaredSize(const std::string& name, std::uint32_t size);
    void setCompressedSize(const std::string& name, std::uint32_t size);
    // Points the entry's directory record at the local record of `owner`: both then read the
    // owner's stored bytes (the entry's own stay in the file, named by nothing).
    void shareLocalRecord(const std::string& name, const std::string& owner);
    void setMethod(const std::string& name, std::uint16_t method);
    // Inverts the data byte at `offset` of the entry's stored bytes.
    void flipDataByte(const std::string& name, std::uint32_t offset);
    // A new name of the same length, so that nothing moves.
    void renameEntry(const std::string& name, const std::string& newName);
    void save() const;

private:
    struct Place {
        std::size_t central = 0;  // the central directory record
        std::size_t local = 0;    // the local header
    };
    Place find(const std::string& name) const;

    std::filesystem::path archive;
    std::vector<std::uint8_t> bytes;
};

}  // namespace gs::test
