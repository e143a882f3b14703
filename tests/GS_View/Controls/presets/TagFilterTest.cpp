// The tag filter over the "Presets" list's ready database: the sections it builds from the tag
// description, the clicks on tag, sub-group, open-group and delete buttons with what they
// report, paired tags, the five sub-group states, message kShowTagGroup, the deferred rows, scrolling
// and its script settings.
#include "tests/GS_View/Controls/presets/PresetViewFixture.h"

#include "GS_View/Controls/knobs_buttons/GS_StateButton.h"
#include "GS_View/Controls/presets/GS_View_TagFilter.h"
#include "GS_View/GS_Layout.h"
#include "GlimmersetFrame/GS_Messages.h"
#include "GS_View/GS_ViewMan.h"
#include "presets/GS_PresetDatabase.h"

#include <gtest/gtest.h>

namespace {

using gs::test::captureLog;
using gs::test::PresetViewSandbox;
using Ids = std::vector<std::int64_t>;

class TfRecordingDelegate : public GS_TagFilterDelegate {
public:
    void tagFilterChanged(const Ids& tags, const Ids& groups) override { reports.push_back({tags, groups}); }
    std::vector<std::pair<Ids, Ids>> reports;
};

class TagFilterTest : public testing::Test {
protected:
    TagFilterTest()
    {
        box.editor->viewMan->lentContext = &canvas;
        filter = box.place<GS_View_TagFilter>({10, 20, 216, 300});
        filter->setDelegate(&delegate);
        filter->setVisible(true, GS_ViewControl::kAllLayers, false);
        captureLog([&] { filter->receiveMessage(nullptr, GS_Message::kViewInitialized, 0, nullptr); });
    }
    ~TagFilterTest() override { box.editor->viewMan->lentContext = nullptr; }

    const GS_Tags::Description& tags() const { return box.database->impl->tagDescription; }
    const GS_Tags::TagGroup& group(const char* name) const
    {
        for (const auto& g : tags().groups)
            if (g->name == name) return *g;
        throw std::runtime_error(name);
    }
    std::int64_t tagOf(const char* groupName, const char* tagName) const
    {
        for (const GS_Tags::Tag& t : group(groupName).tags)
            if (t.name == tagName) return t.tagID;
        throw std::runtime_error(tagName);
    }
    GS_Layout::LineFlow* row(const char* name) const
    {
        return dynamic_cast<GS_Layout::LineFlow*>(findChildByName(filter, (std::string(name) + "-LineFlow").c_str()));
    }
    std::vector<GS_StateButton::Control*> buttons(const char* rowName) const
    {
        std::vector<GS_StateButton::Control*> found;
        if (GS_Layout::LineFlow* r = row(rowName))
            for (GS_ViewControl* c = r->firstChildControl(); c != nullptr; c = c->nextSiblingControl())
                if (auto* b = dynamic_cast<GS_StateButton::Control*>(c)) found.push_back(b);
        return found;
    }
    GS_StateButton::Control* button(const char* rowName, const std::string& label) const
    {
        for (GS_StateButton::Control* b : buttons(rowName))
            if (b->getLabel() == label) return b;
        return nullptr;
    }
    void press(GS_StateButton::Control* b, std::uint32_t modifiers = 0)
    {
        ASSERT_NE(b, nullptr);
        vec2 point{1, 1};
        captureLog([&] { b->mouseDown(&point, modifiers); });
    }
    void layoutPass()
    {
        captureLog([&] { filter->updateLayout(); });
    }
    std::vector<std::string> labels(const char* rowName) const
    {
        std::vector<std::string> texts;
        for (GS_StateButton::Control* b : buttons(rowName)) texts.push_back(b->getLabel());
        return texts;
    }

    PresetViewSandbox box;
    gs::test::RecordingContext canvas;
    TfRecordingDelegate delegate;
    GS_View_TagFilter* filter = nullptr;
};

// The sections come in the order Categories, Features, Character, Favourites, headers in
// capitals; the sub-groups are buttons, the favourites row has no button for the junk mark, and
// the open-group and chip rows start hidden.
TEST_F(TagFilterTest, BuildsTheSectionsOfTheTagDescription)
{
    auto* stack = dynamic_cast<GS_Layout::Stack*>(filter->firstChildControl());
    ASSERT_NE(stack, nullptr);
    std::vector<std::string> headers;
    for (GS_ViewControl* c = stack->firstChildControl(); c != nullptr; c = c->nextSiblingControl())
        if (auto* h = dynamic_cast<GS_View_Header*>(c)) headers.push_back(h->getText());
    // "Features" shows its display name, "Application" for an effect's description.
    ASSERT_EQ(group("Features").displayName, "Application");
    EXPECT_EQ(headers, (std::vector<std::string>{"CATEGORIES", "APPLICATION", "CHARACTER", "FAVOURITES"}));
    EXPECT_EQ(labels("Categories"), (std::vector<std::string>{"Hall", "Room", "Plate", "Space"}));
    EXPECT_EQ(labels("Features"), (std::vector<std::string>{"Mono", "Stereo", "Modulated"}));
    EXPECT_EQ(buttons("Favourites").size(), group("Favourites").tags.size() - 1);  // no junk button
    ASSERT_NE(row("SubCategories"), nullptr);
    EXPECT_FALSE(row("SubCategories")->isVisible(false));
    EXPECT_FALSE(row("SelectedCategoryTags")->isVisible(false));
    // 10 units per character plus the margins; marks also get a square icon of the height.
    GS_StateButton::Control* mono = button("Features", "Mono");
    EXPECT_FLOAT_EQ(mono->placementBounds().width, 2 * 2 + 40);
    EXPECT_FLOAT_EQ(mono->placementBounds().height, 14);
    GS_StateButton::Control* mark = buttons("Favourites").front();
    EXPECT_FLOAT_EQ(mark->placementBounds().width, 2 * 2 + 10 * static_cast<float>(mark->getLabel().size()) + 14);
    EXPECT_EQ(mark->getGraphicPlacement(), GS_StateButton::Control::kGraphicIcon);
    // The content rectangle and the bar's track leave a 16-wide strip at the right.
    gs::test::expectRect(filter->getContentRect(), {10, 20, 200, 300});
    gs::test::expectRect(filter->getScrollBar().trackRect, {212.5f, 22.5f, 11, 295});
}

// What sequences of clicks on the sub-group buttons and the open group's tags leave in the two
// lists, and whether the group is open.
TEST_F(TagFilterTest, SubGroupClickTable)
{
    const std::int64_t hall = group("Hall").tagGroupID;
    const std::int64_t room = group("Room").tagGroupID;
    const std::int64_t big = tagOf("Hall", "Big");
    struct Step {
        const char* row;
        const char* label;
        std::uint32_t modifiers;
    };
    struct Case {
        const char* why;
        std::vector<Step> steps;
        Ids tags;
        Ids groups;
        bool open;
    };
    const Case cases[] = {
        {"opening a group selects it as a whole", {{"Categories", "Hall", 0}}, {}, {hall}, true},
        {"opening another drops the first whole group", {{"Categories", "Hall", 0}, {"Categories", "Room", 0}},
         {}, {room}, true},
        {"Command alone keeps the other whole groups",
         {{"Categories", "Hall", 0}, {"Categories", "Room", GS_Modifiers::kCommand}}, {}, {hall, room}, true},
        {"a context click counts as a click without Command",
         {{"Categories", "Hall", 0}, {"Categories", "Room", GS_Modifiers::kCommand | GS_Modifiers::kControl}},
         {}, {room}, true},
        {"a second click closes the group and drops it", {{"Categories", "Hall", 0}, {"Categories", "Hall", 0}},
         {}, {}, false},
        {"selecting a tag of the open group drops the whole group",
         {{"Categories", "Hall", 0}, {"SubCategories", "Big", 0}}, {big}, {}, true},
        {"deselecting its last tag selects the open group again",
         {{"Categories", "Hall", 0}, {"SubCategories", "Big", 0}, {"SubCategories", "Big", 0}}, {}, {hall}, true},
        {"closing keeps the selected tags",
         {{"Categories", "Hall", 0}, {"SubCategories", "Big", 0}, {"Categories", "Hall", 0}}, {big}, {}, false},
        {"opening a group with a selected tag does not select it whole",
         {{"Categories", "Hall", 0}, {"SubCategories", "Big", 0}, {"Categories", "Hall", 0},
          {"Categories", "Hall", 0}},
         {big}, {}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        filter->resetFilter();
        layoutPass();
        delegate.reports.clear();
        for (const Step& step : c.steps) {
            press(button(step.row, step.label), step.modifiers);
            layoutPass();
        }
        EXPECT_EQ(filter->getTagList(), c.tags);
        EXPECT_EQ(filter->getGroupList(), c.groups);
        EXPECT_EQ(filter->isGroupOpen(), c.open);
        ASSERT_FALSE(delegate.reports.empty());
        EXPECT_EQ(delegate.reports.back().first, c.tags);
        EXPECT_EQ(delegate.reports.back().second, c.groups);
    }
}

// An open group lists its tags; a selected category tag shows as a chip with a delete button,
// and deleting the last one of the open group selects that group as a whole again.
TEST_F(TagFilterTest, OpenGroupRowAndChips)
{
    press(button("Categories", "Hall"));
    layoutPass();
    EXPECT_TRUE(row("SubCategories")->isVisible(false));
    // A sub-group's own first tag carries its name.
    EXPECT_EQ(labels("SubCategories"), (std::vector<std::string>{"Hall", "Big", "Dark"}));
    press(button("SubCategories", "Dark"));
    layoutPass();
    EXPECT_EQ(labels("SelectedCategoryTags"), (std::vector<std::string>{"Hall:Dark", "X"}));
    EXPECT_TRUE(row("SelectedCategoryTags")->isVisible(false));
    EXPECT_EQ(button("SubCategories", "Dark")->getCurrentState(), 1);
    EXPECT_EQ(button("Categories", "Hall")->getCurrentState(), 4);  // open, some tags selected
    press(button("SelectedCategoryTags", "X"));
    layoutPass();
    EXPECT_TRUE(filter->getTagList().empty());
    EXPECT_EQ(filter->getGroupList(), Ids{group("Hall").tagGroupID});
    EXPECT_TRUE(labels("SelectedCategoryTags").empty());
    EXPECT_EQ(button("Categories", "Hall")->getCurrentState(), 3);  // open and whole
    // A chip itself does nothing.
    press(button("SubCategories", "Big"));
    layoutPass();
    const Ids before = filter->getTagList();
    press(button("SelectedCategoryTags", "Hall:Big"));
    EXPECT_EQ(filter->getTagList(), before);
}

// In the paired group (mode 1) selecting one tag of a pair drops its partner; deselecting selects
// nothing else. The odd tag's "off" look is the alternative background.
TEST_F(TagFilterTest, PairedTagsExcludeEachOther)
{
    ASSERT_EQ(group("Character").mode, 1);
    GS_Colour* alt = box.colour("alt", 0x112233FF);
    captureLog([&] {
        filter->setColour(alt, GS_View_TagFilter::kTagBackgroundOffAlt);
        filter->receiveMessage(nullptr, GS_Message::kViewInitialized, 0, nullptr);
    });
    GS_StateButton::Control* warm = button("Character", "Warm");
    GS_StateButton::Control* cold = button("Character", "Cold");
    const std::int64_t warmId = tagOf("Character", "Warm");
    const std::int64_t coldId = tagOf("Character", "Cold");
    ASSERT_EQ(coldId, warmId + 1);
    EXPECT_EQ(cold->getState(0)->colours[GS_StateButton::State::kFill], alt);
    EXPECT_NE(warm->getState(0)->colours[GS_StateButton::State::kFill], alt);
    press(warm);
    EXPECT_EQ(filter->getTagList(), Ids{warmId});
    press(cold);
    EXPECT_EQ(filter->getTagList(), Ids{coldId});
    EXPECT_EQ(warm->getCurrentState(), 0);
    EXPECT_EQ(cold->getCurrentState(), 1);
    press(cold);
    EXPECT_TRUE(filter->getTagList().empty());
    EXPECT_EQ(delegate.reports.size(), 3u);
}

// The state of a sub-group button for each combination of whole group (w), some of its tags
// (t) and open (o); the open, whole and partly selected group, which only lists given from
// outside reach, shows 4 like an open group with tags.
TEST_F(TagFilterTest, SubGroupStateTable)
{
    const std::int64_t hall = group("Hall").tagGroupID;
    const std::int64_t big = tagOf("Hall", "Big");
    struct Case {
        bool whole, some, open;
        std::int32_t state;
    };
    const Case cases[] = {{false, false, false, 0}, {true, false, false, 1}, {false, true, false, 2},
                          {true, true, false, 3},   {false, false, true, 2}, {true, false, true, 3},
                          {false, true, true, 4},   {true, true, true, 4}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.whole << c.some << c.open);
        filter->resetFilter();
        layoutPass();
        if (c.open) {
            captureLog([&] { filter->receiveMessage(nullptr, GS_Message::kShowTagGroup, static_cast<std::int32_t>(hall), nullptr); });
            layoutPass();
        }
        filter->setFilter(c.some ? Ids{big} : Ids{}, c.whole ? Ids{hall} : Ids{});
        EXPECT_EQ(button("Categories", "Hall")->getCurrentState(), c.state);
    }
}

// Message kShowTagGroup opens a group without selecting it and without a report; the same group again
// changes nothing.
TEST_F(TagFilterTest, ShowTagGroupMessageOpensWithoutSelecting)
{
    const std::int64_t room = group("Room").tagGroupID;
    captureLog([&] { filter->receiveMessage(nullptr, GS_Message::kShowTagGroup, static_cast<std::int32_t>(room), nullptr); });
    EXPECT_TRUE(labels("SubCategories").empty());  // rows follow at the layout pass
    layoutPass();
    EXPECT_TRUE(filter->isGroupOpen());
    EXPECT_EQ(filter->getOpenGroup(), room);
    EXPECT_EQ(labels("SubCategories"), (std::vector<std::string>{"Room", "Small", "Wood"}));
    EXPECT_TRUE(filter->getGroupList().empty());
    EXPECT_TRUE(delegate.reports.empty());
}

// Content 500 high in a track 200 high: the wheel keeps the position within 0 .. 300, three
// steps down from the top reach 48, and the thumb is 80 high.
TEST_F(TagFilterTest, WheelAndThumbNumbers)
{
    GS_View_TagFilter* small = box.place<GS_View_TagFilter>({0, 0, 116, 200});
    small->setVisible(true, GS_ViewControl::kAllLayers, false);
    captureLog([&] { small->receiveMessage(nullptr, GS_Message::kViewInitialized, 0, nullptr); });
    auto* stack = dynamic_cast<GS_Layout::Stack*>(small->firstChildControl());
    ASSERT_NE(stack, nullptr);
    captureLog([&] { small->draw(nullptr); });
    stack->placementBounds().height = 500;
    captureLog([&] { small->draw(nullptr); });
    EXPECT_FLOAT_EQ(small->getScrollBar().position, 0);
    small->mouseWheel(-3, 0);
    EXPECT_FLOAT_EQ(small->getScrollBar().position, 48);
    EXPECT_FLOAT_EQ(small->getScrollBar().thumbRect.height, 80);
    EXPECT_FLOAT_EQ(stack->placementBounds().y, -48);
    small->mouseWheel(-100, 0);
    EXPECT_FLOAT_EQ(small->getScrollBar().position, 300);
    small->mouseWheel(100, 0);
    EXPECT_FLOAT_EQ(small->getScrollBar().position, 0);
    // Content shorter than the track: the wheel does nothing.
    stack->placementBounds().height = 100;
    captureLog([&] { small->draw(nullptr); });
    small->mouseWheel(-3, 0);
    EXPECT_FLOAT_EQ(small->getScrollBar().position, 0);
}

// Collapsing a header hides its row and moves the sections below it up.
TEST_F(TagFilterTest, CollapsingAHeaderHidesItsRow)
{
    auto* features = dynamic_cast<GS_View_Header*>(row("Features")->parent);
    ASSERT_NE(features, nullptr);
    auto* character = dynamic_cast<GS_View_Header*>(row("Character")->parent);
    const float before = character->placementBounds().y;
    features->setCollapsed(true);
    captureLog([&] { filter->enflateChanged(features); });
    EXPECT_FALSE(row("Features")->isVisible(false));
    EXPECT_LT(character->placementBounds().y, before);
}

// A layout around the filter that moves and widens it after the editor was built (the browser
// places its columns so): the next paint builds the rows anew inside the filter's new place, with
// the selected tags kept, so the buttons stand where the user sees them.
TEST_F(TagFilterTest, RowsFollowTheFilterToItsNewPlace)
{
    const std::int64_t warm = tagOf("Character", "Warm");
    press(button("Character", "Warm"));
    filter->placementBounds() = {400, 60, 260, 300};
    captureLog([&] { filter->paint(&canvas, {0, 0, 1000, 1000}, true, false, false); });
    layoutPass();
    const GS_Rect inner{400, 60, 260 - 16, 300};  // less the scroll bar's strip
    for (const char* name : {"Categories", "Features", "Character"}) {
        ASSERT_FALSE(buttons(name).empty()) << name;
        for (GS_StateButton::Control* b : buttons(name)) {
            const GS_Rect* r = b->getBounds();
            EXPECT_GE(r->x, inner.x) << name << " " << b->getLabel();
            EXPECT_LE(r->x + r->width, inner.x + inner.width) << name << " " << b->getLabel();
            EXPECT_GE(r->y, inner.y) << name << " " << b->getLabel();
        }
    }
    ASSERT_NE(button("Character", "Warm"), nullptr);
    EXPECT_EQ(button("Character", "Warm")->getCurrentState(), 1);
    EXPECT_EQ(delegate.reports.back().first, Ids{warm});
}

// While a container around the filter is hidden (the browser shows the folders in its column),
// the layout pass leaves the filter's work for later, so that it repaints nothing over the
// folders; shown again, the next pass does the work: here the rows of a sub-group opened by a
// stored search.
TEST_F(TagFilterTest, AHiddenContainerHoldsTheLayoutWork)
{
    GS_Rect rect{10, 20, 216, 300};
    auto* column = static_cast<GS_Layout::Stack*>(GS_Layout::Stack::create(box.editor->viewMan.get(), &rect));
    captureLog([&] { box.editor->viewMan->addControl(column, nullptr); });
    filter->detach();
    column->addChildControl(filter, GS_ViewControl::kAllLayers, false);
    captureLog([&] { column->setVisible(true, GS_ViewControl::kAllLayers, false); });
    column->setShown(false);
    captureLog([&] {
        filter->receiveMessage(nullptr, GS_Message::kShowTagGroup, static_cast<std::int32_t>(group("Hall").tagGroupID), nullptr);
    });
    layoutPass();
    layoutPass();
    EXPECT_TRUE(labels("SubCategories").empty());
    column->setShown(true);
    layoutPass();
    EXPECT_FALSE(labels("SubCategories").empty());
}

// Script settings outside their ranges are kept within them.
TEST_F(TagFilterTest, ScriptSettingsAreKeptInRange)
{
    struct Case {
        const char* name;
        const char* value;
        float expected;
        float GS_View_TagFilter::*member;
    };
    const Case cases[] = {
        {"tag item height", "500", 99, &GS_View_TagFilter::tagItemHeight},
        {"tag item height", "-4", 0, &GS_View_TagFilter::tagItemHeight},
        {"tag font v offset", "-80", -50, &GS_View_TagFilter::tagFontVOffset},
        {"layout line height", "1000", 99, &GS_View_TagFilter::layoutLineHeight},
        {"tag item spacing", "7", 7, &GS_View_TagFilter::tagItemSpacing},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        captureLog([&] { filter->setProperty(c.name, 0, c.value); });
        EXPECT_FLOAT_EQ(filter->*(c.member), c.expected);
    }
    captureLog([&] { filter->setProperty("header triangle position", 0, "7"); });
    EXPECT_LE(filter->headerTrianglePosition, 2);
}

}  // namespace
