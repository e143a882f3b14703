#include "GlimmersetFrame/GS_Exception.h"

#include <gtest/gtest.h>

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

}  // namespace
