#include "platform/appkit/Pasteboard.h"

#include "platform/cf/FileURL.h"

#include <algorithm>

namespace gs::plat::appkit {

namespace {

bool isPathCharacter(unsigned char c)
{
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
    constexpr std::string_view allowed = "-._~!$&'()*+,;=:@/";
    return allowed.find(static_cast<char>(c)) != std::string_view::npos;
}

}  // namespace

// An item's data is guarded by the lock of the pasteboard it is on; an item on none belongs
// to whoever is building it.
std::unique_lock<std::recursive_mutex> PasteboardItem::guard() const
{
    if (pasteboard_ == nullptr) return {};
    return std::unique_lock(pasteboard_->mutex);
}

void PasteboardItem::setString(std::string value, const std::string& type)
{
    const auto lock = guard();
    const auto found = std::find_if(data_.begin(), data_.end(), [&](const auto& entry) { return entry.first == type; });
    if (found != data_.end())
        found->second = std::move(value);
    else
        data_.emplace_back(type, std::move(value));
}

void PasteboardItem::setDataProvider(PasteboardItemDataProvider* provider, std::vector<std::string> types)
{
    const auto lock = guard();
    provider_ = provider;
    promisedTypes_ = provider != nullptr ? std::move(types) : std::vector<std::string>{};
}

std::vector<std::string> PasteboardItem::types() const
{
    const auto lock = guard();
    std::vector<std::string> all;
    for (const auto& entry : data_) all.push_back(entry.first);
    for (const std::string& type : promisedTypes_)
        if (std::find(all.begin(), all.end(), type) == all.end()) all.push_back(type);
    return all;
}

bool PasteboardItem::hasType(std::string_view type) const
{
    const auto lock = guard();
    return std::any_of(data_.begin(), data_.end(), [&](const auto& entry) { return entry.first == type; }) ||
           std::find(promisedTypes_.begin(), promisedTypes_.end(), type) != promisedTypes_.end();
}

std::optional<std::string> PasteboardItem::storedString(std::string_view type) const
{
    const auto lock = guard();
    const auto found = std::find_if(data_.begin(), data_.end(), [&](const auto& entry) { return entry.first == type; });
    if (found == data_.end()) return std::nullopt;
    return found->second;
}

std::optional<std::string> PasteboardItem::stringForType(const std::string& type)
{
    const auto lock = guard();
    if (std::optional<std::string> stored = storedString(type)) return stored;
    if (provider_ == nullptr || pasteboard_ == nullptr ||
        std::find(promisedTypes_.begin(), promisedTypes_.end(), type) == promisedTypes_.end())
        return std::nullopt;
    provider_->provideDataForType(*pasteboard_, *this, type);
    return storedString(type);
}

Pasteboard& Pasteboard::general()
{
    static Pasteboard board;
    return board;
}

Pasteboard& Pasteboard::drag()
{
    static Pasteboard board;
    return board;
}

std::int64_t Pasteboard::clearContents()
{
    const std::lock_guard lock(mutex);
    std::vector<std::shared_ptr<PasteboardItem>> dropped;
    dropped.swap(items_);
    std::vector<PasteboardItemDataProvider*> told;
    for (const auto& item : dropped) {
        item->pasteboard_ = nullptr;
        PasteboardItemDataProvider* provider = item->provider_;
        if (provider != nullptr && std::find(told.begin(), told.end(), provider) == told.end()) {
            told.push_back(provider);
            provider->pasteboardFinishedWithDataProvider(*this);
        }
    }
    return ++changeCount_;
}

std::int64_t Pasteboard::changeCount() const
{
    const std::lock_guard lock(mutex);
    return changeCount_;
}

bool Pasteboard::writeObjects(const std::vector<std::shared_ptr<PasteboardItem>>& items)
{
    const std::lock_guard lock(mutex);
    for (const auto& item : items)
        if (item == nullptr || item->pasteboard_ != nullptr) return false;
    for (const auto& item : items) {
        item->pasteboard_ = this;
        items_.push_back(item);
    }
    ++changeCount_;
    return true;
}

std::vector<std::shared_ptr<PasteboardItem>> Pasteboard::pasteboardItems() const
{
    const std::lock_guard lock(mutex);
    return items_;
}

std::optional<std::string> Pasteboard::stringForType(const std::string& type)
{
    const std::lock_guard lock(mutex);
    for (const auto& item : items_)
        if (item->hasType(type)) return item->stringForType(type);
    return std::nullopt;
}

void Pasteboard::setString(std::string value, const std::string& type)
{
    const std::lock_guard lock(mutex);
    if (items_.empty()) {
        auto item = std::make_shared<PasteboardItem>();
        item->pasteboard_ = this;
        items_.push_back(std::move(item));
    }
    items_.front()->setString(std::move(value), type);
    ++changeCount_;
}

std::vector<std::filesystem::path> Pasteboard::readFileURLs() const
{
    const std::lock_guard lock(mutex);
    std::vector<std::filesystem::path> paths;
    for (const auto& item : items_) {
        const std::optional<std::string> url = item->storedString(kTypeFileURL);
        if (!url) continue;
        if (std::optional<std::filesystem::path> path = pathForFileURL(*url)) paths.push_back(std::move(*path));
    }
    return paths;
}

void Pasteboard::setText(std::string_view text)
{
    const std::lock_guard lock(mutex);
    clearContents();
    auto item = std::make_shared<PasteboardItem>();
    item->setString(std::string(text), kPasteboardTypeString);
    writeObjects({item});
}

std::optional<std::string> Pasteboard::text() const
{
    const std::lock_guard lock(mutex);
    for (const auto& item : items_)
        if (std::optional<std::string> text = item->storedString(kPasteboardTypeString)) return text;
    return std::nullopt;
}

std::string escapePathComponent(std::string_view component)
{
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string escaped;
    escaped.reserve(component.size());
    for (const char c : component) {
        const auto byte = static_cast<unsigned char>(c);
        if (isPathCharacter(byte)) {
            escaped.push_back(c);
        } else {
            escaped.push_back('%');
            escaped.push_back(kHex[byte >> 4]);
            escaped.push_back(kHex[byte & 0xF]);
        }
    }
    return escaped;
}

std::string fileURLForPath(const std::filesystem::path& path, bool isDirectory)
{
    std::string url = "file://" + escapePathComponent(path.string());
    if (isDirectory && (url.empty() || url.back() != '/')) url.push_back('/');
    return url;
}

std::optional<std::filesystem::path> pathForFileURL(std::string_view url)
{
    constexpr std::size_t kSchemeLength = 7;  // "file://"
    const std::optional<FileURL> local = FileURL(std::string(url)).filePathURL();
    if (!local) return std::nullopt;
    const std::optional<std::string> path = removingPercentEncoding(std::string_view(local->absoluteString()).substr(kSchemeLength));
    if (!path) return std::nullopt;
    return std::filesystem::path(*path);
}

}  // namespace gs::plat::appkit
