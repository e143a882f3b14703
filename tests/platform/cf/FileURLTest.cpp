#include "platform/cf/FileURL.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

using gs::plat::FileURL;
using gs::plat::removingPercentEncoding;

namespace {

TEST(PercentEncoding, Decoding)
{
    // Guards decoding in both letter cases and the refusal of escapes that are cut, not hex,
    // not UTF-8 once decoded, or a zero byte.
    const std::pair<const char*, std::optional<std::string>> cases[] = {
        {"", ""},
        {"plain", "plain"},
        {"a%20b", "a b"},
        {"%41%62%2f", "Ab/"},
        {"%e2%82%ac", "\xE2\x82\xAC"},
        {"%2520", "%20"},  // decoded once only
        {"100%", std::nullopt},
        {"%4", std::nullopt},
        {"%zz", std::nullopt},
        {"%FF", std::nullopt},
        {"%E2%82", std::nullopt},
        {"a%00b", std::nullopt},
    };
    for (const auto& [text, expected] : cases) EXPECT_EQ(removingPercentEncoding(text), expected) << text;
}

TEST(FileURLs, OnlyLocalFileURLsHaveAFilePath)
{
    const std::pair<const char*, bool> cases[] = {
        {"file:///x", true},   {"File:///x%20y", true}, {"file:///", true},   {"file://", false},
        {"file://host/x", false}, {"http://x/y", false},   {"/plain/path", false}, {"", false},
    };
    for (const auto& [text, isFile] : cases) {
        const std::optional<FileURL> file = FileURL(text).filePathURL();
        EXPECT_EQ(file.has_value(), isFile) << text;
        if (file) {
            EXPECT_EQ(file->absoluteString(), text);
        }
    }
}

}  // namespace
