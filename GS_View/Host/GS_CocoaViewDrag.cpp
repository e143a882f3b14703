// The host view's drags: the view as the destination of drags from outside (adopted into its
// session core and handed to the view manager, which picks the receiver), as the source of
// drags out of the editor (dragging items with their images, the operations offered, the end
// of the drag), and as the data provider of the files it promised, which a receiving
// application may ask for at any time, also after the drag ended.
//
// Everything here is called by the window system; no exception goes back to it.

#include "GS_View/Host/GS_CocoaView.h"

#include "GS_View/GS_CG_Graphic.h"
#include "GS_View/GS_ViewControl.h"
#include "GlimmersetFrame/GS_MacUtils.h"
#include "GlimmersetFrame/GS_STD.h"
#include "platform/cf/FileURL.h"
#include "platform/graphics/Image.h"
#include "platform/graphics/Raster.h"
#include "presets/GS_PresetFileKinds.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <exception>
#include <numbers>

namespace ui = gs::plat::appkit;

namespace {

// The window system's file type of ZIP archives, for their drag icon.
constexpr char kZipArchiveType[] = "org.gnu.gnu-zip-archive";
// The label plate: 2 points of grey on either side of the name, corners of radius 4.
constexpr double kLabelMargin = 2;
constexpr double kPlateCornerRadius = 4;
constexpr int kNormalBlendMode = 1;

// Pairs one of the editor's drag-operation flags with the window system's bit for the same
// operation. kOperations is the only table that both conversions below walk, so a new operation
// needs just one entry here; the order of entries does not matter, since each match is ORed in.
struct OperationPair {
    std::int32_t flag;
    std::uint32_t platform;
};
constexpr OperationPair kOperations[] = {
    {GS_DragDrop::Generic, ui::kDragOperationGeneric},
    {GS_DragDrop::Move, ui::kDragOperationMove},
    {GS_DragDrop::Copy, ui::kDragOperationCopy},
    {GS_DragDrop::Link, ui::kDragOperationLink},
};

// The message goes through a "%s" format, so a percent sign inside e.what() is printed as text
// rather than read as a directive.
void logException(const std::exception& e) { GS_STD::printf("%s", fmt::format("Exception:{}", e.what()).c_str()); }

// Builds a closed path of four quarter arcs, one per corner, each continuing a quarter turn from
// where the previous ended, from angle -π/2 round to 3π/2. The path is only added; the caller sets
// the colour and fills it.
void addRoundedRect(gs::plat::graphics::Context& context, ui::Rect r, double radius)
{
    // The radius is clamped to half the shorter side so opposite arcs cannot overlap: a 20×10
    // rectangle with radius 4 keeps k = 4, while radius 8 gives k = 5 and turns the short ends
    // into half circles.
    const double k = std::min({radius, r.width / 2, r.height / 2});
    const double pi = std::numbers::pi;
    context.beginPath();
    context.addArc(r.x + r.width - k, r.y + k, k, -pi / 2, 0, false);
    context.addArc(r.x + r.width - k, r.y + r.height - k, k, 0, pi / 2, false);
    context.addArc(r.x + k, r.y + r.height - k, k, pi / 2, pi, false);
    context.addArc(r.x + k, r.y + k, k, pi, 3 * pi / 2, false);
    context.closePath();
}

}  // namespace

namespace GS_DragOperations {

// The result always carries the private bit, even for flags 0, so "no operation" maps to
// kDragOperationPrivate and not to kDragOperationNone; Move|Copy gives Private|Move|Copy.
std::uint32_t toPlatform(std::int32_t flags)
{
    std::uint32_t operations = ui::kDragOperationPrivate;
    for (const OperationPair& pair : kOperations)
        if ((flags & pair.flag) != 0) operations |= pair.platform;
    return operations;
}

// Bits without an entry in kOperations, the private bit among them, are dropped: Private|Copy
// gives Copy, so toPlatform followed by fromPlatform returns just the table's flags.
std::int32_t fromPlatform(std::uint32_t operations)
{
    std::int32_t flags = 0;
    for (const OperationPair& pair : kOperations)
        if ((operations & pair.platform) != 0) flags |= pair.flag;
    return flags;
}

}  // namespace GS_DragOperations

// --- helpers ----------------------------------------------------------------------------------------

GS_DragDrop::Session* GS_Quorivane_Coco2View::currentDragSession() const
{
    // Null when there is no view manager, so every caller here must handle a missing session. For
    // an adopted incoming drag this is mSessionCore, which draggingEntered registered.
    return Cocoa_ViewMan != nullptr ? Cocoa_ViewMan->getDragSession() : nullptr;
}

void GS_Quorivane_Coco2View::takeDragPosition(const ui::DraggingInfo& info)
{
    // Refreshed before each update or exit, so the view manager judges the drop at the current
    // mouse point in local coordinates.
    mSessionCore.mMousePoint = globalToLocal(info.draggingLocation());
    // Four bits of the modifier flags are kept, so the stored value always lies in 0..15.
    mSessionCore.mModifierKeys = (ui::currentModifierFlags() >> 17) & 0xF;
}

void GS_Quorivane_Coco2View::broadcastDropText()
{
    // Sends nothing unless the core marked its info text as changed; the mark is cleared before
    // sending, so repeated updates with the same text send one message only. The session passed
    // along may be null.
    if (!mSessionCore.mInfoTextUpdated) return;
    mSessionCore.mInfoTextUpdated = false;
    GS_ViewControl* root = Cocoa_ViewMan != nullptr ? Cocoa_ViewMan->getRootControl() : nullptr;
    if (root != nullptr) root->sendToHost(0, GS_Message::kDropTextChanged, 0, currentDragSession());
}

ui::Point GS_Quorivane_Coco2View::dragImagePosition(const GS_Clipboard::Item& item, std::size_t index,
                                                    const ui::Event& event) const
{
    // With "PathItemPositions", the item's index-th stored point, converted to view coordinates;
    // at() throws std::out_of_range when fewer points are stored than items, which
    // createDragSession's catch logs, and the drag then does not begin. Without the key, every
    // item starts at the mouse.
    if (item.hasUserData("PathItemPositions"))
        return localToNSView(item.requireUserData<std::vector<vec2>>("PathItemPositions").at(index));
    return convertPointFromWindow(event.locationInWindow);
}

std::shared_ptr<ui::Image> GS_Quorivane_Coco2View::iconImage(const GS_Clipboard::DragImageInfo& info) const
{
    // Only icons that are a GS_CG_Graphic holding an image are used; for anything else the result
    // is null and the callers fall back to a system icon or to none.
    auto* graphic = dynamic_cast<GS_CG_Graphic*>(info.icon);
    const gs::plat::graphics::Image* image = graphic != nullptr ? graphic->getCGImage() : nullptr;
    if (image == nullptr) return nullptr;
    // A copy of the graphic's pixels: the drag image may be drawn after the graphic is gone.
    auto pixels = std::make_shared<std::vector<std::uint8_t>>(static_cast<std::size_t>(image->width()) * image->height() * 4);
    for (int y = 0; y < image->height(); ++y)
        for (int x = 0; x < image->width(); ++x)
            image->pixel(x, y, pixels->data() + (static_cast<std::size_t>(y) * image->width() + x) * 4);
    std::shared_ptr<const gs::plat::graphics::Image> copy = gs::plat::graphics::Image::wrap(
        pixels->data(), image->width(), image->height(), image->width() * 4,
        gs::plat::graphics::Image::Alpha::premultipliedLast, image->interpolates(), [pixels] {}, image->colourSpace());
    if (copy == nullptr) return nullptr;
    // Shown at the initiator's iconWidth × iconHeight, which need not match the pixel count.
    return std::make_shared<ui::Image>(ui::Size{info.iconWidth, info.iconHeight}, std::move(copy));
}

// --- the view as drag source ------------------------------------------------------------------------

GS_DragDrop::SessionCore* GS_Quorivane_Coco2View::setInitiator(GS_Clipboard::Initiator* initiator, const vec2* point)
{
    // Prepares the core for a drag out of the editor. The initiator is stored twice:
    // endOutgoingDrag clears mInitiator but leaves mInitiatorCache, so draggingSessionEndedAt can
    // still reach the initiator after draggingEnded has already ended the outgoing drag.
    mSessionCore.mClipboard.clear();
    mSessionCore.mClipboard.mInitiator = initiator;
    mSessionCore.mInitiatorCache = initiator;
    // Without a point, the origin is used.
    mSessionCore.mLocalMousePoint = point != nullptr ? *point : vec2{};
    // State 1 marks the editor's own outgoing drag, state 2 an adopted incoming one, and 0 none;
    // draggingEntered and draggingEnded branch on it.
    mSessionCore.mState = 1;
    mDraggingSessionBegun = false;
    return &mSessionCore;
}

// Asks the initiator to fill the clipboard, then makes one dragging item per promised item and one
// per path of each plain path item. Items of any other kind, and null items, are left off the
// drag.
void GS_Quorivane_Coco2View::createDragSession(const ui::Event& event, const vec2&)
{
    SessionCoreCocoa& core = mSessionCore;
    bool begun = false;
    try {
        // Cleared first, so paths from an earlier drag are never reported to the initiator when
        // this drag ends in a move.
        core.mLocalPathsInClipboard.clear();
        core.mPathsDroppedOnTarget = false;
        GS_Clipboard::Initiator* initiator = core.mClipboard.mInitiator;
        if (initiator != nullptr) {
            initiator->fillClipboardItems(core.mClipboard);
            core.mClipboard.mAllowedOperations = initiator->getAllowedOperations();
            std::vector<ui::DraggingItem> items;
            for (const auto& item : core.mClipboard.mItems) {
                if (item == nullptr || item->kind != GS_Clipboard::kFilePaths) continue;
                if (item->promised) {
                    auto promise = std::make_shared<ui::PasteboardItem>();
                    // The view itself supplies the data when a receiver asks for the promise type,
                    // through provideDataForType.
                    promise->setDataProvider(this, {ui::kPasteboardTypeFilePromise});
                    promise->setString(ui::kFileTypeDirectory, ui::kPasteboardTypeFilePromiseContent);
                    // The name a receiver that asks for one before the drop (X11's direct save)
                    // offers the user: the archive or folder the promise writes.
                    promise->setString(item->requireUserData<std::string>("DropName"), ui::kPasteboardTypeFilePromiseName);
                    items.push_back(draggingItemForPromise(*item, std::move(promise), event));
                } else {
                    // These are the paths that draggingSessionEndedAt hands back to the initiator
                    // after a move.
                    core.mLocalPathsInClipboard = item->getPaths();
                    std::vector<std::string> urls;
                    for (const std::filesystem::path& path : core.mLocalPathsInClipboard)
                        urls.push_back(ui::fileURLForPath(path, false));
                    for (ui::DraggingItem& dragging : draggingItemsForURLs(*item, urls, event))
                        items.push_back(std::move(dragging));
                }
            }
            // Emptied before the drag begins, so items left from an earlier drag, promises
            // included, are not offered again.
            ui::Pasteboard::drag().clearContents();
            if (ui::DraggingSession* session = ui::beginDraggingSession(*this, std::move(items), event, *this)) {
                session->setDraggingFormation(ui::DraggingFormation::stack);
                begun = true;
            }
        }
    } catch (const std::exception& e) {
        logException(e);
    }
    // A drag that could not begin is over: later moves of the same press do not try again.
    mDraggingSessionBegun = begun;
    // A failed begin resets the whole core, so no half-filled clipboard outlives it.
    if (!begun) mSessionCore.reset();
}

ui::DraggingItem GS_Quorivane_Coco2View::draggingItemForPromise(const GS_Clipboard::Item& item,
                                                                std::shared_ptr<ui::PasteboardItem> pasteboardItem,
                                                                const ui::Event& event)
{
    // A promise is a single dragging item, so the first stored point is used.
    const ui::Point position = dragImagePosition(item, 0, event);
    GS_Clipboard::DragImageInfo info;
    if (GS_Clipboard::Initiator* initiator = mSessionCore.mClipboard.mInitiator)
        info = initiator->getDragImageInfo({}, item.type);
    std::shared_ptr<ui::Image> icon = iconImage(info);
    // Fallback chain: the system icon for a folder, a ZIP archive or a file URL, and the file URL
    // icon again when the chosen type has none.
    if (icon == nullptr) {
        const char* type = item.type == GS_Clipboard::Folder       ? ui::kTypeFolder
                           : item.type == GS_Clipboard::ZipArchive ? kZipArchiveType
                                                                   : ui::kTypeFileURL;
        icon = ui::iconForFileType(type);
        if (icon == nullptr) icon = ui::iconForFileType(ui::kTypeFileURL);
    }
    const std::string& dropName = item.requireUserData<std::string>("DropName");
    // The initiator's text wins; otherwise the label is the name that the promise writes.
    return draggingItemForPasteboardItem(std::move(pasteboardItem), info.text.empty() ? dropName : info.text,
                                         std::move(icon), position);
}

std::vector<ui::DraggingItem> GS_Quorivane_Coco2View::draggingItemsForURLs(const GS_Clipboard::Item& item,
                                                                          const std::vector<std::string>& urls,
                                                                          const ui::Event& event)
{
    std::vector<ui::DraggingItem> items;
    GS_Clipboard::Initiator* initiator = mSessionCore.mClipboard.mInitiator;
    const std::vector<std::filesystem::path>& paths = item.getPaths();
    for (std::size_t i = 0; i < urls.size(); ++i) {
        GS_Clipboard::DragImageInfo info;
        // Every item is given the image info of the first path, so all of them share one icon and,
        // when the initiator supplies it, one label text.
        if (initiator != nullptr && !paths.empty()) info = initiator->getDragImageInfo(paths.front().string(), item.type);
        std::shared_ptr<ui::Image> icon = iconImage(info);
        const ui::Point position = dragImagePosition(item, i, event);
        auto writer = std::make_shared<ui::PasteboardItem>();
        writer->setString(urls[i], ui::kTypeFileURL);
        const std::optional<std::filesystem::path> path = ui::pathForFileURL(urls[i]);
        const std::string name = !info.text.empty() ? info.text : path ? path->filename().string() : std::string();
        items.push_back(draggingItemForPasteboardItem(std::move(writer), name, std::move(icon), position));
    }
    return items;
}

ui::Rect GS_Quorivane_Coco2View::dragImageFrame(ui::Point point, ui::Size icon, ui::Size label)
{
    // The frame is the icon and the plate side by side: a 32×32 icon and an 80×16 label give 32 +
    // 80 + 4 = 116 by 32 at the given point.
    return {point.x, point.y, icon.width + label.width + 2 * kLabelMargin, std::max(icon.height, label.height)};
}

// Builds a dragging item shown as two components: the icon, if there is one, at the left and a
// grey plate bearing the name just to its right.
ui::DraggingItem GS_Quorivane_Coco2View::draggingItemForPasteboardItem(std::shared_ptr<ui::PasteboardItem> writer,
                                                                       const std::string& name,
                                                                       std::shared_ptr<ui::Image> icon, ui::Point point)
{
    ui::DraggingItem item(std::move(writer));
    const ui::Size iconSize = icon != nullptr ? icon->size() : ui::Size{0, 0};
    // White text, drawn on the grey plate.
    const ui::AttributedString label{name, {1, 1, 1, 1}};
    const ui::Size labelSize = label.size();
    const ui::Size plateSize{labelSize.width + 2 * kLabelMargin, labelSize.height};
    // The window system draws the plate through this callback, possibly after this call has
    // returned, so the label is captured by value.
    auto plate = std::make_shared<ui::Image>(plateSize, false, [label](gs::plat::graphics::Context& context, ui::Rect bounds) {
        context.saveGState();
        context.setBlendMode(kNormalBlendMode);
        // Fifty-percent grey at eighty-percent opacity, behind the white name.
        context.setFillColor(0.5, 0.5, 0.5, 0.8);
        addRoundedRect(context, bounds, kPlateCornerRadius);
        context.fillPath();
        label.drawAtPoint(context, {kLabelMargin, 0});
        context.restoreGState();
        return true;
    });
    // The provider keeps its own shared references, so the images stay alive for as long as the
    // drag asks for components.
    item.setImageComponentsProvider([icon, iconSize, plate, plateSize] {
        std::vector<ui::DraggingImageComponent> components;
        if (icon != nullptr)
            components.push_back({ui::kDraggingImageComponentIconKey, {0, 0, iconSize.width, iconSize.height}, icon});
        // The plate begins where the icon ends; with no icon, iconSize is zero and the plate
        // starts at x = 0.
        components.push_back({ui::kDraggingImageComponentIconKey, {iconSize.width, 0, plateSize.width, plateSize.height}, plate});
        return components;
    });
    item.setDraggingFrame(dragImageFrame(point, iconSize, labelSize));
    return item;
}

std::uint32_t GS_Quorivane_Coco2View::sourceOperationMaskForDraggingContext(ui::DraggingSession&, ui::DraggingContext)
{
    GS_DragDrop::Session* session = currentDragSession();
    // With no session the flags are 0, which toPlatform turns into the private bit alone.
    return GS_DragOperations::toPlatform(session != nullptr ? session->getCore().mClipboard.mAllowedOperations : 0);
}

void GS_Quorivane_Coco2View::draggingSessionEndedAt(ui::DraggingSession&, ui::Point, std::uint32_t operation)
{
    // The drag consumed the press, so no mouse button counts as held after it.
    currentMouseButton = 0;
    SessionCoreCocoa& core = mSessionCore;
    try {
        // The initiator learns of a move only when the drag carried plain paths and they were not
        // dropped onto this view itself, which performDragOperation marks; any other ending just
        // clears that mark for the next drag.
        if (operation == ui::kDragOperationMove && core.mInitiatorCache != nullptr && !core.mPathsDroppedOnTarget &&
            !core.mLocalPathsInClipboard.empty())
            core.mInitiatorCache->dragEnded(core.mLocalPathsInClipboard, false);
        else
            core.mPathsDroppedOnTarget = false;
    } catch (const std::exception& e) {
        logException(e);
    }
    // Runs after the catch, so the outgoing drag ends even when the initiator threw.
    endOutgoingDrag();
}

void GS_Quorivane_Coco2View::endOutgoingDrag()
{
    // Items and mInitiatorCache stay in place: a receiver may still ask for the promised files
    // after the drag is over.
    mSessionCore.mState = 0;
    mSessionCore.mClipboard.mInitiator = nullptr;
    mSessionCore.mClipboard.mAllowedOperations = 0;
    mSessionCore.setNotAllowed();
}

// --- promised files -----------------------------------------------------------------------------------

std::vector<std::string> GS_Quorivane_Coco2View::namesOfPromisedFilesDroppedAtDestination(const std::filesystem::path& destination)
{
    // The last promised item in the clipboard is the one asked; only the file names of its paths
    // under the destination are returned, or an empty list when there is no session or no promise.
    GS_DragDrop::Session* session = currentDragSession();
    if (session == nullptr) return {};
    const GS_Clipboard::Items& items = session->getCore().mClipboard.mItems;
    const auto promise = std::find_if(items.rbegin(), items.rend(), [](const auto& item) { return item != nullptr && item->promised; });
    if (promise == items.rend()) return {};
    std::vector<std::string> names;
    for (const std::filesystem::path& path : (*promise)->getPromisedPaths(destination)) names.push_back(path.filename().string());
    return names;
}

void GS_Quorivane_Coco2View::provideDataForType(ui::Pasteboard& pasteboard, ui::PasteboardItem& item, const std::string& type)
{
    // Serves two types: mClipboardText for plain strings, and for a file promise the URL of the
    // file to be written inside the folder that the receiver named. Any other type leaves the item
    // untouched.
    try {
        if (type == ui::kPasteboardTypeString) {
            item.setString(mClipboardText, ui::kPasteboardTypeString);
            return;
        }
        if (type != ui::kPasteboardTypeFilePromise) return;
        // Without a paste location the receiver has not said where the files go, so nothing is
        // written into the item.
        const std::optional<std::string> location = pasteboard.stringForType(ui::kPasteboardTypePasteLocation);
        if (!location) {
            GS_STD::printf("promised files: no paste location");
            return;
        }
        std::string destination = GS_MacUtils::pathFromURL(gs::plat::FileURL(*location));
        if (destination.empty()) return;
        // The folder's path as the receiver names it, without the URL's closing "/".
        if (destination.size() > 1 && destination.back() == '/') destination.pop_back();
        const std::vector<std::string> names = namesOfPromisedFilesDroppedAtDestination(destination);
        if (names.empty()) return;
        // Only the first promised name is turned into a URL, joined onto the destination folder's
        // URL.
        const std::string url = ui::fileURLForPath(destination, true) + ui::escapePathComponent(names.front());
        // The content type is the one stored on the pasteboard, which createDragSession set to a
        // directory, and a plain file URL when none is stored.
        const std::string urlType = pasteboard.stringForType(ui::kPasteboardTypeFilePromiseContent).value_or(ui::kTypeFileURL);
        item.setString(url, urlType);
    } catch (const std::exception& e) {
        logException(e);
    }
}

// Once the pasteboard no longer needs this view, the text served for string requests is dropped.
void GS_Quorivane_Coco2View::pasteboardFinishedWithDataProvider(ui::Pasteboard&) { mClipboardText.clear(); }

// Ends this view's dragging session and clears the drag pasteboard, but only when at least one of
// its items is supplied by this view, so another application's drag contents are left alone.
void GS_Quorivane_Coco2View::forgetPromises()
{
    ui::forgetDraggingSessionOf(*this);
    ui::Pasteboard& board = ui::Pasteboard::drag();
    const auto items = board.pasteboardItems();
    if (std::any_of(items.begin(), items.end(), [this](const auto& item) { return item->dataProvider() == this; }))
        board.clearContents();
}

// --- the view as drag destination -----------------------------------------------------------------------

std::uint32_t GS_Quorivane_Coco2View::draggingEntered(ui::DraggingInfo& info)
{
    SessionCoreCocoa& core = mSessionCore;
    try {
        // A drag already known here, the editor's own (state 1) or an adopted one (state 2), keeps
        // the last counts and operation.
        if (core.mState != 0) {
            info.setNumberOfValidItemsForDrop(core.mInfo.mAffectedItems);
            return GS_DragOperations::toPlatform(core.mInfo.mOperation);
        }
        if (Cocoa_ViewMan == nullptr) return ui::kDragOperationNone;
        core.mLocalPathsInClipboard.clear();
        core.mPathsDroppedOnTarget = false;
        const std::uint32_t sourceMask = info.draggingSourceOperationMask();
        bool fileURLs = false;
        bool promises = false;
        std::vector<gs::plat::FileURL> urls;
        // Any item with the promise type marks a promise drag; each item that stores a file URL
        // string adds it to the list.
        info.enumerateDraggingItems([&](ui::PasteboardItem& item) {
            promises = promises || item.hasType(ui::kPasteboardTypeFilePromise);
            if (std::optional<std::string> url = item.storedString(ui::kTypeFileURL)) {
                fileURLs = true;
                urls.emplace_back(std::move(*url));
            }
        });
        if (fileURLs || promises) {
            core.mClipboard.clear();
            if (fileURLs) {
                std::vector<std::filesystem::path> paths;
                // URLs that give no path are skipped rather than turned into empty clipboard
                // entries.
                for (std::string& path : GS_MacUtils::pathsFromURLs(urls))
                    if (!path.empty()) paths.emplace_back(std::move(path));
                Cocoa_ViewMan->makeClipboardItemsForPaths(paths, core.mClipboard.mItems);
            }
            core.mState = 2;
            core.mClipboard.mAllowedOperations = GS_DragOperations::fromPlatform(sourceMask);
            // From here on, currentDragSession returns this core, so the updates, the drop and the
            // end reach the view manager.
            Cocoa_ViewMan->setDragSession(&core);
        }
        // A drag not adopted has nothing to drop (the clipboard may still hold the promises
        // of the editor's last drag out).
        info.setNumberOfValidItemsForDrop(core.mState == 2 ? core.countClipboardThings() : 0);
    } catch (const std::exception& e) {
        logException(e);
    }
    // An entering drag is offered no operation; the first draggingUpdated decides what the view
    // manager accepts.
    return ui::kDragOperationNone;
}

std::uint32_t GS_Quorivane_Coco2View::draggingUpdated(ui::DraggingInfo& info)
{
    try {
        takeDragPosition(info);
        GS_DragDrop::Session* session = currentDragSession();
        // Without a session the flags are 0, which toPlatform turns into the private bit.
        const std::int32_t operation = session != nullptr ? Cocoa_ViewMan->handleDragUpdate(session) : 0;
        const std::uint32_t operations = GS_DragOperations::toPlatform(operation);
        updateCursorImageFor(operations);
        // The count is only written when it differs from the core's affected items.
        if (info.numberOfValidItemsForDrop() != mSessionCore.mInfo.mAffectedItems)
            info.setNumberOfValidItemsForDrop(mSessionCore.mInfo.mAffectedItems);
        broadcastDropText();
        return operations;
    } catch (const std::exception& e) {
        logException(e);
    }
    return ui::kDragOperationNone;
}

void GS_Quorivane_Coco2View::draggingExited(ui::DraggingInfo& info)
{
    try {
        takeDragPosition(info);
        if (GS_DragDrop::Session* session = currentDragSession()) Cocoa_ViewMan->handleDragEnded(session);
        broadcastDropText();
        const GS_Clipboard::Items& items = mSessionCore.mClipboard.mItems;
        // Valid items on exit: one per clipboard item, except that a single plain item counts its
        // paths (3 paths give 3), and a single promised or pathless item counts as 1.
        std::int32_t valid = static_cast<std::int32_t>(items.size());
        if (items.size() == 1) {
            const auto* paths = items.front() != nullptr && !items.front()->promised ? items.front()->paths() : nullptr;
            valid = paths != nullptr ? static_cast<std::int32_t>(paths->size()) : 1;
        }
        info.setNumberOfValidItemsForDrop(valid);
    } catch (const std::exception& e) {
        logException(e);
    }
}

bool GS_Quorivane_Coco2View::prepareForDragOperation(ui::DraggingInfo&)
{
    GS_DragDrop::Session* session = currentDragSession();
    // The drop is accepted only when the last update chose a nonzero operation.
    return session != nullptr && session->getCore().mInfo.mOperation != 0;
}

bool GS_Quorivane_Coco2View::performDragOperation(ui::DraggingInfo&)
{
    bool dropped = false;
    try {
        if (GS_DragDrop::Session* session = currentDragSession()) dropped = Cocoa_ViewMan->handleDrop(session);
    } catch (const std::exception& e) {
        logException(e);
    }
    // Set whatever the drop returned, so the editor's own drag onto this view never reports a move
    // back to its initiator.
    mSessionCore.mPathsDroppedOnTarget = true;
    return dropped;
}

void GS_Quorivane_Coco2View::draggingEnded(ui::DraggingInfo& info)
{
    // The mouse press that carried the drag is over, so the held button is cleared here as well.
    currentMouseButton = 0;
    try {
        if (GS_DragDrop::Session* session = currentDragSession()) Cocoa_ViewMan->handleDragEnded(session);
        broadcastDropText();
    } catch (const std::exception& e) {
        logException(e);
    }
    // The editor's own drag keeps its items and the drag pasteboard: a receiving application
    // may still ask for the files it promised.
    if (mSessionCore.mState == 1) {
        endOutgoingDrag();
        return;
    }
    // An incoming drag is fully forgotten: the core is reset and the dragging pasteboard emptied.
    mSessionCore.reset();
    info.draggingPasteboard().clearContents();
}

void GS_Quorivane_Coco2View::updateCursorImageFor(std::uint32_t operations)
{
    // Asked once per process: whether the desktop offers the not-allowed cursor at all.
    static const bool offered = ui::Cursor::operationNotAllowed() != nullptr;
    if (!offered) return;
    ui::Cursor* notAllowed = ui::Cursor::operationNotAllowed();
    if (notAllowed == nullptr) return;
    // Shown means the current cursor is the not-allowed cursor itself, compared by identity. It is
    // pushed only when not yet shown and popped only when shown, so pushes and pops stay paired.
    const bool shown = &ui::Cursor::current() == notAllowed;
    if (!shown && operations == ui::kDragOperationNone)
        notAllowed->push();
    else if (shown && operations != ui::kDragOperationNone)
        notAllowed->pop();
}
