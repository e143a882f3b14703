// The controller: the parameter list and its id scheme, value texts and conversions,
// normalised values, the view, the MIDI mapping, and the units with the program list.

#include "GS_VST3/GS_VST3_Processor.h"
#include "GS_VST3/GS_VST3_ViewInterface.h"
#include "GlimmersetFrame/GS_Parameter.h"
#include "tests/GS_VST3/VST3TestRig.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

using namespace gs::vst3;
using gs::test::captureLog;
using gs::vst3host::asciiText;
using gs::test::Vst3Rig;

// A record full of rubbish, as a host that does not clear it first passes it.
ParameterInfo dirtyInfo()
{
    // Every byte gets the same nonzero fill, so any field the controller leaves unwritten keeps
    // that fill and fails the checks below instead of passing as zero by luck.
    ParameterInfo info;
    std::memset(&info, 0x7F, sizeof info);
    return info;
}

TEST(Vst3Controller, ListsPublishedParametersProxiesAndProgram)
{
    Vst3Rig rig;
    IEditController* controller = rig.controller();
    // The engine parameters the host sees occupy places 0 .. published-1. The MIDI controller
    // proxies come right after them, then the program parameter.
    const std::int32_t published = rig.published();
    ASSERT_GT(published, 0);

    for (std::int32_t place = 0; place < published; ++place) {
        SCOPED_TRACE(place);
        // Looked up by published place (the `true` argument), the same numbering the controller
        // answers getParameterInfo with.
        const GS_parameter* record = rig.engine().getParamInfo(place, true);
        ParameterInfo info = dirtyInfo();
        ASSERT_EQ(controller->getParameterInfo(place, info), kResultOk);
        EXPECT_EQ(info.id, static_cast<ParamID>(place));
        EXPECT_EQ(asciiText(info.title), std::string(record->longName));
        EXPECT_EQ(info.flags, ParameterInfo::kCanAutomate);
        // Unit 0 is the root, so module n is unit n+1, as UnitsAndPrograms checks from the other
        // side.
        EXPECT_EQ(info.unitId, record->moduleID + 1);
        // Written whole: no rubbish of the host's is left behind.
        EXPECT_EQ(info.units[0], 0);
        const bool whole = kindOf(*record) == k_int;
        // Only whole-number parameters are stepped, with one step per unit of their range: min 0
        // and max 3 give 3 steps. Continuous ones report 0.
        EXPECT_EQ(info.stepCount, whole ? static_cast<int32>(record->maxValue - record->minValue) : 0);
        const double range = static_cast<double>(record->maxValue) - record->minValue;
        // The default is mapped into 0..1 over the range; for example, min 0, max 100 and default
        // 25 give 0.25. A zero range is taken as 0 rather than divided by.
        const double expectedDefault = range == 0.0 ? 0.0 : (record->defaultValue - record->minValue) / range;
        EXPECT_NEAR(info.defaultNormalizedValue, expectedDefault, 1e-6);
    }

    ParameterInfo info = dirtyInfo();
    // Proxies are laid out controller first, then channel: place = published + controller*16 +
    // channel, and id = 200000 + controller*16 + channel. Controller 7 on zero-based channel 2 is
    // offset 114, which gives id 200114 and the title "CH 3".
    ASSERT_EQ(controller->getParameterInfo(published + 16 * 7 + 2, info), kResultOk);
    EXPECT_EQ(asciiText(info.title), "CC 7, CH 3");
    EXPECT_EQ(asciiText(info.shortTitle), "CC 7, CH 3");
    EXPECT_EQ(info.id, 200114u);
    EXPECT_EQ(info.stepCount, 127);
    // Proxies carry no flags, so unlike engine parameters they are not marked automatable.
    EXPECT_EQ(info.flags, 0);
    // 2079 = 129*16 + 15, the last proxy: controller 129 on the sixteenth channel. 130 controllers
    // on 16 channels make 2080 proxies.
    ASSERT_EQ(controller->getParameterInfo(published + 2079, info), kResultOk);
    EXPECT_EQ(asciiText(info.title), "CC 129, CH 16");

    info = dirtyInfo();
    // The place right after the proxies holds the program parameter, with its own id 400001,
    // outside both the engine and proxy ranges.
    ASSERT_EQ(controller->getParameterInfo(published + 2080, info), kResultOk);
    EXPECT_EQ(info.id, 400001u);
    EXPECT_EQ(asciiText(info.title), "Program");
    EXPECT_EQ(asciiText(info.shortTitle), "PRG");
    EXPECT_EQ(info.stepCount, 127);
    EXPECT_EQ(info.flags, ParameterInfo::kIsProgramChange);
    EXPECT_EQ(info.unitId, 0);

    // One past the program and any negative place are both refused.
    EXPECT_EQ(controller->getParameterInfo(published + 2081, info), kInvalidArgument);
    EXPECT_EQ(controller->getParameterInfo(-1, info), kInvalidArgument);

    // A rig built under this host name has no program parameter, so the place that held it is now
    // past the end.
    Vst3Rig cubase(u"Cubase Pro 12");
    EXPECT_EQ(cubase.controller()->getParameterInfo(published + 2080, info), kInvalidArgument);
}

TEST(Vst3Controller, AParameterNamedBypassIsTheBypass)
{
    Vst3Rig rig;
    // The record is renamed in place, which shows that the bypass flag follows the name and not
    // the parameter's position.
    GS_parameter* record = rig.engine().getParamInfo(rig.publishedIndexOf("Wet"), true);
    ASSERT_NE(record, nullptr);
    GS_STD::sprintf(record->longName, "%s", "bypass");
    ParameterInfo info = dirtyInfo();
    ASSERT_EQ(rig.controller()->getParameterInfo(rig.publishedIndexOf("bypass"), info), kResultOk);
    EXPECT_EQ(info.flags, ParameterInfo::kCanAutomate | ParameterInfo::kIsBypass);
    // As a bypass, the parameter is an on/off switch with a single step.
    EXPECT_EQ(info.stepCount, 1);
}

// Guards the value conversions of each id kind and the answers for ids without a record.
TEST(Vst3Controller, ConvertsValuesByIdKind)
{
    Vst3Rig rig;
    IEditController* c = rig.controller();
    const auto feedback = static_cast<ParamID>(rig.publishedIndexOf("Feedback"));  // 0 .. 100
    struct Case {
        const char* name;
        ParamValue actual;
        ParamValue expected;
    };
    // Program plain values are not rounded (0.5 gives 63.5), while proxy values are rounded with
    // halves going up (63.5 gives 64). For proxy 202079, plain 63.5 maps back to 0.5 because its
    // range is 0..127.
    const Case cases[] = {
        {"program to plain", c->normalizedParamToPlain(400001, 0.5), 63.5},
        {"program to plain, capped", c->normalizedParamToPlain(400001, 1.5), 127.0},
        {"proxy to plain, halves upwards", c->normalizedParamToPlain(200000, 0.5), 64.0},
        {"engine to plain, not rounded", c->normalizedParamToPlain(feedback, 0.333), 33.3},
        {"program to normalised", c->plainParamToNormalized(400001, 127.0), 1.0},
        {"proxy to normalised", c->plainParamToNormalized(202079, 63.5), 0.5},
        {"engine to normalised", c->plainParamToNormalized(feedback, 25.0), 0.25},
        {"engine to normalised, clamped", c->plainParamToNormalized(feedback, 250.0), 1.0},
        {"engine value normalised", c->getParamNormalized(feedback), 0.5},
        {"unpublished id", c->normalizedParamToPlain(100000, 0.5), 2.0},
        {"id past the proxies", c->plainParamToNormalized(202080, 1.0), 0.0},
        {"bypass id", c->getParamNormalized(400000), 0.0},
        {"unknown id", c->getParamNormalized(399999), 0.0},
        {"program beyond 127", c->plainParamToNormalized(400001, 300.0), 1.0},
        // A host's double outside 0..1 names the nearest end of the range, NaN its start.
        {"program to plain, below 0", c->normalizedParamToPlain(400001, -1.0), 0.0},
        {"program to plain, NaN", c->normalizedParamToPlain(400001, std::nan("")), 0.0},
        {"engine to plain, below 0", c->normalizedParamToPlain(feedback, -1.0), 0.0},
        {"engine to plain, above 1", c->normalizedParamToPlain(feedback, 2.0), 100.0},
        {"engine to plain, NaN", c->normalizedParamToPlain(feedback, std::nan("")), 0.0},
    };
    // Each case's result is computed while the array is built; the loop only compares them and
    // labels any failure with the case's name.
    for (const Case& k : cases) EXPECT_NEAR(k.actual, k.expected, 1e-5) << k.name;

    Vst3Rig cubase(u"Cubase 12");
    // Under this host name the program id gets the same answer, 2.0, as the unpublished id 100000
    // does above.
    EXPECT_EQ(cubase.controller()->normalizedParamToPlain(400001, 0.5), 2.0);
}

// A host may hand the controller any double: the 7-bit ids (program and controller proxies)
// take NaN as 0 and values beyond 0..1 as the nearest end before they become whole numbers.
TEST(Vst3Controller, SevenBitIdsTakeAnyDoubleAsANumberIn0To127)
{
    Vst3Rig rig;
    IEditController* c = rig.controller();
    const double nan = std::nan("");
    // HUGE_VAL is positive infinity, so with -inf it covers both infinite ends.
    const double inf = HUGE_VAL;
    struct Case {
        ParamID id;
        ParamValue value;
        const char* text;
    };
    String128 text{};
    for (const Case& k : {Case{200000, nan, "0"}, Case{200000, inf, "127"}, Case{200000, -inf, "0"},
                          Case{200000, 1e300, "127"}, Case{202079, -1e300, "0"}, Case{400001, nan, "0"},
                          Case{400001, 3e9, "127"}, Case{400001, -3e9, "0"}}) {
        ASSERT_EQ(c->getParamStringByValue(k.id, k.value, text), kResultOk) << k.id << " " << k.value;
        EXPECT_EQ(asciiText(text), k.text) << k.id << " " << k.value;
        if (k.id != 400001) {
            // Only the proxies are compared, and their plain value must equal the number in their
            // text: NaN and -inf give 0, and +inf and 1e300 give 127.
            EXPECT_EQ(c->normalizedParamToPlain(k.id, k.value), std::atof(k.text)) << k.value;
        }
    }
}

TEST(Vst3Controller, ValueTexts)
{
    Vst3Rig rig;
    IEditController* c = rig.controller();
    // Feedback runs from 0 to 100 and prints with two decimals; "Active #FDN" is a whole-number
    // parameter whose values have the names Off and On.
    const auto feedback = static_cast<ParamID>(rig.publishedIndexOf("Feedback"));
    const auto active = static_cast<ParamID>(rig.publishedIndexOf("Active #FDN"));
    String128 text{};
    struct Case {
        ParamID id;
        ParamValue value;
        const char* expected;
    };
    // Values outside 0..1 show as the nearest end of the range, NaN as its start: the text a
    // host reads back names a value it can set.
    for (const Case& k : {Case{200000, 0.5, "64"}, Case{400001, 1.0, "127"}, Case{feedback, 0.25, "25.00"},
                          Case{active, 1.0, "On"}, Case{active, 0.0, "Off"}, Case{feedback, std::nan(""), "0.00"},
                          Case{feedback, -1.0, "0.00"}, Case{feedback, 2.0, "100.00"}, Case{active, 2.0, "On"},
                          Case{active, std::nan(""), "Off"}}) {
        ASSERT_EQ(c->getParamStringByValue(k.id, k.value, text), kResultOk) << k.id;
        EXPECT_EQ(asciiText(text), k.expected) << k.id;
    }
    // An unpublished id and the bypass id 400000 have no text form and are refused as bad
    // arguments, not given an empty text.
    EXPECT_EQ(c->getParamStringByValue(100000, 0.5, text), kInvalidArgument);
    EXPECT_EQ(c->getParamStringByValue(400000, 0.5, text), kInvalidArgument);

    // A whole-number value past its names prints as a number.
    GS_parameter* record = rig.engine().getParamInfo(static_cast<std::int32_t>(active), true);
    // With the maximum raised to 3, normalised 1.0 becomes plain 3, which lies past the two names,
    // so the text falls back to the number.
    record->maxValue = 3.0f;
    ASSERT_EQ(c->getParamStringByValue(active, 1.0, text), kResultOk);
    EXPECT_EQ(asciiText(text), "3.00");
    // The original range is put back so the record is again as the rig built it.
    record->maxValue = 1.0f;

    // Guards that a text read back is a value in 0..1 (id kind x text): numbers are clamped, a
    // text that holds no number (or "nan") is refused, no text at all is a bad argument; -1 is
    // the value left untouched. The engine parameter runs from 0 to 100.
    struct TextCase {
        ParamID id;
        const char16_t* text;  // null: no text
        tresult result;
        ParamValue expected;
    };
    // Leading signs, spaces and trailing text such as " %" are tolerated. Feedback reads its text
    // as a plain value in 0..100, so "0.5" becomes 0.005.
    std::vector<TextCase> texts = {
        {feedback, u"75", kResultOk, 0.75},
        {feedback, u"+12.5 %", kResultOk, 0.125},
        {feedback, u"0.5", kResultOk, 0.005},
        {feedback, u"-5", kResultOk, 0.0},
        {feedback, u"99999", kResultOk, 1.0},
        {feedback, u"inf", kResultOk, 1.0},
        {feedback, u"nan", kResultFalse, -1.0},
        {feedback, u"", kResultFalse, -1.0},
        {feedback, u"none", kResultFalse, -1.0},
        {feedback, nullptr, kInvalidArgument, -1.0},
        {400001, u"127", kResultOk, 1.0},
        {200005, u" 64", kResultOk, 64.0 / 127.0},
        {400000, u"0.5", kInvalidArgument, -1.0},  // the bypass: no text form
        {400000, u"nan", kInvalidArgument, -1.0},
        {400000, nullptr, kInvalidArgument, -1.0},
        {100000, u"1", kInvalidArgument, -1.0},
    };
    // The program and a controller proxy read whole numbers of 0..127 alike.
    for (const ParamID id : {ParamID{400001}, ParamID{200005}}) {
        // For these two ids a fraction such as "0.5" reads as 0, and any number past 127 reads as
        // the top of the range.
        for (const TextCase& k : {TextCase{id, u"0.5", kResultOk, 0.0}, TextCase{id, u"-5", kResultOk, 0.0},
                                  TextCase{id, u"99999", kResultOk, 1.0}, TextCase{id, u"nan", kResultFalse, -1.0},
                                  TextCase{id, u"", kResultFalse, -1.0}, TextCase{id, u"loud", kResultFalse, -1.0},
                                  TextCase{id, nullptr, kInvalidArgument, -1.0}}) {
            texts.push_back(k);
        }
    }
    for (const TextCase& k : texts) {
        SCOPED_TRACE(std::to_string(k.id) + " " + (k.text != nullptr ? asciiText(k.text) : "(null)"));
        // The text is copied into a buffer the test owns, because getParamValueByString takes a
        // non-const TChar pointer.
        std::u16string copy = k.text != nullptr ? k.text : u"";
        // Seeded with -1 so that a refusal, which must leave the value alone, can be told apart
        // from a value of 0.
        ParamValue value = -1.0;
        EXPECT_EQ(c->getParamValueByString(k.id, k.text != nullptr ? copy.data() : nullptr, value), k.result);
        EXPECT_NEAR(value, k.expected, 1e-9);
    }
}

TEST(Vst3Controller, SetParamNormalizedReachesTheEngine)
{
    Vst3Rig rig;
    IEditController* c = rig.controller();
    const auto feedback = static_cast<ParamID>(rig.publishedIndexOf("Feedback"));
    EXPECT_EQ(c->setParamNormalized(feedback, 0.4), kResultOk);
    // 0.4 over the 0..100 range reaches the engine as 40.
    EXPECT_FLOAT_EQ(rig.value("FDN", "FB"), 40.0f);
    EXPECT_NEAR(c->getParamNormalized(feedback), 0.4, 1e-6);

    // Changing the program logs, and captureLog keeps that output out of the test's own output.
    captureLog([&] { EXPECT_EQ(c->setParamNormalized(400001, 3.0 / 127.0), kResultOk); });
    // 3/127 of the 0..127 program range gives program 3.
    EXPECT_EQ(rig.processor().currentProgram, 3);
    EXPECT_NEAR(c->getParamNormalized(400001), 3.0 / 127.0, 1e-9);

    // Id 202064 + 2 is controller 129 on channel 2, which becomes a pitch-bend event. Id 202048 +
    // 2 is controller 128 on the same channel, which becomes a pressure event. Both events carry
    // channel 2 in id.
    EXPECT_EQ(c->setParamNormalized(202064 + 2, 1.0), kResultOk);
    EXPECT_EQ(c->setParamNormalized(202048 + 2, 0.5), kResultOk);
    // Both events are queued, and one call collects them in the order they were set.
    const std::vector<GS_MidiEvent> events = rig.takeMidiEvents();
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].type, kMidiKindPitchBend);
    EXPECT_EQ(events[0].id, 2);
    EXPECT_FLOAT_EQ(events[0].field2, 1.0f);
    EXPECT_EQ(events[1].type, kMidiKindPressure);
    EXPECT_FLOAT_EQ(events[1].field1, -1.0f);
    EXPECT_NEAR(c->getParamNormalized(202064 + 2), 1.0, 1e-9);

    EXPECT_EQ(c->setParamNormalized(100000, 0.5), kInvalidArgument);
    // A null state stream is accepted and still returns kResultOk.
    EXPECT_EQ(c->setComponentState(nullptr), kResultOk);

    // A value that is not a number is refused for every kind of id; one beyond 0..1 is clamped.
    for (const ParamID id : {feedback, ParamID{400001}, ParamID{200000 + 16 + 4}}) {
        const double before = c->getParamNormalized(id);
        const std::string log = captureLog([&] { EXPECT_EQ(c->setParamNormalized(id, std::nan("")), kInvalidArgument); });
        EXPECT_NE(log.find("refused a value that is not a number"), std::string::npos) << id;
        // A refused NaN leaves the value exactly as it was before, with no clamping or reset.
        EXPECT_EQ(c->getParamNormalized(id), before) << id;
    }
    // 1e10 is clamped to the top of the range, so program 127 is selected and the normalised value
    // reads back as exactly 1.0.
    captureLog([&] { EXPECT_EQ(c->setParamNormalized(400001, 1e10), kResultOk); });
    EXPECT_EQ(rig.processor().currentProgram, 127);
    EXPECT_EQ(c->getParamNormalized(400001), 1.0);
    EXPECT_EQ(c->setParamNormalized(feedback, -2.0), kResultOk);
    EXPECT_EQ(c->getParamNormalized(feedback), 0.0);
}

// Only the 130 controller numbers on 16 channels have parameters to map to.
TEST(Vst3Controller, MapsMidiControllersToProxies)
{
    Vst3Rig rig;
    struct Case {
        int16 channel;
        CtrlNumber controller;
        tresult result;
        ParamID id;
    };
    const Case cases[] = {
        {0, 129, kResultTrue, 202064}, {15, 128, kResultTrue, 202063}, {2, 7, kResultTrue, 200114},
        {0, 0, kResultTrue, 200000},   {0, 130, kResultFalse, 0},      {16, 1, kResultFalse, 0},
        {-1, 1, kResultFalse, 0},      {0, -1, kResultFalse, 0},
    };
    for (const Case& c : cases) {
        ParamID id = 0;
        EXPECT_EQ(rig.processor().getMidiControllerAssignment(0, c.channel, c.controller, id), c.result)
            << c.channel << "/" << c.controller;
        EXPECT_EQ(id, c.id) << c.channel << "/" << c.controller;
    }
}

TEST(Vst3Controller, OneViewForEveryEditorRequest)
{
    Vst3Rig rig;
    IPlugView* first = nullptr;
    // The first request builds the view and logs, so it runs inside captureLog. The second
    // request, spelled "Editor", shows the name is matched without regard to case and returns the
    // same object.
    captureLog([&] { first = rig.controller()->createView("editor"); });
    IPlugView* second = rig.controller()->createView("Editor");
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first, second);
    GS_VST3_ViewInterface* view = rig.processor().getView();
    EXPECT_EQ(static_cast<IPlugView*>(view), first);
    // addRef returns the new count, which gives the view's count as 4 for the moment. The release
    // below undoes this extra reference.
    EXPECT_EQ(view->addRef(), 4u);  // the component's, the caller's two, and this one
    view->release();
    // Any name other than "editor", and a null name, get no view.
    EXPECT_EQ(rig.controller()->createView("view"), nullptr);
    EXPECT_EQ(rig.controller()->createView(nullptr), nullptr);
    EXPECT_STREQ(view->getPresetFileExtension(), "fxp");

    ViewRect size{};
    // The skin's size is answered before anything is attached.
    EXPECT_EQ(first->getSize(&size), kResultOk);
    EXPECT_EQ(size.right - size.left, 1200);
    EXPECT_EQ(size.bottom - size.top, 600);
    // A Linux host's window is refused without a frame that offers a run loop, and so is any
    // handle that is not one of our views; nothing is built, and host changes then reach no
    // editor.
    int window = 0;
    EXPECT_EQ(first->isPlatformTypeSupported("X11EmbedWindowID"), kResultTrue);
    EXPECT_EQ(first->isPlatformTypeSupported("NSView"), kResultTrue);
    for (const char* type : {"X11EmbedWindowID", "NSView"}) {
        tresult result = kResultOk;
        captureLog([&] { result = first->attached(&window, type); });
        EXPECT_EQ(result, kResultFalse) << type;
        EXPECT_FALSE(view->isAttached());
        EXPECT_EQ(view->getCocoaView(), nullptr);
    }
    const auto feedback = static_cast<ParamID>(rig.publishedIndexOf("Feedback"));
    EXPECT_EQ(rig.controller()->setParamNormalized(feedback, 0.5), kResultOk);
    // With no editor attached, a host change leaves nothing pending for a later tick.
    EXPECT_FALSE(view->hasPendingParameterChanges());
    EXPECT_EQ(view->getNativeHandle(), nullptr);

    // One release for each createView call made above.
    first->release();
    second->release();
}

TEST(Vst3Controller, UnitsAndPrograms)
{
    Vst3Rig rig;
    IUnitInfo& units = rig.processor();
    // One unit per engine module plus the root.
    EXPECT_EQ(units.getUnitCount(), rig.engine().getNumModules() + 1);

    UnitInfo info{};
    ASSERT_EQ(units.getUnitInfo(0, info), kResultOk);
    EXPECT_EQ(asciiText(info.name), "Root");
    EXPECT_EQ(info.id, 0);
    EXPECT_EQ(info.parentUnitId, -1);
    EXPECT_EQ(info.programListId, 0);
    for (int32 i = 1; i < units.getUnitCount(); ++i) {
        ASSERT_EQ(units.getUnitInfo(i, info), kResultOk);
        const GS_parameterModuleInfo* module = rig.engine().getModuleInfo(i - 1);
        // A module's display name may fill all 24 bytes without a terminator, so at most 24 bytes
        // are compared.
        EXPECT_EQ(asciiText(info.name), std::string(module->displayName, strnlen(module->displayName, 24)));
        EXPECT_EQ(info.id, i);
        EXPECT_EQ(info.parentUnitId, 0);
        // Only the root unit owns the program list; module units report -1.
        EXPECT_EQ(info.programListId, -1);
    }
    EXPECT_EQ(units.getUnitInfo(units.getUnitCount(), info), kInvalidArgument);
    EXPECT_EQ(units.getUnitInfo(-1, info), kInvalidArgument);

    EXPECT_EQ(units.getProgramListCount(), 1);
    ProgramListInfo list{};
    ASSERT_EQ(units.getProgramListInfo(0, list), kResultOk);
    EXPECT_EQ(asciiText(list.name), "program");
    EXPECT_EQ(list.programCount, 128);
    EXPECT_EQ(units.getProgramListInfo(1, list), kInvalidArgument);
    String128 name{};
    ASSERT_EQ(units.getProgramName(0, 5, name), kResultOk);
    EXPECT_EQ(asciiText(name), "Program 5");

    EXPECT_EQ(units.getSelectedUnit(), 0);
    EXPECT_EQ(units.selectUnit(0), kResultOk);
    EXPECT_EQ(units.selectUnit(1), kInvalidArgument);
    // Seeded with 7 so that the 0 read afterwards must have been written by the call.
    UnitID unit = 7;
    EXPECT_EQ(units.getUnitByBus(kAudio, kInput, 0, 0, unit), kResultOk);
    EXPECT_EQ(unit, 0);
    EXPECT_EQ(units.getProgramInfo(0, 0, "name", name), kNotImplemented);
    EXPECT_EQ(units.hasProgramPitchNames(0, 0), kNotImplemented);
    EXPECT_EQ(units.getProgramPitchName(0, 0, 60, name), kNotImplemented);
    EXPECT_EQ(units.setUnitProgramData(0, 0, nullptr), kNotImplemented);

    Vst3Rig cubase(u"Cubase 12");
    IUnitInfo& cubaseUnits = cubase.processor();
    // Under this host name there is no program list, and every program-list call answers
    // kNotImplemented.
    EXPECT_EQ(cubaseUnits.getProgramListCount(), 0);
    EXPECT_EQ(cubaseUnits.getProgramListInfo(0, list), kNotImplemented);
    EXPECT_EQ(cubaseUnits.getProgramName(0, 5, name), kNotImplemented);
}

TEST(Vst3Controller, ProgramNamesComeFromTheCurrentBank)
{
    Vst3Rig rig;
    GS_InstanceRec* instances = rig.engine().getInstanceRec();
    ASSERT_NE(instances, nullptr);
    // The instance's program table is swapped for a local one with two entries, both program 5,
    // one in bank 1 and one in bank 0. The original pointer is kept so it can be put back.
    std::vector<MidiProgram>* saved = instances->programs;
    std::vector<MidiProgram> programs(2);
    GS_STD::sprintf(programs[0].name, "%s", "1:5 Hall");
    programs[0].bank = 1;
    programs[0].program = 5;
    GS_STD::sprintf(programs[1].name, "%s", "0:5 Room");
    programs[1].bank = 0;
    programs[1].program = 5;
    instances->programs = &programs;
    String128 name{};
    // After this bank select, program 5 is looked up in bank 1 and gets its name from there.
    rig.engine().handleMidiController(0, 0, 1, 0);  // bank select
    ASSERT_EQ(rig.processor().getProgramName(0, 5, name), kResultOk);
    EXPECT_EQ(asciiText(name), "1:5 Hall");
    rig.engine().handleMidiController(0, 0, 0, 0);
    // List id 3 still gets an answer, so the name depends on the current bank and the program
    // number only.
    ASSERT_EQ(rig.processor().getProgramName(3, 5, name), kResultOk);
    EXPECT_EQ(asciiText(name), "0:5 Room");
    // The local vector dies at the end of the test, so the instance gets its own table back before
    // that.
    instances->programs = saved;
}

}  // namespace
