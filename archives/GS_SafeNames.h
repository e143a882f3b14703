#pragma once
// Entry names and titles from archives turned into places on disk. Archive contents are outside
// input: libzip keeps names such as "../../x" and "/abs/x" as they were stored, and a manifest
// title becomes the name of a receipt and of a backup folder. Everything that makes a path from
// such a text goes through here.
//
// THREADS: any.

#include "archives/GS_ArchiveLimits.h"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace GS_FileArchive {

// True when `name` may name an entry below some folder: valid UTF-8 without control characters
// (bytes below 0x20, NUL among them, and 0x7F), not empty, not absolute, no "." or ".." part, at
// most the limits' bytes and parts. A doubled "/" is harmless and counts as one. Backslashes
// must have been turned into "/" already. Else false, with the reason in `why` when given.
bool isSafeEntryName(const std::string& name, const Limits& limits = kDefaultLimits, std::string* why = nullptr);

// True when the two entry names are equal part by part, as paths compare them: every run of "/"
// counts as one.
bool sameEntryName(std::string_view a, std::string_view b);

// `name` as one line of a log can show it: control characters, backslashes and bytes that are
// not UTF-8 written as "\xNN", the rest as it stands.
std::string printableName(const std::string& name);

// The place of entry `name` below `destination`: refused (nothing) when the name is not safe,
// when the joined path is not lexically below the destination, or when some part of it that
// exists already below the destination is a symbolic link or, before the last part, not a
// folder (walked with O_NOFOLLOW), so that nothing reaches outside through a planted link.
std::optional<std::filesystem::path> safeEntryTarget(const std::filesystem::path& destination, const std::string& name,
                                                     std::string* why = nullptr);

// One path component made from a title or name: the characters file names refuse, separators
// and control characters become blanks, invalid UTF-8 bytes "_", a leading "." becomes "_",
// blanks at either end are trimmed, an empty result or "." or ".." becomes "Untitled", and the
// whole is cut to 200 bytes at a character boundary.
std::string safeComponent(const std::string& text);

}  // namespace GS_FileArchive
