#pragma once
// NKS preset files (".nksf", ".nksfx"): RIFF files of form type "NIKS" with the chunks NISI
// (sound info), NICA (controller assignments), PLID (plug-in info) and PCHK (plug-in state).
// Each payload starts with a 32-bit little-endian version, followed by the chunk's
// MessagePack map, or for PCHK by the plug-in's state bytes.
//
// The RIFF structure is handled by the RIFF library; its own exception type never leaves this
// code: every failure of the library, and every chunk that is cut short, claims bytes beyond
// the end of the file or is too short for its version, becomes a FormatException. A reader
// only ever allocates what the file really holds.
//
// Threads: an NKS_File lives for one read or one write on its user's thread, never the audio
// thread.

#include "nks/NKS_Data.h"

#include <boost/filesystem/path.hpp>

#include <array>
#include <cstdint>
#include <memory>

namespace RIFF {
class File;
}

class NKS_File {
public:
    // The chunks in the order of the versions (and of the written file).
    enum ChunkIndex : int { kSoundInfo = 0, kControllerAssignments = 1, kPluginInfo = 2, kPluginState = 3 };

    // Connects an open RIFF file with `data`; owns neither. Throws, tested in this order:
    // NullPointerException "NULL pointer reference to NKS_Data object" and
    // "NULL pointer reference to RIFF::File object", FormatException "Not a NKS file" for another
    // form type. All four versions start at 1.
    NKS_File(RIFF::File* riffFile, NKS_Data* data);

    // Opens the file at `path` for reading and connects it with `data` (not owned). Throws like
    // the constructor above; a file that cannot be opened or is no RIFF file gives
    // FormatException "Not a NKS file (<reason>)".
    NKS_File(const boost::filesystem::path& path, NKS_Data* data);

    virtual ~NKS_File();
    NKS_File(const NKS_File&) = delete;
    NKS_File& operator=(const NKS_File&) = delete;

    // Fills the connected NKS_Data: NISI, NICA and PLID (each read, parsed and validated before
    // the next is looked up), then the plug-in state from PCHK. Of several chunks with one id
    // the last one counts; other chunks are ignored; the versions found are kept here.
    // Throws FormatException "Broken NKS file (missing NISI chunk)" (NICA, PLID, PCHK alike) and
    // "Broken NKS file (...)" for a damaged file, and whatever the chunks' reading throws
    // (msgpack-c's std::bad_cast and "parse error", the validation exceptions). The NKS_Data is
    // then partly filled and should be discarded.
    void read();

    std::uint32_t getVersion(ChunkIndex chunk) const { return versions[chunk]; }

    // Writes `data` as an NKS file at `target`: NISI, NICA, PLID, PCHK in this order, versions
    // 1. The file appears only complete: it is written to a temporary file beside `target` and
    // renamed over it. Throws NullPointerException for a null `data`, the chunks' validation
    // exceptions (for example ValueNotSetException "no pages!"), FormatException when the file
    // cannot be written, boost::filesystem::filesystem_error when it cannot be put in place; an
    // existing file at `target` is then unchanged.
    static void writeFile(const boost::filesystem::path& target, NKS_Data* data);

private:
    void checkFormType();
    void readChunks();
    void writeChunks();

    RIFF::File* riffFile;  // not owned (except through ownedFile)
    NKS_Data* data;        // not owned
    std::array<std::uint32_t, 4> versions{1, 1, 1, 1};
    std::unique_ptr<RIFF::File> ownedFile;  // the file opened by the path constructor
};
