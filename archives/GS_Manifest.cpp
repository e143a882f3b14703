#include "archives/GS_Manifest.h"

#include "GlimmersetFrame/GS_NameTables.h"
#include "GlimmersetFrame/GS_STD.h"
#include "archives/GS_FileArchive.h"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <limits>
#include <stdexcept>
#include <vector>

namespace GS_FileArchive {

namespace {

void logManifestLine(const std::string& line) { GS_STD::printf("%s\n", line.c_str()); }

const nlohmann::json* findKey(const nlohmann::json& document, std::string_view key)
{
    if (!document.is_object()) return nullptr;
    const auto found = document.find(std::string(key));
    return found != document.end() ? &*found : nullptr;
}

void logMissedKey(const Reader& reader, std::string_view key)
{
    logManifestLine(fmt::format("Warning: {} missed key '{}' in config file.", reader.getPath().string(), key));
}

// The text split at every ".", one trailing empty part dropped (so "1." is one part and the
// empty text none).
std::vector<std::string> versionParts(const std::string& text)
{
    std::vector<std::string> parts(1);
    for (const char c : text) {
        if (c == '.') parts.emplace_back();
        else parts.back().push_back(c);
    }
    if (parts.back().empty()) parts.pop_back();
    return parts;
}

void readSubProducts(const nlohmann::json& document, Reader& reader)
{
    const std::string_view key = soundSetKeys::subProduct;
    const nlohmann::json* value = findKey(document, key);
    if (value == nullptr) return logMissedKey(reader, key);
    if (value->is_string()) return reader.setUserData(std::string(key), std::vector<std::string>{value->get<std::string>()});
    if (!value->is_array()) {
        logManifestLine(
            fmt::format("Warning: wrong type of key '{}' in config file of archive {}.", key, reader.getPath().string()));
        return;
    }
    std::vector<std::string> names;
    for (const auto& element : *value) names.push_back(element.get<std::string>());  // throws for a non-text
    reader.setUserData(std::string(key), std::move(names));
}

void readMinProductVersion(const nlohmann::json& document, Reader& reader)
{
    const std::string_view key = soundSetKeys::minProductVersion;
    const nlohmann::json* value = findKey(document, key);
    if (value == nullptr) return logMissedKey(reader, key);
    if (!value->is_string()) {
        logManifestLine(fmt::format("Error: key '{}' of config file '{}' is not of type string.", key,
                                    reader.getPath().string()));
        return;
    }
    const std::string text = value->get<std::string>();
    std::string error;
    if (const auto packed = packVersion(text, &error)) reader.setUserData(std::string(key), *packed);
    else if (!error.empty())
        logManifestLine(fmt::format("Error: config file of {} key '{}' value '{}' creates exception: '{}'.",
                                    reader.getPath().string(), key, text, error));
}

}  // namespace

std::optional<std::uint32_t> packVersion(const std::string& text, std::string* error)
{
    const std::vector<std::string> parts = versionParts(text);
    if (parts.empty() || parts.size() > 3) return std::nullopt;
    std::uint32_t numbers[3] = {0, 0, 0};
    for (std::size_t i = 0; i < parts.size(); ++i) {
        try {
            numbers[i] = static_cast<std::uint32_t>(std::stoi(parts[i]));
        } catch (const std::logic_error& failure) {  // invalid_argument, out_of_range
            if (error != nullptr) *error = failure.what();
            return std::nullopt;
        }
    }
    return (numbers[0] << 16) | ((numbers[1] << 8) & 0xFFFFu) | (numbers[2] & 0xFFu);
}

void readConfigString(const nlohmann::json& document, std::string_view key, Reader& reader)
{
    const nlohmann::json* value = findKey(document, key);
    if (value == nullptr) return logMissedKey(reader, key);
    if (!value->is_string()) {
        logManifestLine(
            fmt::format("Error: config file of {} key '{}' is not of type string.", reader.getPath().string(), key));
        return;
    }
    reader.setUserData(std::string(key), value->get<std::string>());
}

void readConfigInt(const nlohmann::json& document, Reader& reader)
{
    const std::string_view key = soundSetKeys::revision;
    const nlohmann::json* value = findKey(document, key);
    if (value == nullptr) return logMissedKey(reader, key);
    // A number beyond 32 signed bits is no revision rather than a wrapped one.
    const bool fits = (value->is_number_integer() && value->is_number_unsigned())
                          ? value->get<std::uint64_t>() <= std::uint64_t{std::numeric_limits<std::int32_t>::max()}
                          : value->is_number_integer() &&
                                value->get<std::int64_t>() >= std::numeric_limits<std::int32_t>::min() &&
                                value->get<std::int64_t>() <= std::numeric_limits<std::int32_t>::max();
    if (!fits) {
        logManifestLine(
            fmt::format("Error: config file of {} key '{}' is not of type integer.", reader.getPath().string(), key));
        return;
    }
    reader.setUserData(std::string(key), static_cast<std::int32_t>(value->get<std::int64_t>()));
}

void readSoundSetConfig(const nlohmann::json& document, Reader& reader)
{
    readConfigString(document, soundSetKeys::manufacturer, reader);
    readConfigString(document, soundSetKeys::mainProduct, reader);
    readSubProducts(document, reader);
    readMinProductVersion(document, reader);
    for (const std::string_view key :
         {soundSetKeys::title, soundSetKeys::author, soundSetKeys::copyright, soundSetKeys::description})
        readConfigString(document, key, reader);
    readConfigInt(document, reader);
    readConfigString(document, soundSetKeys::factoryContent, reader);
    readConfigString(document, soundSetKeys::installNksContent, reader);
}

void Reader::loadConfig()
{
    manifestBytes.reset();
    const std::string name(soundSetKeys::manifestFileName);
    const Entry* entry = findEntry(name);
    if (entry == nullptr || entry->isDirectory) return;  // no manifest
    // The manifest is read while a drag hovers: a larger one is refused before it is read.
    if (entry->size > limits.configBytes) {
        logManifestLine(fmt::format("Error: config file of '{}' is larger than {} bytes.", path.string(),
                                    limits.configBytes));
        return;
    }
    std::unique_ptr<GS_FileView::Buffer::Impl> bytes = loadEntry(*entry);
    if (!bytes) return;  // the reader logged why
    if (bytes->size() > limits.configBytes) {
        logManifestLine(fmt::format("Error: config file of '{}' is larger than {} bytes.", path.string(),
                                    limits.configBytes));
        return;
    }
    manifestBytes = std::move(bytes);
    nlohmann::json document;
    try {
        document = nlohmann::json::parse(manifestBytes->data(), manifestBytes->data() + manifestBytes->size());
    } catch (const nlohmann::json::exception& failure) {
        logManifestLine(fmt::format("Error: config file malformed - {}", failure.what()));
        return;
    }
    try {
        const nlohmann::json* type = findKey(document, soundSetKeys::type);
        if (type == nullptr || !type->is_string()) {
            logManifestLine(fmt::format("Error: config file of '{}' hasn't required key '{}'.", path.string(),
                                        soundSetKeys::type));
            readSoundSetConfig(document, *this);
            return;
        }
        const std::string kind = type->get<std::string>();
        if (kind == soundSetKeys::soundSetKind) {
            readSoundSetConfig(document, *this);
        } else if (kind == soundSetKeys::localeKind) {
            readConfigString(document, soundSetKeys::language, *this);
            readConfigInt(document, *this);
        }
    } catch (const nlohmann::json::exception& failure) {
        logManifestLine(fmt::format("Error: config file malformed - {}", failure.what()));
    }
}

}  // namespace GS_FileArchive
