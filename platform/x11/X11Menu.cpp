/*
 * Shows a menu in popup windows of the X11 presenter, one popup for each open level (the root and
 * each open submenu), and holds the pointer and keyboard until an item is chosen or the menu is
 * dismissed. A Session lays out each level's rows from the tracking's displayed items and places
 * the root so the positioning item's row lies under the requested point. It draws each dirty level
 * into an RGBA surface that it hands to the presenter. Its run loop pumps events to take(), which
 * turns motion, buttons and keys into highlights, opened submenus and a choice; after each batch
 * it calls the tracking's idle, lays out again any level whose items changed, redraws and waits.
 * attachX11Menus installs a hook that sends menus of attached windows here and passes any other
 * window's menu to the hook installed before it; detaching the last window puts that hook back.
 */
#include "platform/x11/X11Menu.h"

#include "platform/appkit/Menu.h"
#include "platform/appkit/Window.h"
#include "platform/x11/X11Modal.h"
#include "platform/x11/X11Presenter.h"
#include "platform/graphics/Raster.h"
#include "platform/graphics/Text.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <span>
#include <vector>

namespace gs::plat::appkit {

namespace {

namespace gfx = gs::plat::graphics;

// How far the pointer travels from where the menu opened before a release there chooses.
constexpr std::int32_t kDragSlop = 3;

// One displayed item of a level: `top` and `height` are pixels from the level's top edge, and a
// separator gets the separator height instead of the row height.
struct Row {
    MenuItem* item = nullptr;
    std::int32_t top = 0;
    std::int32_t height = 0;
};

// One open menu: its popup window, its area in root pixels, its rows, the highlighted row index or
// -1, and `dirty` when it must be drawn and shown again before the next wait.
struct Level {
    Menu* menu = nullptr;
    std::uint32_t popup = 0;
    PixelRect area;  // root pixels
    std::vector<Row> rows;
    std::int32_t highlighted = -1;
    bool dirty = true;
};

// The sizes of a menu drawn at a backing scale, in pixels.
struct Metrics {
    // Sized in pixels; it may be null, and then the text height falls back to point size times
    // scale and titles are neither measured nor drawn.
    std::shared_ptr<const text::Font> font;
    std::int32_t rowHeight = 0;
    std::int32_t separatorHeight = 0;
    std::int32_t padding = 0;
    std::int32_t checkColumn = 0;
    std::int32_t imageColumn = 0;
    std::int32_t arrowColumn = 0;
    std::int32_t width = 0;
};

// The title colours alias the presenter's popup colours, so menus and other popups look alike.
const gfx::Rgba& kText = kX11PopupText;
const gfx::Rgba& kDisabledText = kX11PopupDisabledText;
const gfx::Rgba& kHighlightText = kX11PopupHighlightText;

class Session {
public:
    // Records whether the presenter held the keyboard before the menu, so the destructor can hand
    // it back.
    Session(MenuTracking& tracking, X11Presenter& presenter, const Window& window)
        : tracking_(tracking), presenter_(presenter), window_(window), scale_(window.backingScaleFactor()),
          keyboardWasHeld_(presenter.holdsKeyboard())
    {
    }

    // Runs on every way out of run(), failures included: it closes all levels still open and
    // releases the grab.
    ~Session()
    {
        for (const Level& level : levels_) presenter_.closePopup(level.popup);
        presenter_.releaseInput();
        // A text input of the editor had the keyboard before the menu took it.
        if (keyboardWasHeld_) presenter_.grabInput(presenter_.window(), true, true);
    }

    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    MenuItem* run()
    {
        // If openRoot fails after the root popup exists, that popup is already in levels_, so the
        // destructor still closes it.
        if (!openRoot()) return nullptr;
        if (!presenter_.grabInput(levels_[0].popup, true)) {
            std::fprintf(stderr, "X11 menu: dismissed: the pointer and keyboard could not be held\n");
            return nullptr;
        }
        // The error count at the start is handed to pumpModalEvents as its baseline for this menu.
        const std::uint32_t errors = presenter_.errorCount();
        keyboard_ = presenter_.keyboardMapping();
        followHeldModifiers(presenter_, levels_.front().popup);
        // Each pass pumps pending events to take(), then stops if one of them finished the menu.
        // Otherwise it idles the tracking, follows changed items, draws and waits. Following comes
        // after idle, so items changed there are laid out before they are drawn.
        while (!finished_) {
            if (!pumpModalEvents(presenter_, [this](std::span<const std::uint8_t> raw) { return take(raw); }, errors,
                                 "X11 menu"))
                return nullptr;
            if (finished_) break;
            tracking_.idle();
            followDisplayedItems();
            if (!drawDirty()) {
                std::fprintf(stderr, "X11 menu: dismissed: the menu could not be shown\n");
                return nullptr;
            }
            waitForDisplay(presenter_);
        }
        // Null when the menu was dismissed instead of chosen from.
        return chosen_;
    }

private:
    // --- layout ---------------------------------------------------------------------------------

    std::int32_t pixels(double points) const { return static_cast<std::int32_t>(std::lround(points * scale_)); }

    // At scale 2 with a text height of 30 pixels and no images, rowHeight is 30 + 12 = 42. If the
    // widest title is 100 pixels, the width is max(240, 44 + 0 + 100 + 44) = 240.
    Metrics metricsOf(const Menu& menu, const std::vector<MenuItem*>& shown) const
    {
        Metrics m;
        m.font = text::Font::system(menu.font().name, std::max(1.0, menu.font().pointSize * scale_));
        const double textHeight = m.font != nullptr ? m.font->ascent() + m.font->descent() : menu.font().pointSize * scale_;
        double imageWidth = 0;
        double imageHeight = 0;
        for (const MenuItem* item : shown) {
            if (item->image() == nullptr) continue;
            imageWidth = std::max(imageWidth, item->imageSize().width * scale_);
            imageHeight = std::max(imageHeight, item->imageSize().height * scale_);
        }
        // A row is as tall as the taller of the text and the largest image, rounded up, plus 6
        // points.
        m.rowHeight = static_cast<std::int32_t>(std::ceil(std::max(textHeight, imageHeight))) + pixels(6);
        m.separatorHeight = pixels(9);
        m.padding = pixels(4);
        m.checkColumn = pixels(22);
        // The image column exists only when some shown item has an image, and then all titles
        // shift right by it.
        m.imageColumn = imageWidth > 0 ? static_cast<std::int32_t>(std::ceil(imageWidth)) + pixels(5) : 0;
        m.arrowColumn = pixels(22);
        double widest = 0;
        for (const MenuItem* item : shown) {
            if (item->isSeparatorItem() || m.font == nullptr) continue;
            if (const auto line = text::Line::make(item->title(), m.font, kText)) widest = std::max(widest, line->bounds().width);
        }
        m.width = std::max(pixels(120), m.checkColumn + m.imageColumn + static_cast<std::int32_t>(std::ceil(widest)) +
                                            m.arrowColumn);
        return m;
    }

    // The rows of `level`'s menu as displayed now, and the level's size; its place is kept.
    void layOut(Level& level)
    {
        // The highlight follows its item, not its index: the item is read from the old rows before
        // they are cleared. If that item is no longer shown, the level ends with no highlight.
        const std::vector<MenuItem*> shown = MenuTracking::displayedItems(*level.menu);
        const Metrics m = metricsOf(*level.menu, shown);
        MenuItem* highlighted = level.highlighted >= 0 ? level.rows[static_cast<std::size_t>(level.highlighted)].item : nullptr;
        level.rows.clear();
        level.highlighted = -1;
        std::int32_t y = m.padding;
        for (MenuItem* item : shown) {
            const std::int32_t height = item->isSeparatorItem() ? m.separatorHeight : m.rowHeight;
            if (item == highlighted) level.highlighted = static_cast<std::int32_t>(level.rows.size());
            level.rows.push_back({item, y, height});
            y += height;
        }
        level.area.width = m.width;
        // An empty menu still gets 2 × padding + 1 pixels of height. At scale 1 that is 9, not the
        // 8 the loop would give.
        level.area.height = std::max(y + m.padding, 2 * m.padding + 1);
        level.dirty = true;
    }

    // Moves `area` onto the screen where it sticks out; a menu taller or wider than the screen
    // keeps its top left on it.
    void keepOnScreen(PixelRect& area) const
    {
        // With a 1920-pixel-wide screen, a 200-wide area at x 1800 moves to 1720. An area 2000
        // wide gets min(…, −80), which max clamps to 0.
        const PixelRect screen = presenter_.screenArea();
        area.x = std::max(0, std::min(area.x, screen.width - area.width));
        area.y = std::max(0, std::min(area.y, screen.height - area.height));
    }

    bool openRoot()
    {
        // Where the menu was asked for: a window point, then a pixel of the editor's X window,
        // then the root's.
        const Point inWindow = window_.convertPointFromScreen(tracking_.screenPoint());
        std::int32_t x = 0;
        std::int32_t y = 0;
        // The window point's y runs up from the bottom, so it is subtracted from the content
        // height to get a pixel from the top. The presenter then turns that into a root pixel.
        if (!presenter_.toScreen(pixels(inWindow.x), pixels(window_.contentRect().height - inWindow.y), x, y)) {
            std::fprintf(stderr, "X11 menu: dismissed: the editor's window has no place on the screen\n");
            return false;
        }
        // Where the menu opened, in root pixels; motion farther than kDragSlop from here arms a
        // release to choose.
        opened_ = {x, y};
        Level root;
        root.menu = &tracking_.menu();
        layOut(root);
        root.area.x = x;
        root.area.y = y;
        // The positioning item's row lies under the point, its title just right of it.
        if (MenuItem* item = tracking_.positioningItem()) {
            for (const Row& row : root.rows) {
                if (row.item != item) continue;
                const Metrics m = metricsOf(*root.menu, MenuTracking::displayedItems(*root.menu));
                root.area.x = x - m.checkColumn - m.imageColumn;
                root.area.y = y - row.top - row.height / 2;
            }
        }
        keepOnScreen(root.area);
        root.popup = presenter_.openPopup(root.area);
        if (root.popup == 0) {
            std::fprintf(stderr, "X11 menu: dismissed: its window could not be made\n");
            return false;
        }
        levels_.push_back(std::move(root));
        // The root is drawn and shown before the grab is taken.
        return drawDirty();
    }

    // Opens the submenu of the highlighted row of level `index`, beside that row.
    void openSubmenu(std::size_t index)
    {
        // Closing deeper levels first keeps at most one open submenu under each level.
        closeLevelsAfter(index);
        const Level& parent = levels_[index];
        if (parent.highlighted < 0) return;
        const Row& row = parent.rows[static_cast<std::size_t>(parent.highlighted)];
        if (!row.item->hasSubmenu() || !row.item->isEnabled()) return;
        Level level;
        level.menu = row.item->submenu().get();
        layOut(level);
        const PixelRect screen = presenter_.screenArea();
        // The submenu overlaps its parent by 2 points on the right. If its right edge would pass
        // the screen, it goes left of the parent, overlapping by the same amount.
        level.area.x = parent.area.x + parent.area.width - pixels(2);
        if (level.area.x + level.area.width > screen.width) level.area.x = parent.area.x - level.area.width + pixels(2);
        // Shifting up by 4 points, the padding above the first row, lines the submenu's first row
        // up with the parent's row.
        level.area.y = parent.area.y + row.top - pixels(4);
        keepOnScreen(level.area);
        level.popup = presenter_.openPopup(level.area);
        // A submenu whose popup cannot be made stays closed; the menu itself carries on.
        if (level.popup == 0) return;
        levels_.push_back(std::move(level));
    }

    // Keeps levels 0 through `index`, closing the popups of all deeper ones from the deepest up.
    void closeLevelsAfter(std::size_t index)
    {
        while (levels_.size() > index + 1) {
            presenter_.closePopup(levels_.back().popup);
            levels_.pop_back();
        }
    }

    // After the observers ran: a level whose displayed items changed lays itself out anew, and
    // submenus whose item went away close.
    void followDisplayedItems()
    {
        for (std::size_t i = 0; i < levels_.size(); ++i) {
            Level& level = levels_[i];
            const std::vector<MenuItem*> shown = MenuTracking::displayedItems(*level.menu);
            bool same = shown.size() == level.rows.size();
            // Levels compare by count and item pointers; a level that matches keeps its layout,
            // its place and its submenu.
            for (std::size_t r = 0; same && r < shown.size(); ++r) same = shown[r] == level.rows[r].item;
            if (same) continue;
            layOut(level);
            keepOnScreen(level.area);
            presenter_.placePopup(level.popup, level.area);
            // After relayout, the next level survives only if the highlighted row still opens
            // exactly that level's menu.
            const bool opensNext = i + 1 < levels_.size() && level.highlighted >= 0 &&
                                   level.rows[static_cast<std::size_t>(level.highlighted)].item->submenu().get() ==
                                       levels_[i + 1].menu;
            if (!opensNext) closeLevelsAfter(i);
        }
    }

    // --- drawing --------------------------------------------------------------------------------

    bool drawDirty()
    {
        for (Level& level : levels_) {
            if (!level.dirty) continue;
            level.dirty = false;
            // Each redraw starts from a new zeroed surface of width × height × 4 bytes. A
            // showPopup failure ends the whole menu through run().
            std::vector<std::uint8_t> surface(static_cast<std::size_t>(level.area.width) *
                                              static_cast<std::size_t>(level.area.height) * 4);
            draw(level, surface);
            if (!presenter_.showPopup(level.popup, surface, level.area.width, level.area.height)) return false;
        }
        return true;
    }

    void draw(const Level& level, std::vector<std::uint8_t>& surface) const
    {
        const std::int32_t w = level.area.width;
        const std::int32_t h = level.area.height;
        // Rows are w × 4 bytes apart. If no context can be made, the zeroed surface is still
        // shown.
        auto context = gfx::Context::bitmap(surface.data(), w, h, w * 4);
        if (context == nullptr) return;
        gfx::Context& c = *context;
        // User space runs up from the bottom: a row `top` pixels from the top spans
        // h − top − height .. h − top.
        const auto flip = [h](double top, double height) { return h - top - height; };
        c.setFillColor(0.6, 0.6, 0.6, 1);
        c.fillRect({0, 0, static_cast<double>(w), static_cast<double>(h)});
        c.setFillColor(0.96, 0.96, 0.96, 1);
        // A grey fill of the whole area shows as a frame at least one pixel wide once the inset
        // light fill covers the rest.
        const double border = std::max(1, pixels(1));
        c.fillRect({border, border, w - 2 * border, h - 2 * border});
        const std::vector<MenuItem*> shown = MenuTracking::displayedItems(*level.menu);
        const Metrics m = metricsOf(*level.menu, shown);
        for (std::size_t i = 0; i < level.rows.size(); ++i) {
            const Row& row = level.rows[i];
            const MenuItem& item = *row.item;
            if (item.isSeparatorItem()) {
                c.setFillColor(0.75, 0.75, 0.75, 1);
                // A separator is a line one border thick through the row's middle, inset 4 points
                // from each side of the frame.
                c.fillRect({border + pixels(4), std::floor(flip(row.top + row.height / 2.0, border)),
                            w - 2 * border - pixels(8), border});
                continue;
            }
            // A highlighted row is drawn lit only while its item is enabled. layOut carries a
            // highlight over to its item even if that item has since been disabled.
            const bool lit = static_cast<std::int32_t>(i) == level.highlighted && item.isEnabled();
            if (lit) {
                c.setFillColor(kX11PopupHighlight.red, kX11PopupHighlight.green, kX11PopupHighlight.blue, 1);
                c.fillRect({border, flip(row.top, row.height), w - 2 * border, static_cast<double>(row.height)});
            }
            const gfx::Rgba colour = !item.isEnabled() ? kDisabledText : lit ? kHighlightText : kText;
            c.setFillColor(colour.red, colour.green, colour.blue, colour.alpha);
            c.setStrokeColor(colour.red, colour.green, colour.blue, colour.alpha);
            const double middle = flip(row.top + row.height / 2.0, 0);
            if (item.state() != kOffState) drawMark(c, item.state(), m.checkColumn, middle);
            if (item.image() != nullptr) {
                const double iw = item.imageSize().width * scale_;
                const double ih = item.imageSize().height * scale_;
                c.drawImage({static_cast<double>(m.checkColumn), middle - ih / 2, iw, ih}, *item.image());
            }
            if (m.font != nullptr) {
                if (const auto line = text::Line::make(item.title(), m.font, colour)) {
                    // The text spans baseline − descent to baseline + ascent, so this baseline
                    // puts its centre on the row's middle.
                    const double baseline = middle - (m.font->ascent() - m.font->descent()) / 2;
                    c.drawTextLine(*line, {static_cast<double>(m.checkColumn + m.imageColumn), std::round(baseline)});
                }
            }
            // The submenu arrow is a filled triangle whose tip is 8 points in from the right
            // border, 4 points wide and 4 points above and below the middle.
            if (item.hasSubmenu()) {
                const double size = pixels(4);
                const double tip = w - border - pixels(8);
                c.beginPath();
                c.moveTo(tip - size, middle + size);
                c.lineTo(tip, middle);
                c.lineTo(tip - size, middle - size);
                c.closePath();
                c.fillPath();
            }
        }
    }

    // A check mark (or a dash for a mixed state) in the first column of a row.
    void drawMark(gfx::Context& c, ControlStateValue state, std::int32_t column, double middle) const
    {
        // The mark is sized in points times the scale and centred in the check column. A mixed
        // state is an 8-point dash; otherwise it is a two-stroke check.
        const double unit = scale_;
        const double centre = column / 2.0;
        c.setLineWidth(std::max(1.0, 1.6 * unit));
        c.beginPath();
        if (state == kMixedState) {
            c.moveTo(centre - 4 * unit, middle);
            c.lineTo(centre + 4 * unit, middle);
        } else {
            c.moveTo(centre - 4 * unit, middle);
            c.lineTo(centre - 1 * unit, middle - 3.5 * unit);
            c.lineTo(centre + 4.5 * unit, middle + 4 * unit);
        }
        c.strokePath();
    }

    // --- input ----------------------------------------------------------------------------------

    // Where a root pixel lies: the deepest level and its row there (row -1 between rows);
    // level -1 outside every level.
    std::pair<std::int32_t, std::int32_t> hit(std::int32_t x, std::int32_t y) const
    {
        // Searches from the deepest level up, because a submenu can overlap its parent and the one
        // on top must win. A point in a level's padding gives row -1.
        for (std::size_t i = levels_.size(); i-- > 0;) {
            const Level& level = levels_[i];
            const std::int32_t lx = x - level.area.x;
            const std::int32_t ly = y - level.area.y;
            if (lx < 0 || ly < 0 || lx >= level.area.width || ly >= level.area.height) continue;
            for (std::size_t r = 0; r < level.rows.size(); ++r) {
                const Row& row = level.rows[r];
                if (ly >= row.top && ly < row.top + row.height)
                    return {static_cast<std::int32_t>(i), static_cast<std::int32_t>(r)};
            }
            return {static_cast<std::int32_t>(i), -1};
        }
        return {-1, -1};
    }

    static bool selectable(const MenuItem& item) { return !item.isSeparatorItem() && item.isEnabled(); }

    // A separator or disabled row highlights nothing. An unchanged highlight returns early, so
    // motion within one row neither redraws nor closes and reopens its submenu.
    void highlight(std::size_t index, std::int32_t row)
    {
        Level& level = levels_[index];
        if (row >= 0 && !selectable(*level.rows[static_cast<std::size_t>(row)].item)) row = -1;
        if (level.highlighted == row) return;
        level.highlighted = row;
        level.dirty = true;
        closeLevelsAfter(index);
        // A row that opens a submenu opens it as soon as it is highlighted.
        if (row >= 0) openSubmenu(index);
    }

    // A pointer in a level's padding changes nothing.
    void pointerAt(std::int32_t x, std::int32_t y)
    {
        const auto [index, row] = hit(x, y);
        if (index < 0) {
            // Off every menu: the deepest level lets go of its highlight unless it opened a
            // submenu.
            Level& deepest = levels_.back();
            // A row that opened a submenu stays highlighted, so the pointer can cross empty screen
            // on its way to that submenu without closing it.
            if (deepest.highlighted >= 0 && !deepest.rows[static_cast<std::size_t>(deepest.highlighted)].item->hasSubmenu()) {
                deepest.highlighted = -1;
                deepest.dirty = true;
            }
            return;
        }
        if (row < 0) return;
        highlight(static_cast<std::size_t>(index), row);
    }

    MenuItem* itemAt(std::int32_t x, std::int32_t y) const
    {
        const auto [index, row] = hit(x, y);
        if (index < 0 || row < 0) return nullptr;
        return levels_[static_cast<std::size_t>(index)].rows[static_cast<std::size_t>(row)].item;
    }

    void choose(MenuItem* item)
    {
        // An item the tracking won't accept leaves the menu open.
        if (item == nullptr || !tracking_.isChoosable(item)) return;
        chosen_ = item;
        finished_ = true;
    }

    void dismiss() { finished_ = true; }

    // Moves the deepest level's highlight by `step` rows, around the ends, over rows that
    // cannot be chosen.
    void moveHighlight(std::int32_t step)
    {
        const std::size_t index = levels_.size() - 1;
        const Level& level = levels_[index];
        const auto count = static_cast<std::int32_t>(level.rows.size());
        if (count == 0) return;
        // With no highlight, the start is just outside the ends. For 5 rows, step −1 starts at 5
        // and lands on row 4; from row 0, ((−1 % 5) + 5) % 5 = 4 wraps to the last row.
        std::int32_t row = level.highlighted >= 0 ? level.highlighted : (step > 0 ? -1 : count);
        // At most `count` tries, so a level with no selectable row keeps its highlight as it is.
        for (std::int32_t tries = 0; tries < count; ++tries) {
            row = ((row + step) % count + count) % count;
            if (selectable(*level.rows[static_cast<std::size_t>(row)].item)) {
                Level& mutableLevel = levels_[index];
                mutableLevel.highlighted = row;
                mutableLevel.dirty = true;
                return;
            }
        }
    }

    // Opens the deepest level's highlighted submenu with its first row highlighted.
    void enterSubmenu()
    {
        const std::size_t index = levels_.size() - 1;
        const Level& level = levels_[index];
        if (level.highlighted < 0) return;
        const MenuItem& item = *level.rows[static_cast<std::size_t>(level.highlighted)].item;
        if (!item.hasSubmenu() || !item.isEnabled()) return;
        openSubmenu(index);
        // Highlights the first selectable row only if a submenu actually opened.
        if (levels_.size() > index + 1) moveHighlight(1);
    }

    void key(std::uint8_t keycode)
    {
        // Looked up in the mapping copied at the start of run, with no modifier state, so Shift
        // does not change which key is seen.
        const std::uint32_t keysym = keysymOfKeycode(keyboard_, keycode);
        Level& deepest = levels_.back();
        MenuItem* lit = deepest.highlighted >= 0 ? deepest.rows[static_cast<std::size_t>(deepest.highlighted)].item : nullptr;
        switch (keysym) {
        case kX11KeyEscape: dismiss(); break;
        case kX11KeyUp: moveHighlight(-1); break;
        case kX11KeyDown: moveHighlight(1); break;
        case kX11KeyRight: enterSubmenu(); break;
        case kX11KeyLeft:
            // Left closes only the deepest submenu; at the root it does nothing.
            if (levels_.size() > 1) closeLevelsAfter(levels_.size() - 2);
            break;
        case kX11KeyReturn:
        case kX11KeyEnter:
        case kX11KeySpace:
            if (lit != nullptr && lit->hasSubmenu()) {
                enterSubmenu();
            } else {
                // With nothing highlighted, choose gets null and nothing happens.
                choose(lit);
            }
            break;
        default: break;
        }
    }

    bool isPopup(std::uint32_t window) const
    {
        return std::any_of(levels_.begin(), levels_.end(), [window](const Level& l) { return l.popup == window; });
    }

    // One event off the wire: true when it was the menu's.
    bool take(std::span<const std::uint8_t> raw)
    {
        // Once finished, and for events of windows other than the popups, it returns false so the
        // pump can handle those events elsewhere.
        if (finished_) return false;
        using Kind = X11PopupEvent::Kind;
        const X11PopupEvent event = decodePopupEvent(raw);
        if (event.kind == Kind::other || !isPopup(event.window)) return false;
        if (event.kind == Kind::exposed) {
            for (Level& level : levels_)
                if (level.popup == event.window) level.dirty = true;
            return true;
        }
        if (event.kind == Kind::gone) {
            // A popup of ours that goes while open takes the grab with it: nothing would end the
            // menu any more.
            std::fprintf(stderr, "X11 menu: dismissed: another client took its window away\n");
            dismiss();
            return true;
        }
        // Called only for pointer and key events of a popup; expose and gone events return before
        // this.
        followModifiersOf(keyboard_, raw);
        const std::int32_t x = event.rootX;
        const std::int32_t y = event.rootY;
        switch (event.kind) {
        case Kind::keyPress: key(event.detail); break;
        case Kind::motion:
            // Motion more than 3 pixels from the opening point on either axis arms a release. A
            // press, drag and release on an item then chooses it, while the release of the click
            // that opened the menu does not.
            if (std::abs(x - opened_.x) > kDragSlop || std::abs(y - opened_.y) > kDragSlop) armed_ = true;
            pointerAt(x, y);
            break;
        case Kind::buttonPress:
            // Buttons above 3 are wheel and extra buttons; their presses and releases are ignored.
            if (event.detail > 3) break;  // the wheel
            // A press outside every level dismisses the menu; a press inside arms the release and
            // highlights like motion.
            if (hit(x, y).first < 0) {
                dismiss();
                break;
            }
            armed_ = true;
            pointerAt(x, y);
            break;
        case Kind::buttonRelease:
            // An armed release over no row, or over padding, chooses nothing and the menu stays
            // open.
            if (event.detail > 3 || !armed_) break;
            choose(itemAt(x, y));
            break;
        default: break;
        }
        return true;
    }

    struct PixelPoint {
        std::int32_t x = 0;
        std::int32_t y = 0;
    };

    MenuTracking& tracking_;
    X11Presenter& presenter_;
    const Window& window_;
    const double scale_;
    const bool keyboardWasHeld_;
    X11KeyboardMapping keyboard_;
    std::vector<Level> levels_;
    PixelPoint opened_;
    bool armed_ = false;
    bool finished_ = false;
    MenuItem* chosen_ = nullptr;
};

// Maps windows with menus attached to their presenters; made on first use and shared by attach,
// detach and the hook.
X11AttachedWindows& attached()
{
    static X11AttachedWindows all;
    return all;
}

// The window system's hook that was installed before ours, asked for windows not ours.
WindowMenuPresenter& previousHook()
{
    // Holds the hook installed before ours while ours is installed, and is empty otherwise.
    static WindowMenuPresenter previous;
    return previous;
}

// Ensures the hook is installed once, however many windows attach.
bool hookInstalled = false;

// Finds the menu's window from the tracking's view, else from its event. It returns true when the
// menu ran here; an unattached window goes to the previous hook, or false without one.
bool showAttached(MenuTracking& tracking, MenuItem*& chosen)
{
    const Window* window = tracking.view() != nullptr ? tracking.view()->window()
                           : tracking.event() != nullptr ? tracking.event()->window
                                                         : nullptr;
    if (X11Presenter* presenter = attached().presenterOf(window)) {
        chosen = runX11Menu(tracking, *presenter, *window);
        return true;
    }
    const WindowMenuPresenter& previous = previousHook();
    return previous ? previous(tracking, chosen) : false;
}

}  // namespace

// Only the first attach installs the hook. Later windows are only added to the registry, so the
// saved previous hook is never overwritten by ours.
void attachX11Menus(const Window& window, X11Presenter& presenter)
{
    attached().attach(window, presenter);
    if (!hookInstalled) {
        previousHook() = setWindowMenuPresenter(showAttached);
        hookInstalled = true;
    }
}

// The previous hook comes back only when the last attached window goes; ours stays installed while
// any window remains attached.
void detachX11Menus(const Window& window)
{
    attached().detach(window);
    if (attached().empty() && hookInstalled) {
        setWindowMenuPresenter(std::move(previousHook()));
        previousHook() = nullptr;
        hookInstalled = false;
    }
}

// Without a connection it returns null before any grab. Otherwise the Session's destructor closes
// popups and releases input when the result returns.
MenuItem* runX11Menu(MenuTracking& tracking, X11Presenter& presenter, const Window& window)
{
    if (presenter.connection() == nullptr) {
        std::fprintf(stderr, "X11 menu: dismissed: the editor is no longer shown\n");
        return nullptr;
    }
    Session session(tracking, presenter, window);
    return session.run();
}

}  // namespace gs::plat::appkit
