#pragma once
// A URL as drags and promised-file destinations deliver it ("file:///home/me/a%20b.qvp"),
// with the few conversions the framework needs. A plain value; every function is reentrant.
// [any thread]

#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace gs::plat {

class FileURL {
public:
    explicit FileURL(std::string text) : text_(std::move(text)) {}

    // The URL's text as it was given, escapes and all.
    const std::string& absoluteString() const noexcept { return text_; }

    // The URL itself when it names a local file ("file://" followed by an absolute path, the
    // scheme in any case), else nothing.
    std::optional<FileURL> filePathURL() const;

private:
    std::string text_;
};

// Replaces every "%XX" escape by its byte. Nothing when an escape is not followed by two hex
// digits, when the result is not UTF-8, or when it would hold a zero byte (no path can).
std::optional<std::string> removingPercentEncoding(std::string_view text);

}  // namespace gs::plat
