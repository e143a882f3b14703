#pragma once
// File-system operations above Boost.Filesystem: copies that never overwrite, moves that
// survive a change of volume, repair of the owner's rights, permission words for messages,
// path splitting, folder listings in the order a user expects, and showing a path in the
// desktop's file manager.
//
// Every operation works only on its arguments and may run on any thread (the sound-set
// workers as well as the editor's thread). Operations on the same paths at the same time
// are not coordinated. copy, move and fixPermissions report by their result and a log line
// and let no exception out; listDirectory and revealInFinder throw
// boost::filesystem::filesystem_error when a folder or an entry cannot be read.

#include <boost/filesystem/file_status.hpp>
#include <boost/filesystem/path.hpp>
#include <fmt/format.h>

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace gs::plat {
struct ErrorRecord;
}

namespace GS_FilesystemSupport {

// Copies a file, or a folder with everything below it, to `to`, which must not exist yet.
// Links inside a folder tree are followed (a link to a folder becomes a real folder); a link
// that leads back into a folder being copied is refused as a cycle. Gives false without a
// message when `from` is missing or `to` exists; any other failure logs
// "Could not copy {} to {} - {}." and gives false, keeping the folders and whole files made
// so far (a file that could not be completed is removed). [any thread]
bool copy(const boost::filesystem::path& from, const boost::filesystem::path& to);

// Copies one regular file (a link to one followed) to `to`, which must not exist yet, reading
// no status beyond the opened file's own: for callers that copy many files they have just
// listed. Any failure (`from` missing or no regular file, `to` existing, a failed write) logs
// "Could not copy {} to {} - {}." and gives false, with no partial file left; `why`, when
// given, then takes the reason alone, as the system words it ("Permission denied"). [any thread]
bool copyRegularFile(const boost::filesystem::path& from, const boost::filesystem::path& to,
                     std::string* why = nullptr);

// Renames `from` to `to`; across volumes copies and then removes the source. False when the
// rename fails for another reason, when the copy fails (source untouched), or when the
// source cannot be removed afterwards (the copy at `to` stays). [any thread]
bool move(const boost::filesystem::path& from, const boost::filesystem::path& to);

// Gives the owner read, write and execute rights when one of them is missing, keeping all
// other bits. False with the log line "Error: Failed to fix permissions for '{}': {}" when
// the path is missing or its mode cannot be read or changed. [any thread]
bool fixPermissions(const boost::filesystem::path& path);

// The words of a permission set, each followed by one blank ("owner_all group_read ..."),
// "no_perms" for 0 and "perms_not_known" for 0xFFFF. [any thread]
std::string permissionsToString(boost::filesystem::perms permissions);

// (first component, rest): "Presets/Factory/Pads/" gives ("Presets", "Factory/Pads"),
// "/x" gives ("/", "x"), an empty path two empty paths. [any thread]
std::pair<boost::filesystem::path, boost::filesystem::path> splitFirstComponent(const boost::filesystem::path& path);

// The full paths of a folder's entries of any kind, except names beginning with ".", sorted
// as a user reads them (case- and width-insensitive, numbers by value). Empty when `folder`
// is not a folder. Throws filesystem_error when the folder cannot be read. [any thread]
std::vector<boost::filesystem::path> listDirectory(const boost::filesystem::path& folder);

// What a listed entry is, with links followed: a link to a file is a file, a dangling link or
// anything that is neither file nor folder is Other.
enum class EntryKind { File, Folder, Other };
struct ListedEntry {
    boost::filesystem::path path;
    EntryKind kind = EntryKind::Other;
};

// listDirectory with each entry's kind. The kind comes with the folder read itself; only links
// and entries whose kind the file system does not report cost a look at the entry, so a folder
// of ten thousand presets is not stat'ed file by file. [any thread]
std::vector<ListedEntry> listDirectoryEntries(const boost::filesystem::path& folder);

// Shows `path` in the file manager: a folder opens itself unless `selectFolder`; a file (or a
// folder with `selectFolder`) is shown in its parent folder; a missing path whose parent
// exists opens the parent; otherwise nothing. Throws filesystem_error when the state of the
// path or its parent cannot be read. [any thread]
void revealInFinder(const boost::filesystem::path& path, bool selectFolder);
// The same for the editor's menus: a path whose state cannot be read is logged, nothing
// thrown. [any thread]
void revealInFinderLogged(const boost::filesystem::path& path, bool selectFolder) noexcept;

// The text of a platform error in "{}" messages: "('<description>':'<reason>')" with both,
// "'<description>'" without a reason, "'?'" without a description. [any thread]
std::string errorText(const gs::plat::ErrorRecord& error);

}  // namespace GS_FilesystemSupport

// Lets a platform error stand directly in a "{}" message.
template <>
struct fmt::formatter<gs::plat::ErrorRecord> : fmt::formatter<std::string_view> {
    fmt::format_context::iterator format(const gs::plat::ErrorRecord& error, fmt::format_context& context) const;
};
