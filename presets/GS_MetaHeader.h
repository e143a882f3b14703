#pragma once
// The meta header of text presets ("/*@Meta" … "*/": bank, author, description, usage and the
// tags group by group) and, without its opening tag, the language of the tag definition file.
//
// parse makes one pass over the bytes and reports keys and values to a Delegate as views into
// the text; it never reads outside the bytes given and throws nothing of its own. Letters and
// digits make tokens; bytes from 0x80 up count as letters, so UTF-8 names keep their last
// character ("Café"), whatever the host's locale.
//
// Threads: any but the audio thread; parse keeps its state on the stack.

#include "presets/GS_MetaData.h"
#include "presets/GS_Tags.h"

#include <boost/filesystem/path.hpp>

#include <cstddef>
#include <optional>
#include <string_view>

namespace GS_Parser {

// The text encoding the opening tag announces, as GS_STD::codePageToUTF8 kinds.
inline constexpr int kNoTag = 0;       // no opening tag (tag definition files): no conversion
inline constexpr int kMacRoman = 1;    // "/*@meta": 8-bit Mac OS Roman
inline constexpr int kUTF8 = 3;        // "/*@Meta"

class Delegate {
public:
    virtual ~Delegate();
    virtual void defineFavourites(int count) = 0;
    virtual void beginKey(std::string_view key) = 0;
    virtual void addSubCategory(std::string_view key, std::string_view category,
                                std::optional<std::string_view> alt) = 0;
    virtual void addValue(std::string_view key, std::string_view category, std::string_view value,
                          std::optional<std::string_view> alt, int encoding) = 0;
    virtual bool endHeader() = 0;
    virtual bool acceptsSubCategory() = 0;
    virtual bool requiresMetaTag() = 0;
    virtual void setDisplaysGroups(bool displays) = 0;
    virtual std::optional<int> getFavouritesCount() = 0;
};

// Scans `length` bytes of `text`; the delegate's exceptions pass through.
void parse(const char* text, std::size_t length, Delegate& delegate);

// Copies the four text fields of a meta header, as written (escapes and encoding unconverted).
class MetaDelegate : public Delegate {
public:
    explicit MetaDelegate(GS_Presets::MetaData& meta) : meta(meta) {}
    void defineFavourites(int) override {}
    void beginKey(std::string_view) override {}
    void addSubCategory(std::string_view, std::string_view, std::optional<std::string_view>) override {}
    void addValue(std::string_view key, std::string_view category, std::string_view value,
                  std::optional<std::string_view> alt, int encoding) override;
    bool endHeader() override { return true; }
    bool acceptsSubCategory() override { return true; }
    bool requiresMetaTag() override { return true; }
    void setDisplaysGroups(bool) override {}
    std::optional<int> getFavouritesCount() override { return std::nullopt; }

private:
    GS_Presets::MetaData& meta;
};

}  // namespace GS_Parser

namespace GS_Presets {

// Replaces the meta header of the text preset at `path` with one built from `meta` (its texts,
// and its tags named through `tags`), keeping the preset text after the old header, or the whole
// text of a preset without one. The new file replaces the old one only once it was written
// completely; on any failure the old file stays and "Error: failed to rewrite preset data: <why>"
// is logged. True when the preset was rewritten.
bool writeMetaHeader(const boost::filesystem::path& path, const MetaData& meta, const GS_Tags::Description& tags);

}  // namespace GS_Presets
