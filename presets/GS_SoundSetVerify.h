#pragma once
// Verifying sound sets before they are packed: each source (a folder or an archive) is opened
// through the readers, its manifest checked key by key, every file read once (an archive's
// entry to its end, which checks its CRC) and checked against the layout of a sound set and,
// from the same bytes, against the running product, and presets, NKS presets and NKS previews
// checked to correspond per product. Nothing changes on disk. The findings of each source go
// into the context's results, which its finalize writes to the verify logs.
//
// Compiled into the editor's library: the preset checks use the preset database's file kinds
// and meta-header parser.
//
// THREADS: the verify worker. It reads only the context (its module short names were copied
// on the main thread) and the constant plug-in definition table.

#include "archives/GS_FileArchive.h"
#include "archives/GS_SoundSetInstall.h"
#include "archives/GS_ThreadContext.h"

#include <nlohmann/json_fwd.hpp>

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

namespace GS_FileArchive {

// Product name → preset keys, for one kind of product.
using ContentMap = std::map<std::string, std::unordered_set<std::string>>;

// The entry's path below its top and product folders with its last extension removed twice:
// "Presets/P/BankA/Pad.qvp" and "NKS Previews/P/BankA/Pad.nksf.ogg" both give "BankA/Pad".
std::filesystem::path presetKeyOfEntry(const std::filesystem::path& entry);

// One text key of the manifest, seen `occurrences` times at its top level.
void checkConfigKey(const nlohmann::json& document, const std::string& key, int occurrences, VerifyResult& result,
                    bool required);

// The product folder of an entry below `top` ("Presets", "NKS Presets", "NKS Previews"): a file
// directly in the top or a product folder needs a bank folder (unless the set is factory
// content), and the product folder must be a listed sub-product. True when a problem was added;
// `product` receives the product folder's name.
bool checkProductFolders(const std::vector<std::string>& subProducts, const std::filesystem::path& entry,
                         VerifyResult& result, const std::string& top, std::string& product, bool factoryContent);

// The correspondence of presets, NKS presets and NKS previews of one kind of product.
void checkNKSContent(VerifyResult& result, const ContentMap& presets, const ContentMap& nksPresets,
                     const ContentMap& previews, const std::vector<std::string>& subProducts);

// Verifies every path in order, appending one result per path to the context; true when no path
// has a problem (also for no paths).
bool verifyArchive(const std::vector<std::filesystem::path>& paths, Verbose verbose,
                   const std::shared_ptr<Progress>& progress, const std::shared_ptr<VerifyThreadContext>& context);

// The verify-then-pack worker: packs the paths beside themselves as archives of `type` only when
// every one of them passed. Ends with the progress aborted and the context Finished.
void verifyThreadMain(Type type, std::vector<std::filesystem::path> paths, Verbose verbose,
                      std::shared_ptr<Progress> progress, std::shared_ptr<VerifyThreadContext> context);

}  // namespace GS_FileArchive
