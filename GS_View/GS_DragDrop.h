#pragma once
// The editor's end of drag and drop and of the pasteboard: what a drag session carries
// (the point, the modifiers, the clipboard items and the text shown beside the pointer), the
// interface of drop targets, and the clipboard items for files. The platform layer owns the
// native drag and wraps it in a Session; the view manager (GS_ViewManDragDrop.cpp) decides
// which Receiver a drag over the editor goes to.
//
// THREADS: the editor's thread (the platform calls from the view's drag callbacks).

#include "GS_View/GS_Geometry.h"
#include "archives/GS_UserDataMixIn.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <variant>
#include <vector>

namespace GS_Clipboard {

// Item kinds.
constexpr std::int32_t kFilePaths = 1;

// The marker stored under the user-data key "DropSource" of items the editor offers.
struct DropSource {};

// One thing on the pasteboard or in a drag: its kind, its type (a GS_Clipboard::Type), whether
// its files are written only on demand, and its content.
struct Item : GS_UserDataMixIn {
    std::int32_t kind = 0;
    std::int32_t type = 0;
    bool promised = false;
    std::variant<std::vector<std::filesystem::path>, std::vector<std::uint8_t>, std::string> content;

    // The paths of an item of kind 1 (none for other content).
    const std::vector<std::filesystem::path>* paths() const
    {
        return std::get_if<std::vector<std::filesystem::path>>(&content);
    }
};

using Items = std::vector<std::unique_ptr<Item>>;

// What starts a drag out of the editor: it puts the items being dragged on the session's
// clipboard.
class Initiator {
public:
    virtual ~Initiator() = default;
    virtual void provideItems(Items& items) = 0;
    // The title of the source (a preset view names its module's preset folder).
    virtual std::string getTitle() { return {}; }
};

}  // namespace GS_Clipboard

namespace GS_DragDrop {

// What a target says about a drop at the current point.
struct Info {
    std::int32_t mAffectedItems = 0;
    std::string mMessage;
    std::string mMessageArg;
    std::int32_t mOperation = 0;  // the drag operations the target allows, 0 for none
};

class SessionCore {
public:
    // Takes over all four fields; the text is marked as changed when the message differs or,
    // with a message, when its argument does.
    void setInfo(const Info& info);
    // No target takes the drag: "Not Allowed", nothing affected, no operation.
    void setNotAllowed();
    // The drag ended: no message, nothing affected, no operation.
    void clearInfo();
    // Things on the clipboard: a promised item counts 1, a list of paths its number of paths.
    std::int32_t countClipboardThings() const;

    vec2 mMousePoint{};  // view coordinates
    std::uint32_t mModifierKeys = 0;
    Info mInfo;
    bool mInfoTextUpdated = false;  // the text changed and is to be shown again
    GS_Clipboard::Items mClipboard;
    // The editor's own source of the drag (not owned; none for a drag from outside) and the
    // operations (1 generic, 2 move, 4 copy, 8 link) the drag's source allows.
    GS_Clipboard::Initiator* mInitiator = nullptr;
    std::int32_t mAllowedOperations = 0;
};

// One drag, incoming or started by the editor; the view manager owns the current one.
class Session {
public:
    virtual ~Session() = default;
    SessionCore& getCore() { return core; }

private:
    SessionCore core;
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
