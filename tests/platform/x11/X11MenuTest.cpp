// Menus of a window shown in a host's X11 window pop up on the display: a window of their own
// per level at the place asked for, drawn with titles, marks and arrows, the item under the
// pointer lit, chosen by a click or the keys, dismissed by Escape or a press outside, with the
// pointer and keyboard held only while open. Input is real (XTest), so it goes through the
// grabs as a person's would; the test acts from the main run loop's before-waiting observers,
// which the menu's loop runs each time it waits.

#include "platform/appkit/Menu.h"
#include "platform/x11/X11Embedding.h"
#include "platform/x11/X11Menu.h"

#include "platform/graphics/Image.h"
#include "platform/graphics/Text.h"
#include "platform/runloop/RunLoop.h"
#include "tests/platform/x11/X11HandFixture.h"
#include "tests/platform/x11/X11InputDriver.h"
#include "tests/support/XvfbDisplay.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

namespace ak = gs::plat::appkit;
using gs::test::stderrOf;
using gs::test::MenuScript;
using gs::test::X11InputDriver;
using gs::test::XvfbDisplay;
using Host = gs::test::X11TestHost;
using Popup = X11InputDriver::Popup;

constexpr const char* kFontFile = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
// Pixels of a menu at backing scale 1: the space above the first row and a separator's height.
constexpr int kPadding = 4;
constexpr int kSeparator = 9;

// Records the presses that reach it.
class PressRecorder : public ak::View {
public:
    using View::View;
    void mouseDown(const ak::Event&) override { ++presses; }
    int presses = 0;
};

// The darkest channel of a popup's pixels in rows [top, top + height) and columns [left, right).
int darkest(const std::vector<std::uint32_t>& pixels, const Popup& p, int top, int height, int left, int right)
{
    int least = 255;
    for (int y = std::max(top, 0); y < std::min(top + height, p.height); ++y)
        for (int x = std::max(left, 0); x < std::min(right, p.width); ++x) {
            const std::uint32_t v = pixels[static_cast<std::size_t>(y * p.width + x)];
            least = std::min({least, static_cast<int>((v >> 16) & 0xFF), static_cast<int>((v >> 8) & 0xFF),
                              static_cast<int>(v & 0xFF)});
        }
    return least;
}

bool isHighlight(std::uint32_t pixel)
{
    const int r = static_cast<int>((pixel >> 16) & 0xFF);
    const int b = static_cast<int>(pixel & 0xFF);
    return b > r + 0x60;
}

// Where rows lie in a popup, from what it displays: `kinds` holds 'i' for an item row and 's'
// for a separator; every item row is equally high.
struct RowMap {
    RowMap(const Popup& popup, std::string kinds) : kinds(std::move(kinds))
    {
        const auto separators = static_cast<int>(std::count(this->kinds.begin(), this->kinds.end(), 's'));
        const auto items = static_cast<int>(this->kinds.size()) - separators;
        rowHeight = (popup.height - 2 * kPadding - separators * kSeparator) / items;
    }
    int top(std::size_t index) const
    {
        int y = kPadding;
        for (std::size_t i = 0; i < index; ++i) y += kinds[i] == 's' ? kSeparator : rowHeight;
        return y;
    }
    int middle(std::size_t index) const { return top(index) + rowHeight / 2; }
    std::string kinds;
    int rowHeight = 0;
};

class X11MenuTest : public gs::test::X11HandFixture {
protected:
    void SetUp() override
    {
        X11HandFixture::SetUp();
        if (!ready()) return;
        gs::plat::text::setFallbackFaceFile(kFontFile);
    }
    void TearDown() override { gs::plat::text::setFallbackFaceFile(""); }

    // An embedded window of `size` points at backing scale 1 with a view that records presses.
    struct Embedded {
        std::unique_ptr<ak::Window> window;
        PressRecorder* recorder = nullptr;
        std::uint32_t parent = 0;
        std::unique_ptr<ak::X11Embedding> embedding;
    };
    Embedded embed(ak::Size size)
    {
        Embedded e;
        e.window = std::make_unique<ak::Window>(ak::Rect{0, 0, size.width, size.height}, &screen);
        e.recorder = new PressRecorder({0, 0, size.width, size.height});
        e.window->contentView()->addSubview(e.recorder);
        e.recorder->release();
        e.parent = host->makeParent(static_cast<std::uint16_t>(size.width), static_cast<std::uint16_t>(size.height));
        e.embedding = ak::X11Embedding::open(display.name().c_str(), e.parent, *e.window);
        return e;
    }

    // Alpha, Beta (checked), a separator, Gamma (disabled), Sub opening Inner and Other. Each
    // item that runs records its title.
    std::shared_ptr<ak::Menu> makeMenu()
    {
        auto root = std::make_shared<ak::Menu>("");
        const auto item = [this](const char* title) {
            return std::make_shared<ak::MenuItem>(title, [this](ak::MenuItem& sender) { ran.push_back(sender.title()); }, "");
        };
        root->addItem(item("Alpha"));
        auto beta = item("Beta");
        beta->setState(ak::kOnState);
        root->addItem(beta);
        root->addItem(ak::MenuItem::separatorItem());
        auto gamma = item("Gamma");
        gamma->setEnabled(false);
        root->addItem(gamma);
        auto sub = item("Sub");
        auto inner = std::make_shared<ak::Menu>("");
        inner->addItem(item("Inner"));
        inner->addItem(item("Other"));
        sub->setSubmenu(inner);
        root->addItem(sub);
        return root;
    }
    static constexpr const char* kRootKinds = "iisii";

    // Steps that wait: until `count` popups show, and until `test` holds for the pixels of the
    // popup at `level` (read afresh each time).
    MenuScript::Step popupsShown(std::size_t count)
    {
        return [this, count] {
            shownPopups = driver->popups();
            return shownPopups.size() == count;
        };
    }
    MenuScript::Step pixelsOf(std::size_t level, std::function<bool(const Popup&, const std::vector<std::uint32_t>&)> test)
    {
        return [this, level, test] {
            const std::vector<Popup> now = driver->popups();
            if (now.size() <= level) return false;
            const Popup& p = now[level];
            const auto pixels = host->pixels(p.window, static_cast<std::uint16_t>(p.width), static_cast<std::uint16_t>(p.height));
            return !pixels.empty() && test(p, pixels);
        };
    }
    MenuScript::Step act(std::function<void()> action)
    {
        return [action] {
            action();
            return true;
        };
    }

    // Opens `menu` at window point `at` of `e` and runs `steps` while it is open; answers
    // whether an item was chosen.
    bool popUp(Embedded& e, ak::Menu& menu, ak::Point at, std::vector<MenuScript::Step> steps, ak::MenuItem* positioning = nullptr)
    {
        MenuScript script(*driver, std::move(steps));
        const bool chosen = menu.popUpPositioningItem(positioning, at, e.window->contentView());
        EXPECT_TRUE(script.finished()) << "the script stopped at step " << script.reached();
        EXPECT_FALSE(script.timedOut());
        return chosen;
    }

    // Pumps `e` until whatever the hand's input still causes has arrived: a round trip on the
    // hand's connection (the server has handled its input), then one on the editor's (every
    // event it made has come in), then a pump; a few times over, for what those cause in turn.
    void settle(Embedded& e)
    {
        for (int round = 0; round < 3; ++round) {
            driver->sync();
            e.embedding->presenter().waitUntilShown();
            e.embedding->pump();
        }
    }

    ak::Screen screen{{0, 0, 1024, 768}, {0, 0, 1024, 768}, 1, nullptr};
    std::vector<std::string> ran;
    std::vector<Popup> shownPopups;
};

// The menu opens at the point asked for in a popup of its own that the window manager leaves
// alone, shows titles, the check mark, the disabled item greyed and the submenu's arrow, lights
// the item under the pointer, and a click on an item chooses it and closes everything.
TEST_F(X11MenuTest, ShowsTheMenuAtThePointAndAClickChooses)
{
    Embedded e = embed({320, 200});
    ASSERT_NE(e.embedding, nullptr);
    auto menu = makeMenu();
    // Window point (40, 150) is pixel (40, 50) of the editor's X window.
    const auto [rootX, rootY] = driver->onRoot(e.embedding->presenter().window(), 40, 50);
    std::optional<Popup> before;
    const bool chosen = popUp(
        e, *menu, {40, 150},
        {popupsShown(1),
         pixelsOf(0,
                  [&, rootX = rootX, rootY = rootY](const Popup& p, const std::vector<std::uint32_t>& px) {
                      const RowMap rows(p, kRootKinds);
                      const int h = rows.rowHeight;
                      EXPECT_EQ(p.x, rootX);
                      EXPECT_EQ(p.y, rootY);
                      // Titles are dark; the disabled one grey; only Beta has a mark left of
                      // its title; only Sub an arrow at the right.
                      EXPECT_LT(darkest(px, p, rows.top(0), h, 22, p.width - 22), 0x40);
                      const int gamma = darkest(px, p, rows.top(3), h, 22, p.width - 22);
                      EXPECT_GT(gamma, 0x60);
                      EXPECT_LT(gamma, 0xD0);
                      EXPECT_LT(darkest(px, p, rows.top(1), h, 2, 20), 0x40);
                      EXPECT_GT(darkest(px, p, rows.top(0), h, 2, 20), 0xE0);
                      EXPECT_LT(darkest(px, p, rows.top(4), h, p.width - 16, p.width - 2), 0x40);
                      EXPECT_GT(darkest(px, p, rows.top(0), h, p.width - 16, p.width - 2), 0xE0);
                      EXPECT_FALSE(isHighlight(px[static_cast<std::size_t>(rows.middle(0) * p.width + 3)]));
                      before = p;
                      return true;
                  }),
         act([&] { driver->moveTo(before->x + 60, before->y + RowMap(*before, kRootKinds).middle(0)); }),
         pixelsOf(0,
                  [&](const Popup& p, const std::vector<std::uint32_t>& px) {
                      const RowMap rows(p, kRootKinds);
                      return isHighlight(px[static_cast<std::size_t>(rows.middle(0) * p.width + 3)]) &&
                             !isHighlight(px[static_cast<std::size_t>(rows.middle(1) * p.width + 3)]);
                  }),
         act([&] {
             driver->press();
             driver->release();
         })});
    EXPECT_TRUE(chosen);
    EXPECT_EQ(ran, std::vector<std::string>{"Alpha"});
    EXPECT_TRUE(driver->popups().empty());
    EXPECT_TRUE(driver->inputIsFree());
}

// Escape or a press outside the menu dismisses it: nothing is chosen, the press does not reach
// the editor, and nothing is left open or held.
TEST_F(X11MenuTest, EscapeAndAPressOutsideDismiss)
{
    struct Case {
        const char* why;
        std::function<void(X11InputDriver&, const Popup&)> dismiss;
    };
    const Case cases[] = {
        {"Escape", [](X11InputDriver& d, const Popup&) { d.tap(X11InputDriver::kEscape); }},
        {"a press outside, over the editor",
         [](X11InputDriver& d, const Popup& p) { d.click(p.x + p.width + 40, p.y + 10); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        Embedded e = embed({320, 200});
        ASSERT_NE(e.embedding, nullptr);
        auto menu = makeMenu();
        ran.clear();
        const bool chosen = popUp(e, *menu, {40, 150},
                                  {popupsShown(1), act([&] { c.dismiss(*driver, shownPopups[0]); })});
        EXPECT_FALSE(chosen);
        EXPECT_TRUE(ran.empty());
        EXPECT_TRUE(driver->popups().empty());
        EXPECT_TRUE(driver->inputIsFree());
        settle(e);
        EXPECT_EQ(e.recorder->presses, 0);
        host->destroy(e.parent);
    }
}

// A submenu opens beside its item when the pointer rests on it and is chosen from by a click;
// the keys walk the same way: Down over what cannot be chosen, Right opens, Left closes,
// Return chooses.
TEST_F(X11MenuTest, SubmenusOpenByPointerAndByKeys)
{
    Embedded e = embed({320, 200});
    ASSERT_NE(e.embedding, nullptr);
    auto menu = makeMenu();
    const bool byPointer = popUp(
        e, *menu, {40, 150},
        {popupsShown(1),
         act([&] { driver->moveTo(shownPopups[0].x + 40, shownPopups[0].y + RowMap(shownPopups[0], kRootKinds).middle(4)); }),
         popupsShown(2), [&] {
             const Popup& root = shownPopups[0];
             const Popup& sub = shownPopups[1];
             EXPECT_EQ(sub.x, root.x + root.width - 2);
             EXPECT_EQ(sub.y, root.y + RowMap(root, kRootKinds).top(4) - 4);
             driver->moveTo(sub.x + 30, sub.y + RowMap(sub, "ii").middle(1));
             return true;
         },
         act([&] {
             driver->press();
             driver->release();
         })});
    EXPECT_TRUE(byPointer);
    EXPECT_EQ(ran, std::vector<std::string>{"Other"});

    ran.clear();
    using D = X11InputDriver;
    const bool byKeys = popUp(e, *menu, {40, 150},
                              {popupsShown(1), act([&] {
                                   driver->tap(D::kDown);  // Alpha
                                   driver->tap(D::kDown);  // Beta
                                   driver->tap(D::kDown);  // past the separator and Gamma: Sub
                                   driver->tap(D::kRight);
                               }),
                               popupsShown(2), act([&] { driver->tap(D::kLeft); }), popupsShown(1),
                               act([&] { driver->tap(D::kRight); }), popupsShown(2), act([&] {
                                   driver->tap(D::kDown);  // Other
                                   driver->tap(D::kReturn);
                               })});
    EXPECT_TRUE(byKeys);
    EXPECT_EQ(ran, std::vector<std::string>{"Other"});
    EXPECT_TRUE(driver->popups().empty());
    EXPECT_TRUE(driver->inputIsFree());
}

// With a positioning item, that item's row lies under the point; a menu that would reach past
// the screen's edge is moved back onto it.
TEST_F(X11MenuTest, PositioningItemLiesAtThePointAndTheMenuStaysOnScreen)
{
    Embedded e = embed({1000, 740});
    ASSERT_NE(e.embedding, nullptr);
    auto menu = makeMenu();
    const std::uint32_t child = e.embedding->presenter().window();
    const auto [midX, midY] = driver->onRoot(child, 300, 340);
    EXPECT_FALSE(popUp(e, *menu, {300, 400},
                       {popupsShown(1), act([&, midX = midX, midY = midY] {
                            const Popup& p = shownPopups[0];
                            const RowMap rows(p, kRootKinds);
                            EXPECT_LE(std::abs(p.y + rows.middle(1) - midY), 1);
                            EXPECT_LT(p.x, midX);
                            EXPECT_GT(p.x + p.width, midX);
                            driver->tap(X11InputDriver::kEscape);
                        })},
                       menu->itemAtIndex(1)));
    // Near the bottom right corner of the screen.
    EXPECT_FALSE(popUp(e, *menu, {995, 5},
                       {popupsShown(1), act([&] {
                            const Popup& p = shownPopups[0];
                            EXPECT_GE(p.x, 0);
                            EXPECT_GE(p.y, 0);
                            EXPECT_LE(p.x + p.width, 1024);
                            EXPECT_LE(p.y + p.height, 768);
                            driver->tap(X11InputDriver::kEscape);
                        })}));
}

// An item's image is drawn at its size between the mark column and the title.
TEST_F(X11MenuTest, ItemImagesAreDrawnBesideTheirTitles)
{
    Embedded e = embed({320, 200});
    ASSERT_NE(e.embedding, nullptr);
    static const std::vector<std::uint8_t> red = [] {
        std::vector<std::uint8_t> pixels;
        for (int i = 0; i < 12 * 12; ++i) pixels.insert(pixels.end(), {255, 0, 0, 255});
        return pixels;
    }();
    auto image = gs::plat::graphics::Image::wrap(red.data(), 12, 12, 48, gs::plat::graphics::Image::Alpha::premultipliedLast,
                                                 false, [] {});
    ASSERT_NE(image, nullptr);
    auto menu = std::make_shared<ak::Menu>("");
    auto pictured = std::make_shared<ak::MenuItem>("Pictured", ak::MenuItem::Action(), "");
    pictured->setImage(image, {12, 12});
    menu->addItem(std::make_shared<ak::MenuItem>("Plain", ak::MenuItem::Action(), ""));
    menu->addItem(pictured);
    const auto isRed = [](std::uint32_t v) { return v == 0xFF0000u; };
    EXPECT_FALSE(popUp(e, *menu, {40, 150},
                       {pixelsOf(0,
                                 [&](const Popup& p, const std::vector<std::uint32_t>& px) {
                                     const RowMap rows(p, "ii");
                                     int redInPictured = 0;
                                     int redInPlain = 0;
                                     for (int x = 0; x < p.width; ++x) {
                                         redInPictured += isRed(px[static_cast<std::size_t>(rows.middle(1) * p.width + x)]);
                                         redInPlain += isRed(px[static_cast<std::size_t>(rows.middle(0) * p.width + x)]);
                                     }
                                     EXPECT_EQ(redInPlain, 0);
                                     // Whole pixels of the image, right of the mark column.
                                     EXPECT_GE(redInPictured, 10);
                                     EXPECT_LE(redInPictured, 13);
                                     EXPECT_FALSE(isRed(px[static_cast<std::size_t>(rows.middle(1) * p.width + 20)]));
                                     EXPECT_TRUE(isRed(px[static_cast<std::size_t>(rows.middle(1) * p.width + 28)]));
                                     return true;
                                 }),
                        act([&] { driver->tap(X11InputDriver::kEscape); })}));
}

// At backing scale 2 the menu opens at the same place in device pixels and is drawn twice as
// large.
TEST_F(X11MenuTest, HighResolutionMenusAreTwiceAsLarge)
{
    std::vector<Popup> sizes;
    for (const double scale : {1.0, 2.0}) {
        SCOPED_TRACE(scale);
        ak::Screen dense{{0, 0, 1024, 768}, {0, 0, 1024, 768}, scale, nullptr};
        Embedded e = embed({320, 200});
        ASSERT_NE(e.embedding, nullptr);
        e.window->setScreen(&dense);
        ASSERT_TRUE(e.embedding->resize(static_cast<std::int32_t>(320 * scale), static_cast<std::int32_t>(200 * scale)));
        const auto [x, y] = driver->onRoot(e.embedding->presenter().window(), static_cast<int>(40 * scale),
                                           static_cast<int>(50 * scale));
        auto menu = makeMenu();
        EXPECT_FALSE(popUp(e, *menu, {40, 150}, {popupsShown(1), act([&, x = x, y = y] {
                                                    EXPECT_EQ(shownPopups[0].x, x);
                                                    EXPECT_EQ(shownPopups[0].y, y);
                                                    sizes.push_back(shownPopups[0]);
                                                    driver->tap(X11InputDriver::kEscape);
                                                })}));
        e.window->setScreen(&screen);
        host->destroy(e.parent);
    }
    ASSERT_EQ(sizes.size(), 2u);
    EXPECT_NEAR(sizes[1].width, 2 * sizes[0].width, 3);
    EXPECT_NEAR(sizes[1].height, 2 * sizes[0].height, 6);
}

// Holding Alt shows the alternate in place of its item in the open menu, and a click then
// chooses the alternate: the modifier state follows the X events while the menu tracks, and
// what is held as it opens.
TEST_F(X11MenuTest, HoldingAltSwapsInTheAlternate)
{
    Embedded e = embed({320, 200});
    ASSERT_NE(e.embedding, nullptr);
    auto menu = std::make_shared<ak::Menu>("");
    const auto record = [this](ak::MenuItem& sender) { ran.push_back(sender.title()); };
    menu->addItem(std::make_shared<ak::MenuItem>("Plain", record, ""));
    auto alternate = std::make_shared<ak::MenuItem>("Alternate with a long title", record, "");
    alternate->setAlternate(true);
    alternate->setKeyEquivalentModifierMask(ak::kOptionKey);
    menu->addItem(alternate);
    ak::setCurrentModifierFlags(0);
    int plainWidth = 0;
    const bool chosen = popUp(e, *menu, {40, 150},
                              {popupsShown(1), act([&] {
                                   plainWidth = shownPopups[0].width;
                                   driver->keyDown(X11InputDriver::kAltLeft);
                               }),
                               // The longer title widens the open menu.
                               [&] {
                                   const auto now = driver->popups();
                                   return now.size() == 1 && now[0].width > plainWidth;
                               },
                               act([&] {
                                   const Popup p = driver->popups()[0];
                                   driver->click(p.x + 30, p.y + p.height / 2);
                               })});
    EXPECT_TRUE(chosen);
    EXPECT_EQ(ran, std::vector<std::string>{"Alternate with a long title"});

    // Opened again while Alt is still down (and nothing has told the process so), the menu shows
    // the alternate from the start.
    ak::setCurrentModifierFlags(0);
    ran.clear();
    EXPECT_TRUE(popUp(e, *menu, {40, 150},
                      {[&] {
                           const auto now = driver->popups();
                           return now.size() == 1 && now[0].width > plainWidth;
                       },
                       act([&] {
                           const Popup p = driver->popups()[0];
                           driver->click(p.x + 30, p.y + p.height / 2);
                       })}));
    driver->keyUp(X11InputDriver::kAltLeft);
    EXPECT_EQ(ran, std::vector<std::string>{"Alternate with a long title"});
    ak::setCurrentModifierFlags(0);
}

// The Linux keys held while a menu is open swap in the alternates of the Mac's modifiers they
// stand for: Control for Command, Super for Control.
TEST_F(X11MenuTest, LinuxModifierKeysSwapInTheMacsAlternates)
{
    Embedded e = embed({320, 200});
    ASSERT_NE(e.embedding, nullptr);
    struct Case {
        const char* key;
        std::uint32_t keysym;
        std::uint32_t mask;
    };
    for (const Case& c : {Case{"Control is Command", 0xffe3, ak::kCommandKey}, Case{"Super is Control", 0xffeb, ak::kControlKey}}) {
        SCOPED_TRACE(c.key);
        ASSERT_NE(driver->keycodeOf(c.keysym), 0) << "the virtual keyboard lacks the key";
        auto menu = std::make_shared<ak::Menu>("");
        const auto record = [this](ak::MenuItem& sender) { ran.push_back(sender.title()); };
        menu->addItem(std::make_shared<ak::MenuItem>("Plain", record, ""));
        auto alternate = std::make_shared<ak::MenuItem>("Alternate with a long title", record, "");
        alternate->setAlternate(true);
        alternate->setKeyEquivalentModifierMask(c.mask);
        menu->addItem(alternate);
        ak::setCurrentModifierFlags(0);
        ran.clear();
        int plainWidth = 0;
        EXPECT_TRUE(popUp(e, *menu, {40, 150},
                          {popupsShown(1), act([&] {
                               plainWidth = shownPopups[0].width;
                               driver->keyDown(c.keysym);
                           }),
                           [&] {
                               const auto now = driver->popups();
                               return now.size() == 1 && now[0].width > plainWidth;
                           },
                           act([&] {
                               const Popup p = driver->popups()[0];
                               driver->click(p.x + 30, p.y + p.height / 2);
                           })}));
        driver->keyUp(c.keysym);
        EXPECT_EQ(ran, std::vector<std::string>{"Alternate with a long title"});
        ak::setCurrentModifierFlags(0);
    }
}

// Two embedded editors each show their menus on their own connection; a window that is not
// embedded keeps the scripted presenter.
TEST_F(X11MenuTest, EachEmbeddedWindowShowsItsOwnMenus)
{
    Embedded first = embed({320, 200});
    Embedded second = embed({320, 200});
    ASSERT_NE(first.embedding, nullptr);
    ASSERT_NE(second.embedding, nullptr);
    const xcb_setup_t* setup = xcb_get_setup(driver->connection());
    const std::uint32_t mask = setup->resource_id_mask;
    for (Embedded* e : {&first, &second}) {
        auto menu = makeMenu();
        const std::uint32_t base = e->embedding->presenter().window() & ~mask;
        EXPECT_FALSE(popUp(*e, *menu, {40, 150}, {popupsShown(1), act([&] {
                                                     EXPECT_EQ(shownPopups[0].window & ~mask, base);
                                                     driver->tap(X11InputDriver::kEscape);
                                                 })}));
    }
    int scripted = 0;
    const ak::MenuPresenter previous = ak::setMenuPresenter([&](ak::MenuTracking& t) {
        ++scripted;
        return t.itemAtPath({"Alpha"});
    });
    ak::Window headless({0, 0, 100, 100}, &screen);
    auto menu = makeMenu();
    ran.clear();
    EXPECT_TRUE(menu->popUpPositioningItem(nullptr, {10, 10}, headless.contentView()));
    EXPECT_EQ(scripted, 1);
    EXPECT_EQ(ran, std::vector<std::string>{"Alpha"});
    // Once its embedding closes, a window's menus go to the scripted presenter too.
    second.embedding.reset();
    EXPECT_TRUE(makeMenu()->popUpPositioningItem(nullptr, {10, 10}, second.window->contentView()));
    EXPECT_EQ(scripted, 2);
    ak::setMenuPresenter(previous);
}

// A pointer another client holds, an X error, or a display that goes away while the menu is
// open dismisses the menu with a line on standard error instead of hanging.
TEST_F(X11MenuTest, RefusedGrabErrorOrLostDisplayDismisses)
{
    Embedded e = embed({320, 200});
    ASSERT_NE(e.embedding, nullptr);
    auto menu = makeMenu();
    ASSERT_TRUE(driver->holdPointer());
    bool chosen = true;
    const std::string refused = stderrOf([&] { chosen = menu->popUpPositioningItem(nullptr, {40, 150}, e.window->contentView()); });
    EXPECT_FALSE(chosen);
    EXPECT_NE(refused.find("X11 menu: dismissed"), std::string::npos) << refused;
    EXPECT_TRUE(driver->popups().empty());
    driver->letGo();
    EXPECT_TRUE(driver->inputIsFree());

    // Another client destroys the popup, and the grab goes with it.
    const std::string error = stderrOf([&] {
        chosen = popUp(e, *menu, {40, 150},
                       {popupsShown(1), act([&] {
                            const Popup p = shownPopups[0];
                            xcb_destroy_window(driver->connection(), p.window);
                            driver->sync();
                            driver->moveTo(p.x + 40, p.y + RowMap(p, kRootKinds).middle(0));
                        })});
    });
    EXPECT_FALSE(chosen);
    EXPECT_NE(error.find("X11 menu: dismissed"), std::string::npos) << error;
    EXPECT_TRUE(driver->popups().empty());
    EXPECT_TRUE(driver->inputIsFree());
    EXPECT_TRUE(e.embedding->pump());

    // A request on the editor's connection that the server answers with an error.
    const std::string failed = stderrOf([&] {
        chosen = popUp(e, *menu, {40, 150}, {popupsShown(1), act([&] {
                                                 xcb_connection_t* c = e.embedding->presenter().connection();
                                                 xcb_map_window(c, driver->root() + 0x7777);
                                                 xcb_flush(c);
                                             })});
    });
    EXPECT_FALSE(chosen);
    EXPECT_NE(failed.find("X11 menu: dismissed after an X error"), std::string::npos) << failed;
    EXPECT_TRUE(driver->popups().empty());
    EXPECT_TRUE(driver->inputIsFree());

    const std::string lost = stderrOf([&] {
        chosen = popUp(e, *menu, {40, 150}, {popupsShown(1), act([&] { display.stop(); })});
    });
    EXPECT_FALSE(chosen);
    EXPECT_NE(lost.find("X11 menu: dismissed"), std::string::npos) << lost;
    EXPECT_FALSE(e.embedding->pump());
}

}  // namespace
