#include "GlimmersetFrame/GS_Exception.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <new>
#include <string>

namespace {

template <typename T>
class ExceptionFamily : public testing::Test {};

using Kinds = testing::Types<GS_Exception, ValueNotSetException, ValueTypeException, NotStandardConformException,
                             IndexOutOfBoundsException, NullPointerException, FormatException>;
TYPED_TEST_SUITE(ExceptionFamily, Kinds);

// Every kind is caught as GS_Exception and as a standard exception, with its message.
TYPED_TEST(ExceptionFamily, CarriesItsMessageThroughEveryBase)
{
    std::string message = "key 'vendor' missing in chunk PLID";
    try {
        throw TypeParam(message);
    } catch (const GS_Exception& caught) {
        EXPECT_STREQ(caught.what(), message.c_str());
    }
    try {
        throw TypeParam(message);
    } catch (const std::exception& caught) {
        EXPECT_EQ(std::string(caught.what()), message);
    }
}

// Guards the entry guard of the wrappers: a result passes through; anything thrown becomes
// the interface's failure value and one log line naming the entry.
TEST(EntryGuard, AnswersTheFailureValueAndLogsWhatEscaped)
{
    int answer = 0;
    std::string log = gs::test::captureLog([&] { answer = GS_guardEntry("Test entry", -1, [] { return 7; }); });
    EXPECT_EQ(answer, 7);
    EXPECT_EQ(log.find("ALERT!"), std::string::npos);

    log = gs::test::captureLog([&] {
        answer = GS_guardEntry("Test entry", -1, []() -> int { throw FormatException("bad text"); });
    });
    EXPECT_EQ(answer, -1);
    EXPECT_NE(log.find("ALERT! Test entry failed: bad text"), std::string::npos) << log;

    log = gs::test::captureLog([&] { answer = GS_guardEntry("Other entry", -2, []() -> int { throw 5; }); });
    EXPECT_EQ(answer, -2);
    EXPECT_NE(log.find("ALERT! Other entry failed"), std::string::npos) << log;
}

}  // namespace
