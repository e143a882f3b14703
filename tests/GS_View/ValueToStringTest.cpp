#include "GS_View/GS_ValueToString.h"
#include "GS_View/GS_ViewControl.h"
#include "GS_View/GS_ViewMan.h"
#include "tests/GS_View/ViewTestRig.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>

namespace {

using gs::test::FakeView;

struct FormatterCase {
    const char* formatter;
    std::int32_t kind;
    float value;
    const char* text;
};

class ValueToStringTest : public testing::Test {
protected:
    void SetUp() override
    {
        pcore = view.addModule("PCore");
        fdn = view.addModule("FDN");
        feedback = view.addParameter(fdn, "FB", "Feedback", 1, 0, 100, 50);
        viewMan = gs::test::makeViewMan(&view);
    }
    void TearDown() override
    {
        gs::test::captureLog([&] { viewMan.reset(); });
    }

    std::string format(const char* formatter, std::int32_t kind, float value, std::size_t capacity = 64)
    {
        GS_ValueToStringObject* f = nullptr;
        gs::test::captureLog([&] { f = viewMan->findValueToStringObject(formatter); });
        EXPECT_NE(f, nullptr) << formatter;
        if (f == nullptr) return "<none>";
        GS_parameter record{};
        record.type = kind;
        char out[64];
        std::memset(out, '#', sizeof out);
        out[63] = '\0';
        f->valueToString(viewMan.get(), &record, &value, out, capacity);
        return out;
    }

    FakeView view;
    std::int32_t pcore = 0, fdn = 0, feedback = 0;
    std::unique_ptr<GS_ViewMan> viewMan;
};

TEST_F(ValueToStringTest, EveryFormatterWritesTheTextsOfItsThresholds)
{
    const FormatterCase cases[] = {
        {"hertz", 1, 999.9f, "1000Hz"},       {"hertz", 1, 1000, "1.00kHz"},       {"hertz", 1, 12.5f, "12.5Hz"},
        {"hertz", 1, 9.5f, "9.50Hz"},         {"hertz", 0, 999.6f, "1.00kHz"},     {"hertz", 0, 999.4f, "999Hz"},
        {"msec", 1, 5.26f, "5.3ms"},          {"msec", 1, 0.5f, "0.50ms"},         {"msec", 1, 2500, "2.50s"},
        {"msec", 1, 150, "150ms"},            {"msec", 0, 999.6f, "1.00s"},        {"msec", 0, 12.4f, "12ms"},
        {"dbval", 1, -120, "-120dB"},         {"dbval", 1, 99.99995f, "100dB"},    {"dbval", 1, -9.5f, "-9.50dB"},
        {"dbval", 1, -12.25f, "-12.2dB"},     {"dbval", 0, -6.4f, "-6dB"},         {"ratio", 0, 3.5f, "4:1"},
        {"ratio", 1, 1.5f, "1.50 : 1"},       {"ratio", 1, 12, "12 : 1"},          {"ratio", 2, 3, "3.0 : 1"},
        {"percent", 1, 42.25f, "42%"},        {"percent", 1, 7.26f, "7.3%"},       {"percent", 0, 42.5f, "43%"},
        {"mix", 1, 30, "70 : 30"},            {"mix", 1, 30.004f, "70 : 30"},      {"mix", 1, 30.01f, "69.99 : 30.01"},
        {"mix", 0, 30, "70 : 30"},            {"balance", 1, 25, "100 : 50"},      {"balance", 1, 75, "50 : 100"},
        {"balance", 1, 0, "100 : 0"},         {"balance", 1, 50, "100 : 100"},     {"onoff", 0, 0.9f, "Off"},
        {"onoff", 0, 1, "On"},                {"onoff", 1, 0.9f, "0.90"},          {"onetwo", 0, 0, "1"},
        {"bipolarUnipolar", 0, 3, "Unipolar"}, {"generic", 5, -1, "none"},         {"generic", 3, 7, "unknown value"},
        {"generic", 0, -2.7f, "-2"},          {"generic", 2, 0.125f, "0.12"},      {"ips", 0, 15, "15ips"},
        {"ips", 1, 7.5f, "7.50ips"},          {"ips", 1, 55, "55ips"},             {"empty", 1, 5, ""},
        {"empty", 3, 5, ""},                  {"hertz", 3, 5, "unknown value"},
    };
    for (const FormatterCase& c : cases)
        EXPECT_EQ(format(c.formatter, c.kind, c.value), c.text) << c.formatter << " kind " << c.kind << " " << c.value;
}

TEST_F(ValueToStringTest, FineAdjustmentOfTheActiveControlShowsTwoDecimals)
{
    GS_ViewControl* knob = nullptr;
    gs::test::captureLog([&] { knob = viewMan->createControl("Knob", nullptr); });
    ASSERT_NE(knob, nullptr);
    viewMan->setActiveControlPointer(knob);
    knob->setMouseModifiers(1);
    EXPECT_EQ(format("percent", 1, 42.25f), "42.25%");
    EXPECT_EQ(format("percent", 1, 7.26f), "7.26%");
    EXPECT_EQ(format("mix", 1, 30), "70.00 : 30.00");
    EXPECT_EQ(format("balance", 1, 25), "100.0 : 50.0");
    knob->setMouseModifiers(2);
    EXPECT_EQ(format("percent", 1, 42.25f), "42%");
    delete knob;
    EXPECT_EQ(viewMan->getActiveControl(), nullptr);  // the deleted control is forgotten
}

TEST_F(ValueToStringTest, ReferenceParametersNameModuleAndParameterAndAreCutToTheBuffer)
{
    EXPECT_EQ(format("generic", 5, static_cast<float>(feedback)), "FDN: Feedback");
    EXPECT_EQ(format("generic", 5, static_cast<float>(feedback), 8), "FDN: Fe");
    EXPECT_EQ(format("generic", 5, 40), std::string(63, '#'));  // no such parameter: nothing written
    EXPECT_EQ(format("hertz", 1, 12345.5f, 4), "12.");
}

TEST_F(ValueToStringTest, NothingIsWrittenWithoutARecordAndNonFiniteValuesStaySafe)
{
    GS_ValueToStringObject* f = nullptr;
    gs::test::captureLog([&] { f = viewMan->findValueToStringObject("hertz"); });
    ASSERT_NE(f, nullptr);
    char out[16] = "kept";
    const float v = 5;
    f->valueToString(viewMan.get(), nullptr, &v, out, sizeof out);
    EXPECT_STREQ(out, "kept");
    const float extremes[] = {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                              -std::numeric_limits<float>::infinity(), 3e38f};
    for (const char* name : {"generic", "hertz", "msec", "percent", "mix", "balance", "dbval", "ips", "ratio"}) {
        for (std::int32_t kind : {0, 1, 5}) {
            for (float x : extremes) (void)format(name, kind, x);
        }
    }
    EXPECT_EQ(format("generic", 0, std::numeric_limits<float>::quiet_NaN()), "0");
}

TEST_F(ValueToStringTest, LookupByNameWarnsForUnknownNames)
{
    GS_ValueToStringObject* found = nullptr;
    const std::string log = gs::test::captureLog([&] { found = viewMan->findValueToStringObject("Hertz"); });
    EXPECT_EQ(found, nullptr);
    EXPECT_EQ(log, "WARNING: NO SUCH VALUE TO STRING OBJECT KNOWN: Hertz\n");
}

}  // namespace
