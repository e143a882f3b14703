/*
 * Checks sound-set sources (archives, or folders when the path has no extension), one path at a
 * time on a worker thread, writing problems and notes for each path into a VerifyResult kept in
 * the shared context. For each path, verifyOne opens a reader and checks the manifest JSON key by
 * key. It then passes every non-empty file entry to FileChecks, which reads the entry once, routes
 * it by its top folder, and records verified presets, NKS presets and previews in Content maps
 * keyed by product. checkNKSContent then cross-checks those maps for each product kind. When every
 * path passed and the run was not cancelled, verifyThreadMain goes on to packFolders.
 */
#include "presets/GS_SoundSetVerify.h"

#include "GlimmersetFrame/GS_AudioManager.h"
#include "GlimmersetFrame/GS_NameTables.h"
#include "GlimmersetFrame/GS_STD.h"
#include "archives/GS_SoundSetPack.h"
#include "archives/GS_SoundSetUnpack.h"
#include "platform/machine/ThreadName.h"
#include "presets/GS_MetaHeader.h"
#include "presets/GS_PresetDatabase.h"
#include "presets/GS_PresetFileKinds.h"

#include <boost/algorithm/string/join.hpp>
#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdio>
#include <string_view>

namespace GS_FileArchive {

namespace {

namespace fs = std::filesystem;

// The part of a file name from its last '.', hidden names included (".DS_Store").
std::string_view dottedExtension(std::string_view file)
{
    // A name with no dot gives an empty view; "Lead.nksf.ogg" gives ".ogg"; ".DS_Store" gives the
    // whole name, because its only dot is at index 0.
    const auto dot = file.rfind('.');
    return dot == std::string_view::npos ? std::string_view() : file.substr(dot);
}

// The parts of a "/"-separated name, empty ones left out. Every entry of a source is taken
// apart: as text, not as a path, whose every step splits it again.
void splitParts(std::string_view name, std::vector<std::string_view>& parts)
{
    // Cleared first so one vector can be reused from entry to entry. The views point into the
    // caller's text and stay valid only while it does. Example: "a//b/" gives {"a", "b"}.
    parts.clear();
    while (!name.empty()) {
        const auto slash = name.find('/');
        const std::string_view part = name.substr(0, slash);
        if (!part.empty()) parts.push_back(part);
        if (slash == std::string_view::npos) break;
        // Skips past the slash; a trailing slash leaves the name empty, which ends the loop.
        name.remove_prefix(slash + 1);
    }
}

// The returned views point into `name`, so the caller must keep that text alive while it uses
// them.
std::vector<std::string_view> partsOf(std::string_view name)
{
    std::vector<std::string_view> parts;
    splitParts(name, parts);
    return parts;
}

// `file` without its extension as a path sees it: from the last '.', unless that is its first
// character or the name is "." or "..".
std::string_view withoutExtension(std::string_view file)
{
    // "." and ".." (and any one- or two-character name starting with '.') come back whole.
    if (file.size() <= 2 && !file.empty() && file.front() == '.') return file;
    const auto dot = file.rfind('.');
    // A dot at index 0 marks a hidden name such as ".cfg", which is kept whole; "Lead.nksf" gives
    // "Lead".
    return dot == std::string_view::npos || dot == 0 ? file : file.substr(0, dot);
}

// The preset key of an entry taken apart (see presetKeyOfEntry).
std::string presetKeyOfParts(const std::vector<std::string_view>& parts)
{
    // parts[0] is the top folder and parts[1] the product, so a key needs a third part. The key is
    // made of the folders below the product, then the file name with up to two extensions removed.
    if (parts.size() <= 2) return {};
    std::string key;
    for (std::size_t i = 2; i + 1 < parts.size(); ++i) {
        key += parts[i];
        key += '/';
    }
    // The double strip gives "NKS Previews/P/Bank/Lead.nksf.ogg" and "NKS
    // Presets/P/Bank/Lead.nksf" the same key, "Bank/Lead". A name such as "My.Patch.nksf" also
    // loses two parts and becomes "My".
    return key += withoutExtension(withoutExtension(parts.back()));
}

// The last part of a preset key.
std::string_view presetNameOfKey(std::string_view key)
{
    // "Bank/Lead" gives "Lead"; a key with no slash is returned whole.
    const auto slash = key.rfind('/');
    return slash == std::string_view::npos ? key : key.substr(slash + 1);
}

// The content maps of one source: index 0 for products of kind 0, 1 for every other kind.
struct Content {
    // Each map goes from a product to the set of its preset keys; an index is chosen by kindIndex.
    ContentMap presets[2];
    ContentMap nksPresets[2];
    ContentMap previews[2];
};

int kindIndex(const GS_PluginDefinition& row) { return row.kind == 0 ? 0 : 1; }

// True when at least one product in the map has a key.
bool anyNonEmpty(const ContentMap& map)
{
    return std::any_of(map.begin(), map.end(), [](const auto& item) { return !item.second.empty(); });
}

// checkProductFolders for an entry whose "/"-separated name and parts were made already.
bool productFolderProblem(const std::vector<std::string>& subProducts, const std::string& name,
                          const std::vector<std::string_view>& parts, VerifyResult& result, const std::string& top,
                          std::string& product, bool factoryContent)
{
    // The folder that directly holds the file; empty for a name with a single part.
    const std::string_view parent = parts.size() > 1 ? parts[parts.size() - 2] : std::string_view();
    const auto listed = [&subProducts](std::string_view text) {
        return std::find(subProducts.begin(), subProducts.end(), text) != subProducts.end();
    };
    // Unless this is factory content, a file lying directly in the top folder or directly in a
    // listed product folder is rejected. For example, "Presets/Prod/Lead.x" with "Prod" listed has
    // parent "Prod", which gives "requires a subfolder".
    if (!factoryContent && (parent == top || listed(parent))) {
        result.problems.push_back(fmt::format("'{}' requires a subfolder.", name));
        return true;
    }
    // The product (the second part) is passed back even when the check fails. The function returns
    // false, meaning no problem, only when that product is listed; with an empty subProducts list
    // every entry fails here.
    product = parts.size() > 1 ? std::string(parts[1]) : std::string();
    if (listed(product)) return false;
    result.problems.push_back(fmt::format("in path '{}' product '{}' not supported.", name, product));
    return true;
}

// The manifest checks of one source, on the bytes its reader read for the manifest.
void checkManifest(const Reader& reader, VerifyResult& result)
{
    // Null when the reader found no manifest; the remaining manifest checks are then skipped.
    const GS_FileView::Buffer::Impl* bytes = reader.getManifestBytes();
    if (bytes == nullptr) {
        result.problems.push_back(fmt::format("config: file '{}' not found", "config.json"));
        return;
    }
    result.notes.push_back(fmt::format("'{}' found.", "config.json"));
    try {
        std::map<std::string, int> occurrences;
        // The parsed object keeps one entry per key, so a repeated top-level key can only be seen
        // here. Depth 1 with a key event means a key of the outer object, and each one is counted.
        const nlohmann::json::parser_callback_t counter = [&occurrences](int depth, nlohmann::json::parse_event_t event,
                                                                          nlohmann::json& parsed) {
            if (depth == 1 && event == nlohmann::json::parse_event_t::key && parsed.is_string())
                ++occurrences[parsed.get<std::string>()];
            // Returning true keeps every parsed value in the document.
            return true;
        };
        const nlohmann::json document = nlohmann::json::parse(bytes->data(), bytes->data() + bytes->size(), counter);
        // Zero when the document is not an object or lacks the key. A key that is present but was
        // never counted counts as 1.
        auto count = [&](const std::string& key) {
            if (!document.is_object() || !document.contains(key)) return 0;
            const auto found = occurrences.find(key);
            return found != occurrences.end() ? found->second : 1;
        };
        // Each of these must appear once, with a string value.
        for (const char* key : {"type", "manufacturer", "main_product"}) checkConfigKey(document, key, count(key), result, true);

        const std::string sub(soundSetKeys::subProduct);
        // The sub-product may be a string or an array of strings; repeats of this key are not
        // reported. An array holding a non-string makes get throw, and the file is then reported
        // as malformed.
        if (count(sub) == 0) {
            result.problems.push_back(fmt::format("config: missing key '{}'.", sub));
        } else if (document[sub].is_string()) {
            result.notes.push_back(fmt::format("config: key '{}' has value '{}'.", sub, document[sub].get<std::string>()));
        } else if (document[sub].is_array()) {
            result.notes.push_back(fmt::format("config: key '{}' has values: ['{}'].", sub,
                                               boost::algorithm::join(document[sub].get<std::vector<std::string>>(), "', '")));
        } else {
            result.problems.push_back(fmt::format("config: wrong type of key '{}'.", sub));
        }

        const std::string version(soundSetKeys::minProductVersion);
        if (const int seen = count(version); seen == 0) {
            result.problems.push_back(fmt::format("config: missing key '{}'.", version));
        } else if (seen > 1) {
            result.problems.push_back(fmt::format("config: key '{}' has {} occurrences, but expected only once.", version, seen));
        } else if (!document[version].is_string()) {
            result.problems.push_back(fmt::format("config: key '{}' is not of type string.", version));
        } else {
            const std::string value = document[version].get<std::string>();
            const std::string formatProblem =
                fmt::format("config: key '{}' value '{}' has not the correct format of 'x', 'x.x' or 'x.x.x'", version, value);
            int dots = 0;
            bool groupStart = true;
            bool ended = false;
            // groupStart is true at the start and after each dot, so a dot seen while it is set
            // marks an empty group.
            for (const char c : value) {
                if (c == '.') {
                    if (groupStart) {
                        result.problems.push_back(formatProblem);
                        ended = true;
                        break;
                    }
                    ++dots;
                    groupStart = true;
                } else if (c < '0' || c > '9') {
                    result.problems.push_back(fmt::format("config: key '{}' has invalid string value '{}'.", version, value));
                    ended = true;
                    break;
                } else {
                    groupStart = false;
                }
            }
            // `ended` keeps a value already reported inside the loop from getting a second message
            // here.
            if (!ended) {
                if (value.empty() || dots > 2 || value.back() == '.') result.problems.push_back(formatProblem);
                else result.notes.push_back(fmt::format("config: key '{}' has value '{}'.", version, value));
            }
        }

        // The title is required. The three keys after it are optional, so a missing one only adds
        // a note.
        checkConfigKey(document, "title", count("title"), result, true);
        for (const char* key : {"author", "copyright", "description"}) checkConfigKey(document, key, count(key), result, false);

        const std::string revision(soundSetKeys::revision);
        if (const int seen = count(revision); seen == 0) {
            result.problems.push_back(fmt::format("config: missing key '{}'.", revision));
        } else if (seen > 1) {
            result.problems.push_back(fmt::format("config: key '{}' has {} occurrences, but expected only once.", revision, seen));
        } else if (document[revision].is_number_integer()) {
            result.notes.push_back(fmt::format("config: key '{}' has value '{}'.", revision,
                                               document[revision].is_number_unsigned()
                                                   ? std::to_string(document[revision].get<std::uint64_t>())
                                                   : std::to_string(document[revision].get<std::int64_t>())));
        } else {
            result.problems.push_back(fmt::format("config: key '{}' is not of type integer.", revision));
        }
    } catch (const std::exception& failure) {
        result.problems.push_back(fmt::format("config: file malformed: '{}'", failure.what()));
    }
}

// Holds references to the reader, the result, the context and the sub-product list, so all of them
// must outlive it. Content fills up over the walk and is read after it.
class FileChecks {
public:
    FileChecks(Reader& reader, VerifyResult& result, const VerifyThreadContext& context,
               const std::vector<std::string>& subProducts, bool factoryContent)
        : reader(reader), result(result), context(context), subProducts(subProducts), factoryContent(factoryContent)
    {
    }

    // The checks of one file entry; a folder source's ".DS_Store" files are left alone when
    // `folderSource`.
    void check(const Reader::Entry& entry, bool folderSource)
    {
        // The listed name, "/"-separated; its text and parts are kept from entry to entry.
        name.assign(entry.path.native());
        // The manifest was already checked by checkManifest, so it is skipped here.
        if (name == "config.json") return;
        // `parts` points into `name`, so both are valid only until the next call to check.
        splitParts(name, parts);
        const std::string_view file = parts.empty() ? std::string_view() : parts.back();
        if (folderSource && file == ".DS_Store") return;
        const std::string_view first = parts.empty() ? std::string_view() : parts.front();
        const std::string_view extension = dottedExtension(file);
        // Read before dispatch, so every file is read once, even one that only produces a note.
        const std::unique_ptr<GS_FileView::Buffer::Impl> bytes = readOnce(entry);
        // checkPreset reports a failed load itself, so these files return before the general
        // "could not be loaded" problem below.
        if (first == "Modules" || first == "Presets") {
            checkPreset(name, parts, first == "Presets", bytes.get());
            return;
        }
        // Only .nksf and .nksfx files are checked as presets; every other file under NKS Presets
        // falls through to the "unknown or misplaced" branch.
        if (first == "NKS Presets" && (extension == ".nksf" || extension == ".nksfx")) {
            checkNksPreset(name, parts, extension, bytes.get());
            return;
        }
        // For the remaining folders a failed load is reported, but the name checks still run, so
        // one file can get both a problem and a note.
        if (!bytes) result.problems.push_back(fmt::format("'{}' could not be loaded.", name));
        if (first == "Tunefiles") {
            if (extension == ".tun") result.notes.push_back(fmt::format("tunefile: '{}'", name));
            else result.problems.push_back(fmt::format("'{}' unknown file in directory", name));
        } else if (first == "Documentation") {
            if (extension == ".pdf" || extension == ".txt") result.notes.push_back(fmt::format("documentation file: '{}'", name));
            else result.problems.push_back(fmt::format("'{}' unknown or misplaced file", name));
        } else if (first == "Wavetables") {
            const std::string setName = soundSetName(reader);
            // The expected layout is "Wavetables/<sound set name>/file". A file directly in a
            // folder named Wavetables is reported as missing its subfolder, and
            // "Wavetables/Set/a.wav" passes when the set's name is "Set".
            if (parts.size() > 1 && parts[parts.size() - 2] == "Wavetables")
                result.problems.push_back(fmt::format("'{}' requires a subfolder.", name));
            else if (parts.size() < 2 || parts[1] != setName)
                result.problems.push_back(fmt::format("'{}' requires subfolder of same name as soundset: '{}'.", name, setName));
            else if (extension == ".wav" || extension == ".nlm")
                result.notes.push_back(fmt::format("wavetable file: '{}'", name));
            else
                result.problems.push_back(fmt::format("'{}' unknown or misplaced file", name));
        } else if (first == "NKS Presets") {
            result.problems.push_back(fmt::format("'{}' unknown or misplaced file", name));
        } else if (first == "NKS Previews") {
            // The extension left after removing the outer one: "Lead.nksf.ogg" gives ".nksf".
            const std::string_view inner = dottedExtension(file.substr(0, file.size() - extension.size()));
            if (extension != ".ogg") result.problems.push_back(fmt::format("'{}' unknown file in directory", name));
            else if (inner != ".nksf" && inner != ".nksfx")
                result.problems.push_back(fmt::format("'{}' ogg file requires extension '.nksf.ogg' or '.nksfx.ogg'", name));
            else checkPreview(name, parts);
        } else {
            result.problems.push_back(fmt::format("'{}' file not recognized", name));
        }
    }

    // Public so that verifyOne can run the cross-checks on it after the walk.
    Content content;

private:
    // Each file is read once, here, whatever its kind: reading an archive's entry to its end is
    // what checks its CRC, and the preset checks work on the same bytes. Null when the file
    // cannot be had (the reader logs why).
    std::unique_ptr<GS_FileView::Buffer::Impl> readOnce(const Reader::Entry& entry) { return reader.loadEntry(entry); }

    // Files under Presets take module "main" and the product from their folder. Files under
    // Modules take the module short name mapped from their second part, and the first listed
    // sub-product as their product.
    void checkPreset(const std::string& name, const std::vector<std::string_view>& parts, bool underPresets,
                     const GS_FileView::Buffer::Impl* bytes)
    {
        if (bytes == nullptr) {
            result.problems.push_back(fmt::format("'{}' could not be loaded.", name));
            return;
        }
        std::string product;
        std::string module;
        if (underPresets) {
            module = "main";
            if (productFolderProblem(subProducts, name, parts, result, "Presets", product, factoryContent)) return;
        } else {
            const std::string folder = parts.size() > 1 ? std::string(parts[1]) : std::string();
            if (const auto found = context.moduleShortNames.find(folder); found != context.moduleShortNames.end())
                module = found->second;
            if (!subProducts.empty()) product = subProducts.front();
            if (module.empty() || product.empty()) {
                result.problems.push_back(fmt::format("'{}' could not determine module shortname for '{}'.", name, folder));
                return;
            }
        }
        // The scan runs before the product lookup, so an unknown product is reported only after
        // the bytes have been scanned.
        const GS_Parser::PresetTypeCheck scan = GS_Parser::scanPresetType(
            boost::filesystem::path(name), std::string_view(bytes->data(), bytes->size()), product, module, 0, 0);
        const GS_PluginDefinition* row = findPluginDefinitionByProduct(product);
        if (row == nullptr) {
            result.problems.push_back(fmt::format("preset '{}', subproduct {} not supported", name, product));
            return;
        }
        switch (scan.status) {
        case 0: {
            // Only files under Presets are recorded and checked for metadata; a Modules file with
            // status 0 adds neither a problem nor a note.
            if (!underPresets) break;
            // The key is recorded before the metadata check, so a preset that lacks an author
            // still takes part in NKS pairing.
            content.presets[kindIndex(*row)][product].insert(presetKeyOfParts(parts));
            GS_Presets::MetaData meta;
            GS_Parser::MetaDelegate delegate(meta);
            GS_Parser::parse(bytes->data(), bytes->size(), delegate);
            // Author is checked before bank, so only the first missing field is reported.
            if (meta.author.empty()) result.problems.push_back(fmt::format("preset '{}' requires Author name.", name));
            else if (meta.bank.empty()) result.problems.push_back(fmt::format("preset '{}' requires Bank name.", name));
            else result.notes.push_back(fmt::format("preset '{}' (verified)", name));
            break;
        }
        case 1:
            // The expected value shown is the context's sub-product, not the product taken from
            // the path.
            result.problems.push_back(
                fmt::format("'{}' wrong product name, found: '{}' expected: '{}'", name, scan.detail, context.subProduct));
            break;
        case 2:
            result.problems.push_back(fmt::format("'{}' wrong module name, found: '{}' expected: '{}'", name, scan.detail, module));
            break;
        case 3:
            // Status 3 adds a note, not a problem, so it does not fail the verification.
            result.notes.push_back(fmt::format("'{}' is support file. Please check if it is required.", name));
            break;
        case 4: result.problems.push_back(fmt::format("'{}' unknown or misplaced file", name)); break;
        default: break;
        }
    }

    // Kind 0 products need ".nksf" and all others ".nksfx". A mismatch is reported and the file is
    // not recorded.
    void checkNksPreset(const std::string& name, const std::vector<std::string_view>& parts, std::string_view extension,
                        const GS_FileView::Buffer::Impl* bytes)
    {
        if (bytes == nullptr) {
            result.problems.push_back(fmt::format("'{}' could not be loaded", name));
            return;
        }
        std::string product;
        if (productFolderProblem(subProducts, name, parts, result, "NKS Presets", product, factoryContent)) return;
        const GS_PluginDefinition* row = findPluginDefinitionByProduct(product);
        if (row == nullptr) {
            result.problems.push_back(fmt::format("nks preset '{}', subproduct {} not supported", name, product));
            return;
        }
        if (row->kind == 0 && extension != ".nksf") {
            result.problems.push_back(fmt::format("'{}' extension should be '.nksf' but is '.nksfx'", name));
            return;
        }
        if (row->kind != 0 && extension != ".nksfx") {
            result.problems.push_back(fmt::format("'{}' extension should be '.nksfx' but is '.nksf'", name));
            return;
        }
        const GS_Parser::PresetTypeCheck scan = GS_Parser::scanPresetType(
            boost::filesystem::path(name), std::string_view(bytes->data(), bytes->size()), product, "main", 1, 0);
        // Only status 0 records the key. Status 1 names the wrong product, and any other status is
        // reported as misplaced.
        if (scan.status == 0) {
            content.nksPresets[kindIndex(*row)][product].insert(presetKeyOfParts(parts));
            result.notes.push_back(fmt::format("nks preset '{}' (verified)", name));
        } else if (scan.status == 1) {
            result.problems.push_back(
                fmt::format("'{}' wrong product name, found: '{}' expected: '{}'", name, scan.detail, context.subProduct));
        } else {
            result.problems.push_back(fmt::format("'{}' unkown or misplaced file", name));
        }
    }

    // Gets no bytes: a preview that failed to load was already reported in check, and it is still
    // recorded here when its folder and product pass.
    void checkPreview(const std::string& name, const std::vector<std::string_view>& parts)
    {
        std::string product;
        if (productFolderProblem(subProducts, name, parts, result, "NKS Previews", product, factoryContent)) return;
        const GS_PluginDefinition* row = findPluginDefinitionByProduct(product);
        if (row == nullptr) {
            result.problems.push_back(fmt::format("NKS Preview '{}', subproduct {} not supported", name, product));
            return;
        }
        content.previews[kindIndex(*row)][product].insert(presetKeyOfParts(parts));
        result.notes.push_back(fmt::format("nks preview '{}' found", name));
    }

    Reader& reader;
    VerifyResult& result;
    const VerifyThreadContext& context;
    const std::vector<std::string>& subProducts;
    bool factoryContent;
    // Buffers reused across entries to avoid allocating for each file.
    std::string name;
    std::vector<std::string_view> parts;
};

// The checks of one path; problems and notes go into `result`.
void verifyOne(const fs::path& path, Verbose verbose, Progress& progress, const VerifyThreadContext& context,
               VerifyResult& result)
{
    // A path with no extension is treated as a folder source; check uses this to decide whether to
    // skip ".DS_Store".
    const bool hasExtension = !path.extension().empty();
    // Null when the path has no known archive format or does not exist.
    std::unique_ptr<Reader> reader = makeReader(path);
    if (!reader) {
        result.problems.push_back(fmt::format("'{}' has not archive format or doesn't exists.", path.string()));
        return;
    }
    if (!reader->load(path, Reader::RootPathType::ContentOnly)) {
        result.problems.push_back(fmt::format("'{}' failed to load.", path.string()));
        return;
    }
    progress.setLastMessage("preparing verify");
    progress.setLastMessage("verifying config file");
    checkManifest(*reader, result);

    // Without the sub-product list, every later product-folder check fails, because no product is
    // listed.
    std::vector<std::string> subProducts;
    if (const auto* list = reader->getUserData<std::vector<std::string>>(std::string(soundSetKeys::subProduct)))
        subProducts = *list;
    else
        result.problems.push_back(fmt::format("soundset has no key '{}'.", soundSetKeys::subProduct));
    // Only the presence of the key matters here, not its value.
    const bool factoryContent = reader->hasUserData(std::string(soundSetKeys::factoryContent));

    progress.setLastMessage("verifying files");
    FileChecks checks(*reader, result, context, subProducts, factoryContent);
    const auto& entries = reader->getEntries();
    // The progress value is k/(n-1) of 100: five entries give 0, 25, 50, 75 and 100.
    for (std::size_t k = 0; k < entries.size(); ++k) {
        // One entry gives 100 at once; no division by zero.
        progress.setProgress(entries.size() > 1 ? 100.0f * static_cast<float>(k) / static_cast<float>(entries.size() - 1)
                                                : 100.0f);
        const Reader::Entry& entry = entries[k];
        // Folders and zero-size entries get no checks at all, not even a read.
        if (entry.isDirectory || entry.size == 0) continue;
        checks.check(entry, !hasExtension);
    }

    // Pairing is checked within each kind separately, so presets of one kind never pair with NKS
    // files of the other kind.
    for (int kind = 0; kind < 2; ++kind)
        checkNKSContent(result, checks.content.presets[kind], checks.content.nksPresets[kind], checks.content.previews[kind],
                        subProducts);
    const Content& c = checks.content;
    // When both kinds have presets, one kind having NKS presets while the other has none is a
    // problem; if neither kind has any, nothing is reported.
    if (anyNonEmpty(c.presets[0]) && anyNonEmpty(c.presets[1]) &&
        anyNonEmpty(c.nksPresets[0]) != anyNonEmpty(c.nksPresets[1]))
        result.problems.push_back("not all preset subproducts have nks presets.");
    // With Verbose::Notes each path's report goes to standard error as soon as that path is done.
    if (verbose == Verbose::Notes) {
        std::fputs(verifyReport(result).c_str(), stderr);
        std::fflush(stderr);
    }
}

}  // namespace

// generic_string gives "/" separators on every platform, which splitParts relies on.
fs::path presetKeyOfEntry(const fs::path& entry) { return presetKeyOfParts(partsOf(entry.generic_string())); }

// `occurrences` comes from the duplicate count in checkManifest. Exactly one occurrence must hold
// a string. More than one is always a problem, with the wording chosen by `required`. None is a
// problem when the key is required and a note otherwise.
void checkConfigKey(const nlohmann::json& document, const std::string& key, int occurrences, VerifyResult& result,
                    bool required)
{
    if (occurrences == 1) {
        const auto& value = document.at(key);
        if (value.is_string())
            result.notes.push_back(fmt::format("config: key '{}' has value '{}'.", key, value.get<std::string>()));
        else
            result.problems.push_back(fmt::format("config: key '{}' is not of type string.", key));
    } else if (occurrences > 1) {
        result.problems.push_back(required ? fmt::format("config: key '{}' has {} occurrences, but expected only once.", key, occurrences)
                                           : fmt::format("config: key '{}' has {} occurrences, but none or once.", key, occurrences));
    } else if (required) {
        result.problems.push_back(fmt::format("config: missing key '{}'.", key));
    } else {
        result.notes.push_back(fmt::format("config: key '{}' not set.", key));
    }
}

// Same as productFolderProblem for a caller holding only a path. The parts point into `name`,
// which lives until the function returns.
bool checkProductFolders(const std::vector<std::string>& subProducts, const fs::path& entry, VerifyResult& result,
                         const std::string& top, std::string& product, bool factoryContent)
{
    const std::string name = entry.generic_string();
    return productFolderProblem(subProducts, name, partsOf(name), result, top, product, factoryContent);
}

void checkNKSContent(VerifyResult& result, const ContentMap& presets, const ContentMap& nksPresets,
                     const ContentMap& previews, const std::vector<std::string>& subProducts)
{
    // Runs only when there are some previews and the number of products with previews differs from
    // the number with NKS presets. It then names each NKS product that has no previews, so equal
    // counts report nothing here.
    if (!previews.empty() && previews.size() != nksPresets.size()) {
        std::vector<std::string> missing;
        for (const auto& [product, keys] : nksPresets)
            if (previews.find(product) == previews.end()) missing.push_back(product);
        if (missing.size() == 1) result.problems.push_back(fmt::format("product {} has no NKS previews", missing.front()));
        else if (missing.size() > 1)
            result.problems.push_back(fmt::format("products {} have no NKS previews", boost::algorithm::join(missing, ", ")));
    }
    // An empty set for keysOf to return by reference for a product a map lacks.
    static const std::unordered_set<std::string> none;
    auto keysOf = [](const ContentMap& map, const std::string& product) -> const std::unordered_set<std::string>& {
        const auto found = map.find(product);
        return found != map.end() ? found->second : none;
    };
    const auto nameOf = [](const std::string& key) { return presetNameOfKey(key); };
    for (const std::string& product : subProducts) {
        const auto& productPresets = keysOf(presets, product);
        const auto& productNks = keysOf(nksPresets, product);
        const auto& productPreviews = keysOf(previews, product);
        if (!productPresets.empty()) {
            // Names are counted by the last part of the key, so "A/Lead" and "B/Lead" give "Lead
            // ... appears 2 times".
            std::map<std::string_view, int> names;
            for (const auto& key : productPresets) ++names[nameOf(key)];
            for (const auto& [name, count] : names)
                if (count > 1) result.problems.push_back(fmt::format("preset name '{}' is not unique, appears {} times.", name, count));
            if (productNks.empty() && !productPreviews.empty())
                result.problems.push_back(fmt::format(
                    "Archive contains nolt presets and NKS previews for product {}, but no NKS presets", product));
            if (!productNks.empty()) {
                // Pairing goes by name, and each NKS preset is used at most once. With presets
                // {A/Lead, B/Lead} and NKS {C/Lead}, one preset is reported; which one depends on
                // the set's iteration order.
                std::vector<std::string> unpaired(productNks.begin(), productNks.end());
                for (const auto& key : productPresets) {
                    const auto match = std::find_if(unpaired.begin(), unpaired.end(),
                                                    [&](const std::string& nks) { return nameOf(nks) == nameOf(key); });
                    if (match == unpaired.end())
                        result.problems.push_back(fmt::format("preset '{}' has no NKS preset counterpart", key));
                    else
                        unpaired.erase(match);
                }
                for (const auto& key : unpaired)
                    result.problems.push_back(fmt::format("NKS preset '{}' has no preset counterpart", key));
            }
        }
        // Previews and NKS presets are compared by full key, in both directions.
        if (!productNks.empty() && !productPreviews.empty()) {
            for (const auto& key : productNks)
                if (productPreviews.count(key) == 0)
                    result.problems.push_back(fmt::format("NKS preset '{}' has no NKS preview", key));
            for (const auto& key : productPreviews)
                if (productNks.count(key) == 0)
                    result.problems.push_back(fmt::format("NKS preview '{}' has no NKS preset counterpart", key));
        }
    }
}

// Verifies every path in order. An exception in one path becomes an internal-error problem for it,
// and the loop goes on to the next path. Results are appended to the context in path order, and
// the return value is false when any path has a problem.
bool verifyArchive(const std::vector<fs::path>& paths, Verbose verbose, const std::shared_ptr<Progress>& progress,
                   const std::shared_ptr<VerifyThreadContext>& context)
{
    gs::plat::setCurrentThreadName("verify-soundarchive");
    progress->setTotal(static_cast<std::int32_t>(paths.size()));
    bool passed = true;
    std::int32_t count = 0;
    for (const fs::path& path : paths) {
        progress->setCurrent(++count);
        progress->setLastMessage(fmt::format("verifying '{}'", path.string()));
        VerifyResult result;
        result.path = path;
        try {
            verifyOne(path, verbose, *progress, *context, result);
        } catch (const std::exception& failure) {
            result.problems.push_back(fmt::format("INTERNAL ERROR: verify exception {}", failure.what()));
        } catch (...) {
            result.problems.push_back("INTERNAL ERROR: verify exception unknown");
        }
        if (!result.problems.empty()) passed = false;
        // The result is moved into the shared context, so it must not be used here after this
        // line.
        context->results.push_back(std::move(result));
    }
    return passed;
}

void verifyThreadMain(Type type, std::vector<fs::path> paths, Verbose verbose, std::shared_ptr<Progress> progress,
                      std::shared_ptr<VerifyThreadContext> context)
{
    bool passed = false;
    try {
        // verifyArchive never checks for cancellation, so all paths are verified first, and a
        // cancel only stops the packing.
        passed = verifyArchive(paths, verbose, progress, context) && !context->isCancelled();
    } catch (...) {
        GS_STD::printf("%s\n", "ERROR: verify failed: unknown exception");
    }
    // Failure, cancellation or an exception skips packing; the WorkerEnd built here lives only
    // until the return.
    if (!passed) {
        const WorkerEnd end{progress.get(), context.get()};
        return;
    }
    // Packing ends the worker (progress and state) itself.
    packFolders(type, paths, std::nullopt, verbose, progress, context);
}

}  // namespace GS_FileArchive
