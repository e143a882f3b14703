/*
 * Builds an NKS preset from a text preset and the caller's identification. getMetaValue pulls raw
 * quoted values from the meta header, and unescapeMetaValue decodes the two free-text ones.
 * fillNKSData gathers bank, author, comment, categories, features and characters, then asks the
 * mapping for types and modes. It reduces both to sorted, duplicate-free lists the vocabulary
 * accepts for tags.NKSKind and tags.NKSVersion. Only then does it check the identification and
 * write to nksData.
 */
#include "presets/NKS_PresetConverter.h"

#include "GlimmersetFrame/GS_PresetMeta.h"
#include "GlimmersetFrame/GS_STD.h"
#include "GlimmersetFrame/GS_TextUtils.h"
#include "nks/NKS_Data.h"
#include "presets/NKS_Mapping.h"
#include "presets/NKS_Vocabulary.h"
#include "presets/GS_Tags.h"

#include <algorithm>

namespace NKS_PresetConverter {

namespace {

using Category = NKS_Mapping::Category;

// The type every NKS preset has when nothing else maps.
constexpr const char* fallbackType = "Synth Misc";

// Categories keep empty pieces while features and characters drop them, through the dropEmpty flag
// handed to GS_STD::trimAll.
std::vector<std::string> trimmedPieces(const std::string& value, char delimiter, bool dropEmpty)
{
    return GS_STD::trimAll(GS_STD::split(value, delimiter), dropEmpty);
}

// Line feeds for lone carriage returns; CR LF and LF CR pairs of the text stay as they are.
void normaliseLineEnds(std::string& comment)
{
    // Each decision reads the untouched copy. In "\r\r" both carriage returns become line feeds,
    // whereas an in-place pass would let the second one see the first one's new line feed and
    // stay. Stops at the first NUL byte. Example: "a\rb" becomes "a\nb"; "a\r\nb" and "a\n\rb"
    // stay.
    const std::string original = comment;
    for (std::size_t i = 0; i < original.size() && original[i] != '\0'; ++i) {
        if (original[i] != '\r') continue;
        const bool beforeLF = i + 1 < original.size() && original[i + 1] == '\n';
        const bool afterLF = i > 0 && original[i - 1] == '\n';
        if (!beforeLF && !afterLF) comment[i] = '\n';
    }
}

}  // namespace

std::string getMetaValue(std::string_view key, std::string_view text)
{
    // Everything from the first NUL byte on is ignored; without a NUL, find gives npos and min
    // keeps the whole view.
    text = text.substr(0, std::min(text.size(), text.find('\0')));
    std::size_t marker = text.find("@meta");
    if (marker == std::string_view::npos) marker = text.find("@Meta");
    if (text.size() < 5 || marker == std::string_view::npos || key.empty()) return {};
    // The header runs from the marker to GS_PresetMeta::kClose, or to the end of the text when
    // that is missing.
    const std::size_t headerEnd = std::min(text.size(), text.find(GS_PresetMeta::kClose, marker));

    // The key counts only where a line of the header starts with it.
    std::size_t at = marker;
    while (true) {
        // The search starts one past the marker, so at is at least 1 and text[at - 1] stays in
        // range.
        at = text.find(key, at + 1);
        if (at == std::string_view::npos || at >= headerEnd) return {};
        if (text[at - 1] == '\n' || text[at - 1] == '\r') break;
    }
    std::size_t p = at + key.size();
    while (p < text.size() && static_cast<signed char>(text[p]) < '!') ++p;
    // Spaces and control bytes after the key are skipped. The value must then open with a single
    // quote, otherwise the key counts as absent.
    if (p >= text.size() || text[p] != '\'') return {};
    const std::size_t start = p + 1;
    // The value ends at the first quote not preceded by a backslash. Example: Bank: 'It\'s' yields
    // It\'s with its escape kept; a missing closing quote yields an empty string.
    for (std::size_t q = start; q < text.size(); ++q) {
        if (text[q] == '\'' && text[q - 1] != '\\') return std::string(text.substr(start, q - start));
    }
    return {};
}

void unescapeMetaValue(std::string& value)
{
    // Literal backslash-r pairs become one line feed first, and each next search starts just after
    // the inserted byte.
    for (std::size_t at = value.find("\\r"); at != std::string::npos; at = value.find("\\r", at + 1))
        value.replace(at, 2, 1, '\n');
    // A backslash before n, r or t stays; any other backslash is erased, and the loop then steps
    // over the byte that moved into its place. Example: It\'s gives It's, two backslashes give
    // one, and a trailing backslash stays.
    for (std::size_t i = 0; i + 1 < value.size(); ++i) {
        if (value[i] != '\\') continue;
        const char next = value[i + 1];
        if (next == 'n' || next == 'r' || next == 't') continue;
        value.erase(i, 1);  // the byte that followed stays and is not looked at again
    }
}

bool fillNKSData(NKS_Data* nksData, NKS_PresetInfo& info, const NKS_Mapping* mapping, std::string_view text,
                 const GS_Tags::Description& tags)
{
    if (nksData == nullptr) {
        GS_STD::printf("NKS_PresetConverter error, NKS_DATA pointer is NULL)");
        return false;
    }
    std::vector<NKS_Mapping::Type> types;
    NKS_Mapping::Names modes;
    // Pre-defined types and modes seed the lists and go through the same sorting and vocabulary
    // filter as the mapped ones.
    if (mapping != nullptr) {
        types = mapping->getPreDefinedTypes();
        modes = mapping->getPreDefinedModes();
    }

    const std::string bank = getMetaValue("Bank:", text);
    // The header's bank is appended before validation. info.bankChain keeps it even when the
    // function returns false, and a caller chain of three entries plus a header bank fails the
    // three-entry limit.
    if (!bank.empty()) info.bankChain.push_back(bank);
    const std::string author = getMetaValue("Author:", text);

    // Description and usage are unescaped separately and joined by a blank line only when a
    // description exists; line ends are normalised on the joined text.
    std::string comment = getMetaValue("Description:", text);
    GS_STD::printf("description %s", comment.c_str());
    unescapeMetaValue(comment);
    std::string usage = getMetaValue("Usage:", text);
    GS_STD::printf("usage %s", usage.c_str());
    unescapeMetaValue(usage);
    if (!comment.empty()) comment += "\n\n";
    comment += usage;
    normaliseLineEnds(comment);

    std::vector<Category> categories;
    const std::string categoryValue = getMetaValue("Categories:", text);
    if (categoryValue.empty()) {
        GS_STD::printf("ALERT! NKS Preset Without Categories");
    } else {
        // Each comma piece splits at colons into group and tag, and further parts are ignored.
        // Example: "Bass: Sub, Lead" gives (Bass, Sub) and (Lead, "").
        for (const std::string& piece : trimmedPieces(categoryValue, ',', false)) {
            const std::vector<std::string> parts = trimmedPieces(piece, ':', false);
            if (!parts.empty()) categories.emplace_back(parts[0], parts.size() > 1 ? parts[1] : std::string());
        }
    }
    const NKS_Mapping::Names features = trimmedPieces(getMetaValue("Features:", text), ',', true);
    const NKS_Mapping::Names characters = trimmedPieces(getMetaValue("Character:", text), ',', true);

    if (mapping != nullptr) {
        for (const Category& category : categories) {
            const auto mapped = mapping->getTypesForCategory(category, features, characters, tags);
            types.insert(types.end(), mapped.begin(), mapped.end());
        }
        // Sorting first makes duplicates adjacent for unique, so types are written in (type,
        // sub-type) order, not in rule order.
        std::sort(types.begin(), types.end());
        types.erase(std::unique(types.begin(), types.end()), types.end());
        types.erase(std::remove_if(types.begin(), types.end(),
                                   [&tags](const NKS_Mapping::Type& type) {
                                       return !NKS_isKnownSubType(type.first, type.second, tags.NKSKind, tags.NKSVersion);
                                   }),
                    types.end());

        // Modes are collected from features, categories and characters, then sorted, deduplicated
        // and filtered like the types.
        auto append = [&modes](const NKS_Mapping::Names& more) { modes.insert(modes.end(), more.begin(), more.end()); };
        for (const std::string& feature : features) append(mapping->getModesForFeature(feature, categories, characters, tags));
        for (const Category& category : categories) append(mapping->getModesForCategory(category, features, characters, tags));
        for (const std::string& character : characters)
            append(mapping->getModesForCharacter(character, categories, characters, tags));
        std::sort(modes.begin(), modes.end());
        modes.erase(std::unique(modes.begin(), modes.end()), modes.end());
        modes.erase(std::remove_if(modes.begin(), modes.end(),
                                   [&tags](const std::string& mode) {
                                       return !NKS_isKnownMode(mode, tags.NKSKind, tags.NKSVersion);
                                   }),
                    modes.end());
    }
    // Added after filtering, so a null mapping or mappings the vocabulary wholly rejects still
    // leave one type.
    if (types.empty()) types.emplace_back(fallbackType, "");

    if (info.name.empty() || info.vendor.empty() || (info.deviceType != "INST" && info.deviceType != "FX") ||
        info.bankChain.empty() || info.bankChain.size() > 3 || info.bankChain.front().empty())
        return false;

    nksData->setSoundInfoProperty(SoundInfoChunkProperty::name(), info.name);
    nksData->setSoundInfoProperty(SoundInfoChunkProperty::vendor(), info.vendor);
    nksData->setSoundInfoProperty(SoundInfoChunkProperty::deviceType(), info.deviceType);
    for (const std::string& entry : info.bankChain) {
        // Writing stops at the first empty entry, and entries after it are not written.
        if (entry.empty()) break;
        nksData->addBankChainEntry(entry);
    }
    if (!author.empty()) nksData->setSoundInfoProperty(SoundInfoChunkProperty::author(), author);
    if (!comment.empty()) nksData->setSoundInfoProperty(SoundInfoChunkProperty::comment(), comment);
    for (const NKS_Mapping::Type& type : types) {
        if (type.second.empty())
            nksData->addType(type.first);
        else
            nksData->addTypeWithSubType(type.first, type.second);
    }
    for (const std::string& mode : modes) nksData->addMode(mode);
    // The chunk is the full text as passed, including anything past a NUL byte that the meta
    // reader ignored.
    nksData->setPluginChunk(text.data(), text.size());
    return true;
}

}  // namespace NKS_PresetConverter
