#pragma once
// The product's editor folders inside the test sandbox, as the editor finds them: the
// product folder of the local domain with its "Scripts", "Images" and "Fonts" folders, and
// the maker's "Themes" folder. DejaVu Sans (fonts-dejavu-core) is copied into "Fonts" and
// becomes the text fallback face while the sandbox lives; scripts and PNG images are written
// by the test. The folders are emptied again when the sandbox goes, so every test starts
// with none of another test's files. Scratch files (pixel dumps) go to scratch().
//
// THREADS: the test's thread; one EditorSandbox at a time per process.

#include <cstdint>
#include <filesystem>
#include <string_view>
#include <vector>

namespace gs::test {

class EditorSandbox {
public:
    static constexpr const char* kFontFile = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

    EditorSandbox();
    ~EditorSandbox();
    EditorSandbox(const EditorSandbox&) = delete;
    EditorSandbox& operator=(const EditorSandbox&) = delete;

    // False when a folder could not be made or the font could not be copied.
    bool ready() const { return ready_; }

    const std::filesystem::path& productFolder() const { return product_; }
    std::filesystem::path scriptsFolder() const { return product_ / "Scripts"; }
    std::filesystem::path imagesFolder() const { return product_ / "Images"; }
    std::filesystem::path fontsFolder() const { return product_ / "Fonts"; }
    const std::filesystem::path& themesFolder() const { return themes_; }
    // A fresh folder of this sandbox for files that are not the product's.
    const std::filesystem::path& scratch() const { return scratch_; }
    // The copied font, which is also the text fallback face.
    std::filesystem::path fontFile() const { return fontsFolder() / "DejaVuSans.ttf"; }

    // Writes a GUI Script into "Scripts" and answers its path.
    std::filesystem::path writeScript(std::string_view fileName, std::string_view text) const;
    // Writes a `width` × `height` PNG of straight RGBA pixels into "Images" (or a folder below
    // it, when `fileName` has one) and answers its path; empty when it could not be written.
    std::filesystem::path writeImage(std::string_view fileName, int width, int height,
                                     const std::vector<std::uint8_t>& rgba) const;

private:
    std::filesystem::path product_;
    std::filesystem::path themes_;
    std::filesystem::path scratch_;
    bool ready_ = false;
};

}  // namespace gs::test
