/*
 * Shows alerts and an open-file panel as popups of an X11 presenter, each run modally in a nested
 * loop until it is answered. PopupSession owns the popup window, the input grab and the
 * redraw-and-pump loop. AlertSession and PanelSession supply key, press, release and draw, and end
 * the loop by calling finish. Layout sizes are in points, times the window's backing scale.
 * Painter flips y so that layout runs top-down over a bottom-up context. attachX11Dialogs routes
 * the window system's alert and panel hooks to the most recently attached window, and hands back
 * the hooks it replaced once the last window detaches.
 */
#include "platform/x11/X11Dialogs.h"

#include "platform/appkit/Window.h"
#include "platform/x11/X11Modal.h"
#include "platform/folders/UserFolders.h"
#include "platform/graphics/Raster.h"
#include "platform/graphics/Text.h"
#include "platform/runloop/RunLoop.h"
#include "platform/text/ListingOrder.h"
#include "platform/text/WordBreak.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>

namespace gs::plat::appkit {

namespace {

namespace fs = std::filesystem;
namespace gfx = gs::plat::graphics;

// Sizes in points; a popup's pixels are these times the window's backing scale.
constexpr double kPadding = 18;
constexpr double kMarkSize = 34;
constexpr double kMarkGap = 14;
constexpr double kAlertWidth = 440;
constexpr double kMessageSize = 14;
constexpr double kBodySize = 11;
constexpr double kButtonTextSize = 12;
constexpr double kButtonHeight = 26;
constexpr double kButtonMinWidth = 84;
constexpr double kButtonGap = 10;
constexpr double kPanelWidth = 480;
constexpr double kPanelRowHeight = 20;
constexpr std::int32_t kPanelRows = 12;
constexpr std::int32_t kWheelRows = 3;
// Two presses on one row this close together (X server milliseconds) are a double click.
constexpr std::uint32_t kDoubleClickMilliseconds = 400;
// The pointer buttons; the wheel's are 4 (up) and 5 (down).
constexpr std::uint8_t kMainButton = 1;
constexpr std::uint8_t kWheelUp = 4;
constexpr std::uint8_t kWheelDown = 5;

constexpr const char* kEllipsis = "\u2026";

// Rounds to the nearest pixel: at scale 2, 18 points give 36; at scale 1.5, 11 points give 16.5,
// which lround makes 17.
std::int32_t pixelsAt(double scale, double points) { return static_cast<std::int32_t>(std::lround(points * scale)); }

std::shared_ptr<const text::Font> systemFont(double scale, double points)
{
    // Kept to at least 1 pixel, so a tiny scale never asks for a zero-sized font.
    return text::Font::system("system", std::max(1.0, points * scale));
}

double widthOf(std::string_view utf8, const std::shared_ptr<const text::Font>& font)
{
    if (font == nullptr) return 0;
    const auto line = text::Line::make(utf8, font, {0, 0, 0, 1});
    // 0 when there is no font or the text cannot be shaped, so such text counts as fitting any
    // width.
    return line ? line->bounds().width : 0;
}

std::int32_t lineHeightOf(const std::shared_ptr<const text::Font>& font, double scale, double points)
{
    // Without a font, the nominal size in pixels stands in for ascent plus descent. 3 points of
    // leading are added: at scale 1, ascent 11 plus descent 3 gives 14, and 14 + 3 = 17.
    const double height = font != nullptr ? font->ascent() + font->descent() : points * scale;
    return static_cast<std::int32_t>(std::ceil(height)) + pixelsAt(scale, 3);
}

// `text` in lines no wider than `width`: broken at its line breaks, and between words where a
// line would grow too wide; a word wider than a line of its own (a path) is broken inside, after
// a '/' where one lies, so that all of it shows.
std::vector<std::string> wrapped(std::string_view text, const std::shared_ptr<const text::Font>& font, double width)
{
    std::vector<std::string> lines;
    if (text.empty()) return lines;
    const auto fits = [&](std::string_view part) { return widthOf(part, font) <= width; };
    std::size_t start = 0;
    // The loop runs up to size(), not below it, so each paragraph gives at least one line,
    // including an empty one after a trailing '\n'. After the last paragraph, start becomes size()
    // + 1 and the loop ends.
    while (start <= text.size()) {
        const std::size_t end = std::min(text.find('\n', start), text.size());
        const std::string_view paragraph = text.substr(start, end - start);
        std::string line;
        std::size_t at = 0;
        while (at < paragraph.size()) {
            const std::size_t space = std::min(paragraph.find(' ', at), paragraph.size());
            std::string_view word = paragraph.substr(at, space - at);
            // at steps past the space; runs of spaces give empty words, which are skipped, so they
            // collapse into one.
            at = space + 1;
            if (word.empty()) continue;
            std::string longer = line.empty() ? std::string(word) : line + ' ' + std::string(word);
            if (fits(longer)) {
                line = std::move(longer);
                continue;
            }
            if (!line.empty()) lines.push_back(std::move(line));
            // While the word alone is too wide, the head that wordBreak picks with the same fits
            // test goes onto a line of its own.
            while (!fits(word)) {
                const std::size_t head = gs::plat::wordBreak(word, fits);
                lines.emplace_back(word.substr(0, head));
                word.remove_prefix(head);
            }
            // The rest of a broken word starts the next line, so the words that follow can join
            // it.
            line = std::string(word);
        }
        // Pushed even when empty, so a blank paragraph keeps its blank line.
        lines.push_back(std::move(line));
        start = end + 1;
    }
    return lines;
}

// Keeps the first `count` of `lines`, the last one kept ending in an ellipsis when any went.
void cutTo(std::vector<std::string>& lines, std::size_t count)
{
    if (lines.size() <= count) return;
    lines.resize(count);
    // For example, 5 lines cut to 3 keep the first three, the third ending in "…"; a count of 0
    // leaves no lines and no ellipsis.
    if (!lines.empty()) lines.back() += kEllipsis;
}

// Moves `area` onto `screen` where it sticks out; one larger than the screen keeps its top
// left on it.
void keepOn(const PixelRect& screen, PixelRect& area)
{
    // Screen coordinates start at 0. With a screen 1920 wide, an area 500 wide at x 1600 moves to
    // min(1600, 1420) = 1420. An area 2000 wide gets min = -80, which max raises to 0.
    area.x = std::max(0, std::min(area.x, screen.width - area.width));
    area.y = std::max(0, std::min(area.y, screen.height - area.height));
}

void centreOver(const PixelRect& over, const PixelRect& screen, PixelRect& area)
{
    // Integer division, so an odd difference leaves the extra pixel on the right or bottom; keepOn
    // then pulls the area back onto the screen.
    area.x = over.x + (over.width - area.width) / 2;
    area.y = over.y + (over.height - area.height) / 2;
    keepOn(screen, area);
}

// The editor's window in root pixels; the whole screen when its place cannot be told.
PixelRect editorArea(X11Presenter& presenter)
{
    std::int32_t x = 0;
    std::int32_t y = 0;
    // The window's origin in root pixels; its size comes from the presenter.
    if (!presenter.toScreen(0, 0, x, y)) return presenter.screenArea();
    return {x, y, presenter.width(), presenter.height()};
}

bool inside(const PixelRect& r, std::int32_t x, std::int32_t y)
{
    // Half-open: the right and bottom edges are outside.
    return x >= r.x && y >= r.y && x < r.x + r.width && y < r.y + r.height;
}

// Drawing into a popup's surface with y running down from its top, as its pixels' rows do.
class Painter {
public:
    // height is the surface's pixel height, which every flip measures from.
    Painter(gfx::Context& context, std::int32_t height) : c_(context), height_(height) {}

    void fill(const PixelRect& r, const gfx::Rgba& colour)
    {
        c_.setFillColor(colour.red, colour.green, colour.blue, colour.alpha);
        // Flipped to bottom-up: with height 200, a rectangle at y 10 and 30 high starts at 200 -
        // 10 - 30 = 160.
        c_.fillRect({static_cast<double>(r.x), static_cast<double>(height_ - r.y - r.height), static_cast<double>(r.width),
                     static_cast<double>(r.height)});
    }

    void frame(const PixelRect& r, const gfx::Rgba& colour, std::int32_t border)
    {
        // Four strips of border thickness lie inside r's edges, so the frame does not grow r.
        fill({r.x, r.y, r.width, border}, colour);
        fill({r.x, r.y + r.height - border, r.width, border}, colour);
        fill({r.x, r.y, border, r.height}, colour);
        fill({r.x + r.width - border, r.y, border, r.height}, colour);
    }

    void disc(double centreX, double centreY, double radius, const gfx::Rgba& colour)
    {
        c_.setFillColor(colour.red, colour.green, colour.blue, colour.alpha);
        c_.beginPath();
        // The centre is flipped the same way as rectangles.
        c_.addArc(centreX, height_ - centreY, radius, 0, 2 * M_PI, false);
        c_.closePath();
        c_.fillPath();
    }

    // `utf8` with its top at `top`, from `left`, or centred on `left` with `centred`; nothing
    // for text the font cannot shape.
    void text(std::string_view utf8, const std::shared_ptr<const text::Font>& font, const gfx::Rgba& colour, double left,
              double top, bool centred = false)
    {
        if (font == nullptr) return;
        const auto line = text::Line::make(utf8, font, colour);
        if (!line) return;
        const double x = centred ? left - line->bounds().width / 2 : left;
        // The baseline lies one ascent below top, flipped and rounded to whole pixels so the
        // glyphs do not straddle rows.
        c_.drawTextLine(*line, {std::round(x), std::round(height_ - top - font->ascent())});
    }

    gfx::Context& context() { return c_; }

private:
    gfx::Context& c_;
    std::int32_t height_;
};

const gfx::Rgba kBackground{0.93f, 0.93f, 0.93f, 1};
const gfx::Rgba kBorder{0.6f, 0.6f, 0.6f, 1};
const gfx::Rgba kBodyText{0.2f, 0.2f, 0.2f, 1};
const gfx::Rgba kPressedHighlight{0.12f, 0.28f, 0.62f, 1};
const gfx::Rgba kButtonFace{1, 1, 1, 1};
const gfx::Rgba kPressedFace{0.8f, 0.8f, 0.8f, 1};
const gfx::Rgba kListFace{1, 1, 1, 1};

gfx::Rgba markColourOf(AlertStyle style)
{
    switch (style) {
    case AlertStyle::critical: return {0.85f, 0.2f, 0.2f, 1};
    case AlertStyle::informational: return {0.2f, 0.45f, 0.85f, 1};
    case AlertStyle::warning: break;
    }
    // warning, and any value the switch does not name, get orange.
    return {0.95f, 0.65f, 0.1f, 1};
}

// One row of buttons along a popup's bottom, right to left from `right`; `titles` in the order
// the buttons were added.
std::vector<PixelRect> buttonRow(const std::vector<std::string>& titles, double scale, std::int32_t right, std::int32_t top)
{
    const auto font = systemFont(scale, kButtonTextSize);
    std::vector<PixelRect> buttons;
    std::int32_t x = right;
    for (const std::string& title : titles) {
        // The title's width plus 28 points of margin, but at least 84 points. At scale 1 a title
        // 40 pixels wide gets max(84, 68) = 84.
        const std::int32_t width =
            std::max(pixelsAt(scale, kButtonMinWidth), static_cast<std::int32_t>(std::ceil(widthOf(title, font))) + pixelsAt(scale, 28));
        // The first title is placed rightmost, each later one to its left, with 10 points between
        // them.
        x -= width;
        buttons.push_back({x, top, width, pixelsAt(scale, kButtonHeight)});
        x -= pixelsAt(scale, kButtonGap);
    }
    return buttons;
}

void drawButtons(Painter& p, const std::vector<std::string>& titles, const std::vector<PixelRect>& buttons,
                 std::size_t defaultButton, std::int32_t pressed, double scale)
{
    const auto font = systemFont(scale, kButtonTextSize);
    const std::int32_t border = std::max(1, pixelsAt(scale, 1));
    for (std::size_t i = 0; i < buttons.size(); ++i) {
        const PixelRect& b = buttons[i];
        const bool isPressed = static_cast<std::int32_t>(i) == pressed;
        const bool lit = i == defaultButton;
        // Only the button at defaultButton gets the highlight colours; a pressed button gets the
        // darker face of its kind.
        p.fill(b, lit ? (isPressed ? kPressedHighlight : kX11PopupHighlight) : (isPressed ? kPressedFace : kButtonFace));
        p.frame(b, kBorder, border);
        const double textHeight = font != nullptr ? font->ascent() + font->descent() : 0;
        // The title is centred across the button and set vertically by the font's height.
        p.text(titles[i], font, lit ? kX11PopupHighlightText : kX11PopupText, b.x + b.width / 2.0, b.y + (b.height - textHeight) / 2, true);
    }
}

// The index of the button under root pixel (x, y) of a popup at `area`; -1 off every button.
std::int32_t buttonAt(const std::vector<PixelRect>& buttons, const PixelRect& area, std::int32_t x, std::int32_t y)
{
    for (std::size_t i = 0; i < buttons.size(); ++i)
        if (inside(buttons[i], x - area.x, y - area.y)) return static_cast<std::int32_t>(i);
    return -1;
}

// A popup of the presenter shown modally: it holds the pointer and keyboard while open, runs
// the nested loop, and gives everything back as it goes.
class PopupSession {
public:
    // Members are set in declaration order: scale_, presenter_, who_, then whether the presenter
    // held the keyboard and the session innermost so far. Only then does this session become the
    // innermost one.
    PopupSession(X11Presenter& presenter, const char* who, double scale)
        : scale_(scale), presenter_(presenter), who_(who), keyboardWasHeld_(presenter.holdsKeyboard()),
          outer_(innermost())
    {
        innermost() = this;
    }

    virtual ~PopupSession()
    {
        // The innermost pointer goes back to the outer session before anything else, and the popup
        // window closes.
        innermost() = outer_;
        if (popup_ != 0) presenter_.closePopup(popup_);
        // An alert the run loop's observers raised over another popup gives the input back to
        // that one, which is still waiting for its answer.
        if (outer_ != nullptr && &outer_->presenter_ == &presenter_ && outer_->popup_ != 0 &&
            presenter_.grabInput(outer_->popup_, true))
            return;
        // Reached when there is no outer popup of the same presenter, or when the input could not
        // be handed back to it.
        presenter_.releaseInput();
        // A text input of the editor had the keyboard before the popup took it.
        if (keyboardWasHeld_) presenter_.grabInput(presenter_.window(), true, true);
    }

    PopupSession(const PopupSession&) = delete;
    PopupSession& operator=(const PopupSession&) = delete;

protected:
    // Shows the popup at `area` and runs the loop until finish(); false, with a line on
    // standard error, when it could not be shown or was dismissed before.
    bool runAt(const PixelRect& area)
    {
        area_ = area;
        popup_ = presenter_.openPopup(area);
        if (popup_ == 0) {
            std::fprintf(stderr, "%s: dismissed: its window could not be made\n", who_);
            return false;
        }
        if (!redraw()) return false;
        if (!presenter_.grabInput(popup_, true)) {
            std::fprintf(stderr, "%s: dismissed: the pointer and keyboard could not be held\n", who_);
            return false;
        }
        // The error count before the loop is passed to every pump.
        const std::uint32_t errors = presenter_.errorCount();
        keyboard_ = presenter_.keyboardMapping();
        followHeldModifiers(presenter_, popup_);
        while (!finished_) {
            // take decides which events are the popup's; a false pump ends the session as not
            // shown.
            if (!pumpModalEvents(presenter_, [this](std::span<const std::uint8_t> raw) { return take(raw); }, errors, who_))
                return false;
            if (finished_) break;
            // The run loop's observers run on each turn, as before the main loop waits. They may
            // open another popup inside this one, and that popup's destructor gives the input back
            // here.
            RunLoop::current()->runObservers(kRunLoopBeforeWaiting);
            // Repainting happens only when an exposure or an input marked the popup dirty.
            if (dirty_ && !redraw()) return false;
            waitForDisplay(presenter_);
        }
        // finish after an answer gives true; the popup taken away sets dismissed_ and gives false.
        return !dismissed_;
    }

    // Pixels per point of the editor's window.
    const double scale_;

    void finish() { finished_ = true; }
    void markDirty() { dirty_ = true; }
    const PixelRect& area() const { return area_; }

    // One key pressed, as its keysym.
    virtual void key(std::uint32_t keysym) = 0;
    // A pointer button pressed or released at root pixel (x, y); `time` in the server's
    // milliseconds.
    virtual void press(std::uint8_t button, std::int32_t x, std::int32_t y, std::uint32_t time) = 0;
    virtual void release(std::uint8_t button, std::int32_t x, std::int32_t y) = 0;
    // Paints the whole popup into `painter` (the popup's size).
    virtual void draw(Painter& painter) = 0;

private:
    bool redraw()
    {
        dirty_ = false;
        // 4 bytes per pixel, rows width * 4 bytes apart. When no context can be made, the zeroed
        // surface is still shown.
        std::vector<std::uint8_t> surface(static_cast<std::size_t>(area_.width) * static_cast<std::size_t>(area_.height) * 4);
        if (auto context = gfx::Context::bitmap(surface.data(), area_.width, area_.height, area_.width * 4)) {
            Painter painter(*context, area_.height);
            const std::int32_t border = std::max(1, pixelsAt(scale_, 1));
            // The whole area gets the border colour, then everything but a border-wide frame gets
            // the background.
            painter.fill({0, 0, area_.width, area_.height}, kBorder);
            painter.fill({border, border, area_.width - 2 * border, area_.height - 2 * border}, kBackground);
            draw(painter);
        }
        if (presenter_.showPopup(popup_, surface, area_.width, area_.height)) return true;
        std::fprintf(stderr, "%s: dismissed: it could not be shown\n", who_);
        return false;
    }

    // One event off the wire: true when it was the popup's.
    bool take(std::span<const std::uint8_t> raw)
    {
        // After finish, events are left to the pump as not the popup's.
        if (finished_) return false;
        using Kind = X11PopupEvent::Kind;
        const X11PopupEvent event = decodePopupEvent(raw);
        // Events of other windows, and kinds the popup does not know, are left for the caller.
        if (event.kind == Kind::other || event.window != popup_) return false;
        switch (event.kind) {
        case Kind::exposed: dirty_ = true; return true;
        case Kind::gone:
            // The grab goes with the popup: nothing would end the loop any more.
            std::fprintf(stderr, "%s: dismissed: another client took its window away\n", who_);
            dismissed_ = true;
            finished_ = true;
            return true;
        default: break;
        }
        // The modifier state follows every input event of the popup before the keysym is looked
        // up, so held modifiers count for it.
        followModifiersOf(keyboard_, raw);
        switch (event.kind) {
        case Kind::keyPress: key(keysymOfKeycode(keyboard_, event.detail)); break;
        case Kind::buttonPress: press(event.detail, event.rootX, event.rootY, event.time); break;
        case Kind::buttonRelease: release(event.detail, event.rootX, event.rootY); break;
        default: break;
        }
        return true;
    }

    // The popup open innermost now, over the others: the one that holds the input.
    static PopupSession*& innermost()
    {
        // One pointer shared by all sessions, so nested popups find the one under them.
        static PopupSession* open = nullptr;
        return open;
    }

    X11Presenter& presenter_;
    const char* who_;
    const bool keyboardWasHeld_;
    PopupSession* const outer_;
    X11KeyboardMapping keyboard_;
    std::uint32_t popup_ = 0;
    PixelRect area_;
    bool dirty_ = true;
    bool finished_ = false;
    bool dismissed_ = false;
};

// --- alerts -------------------------------------------------------------------------------------

// What an alert shows: its lines as they fit, its buttons (an "OK" stands in for none, as on
// the desktop) and where everything lies.
struct AlertPlan {
    std::vector<std::string> message;
    std::vector<std::string> informative;
    std::vector<std::string> titles;
    X11AlertLayout layout;
    std::int32_t messageLineHeight = 0;
    std::int32_t bodyLineHeight = 0;
};

std::vector<std::string> buttonTitlesOf(const Alert& alert)
{
    std::vector<std::string> titles;
    for (const AlertButton& button : alert.buttons()) titles.push_back(button.title);
    if (titles.empty()) titles.emplace_back("OK");
    return titles;
}

AlertPlan planAlert(const Alert& alert, double scale, const PixelRect& over, const PixelRect& screen)
{
    AlertPlan plan;
    const auto messageFont = systemFont(scale, kMessageSize);
    const auto bodyFont = systemFont(scale, kBodySize);
    const std::int32_t padding = pixelsAt(scale, kPadding);
    // 440 points, capped at the screen's width but never under 200 points.
    const std::int32_t width = std::max(pixelsAt(scale, 200), std::min(pixelsAt(scale, kAlertWidth), screen.width));
    // The text starts after the mark and its gap: 18 + 34 + 14 = 66 points at scale 1.
    const std::int32_t textLeft = padding + pixelsAt(scale, kMarkSize + kMarkGap);
    const double textWidth = width - textLeft - padding;
    plan.message = wrapped(alert.messageText(), messageFont, textWidth);
    plan.informative = wrapped(alert.informativeText(), bodyFont, textWidth);
    plan.titles = buttonTitlesOf(alert);
    plan.messageLineHeight = lineHeightOf(messageFont, scale, kMessageSize);
    plan.bodyLineHeight = lineHeightOf(bodyFont, scale, kBodySize);
    const std::int32_t gap = pixelsAt(scale, 8);
    // Fixed height: padding above and below, the button row, 18 points above it, and the gap
    // between message and informative text. At scale 1 that is 36 + 26 + 18 + 8 = 88.
    const std::int32_t fixed = 2 * padding + pixelsAt(scale, kButtonHeight) + pixelsAt(scale, 18) + gap;
    // What the screen cannot hold goes from the end of the informative text first, then of the
    // message; a line of the message always stays.
    const std::int32_t room = std::max(0, screen.height - fixed);
    // For example, a screen 600 high leaves 512, which holds 25 message lines of 20 pixels; at
    // least 1 line stays even when room is 0.
    const auto messageRoom = static_cast<std::size_t>(std::max(1, room / std::max(1, plan.messageLineHeight)));
    cutTo(plan.message, messageRoom);
    // left goes negative when the one kept message line is taller than room, and the max below
    // then drops all the informative text.
    const std::int32_t left = room - static_cast<std::int32_t>(plan.message.size()) * plan.messageLineHeight;
    cutTo(plan.informative, static_cast<std::size_t>(std::max(0, left / std::max(1, plan.bodyLineHeight))));
    const std::int32_t textHeight = static_cast<std::int32_t>(plan.message.size()) * plan.messageLineHeight +
                                    static_cast<std::int32_t>(plan.informative.size()) * plan.bodyLineHeight;
    // The text area is at least as tall as the mark, less the gap, so the mark never sticks out.
    const std::int32_t height = fixed + std::max(textHeight, pixelsAt(scale, kMarkSize) - gap);
    X11AlertLayout& layout = plan.layout;
    layout.area = {0, 0, width, height};
    centreOver(over, screen, layout.area);
    // The row's right edge is one padding in from the right, its top one padding and a button
    // height above the bottom.
    layout.buttons = buttonRow(plan.titles, scale, width - padding, height - padding - pixelsAt(scale, kButtonHeight));
    layout.messageLines = plan.message;
    layout.informativeLines = plan.informative;
    return plan;
}

class AlertSession : public PopupSession {
public:
    AlertSession(const Alert& alert, X11Presenter& presenter, const Window& window)
        : PopupSession(presenter, "X11 alert", window.backingScaleFactor()), alert_(alert),
          plan_(planAlert(alert, scale_, editorArea(presenter), presenter.screenArea()))
    {
    }

    ModalResponse run()
    {
        // Abort when the popup could not be shown or was taken away.
        if (!runAt(plan_.layout.area)) return kModalResponseAbort;
        return response_;
    }

private:
    void answer(std::size_t button)
    {
        // Buttons answer in the order they were added: the first gives kAlertFirstButtonReturn,
        // the second one more, and so on.
        response_ = kAlertFirstButtonReturn + static_cast<ModalResponse>(button);
        finish();
    }

    void answerKey(std::string_view key)
    {
        if (alert_.buttons().empty() && key == kReturnKey) return answer(0);
        // Otherwise the alert maps the key to a response; a key that maps to none leaves the alert
        // open.
        if (const auto response = alert_.responseForKey(key)) {
            response_ = *response;
            finish();
        }
    }

    void key(std::uint32_t keysym) override
    {
        if (keysym == kX11KeyReturn || keysym == kX11KeyEnter) answerKey(kReturnKey);
        else if (keysym == kX11KeyEscape) answerKey(kEscapeKey);
    }

    void press(std::uint8_t button, std::int32_t x, std::int32_t y, std::uint32_t) override
    {
        if (button != kMainButton) return;
        // The button under the pointer, -1 off every button, is shown pressed on the next redraw.
        pressed_ = buttonAt(plan_.layout.buttons, area(), x, y);
        markDirty();
    }

    void release(std::uint8_t button, std::int32_t x, std::int32_t y) override
    {
        if (button != kMainButton || pressed_ < 0) return;
        const std::int32_t over = buttonAt(plan_.layout.buttons, area(), x, y);
        const std::int32_t was = pressed_;
        pressed_ = -1;
        markDirty();
        // A click counts only when the button is released over the same button it was pressed on;
        // elsewhere it is just unpressed.
        if (over == was) answer(static_cast<std::size_t>(over));
    }

    void draw(Painter& p) override
    {
        const double padding = pixelsAt(scale_, kPadding);
        const double mark = pixelsAt(scale_, kMarkSize);
        // The mark is a disc in the style's colour with "i" (informational) or "!" centred on it.
        p.disc(padding + mark / 2, padding + mark / 2, mark / 2, markColourOf(alert_.alertStyle()));
        const auto messageFont = systemFont(scale_, kMessageSize);
        const auto markFont = systemFont(scale_, kMarkSize * 0.6);
        const double markTextTop = padding + (mark - (markFont != nullptr ? markFont->ascent() + markFont->descent() : 0)) / 2;
        p.text(alert_.alertStyle() == AlertStyle::informational ? "i" : "!", markFont, kX11PopupHighlightText, padding + mark / 2,
               markTextTop, true);
        const double left = padding + pixelsAt(scale_, kMarkSize + kMarkGap);
        double top = padding;
        for (const std::string& line : plan_.message) {
            p.text(line, messageFont, kX11PopupText, left, top);
            top += plan_.messageLineHeight;
        }
        top += pixelsAt(scale_, 8);
        const auto bodyFont = systemFont(scale_, kBodySize);
        for (const std::string& line : plan_.informative) {
            p.text(line, bodyFont, kBodyText, left, top);
            top += plan_.bodyLineHeight;
        }
        // Button 0, the first added and the rightmost, is drawn as the default.
        drawButtons(p, plan_.titles, plan_.layout.buttons, 0, pressed_, scale_);
    }

    const Alert& alert_;
    const AlertPlan plan_;
    std::int32_t pressed_ = -1;
    ModalResponse response_ = kModalResponseAbort;
};

// --- the open panel -----------------------------------------------------------------------------

struct Entry {
    std::string name;
    fs::path path;
    bool folder = false;
    bool selectable = true;
};

// The entries of `folder` as the panel lists them; none, with the reason in `error`, when it
// cannot be read.
std::optional<std::vector<Entry>> entriesOf(const OpenPanel& panel, const fs::path& folder, std::error_code& error)
{
    // The error_code overloads report a folder that cannot be read through error instead of
    // throwing.
    fs::directory_iterator it(folder, error);
    if (error) return std::nullopt;
    std::vector<Entry> folders;
    std::vector<Entry> files;
    // An error while stepping fails the whole listing, not just one entry.
    for (const fs::directory_iterator end; it != end; it.increment(error)) {
        if (error) return std::nullopt;
        const fs::directory_entry& found = *it;
        std::string name = found.path().filename().string();
        // Names starting with '.' are hidden.
        if (name.empty() || name.front() == '.') continue;
        std::error_code kind;
        // Errors telling an entry's kind are ignored, so such an entry is neither kind and is
        // skipped.
        if (found.is_directory(kind)) {
            folders.push_back({std::move(name), found.path(), true, true});
        } else if (found.is_regular_file(kind)) {
            // Files the panel would not accept are still listed, but cannot be chosen.
            const bool choosable = isChoosable(panel, found.path());
            files.push_back({std::move(name), found.path(), false, choosable});
        }
    }
    const auto byName = [](const Entry& a, const Entry& b) { return compareForListing(a.name, b.name) < 0; };
    std::sort(folders.begin(), folders.end(), byName);
    std::sort(files.begin(), files.end(), byName);
    std::vector<Entry> entries;
    // ".." comes first for any folder whose parent differs from itself; "/" is its own parent and
    // gets none. Folders follow, then files, each sorted by name.
    if (folder.has_parent_path() && folder.parent_path() != folder) entries.push_back({"..", folder.parent_path(), true, true});
    std::move(folders.begin(), folders.end(), std::back_inserter(entries));
    std::move(files.begin(), files.end(), std::back_inserter(entries));
    return entries;
}

class PanelSession : public PopupSession {
public:
    PanelSession(const OpenPanel& panel, X11Presenter& presenter, const Window& window)
        : PopupSession(presenter, "X11 open panel", window.backingScaleFactor()), panel_(panel)
    {
        layOut(presenter.screenArea(), editorArea(presenter));
    }

    PanelAnswer run()
    {
        // The panel's directory is tried first, then the home folder, then "/"; the first one that
        // can be read is shown.
        if (!enterFirstFolder()) return {};
        if (!runAt(planned_)) return {};
        return answer_;
    }

private:
    bool enterFirstFolder()
    {
        std::vector<fs::path> candidates;
        if (!panel_.directory.empty()) candidates.push_back(panel_.directory);
        if (const auto home = homeFolder()) candidates.emplace_back(*home);
        candidates.emplace_back("/");
        for (const fs::path& folder : candidates)
            if (enter(folder)) return true;
        return false;
    }

    // Lists `folder` instead of the folder shown, with its entry `select` selected; false, with
    // a line, when it cannot be read.
    bool enter(const fs::path& folder, fs::path select = {})
    {
        std::error_code error;
        // Normalising "/a/b/../" gives "/a/"; its empty filename then drops the trailing separator
        // to "/a". "/" has no relative path and stays as it is.
        fs::path absolute = fs::absolute(folder, error).lexically_normal();
        if (absolute.has_relative_path() && !absolute.has_filename()) absolute = absolute.parent_path();
        std::optional<std::vector<Entry>> entries;
        // When absolute fails, listing is skipped and its error is reported.
        if (!error) entries = entriesOf(panel_, absolute, error);
        if (!entries) {
            std::fprintf(stderr, "X11 open panel: the folder \"%s\" could not be read (%s); the list stays\n",
                         folder.string().c_str(), error.message().c_str());
            return false;
        }
        // The panel changes only after the listing succeeded, so a failure keeps the list shown.
        folder_ = std::move(absolute);
        entries_ = std::move(*entries);
        selected_ = -1;
        top_ = 0;
        // select puts the selection back on the folder that was left when going up; ".." is never
        // selected this way.
        for (std::size_t i = 0; !select.empty() && i < entries_.size(); ++i)
            if (entries_[i].path == select && entries_[i].name != "..") select_(static_cast<std::int32_t>(i));
        markDirty();
        return true;
    }

    void layOut(const PixelRect& screen, const PixelRect& over)
    {
        const std::int32_t padding = pixelsAt(scale_, kPadding);
        const auto titleFont = systemFont(scale_, kMessageSize);
        const auto bodyFont = systemFont(scale_, kBodySize);
        titleHeight_ = lineHeightOf(titleFont, scale_, kMessageSize);
        pathHeight_ = lineHeightOf(bodyFont, scale_, kBodySize);
        rowHeight_ = pixelsAt(scale_, kPanelRowHeight);
        const std::int32_t width = std::max(pixelsAt(scale_, 240), std::min(pixelsAt(scale_, kPanelWidth), screen.width));
        // Fixed height: padding above and below, the title and path lines, 12 points above the
        // list, 14 points above the buttons, and the button row.
        const std::int32_t fixed = 2 * padding + titleHeight_ + pathHeight_ + pixelsAt(scale_, 12) + pixelsAt(scale_, 14) +
                                   pixelsAt(scale_, kButtonHeight);
        // A short screen shows fewer rows, never fewer than three.
        rows_ = std::clamp((screen.height - fixed) / std::max(1, rowHeight_), 3, kPanelRows);
        planned_ = {0, 0, width, fixed + rows_ * rowHeight_};
        centreOver(over, screen, planned_);
        // The list sits below the title and path lines and a 12-point gap, as wide as the popup
        // less its padding.
        list_ = {padding, padding + titleHeight_ + pathHeight_ + pixelsAt(scale_, 12), width - 2 * padding, rows_ * rowHeight_};
        titles_ = {"Open", "Cancel"};
        buttons_ = buttonRow(titles_, scale_, width - padding, planned_.height - padding - pixelsAt(scale_, kButtonHeight));
    }

    // --- choosing -------------------------------------------------------------------------------

    void select_(std::int32_t row)
    {
        selected_ = row;
        if (selected_ >= 0) {
            // Scrolls just enough to show the selected row: to the top when it lies above, as the
            // bottom row when it lies below.
            if (selected_ < top_) top_ = selected_;
            if (selected_ >= top_ + rows_) top_ = selected_ - rows_ + 1;
        }
        markDirty();
    }

    // Moves the selection `step` rows, over rows that cannot be chosen, stopping at the ends.
    void move(std::int32_t step)
    {
        const auto count = static_cast<std::int32_t>(entries_.size());
        // With nothing selected, the walk starts just outside the end it moves away from: -1 going
        // down, count going up.
        std::int32_t row = selected_ >= 0 ? selected_ : (step > 0 ? -1 : count);
        std::int32_t found = -1;
        const std::int32_t direction = step > 0 ? 1 : -1;
        // Rows that cannot be chosen are passed over. found keeps the last choosable row reached,
        // so a step past the end stops on the last choosable row; Page Down with 12 rows moves 11
        // choosable rows.
        for (std::int32_t moved = 0, at = row + direction; at >= 0 && at < count; at += direction) {
            if (!entries_[static_cast<std::size_t>(at)].selectable) continue;
            found = at;
            if (++moved >= std::abs(step)) break;
        }
        if (found >= 0) select_(found);
    }

    void scroll(std::int32_t rows)
    {
        const auto count = static_cast<std::int32_t>(entries_.size());
        // With 30 entries and 12 rows, top stays within 0 to 18; with fewer entries than rows it
        // stays 0.
        top_ = std::clamp(top_ + rows, 0, std::max(0, count - rows_));
        markDirty();
    }

    void goUp()
    {
        // "/" has no relative path, so going up there does nothing. The folder left is passed so
        // it comes up selected in its parent.
        if (folder_.has_relative_path()) enter(folder_.parent_path(), folder_);
    }

    void choose(const fs::path& path)
    {
        answer_ = {PanelResponse::ok, {path}};
        finish();
    }

    // Return, a double click: into the selected folder, or the selected file chosen.
    void openSelected()
    {
        if (selected_ < 0) return;
        // A copy, since enter replaces entries_.
        const Entry entry = entries_[static_cast<std::size_t>(selected_)];
        if (entry.name == "..") goUp();
        else if (entry.folder) enter(entry.path);
        else if (entry.selectable) choose(entry.path);
    }

    // The Open button: as Return, but a folder is chosen where folders may be, and with nothing
    // selected the folder shown is.
    void openButton()
    {
        if (panel_.canChooseDirectories) {
            // With folders allowed and nothing selected, the folder shown is the answer; a
            // selected file falls through to openSelected.
            if (selected_ < 0) return choose(folder_);
            const Entry& entry = entries_[static_cast<std::size_t>(selected_)];
            if (entry.folder && entry.name != "..") return choose(entry.path);
        }
        openSelected();
    }

    void cancel() { finish(); }

    // --- input ----------------------------------------------------------------------------------

    void key(std::uint32_t keysym) override
    {
        switch (keysym) {
        case kX11KeyEscape: cancel(); break;
        case kX11KeyUp: move(-1); break;
        case kX11KeyDown: move(1); break;
        case kX11KeyPageUp: move(-(rows_ - 1)); break;
        case kX11KeyPageDown: move(rows_ - 1); break;
        // A step as large as the list reaches the first or last choosable row.
        case kX11KeyHome: move(-static_cast<std::int32_t>(entries_.size())); break;
        case kX11KeyEnd: move(static_cast<std::int32_t>(entries_.size())); break;
        case kX11KeyReturn:
        case kX11KeyEnter: openSelected(); break;
        case kX11KeyBackSpace:
        case kX11KeyLeft: goUp(); break;
        case kX11KeyRight:
            if (selected_ >= 0 && entries_[static_cast<std::size_t>(selected_)].folder) openSelected();
            break;
        default: break;
        }
    }

    // The row under root pixel (x, y); -1 off the list's entries.
    std::int32_t rowAt(std::int32_t x, std::int32_t y) const
    {
        const std::int32_t lx = x - area().x;
        const std::int32_t ly = y - area().y;
        if (!inside(list_, lx, ly)) return -1;
        // The row comes from the pointer's offset into the list plus the first row shown; a spot
        // below the last entry gives -1.
        const std::int32_t row = top_ + (ly - list_.y) / std::max(1, rowHeight_);
        return row < static_cast<std::int32_t>(entries_.size()) ? row : -1;
    }

    void press(std::uint8_t button, std::int32_t x, std::int32_t y, std::uint32_t time) override
    {
        if (button == kWheelUp || button == kWheelDown) return scroll(button == kWheelUp ? -kWheelRows : kWheelRows);
        if (button != kMainButton) return;
        pressedButton_ = buttonAt(buttons_, area(), x, y);
        if (pressedButton_ >= 0) return markDirty();
        const std::int32_t row = rowAt(x, y);
        // Presses on rows that cannot be chosen are ignored.
        if (row < 0 || !entries_[static_cast<std::size_t>(row)].selectable) return;
        // Unsigned subtraction in server milliseconds. A second press on the same row within 400
        // ms opens it, and lastPressedRow_ becomes -1 so a third press starts over.
        const bool twice = row == lastPressedRow_ && time - lastPressTime_ <= kDoubleClickMilliseconds;
        lastPressedRow_ = twice ? -1 : row;
        lastPressTime_ = time;
        select_(row);
        if (twice) openSelected();
    }

    void release(std::uint8_t button, std::int32_t x, std::int32_t y) override
    {
        if (button != kMainButton || pressedButton_ < 0) return;
        const std::int32_t was = pressedButton_;
        pressedButton_ = -1;
        markDirty();
        if (buttonAt(buttons_, area(), x, y) != was) return;
        // Button 0 is Open, the first title and so the rightmost; button 1 is Cancel.
        if (was == 0) openButton();
        else cancel();
    }

    void draw(Painter& p) override
    {
        const PixelRect& a = area();
        const std::int32_t border = std::max(1, pixelsAt(scale_, 1));
        const double padding = pixelsAt(scale_, kPadding);
        const auto titleFont = systemFont(scale_, kMessageSize);
        const auto bodyFont = systemFont(scale_, kBodySize);
        // The panel's message, else its title, else "Open".
        const std::string& heading = !panel_.message.empty() ? panel_.message : !panel_.title.empty() ? panel_.title : "Open";
        p.text(heading, titleFont, kX11PopupText, padding, padding);
        p.text(folder_.string(), bodyFont, kBodyText, padding, padding + titleHeight_);
        p.fill(list_, kListFace);
        p.frame({list_.x - border, list_.y - border, list_.width + 2 * border, list_.height + 2 * border}, kBorder, border);
        auto& c = p.context();
        c.saveGState();
        // The clip is flipped to bottom-up like every rectangle, so long names stop at the list's
        // edge.
        c.clipToRect({static_cast<double>(list_.x), static_cast<double>(a.height - list_.y - list_.height),
                      static_cast<double>(list_.width), static_cast<double>(list_.height)});
        const double textHeight = bodyFont != nullptr ? bodyFont->ascent() + bodyFont->descent() : 0;
        for (std::int32_t i = 0; i < rows_ && top_ + i < static_cast<std::int32_t>(entries_.size()); ++i) {
            const std::int32_t index = top_ + i;
            const Entry& entry = entries_[static_cast<std::size_t>(index)];
            const PixelRect row{list_.x, list_.y + i * rowHeight_, list_.width, rowHeight_};
            const bool lit = index == selected_;
            if (lit) p.fill(row, kX11PopupHighlight);
            const gfx::Rgba& colour = lit ? kX11PopupHighlightText : entry.selectable ? kX11PopupText : kX11PopupDisabledText;
            // Folders are shown with a trailing '/', ".." without one.
            const std::string shown = entry.folder && entry.name != ".." ? entry.name + "/" : entry.name;
            p.text(shown, bodyFont, colour, row.x + pixelsAt(scale_, 6), row.y + (rowHeight_ - textHeight) / 2);
        }
        c.restoreGState();
        drawButtons(p, titles_, buttons_, 0, pressedButton_, scale_);
    }

    const OpenPanel& panel_;
    PixelRect planned_;
    PixelRect list_;
    std::vector<std::string> titles_;
    std::vector<PixelRect> buttons_;
    std::int32_t titleHeight_ = 0;
    std::int32_t pathHeight_ = 0;
    std::int32_t rowHeight_ = 1;
    std::int32_t rows_ = kPanelRows;
    fs::path folder_;
    std::vector<Entry> entries_;
    std::int32_t selected_ = -1;
    std::int32_t top_ = 0;
    std::int32_t pressedButton_ = -1;
    std::int32_t lastPressedRow_ = -1;
    std::uint32_t lastPressTime_ = 0;
    PanelAnswer answer_;
};

// --- attaching ----------------------------------------------------------------------------------

X11AttachedWindows& dialogWindows()
{
    // Created on first use and kept for the program's life.
    static X11AttachedWindows all;
    return all;
}

// The window system's hooks installed before ours, asked while no window is attached.
struct PreviousHooks {
    WindowAlertPresenter alerts;
    WindowPanelPresenter panels;
    bool installed = false;
};

PreviousHooks& previousHooks()
{
    static PreviousHooks previous;
    return previous;
}

bool showAlertAttached(const Alert& alert, ModalResponse& response)
{
    // With no window attached, the hook installed before answers; false when there was none.
    if (dialogWindows().empty()) return previousHooks().alerts && previousHooks().alerts(alert, response);
    // The window attached last shows the dialog.
    const X11AttachedWindows::Shown shown = dialogWindows().last();
    response = runX11Alert(alert, *shown.presenter, *shown.window);
    return true;
}

bool showPanelAttached(const OpenPanel& panel, PanelAnswer& answer)
{
    if (dialogWindows().empty()) return previousHooks().panels && previousHooks().panels(panel, answer);
    const X11AttachedWindows::Shown shown = dialogWindows().last();
    answer = runX11OpenPanel(panel, *shown.presenter, *shown.window);
    return true;
}

}  // namespace

void attachX11Dialogs(const Window& window, X11Presenter& presenter)
{
    dialogWindows().attach(window, presenter);
    PreviousHooks& previous = previousHooks();
    // The hooks are installed once; later attaches only add the window. The setters return the
    // hooks they replace, which are kept.
    if (previous.installed) return;
    previous.alerts = setWindowAlertPresenter(showAlertAttached);
    previous.panels = setWindowPanelPresenter(showPanelAttached);
    previous.installed = true;
}

void detachX11Dialogs(const Window& window)
{
    dialogWindows().detach(window);
    PreviousHooks& previous = previousHooks();
    // The previous hooks come back only when the last window detaches. previous is then reset, so
    // the next attach installs again.
    if (!dialogWindows().empty() || !previous.installed) return;
    setWindowAlertPresenter(std::move(previous.alerts));
    setWindowPanelPresenter(std::move(previous.panels));
    previous = {};
}

X11AlertLayout layOutX11Alert(const Alert& alert, double scale, const PixelRect& over, const PixelRect& screen)
{
    // The same plan the alert session draws from, so its layout matches what is shown.
    return planAlert(alert, scale, over, screen).layout;
}

ModalResponse runX11Alert(const Alert& alert, X11Presenter& presenter, const Window& window)
{
    // Without a connection no popup can be made, so the alert answers Abort at once.
    if (presenter.connection() == nullptr) {
        std::fprintf(stderr, "X11 alert: closed: the editor is no longer shown\n");
        return kModalResponseAbort;
    }
    AlertSession session(alert, presenter, window);
    return session.run();
}

PanelAnswer runX11OpenPanel(const OpenPanel& panel, X11Presenter& presenter, const Window& window)
{
    if (presenter.connection() == nullptr) {
        std::fprintf(stderr, "X11 open panel: cancelled: the editor is no longer shown\n");
        // The default answer, as when the panel is cancelled.
        return {};
    }
    PanelSession session(panel, presenter, window);
    return session.run();
}

}  // namespace gs::plat::appkit
