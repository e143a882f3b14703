/*
 * Tests how controls bind their ports to a fake host view's parameters and what reaches them
 * afterwards. A FakeView holds modules and parameters and records every value written to it. A
 * GS_ViewMan is built over it, and PortProbe controls added to that manager log each value,
 * listener notification and label change. Each fixture adds all modules and parameters before
 * makeViewMan and creates controls only after it. Tests cover kind matching, record sizes,
 * connection entries, the value curve, host-index refusals, pages, MIDI learn, cross-thread
 * queuing, modulation queries and the stored preset name. Each manager is reset inside captureLog
 * so its shutdown output stays out of the test log.
 */
#include "GS_View/Controls/panes/GS_Containers.h"
#include "GS_View/GS_ModMatrix.h"
#include "GS_View/GS_ValueToString.h"
#include "GS_View/GS_ViewControl.h"
#include "GS_View/GS_ViewMan.h"
#include "tests/GS_View/ViewTestRig.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <thread>
#include <string>
#include <vector>

namespace {

using gs::test::captureLog;
using gs::test::FakeView;

using gs::test::kFloatKinds;
// Port 1 accepts kind 0 and kind 1, so both Integer (kind 0) and Linear (kind 1) bind to it in the
// label test.
constexpr std::int32_t kIntFloatKinds[] = {0, 1};
// Kind words are compared whole. Blob's kind 260 is refused by ports listing only 4, while Data's
// kind 4 is accepted.
constexpr std::int32_t kDataKinds[] = {4};
using gs::test::kAnyKinds;
// The third field matches the length of the kinds array, as the two local arrays show. The
// optional fifth field, 12 on "Record", is the record size in bytes that the record-port test
// reports as "record holds 12".
constexpr GS_ViewControl_PortDescriptor kTestPorts[] = {
    {0, "Knob Value", 2, kFloatKinds},
    {1, "Second", 2, kIntFloatKinds},
    {2, "Data", 1, kDataKinds},
    {3, "Any", 6, kAnyKinds},
    {4, "Record", 1, kDataKinds, 12},
};
// Listener names are matched case-sensitively by findListenerByName: "Watch B" gives slot 1 and
// "watch b" gives -1.
constexpr GS_ViewControl_PortDescriptor kTestListeners[] = {
    {0, "Watch A", 2, kFloatKinds},
    {1, "Watch B", 2, kFloatKinds},
};

// A control with four ports and two listener slots that records what reaches it.
class PortProbe : public GS_ViewControl {
public:
    PortProbe(GS_ViewMan* viewMan) : GS_ViewControl(viewMan, {0, 0, 10, 10})
    {
        // The counts 5 and 2 equal the array lengths. Port index 5 is therefore the first one out
        // of range, which the out-of-range test relies on.
        initialize(0, 5, kTestPorts, 2, kTestListeners, 0, nullptr, 0, nullptr, false);
    }
    const char* getTypeName() override { return "PortProbe"; }
    // The value is copied into a float with memcpy instead of being read through a cast pointer.
    // It is then passed on to the base class, so getValue reflects what arrived.
    void setParameterValue(std::int32_t i, const void* value) override
    {
        float v;
        std::memcpy(&v, value, sizeof v);
        received.emplace_back(i, v);
        GS_ViewControl::setParameterValue(i, value);
    }
    // Only records the slot and the value. The base class is not called, so the notification has
    // no further effect here.
    void listenerValueChanged(std::int32_t j, const void* value) override
    {
        float v;
        std::memcpy(&v, value, sizeof v);
        heard.emplace_back(j, v);
    }
    // Every label call is kept in order, so a test can tell which binding changed the label and
    // which left it alone.
    void setLabelText(const char* text) override { labels.emplace_back(text); }
    std::vector<std::pair<std::int32_t, float>> received;
    std::vector<std::pair<std::int32_t, float>> heard;
    std::vector<std::string> labels;
};

class FakePortsTest : public testing::Test {
protected:
    void SetUp() override
    {
        pcore = view.addModule("PCore");
        // Two modules share the name "Mod". Lookups by module name find this first one, not the
        // twin.
        mod = view.addModule("Mod");
        twin = view.addModule("Mod");
        // UI_op starts at 4. Building the manager reads 4 as the UI option word and then writes 5
        // back, and the construction test checks this is the view's first write.
        ui = view.addParameter(pcore, "UI_op", "GUI opens", 0, 0, 100, 4);
        // Writing 5 to PAGE selects "#page5", but only while PagesOn is nonzero.
        page = view.addParameter(pcore, "PAGE", "PAGE", 0, 0, 128, 0);
        pagesOn = view.addParameter(pcore, "PagesOn", "Display PAGES", 0, 0, 1, 1);
        // The MIDI learn commands each write a pair of int32 values into this parameter.
        midi = view.addParameter(pcore, "MidiC", "MIDI Learn Cmd", 4, 0, 8, 0);
        linear = view.addParameter(mod, "Lin", "Linear", 1, 0, 10, 5, 0x4);
        // The last argument, 0.25, is the curve. With it, the curve maps 0.5 to 0.25 in direction
        // 0 and 0.25 back to 0.5 in direction 1.
        skewed = view.addParameter(mod, "Skw", "Skewed", 1, 0, 1, 0.5f, 0, 0.25f);
        integer = view.addParameter(mod, "Int", "Integer", 0, 0, 10, 3, 0x4);
        // Kind 3 is a meter. Binding it makes no connection entry, getValue reads the current
        // value each time, and refresh skips it.
        meter = view.addParameter(mod, "Mtr", "Meter", 3, 0, 1, 0.25f);
        blob = view.addParameter(mod, "Blob", "Blob", 260, 0, 16, 0);
        data = view.addParameter(mod, "Data", "Data", 4, 0, 16, 0);
        // Its minimum and maximum are both 5, so the curve gives 5 for any input.
        flat = view.addParameter(mod, "Flat", "Flat", 1, 5, 5, 5);
        // A parameter with this flag word gets no value when all parameters are refreshed.
        hidden = view.addParameter(mod, "Hid", "Hidden", 1, 0, 1, 0, 0x10000000);
        // A 64-byte string parameter. setStringParameter writes 64 bytes holding at most 63
        // characters plus the terminator.
        text = view.addParameter(mod, "PFile", "PatchFileName", 0x604, 0, 64, 0);
        other = view.addParameter(twin, "Lin", "Twin Linear", 1, 0, 10, 7, 0x4);
        // Alt is added after the twin, so reassigning to Alt finds "Lin" by short name here while
        // "Int" is missing.
        alt = view.addModule("Alt");
        altLin = view.addParameter(alt, "Lin", "Alt Linear", 1, 0, 10, 2);
        // Host index 0 maps to Lin, index 1 maps to nothing, and index 2 maps to Int. Host indexes
        // of 3 or more are refused as beyond numAutomatable.
        view.setAutomatable({linear, -1, integer});
        // The manager is built last, after every module and parameter it must see at construction.
        viewMan = gs::test::makeViewMan(&view);
    }
    void TearDown() override
    {
        captureLog([&] { viewMan.reset(); });
    }
    PortProbe* probe()
    {
        // The manager takes the control through addControl. The test keeps only the raw pointer
        // and never deletes it.
        auto* p = new PortProbe(viewMan.get());
        viewMan->addControl(p, nullptr);
        return p;
    }

    FakeView view;
    std::int32_t pcore, mod, twin, ui, page, pagesOn, midi, linear, skewed, integer, meter, blob, data, flat, hidden,
        text, other, alt, altLin;
    std::unique_ptr<GS_ViewMan> viewMan;
};

TEST_F(FakePortsTest, ConstructionCountsTheEditorAndFindsTheCoreParameters)
{
    EXPECT_EQ(viewMan->getUIOptionWord(), 4u);
    ASSERT_FALSE(view.writes.empty());
    float raised;
    // The written bytes are copied into a float rather than reinterpreted in place.
    std::memcpy(&raised, view.writes.front().second.data(), sizeof raised);
    EXPECT_EQ(view.writes.front().first, ui);
    EXPECT_EQ(raised, 5.0f);
}

TEST_F(FakePortsTest, KindWordsMustMatchExactly)
{
    PortProbe* p = probe();
    // The refusal line names the control, the port index and the parameter's long name, and the
    // port stays unbound.
    std::string out = captureLog([&] { p->connectParameterPort(1, view.getParamInfo(blob, false)); });
    EXPECT_EQ(out, "trying to connect wrong parameter type! " + std::string(p->getName()) + " 1 Blob\n");
    EXPECT_EQ(p->getPortInstance(1)->ParamInfo, nullptr);
    out = captureLog([&] { p->connectParameterPort(2, view.getParamInfo(blob, false)); });
    EXPECT_NE(out.find("wrong parameter type"), std::string::npos);
    // Kind 4 matches port 2's only kind word, so Data binds. The next case then tests whether a
    // refusal disturbs this binding.
    captureLog([&] { p->connectParameterPort(2, view.getParamInfo(data, false)); });
    EXPECT_EQ(p->getPortInstance(2)->ParamInfo, view.getParamInfo(data, false));
    // A refused record keeps the earlier binding.
    captureLog([&] { p->connectParameterPort(2, view.getParamInfo(linear, false)); });
    EXPECT_EQ(p->getPortInstance(2)->ParamInfo, view.getParamInfo(data, false));
}

// A record port takes a parameter no larger than its record, filling the record's first bytes;
// a larger one (or one whose size is no number) is refused with one line and binds nothing.
TEST_F(FakePortsTest, RecordPortsRefuseParametersLargerThanTheirRecord)
{
    // bytes becomes the parameter's maximum, which serves as its size. copied is the expected
    // recordCopyBytes result, and line is the expected log.
    struct Case {
        float bytes;
        bool bound;
        std::int32_t copied;
        const char* line;
    };
    // 8 and 12 bytes fit the 12-byte record and copy that many bytes. 13 is refused. NaN has no
    // numeric size and is reported as -1 bytes.
    const Case cases[] = {
        {8, true, 8, ""},
        {12, true, 12, ""},
        {13, false, 0, "PortProbe::connectParameterPort Record: parameter Rec is 13 bytes, record holds 12\n"},
        {NAN, false, 0, "PortProbe::connectParameterPort Record: parameter Rec is -1 bytes, record holds 12\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bytes);
        // Each case builds its own view and manager, so a binding from one case cannot carry over
        // into the next.
        FakeView records;
        const std::int32_t module = records.addModule("Mod");
        const std::int32_t rec = records.addParameter(module, "Rec", "Rec", 4, 0, c.bytes, 0);
        std::unique_ptr<GS_ViewMan> man = gs::test::makeViewMan(&records);
        auto* p = new PortProbe(man.get());
        man->addControl(p, nullptr);
        const std::string log = captureLog([&] { p->connectParameterPort(4, records.getParamInfo(rec, false)); });
        EXPECT_EQ(p->getPortInstance(4)->ParamInfo != nullptr, c.bound);
        EXPECT_EQ(p->recordCopyBytes(4), c.copied);
        EXPECT_EQ(log, c.line);
        // Ports without a record copy nothing through it.
        EXPECT_EQ(p->recordCopyBytes(2), 0);
        captureLog([&] { man.reset(); });
    }
}

TEST_F(FakePortsTest, TheLabelFollowsOnlyTheFirstBoundPort)
{
    PortProbe* p = probe();
    // Port 0 is still unbound, so binding port 1 sets the label to "Integer".
    captureLog([&] { p->connectParameterPort(1, view.getParamInfo(integer, false)); });
    EXPECT_EQ(p->labels, (std::vector<std::string>{"Integer"}));
    captureLog([&] { p->connectParameterPort(0, view.getParamInfo(linear, false)); });
    // Port 0 is bound by now, so rebinding port 1 adds no label. Only port 0's binding added
    // "Linear".
    captureLog([&] { p->connectParameterPort(1, view.getParamInfo(linear, false)); });
    EXPECT_EQ(p->labels, (std::vector<std::string>{"Integer", "Linear"}));
    // Continuous kinds take the generic formatter.
    ASSERT_NE(p->getPortInstance(0)->ValueToString, nullptr);
    EXPECT_STREQ(p->getPortInstance(0)->ValueToString->getName(), "generic");
}

TEST_F(FakePortsTest, RebindingAndUnbindingMoveTheConnectionEntries)
{
    PortProbe* p = probe();
    captureLog([&] { p->connectParameterPort(0, view.getParamInfo(linear, false)); });
    // Binding adds a connection entry for the parameter, and rebinding removes it from the old
    // parameter.
    EXPECT_TRUE(view.getFirstConnection(linear));
    captureLog([&] { p->connectParameterPort(0, view.getParamInfo(skewed, false)); });
    EXPECT_FALSE(view.getFirstConnection(linear));
    EXPECT_TRUE(view.getFirstConnection(skewed));
    p->received.clear();
    const float v = 2;
    // Linear no longer has an entry, so a host change to it does not reach the probe.
    captureLog([&] { view.extern_setParameter(linear, &v, 0); });
    EXPECT_TRUE(p->received.empty());
    p->connectParameterPort(0, nullptr);
    EXPECT_FALSE(view.getFirstConnection(skewed));
    EXPECT_EQ(p->getPortInstance(0)->ParamInfo, nullptr);
    EXPECT_NE(p->getPortInstance(0)->ValueToString, nullptr);  // the formatter stays
}

// Parameters added after a port was bound (a module whose parameters come later) leave the
// bound record where it was: the port still reads its names and still receives its values.
TEST_F(FakePortsTest, ParametersAddedAfterBindingLeaveTheBoundRecordInPlace)
{
    PortProbe* p = probe();
    captureLog([&] { p->connectParameterPort(0, view.getParamInfo(linear, false)); });
    // Holds the pointer itself, so the test can check later that adding 200 parameters did not
    // move the record.
    const GS_parameter* bound = p->getPortInstance(0)->ParamInfo;
    ASSERT_NE(bound, nullptr);
    const std::int32_t later = view.addModule("Later");
    for (int k = 0; k < 200; ++k) view.addParameter(later, "L", "Later", 1, 0, 1, 0);

    EXPECT_EQ(view.getParamInfo(linear, false), bound);
    EXPECT_STREQ(p->getPortInstance(0)->ParamInfo->longName, "Linear");
    p->received.clear();
    const float v = 4;
    captureLog([&] { view.extern_setParameter(linear, &v, 0); });
    EXPECT_EQ(p->received, (std::vector<std::pair<std::int32_t, float>>{{0, 4.0f}}));
    EXPECT_FLOAT_EQ(p->getValue(0), 4.0f);
}

TEST_F(FakePortsTest, NinthPortOfOneParameterIsRefusedAndTheOthersKeepReceiving)
{
    std::vector<PortProbe*> probes;
    // Eight ports take every connection slot Linear has, and the ninth fails with the two log
    // lines checked below.
    for (int k = 0; k < 8; ++k) {
        probes.push_back(probe());
        captureLog([&] { probes.back()->connectParameterPort(0, view.getParamInfo(linear, false)); });
    }
    PortProbe* ninth = probe();
    const std::string log = captureLog([&] { ninth->connectParameterPort(0, view.getParamInfo(linear, false)); });
    EXPECT_EQ(log,
              "Error: GS_View_Interface::connect, no empty slot found to connect parameter. param: Linear\n"
              "Error: GS_ViewControl::connectParameterPort failed to connect the parameter, will simply return. "
              "param: Linear\n");
    ninth->received.clear();
    const float v = 6;
    // All eight bound probes still receive the change. The refused one gets nothing.
    view.extern_setParameter(linear, &v, 0);
    for (PortProbe* p : probes) EXPECT_EQ(p->received.back(), (std::pair<std::int32_t, float>{0, 6.0f}));
    EXPECT_TRUE(ninth->received.empty());
}

TEST_F(FakePortsTest, SkewCurveTable)
{
    PortProbe* p = probe();
    GS_parameter* lin = view.getParamInfo(linear, false);
    captureLog([&] { p->connectParameterPort(3, lin); });
    // Type 1 rounds to two decimals: 3.14159 gives 3.14. Values are limited to 0..10, so -4 gives
    // 0 and 40 gives 10.
    EXPECT_FLOAT_EQ(p->applyParameterCurve(3, 0, 3.14159f), 3.14f);
    EXPECT_FLOAT_EQ(p->applyParameterCurve(3, 0, -4), 0.0f);
    EXPECT_FLOAT_EQ(p->applyParameterCurve(3, 0, 40), 10.0f);
    lin->type = 0;
    // With type 0 the same input rounds to a whole number, 3.
    EXPECT_FLOAT_EQ(p->applyParameterCurve(3, 0, 3.14159f), 3.0f);
    lin->type = 1;
    EXPECT_FLOAT_EQ(p->applyParameterCurve(3, 0, std::nanf("")), 0.0f);  // NaN: the minimum
    // Even with min 10 and max 0 the result is held between 0 and 10, and 2.345 still rounds to
    // 2.35.
    lin->minValue = 10;  // an inverted range is limited the same way
    lin->maxValue = 0;
    EXPECT_FLOAT_EQ(p->applyParameterCurve(3, 0, 20), 10.0f);
    EXPECT_FLOAT_EQ(p->applyParameterCurve(3, 0, -5), 0.0f);
    EXPECT_FLOAT_EQ(p->applyParameterCurve(3, 0, 2.345f), 2.35f);
    lin->minValue = 0;
    lin->maxValue = 10;
    captureLog([&] { p->connectParameterPort(3, view.getParamInfo(skewed, false)); });
    EXPECT_FLOAT_EQ(p->applyParameterCurve(3, 0, 0.5f), 0.25f);
    EXPECT_FLOAT_EQ(p->applyParameterCurve(3, 1, 0.25f), 0.5f);
    view.record(skewed).curve = -0.25f;  // symmetric around the middle
    // With curve -0.25 the middle stays fixed and the ends move equally: 0.75 gives 0.63 and 0.25
    // gives 0.38, both rounded to two decimals.
    EXPECT_FLOAT_EQ(p->applyParameterCurve(3, 0, 0.5f), 0.5f);
    EXPECT_FLOAT_EQ(p->applyParameterCurve(3, 0, 0.75f), 0.63f);
    EXPECT_FLOAT_EQ(p->applyParameterCurve(3, 0, 0.25f), 0.38f);
    captureLog([&] { p->connectParameterPort(3, view.getParamInfo(flat, false)); });
    EXPECT_FLOAT_EQ(p->applyParameterCurve(3, 0, 1), 5.0f);
    std::vector<GS_parameter*> learnable;
    // With port 3 bound to Flat, the control offers no MIDI-learnable parameter.
    p->getMidiLearnableParameters(learnable);
    EXPECT_TRUE(learnable.empty());
    p->connectParameterPort(3, nullptr);
    // An unbound port passes the input through unchanged and reports a range of 0 to 1.
    EXPECT_FLOAT_EQ(p->applyParameterCurve(3, 0, 77), 77.0f);
    EXPECT_FLOAT_EQ(p->getMaxValue(3), 1.0f);
    EXPECT_FLOAT_EQ(p->getMinValue(3), 0.0f);
}

TEST_F(FakePortsTest, PortIndexOutOfRangeLogsTheStackAndYieldsZero)
{
    PortProbe* p = probe();
    float v = 1;
    // An out-of-range index gives 0 and logs a first line naming the call and the control,
    // followed by more than two further lines.
    const std::string log = captureLog([&] { v = p->getValue(-1); });
    EXPECT_EQ(v, 0.0f);
    EXPECT_EQ(log.rfind("GS_ViewControl::getValue( -1 ) exceeds port in " + std::string(p->getName()) + "\n", 0), 0u)
        << log;
    EXPECT_GT(std::count(log.begin(), log.end(), '\n'), 2);
    // The message is found at offset 16 because the log line starts with "GS_ViewControl::", which
    // is 16 characters.
    EXPECT_EQ(captureLog([&] { EXPECT_EQ(p->getParamInfo(5), nullptr); }).find("getParamInfo( 5 ) exceeds"), 16u);
}

TEST_F(FakePortsTest, MetersAreReadOnEveryQueryAndNeverEntered)
{
    PortProbe* p = probe();
    captureLog([&] { p->connectParameterPort(3, view.getParamInfo(meter, false)); });
    // The meter gets no connection entry, but getValue still returns 0.75 because it reads the
    // value on every query.
    EXPECT_FALSE(view.getFirstConnection(meter));
    view.setValue(meter, 0.75f);
    EXPECT_FLOAT_EQ(p->getValue(3), 0.75f);
}

TEST_F(FakePortsTest, OffsetMessageMovesABoundPortOnce)
{
    PortProbe* p = probe();
    captureLog([&] { p->connectParameterPort(3, view.getParamInfo(linear, false)); });
    // The message carries the parameter index Linear and this offset. A port bound to Linear moves
    // to Linear + offset, which is Skewed, and stores the offset.
    std::int32_t offset = skewed - linear;
    viewMan->sendToHost(0, GS_Message::kPortOffsetMoved, linear, &offset);
    EXPECT_EQ(p->getPortInstance(3)->ParamInfo, view.getParamInfo(skewed, false));
    EXPECT_EQ(p->getPortInstance(3)->offset, offset);
    EXPECT_TRUE(view.getFirstConnection(skewed));
    EXPECT_FALSE(view.getFirstConnection(linear));
    // Nothing is bound to Linear any more, so a second identical message changes nothing.
    viewMan->sendToHost(0, GS_Message::kPortOffsetMoved, linear, &offset);
    EXPECT_EQ(p->getPortInstance(3)->ParamInfo, view.getParamInfo(skewed, false));
}

TEST_F(FakePortsTest, ListenerSlotsHearTheirOwnPortOnly)
{
    PortProbe* slider = probe();
    PortProbe* watcher = probe();
    captureLog([&] { slider->connectParameterPort(0, view.getParamInfo(linear, false)); });
    // Both slots point at the same port, so its listenerCount becomes 2 and each slot hears the
    // change under its own index.
    watcher->setListener(0, slider->getPortInstance(0));
    watcher->setListener(1, slider->getPortInstance(0));
    EXPECT_EQ(slider->getPortInstance(0)->listenerCount, 2);
    const float v = 4;
    view.extern_setParameter(linear, &v, 0);
    EXPECT_EQ(watcher->heard, (std::vector<std::pair<std::int32_t, float>>{{0, 4.0f}, {1, 4.0f}}));
    // Clearing one slot lowers the port's count to 1.
    watcher->setListener(1, nullptr);
    EXPECT_EQ(slider->getPortInstance(0)->listenerCount, 1);
    EXPECT_EQ(watcher->findListenerByName("Watch B"), 1);
    EXPECT_EQ(watcher->findListenerByName("watch b"), -1);
}

TEST_F(FakePortsTest, ExternSetParameterRefusalsAndPages)
{
    PortProbe* p = probe();
    captureLog([&] { p->connectParameterPort(0, view.getParamInfo(linear, false)); });
    const float v = 3;
    // When hostIndex is 1, index is read as a host index through the automatable list. When it is
    // 0, index is read as the view's own parameter index.
    struct Case {
        std::int32_t index;
        const void* value;
        std::int32_t hostIndex;
        const char* log;
    };
    // Every case logs a refusal except host index 1, which maps to no parameter and is dropped
    // silently. In no case does the probe receive anything.
    const Case cases[] = {
        {linear, nullptr, 0, "extern_setParameter with NULL value\n"},
        {-2, &v, 0, "extern_setParameter with paramID -2\n"},
        {3, &v, 1, "extern_setParameter with numAutomatable paramID 3 (>=3)\n"},
        {1, &v, 1, ""},
        {400, &v, 0, "extern_setParameter with excessive paramID 400\n"},
    };
    for (const Case& c : cases) {
        p->received.clear();
        EXPECT_EQ(captureLog([&] { view.extern_setParameter(c.index, c.value, c.hostIndex); }), c.log) << c.index;
        EXPECT_TRUE(p->received.empty());
    }
    p->received.clear();
    view.extern_setParameter(0, &v, 1);  // host index 0 is "Lin"
    EXPECT_EQ(p->received.size(), 1u);

    const float five = 5;
    // While PagesOn is 1, writing 5 to PAGE selects "#page5" and logs it. After PagesOn is set to
    // 0, writing 6 is ignored silently.
    EXPECT_EQ(captureLog([&] { view.extern_setParameter(page, &five, 0); }), "touch selecting page '#page5'\n");
    EXPECT_STREQ(viewMan->getCurrentPage(), "#page5");
    view.setValue(pagesOn, 0);
    const float six = 6;
    EXPECT_EQ(captureLog([&] { view.extern_setParameter(page, &six, 0); }), "");
    EXPECT_STREQ(viewMan->getCurrentPage(), "#page5");
}

TEST_F(FakePortsTest, RefreshSkipsMetersHiddenAndUnconnectedParameters)
{
    std::vector<PortProbe*> probes;
    // Each probe is bound to one parameter on port 3, and the binding value is cleared so that
    // only the refresh's deliveries are counted.
    for (std::int32_t id : {linear, meter, hidden, integer}) {
        probes.push_back(probe());
        captureLog([&] { probes.back()->connectParameterPort(3, view.getParamInfo(id, false)); });
        probes.back()->received.clear();
    }
    view.refreshAllParameters();
    EXPECT_EQ(probes[0]->received.size(), 1u);
    EXPECT_TRUE(probes[1]->received.empty());
    EXPECT_TRUE(probes[2]->received.empty());
    EXPECT_EQ(probes[3]->received.size(), 1u);
    probes[0]->received.clear();
    // A refresh given pcore's index sends nothing to the probe bound to Lin.
    view.refreshParameter(pcore);
    EXPECT_TRUE(probes[0]->received.empty());
}

TEST_F(FakePortsTest, ReassigningRebindsByShortNameInAnotherModule)
{
    auto* pane = new GS_View_Pane(viewMan.get(), {0, 0, 10, 10});
    viewMan->addControl(pane, nullptr);
    auto* p = new PortProbe(viewMan.get());
    // The probe is a child of the pane, so reassigning the pane's parameters reaches the probe's
    // ports.
    pane->addChildControl(p, 0xFFFFFFFFu, false);
    captureLog([&] {
        p->connectParameterPort(0, view.getParamInfo(linear, false));
        p->connectParameterPort(1, view.getParamInfo(integer, false));
    });
    // Port 0 finds "Lin" in Alt, moves there and logs one line. Port 1 keeps Int because Alt has
    // no "Int".
    const std::string out = captureLog([&] { pane->reassignParameters(alt, false); });
    EXPECT_EQ(out, std::string(p->getName()) + " port 0 reassigned to Alt:Lin\n");
    EXPECT_EQ(p->getPortInstance(0)->ParamInfo, view.getParamInfo(altLin, false));
    EXPECT_EQ(p->getPortInstance(1)->ParamInfo, view.getParamInfo(integer, false));  // no "Int" in "Alt"
    EXPECT_FALSE(view.getFirstConnection(linear));
    EXPECT_TRUE(view.getFirstConnection(altLin));
}

TEST_F(FakePortsTest, FindParameterSearchesTheFirstModuleOfAName)
{
    // A parameter that appears after binding is found, but has no connection entries.
    const std::int32_t slot3 = view.addParameter(alt, "MT3", "Target 3", 0, 0, 10, 0);
    // Given base "MT" and 2, the lookup resolves MT3 in Alt, even though MT3 was added after the
    // manager was built.
    EXPECT_EQ(findModMatrixParameter({&view, view.getModuleInfo(alt), 0}, "MT", 2), view.getParamInfo(slot3, false));
    PortProbe* p = probe();
    // MT3 lies outside the connection table, so binding logs that and makes no entry, and a later
    // host change makes none either.
    EXPECT_NE(captureLog([&] { p->connectParameterPort(3, view.getParamInfo(slot3, false)); }).find("outside the connection table"),
              std::string::npos);
    const float v = 1;
    captureLog([&] { view.extern_setParameter(slot3, &v, 0); });
    EXPECT_FALSE(view.getFirstConnection(slot3));
    EXPECT_EQ(findModMatrixParameter({&view, view.getModuleInfo(alt), 0}, "Lin", -1), nullptr);
    // With a null view in the context, the lookup gives null.
    EXPECT_EQ(findModMatrixParameter({nullptr, view.getModuleInfo(alt), 0}, "MT", 2), nullptr);
    // findParameter takes the first module named "Mod", so it returns Linear and not the twin's
    // "Lin". PCore has no "Lin", so that lookup gives null.
    EXPECT_EQ(view.findParameter("Mod", "Lin"), view.getParamInfo(linear, false));
    EXPECT_EQ(view.findParameter("Mod", "Nope"), nullptr);
    EXPECT_EQ(view.findParameter("Nope", "Lin"), nullptr);
    EXPECT_EQ(view.findParameter("PCore", "Lin"), nullptr);
}

TEST_F(FakePortsTest, ValueTextsAndStringParameters)
{
    char out[16];
    const float threeQuarters = 0.75f;
    view.record(linear).type = 1;
    // With type 1, the text for 0.75 on Lin is "0". With type 2, Skw gives "0.75", and index 400
    // gives "void".
    view.getParameterValueText(linear, &threeQuarters, out, sizeof out);
    EXPECT_STREQ(out, "0");
    view.record(skewed).type = 2;
    view.getParameterValueText(skewed, &threeQuarters, out, sizeof out);
    EXPECT_STREQ(out, "0.75");
    view.getParameterValueText(400, nullptr, out, sizeof out);
    EXPECT_STREQ(out, "void");

    const std::string longText(100, 'x');
    // 100 characters into the 64-byte parameter produce one 64-byte write: 63 characters and the
    // terminator.
    setStringParameter(&view, view.getParamInfo(text, false), longText.c_str());
    ASSERT_EQ(view.writes.back().first, text);
    EXPECT_EQ(view.writes.back().second.size(), 64u);
    EXPECT_EQ(std::string(view.writes.back().second.data()), std::string(63, 'x'));
    // With size 0 the call logs a refusal and adds no write.
    view.record(text).maxValue = 0;
    const auto writes = view.writes.size();
    EXPECT_NE(captureLog([&] { setStringParameter(&view, view.getParamInfo(text, false), "a"); }), "");
    EXPECT_EQ(view.writes.size(), writes);
}

TEST_F(FakePortsTest, MidiLearnCommandsAndTheLearnList)
{
    // Each step runs one manager command and then checks the pair last written to MidiC and the
    // learn count.
    struct Step {
        void (*run)(GS_ViewMan&, std::int32_t);
        std::int32_t argument;
        std::int32_t written[2];
        std::int32_t count;
    };
    // Traced: start 7 writes {7,1}, count 1. Add 8 writes {8,3}, count 2. Unlearn 8 writes {8,0},
    // count 0. Clear-all writes {0,4}. Cancel writes {-1,1}.
    const Step steps[] = {
        {[](GS_ViewMan& v, std::int32_t p) { v.startMidiLearn(p); }, 7, {7, 1}, 1},
        {[](GS_ViewMan& v, std::int32_t p) { v.addMidiLearn(p); }, 8, {8, 3}, 2},
        {[](GS_ViewMan& v, std::int32_t p) { v.midiUnlearn(p); }, 8, {8, 0}, 0},
        {[](GS_ViewMan& v, std::int32_t) { v.clearAllMidiAssigns(); }, 0, {0, 4}, 0},
        {[](GS_ViewMan& v, std::int32_t) { v.cancelMidiLearn(); }, 0, {-1, 1}, 0},
    };
    for (const Step& s : steps) {
        s.run(*viewMan, s.argument);
        ASSERT_EQ(view.writes.back().first, midi);
        std::int32_t written[2];
        std::memcpy(written, view.writes.back().second.data(), sizeof written);
        EXPECT_EQ(written[0], s.written[0]);
        EXPECT_EQ(written[1], s.written[1]);
        EXPECT_EQ(viewMan->getMidiLearnCount(), s.count);
    }
    viewMan->startMidiLearn(1);
    // The list holds eight entries. Adding 9 still writes {9,3}, but 9 is not kept.
    for (std::int32_t p = 2; p <= 9; ++p) viewMan->addMidiLearn(p);
    EXPECT_EQ(viewMan->getMidiLearnCount(), 8);
    std::int32_t last[2];
    std::memcpy(last, view.writes.back().second.data(), sizeof last);
    EXPECT_EQ(last[0], 9);
    EXPECT_EQ(last[1], 3);
    EXPECT_FALSE(viewMan->isMidiLearnParameter(9));
    const auto writes = view.writes.size();
    // Clearing the list writes nothing to the view.
    viewMan->clearMidiLearnList();
    EXPECT_EQ(view.writes.size(), writes);
    viewMan->setMidiLearnParameter(5);
    EXPECT_TRUE(viewMan->isMidiLearnParameter(5));
    EXPECT_FALSE(viewMan->isMidiLearnParameter(6));
}

TEST_F(FakePortsTest, WithoutTheLearnParameterTheCommandsChangeNothing)
{
    // Changing one letter of the short name means the lookup of PCore/MidiC fails, so start adds
    // nothing and entry 0 reads -1.
    view.record(midi).shortName[0] = 'X';  // "PCore"/"MidiC" is gone
    viewMan->startMidiLearn(3);
    EXPECT_EQ(viewMan->getMidiLearnCount(), 0);
    EXPECT_EQ(viewMan->getMidiLearnEntry(0), -1);
}

TEST_F(FakePortsTest, HostChangesFromAnotherThreadWaitForTheEditorsTick)
{
    PortProbe* p = probe();
    captureLog([&] { p->connectParameterPort(0, view.getParamInfo(linear, false)); });
    p->received.clear();
    const float v = 9;
    // Changes from a thread other than the editor's are queued instead of delivered, so nothing
    // arrives until the editor applies them.
    std::thread host([&] {
        view.setValue(linear, 9);
        view.extern_setParameter(linear, &v, 0);
        view.extern_setParameter(0, &v, 1);        // host index of the same parameter
        view.extern_setParameter(1, &v, 1);        // no parameter behind host index 1
        view.extern_setParameter(-5, &v, 0);       // refused silently off the editor's thread
        view.extern_setParameter(linear, nullptr, 0);
    });
    host.join();
    EXPECT_TRUE(p->received.empty());
    EXPECT_TRUE(view.hasPendingParameterChanges());
    view.applyPendingParameterChanges();
    // The two changes that resolve to Linear, one by index and one by host index 0, arrive as a
    // single delivery of 9.
    EXPECT_EQ(p->received, (std::vector<std::pair<std::int32_t, float>>{{0, 9.0f}}));
    EXPECT_FALSE(view.hasPendingParameterChanges());

    // A refresh requested from another thread is delivered on the next apply, and the probe
    // receives one value.
    std::thread program([&] { view.requestParameterRefresh(); });
    program.join();
    p->received.clear();
    view.applyPendingParameterChanges();
    EXPECT_EQ(p->received.size(), 1u);

    std::thread painter([&] { viewMan->redrawAll(); });
    painter.join();
    // A redraw asked for from another thread only shows up as a redraw request.
    EXPECT_TRUE(viewMan->isRedrawRequested());
}

// Ports bound to a source selector and two modulation targets, with a modulator list.
class ModulationPortsTest : public testing::Test {
protected:
    void SetUp() override
    {
        const std::int32_t mod = view.addModule("Mod");
        // Amt2 is added before Amt, and it is bound to port 0 below. That makes it the first
        // serving target when no source is resolved.
        target2 = view.addParameter(mod, "Amt2", "Amount 2", 1, 0, 1, 0, 0x8);
        selector = view.addParameter(mod, "Src", "Source", 0, 0, 5, 0, 0x10);
        target = view.addParameter(mod, "Amt", "Amount", 1, 0, 1, 0, 0x8);
        // The selector offers sources 0, 1, 2 and 5; the second target only source 3.
        view.record(selector).sourceMaskSet = true;
        view.record(selector).sourceMask[0] = 0x27;
        view.record(target2).sourceMaskSet = true;
        view.record(target2).sourceMask[0] = 0x8;
        // Modulator names by index: Env1 is 3 and Velo is 5, which the selector and target masks
        // are checked against.
        view.setModulators({"none", "LFO1", "LFO2", "Env1", "Env2", "Velo"});
        viewMan = gs::test::makeViewMan(&view);
        control = new PortProbe(viewMan.get());
        viewMan->addControl(control, nullptr);
        captureLog([&] {
            control->connectParameterPort(0, view.getParamInfo(target2, false));
            control->connectParameterPort(1, view.getParamInfo(selector, false));
            control->connectParameterPort(3, view.getParamInfo(target, false));
        });
    }
    void TearDown() override
    {
        captureLog([&] { viewMan.reset(); });
    }
    // -1 means "no parameter" in the case table and maps to null.
    GS_parameter* record(std::int32_t index) { return index < 0 ? nullptr : view.getParamInfo(index, false); }

    FakeView view;
    std::int32_t target2 = 0, selector = 0, target = 0;
    std::unique_ptr<GS_ViewMan> viewMan;
    PortProbe* control = nullptr;
};

TEST_F(ModulationPortsTest, QueriesResolveTheSourceAndAnswerTheFirstServingPort)
{
    enum Query { select, targetFor, anyTarget };
    struct Case {
        Query query;
        std::int32_t kind;
        const char* name;
        // When this is -2 no source record is passed. Otherwise a record is built whose ParamID is
        // this index.
        std::int32_t sourceIndex;  // -2: no source record
        std::int32_t* expected;    // null: none
    };
    std::int32_t none = -1;
    // Velo is 5, which the selector offers. Env1 is 3, which only Amt2 offers. Amt has no mask
    // set, so it serves Velo. When the record's index is in range, it wins over the name.
    const Case cases[] = {
        {select, 0, "Velo", -2, &selector},
        {select, 0, "Env1", -2, &none},         // the selector does not offer source 3
        {select, 0, nullptr, -2, &none},
        {select, 0, "Nope", -2, &none},
        {select, 0, "Velocity and more text than a row holds", -2, &none},
        {select, 1, "Velo", -2, &none},         // wrong kind
        {select, 0, nullptr, 2, &selector},     // the record's index wins
        {select, 0, "Velo", 99, &none},         // an index beyond the list is still taken here
        {select, 0, "Velo", -1, &selector},     // a negative index falls back to the name
        {targetFor, 1, "Env1", -2, &target2},
        {targetFor, 1, "Velo", -2, &target},
        {targetFor, 1, nullptr, -2, &none},     // unresolved
        {targetFor, 0, "Velo", -2, &none},
        {targetFor, 1, "Env1", 99, &target2},   // beyond the list: the name decides
        {anyTarget, 1, nullptr, -2, &target2},  // unresolved: the first target
        {anyTarget, 1, "Velo", -2, &target},
        {anyTarget, 1, nullptr, 3, &target2},
        {anyTarget, 2, nullptr, -2, &none},
    };
    for (const Case& c : cases) {
        GS_parameter source{};
        source.ParamID = c.sourceIndex;
        const GS_parameter* e = c.sourceIndex == -2 ? nullptr : &source;
        GS_parameter* got = c.query == select      ? control->getModSourceSelectParameter(c.kind, c.name, e)
                            : c.query == targetFor ? control->getModTargetParameterFor(c.kind, c.name, e)
                                                   : control->getModTargetParameter(c.kind, c.name, e);
        EXPECT_EQ(got, record(*c.expected)) << "query " << c.query << " kind " << c.kind << " name "
                                            << (c.name ? c.name : "(none)") << " index " << c.sourceIndex;
    }
}

TEST_F(ModulationPortsTest, AssigningASourceSetsTheSelectorOrReportsATarget)
{
    view.writes.clear();
    // Velo resolves to 5, which the selector offers, so one write of 5.0 goes to the selector.
    control->assignModSource(0, "Velo", nullptr);
    ASSERT_EQ(view.writes.size(), 1u);
    float written;
    std::memcpy(&written, view.writes[0].second.data(), sizeof written);
    EXPECT_EQ(view.writes[0].first, selector);
    EXPECT_EQ(written, 5.0f);

    // Source 3 reaches the second target first, on port 0.
    view.writes.clear();
    // Source 3 is served by Amt2 on port 0, which is a target rather than the selector, so the
    // control logs that it can't handle it and writes nothing.
    const std::string log = captureLog([&] { control->assignModSource(0, "Env1", nullptr); });
    EXPECT_NE(log.find(std::string(control->getName()) + " doesn't know how to actually handle Env1"),
              std::string::npos) << log;
    EXPECT_TRUE(view.writes.empty());

    // A wrong kind or an unknown name finds no port, so the view gets no write.
    control->assignModSource(1, "Velo", nullptr);   // wrong kind
    control->assignModSource(0, "Nope", nullptr);   // unresolved
    EXPECT_TRUE(view.writes.empty());
}

}  // namespace

namespace {

// The preset name kept in the instance's state, as the editor reads it back.
TEST(PresetNameFromState, CutsTheExtensionOfLongNamesOnlyAndNeverReadsPastTheText)
{
    FakeView view;
    const std::int32_t pcore = view.addModule("PCore");
    // An 8-byte string parameter in PCore holds the stored preset name.
    const std::int32_t file = view.addParameter(pcore, "PFile", "PatchFileName", 0x604, 0, 8, 0);
    std::unique_ptr<GS_ViewMan> viewMan = gs::test::makeViewMan(&view);
    char* stored = static_cast<char*>(view.getParameterValuePointer(file));

    struct Case {
        const char* stored;
        bool keepExtension;
        std::size_t size;
        const char* expected;
    };
    // The extension is cut at the last dot only in names longer than four characters, so "ab.c"
    // stays and "a.b.c" gives "a.b". A leading-dot name is kept whole. Size 4 leaves room for
    // three characters plus the terminator, even with the extension kept.
    const Case cases[] = {
        {"Hall.qvp", false, 256, "Hall"},        {"Hall.qvp", true, 256, "Hall.qvp"},
        {"a.b.c", false, 256, "a.b"},            {"ab.c", false, 256, "ab.c"},  // four characters stay whole
        {".hidden", false, 256, ".hidden"},      {"Hall.qvp", true, 4, "Hal"},
        {"", false, 256, ""},
    };
    for (const Case& c : cases) {
        std::memset(stored, 0, 128);
        std::memcpy(stored, c.stored, std::strlen(c.stored));
        char buffer[256];
        // The buffer is filled with 'x', so a missing terminator would show up as extra characters
        // in the comparison.
        std::memset(buffer, 'x', sizeof buffer);
        captureLog([&] { GS_View_Interface::getPresetnameFromState(viewMan.get(), buffer, c.size, c.keepExtension); });
        EXPECT_STREQ(buffer, c.expected) << c.stored;
    }

    // Eight bytes without a terminator: the parameter's size ends the text.
    std::memcpy(stored, "ABCDEFGHIJ", 10);
    char buffer[256];
    // Ten bytes were stored but the parameter holds eight, so only "ABCDEFGH" is read.
    captureLog([&] { GS_View_Interface::getPresetnameFromState(viewMan.get(), buffer, sizeof buffer, true); });
    EXPECT_STREQ(buffer, "ABCDEFGH");
    captureLog([&] { viewMan.reset(); });
}

TEST(PresetNameFromState, WithoutTheParameterTheBufferStaysAsItIs)
{
    FakeView view;
    view.addModule("PCore");
    std::unique_ptr<GS_ViewMan> viewMan = gs::test::makeViewMan(&view);
    char buffer[8] = "kept";
    // With no PatchFileName parameter in PCore, the buffer keeps its earlier contents.
    GS_View_Interface::getPresetnameFromState(viewMan.get(), buffer, sizeof buffer, false);
    EXPECT_STREQ(buffer, "kept");
    captureLog([&] { viewMan.reset(); });
}

}  // namespace
