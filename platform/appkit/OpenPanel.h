#pragma once
// The open panel: the modal file dialog in which the user picks files or folders to open.
// Running a panel hands it to the current PanelResponder, which answers at once with the paths
// chosen (or none: cancelled); tests install a responder that answers as the user would.
// Without a responder, the window system shows the panel where it has a screen (an editor
// shown in a host's X11 window: X11Dialogs.h); with neither, the panel cancels.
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

// The window system's way to show a panel on a screen: true, with what the user chose, when it
// showed the panel; false when it has no screen for it.
using WindowPanelPresenter = std::function<bool(const OpenPanel& panel, PanelAnswer& answer)>;
// Installs `presenter` (empty: none) and returns the one it replaces. [main thread]
WindowPanelPresenter setWindowPanelPresenter(WindowPanelPresenter presenter);

// Whether `path` may be chosen in `panel`: an existing file of an allowed type where files may
// be chosen, or a folder where folders may be.
bool isChoosable(const OpenPanel& panel, const std::filesystem::path& path);

// Shows `panel` and answers the user's choice: ok with at least one path that passed the
// panel's checks, else cancel with no paths. [main thread]
PanelAnswer runModal(const OpenPanel& panel);

}  // namespace gs::plat::appkit
