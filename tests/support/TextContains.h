#pragma once
// Whether a text a test collected (a log, a written script, a program's output) holds a part.

#include <gtest/gtest.h>

#include <string>

namespace gs::test {

// Whether `text` holds `part`; a failure shows the text.
inline testing::AssertionResult contains(const std::string& text, const std::string& part)
{
    if (text.find(part) != std::string::npos) return testing::AssertionSuccess();
    return testing::AssertionFailure() << "\"" << part << "\" not in:\n" << text;
}

}  // namespace gs::test
