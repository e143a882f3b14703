// Colour and graphic slots: index checks, changes made through a selected control reaching the
// whole selection by slot name, and copies following their prototype while the selection is
// editable.
#include "GS_View/GS_Colour.h"
#include "GS_View/GS_Graphic.h"
#include "GS_View/GS_ViewControl.h"
#include "GS_View/GS_ViewMan.h"
#include "tests/GS_View/ViewTestRig.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using gs::test::captureLog;

// Builds SlotControl, a control that has only the colour and graphic slot tables it is given, and
// checks how setColour and setGraphic treat indexes, the selection and prototypes. A bad colour
// index logs one line and changes nothing. When the changed control is in the view manager's
// selection list, the change goes to the slot with the same name on every selected control,
// whatever its index there. A copy follows its prototype's slot changes only while
// isSelectionEditable is true.
const FixedString32 kThreeColours[] = {"Background", "Border", "Text"};
const FixedString32 kBorderOnly[] = {"Border"};
// face's tables share "Border" and "KnobForeGround" with knob at other indexes, which is how
// changes by name are tested.
const FixedString32 kKnobGraphics[] = {"KnobBackground", "KnobForeGround"};
const FixedString32 kForeGroundOnly[] = {"KnobForeGround"};
const FixedString32 kOtherGraphic[] = {"Lamp"};

// A control with the slot tables it is given.
class SlotControl : public GS_ViewControl {
public:
    SlotControl(GS_ViewMan* viewMan, const char* label, std::int32_t numColours, const FixedString32* colours,
                std::int32_t numGraphics, const FixedString32* graphics)
        : GS_ViewControl(viewMan, {0, 0, 20, 20})
    {
        setName(label);
        initialize(0, 0, nullptr, 0, nullptr, numColours, colours, numGraphics, graphics, false);
        editState = 0;
    }
    const char* getTypeName() override { return "SlotControl"; }
};

class ControlSlotsTest : public gs::test::ViewFixture {
protected:
    SlotControl* add(const char* label, std::int32_t numColours, const FixedString32* colours, std::int32_t numGraphics,
                     const FixedString32* graphics)
    {
        auto* control = new SlotControl(viewMan.get(), label, numColours, colours, numGraphics, graphics);
        viewMan->addControl(control, nullptr);
        return control;
    }
    GS_Graphic* makeGraphic(const char* label)
    {
        auto* graphic = new GS_MultiFrameGraphic(viewMan.get(), 0);
        graphic->setName(label);
        viewMan->addGraphic(graphic);
        return graphic;
    }
    // Selects `controls` in this order as the view manager's selection list.
    void select(std::initializer_list<GS_ViewControl*> controls) { gs::test::selectInOrder(viewMan.get(), controls); }
};

TEST_F(ControlSlotsTest, AColourIndexOutsideTheSlotsIsRefusedWithALine)
{
    SlotControl* control = add("three", 3, kThreeColours, 0, nullptr);
    GS_Colour* before = control->getColour(2);
    GS_Colour* red = viewMan->findColour("red");
    ASSERT_NE(red, nullptr);
    // 3 is one past the last of three slots; each bad index logs the same line and leaves slot 2
    // as it was.
    for (std::int32_t index : {3, -1, 100}) {
        EXPECT_EQ(captureLog([&] { control->setColour(red, index); }),
                  "Error! Index out of bounds in GS_ViewControl::setColour(colour*, index). Call will be ignored. "
                  "Still, please fix this!\n")
            << index;
    }
    EXPECT_EQ(control->getColour(2), before);
    EXPECT_EQ(captureLog([&] { control->setColour(red, 2); }), "");
    EXPECT_EQ(control->getColour(2), red);
    // A control with no graphic slots ignores setGraphic without logging, unlike a bad colour
    // index.
    EXPECT_EQ(captureLog([&] { control->setGraphic(makeGraphic("g"), 0); }), "");  // no graphic slots: nothing
}

TEST_F(ControlSlotsTest, ASelectedControlChangesTheSlotOfThatNameAcrossTheSelection)
{
    SlotControl* knob = add("knob", 3, kThreeColours, 2, kKnobGraphics);
    SlotControl* lamp = add("lamp", 0, nullptr, 1, kOtherGraphic);
    SlotControl* face = add("face", 1, kBorderOnly, 1, kForeGroundOnly);
    SlotControl* outside = add("outside", 3, kThreeColours, 2, kKnobGraphics);
    // outside is left unselected, so it shows what a selection change must not reach.
    select({knob, lamp, face});

    GS_Graphic* g = makeGraphic("pointer");
    // On knob, slot 1 is KnobForeGround. face has that name at index 0, lamp has no such slot, and
    // outside is not selected.
    knob->setGraphic(g, 1);  // "KnobForeGround"
    EXPECT_EQ(knob->getGraphic(1), g);
    EXPECT_EQ(knob->getGraphic(0), nullptr);
    EXPECT_EQ(face->getGraphic(0), g);   // another index, the same name
    EXPECT_EQ(lamp->getGraphic(0), nullptr);
    EXPECT_EQ(outside->getGraphic(1), nullptr);
    EXPECT_EQ(g->getUserCount(), 3);  // the two slots and the selected control's own call

    GS_Colour* blue = viewMan->findColour("blue");
    ASSERT_NE(blue, nullptr);
    face->setColour(blue, 0);  // "Border", asked of the last selected control
    EXPECT_EQ(knob->getColour(1), blue);
    EXPECT_EQ(face->getColour(0), blue);
    EXPECT_NE(outside->getColour(1), blue);

    // A control still marked selected while the selection list is empty changes nothing.
    viewMan->setSelection(nullptr);
    GS_Colour* red = viewMan->findColour("red");
    knob->setColour(red, 1);
    knob->setGraphic(nullptr, 1);
    EXPECT_EQ(knob->getColour(1), blue);
    EXPECT_EQ(knob->getGraphic(1), g);
}

TEST_F(ControlSlotsTest, CopiesFollowTheirPrototypeOnlyWhileTheSelectionIsEditable)
{
    SlotControl* prototype = add("prototype", 3, kThreeColours, 2, kKnobGraphics);
    SlotControl* copy = add("copy", 3, kThreeColours, 2, kKnobGraphics);
    SlotControl* other = add("other", 3, kThreeColours, 2, kKnobGraphics);
    copy->setPrototype(prototype);
    GS_Colour* red = viewMan->findColour("red");
    GS_Colour* blue = viewMan->findColour("blue");
    GS_Graphic* g = makeGraphic("face");

    // Outside edit mode the selection is not editable, so the prototype's change stays its own.
    EXPECT_FALSE(viewMan->isSelectionEditable());  // outside edit mode
    prototype->setColour(red, 2);
    EXPECT_NE(copy->getColour(2), red);

    viewMan->setEditMode(true);
    // In edit mode with nothing selected, the selection counts as editable and the copy follows,
    // while the unrelated control does not.
    EXPECT_TRUE(viewMan->isSelectionEditable());  // nothing selected
    prototype->setColour(blue, 2);
    prototype->setGraphic(g, 0);
    EXPECT_EQ(copy->getColour(2), blue);
    EXPECT_EQ(copy->getGraphic(0), g);
    EXPECT_NE(other->getColour(2), blue);
    EXPECT_EQ(other->getGraphic(0), nullptr);

    select({other});
    EXPECT_FALSE(viewMan->hasMultipleSelection());
    EXPECT_TRUE(viewMan->isSelectionEditable());
    // Two selected controls make the selection not editable, so the copy keeps blue.
    select({other, copy});
    EXPECT_TRUE(viewMan->hasMultipleSelection());
    EXPECT_FALSE(viewMan->isSelectionEditable());
    prototype->setColour(red, 2);
    EXPECT_EQ(copy->getColour(2), blue);
}

}  // namespace
