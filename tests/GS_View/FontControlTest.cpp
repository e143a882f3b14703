// Font controls: the scan of the font folder into the shared font list, the list's life from
// the first font control to the last, the "Font" preferences the settings start from, the
// "font" record and the property rows in the GUI Script, and the "Font" and "Font Size"
// submenus of the edit menu. The view manager records menus and keeps preferences in memory.
#include "GS_View/Controls/text/GS_View_Label.h"
#include "GS_View/GS_Font.h"
#include "GS_View/GS_FontControl.h"
#include "GS_View/GS_ViewMan.h"
#include "tests/GS_View/ContextTestSupport.h"
#include "tests/GS_View/ViewTestRig.h"
#include "tests/support/EditorSandbox.h"
#include "tests/support/GS_TestSupport.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

namespace {

namespace fs = std::filesystem;
using gs::test::captureLog;
using gs::test::writtenProperties;

using Entry = gs::test::MenuEntry;

// Keeps just enough menu state for runMenu to route a choice back to the control that opened the
// menu, and stores each preference under its group, key and module id.
class FontViewMan : public gs::test::MenuRecordingViewMan {
public:
    using MenuRecordingViewMan::MenuRecordingViewMan;

    // Each menu build starts from an empty record, so entries always belong to the latest menu
    // only.
    void beginMenu(GS_ViewControl* control, vec2*, std::int32_t menuValue) override
    {
        entries.clear();
        subMenus = 0;
        menuControl = control;
        openedWith = menuValue;
    }
    // Chooses the entry titled `choice` (none when empty) and hands it to the menu's control, as
    // the platform's menu does.
    std::int32_t runMenu(std::int32_t, std::int32_t) override
    {
        ++runs;
        if (menuControl == nullptr) return 0;
        for (std::size_t i = 0; i < entries.size(); ++i) {
            // Entries flagged 0x10000 head submenus (other entries name their id as their menu),
            // so a choice can only pick a leaf item, never the header titled "Font".
            if (entries[i].title != choice || (entries[i].flags & 0x10000) != 0) continue;
            GS_MenuItem item{entries[i].title.c_str(), entries[i].flags, GS_MenuItemId::fromWord(entries[i].id),
                             entries[i].userData, nullptr};
            // Item numbers are one-based here, so number 0 is left free to mean that nothing was
            // chosen.
            return menuControl->handleMenuCommand(nullptr, openedWith, static_cast<std::int32_t>(i + 1), &item);
        }
        GS_MenuItem none{};
        // With no match, the control still gets a command with number 0 and an empty item, which
        // is how "nothing chosen" reaches it and can still be reported as handled.
        return menuControl->handleMenuCommand(nullptr, openedWith, 0, &none);
    }
    const char* getPreference(const char* group, const char* key, std::int32_t moduleId) override
    {
        // A missing key gives nullptr, which makes the control fall back to its built-in default
        // and store it.
        const auto found = preferences.find({group, key, moduleId});
        return found != preferences.end() ? found->second.c_str() : nullptr;
    }
    void setPreference(const char* group, const char* key, const char* value, std::int32_t moduleId,
                       std::int32_t scope, bool store) override
    {
        preferences[{group, key, moduleId}] = value;
        // Each write is logged as "key=value", plus " stored" when asked to persist and the scope.
        // This lets a test compare the exact order of writes.
        stores.push_back(std::string(key) + "=" + value + (store ? " stored" : "") + " scope " + std::to_string(scope));
    }

    GS_ViewControl* menuControl = nullptr;
    std::int32_t openedWith = 0;
    std::string choice;
    std::int32_t runs = 0;
    std::map<std::tuple<std::string, std::string, std::int32_t>, std::string> preferences;
    std::vector<std::string> stores;
};

// The smallest font control: the class leaves its type name open.
class TextProbe : public GS_FontControl {
public:
    using GS_FontControl::GS_FontControl;
    const char* getTypeName() override { return "TextProbe"; }
};

// Walks the shared list from its head through nextSibling in list order; a null head gives an
// empty vector.
std::vector<std::string> fontNames()
{
    std::vector<std::string> names;
    for (GS_Tree* node = GS_FontControl::getFontList(); node != nullptr; node = node->nextSibling)
        names.emplace_back(static_cast<GS_Font*>(node)->getName());
    return names;
}

class FontControlTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(sandbox.ready());
        // The font list is shared across controls, so a control left alive by an earlier test
        // would keep its old scan and hide this test's font folder.
        ASSERT_EQ(GS_FontControl::getLiveFontControlCount(), 0) << "a font control of another test is alive";
        viewMan = gs::test::makeViewManOf<FontViewMan>(&view, nullptr, nullptr);
        // Path slot 5 is where the scan looks for fonts; clearing it makes the scan fail.
        viewMan->setPath(5, sandbox.fontsFolder());
    }
    void TearDown() override
    {
        // Controls are destroyed before the view manager they were built with. The last one to go
        // must leave the list freed, which the checks below expect.
        controls.clear();
        captureLog([&] { viewMan.reset(); });
        EXPECT_EQ(GS_FontControl::getLiveFontControlCount(), 0);
        EXPECT_EQ(GS_FontControl::getFontList(), nullptr);
    }
    TextProbe* make()
    {
        // The vector owns each control, so erasing an element destroys that control and lowers the
        // live count.
        controls.push_back(std::make_unique<TextProbe>(viewMan.get(), GS_Rect{0, 0, 64, 12}));
        return controls.back().get();
    }
    GS_Font* fontNamed(const char* name)
    {
        return static_cast<GS_Font*>(findChildByName(GS_FontControl::getFontList(), name));
    }
    void touch(const fs::path& path)
    {
        fs::create_directories(path.parent_path());
        // An empty file is enough, because the scan decides by name and path alone.
        gs::test::writeFile(path, "");
    }

    gs::test::EditorSandbox sandbox;
    gs::test::FakeView view;
    std::unique_ptr<FontViewMan> viewMan;
    std::vector<std::unique_ptr<TextProbe>> controls;
};

TEST_F(FontControlTest, TheScanTakesLowerCaseTtfFilesEightFolderLevelsDeepFollowingLinks)
{
    const fs::path fonts = sandbox.fontsFolder();
    touch(fonts / "a.ttf");
    // Of these, only a.ttf becomes a font; b.TTF, c.ttf.txt and the folder named Folder.ttf are
    // all left out.
    touch(fonts / "b.TTF");           // the extension is compared case-sensitively
    touch(fonts / "c.ttf.txt");       // only the last extension counts
    touch(fonts / "Folder.ttf" / "Inner.ttf");  // a folder is scanned, never a font itself
    fs::path deep = fonts;
    // Nine nested levels are made, one font per level; Depth9 at level nine is the one the scan
    // never reaches.
    for (int level = 1; level <= 9; ++level) {
        deep /= "level" + std::to_string(level);
        touch(deep / ("Depth" + std::to_string(level) + ".ttf"));
    }
    const fs::path outside = sandbox.scratch() / "outside";
    touch(outside / "Beyond.ttf");
    touch(outside / "real-font-file");
    // Following the linked folder is what brings in Beyond.ttf from outside the fonts folder.
    fs::create_symlink(outside, fonts / "linked folder");
    fs::create_symlink(outside / "real-font-file", fonts / "Linked.ttf");
    // A link to nothing is skipped, so no Broken font appears.
    fs::create_symlink(outside / "missing", fonts / "Broken.ttf");

    make();
    std::vector<std::string> names = fontNames();
    std::sort(names.begin(), names.end());
    // DejaVuSans is present in the sandbox's fonts folder from the start; it is the only font when
    // nothing else is added.
    EXPECT_EQ(names, (std::vector<std::string>{"Beyond", "DejaVuSans", "Depth1", "Depth2", "Depth3", "Depth4",
                                               "Depth5", "Depth6", "Depth7", "Depth8", "Inner", "Linked", "a"}));
    GS_Font* eight = fontNamed("Depth8");
    ASSERT_NE(eight, nullptr);
    EXPECT_EQ(eight->getFilePath(), (fonts / "level1/level2/level3/level4/level5/level6/level7/level8/Depth8.ttf").string());
    // A linked file keeps the link's own path inside the fonts folder, not its target's path.
    EXPECT_EQ(fontNamed("Linked")->getFilePath(), (fonts / "Linked.ttf").string());
    // Code 32 maps to glyph 3 in the standard table, the value every new font record starts with.
    EXPECT_EQ(fontNamed("Linked")->getGlyphTable()[32], 3);  // the standard table until a context loads it
}

TEST_F(FontControlTest, TheListLivesFromTheFirstFontControlToTheLastAndIsScannedAgainAfterwards)
{
    make();
    EXPECT_EQ(fontNames(), (std::vector<std::string>{"DejaVuSans"}));
    GS_Font* shared = GS_FontControl::getFontList();

    // The file is added after the first scan, so it can only appear once the list is rebuilt.
    touch(sandbox.fontsFolder() / "Later.ttf");
    make();  // a second font control shares the list: no new scan
    EXPECT_EQ(GS_FontControl::getLiveFontControlCount(), 2);
    EXPECT_EQ(GS_FontControl::getFontList(), shared);
    EXPECT_EQ(fontNames().size(), 1u);

    // Destroying one of the two controls keeps the list, because a control is still alive.
    controls.erase(controls.begin());
    EXPECT_EQ(GS_FontControl::getFontList(), shared);
    controls.clear();
    EXPECT_EQ(GS_FontControl::getLiveFontControlCount(), 0);
    EXPECT_EQ(GS_FontControl::getFontList(), nullptr);

    // The first control after the count reached zero scans again and now finds Later.ttf.
    make();
    std::vector<std::string> names = fontNames();
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"DejaVuSans", "Later"}));
}

TEST_F(FontControlTest, ClosingTheLastEditorFreesTheListAndTheNextEditorScansAgain)
{
    // A label built by the view manager counts as a font control, so closing the view manager must
    // release the list too.
    auto* label = static_cast<GS_View_Label*>(viewMan->createControl("Label", nullptr));
    viewMan->addControl(label, nullptr);
    EXPECT_EQ(GS_FontControl::getLiveFontControlCount(), 1);
    captureLog([&] {
        viewMan->beforeDelete();
        viewMan.reset();
    });
    EXPECT_EQ(GS_FontControl::getLiveFontControlCount(), 0);
    EXPECT_EQ(GS_FontControl::getFontList(), nullptr);

    touch(sandbox.fontsFolder() / "Fresh.ttf");
    viewMan = gs::test::makeViewManOf<FontViewMan>(&view, nullptr, nullptr);
    // A fresh view manager has no path set, so slot 5 has to be set again before the next scan.
    viewMan->setPath(5, sandbox.fontsFolder());
    make();
    EXPECT_NE(fontNamed("Fresh"), nullptr);
}

TEST_F(FontControlTest, WithoutAFontPathTheListStaysEmptyAndEveryFontRecordFails)
{
    viewMan->clearPath(5);
    TextProbe* first = nullptr;
    EXPECT_EQ(captureLog([&] { first = make(); }),
              "ERROR(GS_FontControl::GS_FontControl): Could not create font list, no font path set.\n");
    EXPECT_EQ(GS_FontControl::getLiveFontControlCount(), 1);
    EXPECT_EQ(captureLog([&] { make(); }), "");  // counted, so the next one does not try again
    EXPECT_EQ(GS_FontControl::getFontList(), nullptr);

    first->setName("Title");
    EXPECT_EQ(captureLog([&] { first->setProperty("font", 0, "DejaVuSans"); }),
              "Title - Font unavailable: DejaVuSans\n");
    EXPECT_EQ(captureLog([&] { first->setProperty("font", 0, nullptr); }), "");  // once per control
    EXPECT_EQ(first->getFont(), nullptr);

    viewMan->choice = "";
    // The "Font" submenu header is still built, but an empty list gives it no items.
    captureLog([&] { first->buildEditMenu(nullptr, true); });
    const auto fontMenu = std::find_if(viewMan->entries.begin(), viewMan->entries.end(),
                                       [](const Entry& e) { return e.title == "Font"; });
    ASSERT_NE(fontMenu, viewMan->entries.end());
    EXPECT_EQ(std::count_if(viewMan->entries.begin(), viewMan->entries.end(),
                            [&](const Entry& e) { return e.menu == fontMenu->id; }),
              0);
}

TEST_F(FontControlTest, SettingsStartFromTheFontPreferencesWhichGetTheirDefaultsStored)
{
    viewMan->stores.clear();
    TextProbe* plain = make();
    // With no stored preferences the settings are alignment 1, vertical alignment 1, size 9 and
    // offset -2. Each is then written back with store set and scope 1, and the floats take two
    // decimals.
    EXPECT_EQ(plain->getFontAlignment(), 1);
    EXPECT_EQ(plain->getFontVAlignment(), 1);
    EXPECT_EQ(plain->getFontSize(), 9.0f);
    EXPECT_EQ(plain->getFontVOffset(), -2.0f);
    EXPECT_EQ(plain->getFont(), nullptr);
    EXPECT_EQ(viewMan->stores, (std::vector<std::string>{"FontAlignment=1 stored scope 1", "FontVAlignment=1 stored scope 1",
                                                          "FontSize=9.00 stored scope 1",
                                                          "FontVOffset=-2.00 stored scope 1"}));

    viewMan->stores.clear();
    // Preferences are read under group "Font" and module id 0; when all four exist, nothing is
    // written back.
    viewMan->preferences[{"Font", "FontAlignment", 0}] = "2";
    viewMan->preferences[{"Font", "FontVAlignment", 0}] = "0";
    viewMan->preferences[{"Font", "FontSize", 0}] = "12.5";
    viewMan->preferences[{"Font", "FontVOffset", 0}] = "3";
    TextProbe* styled = make();
    EXPECT_EQ(styled->getFontAlignment(), 2);
    EXPECT_EQ(styled->getFontVAlignment(), 0);
    EXPECT_EQ(styled->getFontSize(), 12.5f);
    EXPECT_EQ(styled->getFontVOffset(), 3.0f);
    EXPECT_TRUE(viewMan->stores.empty());
}

TEST_F(FontControlTest, TheFontRecordChoosesByNameOrTheFirstFontAndOtherRecordsReachTheRows)
{
    touch(sandbox.fontsFolder() / "Second.ttf");
    TextProbe* c = make();
    c->setName("Caption");

    c->setProperty("font", 0, "Second");
    EXPECT_EQ(c->getFont(), fontNamed("Second"));
    c->setProperty("font", 0, nullptr);  // no value: the first font of the list
    EXPECT_EQ(c->getFont(), GS_FontControl::getFontList());

    // A missing font is logged once while it stays missing, its repeats when a font is chosen.
    std::string log = captureLog([&] {
        c->setProperty("font", 0, "Missing");
        c->setProperty("font", 0, "Missing");
        c->setProperty("font", 0, "Missing");
    });
    EXPECT_EQ(log, "Caption - Font unavailable: Missing\n");
    EXPECT_EQ(c->getFont(), nullptr);
    EXPECT_EQ(captureLog([&] { c->setProperty("font", 0, "Second"); }),
              "Caption - Font unavailable: Missing repeated 2 times\n");

    struct Case {
        const char* why;
        const char* name;
        const char* value;
        float size;
        std::int32_t alignment;
        std::int32_t vAlignment;
    };
    // FontAlignment "right" reads as 2, and "7" lies outside the row's range, so it falls back to
    // 1. FontVAlignment "2" is accepted, an unknown row name is ignored, and FontSize 150 is kept
    // even though it is beyond the size row's range.
    const Case cases[] = {
        {"a float row", "FontSize", "12", 12, 1, 1},
        {"an enumeration row by name", "FontAlignment", "right", 12, 2, 1},
        {"a number outside the range gives the default", "FontAlignment", "7", 12, 1, 1},
        {"a number inside the range", "FontVAlignment", "2", 12, 1, 2},
        {"a name no row has changes nothing", "FontColour", "red", 12, 1, 2},
        {"a size beyond the row's range is kept as read", "FontSize", "150", 150, 1, 2},
    };
    for (const Case& k : cases) {
        c->setProperty(k.name, 0, k.value);
        EXPECT_EQ(c->getFontSize(), k.size) << k.why;
        EXPECT_EQ(c->getFontAlignment(), k.alignment) << k.why;
        EXPECT_EQ(c->getFontVAlignment(), k.vAlignment) << k.why;
    }
}

TEST_F(FontControlTest, OutputWritesTheFontRecordThenOnlyTheRowsThatDifferFromTheirDefaults)
{
    TextProbe* c = make();
    c->setName("Title");
    // A control with no font and every row at its default writes nothing at all.
    EXPECT_EQ(writtenProperties(c), "");
    c->setProperty("font", 0, "DejaVuSans");
    EXPECT_EQ(writtenProperties(c), "\nPROPERTY control='Title' name='font' id='0' value='DejaVuSans'");

    c->setFontSize(20);
    c->setFontAlignment(0);
    c->setFontVAlignment(2);
    c->setFontVOffset(1.5f);
    // The rows come after the font record in this order: size, offset, alignment, then vertical
    // alignment. Floats are written with two decimals and alignments by name, so 0 is "left" and
    // vertical 2 is "bottom".
    EXPECT_EQ(writtenProperties(c), "\nPROPERTY control='Title' name='font' id='0' value='DejaVuSans'"
                           "\nPROPERTY control='Title' name='FontSize' id='0' value='20.00'"
                           "\nPROPERTY control='Title' name='FontVOffset' id='0' value='1.50'"
                           "\nPROPERTY control='Title' name='FontAlignment' id='0' value='left'"
                           "\nPROPERTY control='Title' name='FontVAlignment' id='0' value='bottom'");

    // What is written reads back into an equal control.
    TextProbe* copy = make();
    copy->setProperty("font", 0, "DejaVuSans");
    copy->setProperty("FontSize", 0, "20.00");
    copy->setProperty("FontVOffset", 0, "1.50");
    copy->setProperty("FontAlignment", 0, "left");
    copy->setProperty("FontVAlignment", 0, "bottom");
    // The name is set last, which shows that the order of reading does not change what is written.
    copy->setName("Title");
    EXPECT_EQ(writtenProperties(copy), writtenProperties(c));
}

TEST_F(FontControlTest, TheEditMenuOffersEveryFontAndFifteenSizesWithTheCurrentOnesChecked)
{
    touch(sandbox.fontsFolder() / "Second.ttf");
    TextProbe* c = make();
    c->setName("Caption");
    c->setProperty("font", 0, "Second");
    c->setFontSize(12);
    viewMan->choice = "";
    std::string log = captureLog([&] { EXPECT_TRUE(c->buildEditMenu(nullptr, true)); });
    // The edit menu is opened with the value 0x7FFFFFFF, and its first entry is the control's own
    // name with id 0 and no flags.
    EXPECT_EQ(viewMan->openedWith, 0x7FFFFFFF);
    EXPECT_EQ(viewMan->menuControl, c);
    ASSERT_FALSE(viewMan->entries.empty());
    EXPECT_EQ(viewMan->entries[0].title, "Caption");
    EXPECT_EQ(viewMan->entries[0].id, 0);
    EXPECT_EQ(viewMan->entries[0].flags, 0u);

    std::vector<std::string> fonts;
    std::vector<std::string> sizes;
    std::vector<std::string> checked;
    std::int32_t fontMenu = -1;
    std::int32_t sizeMenu = -1;
    for (const Entry& e : viewMan->entries) {
        // A submenu's header comes before its items, so the menu id is already known when its
        // items are reached in this single pass.
        if (e.title == "Font" && e.flags == 0x10000) fontMenu = e.id;
        if (e.title == "Font Size" && e.flags == 0x10000) sizeMenu = e.id;
        if (e.menu == fontMenu && e.flags != 0x10000) {
            // Every font item shares id 19 and carries a pointer to its GS_Font record; every size
            // item shares id 0x10013 and carries a pointer to its float size.
            EXPECT_EQ(e.id, 19);
            EXPECT_EQ(e.userData, fontNamed(e.title.c_str()));
            fonts.push_back(e.title);
        }
        if (e.menu == sizeMenu && e.flags != 0x10000) {
            EXPECT_EQ(e.id, 0x10013);
            EXPECT_EQ(std::to_string(static_cast<int>(*static_cast<float*>(e.userData))) + "px", e.title);
            sizes.push_back(e.title);
        }
        // A checked item has flags 0x260000, which is the plain item's 0x220000 with the 0x40000
        // check bit added.
        if ((e.flags & 0x40000) != 0) {
            EXPECT_EQ(e.flags, 0x260000u) << e.title;
            checked.push_back(e.title);
        } else if (e.menu == fontMenu || e.menu == sizeMenu) {
            EXPECT_EQ(e.flags, 0x220000u) << e.title;
        }
    }
    EXPECT_EQ(fonts, fontNames());
    EXPECT_EQ(sizes, (std::vector<std::string>{"6px", "7px", "8px", "9px", "10px", "11px", "12px", "13px", "14px",
                                               "18px", "22px", "28px", "36px", "48px", "72px"}));
    // Only the current font and the current size, 12 and so "12px", are checked.
    EXPECT_EQ(checked, (std::vector<std::string>{"Second", "12px"}));
    std::string expectedLog;
    for (const std::string& f : fonts) expectedLog += "inserting " + f + "\n";
    // The menu logs one "inserting" line per font in list order, and this block must appear in one
    // piece within the log.
    EXPECT_NE(log.find(expectedLog), std::string::npos) << log;

    // A size the menu does not list checks no size item.
    c->setFontSize(12.5f);
    captureLog([&] { c->buildEditMenu(nullptr, true); });
    EXPECT_EQ(std::count_if(viewMan->entries.begin(), viewMan->entries.end(),
                            [](const Entry& e) { return (e.flags & 0x40000) != 0 && e.title.ends_with("px"); }),
              0);
}

TEST_F(FontControlTest, ChoosingFromTheMenuSetsTheSizeOrTheFont)
{
    TextProbe* c = make();
    c->setName("Caption");
    // 6 lies below the property minimum of 7 and is stored all the same.
    viewMan->choice = "6px";
    const std::string log = captureLog([&] { c->buildEditMenu(nullptr, true); });
    // A size chosen from the menu is stored exactly as its item's float, 6.0.
    EXPECT_EQ(c->getFontSize(), 6.0f);
    EXPECT_NE(log.find("oi, Caption FontSize 6.00 - 6.00\n"), std::string::npos) << log;

    viewMan->choice = "DejaVuSans";
    captureLog([&] { EXPECT_TRUE(c->buildEditMenu(nullptr, true)); });
    EXPECT_EQ(c->getFont(), fontNamed("DejaVuSans"));

    // Nothing chosen: handled, nothing changed.
    viewMan->choice = "";
    captureLog([&] { EXPECT_TRUE(c->buildEditMenu(nullptr, true)); });
    EXPECT_EQ(c->getFontSize(), 6.0f);
    EXPECT_EQ(c->getFont(), fontNamed("DejaVuSans"));

    // The same ids in a parameter context menu are not the font control's.
    GS_MenuItem sizeItem{"72px", 0x220000, GS_MenuItemId::of(1, 19), nullptr, nullptr};
    float seventyTwo = 72;
    sizeItem.userData = &seventyTwo;
    // Because the item comes from a parameter context menu, the control reports it as not handled
    // and leaves the size at 6.
    captureLog([&] { EXPECT_FALSE(c->handleMenuCommand(nullptr, 0, 3, &sizeItem)); });
    EXPECT_EQ(c->getFontSize(), 6.0f);
}

TEST_F(FontControlTest, ACloneTakesTheSettingsAndTheFont)
{
    TextProbe* original = make();
    original->setProperty("font", 0, "DejaVuSans");
    original->setFontSize(14);
    original->setFontVOffset(4);
    original->setFontAlignment(2);
    original->setFontVAlignment(0);
    TextProbe* clone = make();
    original->copySettingsTo(clone);
    // The clone points at the same font record as the original rather than at a copy of it.
    EXPECT_EQ(clone->getFont(), original->getFont());
    EXPECT_EQ(clone->getFontSize(), 14.0f);
    EXPECT_EQ(clone->getFontVOffset(), 4.0f);
    EXPECT_EQ(clone->getFontAlignment(), 2);
    EXPECT_EQ(clone->getFontVAlignment(), 0);
}

// A software context that records the font settings and texts a control draws with.
class FontRecordingContext : public gs::test::SoftwareContext {
public:
    void setFont(GS_Font* f) override
    {
        // The base context is updated as well, so the pixel size read in drawText reflects the
        // font state the control set.
        GS_Context::setFont(f);
        lastFont = f;
    }
    void drawText(const char* text, const GS_Rect&, std::int32_t h, std::int32_t v) override
    {
        // Each text records the context's current pixel size, the alignments passed in and the
        // last font set.
        drawn.push_back({text, getFontPixelSize(), h, v, lastFont});
    }
    struct Text {
        std::string text;
        float size;
        std::int32_t hAlign, vAlign;
        GS_Font* font;
        // The defaulted comparison lets a whole drawn text be checked in one step.
        bool operator==(const Text&) const = default;
    };
    std::vector<Text> drawn;
    GS_Font* lastFont = nullptr;
};

TEST_F(FontControlTest, TheLabelDrawsWithItsFontSizeAndAlignments)
{
    auto* label = static_cast<GS_View_Label*>(viewMan->createControl("Label", nullptr));
    viewMan->addControl(label, nullptr);
    label->setText("Quorivane");
    label->setProperty("font", 0, "DejaVuSans");
    label->setProperty("FontSize", 0, "20");
    label->setProperty("FontAlignment", 0, "right");
    FontRecordingContext context;
    context.setSize(80, 20);
    label->draw(&context);
    ASSERT_EQ(context.drawn.size(), 1u);
    // Size 20 and right alignment 2 come from the rows set above. The vertical alignment keeps its
    // default of 1.
    EXPECT_EQ(context.drawn[0], (FontRecordingContext::Text{"Quorivane", 20, 2, 1, fontNamed("DejaVuSans")}));
}

}  // namespace
