// The product's skin as a host shows it at 1x and 2x, read back as pixels: every text a user
// must read stands out from what lies behind it, the information display's text keeps clear of
// its frame, and Undo and Redo are drawn as captioned buttons.
#include "GS_View/Controls/tables/GS_TableToolbarButton.h"
#include "GS_View/Controls/tables/GS_View_AbstractTableControl.h"
#include "GS_View/Controls/text/GS_View_Label.h"
#include "GS_View/Controls/panes/GS_View_Pane.h"
#include "GS_View/Host/GS_Cocoa_ViewMan.h"
#include "GS_View/GS_ViewControl.h"
#include "ObjectLibrary/Quorivane_AudioMan.h"
#include "platform/appkit/Window.h"
#include "tests/GS_View/ViewTestRig.h"
#include "tests/support/EditorHarness.h"
#include "tests/support/GS_TestSupport.h"
#include "tests/support/HarnessedProduct.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace {

namespace ak = gs::plat::appkit;
using gs::test::captureLog;
using gs::test::EditorHarness;

constexpr std::uint32_t kSkinBackground = 0x1E2228;  // "qvBackground"
constexpr std::uint32_t kSkinPanel = 0x2A3038;       // "qvPanel"
constexpr std::uint32_t kSkinAccent = 0xE09A3C;      // "qvAccent", a lit browser button
constexpr std::uint32_t kSkinLit = 0x7B5421;         // "qvLit", a lit button of the skin
// The contrast a text needs against its background to be read (WCAG, normal text).
constexpr double kReadableContrast = 4.5;

// The relative luminance of 0xRRGGBB as WCAG defines it.
double relativeLuminance(std::uint32_t rgb)
{
    auto linear = [](std::uint32_t channel) {
        const double c = static_cast<double>(channel & 0xFFu) / 255.0;
        return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * linear(rgb >> 16) + 0.7152 * linear(rgb >> 8) + 0.0722 * linear(rgb);
}

double contrastRatio(std::uint32_t a, std::uint32_t b)
{
    const double la = relativeLuminance(a);
    const double lb = relativeLuminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

class ProductSkinPicture : public testing::TestWithParam<double>, protected gs::test::HarnessedProduct {
protected:
    void SetUp() override
    {
        startProduct(GetParam());
        const std::string skin = gs::test::productScript();
        harness->sandbox().writeScript("Quorivane.txt", skin.c_str());
        harness->open(editorInterface.get(), *engine->getProcessDescription());
        // The preset browser follows the database's first scan, which ends at a moment of its own.
        EXPECT_TRUE(harness->settlePresetDatabase());
        // Past the info display's first ticks, so that it shows the product at rest.
        captureLog([&] {
            harness->advance(1.0);
            harness->displayIfNeeded();
        });
    }
    void TearDown() override { stopProduct(); }

    // The strongest contrast against `background` of any device pixel inside control `name`, or
    // inside the band of it from `top` to `top` + `height` (GUI units) when `height` is given;
    // 1 when the control is missing (nothing there to read).
    double strongestContrastIn(const char* name, std::uint32_t background, float top = 0, float height = 0)
    {
        if (harness->control(name) == nullptr) return 1;
        GS_Rect r = harness->controlRectInSurface(name);
        if (height > 0) {
            const float scale = static_cast<float>(GetParam());
            r.y += top * scale;
            r.height = height * scale;
        }
        const std::vector<std::uint8_t>& pixels = harness->window()->surface();
        const int width = harness->window()->surfaceWidth();
        const int surfaceHeight = harness->window()->surfaceHeight();
        double best = 1;
        for (int y = std::max(0, static_cast<int>(r.y)); y < std::min(surfaceHeight, static_cast<int>(r.y + r.height)); ++y)
            for (int x = std::max(0, static_cast<int>(r.x)); x < std::min(width, static_cast<int>(r.x + r.width)); ++x) {
                const std::uint8_t* p = &pixels[(static_cast<std::size_t>(y) * width + x) * 4];
                const std::uint32_t rgb = (std::uint32_t{p[0]} << 16) | (std::uint32_t{p[1]} << 8) | p[2];
                best = std::max(best, contrastRatio(rgb, background));
            }
        return best;
    }

};

// Every text of the skin stands out from what lies behind it by at least 4.5 : 1: the title,
// the knobs' names, values and units, the buttons' captions (the lit "Reverb On" on its lit
// fill), the model code and its heading, the information display on its panel, and the preset
// browser's captions, field, indicator, labels and rows (the folder tree's second row, below
// the selected one).
TEST_P(ProductSkinPicture, EveryTextReadsAgainstItsBackground)
{
    struct Case {
        const char* control;
        std::uint32_t background;
        float top = 0;     // a band of the control (GUI units), when its height is given
        float height = 0;
    };
    const std::vector<Case> cases = {
        {"Title", kSkinBackground},
        {"FB Label", kSkinBackground},       {"FB Value", kSkinBackground},       {"FB Unit", kSkinBackground},
        {"Dry Label", kSkinBackground},      {"Dry Value", kSkinBackground},      {"Dry Unit", kSkinBackground},
        {"Wet Label", kSkinBackground},      {"Wet Value", kSkinBackground},      {"Wet Unit", kSkinBackground},
        {"Freq Label", kSkinBackground},     {"Freq Value", kSkinBackground},     {"Freq Unit", kSkinBackground},
        {"Out Label", kSkinBackground},      {"Out Value", kSkinBackground},      {"Out Unit", kSkinBackground},
        {"MIDI Caption", kSkinPanel},        {"Undo Caption", kSkinPanel},        {"Redo Caption", kSkinPanel},
        {"Prev Preset Caption", kSkinPanel}, {"Next Preset Caption", kSkinPanel}, {"Save Caption", kSkinPanel},
        {"Random Model Caption", kSkinPanel}, {"Rand Delay Caption", kSkinPanel}, {"Submit Code Caption", kSkinPanel},
        {"Reverb On Caption", kSkinLit},     {"Model Heading", kSkinBackground},   {"Model Code", kSkinPanel},
        {"Info", kSkinPanel},
        {"_DirectoryButton", kSkinAccent},   {"_SearchButton", kSkinPanel},       {"_ShowJunkButton", kSkinAccent},
        {"_SearchTextInput", kSkinPanel},    {"_DatabaseUpdateIndicator", kSkinPanel},
        {"_RestoreButton", kSkinPanel},      {"_RestoreLabel", kSkinBackground},
        {"_ShowTagInspectorButton", kSkinPanel}, {"_ViewMenuButtonPI", kSkinPanel},
        {"_PresetManagerView", kSkinPanel, 18, 14}, {"_PresetSelectorView", kSkinPanel},
        {"_PresetInspectorView", kSkinPanel},
    };
    // The backgrounds themselves, where nothing is drawn over them.
    EXPECT_EQ(harness->probe(4, 300), kSkinBackground);
    const GS_Rect info = harness->controlRectInSurface("Info");
    const double scale = GetParam();
    EXPECT_EQ(harness->probe((info.x + info.width) / scale - 4, (info.y + info.height) / scale - 4), kSkinPanel);
    const vec2 reverb = harness->controlCentre("Reverb On");
    EXPECT_EQ(harness->probe(reverb.x - 70, reverb.y), kSkinLit) << "\"Reverb On\" is lit";
    for (const Case& c : cases) {
        ASSERT_NE(harness->control(c.control), nullptr) << c.control;
        EXPECT_GE(strongestContrastIn(c.control, c.background, c.top, c.height), kReadableContrast) << c.control;
    }
}

// The information display's texts keep clear of its frame: nothing but its panel in the
// margin between the display and the frame's line, on both sides.
TEST_P(ProductSkinPicture, TheInformationDisplaysTextKeepsClearOfItsFrame)
{
    const GS_Rect* display = harness->control("Info")->getBounds();
    const GS_Rect* frame = harness->control("Info Frame")->getBounds();
    ASSERT_GE(display->x - frame->x, 4.0f);
    ASSERT_GE(frame->x + frame->width - (display->x + display->width), 4.0f);
    for (float y = display->y + 2; y < display->y + display->height - 2; y += 0.5f)
        for (const float x : {frame->x + 2, display->x - 1, display->x + display->width, frame->x + frame->width - 2})
            EXPECT_EQ(harness->probe(x, y), kSkinPanel) << x << ", " << y;
}

// The "MIDI" button opens the overlay with the assignment table at its top: headings, rows, the
// scroll box and the "Add" and "Delete All" buttons inside it, and the hint that MIDI learn lives
// in a knob's menu. "Add" shows the line of a new row.
TEST_P(ProductSkinPicture, TheMidiOverlayShowsItsTableInsideIt)
{
    captureLog([&] {
        harness->click(harness->controlCentre("MIDI Button"));
        harness->advance(1.0 / 30);
        harness->displayIfNeeded();
    });
    GS_ViewControl* overlay = harness->control("MidiOVL");
    auto* table = dynamic_cast<GS_View_AbstractTableControl*>(harness->control("MidiAssignMenu"));
    ASSERT_TRUE(overlay != nullptr && table != nullptr);
    ASSERT_TRUE(overlay->isVisible(true));
    const GS_Rect o = *overlay->getBounds();
    const GS_Rect t = *table->getBounds();
    EXPECT_LE(t.y - o.y, 16.0f) << "the headings at the top";
    EXPECT_GE(t.x, o.x);
    EXPECT_LE(t.x + t.width, o.x + o.width);
    EXPECT_LE(t.y + t.height, o.y + o.height) << "rows, scroll box and buttons inside the overlay";
    for (const char* hint : {"MIDI Hint 1", "MIDI Hint 2"}) {
        const GS_Rect* h = harness->control(hint)->getBounds();
        EXPECT_GE(h->y, t.y + t.height) << hint;
        EXPECT_LE(h->y + h->height, o.y + o.height) << hint;
    }
    EXPECT_NE(std::string(static_cast<GS_View_Label*>(harness->control("MIDI Hint 2"))->getText()).find("MidiLearn"),
              std::string::npos);
    ASSERT_FALSE(table->getToolbarButtons().empty());
    TableToolbarButton& add = *table->getToolbarButtons().front();
    EXPECT_FALSE(table->isAddRowShown());
    const float y = t.y + table->getHeaderOffsetY() + add.getY() + add.getHeight() / 2;
    captureLog([&] { harness->click({t.x + add.getX() + add.getWidth() / 2, y}); });
    EXPECT_TRUE(table->isAddRowShown());
}

// Undo and Redo are drawn as buttons, in the button colour beside their captions, and look the
// same before and after a step is taken: the history is the editor's own, so two editors of one
// instance must not draw them differently.
TEST_P(ProductSkinPicture, UndoAndRedoAreButtonsWhateverTheHistory)
{
    auto bodyOf = [&](const char* button) {
        const vec2 centre = harness->controlCentre(button);
        return harness->probe(centre.x - 22, centre.y);  // beside the caption
    };
    EXPECT_EQ(bodyOf("UndoButton"), kSkinPanel);
    EXPECT_EQ(bodyOf("RedoButton"), kSkinPanel);

    const vec2 knob = harness->controlCentre("FB Knob");
    captureLog([&] {
        harness->dragPath(knob, {knob.x, knob.y - 20}, 4, 0.1);
        harness->advance(1.0 / 30);
        harness->displayIfNeeded();
    });
    ASSERT_NE(harness->viewMan()->getUndoHistory(), nullptr);
    EXPECT_EQ(bodyOf("UndoButton"), kSkinPanel);
    EXPECT_EQ(bodyOf("RedoButton"), kSkinPanel);
}

// The main pane keeps the skin's decor in its buffer and paints the controls over it: the
// picture is the one the same skin gives painted straight into the view, at 1x and 2x (a
// buffer of the view's own scale), and a region repainted from the kept buffer comes out as
// it was.
TEST_P(ProductSkinPicture, TheKeptDecorLooksAsPaintedDirectly)
{
    auto* main = dynamic_cast<GS_View_Pane*>(harness->control("MainPane"));
    ASSERT_NE(main, nullptr);
    ASSERT_NE(main->getOffscreenContext(), nullptr);
    EXPECT_TRUE(main->isCacheValid());
    const std::vector<std::uint8_t> kept = harness->window()->surface();

    const GS_Rect knob = *harness->control("FB Knob")->getBounds();
    captureLog([&] {
        harness->viewMan()->invalidateRect(&knob);
        harness->advance(1.0 / 30);
        harness->displayIfNeeded();
    });
    EXPECT_TRUE(harness->window()->surface() == kept) << "the knob's region repainted over the kept decor";

    std::string skin = gs::test::productScript();
    const std::string offscreen = "PROPERTY control='MainPane' name='useOffscreen' id='0' value='YES'\n";
    ASSERT_NE(skin.find(offscreen), std::string::npos);
    skin.erase(skin.find(offscreen), offscreen.size());
    harness->close();
    harness->sandbox().writeScript("Quorivane.txt", skin.c_str());
    harness->open(editorInterface.get(), *engine->getProcessDescription());
    EXPECT_TRUE(harness->settlePresetDatabase());
    captureLog([&] {
        harness->advance(1.0);
        harness->displayIfNeeded();
    });
    ASSERT_EQ(dynamic_cast<GS_View_Pane*>(harness->control("MainPane"))->getOffscreenContext(), nullptr);
    const std::vector<std::uint8_t>& direct = harness->window()->surface();
    ASSERT_EQ(direct.size(), kept.size());
    // The goldens' tolerance: text placed in whole device pixels of the buffer may sit a pixel
    // from where the window's own scaling puts it, and the frame's corners are painted once.
    std::size_t differing = 0;
    for (std::size_t i = 0; i < kept.size(); i += 4)
        for (std::size_t c = 0; c < 4; ++c)
            if (std::abs(int{kept[i + c]} - int{direct[i + c]}) > 2) {
                ++differing;
                break;
            }
    EXPECT_LE(differing, kept.size() / 4 / 1000) << "pixels differing by more than 2";
}

INSTANTIATE_TEST_SUITE_P(Scales, ProductSkinPicture, testing::Values(1.0, 2.0),
                         [](const testing::TestParamInfo<double>& info) { return info.param == 1 ? "1x" : "2x"; });

}  // namespace
