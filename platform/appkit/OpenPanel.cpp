/*
 * Runs the open panel and filters its answer. Two file-scope objects hold the responder and the
 * window presenter. RunModal asks the responder when one is set, else the window presenter, and
 * cancels when neither answers. An ok answer is filtered through isChoosable, which checks the
 * file system.
 */
#include "platform/appkit/OpenPanel.h"

#include <algorithm>
#include <system_error>
#include <utility>

namespace gs::plat::appkit {

namespace {

PanelResponder currentResponder;  // empty: the default, which cancels
WindowPanelPresenter currentWindowPresenter;

bool hasAllowedType(const OpenPanel& panel, const std::filesystem::path& path)
{
    if (panel.allowedFileTypes.empty()) return true;
    // The extension includes its dot, which the erase below removes. "archive.tar.gz" yields "gz",
    // and the comparison is case-sensitive.
    std::string extension = path.extension().string();
    if (extension.empty()) return false;
    extension.erase(0, 1);
    return std::find(panel.allowedFileTypes.begin(), panel.allowedFileTypes.end(), extension) !=
           panel.allowedFileTypes.end();
}

}  // namespace

bool isChoosable(const OpenPanel& panel, const std::filesystem::path& path)
{
    // A path that cannot be examined counts as neither folder nor file, so it is rejected rather
    // than throwing.
    std::error_code error;
    if (std::filesystem::is_directory(path, error)) return panel.canChooseDirectories;
    return panel.canChooseFiles && std::filesystem::is_regular_file(path, error) && hasAllowedType(panel, path);
}

PanelResponder setPanelResponder(PanelResponder responder)
{
    PanelResponder previous = std::move(currentResponder);
    currentResponder = std::move(responder);
    return previous;
}

WindowPanelPresenter setWindowPanelPresenter(WindowPanelPresenter presenter)
{
    WindowPanelPresenter previous = std::move(currentWindowPresenter);
    currentWindowPresenter = std::move(presenter);
    return previous;
}

PanelAnswer runModal(const OpenPanel& panel)
{
    // Copies: a responder may install another one while it answers.
    const PanelResponder responder = currentResponder;
    const WindowPanelPresenter show = currentWindowPresenter;
    PanelAnswer offered;
    // A set responder means the window presenter is never asked.
    if (responder) offered = responder(panel);
    else if (!show || !show(panel, offered)) return {};
    if (offered.response != PanelResponse::ok) return {};
    PanelAnswer answer;
    for (std::filesystem::path& path : offered.paths) {
        if (!isChoosable(panel, path)) continue;
        answer.paths.push_back(std::move(path));
        // With single selection, the first path that passes is kept; rejected paths before it are
        // skipped.
        if (!panel.allowsMultipleSelection) break;
    }
    // If every offered path is rejected, the result is cancel.
    if (!answer.paths.empty()) answer.response = PanelResponse::ok;
    return answer;
}

}  // namespace gs::plat::appkit
