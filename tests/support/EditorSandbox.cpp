/*
 * Sets up the editor's folders in the sandbox: the local-domain product and maker folders are
 * looked up (made when missing), "Scripts", "Images", "Fonts" and "Themes" are made and emptied,
 * and the font is copied in and made the text fallback face. ready_ is set only after every step
 * succeeded. The destructor clears the fallback face and empties the same folders again.
 */
#include "tests/support/EditorSandbox.h"

#include "GlimmersetFrame/GS_SpecialFolders.h"
#include "platform/graphics/ImageIO.h"
#include "platform/graphics/Text.h"
#include "tests/support/GS_TestSupport.h"

#include <string>
#include <system_error>

namespace gs::test {
namespace {

// An empty path when the folder can be neither found nor made; the constructor then stops before
// touching any folder.
std::filesystem::path localFolder(SDirectoryType type)
{
    const SFolderNames names{"nolt", "Quorivane", ""};
    const auto found = SFindPluginDirectory(type, kLocalDomain, &names, SDirectoryMode::CreateMissing);
    return found ? std::filesystem::path(found->string()) : std::filesystem::path();
}

// Removes each entry but keeps the folder; errors are ignored, so an entry that cannot be removed
// stays.
void empty(const std::filesystem::path& folder)
{
    std::error_code ignored;
    for (const auto& entry : std::filesystem::directory_iterator(folder, ignored)) std::filesystem::remove_all(entry.path(), ignored);
}

}  // namespace

EditorSandbox::EditorSandbox()
{
    product_ = localFolder(SDirectoryType::ProductSupport);
    themes_ = localFolder(SDirectoryType::MakerSupport);
    // Made before the early return, so scratch() holds a folder even when the sandbox is not
    // ready.
    scratch_ = makeTempDir("editor");
    if (product_.empty() || themes_.empty()) return;
    themes_ /= "Themes";
    std::error_code error;
    for (const auto& folder : {scriptsFolder(), imagesFolder(), fontsFolder(), themes_}) {
        std::filesystem::create_directories(folder, error);
        // Stops at the first folder that cannot be made, leaving ready_ false and the folders
        // after it as they were.
        if (error) return;
        empty(folder);
    }
    // A font left by an earlier run is overwritten; the fallback face is set only after the copy
    // succeeded.
    std::filesystem::copy_file(kFontFile, fontFile(), std::filesystem::copy_options::overwrite_existing, error);
    if (error) return;
    plat::text::setFallbackFaceFile(fontFile().string());
    ready_ = true;
}

EditorSandbox::~EditorSandbox()
{
    plat::text::setFallbackFaceFile("");
    if (product_.empty()) return;
    for (const auto& folder : {scriptsFolder(), imagesFolder(), fontsFolder(), themes_}) empty(folder);
}

std::filesystem::path EditorSandbox::writeScript(std::string_view fileName, std::string_view text) const
{
    const std::filesystem::path path = scriptsFolder() / std::string(fileName);
    writeFile(path, text);
    return path;
}

std::filesystem::path EditorSandbox::writeImage(std::string_view fileName, int width, int height,
                                                const std::vector<std::uint8_t>& rgba) const
{
    const std::filesystem::path path = imagesFolder() / std::string(fileName);
    // A 2 × 3 image needs at least 24 bytes; a shorter buffer or a side of zero answers an empty
    // path before anything is written.
    if (width <= 0 || height <= 0 || rgba.size() < static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4)
        return {};
    std::error_code error;
    // Makes any subfolder named in fileName below "Images".
    std::filesystem::create_directories(path.parent_path(), error);
    if (error || !plat::imageio::encodePNG(path.string(), width, height, rgba.data(), false)) return {};
    return path;
}

}  // namespace gs::test
