#pragma once
// The open panel: the modal file dialog in which the user picks files or folders to open.
// There is no screen to show it on, so running a panel hands it to the current
// PanelResponder, which answers at once with the paths chosen (or none: cancelled). Tests
// install a responder that answers as the user would; the default one cancels.
//
// What the panel offers is checked again against its settings before the caller sees it: a
// chosen path that is not an existing file of an allowed type (or a folder, where folders may
// be chosen) is dropped, and with one choice allowed only the first path stays.
//
// THREADS: the main thread.

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace gs::plat::appkit {

struct OpenPanel {
    std::string title;
    std::string message;
    std::vector<std::string> allowedFileTypes;  // file name extensions without the dot; empty: any
    std::filesystem::path directory;            // the folder the panel opens in
    bool canChooseFiles = true;
    bool canChooseDirectories = false;
    bool allowsMultipleSelection = false;
};

enum class PanelResponse { cancel, ok };

struct PanelAnswer {
    PanelResponse response = PanelResponse::cancel;
    std::vector<std::filesystem::path> paths;
};

// Answers a panel being shown.
using PanelResponder = std::function<PanelAnswer(const OpenPanel& panel)>;

// Installs `responder` (an empty one restores the default, which cancels) and returns the
// one it replaces. [main thread]
PanelResponder setPanelResponder(PanelResponder responder);

// Shows `panel` and answers the user's choice: ok with at least one path that passed the
// panel's checks, else cancel with no paths. [main thread]
PanelAnswer runModal(const OpenPanel& panel);

}  // namespace gs::plat::appkit
