#pragma once
// Replacing a file without ever leaving a half-written one behind.
//
// The new content goes into a hidden temporary file in the target's own folder (so the final
// rename stays on one volume and is atomic); only when it was written completely is it renamed
// over the target. A failed write leaves the old file as it was and removes the temporary one.
// The leading "." keeps the temporary file out of folder listings and preset scans while it
// exists.
//
// A completed replacement is noted in the registry of the process's own writes
// (platform/fsevents/OwnWrites.h), so that a file-system observer does not echo it back.

#include <boost/filesystem/path.hpp>

#include <functional>
#include <stdexcept>
#include <string_view>

namespace GS_FileReplace {

// Calls `writeTemporary` with the path of a new temporary file beside `target`, which it must
// create and fill; then flushes that file to disk, gives it the permissions of an existing
// target and renames it to `target`, replacing any file there.
// Throws: whatever `writeTemporary` throws (the temporary file is removed first), and
// boost::filesystem::filesystem_error when the temporary file is missing afterwards or the
// rename fails (for example when `target` is a folder); the target is then unchanged.
// [any thread; not the audio thread]
void replaceViaTemporary(const boost::filesystem::path& target,
                         const std::function<void(const boost::filesystem::path& temporary)>& writeTemporary);

// What replaceWithText throws when the temporary file cannot be made, and when the text does
// not go into it whole; the message names the temporary file.
class CannotCreate : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};
class CannotWrite : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Replaces `target` by `text` through replaceViaTemporary. `opened`, when given, is called once
// the temporary file is open, before the text goes in.
// Throws: CannotCreate, CannotWrite, whatever `opened` throws, and what replaceViaTemporary
// throws; the target is then unchanged. [any thread; not the audio thread]
void replaceWithText(const boost::filesystem::path& target, std::string_view text,
                     const std::function<void()>& opened = nullptr);

}  // namespace GS_FileReplace
