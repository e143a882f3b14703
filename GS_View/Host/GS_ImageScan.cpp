/*
 * Walks an image folder tree depth first, in listing order, and turns each PNG file into a graphic
 * of the view manager. listFolder gathers and sorts one folder's entries, and scanImageResources
 * recurses into every folder it finds. The same GS_ImageScanState is passed by reference through
 * the whole walk and is never restored, so the category and the collecting set chosen on entering
 * a folder stay in force for files listed after that folder's recursion returns. setImagePath
 * starts a walk at depth 1 with a fresh state.
 */
#include "GS_View/Host/GS_ImageScan.h"

#include "GS_View/GS_CG_Graphic.h"
#include "GS_View/Host/GS_Cocoa_ViewMan.h"
#include "GS_View/GS_Graphic.h"
#include "GlimmersetFrame/GS_AudioManager.h"
#include "GlimmersetFrame/GS_STD.h"
#include "platform/cf/FileURL.h"
#include "platform/text/ListingOrder.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace {

namespace fs = std::filesystem;

// A "file://" URL whose path, once its escapes are removed, is exactly `path`: every byte
// outside the unreserved characters and '/' is escaped (a '%' in a file name included).
gs::plat::FileURL fileURLOf(const fs::path& path)
{
    // Hex digits, indexed by the high and the low half of a byte.
    static const char kHex[] = "0123456789ABCDEF";
    std::string text = "file://";
    for (const char ch : path.string()) {
        const auto byte = static_cast<unsigned char>(ch);
        const bool plain = (byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') ||
                           (byte >= '0' && byte <= '9') || std::strchr("/-._~", ch) != nullptr;
        // The zero-byte test is needed because strchr matches the string's terminator when ch is
        // 0, so a zero byte would otherwise count as plain.
        if (plain && byte != 0) {
            text += ch;
        } else {
            // For example, a space (0x20) becomes "%20" and '%' (0x25) becomes "%25".
            text += '%';
            text += kHex[byte >> 4];
            text += kHex[byte & 0xF];
        }
    }
    return gs::plat::FileURL(std::move(text));
}

// By the name's last four characters, so that a file named just ".png" counts too.
bool isPNGName(const fs::path& path)
{
    const std::string name = path.filename().string();
    if (name.size() < 4) return false;
    // For "a.png" (size 5) this is substr(1), which gives ".png". Mixed case such as ".Png" does
    // not match.
    const std::string_view extension = std::string_view(name).substr(name.size() - 4);
    return extension == ".png" || extension == ".PNG";
}

struct Entry {
    fs::path path;
    bool folder;
};

// The entries worth looking at, in listing order: folders that are not links, and regular
// files (links to regular files included). False when the folder cannot be listed.
bool listFolder(const fs::path& folder, std::vector<Entry>& entries)
{
    std::error_code error;
    // This is the non-throwing overload, so a folder that cannot be read is logged and skipped
    // instead of ending the whole scan.
    fs::directory_iterator it(folder, error);
    if (error) {
        GS_STD::printf("image scan: cannot list %s: %s", folder.c_str(), error.message().c_str());
        return false;
    }
    for (const fs::directory_iterator end; it != end; it.increment(error)) {
        if (error) {
            GS_STD::printf("image scan: listing %s ended early: %s", folder.c_str(), error.message().c_str());
            break;
        }
        std::error_code statusError;
        // symlink_status describes the entry itself, not its target, so a link to a folder falls
        // into the link branch and is never recursed into.
        const fs::file_status own = it->symlink_status(statusError);
        if (statusError) continue;
        if (fs::is_directory(own)) {
            entries.push_back({it->path(), true});
        } else if (fs::is_symlink(own)) {
            // fs::status follows the link, so a broken link or a link to a folder is left out.
            if (fs::is_regular_file(fs::status(it->path(), statusError)) && !statusError)
                entries.push_back({it->path(), false});
        } else if (fs::is_regular_file(own)) {
            entries.push_back({it->path(), false});
        }
    }
    std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
        return gs::plat::compareForListing(a.path.filename().string(), b.path.filename().string()) < 0;
    });
    return true;
}

}  // namespace

void scanImageResources(const fs::path& folder, std::int32_t depth, GS_Cocoa_ViewMan* viewMan,
                        GS_ImageScanState& state)
{
    if (viewMan == nullptr) return;
    // The image folder is depth 1, so with a limit of 8, a folder at depth 9 is reported and
    // skipped.
    if (depth > kMaxImageFolderDepth) {
        GS_STD::printf("image scan: %s lies deeper than %d folders, not scanned", folder.c_str(),
                       kMaxImageFolderDepth);
        return;
    }
    std::vector<Entry> entries;
    if (!listFolder(folder, entries)) return;

    const char* productSub = viewMan->getProcessDescription().sub;
    for (const Entry& entry : entries) {
        const std::string name = entry.path.filename().string();
        if (entry.folder) {
            const std::string parent = folder.filename().string();
            // Each folder directly inside "Animations" or "Stickers" becomes a new multi-frame
            // set. The set is registered before its frames are scanned, and its path index comes
            // from the parent's category.
            if (parent == "Animations" || parent == "Stickers") {
                auto* set = new GS_MultiFrameGraphic(viewMan, state.graphicId);
                viewMan->addGraphic(set);
                set->setName(name.c_str());
                set->setPathIndex(viewMan->indexOfGraphicCategory(parent.c_str()));
                state.collecting = set;
            } else {
                state.collecting = nullptr;
                state.category = viewMan->indexOfGraphicCategory(name.c_str());
            }
            // This only prints a message; the folder is still scanned on the next line.
            if (depth == 2 && name != productSub) GS_STD::printf("omitting dir %s", entry.path.c_str());
            scanImageResources(entry.path, depth + 1, viewMan, state);
            continue;
        }
        if (!isPNGName(entry.path)) continue;
        GS_CG_Graphic* graphic = viewMan->createGraphicFromURL(fileURLOf(entry.path), state.graphicId);
        if (graphic == nullptr) continue;
        // Frames are taken only at depth 3, as in Images/Animations/<name>/x.png. Any other PNG
        // stands alone and clears the set, so later files are not added to it.
        if (depth == 3 && state.collecting != nullptr) {
            state.collecting->addChild(graphic);
        } else {
            viewMan->addGraphic(graphic);
            state.collecting = nullptr;
        }
        // Every graphic, whether a frame or not, gets the category chosen when the last non-set
        // folder was entered.
        graphic->setPathIndex(state.category);
    }
}

void GS_Cocoa_ViewMan::setImagePath(const fs::path& path, std::int32_t graphicId)
{
    GS_ImageScanState state;
    state.graphicId = graphicId;
    // An empty path scans nothing, and no graphic is made.
    if (!path.empty()) scanImageResources(path, 1, this, state);
}
