#include "platform/cf/PropertyList.h"

#include <plist/plist.h>

#include <cstdlib>
#include <limits>
#include <memory>

namespace gs::plat {

namespace {

struct PlistDeleter {
    void operator()(void* node) const noexcept { plist_free(static_cast<plist_t>(node)); }
};
struct MallocDeleter {
    void operator()(char* bytes) const noexcept { std::free(bytes); }
};

}  // namespace

std::optional<std::vector<std::uint8_t>> propertyListDictionaryData(const void* bytes, std::size_t size,
                                                                    const char* key)
{
    if (bytes == nullptr || key == nullptr || size == 0 || size > std::numeric_limits<std::uint32_t>::max()) {
        return std::nullopt;
    }
    plist_t parsed = nullptr;
    plist_from_memory(static_cast<const char*>(bytes), static_cast<std::uint32_t>(size), &parsed);
    const std::unique_ptr<void, PlistDeleter> root(parsed);
    if (root == nullptr || plist_get_node_type(parsed) != PLIST_DICT) return std::nullopt;

    const plist_t item = plist_dict_get_item(parsed, key);
    if (item == nullptr || plist_get_node_type(item) != PLIST_DATA) return std::nullopt;
    char* data = nullptr;
    std::uint64_t length = 0;
    plist_get_data_val(item, &data, &length);
    const std::unique_ptr<char, MallocDeleter> owned(data);
    if (data == nullptr && length != 0) return std::nullopt;
    const auto* first = reinterpret_cast<const std::uint8_t*>(data);
    return std::vector<std::uint8_t>(first, first + length);
}

}  // namespace gs::plat
