// GUI Script loading: the three doors through which scripts reach the reader (a script file,
// the inject script, a text in memory) and the placeholder substitution that reads a script
// into a chosen parent.
//
// Script files are outside input. A file is mapped only up to 8 MB and its copy comes from the
// allocator's non-fatal path; the files being read form a chain, and a file already in it (a
// script that includes itself, two that include each other) is refused, so INCLUDE, THEME and
// the "default" indirection cannot recurse without end.

#include "GS_View/GS_ScriptReader.h"

#include "GS_View/GS_ViewControl.h"
#include "GS_View/GS_ViewMan.h"
#include "GlimmersetFrame/GS_FileView.h"
#include "GlimmersetFrame/GS_MemoryRecord.h"
#include "GlimmersetFrame/GS_STD.h"

#include <boost/filesystem/path.hpp>

#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

namespace {

constexpr const char* kScriptLoadingSource = "GS_ViewManScriptLoading.cpp";
constexpr int kLineScriptCopy = 0;
constexpr int kLineScriptCopyRelease = 1;

// The largest GUI Script read, and the largest text a placeholder substitution may make.
constexpr std::uint64_t kScriptCap = std::uint64_t{8} << 20;

constexpr char kPlaceholder[] = "*placeholder*";
constexpr std::size_t kPlaceholderLength = sizeof kPlaceholder - 1;

// The script files being read now, outermost first.
std::vector<std::filesystem::path> readingChain;

std::filesystem::path chainKey(const std::filesystem::path& path)
{
    std::error_code error;
    std::filesystem::path key = std::filesystem::weakly_canonical(path, error);
    return error ? path.lexically_normal() : key;
}

// Replaces every "*placeholder*" of `text` by `replacement`, searching on behind each inserted
// text (a replacement that holds the word is inserted as it is, never searched again). Null
// when the word does not occur or the result would exceed the script cap.
std::optional<std::string> replacePlaceholders(const char* text, const char* replacement)
{
    const std::size_t replacementLength = std::strlen(replacement);
    std::string result;
    std::size_t replaced = 0;
    const char* rest = text;
    for (const char* found = std::strstr(rest, kPlaceholder); found != nullptr; found = std::strstr(rest, kPlaceholder)) {
        const std::size_t grown = result.size() + static_cast<std::size_t>(found - rest) + replacementLength;
        if (grown > kScriptCap) {
            GS_STD::printf("ERROR: GUI Script with '%s' in place of '*placeholder*' larger than 8 MB: not read",
                           replacement);
            return std::nullopt;
        }
        result.append(rest, static_cast<std::size_t>(found - rest));
        result.append(replacement, replacementLength);
        rest = found + kPlaceholderLength;
        ++replaced;
    }
    if (replaced == 0) {
        GS_STD::printf("'*placeholder*' not found but parent set in loadSetup!");
        return std::nullopt;
    }
    const std::size_t tail = std::strlen(rest);
    if (result.size() + tail > kScriptCap) {
        GS_STD::printf("ERROR: GUI Script with '%s' in place of '*placeholder*' larger than 8 MB: not read",
                       replacement);
        return std::nullopt;
    }
    result.append(rest, tail);
    return result;
}

struct BlockRelease {
    void operator()(char* block) const
    {
        GS_MemoryRecord::release(block, kScriptLoadingSource, kLineScriptCopyRelease);
    }
};

}  // namespace

void GS_ViewMan::loadSetup(const std::filesystem::path& requested, std::int32_t editable, const char* placeholder)
{
    topLevelSuspension = 0;
    std::filesystem::path path = requested;
    if (editable == -1) {
        if (path.empty()) {
            std::optional<std::filesystem::path> main = getPath(6);
            if (!main) {
                GS_STD::printf("ERROR(GS_ViewMan::loadSetup): view setup path invalid.");
                loadFallbackScript("Installation Issue: No GUI resources", false);
                return;
            }
            path = *main;
        }
        editable = 1;
    }
    GS_ScriptReader::resetCursors(*this);

    const std::filesystem::path key = chainKey(path);
    for (const std::filesystem::path& reading : readingChain) {
        if (reading != key) continue;
        GS_STD::printf("ERROR: GUI Script %s is being read already (it includes itself): not read again", path.c_str());
        return;
    }
    if (static_cast<std::int32_t>(readingChain.size()) >= GS_ScriptReader::kMaxNesting) {
        GS_STD::printf("ERROR: GUI Scripts read inside each other deeper than %d: %s not read",
                       GS_ScriptReader::kMaxNesting, path.c_str());
        return;
    }

    std::string refusal;
    std::unique_ptr<GS_FileView::Buffer::Impl> mapped =
        GS_FileView::FileMap::Impl::load(boost::filesystem::path(path.native()), kScriptCap, &refusal);
    if (placeholder == nullptr) setupPath = path;
    if (mapped == nullptr || mapped->size() == 0) {
        std::error_code error;
        const std::uintmax_t size = std::filesystem::file_size(path, error);
        if (!error && size > kScriptCap) {
            // Too large to be a skin: refused before anything is allocated for it.
            GS_STD::printf("ERROR: GUI Script %s is larger than 8 MB: not read", path.c_str());
            loadFallbackScript("Installation Issue: GUI Script empty", false);
            return;
        }
        GS_STD::printf("ALERT Installation Issue: No GUI resources");
        loadFallbackScript("Installation Issue: No GUI resources", false);
        return;
    }

    const std::uint64_t size = mapped->size();
    std::unique_ptr<char, BlockRelease> block(
        static_cast<char*>(GS_MemoryRecord::tryAllocate(size + 1, kScriptLoadingSource, kLineScriptCopy)));
    if (block == nullptr) {
        loadFallbackScript("Installation Issue: GUI Script empty", false);
        return;
    }
    std::memcpy(block.get(), mapped->data(), size);
    block.get()[size] = '\0';
    mapped.reset();

    std::string expanded;
    const char* text = block.get();
    auto length = static_cast<std::int32_t>(size);
    if (placeholder != nullptr) {
        std::optional<std::string> replaced = replacePlaceholders(block.get(), placeholder);
        if (!replaced) return;
        expanded = std::move(*replaced);
        block.reset();
        text = expanded.c_str();
        length = static_cast<std::int32_t>(expanded.size());
    } else {
        currentScriptPath = path;
    }

    readingChain.push_back(key);
    struct ChainEntry {
        ~ChainEntry() { readingChain.pop_back(); }
    } chainEntry;
    parseScript(text, length, editable != 0);
    block.reset();
    if (setupRoot != nullptr) setupRoot->setVisible(true, 0xFFFFFFFFu, false);
}

void GS_ViewMan::injectSetup(std::int32_t editable, const char* placeholder)
{
    if (std::optional<std::filesystem::path> inject = getPath(9)) loadSetup(*inject, editable, placeholder);
    else GS_STD::printf("ERROR(GS_ViewMan::injectSetup): could not load inject file.");
}

void GS_ViewMan::injectScriptText(const char* text, std::int32_t editable, const char* placeholder)
{
    if (text == nullptr) return;
    std::string copy;
    if (placeholder != nullptr) {
        std::optional<std::string> replaced = replacePlaceholders(text, placeholder);
        if (!replaced) return;
        copy = std::move(*replaced);
    } else {
        const std::size_t length = std::strlen(text);
        if (length > kScriptCap) {
            GS_STD::printf("ERROR: GUI Script text larger than 8 MB: not read");
            return;
        }
        copy.assign(text, length);
    }
    parseScript(copy.c_str(), static_cast<std::int32_t>(copy.size()), editable != 0);
}

std::filesystem::path GS_ViewMan::getCurrentScriptPath() { return currentScriptPath; }
