#pragma once
// The window system's pasteboard and incoming drags, as the editor's view meets them.
//
// The general pasteboard is one text per process: what was copied last. A window-system
// presenter hands a drag over the view as a Drag: the files it carries and where the pointer
// is, in view coordinates.
//
// THREADS: the general pasteboard from any thread (guarded); a Drag on the editor's thread.

#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace gs::plat::appkit {

class Pasteboard {
public:
    // The process's general pasteboard. [any thread]
    static Pasteboard& general();

    // Replaces the content with `text`.
    void setText(std::string_view text);
    // The text on the pasteboard; none when nothing was copied.
    std::optional<std::string> text() const;
    void clear();

private:
    mutable std::mutex mutex;
    std::optional<std::string> content;
};

// A drag entering or moving over the view.
struct Drag {
    std::vector<std::filesystem::path> files;
    float x = 0;
    float y = 0;
    std::uint32_t modifiers = 0;  // the editor's modifier word: 1 Shift, 2 Control, 4 Option, 8 Command
};

}  // namespace gs::plat::appkit
