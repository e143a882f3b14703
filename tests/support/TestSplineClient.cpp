#include "tests/support/TestSplineClient.h"

#include "tests/support/TestProbe.h"

#include <cstring>

namespace gs::test {

namespace {

void setEntry(GS_PaletteItem& item, std::int32_t code, const char* label, std::int32_t kind)
{
    item.code = code;
    std::strncpy(item.label, label, sizeof item.label - 1);
    item.shown = true;
    item.kind = kind;
}

}  // namespace

TestSplineClient::TestSplineClient(GS_ViewMan* viewMan, const GS_Rect& bounds) : GS_ViewControl(viewMan, bounds)
{
    initialize(0, 0, nullptr, 0, nullptr, 0, nullptr, 0, nullptr, false);
    setEntry(entries[0], kCut, "Cut", 2);
    setEntry(entries[1], kLine, "L", 2);
    setEntry(entries[2], kSpline, "S", 2);
    setEntry(entries[3], kQuad, "Q", 2);
    setEntry(entries[4], kSwitch, "HS", 1);
}

TestSplineClient::~TestSplineClient()
{
    if (palette != nullptr) palette->connectClient(this, false);
    if (slider != nullptr) slider->connectClient(this, false);
}

GS_ViewControl* TestSplineClient::create(GS_ViewMan* viewMan, GS_Rect* bounds)
{
    return new TestSplineClient(viewMan, bounds != nullptr ? *bounds : GS_Rect{0, 0, 20, 20});
}

GS_PaletteItem* TestSplineClient::getPalette()
{
    ++paletteCalls;
    for (GS_PaletteItem* item = entries; item->code != 0; ++item) {
        item->shown = item->code != hiddenCode;
        item->enabled = true;
    }
    entries[0].on = tool == 5;
    entries[1].on = tool == 7;
    entries[2].on = tool == 8;
    entries[3].on = tool == 9;
    entries[4].on = switchOn;
    return entries;
}

void TestSplineClient::paletteCommand(std::int32_t code, bool on)
{
    commands.emplace_back(code, on);
    const std::int32_t tools[][2] = {{kCut, 5}, {kLine, 7}, {kSpline, 8}, {kQuad, 9}};
    for (const auto& [c, t] : tools)
        if (c == code && on) tool = t;
    if (code == kSwitch) {
        switchOn = on;
        invalidate();
    }
    if (palette != nullptr) palette->updateItems();
}

void TestSplineClient::zoomTo(float low, float high)
{
    ranges.emplace_back(low, high);
    if (slider != nullptr) slider->setRange(low, high, this);
}

void registerTestSplineClientType()
{
    registerTestControlType(TestSplineClient::kTypeName, &TestSplineClient::create, static_cast<std::int32_t>(sizeof(TestSplineClient)));
}

}  // namespace gs::test
