#pragma once
// The editor's end of drag and drop and of the pasteboard: what a drag carries (clipboard
// items collected in a clipboard), who fills it (an Initiator) and who writes promised files
// (a Promiser), the state of the one drag a view takes part in (SessionCore: the point, the
// modifiers, the clipboard and the text shown beside the pointer), the view manager's handle
// on it (Session), and the interface of drop targets. The platform layer owns the native
// drag; the view manager (GS_ViewManDragDrop.cpp) decides which Receiver a drag over the
// editor goes to.
//
// Items come from controls and from outside: the typed accessors (getPaths, getBytes,
// getText, getPromisedPaths) throw when an item does not hold what they ask for, so whoever
// calls them from a window-system callback catches at that edge.
//
// THREADS: the editor's thread (the platform calls from the view's drag callbacks).

#include "GS_View/GS_Geometry.h"
#include "archives/GS_UserDataMixIn.h"

#include <any>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

class GS_Graphic;

namespace GS_Clipboard {

// Item kinds.
constexpr std::int32_t kFilePaths = 1;
constexpr std::int32_t kBytes = 2;
constexpr std::int32_t kText = 3;

// The marker stored under the user-data key "DropSource" of items the editor offers, with the
// kind of view that offered them.
struct DropSource {
    static constexpr std::int32_t kPresetList = 2;
    std::int32_t kind = 0;
};

class Promiser;

// One thing on the pasteboard or in a drag: its kind, its type (a GS_Clipboard::Type of
// GS_PresetFileKinds.h; the drag icons tell only folders and ZIP archives apart), whether its
// files are written only on demand, and its content: paths, bytes, text, or for a promise the
// Promiser that writes the files (not owned).
//
// User data read by the drag layer: "DropName" (std::string), the name beside the drag image
// of a promise, which a promise must carry; "PathItemPositions" (std::vector<vec2>), where
// each path's drag image starts, in editor coordinates, one per path; "PromisedPath"
// (std::string), a path that already keeps the promise when the destination is that path;
// "DroppedLinks" (DroppedLinks), for each path that was dropped as a symbolic link, that link.
struct Item : GS_UserDataMixIn {
    using Content = std::variant<std::vector<std::filesystem::path>, std::vector<std::uint8_t>, std::string, Promiser*>;

    virtual ~Item() = default;

    std::int32_t kind = 0;
    std::int32_t type = 0;
    bool promised = false;
    Content content;

    // The paths of an item of kind 1 (none for other content).
    const std::vector<std::filesystem::path>* paths() const
    {
        return std::get_if<std::vector<std::filesystem::path>>(&content);
    }
    // The content as paths, bytes or text; std::bad_variant_access when it holds another.
    const std::vector<std::filesystem::path>& getPaths() const;
    const std::vector<std::uint8_t>& getBytes() const;
    const std::string& getText() const;
    // The files of this promise written into `destination`: the "PromisedPath" alone when it
    // equals the destination exactly, else what the item's Promiser writes. Throws
    // std::bad_any_cast when "PromisedPath" is not text, std::bad_variant_access when the
    // content is no Promiser (or a null one). The Promiser may record what it wrote in the item's
    // user data.
    std::vector<std::filesystem::path> getPromisedPaths(const std::filesystem::path& destination);
    // The user data `key` as a T; std::bad_any_cast when it is missing or of another type.
    template <typename T>
    const T& requireUserData(const std::string& key) const;
};

using Items = std::vector<std::unique_ptr<Item>>;

// The file a dropped link names (what the item holds, to be read and checked) -> the link.
using DroppedLinks = std::map<std::filesystem::path, std::filesystem::path>;
// Where the item's `path` was dropped from: the link recorded for it under "DroppedLinks", else
// `path` itself.
std::filesystem::path droppedAs(const Item& item, const std::filesystem::path& path);

// Things a drop would act on: a promise counts 1, a path item its paths, any other item 0.
std::int32_t countDropItems(const Items& items);

// Whether the files of a path item lie on the device of `destination` (links not followed):
// none for an item that is not a path item or is a promise; yes when every path that could be
// examined does (an empty list, or paths that all fail to be examined, included); no at the
// first path on another device. Nothing escapes: a path that cannot be examined is skipped.
std::optional<bool> pathsOnSameVolume(const Item& item, const std::filesystem::path& destination);

class Clipboard;
class Initiator;

// The drag image of what a source offers: an icon graphic (may be null) and its size, and the
// row the source shows the thing in: its width and height, where the icon and the text lie in
// it (the text rectangle's width 0: as wide as the text), the text with its size and vertical
// offset, and its colours (none: the drag code's own). The drag label shows the text where
// there is one.
struct DragImageInfo {
    GS_Graphic* icon = nullptr;
    float iconWidth = 0;
    float iconHeight = 0;
    float width = 0;
    float rowHeight = 0;
    GS_Rect iconRect{};
    GS_Rect textRect{};
    std::string text;
    float textSize = 0;
    float textVOffset = 0;
    std::optional<std::uint32_t> textColour;        // packed RGBA, as GS_Context::setColourPacked
    std::optional<std::uint32_t> backgroundColour;
};

// What starts a drag out of the editor (the preset views).
class Initiator {
public:
    virtual ~Initiator() = default;
    // Appends the items being dragged.
    virtual void fillClipboardItems(Clipboard& clipboard) = 0;
    // The GS_DragDrop::Operation flags the drag allows.
    virtual std::int32_t getAllowedOperations() = 0;
    // A drag of these local files ended elsewhere as a move (`droppedOnTarget` false).
    virtual void dragEnded(const std::vector<std::filesystem::path>& localPaths, bool droppedOnTarget) = 0;
    virtual std::string getTitle() = 0;
    // The image of an item named `name` (empty for a promise) of file kind `fileKind`.
    virtual DragImageInfo getDragImageInfo(const std::string& name, std::int32_t fileKind) = 0;
};

// Writes promised files on demand (the preset views).
class Promiser {
public:
    virtual ~Promiser() = default;
    // Writes the files `item` promises into the folder `destination`; answers their paths. What
    // it wrote may be recorded in the item's user data (a copied file's source under its path).
    virtual std::vector<std::filesystem::path> getPromisedPaths(Item& item,
                                                                const std::filesystem::path& destination) = 0;
};

// The items of one drag or paste, owned, in order; the source that filled them (not owned)
// and the operations it allows.
class Clipboard {
public:
    virtual ~Clipboard() { clear(); }

    // Destroys the items from the last to the first, forgets the initiator, allows nothing.
    void clear();

    // The items as a sequence.
    std::size_t size() const { return mItems.size(); }
    bool empty() const { return mItems.empty(); }
    const std::unique_ptr<Item>& operator[](std::size_t i) const { return mItems[i]; }
    Items::const_iterator begin() const { return mItems.begin(); }
    Items::const_iterator end() const { return mItems.end(); }
    void push_back(std::unique_ptr<Item> item) { mItems.push_back(std::move(item)); }

    Items mItems;
    Initiator* mInitiator = nullptr;
    std::int32_t mAllowedOperations = 0;
};

template <typename T>
const T& Item::requireUserData(const std::string& key) const
{
    const T* value = getUserData<T>(key);
    if (value == nullptr) throw std::bad_any_cast();
    return *value;
}

}  // namespace GS_Clipboard

namespace GS_DragDrop {

// Drag operation flags. Only the first four reach the window system; the preset folders add
// two of their own: Change (replace a tag, remove all tags, make a bank, assign an author) and
// Add (add a tag).
enum Operation : std::int32_t {
    Generic = 1,
    Move = 2,
    Copy = 4,
    Link = 8,
    Change = 16,
    Add = 32,
};

// What a target says about a drop at the current point.
struct Info {
    std::int32_t mAffectedItems = 0;
    std::string mMessage;     // may hold "%1" for mMessageArg; "Not Allowed" when nothing would happen
    std::string mMessageArg;
    std::int32_t mOperation = 0;  // the Operation a drop would perform, 0 for none
};

// The state of the one drag a view takes part in.
class SessionCore {
public:
    virtual ~SessionCore() = default;

    // The drag is over: the clipboard is cleared, the state goes back to idle and the text
    // to "Not Allowed" (marked as changed when there was a message).
    virtual void reset();
    // Takes over all four fields; the text is marked as changed when the message differs or,
    // with a message, when its argument does.
    void setInfo(const Info& info);
    // No target takes the drag: "Not Allowed", nothing affected, no operation.
    void setNotAllowed();
    // The drag ended: no message, nothing affected, no operation.
    void clearInfo();
    // countDropItems over the clipboard.
    std::int32_t countClipboardThings() const { return GS_Clipboard::countDropItems(mClipboard.mItems); }

    // 0 idle; 1 a control of this editor armed an outgoing drag; 2 a drag from outside was
    // adopted.
    std::int32_t mState = 0;
    GS_Clipboard::Clipboard mClipboard;
    vec2 mMousePoint{};  // control coordinates
    std::uint32_t mModifierKeys = 0;  // bit 0 Shift, 1 Control, 2 Option, 3 Command
    vec2 mLocalMousePoint{};  // where a control armed the outgoing drag
    Info mInfo{0, "Not Allowed", {}, 0};
    bool mInfoTextUpdated = false;  // the text changed and is to be shown again
    bool mWasDroppedOnTarget = false;
};

// The view manager's handle on a session core: the core of the view a drag is over (not
// owned), or for a drag made without a view, its own.
class Session {
public:
    Session() : own(std::make_unique<SessionCore>()), core(own.get()) {}
    explicit Session(SessionCore* viewCore) : core(viewCore) {}
    virtual ~Session() = default;
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    SessionCore& getCore() { return *core; }
    virtual void setDroppedOnTarget(bool dropped) { core->mWasDroppedOnTarget = dropped; }
    virtual bool wasDroppedOnTarget() const { return core->mWasDroppedOnTarget; }

private:
    std::unique_ptr<SessionCore> own;
    SessionCore* core;
};

// A drop target: a control that takes drops, or the receiver of the whole view.
class Receiver {
public:
    virtual ~Receiver() = default;
    virtual void dragEntered(Session* session) = 0;
    virtual Info getDropInfo(Session* session) = 0;
    virtual void dragEnded(Session* session) = 0;
    virtual bool performDrop(Session* session) = 0;
};

}  // namespace GS_DragDrop
