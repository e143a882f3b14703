#pragma once
// What saving a preset works with: the file a save format makes of a name, and the file
// operations behind a save (the test write, the write of a state, the backup of a file about
// to be replaced). The folders a preset goes into are the file folders of the list's tree.
//
// A saved file never replaces the old one until it is complete: the bytes go into a hidden
// temporary file beside the target, which is renamed over it (GS_FileReplace; NKS files alike,
// through NKS_File). A failed save leaves the old file as it was.
//
// THREADS: the editor's thread (file operations only; never the audio thread).

#include <boost/filesystem/path.hpp>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// The save formats of the editor interface's preset flag, as makeSaveTarget turns them into
// format codes.
enum PresetSaveFormat : std::int32_t {
    kSaveHostFormat = 0,  // the bridge's own preset file
    kSaveNative = 1,      // the ".qvp" preset text of the whole plug-in
    kSaveNks = 3,
    kSaveJukeboxPatch = 45,  // the ".repatch" export
};

// The file one save writes.
struct PresetSaveTarget {
    std::string extension;  // with its leading "."
    std::int32_t format = kSaveNative;
    boost::filesystem::path path;  // empty: no file can be written for the format
};

namespace MPL_detail {

// Whether a file can be written in `path`'s folder: a hidden file of its own beside `path` is
// written with a block of bytes through to the disk (so a full disk answers no) and removed
// again; a file already at `path` is not touched. On false, `reason` (when given) holds the
// system's reason.
bool canWriteFile(const boost::filesystem::path& path, std::string* reason = nullptr);

// Writes `bytes` as the file `path` through a temporary file and a rename. False (logged)
// for no bytes or a failed write; the file that was at `path` is then unchanged.
bool writeStateInfoFile(const boost::filesystem::path& path, const std::vector<std::uint8_t>& bytes);

// Keeps a copy of the file `path` under its backup name: `path` with ".bak" appended when
// that is free, else ".bak1" when that is free; when both are taken, ".bak" is replaced and the
// ".bak1" and ".bak2" files are removed. The copy is written to a temporary file and renamed
// into place: a copy that fails (a full disk) leaves nothing, and the older backups as they
// were. The file itself stays where it is until the new content replaces it. Throws with the
// system's reason when the file cannot be read, the copy written or renamed, or a removal fails.
boost::filesystem::path makeBackupFile(const boost::filesystem::path& path);

// What fills the temporary file of writeStateInfoFile; tests put in one that fails. Returns
// the writer it replaces (empty: the built-in one).
using StateWriter =
    std::function<void(const boost::filesystem::path& temporary, const std::vector<std::uint8_t>& bytes)>;
StateWriter setStateWriterForTesting(StateWriter writer);

}  // namespace MPL_detail
