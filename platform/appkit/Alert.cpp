#include "platform/appkit/Alert.h"

namespace gs::plat::appkit {

namespace {

AlertResponder& responder()
{
    static AlertResponder current;
    return current;
}

WindowAlertPresenter& windowAlertPresenter()
{
    static WindowAlertPresenter current;
    return current;
}

}  // namespace

void Alert::addButtonWithTitle(std::string title)
{
    std::string key;
    if (buttons_.empty()) key = kReturnKey;
    else if (title == "Cancel") key = kEscapeKey;
    buttons_.push_back({std::move(title), std::move(key)});
}

std::optional<ModalResponse> Alert::responseForButton(std::size_t index) const
{
    if (index >= buttons_.size()) return std::nullopt;
    return kAlertFirstButtonReturn + static_cast<ModalResponse>(index);
}

std::optional<ModalResponse> Alert::responseForKey(std::string_view key) const
{
    for (std::size_t i = 0; i < buttons_.size(); ++i)
        if (!key.empty() && buttons_[i].keyEquivalent == key) return responseForButton(i);
    return std::nullopt;
}

ModalResponse Alert::runModal()
{
    // A copy: the responder may install another while it answers.
    const AlertResponder answer = responder();
    if (answer) return answer(*this);
    const WindowAlertPresenter show = windowAlertPresenter();
    ModalResponse response = kModalResponseAbort;
    if (show && show(*this, response)) return response;
    return kModalResponseAbort;
}

AlertResponder setAlertResponder(AlertResponder replacement)
{
    AlertResponder previous = std::move(responder());
    responder() = std::move(replacement);
    return previous;
}

WindowAlertPresenter setWindowAlertPresenter(WindowAlertPresenter replacement)
{
    WindowAlertPresenter previous = std::move(windowAlertPresenter());
    windowAlertPresenter() = std::move(replacement);
    return previous;
}

}  // namespace gs::plat::appkit
