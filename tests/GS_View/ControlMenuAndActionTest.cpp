// The standard parameter items of a control's context menu, and button actions, against a view
// manager that records the menu entries and commands it is given.
#include "GS_View/Controls/knobs_buttons/GS_View_Button.h"
#include "GS_View/Controls/common/GS_ControlFactories.h"
#include "GS_View/GS_ViewControl.h"
#include "GS_View/GS_ViewMan.h"
#include "GlimmersetFrame/GS_Parameter.h"
#include "tests/GS_View/ViewTestRig.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

using gs::test::captureLog;

using Entry = gs::test::MenuEntry;

// Records every command in call order and answers exactly one preference lookup; every other
// lookup gets null, so the wheel item stays unchecked unless a test sets `wheelRaster`.
class RecordingViewMan : public gs::test::MenuRecordingViewMan {
public:
    using MenuRecordingViewMan::MenuRecordingViewMan;
    void executeCommand(std::uint32_t code, const char* argument) override
    {
        // A null argument is kept as nullopt rather than an empty string, so a test can tell a
        // command run without text from one run with empty text.
        commands.emplace_back(code, argument != nullptr ? std::optional<std::string>(argument) : std::nullopt);
    }
    const char* getPreference(const char* group, const char* key, std::int32_t moduleId) override
    {
        // All three must match: group "All", key "MouseWheel Raster" and module 0; any other
        // module id gets null even for that key.
        if (std::strcmp(group, "All") == 0 && std::strcmp(key, "MouseWheel Raster") == 0 && moduleId == 0)
            return wheelRaster;
        return nullptr;
    }

    std::vector<std::pair<std::uint32_t, std::optional<std::string>>> commands;
    // Null by default, which reads as no stored preference.
    const char* wheelRaster = nullptr;
};

// The record starts zeroed and at most size − 1 characters are copied, so the name always ends in
// a terminator even when it is truncated.
GS_parameter makeRecord(const char* longName, std::int32_t type, float lo, float hi, std::uint32_t flags = 0)
{
    GS_parameter r{};
    std::strncpy(r.longName, longName, sizeof r.longName - 1);
    r.type = type;
    r.minValue = lo;
    r.maxValue = hi;
    r.flags = flags;
    return r;
}

class ControlMenuAndActionTest : public testing::Test {
protected:
    void SetUp() override
    {
        viewMan = gs::test::makeViewManOf<RecordingViewMan>(&view, nullptr, nullptr);
    }
    void TearDown() override
    {
        captureLog([&] { viewMan.reset(); });
    }
    // Clears the recorded entries and the submenu counter before each call, so each call sees only
    // its own items and a new pair of submenus is numbered 1 and 2 again. Menu 3 is the parent
    // that every top-level expected entry carries.
    std::vector<Entry> itemsFor(std::vector<GS_parameter*> list)
    {
        viewMan->entries.clear();
        viewMan->subMenus = 0;
        GS_ViewControl::addStandardParameterMenuItems(3, viewMan.get(), list.data(),
                                                      static_cast<std::int32_t>(list.size()));
        return viewMan->entries;
    }

    gs::test::FakeView view;
    std::unique_ptr<RecordingViewMan> viewMan;
    // Type 3 (`meter`) adds no items. Flag 0x800 (`lockedMix`) turns the lock item into "Locked".
    // Flag 0x8000 (`unlockable`) drops the lock item. An empty range (`flat`, 5 to 5) keeps only
    // the lock item.
    GS_parameter feedback = makeRecord("Feedback", 1, 0, 100);
    GS_parameter wet = makeRecord("Wet", 1, 0, 100);
    GS_parameter lockedMix = makeRecord("Mix", 1, 0, 100, 0x800);
    GS_parameter meter = makeRecord("Level", 3, 0, 1);
    GS_parameter unlockable = makeRecord("Depth", 1, 0, 1, 0x8000);
    GS_parameter flat = makeRecord("Flat", 1, 5, 5);
};

const Entry kSeparator{3, 0, "-", 0x80000, nullptr};
const Entry kWheel{3, 65565, "MouseWheel is rastered", 0x20000, nullptr};
const Entry kLock{3, 28, "Lock", 0x20000, nullptr};

TEST_F(ControlMenuAndActionTest, StandardParameterItemsFollowTheParametersKindsAndFlags)
{
    // A list of only type-3 records, or an empty list, gives no items at all, not even a
    // separator.
    EXPECT_TRUE(itemsFor({&meter}).empty());
    EXPECT_TRUE(itemsFor({}).empty());
    // A flat range can be locked but not learned: the lock item alone, no wheel item.
    EXPECT_EQ(itemsFor({&flat}), (std::vector<Entry>{kLock}));

    // Null slots are skipped, so a list holding one learnable parameter gets single learn items
    // that carry that parameter as user data.
    EXPECT_EQ(itemsFor({nullptr, &feedback}),
              (std::vector<Entry>{kLock, kSeparator, {3, GS_MenuItemId::of(1, 26).value, "MidiLearn", 0, &feedback},
                                  {3, GS_MenuItemId::of(1, 27).value, "MidiUnLearn", 0, &feedback}, kSeparator, kWheel}));
    // The "Locked" item carries 0x60000, the same flags the wheel item gets when its preference is
    // exactly "YES". The type-3 record after it changes nothing.
    EXPECT_EQ(itemsFor({&lockedMix, &meter}),
              (std::vector<Entry>{{3, 28, "Locked", 0x60000, nullptr}, kSeparator, {3, 26, "MidiLearn", 0, &lockedMix},
                                  {3, 27, "MidiUnLearn", 0, &lockedMix}, kSeparator, kWheel}));
    // Learnable but not lockable: no lock item and no separators around the learn items.
    EXPECT_EQ(itemsFor({&unlockable}), (std::vector<Entry>{{3, 26, "MidiLearn", 0, &unlockable},
                                                           {3, 27, "MidiUnLearn", 0, &unlockable}, kWheel}));
    // Several learnable parameters: two submenus with one entry per parameter each.
    EXPECT_EQ(itemsFor({&feedback, &wet, nullptr, &meter}),
              (std::vector<Entry>{kLock, kSeparator, {3, 1, "MidiLearn", 0x10000, nullptr},
                                  {3, 2, "MidiUnLearn", 0x10000, nullptr}, {1, 26, "Feedback", 0, &feedback},
                                  {2, 27, "Feedback", 0, &feedback}, {1, 65562, "Wet", 0, &wet},
                                  {2, 65563, "Wet", 0, &wet}, kSeparator, kWheel}));
}

TEST_F(ControlMenuAndActionTest, TheWheelItemIsCheckedOnlyForExactlyYes)
{
    // The check is case-sensitive: "YES" gives flags 0x60000, while "yes" leaves the unchecked
    // 0x20000.
    viewMan->wheelRaster = "YES";
    EXPECT_EQ(itemsFor({&unlockable}).back(), (Entry{3, 65565, "MouseWheel is rastered", 0x60000, nullptr}));
    viewMan->wheelRaster = "yes";
    EXPECT_EQ(itemsFor({&unlockable}).back(), kWheel);
}

TEST_F(ControlMenuAndActionTest, AMidiLearnPaneInTheSkinLeavesOnlyTheLockItem)
{
    // A control named "MidiLearnPane" under an added root drops the learn and wheel items, even
    // for two learnable parameters.
    GS_Rect rect{0, 0, 100, 100};
    GS_ViewControl* root = viewMan->createControl("Pane", &rect);
    viewMan->addControl(root, nullptr);
    GS_ViewControl* pane = viewMan->createControl("Pane", &rect);
    pane->setName("MidiLearnPane");
    root->addChildControl(pane, 0xFFFFFFFFu, false);
    EXPECT_EQ(itemsFor({&feedback, &wet}), (std::vector<Entry>{kLock}));
}

TEST_F(ControlMenuAndActionTest, APressedButtonRunsItsActionWithTheTextOnlyForWebLinks)
{
    GS_Rect rect{0, 0, 26, 12};
    // The static_cast relies on the registry type "Button On-Off" creating a GS_View_Button.
    auto* button = static_cast<GS_View_Button*>(viewMan->createControl("Button On-Off", &rect));
    viewMan->addControl(button, nullptr);
    vec2 where{5, 5};
    button->mouseDown(&where, 0);
    EXPECT_TRUE(viewMan->commands.empty());  // no action code

    // Both codes are given the same text, but only the second command receives it; the first runs
    // with a null argument.
    button->setButtonText(0x756E646Fu, "https://example.org/", false);  // 'undo'
    button->mouseDown(&where, 0);
    button->setButtonText(0x5F6C6E6Bu, "https://example.org/", false);  // '_lnk'
    button->mouseDown(&where, 0);
    EXPECT_EQ(viewMan->commands,
              (std::vector<std::pair<std::uint32_t, std::optional<std::string>>>{
                  {0x756E646Fu, std::nullopt}, {0x5F6C6E6Bu, std::string("https://example.org/")}}));
}

}  // namespace
