#pragma once
// A control type for editor tests: "TestSplineClient", the client side of palettes and range
// sliders as the free-point spline editor has it. Its palette list holds five entries, all
// shown: 'Cut ' (label "Cut"), 'L', 'S', 'Q' (kind 2, the tool choices 5, 7, 8, 9) and 'HS  '
// (label "HS", kind 1, a switch). As a range client the whole range is 0 to 1 and the smallest
// gap 0.01. Its destructor detaches it from its palette and its slider.
//
// The type is registered only by tests (registerTestSplineClientType); a GUI Script places it
// like any other: CONTROL type='TestSplineClient' name='Spline' bounds='...' ...
//
// THREADS: the editor's thread.

#include "GS_View/Controls/knobs_buttons/GS_View_Palette.h"
#include "GS_View/Controls/knobs_buttons/GS_View_RangeSlider.h"
#include "GS_View/GS_ViewControl.h"

#include <cstdint>
#include <utility>
#include <vector>

namespace gs::test {

class TestSplineClient : public GS_ViewControl, public iPaletteClient, public iRangeSliderClient {
public:
    static constexpr const char* kTypeName = "TestSplineClient";
    static constexpr std::int32_t kCut = 0x43757420;  // 'Cut '
    static constexpr std::int32_t kLine = 'L';
    static constexpr std::int32_t kSpline = 'S';
    static constexpr std::int32_t kQuad = 'Q';
    static constexpr std::int32_t kSwitch = 0x48532020;  // 'HS  '

    TestSplineClient(GS_ViewMan* viewMan, const GS_Rect& bounds);
    ~TestSplineClient() override;
    static GS_ViewControl* create(GS_ViewMan* viewMan, GS_Rect* bounds);
    const char* getTypeName() override { return kTypeName; }

    GS_PaletteItem* getPalette() override;
    void paletteCommand(std::int32_t code, bool on) override;

    float getRangeMinimum() override { return 0; }
    float getRangeMaximum() override { return 1; }
    float getRangeStart() override { return 0.01f; }
    void setRange(float low, float high) override { ranges.emplace_back(low, high); }
    // What the editor's own wheel zoom does: shows [low, high] and tells the slider.
    void zoomTo(float low, float high);

    std::int32_t tool = 0;
    // The entry with this code is left unshown (0: none), as a client hides a tool it lacks.
    std::int32_t hiddenCode = 0;
    bool switchOn = false;
    std::int32_t paletteCalls = 0;
    // Every (code, on) that reached paletteCommand, in order.
    std::vector<std::pair<std::int32_t, bool>> commands;
    // Every range the slider told it, in order.
    std::vector<std::pair<float, float>> ranges;
    // The entries the next getPalette hands out, ended by code 0; tests may add or change them.
    GS_PaletteItem entries[24] = {};
};

void registerTestSplineClientType();

}  // namespace gs::test
