#pragma once
// Application-modal alerts: a message, an informative text, a style and buttons in the order
// they were added. Running an alert hands it to the current AlertResponder, which answers at
// once with the modal response the user gave: a button's response (kAlertFirstButtonReturn +
// its index), or kModalResponseAbort when the alert was closed without a button. Without a
// responder, the window system shows it where it has a screen (an editor shown in a host's X11
// window: X11Dialogs.h) and answers what the user did there; with neither, it is closed at once.
//
// As on the desktop, the first button is the default one and takes Return, and a button
// titled "Cancel" takes Escape; a responder answers keys through Alert::responseForKey.
//
// THREADS: main thread only; running an alert blocks until the responder answers.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace gs::plat::appkit {

using ModalResponse = std::int64_t;
inline constexpr ModalResponse kAlertFirstButtonReturn = 1000;
inline constexpr ModalResponse kAlertSecondButtonReturn = 1001;
inline constexpr ModalResponse kAlertThirdButtonReturn = 1002;
// The alert went away without a button (closed, or no one could answer it).
inline constexpr ModalResponse kModalResponseAbort = -1001;

// The look of an alert; the numbers are the window system's own.
enum class AlertStyle : std::int32_t { warning = 0, informational = 1, critical = 2 };

// The key equivalents an alert's buttons take.
inline constexpr std::string_view kReturnKey = "\r";
inline constexpr std::string_view kEscapeKey = "\x1b";

struct AlertButton {
    std::string title;
    std::string keyEquivalent;  // empty: none
};

class Alert {
public:
    const std::string& messageText() const { return message_; }
    void setMessageText(std::string text) { message_ = std::move(text); }
    const std::string& informativeText() const { return informative_; }
    void setInformativeText(std::string text) { informative_ = std::move(text); }
    AlertStyle alertStyle() const { return style_; }
    void setAlertStyle(AlertStyle style) { style_ = style; }

    // Adds a button after the others: the first takes Return, one titled "Cancel" Escape.
    void addButtonWithTitle(std::string title);
    const std::vector<AlertButton>& buttons() const { return buttons_; }

    // The response of the button at `index`; none outside the buttons.
    std::optional<ModalResponse> responseForButton(std::size_t index) const;
    // The response of the first button that takes `key`; none when no button takes it (the
    // alert then stays open on the desktop).
    std::optional<ModalResponse> responseForKey(std::string_view key) const;

    // Shows the alert modally: the responder's answer; without one, the window system's;
    // kModalResponseAbort when neither answers. [main thread]
    ModalResponse runModal();

private:
    std::string message_;
    std::string informative_;
    AlertStyle style_ = AlertStyle::warning;
    std::vector<AlertButton> buttons_;
};

// Answers an alert being run with the user's modal response.
using AlertResponder = std::function<ModalResponse(const Alert& alert)>;

// Installs `responder` (an empty one restores the default, which closes every alert without a
// button) and returns the one it replaces. [main thread]
AlertResponder setAlertResponder(AlertResponder responder);

// The window system's way to show an alert on a screen: true, with the user's response, when
// it showed the alert; false when it has no screen for it.
using WindowAlertPresenter = std::function<bool(const Alert& alert, ModalResponse& response)>;
// Installs `presenter` (empty: none) and returns the one it replaces. [main thread]
WindowAlertPresenter setWindowAlertPresenter(WindowAlertPresenter presenter);

}  // namespace gs::plat::appkit
