#pragma once
// The image folder scan: every PNG file under an editor's "Images" folder becomes a graphic of
// its view manager, loaded only when first drawn (the scan reads names, never pixels).
//
// Layout: Images/Animations/<name>/<frames>.png gives one multi-frame graphic <name> of the
// category "Animations" whose frames are the PNG files; Images/Stickers/<set>/... likewise with
// "Stickers"; any other PNG becomes a graphic of its own, of the category named after the
// folder that was entered last. Only ".png" and ".PNG" files count.
//
// Entries are taken in the listing order (gs::plat::compareForListing), so graphics are made in
// the same order on every machine. The folder tree is outside input: links to folders are not
// followed (a link loop would never end) and nothing deeper than kMaxImageFolderDepth folders
// below the image folder is scanned; a folder that cannot be listed ends the scan of that
// folder only.
//
// THREADS: the editor's thread (the host's main thread) only.

#include <cstdint>
#include <filesystem>

class GS_Cocoa_ViewMan;
class GS_MultiFrameGraphic;

// The image folder itself is depth 1.
inline constexpr std::int32_t kMaxImageFolderDepth = 8;

// What a scan carries from folder to folder.
struct GS_ImageScanState {
    std::int32_t category = 0;                  // given to every graphic found
    GS_MultiFrameGraphic* collecting = nullptr;  // the animation or sticker set taking frames
    std::int32_t graphicId = 0;                  // given to every graphic made
};

// Scans `folder` at `depth` into `viewMan`'s graphics (see above).
void scanImageResources(const std::filesystem::path& folder, std::int32_t depth, GS_Cocoa_ViewMan* viewMan,
                        GS_ImageScanState& state);
