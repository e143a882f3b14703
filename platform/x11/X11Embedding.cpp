#include "platform/x11/X11Embedding.h"

#include "platform/appkit/Pasteboard.h"
#include "platform/appkit/TextField.h"
#include "platform/x11/X11Dialogs.h"
#include "platform/x11/X11DragAndDrop.h"
#include "platform/x11/X11Menu.h"

#include <xcb/xcb.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <utility>

namespace gs::plat::appkit {

namespace {

// Whether the window's first responder is a text input that is editing.
bool textInputOpen(const Window& window)
{
    View* responder = window.firstResponder();
    if (const auto* field = dynamic_cast<const TextField*>(responder)) return field->isEditing();
    if (const auto* view = dynamic_cast<const TextView*>(responder)) return view->isEditing();
    return false;
}

PixelRect wholeOf(const Window& window) { return {0, 0, window.surfaceWidth(), window.surfaceHeight()}; }

// Device rectangles the window records hold whole pixels already; rounding only makes them ints.
PixelRect pixelRectOf(const Rect& r)
{
    return {static_cast<std::int32_t>(std::lround(r.x)), static_cast<std::int32_t>(std::lround(r.y)),
            static_cast<std::int32_t>(std::lround(r.width)), static_cast<std::int32_t>(std::lround(r.height))};
}

}  // namespace

std::unique_ptr<X11Embedding> X11Embedding::open(const char* displayName, std::uint32_t parentWindow, Window& window,
                                                 X11Presenter::Options options)
{
    auto presenter = X11Presenter::open(displayName, parentWindow, window.surfaceWidth(), window.surfaceHeight(), options);
    if (presenter == nullptr) return nullptr;
    std::unique_ptr<X11Embedding> embedding(new X11Embedding(std::move(presenter), window));
    // What the window holds now was drawn before anyone could show it.
    window.takeDrawnDeviceRects();
    if (!embedding->showDrawn({wholeOf(window)})) return nullptr;
    attachX11Menus(window, *embedding->presenter_);
    attachX11Dialogs(window, *embedding->presenter_);
    embedding->followTextInput();
    embedding->followColourProfile();
    return embedding;
}

X11Embedding::X11Embedding(std::unique_ptr<X11Presenter> presenter, Window& window)
    : presenter_(std::move(presenter)), window_(window), translator_(presenter_->keyboardMapping()),
      clipboard_(*presenter_), colourProfile_(*presenter_)
{
    drags_ = std::make_unique<X11DragAndDrop>(*presenter_, window_);
}

X11Embedding::~X11Embedding() { close(); }

void X11Embedding::close()
{
    detachX11Menus(window_);
    detachX11Dialogs(window_);
    if (presenter_ != nullptr) {
        if (drags_ != nullptr) drags_->close();
        presenter_->releaseInput();
        presenter_->close();
    }
    keyboardHeld_ = false;
    open_ = false;
}

bool X11Embedding::isOutside(std::span<const std::uint8_t> raw) const
{
    const std::uint8_t type = raw.size() >= 32 ? raw[0] & 0x7F : 0;
    if (type != XCB_BUTTON_PRESS && type != XCB_BUTTON_RELEASE && type != XCB_MOTION_NOTIFY) return false;
    // Presses, releases and motion share one layout.
    xcb_button_press_event_t wire;
    std::memcpy(&wire, raw.data(), sizeof wire);
    return wire.event != presenter_->window() || wire.event_x < 0 || wire.event_y < 0 ||
           wire.event_x >= presenter_->width() || wire.event_y >= presenter_->height();
}

void X11Embedding::followTextInput()
{
    if (!open_) return;
    const bool wanted = textInputOpen(window_);
    if (wanted == keyboardHeld_) return;
    if (!wanted) {
        presenter_->releaseInput();
        keyboardHeld_ = false;
        return;
    }
    // Another client may hold the keyboard for a moment (the host's own grab): the next pump
    // tries again, and says so once.
    if (presenter_->grabInput(presenter_->window(), true, true)) {
        keyboardHeld_ = true;
        grabRefusalLogged_ = false;
        return;
    }
    if (!grabRefusalLogged_)
        std::fprintf(stderr, "X11 embedding: the keyboard could not be held for a text input; typing may go to the host\n");
    grabRefusalLogged_ = true;
}

void X11Embedding::end()
{
    if (!open_) return;
    std::fprintf(stderr, "X11 embedding: the editor's X11 window has gone; it is no longer shown\n");
    close();
}

bool X11Embedding::pump()
{
    if (!open_) return false;
    std::vector<PixelRect> exposed;
    bool resized = false;
    bool pressedOutside = false;
    const bool alive = presenter_->pumpEvents([&](std::span<const std::uint8_t> raw) {
        // While a text input holds the pointer, what happens outside the editor reaches us too:
        // a press there ends the input, and none of it is the editor's.
        if (keyboardHeld_ && isOutside(raw)) {
            pressedOutside = pressedOutside || (raw[0] & 0x7F) == XCB_BUTTON_PRESS;
            return;
        }
        // Before the clipboard, which answers every request for a selection.
        if (drags_->handle(raw)) return;
        if (clipboard_.handle(raw)) return;
        if (colourProfile_.handle(raw)) return;
        const X11Translated translated = deliverWithClipboard(raw);
        drags_->followSession(raw);
        if (translated.kind == X11Translated::Kind::exposed) exposed.push_back(translated.area);
        // The host (or we) sized the child window: the presenter's frames and the window follow
        // when the size is new.
        if (translated.kind == X11Translated::Kind::resized &&
            (translated.area.width != presenter_->width() || translated.area.height != presenter_->height()) &&
            presenter_->resize(translated.area.width, translated.area.height)) {
            const double scale = window_.backingScaleFactor();
            window_.setContentSize({translated.area.width / scale, translated.area.height / scale});
            resized = true;
        }
    });
    if (!alive) {
        end();
        return false;
    }
    drags_->afterPump();
    if (pressedOutside && textInputOpen(window_)) window_.makeFirstResponder(nullptr);
    if (colourProfile_.changePending()) followColourProfile();
    followTextInput();
    window_.displayIfNeeded();
    if (resized) exposed.push_back(wholeOf(window_));
    return showDrawn(std::move(exposed));
}

X11Translated X11Embedding::deliverWithClipboard(std::span<const std::uint8_t> raw)
{
    TextEditAction action{};
    const bool keyPress = raw.size() >= 32 && (raw[0] & 0x7F) == XCB_KEY_PRESS;
    if (!keyPress || !textInputOpen(window_) ||
        !EditableText::editActionForKey(
            translator_.translate(raw, window_.backingScaleFactor(), window_.contentRect().height).event, action) ||
        action == TextEditAction::selectAll) {
        return translator_.deliver(raw, window_);
    }
    xcb_key_press_event_t key;
    std::memcpy(&key, raw.data(), sizeof key);
    Pasteboard& pasteboard = Pasteboard::general();
    if (action == TextEditAction::paste) {
        // What another client copied is newer than anything the editor holds; what we own, or
        // nothing owned, leaves the pasteboard as it is. A refused text pastes nothing.
        X11Clipboard::Read read = clipboard_.read(key.time);
        if (read.status == X11Clipboard::Read::Status::text) pasteboard.setText(read.text);
        else if (read.status == X11Clipboard::Read::Status::refused) pasteboard.clear();
        return translator_.deliver(raw, window_);
    }
    // A copy or cut that put text on the pasteboard offers it to the display's other clients.
    const std::int64_t before = pasteboard.changeCount();
    const X11Translated translated = translator_.deliver(raw, window_);
    if (pasteboard.changeCount() != before) {
        if (const std::optional<std::string> text = pasteboard.text()) clipboard_.own(*text, key.time);
    }
    return translated;
}

void X11Embedding::followColourProfile()
{
    if (!colourProfile_.update() || window_.screen() == nullptr) return;
    // A profile that goes takes the pictures back to device RGB: a named space, so that the
    // editor reloads them.
    window_.screen()->setColourSpace(colourProfile_.space() != nullptr ? colourProfile_.space()
                                                                      : graphics::ColourSpace::deviceRGB());
}

bool X11Embedding::showDrawn(std::vector<PixelRect> extra)
{
    for (const Rect& drawn : window_.takeDrawnDeviceRects()) extra.push_back(pixelRectOf(drawn));
    if (!presenter_->show(window_.surface(), window_.surfaceWidth(), window_.surfaceHeight(), extra)) {
        end();
        return false;
    }
    return true;
}

bool X11Embedding::resize(std::int32_t width, std::int32_t height)
{
    if (!open_) {
        std::fprintf(stderr, "X11 embedding: cannot resize: the editor is not shown\n");
        return false;
    }
    if (!presenter_->resize(width, height)) return false;
    const double scale = window_.backingScaleFactor();
    window_.setContentSize({width / scale, height / scale});
    window_.displayIfNeeded();
    window_.takeDrawnDeviceRects();
    return showDrawn({wholeOf(window_)});
}

}  // namespace gs::plat::appkit
