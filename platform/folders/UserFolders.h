#pragma once
// The user's and the machine's folders on Linux, as the freedesktop.org conventions place
// them. Looking a folder up never creates or touches it. [any thread]

#include <optional>
#include <string>
#include <vector>

namespace gs::plat {

// $HOME, falling back to the password entry; nothing when neither names a folder.
std::optional<std::string> homeFolder();

// XDG_DESKTOP_DIR from "$XDG_CONFIG_HOME/user-dirs.dirs" (default ~/.config), else ~/Desktop.
std::optional<std::string> desktopFolder();

// XDG_DOWNLOAD_DIR the same way, else ~/Downloads.
std::optional<std::string> downloadsFolder();

// The domains of the standard-folder search, numbered as the macOS search masks.
enum class SearchDomain : int { User = 1, Local = 2, Network = 4 };

// The standard folders the framework asks for, numbered as the macOS search-path constants.
enum class StandardFolder : int { Library = 5, Documentation = 8, Desktop = 12, ApplicationSupport = 14, Downloads = 15 };

// One standard folder of a domain, from the environment alone (the disk is never looked at):
//   User:    Library and Application Support are $XDG_DATA_HOME (default ~/.local/share),
//            Documentation is its "doc" folder, Desktop and Downloads as above;
//   Local:   Library and Application Support are the first absolute entry of $XDG_DATA_DIRS
//            (default /usr/local/share), Documentation its "doc" folder; no Desktop or Downloads;
//   Network: nothing.
// Nothing either when the home folder is needed and unknown. Trailing slashes are dropped.
// [any thread]
std::optional<std::string> searchPathFolder(SearchDomain domain, StandardFolder folder);

// Where read-only data of the user's and the machine's installs is looked for, in order:
// $XDG_DATA_HOME (default ~/.local/share, left out when the home is unknown), then every
// absolute entry of $XDG_DATA_DIRS (default /usr/local/share:/usr/share). Relative entries
// are ignored and a folder comes once. From the environment alone. [any thread]
std::vector<std::string> dataSearchFolders();

// The "Contents/Resources" folder of the bundle whose library holds `addressInside`
// ("<bundle>/Contents/<architecture>/<library>"), whether it exists or not; nothing when that
// library lies in no bundle. [any thread]
std::optional<std::string> bundleResourcesFolder(const void* addressInside);

}  // namespace gs::plat
