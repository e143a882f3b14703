#pragma once
// The window system's pasteboards: the general one, which copy and paste use, and the drag
// pasteboard, which carries what a drag brings or offers.
//
// A pasteboard holds items; an item holds texts by type identifier and may promise further
// types through a data provider, which is asked for one type at a time, when a reader first
// wants it, on the reader's thread. A provider sets its answer on the item (setString); until
// it does, the type has no data. Clearing a pasteboard tells the providers of its items that
// they are done with (pasteboardFinishedWithDataProvider).
//
// File URLs are the texts of the type "public.file-url": "file://" and the absolute path with
// every byte outside the path's allowed characters escaped as "%XX".
//
// THREADS: a pasteboard from any thread (each call guarded); a data provider runs on the
// thread that asked, with the pasteboard's lock held, so it may read and write the same
// pasteboard but must not wait for another thread that does.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace gs::plat::appkit {

// Type identifiers of the pasteboard and of drags.
inline constexpr char kPasteboardTypeString[] = "public.utf8-plain-text";
inline constexpr char kTypeFileURL[] = "public.file-url";
inline constexpr char kTypeFolder[] = "public.folder";
inline constexpr char kPasteboardTypeFilePromise[] = "com.apple.pasteboard.promised-file-url";
inline constexpr char kPasteboardTypeFilePromiseContent[] = "com.apple.pasteboard.promised-file-content-type";
inline constexpr char kPasteboardTypePasteLocation[] = "com.apple.pastelocation";
// The file name a promised file is offered under, where a receiver asks for a name before the
// file is written (the X11 direct save).
inline constexpr char kPasteboardTypeFilePromiseName[] = "promised-file-name";
// The file type of a folder, as the window system spells it.
inline constexpr char kFileTypeDirectory[] = "NSFileTypeDirectory";

class Pasteboard;
class PasteboardItem;

// Answers the types an item promised, when they are first read.
class PasteboardItemDataProvider {
public:
    // Sets the data of `type` on `item` (or leaves it without). [the reader's thread]
    virtual void provideDataForType(Pasteboard& pasteboard, PasteboardItem& item, const std::string& type) = 0;
    // The pasteboard dropped the items this provider answers for.
    virtual void pasteboardFinishedWithDataProvider(Pasteboard& pasteboard) = 0;

protected:
    ~PasteboardItemDataProvider() = default;
};

class PasteboardItem {
public:
    // Sets (or replaces) the text of `type`.
    void setString(std::string value, const std::string& type);
    // `provider` (not owned; it outlives the item's pasteboard) answers `types` on demand.
    void setDataProvider(PasteboardItemDataProvider* provider, std::vector<std::string> types);
    PasteboardItemDataProvider* dataProvider() const { return provider_; }

    // The types with data, then the promised types without data yet, each once.
    std::vector<std::string> types() const;
    bool hasType(std::string_view type) const;
    // The text of `type`. A promised type without data asks the provider first (once per
    // read: a provider that sets nothing leaves the type without data); it needs the item to
    // be on a pasteboard. None for a type the item neither has nor promises.
    std::optional<std::string> stringForType(const std::string& type);
    // The text of `type` as it is now, without asking a provider.
    std::optional<std::string> storedString(std::string_view type) const;

private:
    friend class Pasteboard;
    // The lock of the pasteboard the item is on; none while it is on none.
    std::unique_lock<std::recursive_mutex> guard() const;
    std::vector<std::pair<std::string, std::string>> data_;
    std::vector<std::string> promisedTypes_;
    PasteboardItemDataProvider* provider_ = nullptr;
    Pasteboard* pasteboard_ = nullptr;  // set while the item is on one
};

class Pasteboard {
public:
    // The process's general pasteboard, and the one drags carry. [any thread]
    static Pasteboard& general();
    static Pasteboard& drag();

    Pasteboard() = default;
    Pasteboard(const Pasteboard&) = delete;
    Pasteboard& operator=(const Pasteboard&) = delete;

    // Drops every item (their providers are told) and answers the new change count.
    std::int64_t clearContents();
    std::int64_t changeCount() const;
    // Appends the items; false (nothing written) when one of them is null or already on a
    // pasteboard.
    bool writeObjects(const std::vector<std::shared_ptr<PasteboardItem>>& items);
    std::vector<std::shared_ptr<PasteboardItem>> pasteboardItems() const;
    // The text of `type` of the first item that has or promises it; none when no item does.
    std::optional<std::string> stringForType(const std::string& type);
    // Sets the text of `type` on the first item, which is made when there is none.
    void setString(std::string value, const std::string& type);
    // The local files of the items' file URLs, in item order; items without one, URLs of no
    // local file and URLs whose escapes do not decode are left out.
    std::vector<std::filesystem::path> readFileURLs() const;

    // Copy and paste of text: setText clears the pasteboard and writes one item with the
    // text; text answers the first item's text, none when no item has one.
    void setText(std::string_view text);
    std::optional<std::string> text() const;
    void clear() { clearContents(); }

private:
    friend class PasteboardItem;
    mutable std::recursive_mutex mutex;
    std::vector<std::shared_ptr<PasteboardItem>> items_;
    std::int64_t changeCount_ = 0;
};

// The file URL of an absolute path ("file:///a%20b.qvp"; a folder's URL ends with "/").
std::string fileURLForPath(const std::filesystem::path& path, bool isDirectory);
// The local path of a file URL; none for any other URL or an escape that does not decode.
std::optional<std::filesystem::path> pathForFileURL(std::string_view url);
// `component` with every byte outside the path's allowed characters escaped (so a "/" is
// kept): what a file name becomes in a URL relative to a folder.
std::string escapePathComponent(std::string_view component);

}  // namespace gs::plat::appkit
