// The info display: its factory row, the rest view with the fitted preset name, the info view
// of display infos, the drag status, the installer's progress, its menus, properties and drops.

#include "tests/GS_View/Controls/text/InfoDisplayFixture.h"

#include "GS_View/GS_Colour.h"
#include "GS_View/GS_DragDrop.h"
#include "GS_View/GS_Menu.h"
#include "archives/GS_FileArchive.h"
#include "presets/GS_PresetFileKinds.h"
#include "tests/GS_View/AlertResponder.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <functional>
#include <limits>

namespace {

namespace fs = std::filesystem;
using gs::test::captureLog;
using gs::test::contains;
using gs::test::HeadlessViewMan;
using gs::test::MenuEntry;

// A rectangle as four numbers, for comparisons.
std::array<float, 4> box(const GS_Rect& r) { return {r.x, r.y, r.width, r.height}; }


class InfoDisplayTest : public gs::test::InfoDisplayFixture {
protected:
    void presetName(GS_View_InfoDisplay* info, const char* name)
    {
        captureLog([&] { info->receiveMessage(nullptr, GS_Message::kPresetNameChanged, 0, const_cast<char*>(name)); });
    }
    // Display info `index` with these texts, announced as the view manager announces it.
    void showInfo(std::int32_t index, const void* object, const char* name, const char* text)
    {
        GS_displayInfo* info = viewMan->getDisplayInfo(index);
        info->object = object;
        std::snprintf(info->name, sizeof info->name, "%s", name);
        std::snprintf(info->text, sizeof info->text, "%s", text);
        captureLog([&] { viewMan->setDisplayInfoState(index, true); });
    }
    // A shown preset of the list "Presets" in `folder`.
    void addShown(const char* name, const fs::path& folder = "/presets/User")
    {
        list->getShownPresets().push_back(gs::test::makeRow(name, ".qvp", folder));
    }
    // Presses the display at its centre with `modifiers`; the menu's choice is `chooser`'s.
    std::vector<MenuEntry> openMenu(GS_View_InfoDisplay* info, std::uint32_t modifiers,
                                    HeadlessViewMan::Chooser chooser = nullptr)
    {
        viewMan->chooser = std::move(chooser);
        const GS_Rect* b = info->getBounds();
        press(b->x + b->width / 2, b->y + b->height / 2, modifiers);
        release(b->x + b->width / 2, b->y + b->height / 2);
        viewMan->chooser = nullptr;
        return viewMan->lastMenu;
    }
    static std::vector<std::string> titles(const std::vector<MenuEntry>& menu, std::int32_t number = 0)
    {
        std::vector<std::string> out;
        for (const MenuEntry& e : menu)
            if (e.menu == number) out.push_back(e.title);
        return out;
    }
    static const MenuEntry* entryTitled(const std::vector<MenuEntry>& menu, const std::string& title)
    {
        for (const MenuEntry& e : menu)
            if (e.title == title) return &e;
        return nullptr;
    }
};

// The registry's "InfoDisplay" makes the status line: four ports, three colour slots and one
// graphic slot, member of the display and timer chains, the product name with version, the
// two init actions under the type name, and the PCore ports bound once it is shown.
TEST_F(InfoDisplayTest, TheFactoryBuildsTheStatusLine)
{
    GS_View_InfoDisplay* info = placeDisplay();
    ASSERT_NE(info, nullptr);
    EXPECT_STREQ(info->getTypeName(), "InfoDisplay");
    ASSERT_EQ(info->getNumPorts(), 4);
    const char* ports[] = {"integer", "MIDILearnMode", "MIDILearnType", "Display PAGES"};
    for (std::int32_t i = 0; i < 4; ++i) EXPECT_STREQ(info->getPortDescriptor(i)->name, ports[i]);
    ASSERT_EQ(info->getNumColours(), 3);
    EXPECT_STREQ(info->getColourSlotName(0), "Background");
    EXPECT_STREQ(info->getColourSlotName(2), "Text");
    ASSERT_EQ(info->getNumGraphics(), 1);
    EXPECT_STREQ(info->getGraphicSlotName(0), "Background");
    EXPECT_NE(info->getObjectFlags() & GS_ViewControl::kDisplayChainBit, 0u);
    EXPECT_TRUE(info->wantsTimer());
    EXPECT_EQ(info->getProductName(), "Quorivane 1.2.0");
    EXPECT_EQ(info->getInfoCountdown(), 10);
    EXPECT_EQ(info->getShownInfo(), 1);
    EXPECT_EQ(info->getInfoDisplayType(), 0xFFFFu);
    EXPECT_EQ(info->getButtonActionProvider(), static_cast<View_AbstractButtonActionProvider*>(info));

    std::vector<View_ButtonAction*> actions;
    info->getButtonActions(actions);
    ASSERT_EQ(actions.size(), 2u);
    EXPECT_STREQ(actions[0]->getFullName(), "InfoDisplay:init plugin state");
    EXPECT_STREQ(actions[1]->getFullName(), "InfoDisplay:init plugin state confirm");

    EXPECT_EQ(info->getParamInfo(0), nullptr) << "no version module in the description";
    EXPECT_EQ(info->getParamInfo(1), &view->record(view->midiL));
    EXPECT_EQ(info->getParamInfo(2), &view->record(view->midiT));
    EXPECT_EQ(info->getParamInfo(3), &view->record(view->pagesOn));
    EXPECT_EQ(info->tableEntry(1, 2), "lock");
    EXPECT_EQ(info->tableEntry(2, 1), "nrpn");
}

// At rest: the product name while no real preset is loaded, else the preset name centred on
// the big line at a size fitted to its length and the line's width.
TEST_F(InfoDisplayTest, TheRestViewShowsTheProductOrTheFittedPresetName)
{
    constexpr float kBig = 9 * 2.4f;
    const struct {
        float width;
        const char* name;
        bool product;
        float size;
        std::int32_t vAlignment;
    } cases[] = {
        {560, "", true, 9, 0},
        {560, "-- INIT --", true, 9, 0},
        {560, "initialize", true, 9, 0},
        {560, "Fifteen chars!!", false, kBig, 0},
        {560, "H\xC3\xA4ll\xC3\xB6 W\xC3\xB6rld S\xC3\xBC" "d", false, kBig, 0},  // 15 characters, 19 bytes
        {560, "Sixteen chars!!!", false, kBig * 2 / 3, 1},
        {560, "Twenty-six characters long", false, kBig * 2 / 3, 1},
        {560, "Twenty-seven characters lon", false, 9 * 1.15f, 1},
        {150, "Fifteen chars!!", false, kBig * 2 / 3, 1},   // too wide at the big size
        {100, "Twenty characters!!!", false, 9 * 1.15f, 1},  // too wide at two thirds as well
    };
    for (const auto& c : cases) {
        fresh();
        GS_View_InfoDisplay* info = placeDisplay({20, 20, c.width, 24});
        ASSERT_NE(info, nullptr);
        presetName(info, c.name);
        const auto& texts = drawn(info);
        ASSERT_EQ(texts.size(), 1u) << c.name;
        const auto& t = texts[0];
        if (c.product) {
            EXPECT_EQ(t.text, "Quorivane 1.2.0") << c.name;
            EXPECT_EQ(box(t.rect), box({20, 20 + 24 * 0.05f, c.width, 24})) << c.name;
            EXPECT_EQ(t.alignment, 0);
            EXPECT_EQ(t.vAlignment, 0);
            EXPECT_FLOAT_EQ(t.size, 9);
            continue;
        }
        EXPECT_EQ(t.text, c.name);
        EXPECT_EQ(box(t.rect), box({20, 20 + 24 * -0.1f, c.width, 24})) << c.name;
        EXPECT_EQ(t.alignment, 1) << c.name;
        EXPECT_FLOAT_EQ(t.size, c.size) << c.name;
        EXPECT_EQ(t.vAlignment, c.vAlignment) << c.name;
    }
}

// The fitted size is measured once per name: a later drawing at another width keeps it.
TEST_F(InfoDisplayTest, TheNameIsFittedOncePerName)
{
    GS_View_InfoDisplay* info = placeDisplay();
    presetName(info, "Fifteen chars!!");
    drawn(info);
    info->changeBounds(false, 0, 0, -450, 0);  // now 110 wide: too narrow for the big size
    EXPECT_FLOAT_EQ(drawn(info)[0].size, 9 * 2.4f);
    presetName(info, "Fifteen chars!!");
    EXPECT_FLOAT_EQ(drawn(info)[0].size, 9 * 2.4f) << "the same name again is not fitted again";
    presetName(info, "Other fifteen!!");
    EXPECT_FLOAT_EQ(drawn(info)[0].size, 9 * 2.4f * 2 / 3);
}

// Display infos: parameter info (0) is ignored for 10 ticks after a preset change, edit info
// (1) is not; "infodisplaytype" masks either; a shown info lasts 100 ticks and every display
// of the chain hears it.
TEST_F(InfoDisplayTest, DisplayInfosShowForAHundredTicksUnlessMaskedOrQuiet)
{
    const struct {
        const char* type;
        std::int32_t ticksAfterPresetChange;
        std::int32_t index;
        bool shown;
    } cases[] = {
        {"FFFF", 10, 0, true}, {"FFFF", 9, 0, false}, {"FFFF", 0, 1, true},
        {"2", 10, 0, false},   {"2", 10, 1, true},    {"1", 10, 1, false},
    };
    for (const auto& c : cases) {
        fresh();
        GS_View_InfoDisplay* info = placeDisplay();
        auto* second = place<GS_View_InfoDisplay>("InfoDisplay", {20, 60, 200, 24});
        viewMan->updateDisplayChain();
        info->setProperty("infodisplaytype", 0, c.type);
        presetName(info, "Hall");
        ticks(info, c.ticksAfterPresetChange);
        ticks(second, 20);
        showInfo(c.index, nullptr, "Dry", "50 %");
        const std::string label = std::string(c.type) + " index " + std::to_string(c.index);
        EXPECT_EQ(info->getInfoCountdown(), c.shown ? 100 : 0) << label;
        if (c.shown) {
            EXPECT_EQ(info->getShownInfo(), c.index) << label;
        }
        EXPECT_EQ(second->getInfoCountdown(), 100) << "the chain goes on: " << label;
    }

    fresh();
    GS_View_InfoDisplay* info = placeDisplay();
    presetName(info, "Hall");
    ticks(info, 10);
    showInfo(0, nullptr, "Dry", "50 %");
    ticks(info, 99);
    EXPECT_EQ(drawn(info).size(), 2u) << "the info view";
    const std::int32_t before = info->getInvalidateCount();
    ticks(info, 1);
    EXPECT_EQ(info->getInfoCountdown(), 0);
    EXPECT_GT(info->getInvalidateCount(), before) << "the end of the info view redraws";
    EXPECT_EQ(drawn(info).at(0).text, "Hall");

    // A preset change reported by message kPresetChanged quiets parameter info as well.
    ticks(info, 100);
    captureLog([&] { info->receiveMessage(nullptr, GS_Message::kPresetChanged, 0, nullptr); });
    showInfo(0, nullptr, "Dry", "50 %");
    EXPECT_EQ(info->getInfoCountdown(), 0);
    ticks(info, 10);

    showInfo(0, nullptr, "Dry", "50 %");
    vec2 inside{30, 30};
    EXPECT_TRUE(info->mouseEnter(&inside));
    EXPECT_EQ(info->getInfoCountdown(), 0) << "the pointer entering ends it";
}

// The info view: the object's name above, the info's name below, and its text right aligned:
// up to 13 characters on the big line in the large font, longer on the lower line.
TEST_F(InfoDisplayTest, TheInfoViewPutsShortValuesInTheLargeFont)
{
    GS_View_InfoDisplay* info = placeDisplay();
    ticks(info, GS_View_InfoDisplay::kQuietTicks);
    GS_parameterModuleInfo* reverb = view->getModuleInfo(module);
    std::strcpy(reverb->displayName, "Reverb");
    const struct {
        const char* text;
        bool big;
    } cases[] = {{"13 characters", true}, {"14 characters!", false}};
    for (const auto& c : cases) {
        showInfo(0, reverb, "Feedback", c.text);
        const auto& texts = drawn(info);
        ASSERT_EQ(texts.size(), 3u) << c.text;
        EXPECT_EQ(texts[0].text, "Reverb");
        EXPECT_EQ(texts[0].rect.y, 20 + 24 * 0.05f);
        EXPECT_EQ(texts[1].text, "Feedback");
        EXPECT_EQ(texts[1].rect.y, 20 + 24 * 0.5f);
        EXPECT_EQ(texts[2].text, c.text);
        EXPECT_EQ(texts[2].alignment, 2);
        EXPECT_FLOAT_EQ(texts[2].size, c.big ? 9 * 2.4f : 9) << c.text;
        EXPECT_EQ(texts[2].rect.y, c.big ? 20 + 24 * -0.1f : 20 + 24 * 0.5f) << c.text;
    }
    // Edit info names the control it is about.
    showInfo(1, static_cast<GS_GuiObject*>(info), "Bounds", "x/y 20/20 w/h 560x24");
    EXPECT_EQ(drawn(info).at(0).text, "Info");
    // Parameter info whose object is no module record (the grid's switch puts its control
    // there) names no module.
    ticks(info, 100);
    showInfo(0, static_cast<GS_GuiObject*>(info), "Grid", "on");
    const auto& texts = drawn(info);
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_EQ(texts[0].text, "Grid");
}

// Message kDropTextChanged: the session's message with its "%1" replaced, centred in the bounds; it stands
// over the info view until a message without text ends it.
TEST_F(InfoDisplayTest, TheDragStatusReplacesThePlaceholderAndShowsCentred)
{
    GS_View_InfoDisplay* info = placeDisplay();
    GS_DragDrop::Session session;
    const struct {
        const char* message;
        const char* argument;
        const char* shown;
    } cases[] = {
        {"Load & Copy to %1", "User/Halls", "Load & Copy to User/Halls"},
        {"Load Preset", "ignored", "Load Preset"},
        {"%1 and %1", "A", "A and %1"},
        {"", "", ""},
    };
    for (const auto& c : cases) {
        session.getCore().mInfo = {1, c.message, c.argument, 1};
        captureLog([&] { info->receiveMessage(nullptr, GS_Message::kDropTextChanged, 0, &session); });
        EXPECT_EQ(info->getStatusText(), c.shown);
        if (*c.shown == '\0') continue;
        const auto& texts = drawn(info);
        ASSERT_EQ(texts.size(), 1u);
        EXPECT_EQ(texts[0].text, c.shown);
        EXPECT_EQ(box(texts[0].rect), box({20, 20, 560, 24}));
        EXPECT_EQ(texts[0].alignment, 1);
        EXPECT_EQ(texts[0].vAlignment, 1);
    }
}

// Message kArchiveProgress: the worker's text with "current/total:" for two items or more, the bar in the
// text colour at half brightness and the rounded percentage; polled once per tick, redrawn
// only when the text or the percentage changed.
TEST_F(InfoDisplayTest, ProgressShowsTextBarAndPercentAndRedrawsOnlyOnChange)
{
    GS_View_InfoDisplay* info = placeDisplay();
    auto* ink = new GS_Colour(viewMan.get(), "ink", 0x80A0C0FFu);
    viewMan->addColour(ink);
    info->setColour(ink, 2);
    auto progress = std::make_shared<GS_FileArchive::Progress>();
    progress->setLastMessage("Halls.set");
    progress->setCount(1, 3);
    progress->setProgress(33.3f);
    captureLog([&] { info->receiveMessage(nullptr, GS_Message::kArchiveProgress, 0, &progress); });
    ticks(info, 1);
    const auto& texts = drawn(info);
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_EQ(texts[0].text, "1/3:Halls.set");
    EXPECT_EQ(texts[0].rect.y, 20 + 24 * 0.05f);
    EXPECT_EQ(texts[0].alignment, 0);
    EXPECT_EQ(texts[1].text, " 33%");
    EXPECT_EQ(texts[1].alignment, 1);
    EXPECT_EQ(texts[1].colour, 0x80A0C0FFu);
    const GS_Rect bar{20, 20 + 24 * 0.5f, 560, 12};
    ASSERT_FALSE(recorder.strokes.empty());
    EXPECT_EQ(box(recorder.strokes.back().rect), box(bar));
    EXPECT_EQ(recorder.strokes.back().colour, 0x405060FFu);
    ASSERT_FALSE(recorder.fills.empty());
    const GS_Rect filled = recorder.fills.back().rect;
    EXPECT_EQ(recorder.fills.back().colour, 0x405060FFu);
    EXPECT_EQ(box({filled.x, filled.y, 0, filled.height}), box({20, bar.y, 0, 12}));
    EXPECT_FLOAT_EQ(filled.width, 560 * 0.33f);

    // The percentage runs on its own, beside the count.
    const struct {
        const char* text;
        std::int32_t done;
        std::int32_t all;
        float percent;
        bool redraw;
    } steps[] = {
        {"Halls.set", 1, 3, 33.3f, false},
        {"Rooms.set", 1, 3, 33.3f, true},
        {"Rooms.set", 2, 3, 33.3f, true},  // a new count is a new line
        {"Rooms.set", 2, 3, 33.4f, false},  // the same rounded percentage
        {"Rooms.set", 2, 3, 0.0f, true},
        {"Rooms.set", 3, 3, 100.0f, true},
    };
    for (const auto& s : steps) {
        progress->setLastMessage(s.text);
        progress->setCount(s.done, s.all);
        progress->setProgress(s.percent);
        const std::int32_t before = info->getInvalidateCount();
        ticks(info, 1);
        EXPECT_EQ(info->getInvalidateCount() > before, s.redraw) << s.text << " " << s.done << "/" << s.all;
    }

    // The record keeps what the worker gave; the display shows 0 to 100.
    const struct {
        float given;
        const char* shown;
        float barShare;
    } clamps[] = {
        {250.0f, "100%", 1.0f},
        {-5.0f, "  0%", 0.0f},
        {std::numeric_limits<float>::quiet_NaN(), "  0%", 0.0f},
        {std::numeric_limits<float>::infinity(), "  0%", 0.0f},
    };
    for (const auto& c : clamps) {
        progress->setProgress(c.given);
        ticks(info, 1);
        EXPECT_EQ(drawn(info).at(1).text, c.shown) << c.given;
        EXPECT_FLOAT_EQ(recorder.fills.back().rect.width, 560 * c.barShare) << c.given;
        if (std::isnan(c.given)) EXPECT_TRUE(std::isnan(progress->getProgress()));
        else EXPECT_EQ(progress->getProgress(), c.given);
    }

    progress->setCount(1, 1);
    ticks(info, 1);
    EXPECT_EQ(drawn(info).at(0).text, "Rooms.set") << "one item: no count";
}

// After the worker reports its end the progress stays 6 seconds, then the rest view returns.
TEST_F(InfoDisplayTest, TheProgressIsHeldSixSecondsAfterItsEnd)
{
    gs::test::ManualMicroseconds clock;
    GS_View_InfoDisplay* info = placeDisplay();
    presetName(info, "Hall");
    auto progress = std::make_shared<GS_FileArchive::Progress>();
    progress->setLastMessage("Done");
    captureLog([&] { info->receiveMessage(nullptr, GS_Message::kArchiveProgress, 0, &progress); });
    ticks(info, 1);
    progress->abort();
    ticks(info, 1);
    EXPECT_TRUE(info->isProgressHolding());
    clock.advance(GS_View_InfoDisplay::kProgressHoldMicroseconds - 1);
    ticks(info, 1);
    EXPECT_TRUE(info->hasProgress());
    EXPECT_EQ(drawn(info).at(0).text, "Done");
    clock.advance(1);
    const std::int32_t before = info->getInvalidateCount();
    ticks(info, 1);
    EXPECT_FALSE(info->hasProgress());
    EXPECT_GT(info->getInvalidateCount(), before);
    EXPECT_EQ(drawn(info).at(0).text, "Hall");
    EXPECT_EQ(progress.use_count(), 1) << "the display let go of the record";
}

// The display takes part in the ticks only while something counts down or runs: each message
// that starts a countdown or a job brings it back.
TEST_F(InfoDisplayTest, TheDisplayTicksOnlyWhileSomethingCountsDownOrRuns)
{
    GS_View_InfoDisplay* info = placeDisplay();
    presetName(info, "Hall");
    const auto settle = [&] {
        ticks(info, GS_View_InfoDisplay::kInfoTicks + GS_View_InfoDisplay::kQuietTicks);
        return info->wantsTimer();
    };
    EXPECT_FALSE(settle()) << "the quiet time after the name ran out";

    const struct {
        const char* what;
        std::function<void()> send;
    } wakers[] = {
        {"a display info", [&] { showInfo(1, nullptr, "Dry", "50 %"); }},
        {"a preset change", [&] { captureLog([&] { info->receiveMessage(nullptr, GS_Message::kPresetChanged, 0, nullptr); }); }},
        {"a preset name", [&] { presetName(info, "Plate"); }},
        {"a job's progress",
         [&] {
             auto job = std::make_shared<GS_FileArchive::Progress>();
             captureLog([&] { info->receiveMessage(nullptr, GS_Message::kArchiveProgress, 0, &job); });
             job->abort();
         }},
        {"a bound mode", [&] { captureLog([&] { info->connectParameterPort(0, &view->record(view->vers)); }); }},
    };
    gs::test::ManualMicroseconds clock;
    for (const auto& w : wakers) {
        w.send();
        EXPECT_TRUE(info->wantsTimer()) << w.what;
        ticks(info, 1);
        clock.advance(GS_View_InfoDisplay::kProgressHoldMicroseconds);
        const bool still = settle();
        EXPECT_EQ(still, std::string(w.what) == "a bound mode") << w.what << ": a bound mode is read on";
    }
}

// The context menu lists the list's shown presets with the current one checked, then "init";
// choosing a preset loads its file; choosing nothing forgets the listed paths.
TEST_F(InfoDisplayTest, TheMenuListsTheShownPresetsAndLoadsTheChosenOne)
{
    GS_View_InfoDisplay* info = placeDisplay();
    for (const char* name : {"Hall", "Room", "Plate"}) addShown(name);
    list->setCurrentPreset("Room", "qvp", 0, false);

    auto menu = openMenu(info, 0);
    EXPECT_EQ(titles(menu), (std::vector<std::string>{"Hall", "Room", "Plate", "-", "init"}));
    const MenuEntry* room = entryTitled(menu, "Room");
    ASSERT_NE(room, nullptr);
    EXPECT_EQ(room->id, GS_MenuItemId::of(2, 5).value);
    EXPECT_EQ(room->flags & 0xFFFF00u, GS_Menu::kCheckableFlag | GS_Menu::kCheckedFlag);
    EXPECT_EQ(entryTitled(menu, "Hall")->flags & 0xFFFF00u, GS_Menu::kCheckableFlag);
    EXPECT_EQ(entryTitled(menu, "init")->id, GS_MenuItemId::of(400, 5).value);
    EXPECT_EQ(info->getPresetPaths().size(), 0u) << "nothing chosen";

    openMenu(info, 0, HeadlessViewMan::choose("Plate"));
    EXPECT_EQ(list->getPresetFileRequests(), (std::vector<std::string>{"/presets/User/Plate.qvp"}));
    EXPECT_TRUE(info->getPresetPaths().empty());

    list->getShownPresets().clear();
    EXPECT_EQ(titles(openMenu(info, 0)), (std::vector<std::string>{"init"})) << "no presets, no separator";
}

// With Control: the MIDI learn submenu (values checked, "Show Midi pages"), with "channel"
// the host layout and surround entries when the engine has them, and the version modes of
// port 0; choosing sets the parameter.
TEST_F(InfoDisplayTest, TheControlMenuOffersLearnChannelAndModeEntries)
{
    GS_View_InfoDisplay* info = placeDisplay();
    addShown("Hall");
    info->setProperty("channel", 0, "YES");
    captureLog([&] { info->connectParameterPort(0, &view->record(view->vers)); });
    EXPECT_EQ(info->tableEntry(0, 0), "Classic mode");
    EXPECT_EQ(info->tableEntry(0, 2), "Current mode (native)");
    EXPECT_EQ(info->getModeMaximum(), 3);

    auto menu = openMenu(info, GS_Modifiers::kControl);
    EXPECT_EQ(titles(menu, 1), (std::vector<std::string>{"off", "learn", "lock", "-", "cc", "nrpn", "-",
                                                         "Show Midi pages"}));
    EXPECT_EQ(entryTitled(menu, "learn")->id, GS_MenuItemId::of(1, 25).value);
    EXPECT_NE(entryTitled(menu, "learn")->flags & GS_Menu::kCheckedFlag, 0u);
    EXPECT_EQ(entryTitled(menu, "Show Midi pages")->id, GS_MenuItemId::of(0, 25).value)
        << "pages are on: the entry turns them off";
    EXPECT_EQ(titles(menu), (std::vector<std::string>{"MIDI Controllers", "-", "init", "-", "auto/surround",
                                                      "multichannel", "stereo 1+2", "stereo 3+4", "stereo 5+6",
                                                      "stereo 7+8", "mono", "stereo-surround", "mono-surround", "-",
                                                      "all channels", "no lfe", "dry c + lfe", "-", "Classic mode",
                                                      "Modern plus mode", "Current mode (native)"}))
        << "no presets with Control";
    EXPECT_EQ(entryTitled(menu, "stereo 1+2")->flags & 0xFFFF00u, 0x60000u);
    EXPECT_EQ(entryTitled(menu, "mono")->flags & 0xFFFF00u, 0u);
    EXPECT_EQ(entryTitled(menu, "no lfe")->flags & 0xFFFF00u, 0x60000u);
    EXPECT_EQ(entryTitled(menu, "Modern plus mode")->id, GS_MenuItemId::of(1, 23).value);
    EXPECT_NE(entryTitled(menu, "Modern plus mode")->flags & GS_Menu::kCheckedFlag, 0u);

    const struct {
        const char* title;
        std::int32_t parameter;
        float value;
    } choices[] = {
        {"mono", view->chLay, 6}, {"dry c + lfe", view->surrO, 2}, {"lock", view->midiL, 2},
        {"Current mode (native)", view->vers, 3},
    };
    for (const auto& c : choices) {
        openMenu(info, GS_Modifiers::kControl, HeadlessViewMan::choose(c.title));
        EXPECT_FLOAT_EQ(value(c.parameter), c.value) << c.title;
    }

    // Without the channel parameters (and no mode port) nothing follows their separator.
    gs::test::InfoView::withChannelParameters = false;
    fresh();
    info = placeDisplay();
    info->setProperty("channel", 0, "YES");
    menu = openMenu(info, GS_Modifiers::kControl);
    EXPECT_EQ(titles(menu), (std::vector<std::string>{"MIDI Controllers", "-", "init", "-"}));
}

// Port 0's version mode: read at each preset name, every 50 ticks and 10 ticks after the user
// chose one; a mode older than the native one shows its first word faintly at the large size.
TEST_F(InfoDisplayTest, AnOlderVersionModeShowsFaintlyAndIsPolled)
{
    GS_View_InfoDisplay* info = placeDisplay();
    auto* ink = new GS_Colour(viewMan.get(), "ink", 0x80A0C0FFu);
    viewMan->addColour(ink);
    info->setColour(ink, 2);
    captureLog([&] { info->connectParameterPort(0, &view->record(view->vers)); });
    presetName(info, "Hall");
    EXPECT_EQ(info->getCurrentMode(), 2);
    const auto texts = drawn(info);
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_EQ(texts[0].text, "Modern");
    EXPECT_FLOAT_EQ(texts[0].size, 9 * 2.4f);
    EXPECT_EQ(texts[0].alignment, 2);
    EXPECT_EQ(box(texts[0].rect), box({22, 21, 556, 24}));
    EXPECT_EQ(texts[0].colour, 0x80A0C019u) << "a tenth of the text colour's alpha";
    EXPECT_EQ(texts[1].text, "Hall");
    EXPECT_EQ(texts[1].colour, 0x80A0C0FFu);

    ticks(info, 1);  // the first poll; the next is 50 ticks later
    view->setValue(view->vers, 3);
    ticks(info, 50);
    EXPECT_EQ(info->getCurrentMode(), 2);
    const std::int32_t before = info->getInvalidateCount();
    ticks(info, 1);
    EXPECT_EQ(info->getCurrentMode(), 3);
    EXPECT_GT(info->getInvalidateCount(), before);
    EXPECT_EQ(drawn(info).size(), 1u) << "the native mode shows no note";

    openMenu(info, GS_Modifiers::kControl, HeadlessViewMan::choose("Classic mode"));
    EXPECT_FLOAT_EQ(value(view->vers), 1);
    ticks(info, 10);
    EXPECT_EQ(info->getCurrentMode(), 3);
    ticks(info, 1);
    EXPECT_EQ(info->getCurrentMode(), 1);

    // A locked display opens no menu.
    info->setEditState(info->getEditState() | 0x20000u);
    const std::int32_t menus = viewMan->menusRun;
    openMenu(info, 0);
    EXPECT_EQ(viewMan->menusRun, menus);
}

// The edit menu's own items: the two info bits and "channel info", whose hit area then grows
// 12 pixels downwards.
TEST_F(InfoDisplayTest, TheEditMenuTogglesTheInfoBitsAndChannel)
{
    GS_View_InfoDisplay* info = placeDisplay();
    vec2 below{100, 50};
    EXPECT_NE(viewMan->getRootControl()->getControlInPoint(&below, false, nullptr), info);
    const struct {
        const char* title;
        std::uint32_t type;
        bool channel;
    } steps[] = {
        {"parameter info", 0xFFFE, false},
        {"edit info", 0xFFFC, false},
        {"parameter info", 0xFFFD, false},
        {"channel info", 0xFFFD, true},
    };
    for (const auto& s : steps) {
        viewMan->chooser = HeadlessViewMan::choose(s.title);
        vec2 at{100, 30};
        captureLog([&] { info->buildEditMenu(&at, true); });
        EXPECT_EQ(info->getInfoDisplayType(), s.type) << s.title;
        EXPECT_EQ(info->isChannelOn(), s.channel) << s.title;
    }
    EXPECT_EQ(viewMan->getRootControl()->getControlInPoint(&below, false, nullptr), info);
    info->setEditState(info->getEditState() | 0x20000u);
    EXPECT_NE(viewMan->getRootControl()->getControlInPoint(&below, false, nullptr), info) << "locked";
    info->setEditState(info->getEditState() & ~0x20000u);
    const MenuEntry* edit = entryTitled(viewMan->lastMenu, "edit info");
    ASSERT_NE(edit, nullptr);
    EXPECT_EQ(edit->id, GS_MenuItemId::of(2, 5).value);
    EXPECT_EQ(entryTitled(viewMan->lastMenu, "channel info")->id, GS_MenuItemId::of(100, 5).value);
}

// The eight property rows and the records a script keeps; read back they give the same.
TEST_F(InfoDisplayTest, PropertiesAndScriptRecordsRoundTrip)
{
    GS_View_InfoDisplay* info = placeDisplay();
    GS_PropertyDescriptor rows[16]{};
    ASSERT_EQ(info->getProperties(rows), 8);
    const char* names[] = {"FontSize", "FontVOffset", "FontAlignment", "FontVAlignment",
                           "bigFontScale", "topOffset", "bottomOffset", "bigOffset"};
    for (std::int32_t i = 0; i < 8; ++i) EXPECT_STREQ(rows[i].name, names[i]);

    const std::string plain = gs::test::ownPropertyRecords(info);
    EXPECT_TRUE(contains(plain, "name='bigFontScale' id='0' value='2.40'"));
    EXPECT_TRUE(contains(plain, "name='bottomOffset' id='0' value='0.50'"));
    EXPECT_TRUE(contains(plain, "\nPROPERTY control='Info' name='infodisplaytype' id='0' value='FFFF'"));
    EXPECT_FALSE(contains(plain, "name='channel'"));

    info->setProperty("infodisplaytype", 0, "2");
    info->setProperty("channel", 0, "NO");  // any value turns it on
    const std::string changed = gs::test::ownPropertyRecords(info);
    EXPECT_TRUE(contains(changed, "name='infodisplaytype' id='0' value='2'"));
    EXPECT_TRUE(contains(changed, "\nPROPERTY control='Info' name='channel' id='0' value='YES'"));

    auto* copy = place<GS_View_InfoDisplay>("InfoDisplay", {20, 100, 200, 24});
    captureLog([&] { copy->setName("Info"); });
    gs::test::applyPropertyRecords(copy, changed);
    EXPECT_EQ(copy->getInfoDisplayType(), 2u);
    EXPECT_TRUE(copy->isChannelOn());
    EXPECT_EQ(gs::test::ownPropertyRecords(copy), changed);
    for (const char* bad : {"zz", "", "12G", "123456789"}) {
        const std::string log = captureLog([&] { copy->setProperty("infodisplaytype", 0, bad); });
        EXPECT_EQ(copy->getInfoDisplayType(), 2u) << "not a number: kept '" << bad << "'";
        EXPECT_TRUE(contains(log, "is not hexadecimal")) << bad;
    }
}

// --- drops ---------------------------------------------------------------------------------

class InfoDisplayDropTest : public InfoDisplayTest {
protected:
    void SetUp() override
    {
        InfoDisplayTest::SetUp();
        info = placeDisplay();
        folder = gs::test::makeTempDir("info-drop");
        for (const char* name : {"Hall.qvp", "Room.qvp"})
            gs::test::writeFile(folder / name, "/*@Meta\n*/\n#cm=main\n#GS=Quorivane\nCcOp=50.00\n");
        gs::test::writeFile(folder / "Alien.qvp", "#cm=main\n#GS=Otherverb\n");
        userFolder = folder / "User";
        fs::create_directories(userFolder);
    }
    // A drag of `files` over the display with these modifiers, allowed operations and source.
    std::unique_ptr<GS_DragDrop::Session> dragOver(const std::vector<fs::path>& files, std::uint32_t modifiers,
                                                   std::int32_t allowed, GS_Clipboard::Initiator* source = nullptr)
    {
        auto session = std::make_unique<GS_DragDrop::Session>();
        GS_DragDrop::SessionCore& core = session->getCore();
        captureLog([&] { viewMan->makeClipboardItemsForPaths(files, gs::test::itemsOf(core)); });
        core.mModifierKeys = modifiers;
        gs::test::allowOperations(core, allowed);
        gs::test::setDragSource(core, source);
        core.mMousePoint = {100, 30};
        captureLog([&] { viewMan->handleDragUpdate(session.get()); });
        return session;
    }
    void selectFolder(std::unique_ptr<PresetFolder> selected)
    {
        PresetFolder* f = list->getRootFolder()->addChild(std::move(selected));
        list->setSelectedFolder(f, false);
    }

    struct Source : GS_Clipboard::Initiator {
        explicit Source(std::string name) : title(std::move(name)) {}
        void fillClipboardItems(GS_Clipboard::Clipboard&) override {}
        std::int32_t getAllowedOperations() override { return 0; }
        void dragEnded(const std::vector<std::filesystem::path>&, bool) override {}
        std::string getTitle() override { return title; }
        GS_Clipboard::DragImageInfo getDragImageInfo(const std::string&, std::int32_t) override { return {}; }
        std::string title;
    };

    GS_View_InfoDisplay* info = nullptr;
    fs::path folder;
    fs::path userFolder;
};

// What a drop would do: one preset file, a ready database and a source that allows it; with
// Option and an existing selected file folder, a copy into it, or where a drop on it goes ("User"
// for the factory bank in "Local").
TEST_F(InfoDisplayDropTest, TheAnswerNamesLoadOrLoadAndCopy)
{
    constexpr std::uint32_t kOption = GS_Modifiers::kOption;
    const struct {
        const char* label;
        std::vector<const char*> files;
        std::uint32_t modifiers;
        std::int32_t allowed;
        const char* selected;  // the folder selected: none, "User", or "Local" beside "User"
        bool removeUserFolder;
        const char* sourceTitle;  // null: from outside
        std::int32_t databaseState;
        const char* message;
        const char* argument;
        std::int32_t operation;
    } cases[] = {
        {"plain", {"Hall.qvp"}, 0, 55, nullptr, false, nullptr, 6, "Load Preset", "", 1},
        {"option without folder", {"Hall.qvp"}, kOption, 55, nullptr, false, nullptr, 6, "Load Preset", "", 1},
        {"option with folder", {"Hall.qvp"}, kOption, 55, "User", false, nullptr, 6, "Load & Copy to %1", "/User", 4},
        {"option with the factory bank", {"Hall.qvp"}, kOption, 55, "Local", false, nullptr, 6, "Load & Copy to %1",
         "/User", 4},
        {"folder without option", {"Hall.qvp"}, 0, 55, "User", false, nullptr, 6, "Load Preset", "", 1},
        {"copy refused", {"Hall.qvp"}, kOption, 1, "User", false, nullptr, 6, "Not Allowed", "", 0},
        {"generic refused", {"Hall.qvp"}, 0, 4, nullptr, false, nullptr, 6, "Not Allowed", "", 0},
        {"folder gone", {"Hall.qvp"}, kOption, 55, "User", true, nullptr, 6, "Load Preset", "", 1},
        {"two files", {"Hall.qvp", "Room.qvp"}, 0, 55, nullptr, false, nullptr, 6, "Not Allowed", "", 0},
        {"no preset", {"User"}, 0, 55, nullptr, false, nullptr, 6, "Not Allowed", "", 0},
        {"scanning", {"Hall.qvp"}, 0, 55, nullptr, false, nullptr, 2, "Not Allowed", "", 0},
        {"own preset view", {"Hall.qvp"}, 0, 55, nullptr, false, "main", 6, "Load Preset", "", 1},
        {"other view", {"Hall.qvp"}, 0, 55, nullptr, false, "Tuning", 6, "Not Allowed", "", 0},
    };
    for (const auto& c : cases) {
        fresh();
        info = placeDisplay();
        fs::create_directories(userFolder);
        if (c.selected != nullptr && std::string(c.selected) == "Local") {
            fs::create_directories(folder / "Local");
            list->getRootFolder()->addChild(std::make_unique<PresetFSFolder>("User", userFolder));
            selectFolder(std::make_unique<PresetFSFolder>("Local", folder / "Local"));
        } else if (c.selected != nullptr) {
            selectFolder(std::make_unique<PresetFSFolder>("User", userFolder));
        }
        if (c.removeUserFolder) fs::remove_all(userFolder);
        gs::test::reportDatabaseState(*list, c.databaseState);
        std::vector<fs::path> files;
        for (const char* f : c.files) files.push_back(folder / f);
        Source source(c.sourceTitle != nullptr ? c.sourceTitle : "");
        auto session = dragOver(files, c.modifiers, c.allowed, c.sourceTitle != nullptr ? &source : nullptr);
        const GS_DragDrop::Info& answer = session->getCore().mInfo;
        EXPECT_EQ(answer.mMessage, c.message) << c.label;
        EXPECT_EQ(answer.mMessageArg, c.argument) << c.label;
        EXPECT_EQ(answer.mOperation, c.operation) << c.label;
        EXPECT_EQ(answer.mAffectedItems, c.operation != 0 ? 1 : 0) << c.label;
    }
}

// The status of a drag reaches the display as the host view broadcasts it, and the drop loads
// the file after the compatibility check; a file of another product is refused with one alert
// saying why.
TEST_F(InfoDisplayDropTest, TheDropLoadsACompatiblePresetFile)
{
    auto session = dragOver({folder / "Hall.qvp"}, 0, 55);
    captureLog([&] { viewMan->getRootControl()->sendToHost(0, GS_Message::kDropTextChanged, 0, session.get()); });
    EXPECT_EQ(info->getStatusText(), "Load Preset");
    bool dropped = false;
    captureLog([&] { dropped = viewMan->handleDrop(session.get()); });
    EXPECT_TRUE(dropped);
    EXPECT_EQ(list->getPresetFileRequests(), (std::vector<std::string>{(folder / "Hall.qvp").string()}));
    captureLog([&] { viewMan->handleDragEnded(session.get()); });
    captureLog([&] { viewMan->getRootControl()->sendToHost(0, GS_Message::kDropTextChanged, 0, session.get()); });
    EXPECT_EQ(info->getStatusText(), "") << "the end of the drag clears the status";

    auto alien = dragOver({folder / "Alien.qvp"}, 0, 55);
    gs::test::AlertResponderGuard alerts(gs::test::pressButtonTitled("OK"));
    const std::string log = captureLog([&] { dropped = viewMan->handleDrop(alien.get()); });
    EXPECT_FALSE(dropped);
    EXPECT_TRUE(contains(log, "checkDropCompatibility")) << log;
    ASSERT_EQ(alerts.seen.size(), 1u);
    EXPECT_EQ(alerts.seen[0].message, "Drag & Drop Error");
    EXPECT_EQ(alerts.seen[0].informative, "Presets in drag are designed for a different product.");
    EXPECT_EQ(list->getPresetFileRequests().size(), 1u);
}

// With Option the selected folder takes the file first; the first file it made is loaded. A
// folder that reports no files leaves nothing to load; one that fails refuses the drop.
TEST_F(InfoDisplayDropTest, ACopyingDropLoadsWhatTheFolderMade)
{
    const fs::path made = userFolder / "Hall.qvp";
    const struct {
        const char* label;
        std::vector<fs::path> result;
        bool succeeds;
        bool dropped;
        std::vector<std::string> loaded;
    } cases[] = {
        {"copied", {made}, true, true, {made.string()}},
        {"no paths reported", {}, true, true, {}},
        {"copy failed", {made}, false, false, {}},
    };
    for (const auto& c : cases) {
        fresh();
        info = placeDisplay();
        auto owned = std::make_unique<gs::test::CopyingFolder>("User", userFolder, c.result, c.succeeds);
        gs::test::CopyingFolder* target = owned.get();
        selectFolder(std::move(owned));
        auto session = dragOver({folder / "Hall.qvp"}, GS_Modifiers::kOption, 55);
        ASSERT_EQ(session->getCore().mInfo.mOperation, 4) << c.label;
        bool dropped = false;
        captureLog([&] { dropped = viewMan->handleDrop(session.get()); });
        EXPECT_EQ(dropped, c.dropped) << c.label;
        EXPECT_EQ(target->drops, 1) << c.label;
        EXPECT_EQ(list->getPresetFileRequests(), c.loaded) << c.label;
    }
}

// Without the list "Presets" the display answers "Not Allowed" and refuses the drop.
TEST_F(InfoDisplayDropTest, WithoutThePresetListNothingIsAllowed)
{
    view->deleteModulePresetLists();
    GS_DragDrop::Session session;
    GS_Clipboard::Items& items = gs::test::itemsOf(session.getCore());
    captureLog([&] { viewMan->makeClipboardItemsForPaths({folder / "Hall.qvp"}, items); });
    gs::test::allowOperations(session.getCore(), 55);
    EXPECT_EQ(info->getDropInfo(&session).mMessage, "Not Allowed");
    EXPECT_FALSE(info->performDrop(&session));
}

// A parameter that reloads the others, set from the editor, schedules a refresh of every
// parameter and logs the current preset's extension before and after; other parameters do
// neither.
TEST_F(InfoDisplayTest, ATriggerFromTheEditorRefreshesEveryParameterAndLogsTheSuffix)
{
    const std::int32_t randomize = view->addParameter(module, "Rnd", "Randomize", k_int, 0, 1, 0, GS_ParamFlags::trigger);
    ASSERT_NE(placeDisplay(), nullptr);
    captureLog([&] {
        list->setCurrentPreset("Warm Hall", ".qvp", 0, false);
        viewMan->timerTick();
    });
    ASSERT_FALSE(viewMan->isParameterRefreshScheduled());
    const float one = 1;

    std::string log = captureLog([&] { view->view_setParameter(view->pagesOn, &one); });
    EXPECT_EQ(log.find("currentSuffix"), std::string::npos) << log;
    EXPECT_FALSE(viewMan->isParameterRefreshScheduled());

    log = captureLog([&] { view->view_setParameter(randomize, &one); });
    EXPECT_NE(log.find("GS_View_Interface::view_setParameter 1 currentSuffix .qvp\n"), std::string::npos) << log;
    EXPECT_NE(log.find("GS_View_Interface::view_setParameter 2 currentSuffix .qvp\n"), std::string::npos) << log;
    EXPECT_TRUE(viewMan->isParameterRefreshScheduled());
}

}  // namespace
