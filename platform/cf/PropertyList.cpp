/*
 * Reads one data value out of a serialized property list and writes a tree of Core Foundation
 * values out as XML, both through libplist. Every libplist node and every buffer it returns from
 * malloc is held by a unique_ptr with one of the two deleters, so each early return frees it.
 * nodeOf converts a value recursively into a libplist tree, and propertyListXMLData serializes
 * that tree.
 */
#include "platform/cf/PropertyList.h"

#include <plist/plist.h>

#include <cstdlib>
#include <limits>
#include <memory>

namespace gs::plat {

namespace {

// plist_free frees a node together with every child attached to it, so only the root needs an
// owner.
struct PlistDeleter {
    void operator()(void* node) const noexcept { plist_free(static_cast<plist_t>(node)); }
};
// The buffers that plist_get_data_val and plist_to_xml hand out are allocated with malloc, and the
// caller must release them with free.
struct MallocDeleter {
    void operator()(char* bytes) const noexcept { std::free(bytes); }
};

}  // namespace

std::optional<std::vector<std::uint8_t>> propertyListDictionaryData(const void* bytes, std::size_t size,
                                                                    const char* key, bool* dictionaryRead)
{
    // Cleared first so that every early return reports that no dictionary was read.
    if (dictionaryRead != nullptr) *dictionaryRead = false;
    // The size is later passed to libplist as a 32-bit length, hence the upper bound.
    if (bytes == nullptr || key == nullptr || size == 0 || size > std::numeric_limits<std::uint32_t>::max()) {
        return std::nullopt;
    }
    plist_t parsed = nullptr;
    // The result code is not checked; a failed parse shows up as `parsed` staying null.
    plist_from_memory(static_cast<const char*>(bytes), static_cast<std::uint32_t>(size), &parsed);
    const std::unique_ptr<void, PlistDeleter> root(parsed);
    if (root == nullptr || plist_get_node_type(parsed) != PLIST_DICT) return std::nullopt;
    // Set only once the root is known to be a dictionary, so a missing or mistyped key still
    // leaves it true.
    if (dictionaryRead != nullptr) *dictionaryRead = true;

    const plist_t item = plist_dict_get_item(parsed, key);
    if (item == nullptr || plist_get_node_type(item) != PLIST_DATA) return std::nullopt;
    char* data = nullptr;
    std::uint64_t length = 0;
    // Copies the bytes into a new buffer that `owned` then frees.
    plist_get_data_val(item, &data, &length);
    const std::unique_ptr<char, MallocDeleter> owned(data);
    // An empty data value may come back as null with length zero, which yields an empty vector.
    if (data == nullptr && length != 0) return std::nullopt;
    const auto* first = reinterpret_cast<const std::uint8_t*>(data);
    return std::vector<std::uint8_t>(first, first + length);
}

namespace {

// A libplist node of `value`, or null for a value a property list cannot hold.
plist_t nodeOf(CFTypeRef value)
{
    if (value == nullptr) return nullptr;
    if (const CFStringRef string = asCFString(value)) return plist_new_string(string->text().c_str());
    if (const CFDataRef data = asCFData(value)) {
        const std::vector<std::uint8_t>& bytes = data->bytes();
        return plist_new_data(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    }
    if (const CFNumberRef number = asCFNumber(value)) {
        if (number->isFloat()) return plist_new_real(number->real());
        return plist_new_uint(static_cast<std::uint64_t>(number->integer()));
    }
    if (const CFArrayRef array = asCFArray(value)) {
        std::unique_ptr<void, PlistDeleter> node(plist_new_array());
        for (const CFType* item : array->values) {
            plist_t child = nodeOf(item);
            // One value that cannot be converted fails the whole array; `node` frees the partial
            // array and the children already appended to it.
            if (child == nullptr) return nullptr;
            plist_array_append_item(static_cast<plist_t>(node.get()), child);
        }
        return static_cast<plist_t>(node.release());
    }
    if (const CFDictionaryRef dictionary = asCFDictionary(value)) {
        std::unique_ptr<void, PlistDeleter> node(plist_new_dict());
        for (const auto& [key, item] : dictionary->entries) {
            const CFStringRef name = asCFString(key);
            // A key that is no string yields a null child, which fails the whole dictionary just
            // as an unconvertible value does.
            plist_t child = name != nullptr ? nodeOf(item) : nullptr;
            if (child == nullptr) return nullptr;
            // The dictionary takes ownership of `child`, so the tree is freed through its root
            // alone.
            plist_dict_set_item(static_cast<plist_t>(node.get()), name->text().c_str(), child);
        }
        return static_cast<plist_t>(node.release());
    }
    return nullptr;
}

}  // namespace

std::optional<std::vector<std::uint8_t>> propertyListXMLData(CFPropertyListRef root)
{
    const std::unique_ptr<void, PlistDeleter> node(nodeOf(root));
    if (node == nullptr) return std::nullopt;
    char* xml = nullptr;
    std::uint32_t length = 0;
    plist_to_xml(static_cast<plist_t>(node.get()), &xml, &length);
    const std::unique_ptr<char, MallocDeleter> owned(xml);
    // A null buffer means serialization failed; an empty vector is never returned for it.
    if (xml == nullptr) return std::nullopt;
    const auto* first = reinterpret_cast<const std::uint8_t*>(xml);
    return std::vector<std::uint8_t>(first, first + length);
}

}  // namespace gs::plat
