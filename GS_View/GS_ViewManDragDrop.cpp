// The view manager's end of drag and drop: which receiver a drag over the editor goes to, the
// moves, drop and end of an incoming drag, the whole-view receiver for sound sets, and the
// clipboard items for files the editor offers to other applications.
//
// Dropped and offered paths come from outside: every path is examined by the preset
// database's file scanner, which answers "unknown" (with a log line) for a path that does not
// exist or cannot be read; such paths are left out, never opened here.

#include "GS_View/GS_DragDrop.h"
#include "GS_View/GS_EditorPresetList.h"
#include "GS_View/GS_SoundSetDrops.h"
#include "GS_View/GS_ViewControl.h"
#include "GS_View/GS_ViewMan.h"
#include "GS_View/GS_View_Interface.h"
#include "archives/GS_FileArchive.h"
#include "presets/GS_PresetDatabase.h"
#include "presets/GS_PresetFileKinds.h"

#include "GlimmersetFrame/GS_STD.h"
#include "GlimmersetFrame/GS_TimerClient.h"

#include <sys/stat.h>

#include <algorithm>
#include <optional>
#include <string>
#include <system_error>
#include <unordered_set>

namespace {

// Set once by the program before its first editor opens; read on the editor's thread.
const GS_SoundSetDrops* soundSetDrops = nullptr;

GS_DragDrop::Receiver* asReceiver(GS_ViewControl* control) { return dynamic_cast<GS_DragDrop::Receiver*>(control); }

// A symbolic link is examined, checked and read as the file it names, since the scans and checks
// after this follow no links; the item records the link ("DroppedLinks"), so that a drop on a
// file folder copies the file under the link's name and takes nothing from where the link leads.
// None, with a line, for a link that leads nowhere.
std::optional<std::filesystem::path> followedLink(const std::filesystem::path& path)
{
    std::error_code error;
    if (!std::filesystem::is_symlink(std::filesystem::symlink_status(path, error))) return path;
    std::filesystem::path target = std::filesystem::canonical(path, error);
    if (error) {
        GS_STD::printf("clipboard items: leaving out %s, a link that leads nowhere", path.string().c_str());
        return std::nullopt;
    }
    return target;
}

// What one file is known by, whichever path names it (a linked folder on the way, "a//b",
// "a/./b"): its device and inode. A path that cannot be examined (which the scan then leaves
// out) by its spelling, "a/b/" as "a/b".
std::string sameFileKey(const std::filesystem::path& path)
{
    struct stat info {};
    if (::stat(path.c_str(), &info) == 0) return std::to_string(info.st_dev) + ":" + std::to_string(info.st_ino);
    std::string key = path.lexically_normal().string();
    while (key.size() > 1 && key.back() == '/') key.pop_back();
    return key;
}

// Whether a drag of these items is meant for the sound-set installation: an item of sound-set
// files (or of NKS preview archives, which only `drops` tells), or a first item of folders that
// are all unpacked sound sets (an empty one counts).
bool bringsSoundSets(const GS_Clipboard::Items& items, const GS_SoundSetDrops* drops)
{
    if (drops != nullptr && drops->bringsArchives(items)) return true;
    for (const auto& item : items) {
        if (item == nullptr || item->kind != GS_Clipboard::kFilePaths || item->type != GS_Clipboard::Folder) continue;
        const auto* paths = item->paths();
        return paths == nullptr || std::all_of(paths->begin(), paths->end(), [](const std::filesystem::path& p) {
                   return GS_FileArchive::hasConfigFile(p);
               });
    }
    return false;
}

}  // namespace

void installSoundSetDrops(const GS_SoundSetDrops* drops) { soundSetDrops = drops; }

// The pasteboard and the sessions belong to the platform layer: none here.
bool GS_ViewMan::copyTextToClipboard(const char*) { return false; }
std::string GS_ViewMan::pasteTextFromClipboard() { return {}; }
GS_DragDrop::Session* GS_ViewMan::startDragSession(GS_Clipboard::Initiator*, const vec2&) { return nullptr; }
GS_DragDrop::Session* GS_ViewMan::setDragSession(GS_DragDrop::SessionCore*) { return nullptr; }

GS_DragDrop::Session* GS_ViewMan::adoptDragSession(std::unique_ptr<GS_DragDrop::Session> session)
{
    dragSession = std::move(session);
    return dragSession.get();
}

void GS_ViewMan::setWholeViewReceiver(std::unique_ptr<GS_DragDrop::Receiver> receiver)
{
    // The earlier receiver goes only after the new one is in place: its destructor may ask
    // the view manager about the receiver it holds.
    std::unique_ptr<GS_DragDrop::Receiver> earlier = std::move(wholeViewReceiver);
    wholeViewReceiver = std::move(receiver);
    earlier.reset();
}

GS_ViewControl* GS_ViewMan::controlUnderDrag(GS_DragDrop::Session* session)
{
    if (session == nullptr || rootControl == nullptr) return nullptr;
    vec2 point = session->getCore().mMousePoint;
    return rootControl->getControlInPoint(&point, false, nullptr);
}

std::int32_t GS_ViewMan::handleDragUpdate(GS_DragDrop::Session* session)
{
    GS_DragDrop::Session* current = dragSession != nullptr ? dragSession.get() : session;
    if (session == nullptr || current == nullptr) return 0;
    GS_DragDrop::SessionCore& core = current->getCore();
    if (wholeViewReceiver != nullptr) {
        core.setInfo(wholeViewReceiver->getDropInfo(session));
        return core.mInfo.mOperation;
    }
    GS_DragDrop::Receiver* oldReceiver = asReceiver(activeControl);
    GS_ViewControl* control = controlUnderDrag(session);
    GS_DragDrop::Receiver* newReceiver = asReceiver(control);
    if (oldReceiver == newReceiver) {
        if (newReceiver != nullptr) core.setInfo(newReceiver->getDropInfo(session));
        else core.setNotAllowed();
        return core.mInfo.mOperation;
    }
    if (oldReceiver != nullptr) {
        core.setNotAllowed();
        oldReceiver->dragEnded(session);
    }
    setActiveControlPointer(control);
    if (newReceiver != nullptr) {
        newReceiver->dragEntered(session);
        core.setInfo(newReceiver->getDropInfo(session));
    } else {
        core.setNotAllowed();
    }
    return core.mInfo.mOperation;
}

bool GS_ViewMan::handleDrop(GS_DragDrop::Session* session)
{
    if (session == nullptr) return false;
    if (wholeViewReceiver != nullptr) return wholeViewReceiver->performDrop(session);
    GS_DragDrop::Receiver* receiver = asReceiver(controlUnderDrag(session));
    return receiver != nullptr && receiver->performDrop(session);
}

void GS_ViewMan::handleDragEnded(GS_DragDrop::Session* session)
{
    if (wholeViewReceiver != nullptr) wholeViewReceiver->dragEnded(session);
    if (GS_DragDrop::Receiver* receiver = asReceiver(activeControl)) receiver->dragEnded(session);
    if (session != nullptr) {
        GS_DragDrop::SessionCore& core = session->getCore();
        core.clearInfo();
        core.mInfo.mAffectedItems = core.countClipboardThings();
    }
    mouseTracking = false;
}

void GS_ViewMan::installArchiveReceiver(std::unique_ptr<GS_DragDrop::Receiver> receiver)
{
    auto* ticked = dynamic_cast<GS_TimerClient*>(receiver.get());
    setWholeViewReceiver(std::move(receiver));
    if (ticked != nullptr) addTimerClient(ticked);
}

void GS_ViewMan::updateDropReceiver(GS_DragDrop::Session* session)
{
    // A receiver whose job has not finished stays: every drag goes to it, and it refuses them
    // until its worker is joined and the job finished.
    if (soundSetDrops != nullptr && soundSetDrops->hasRunningJob(wholeViewReceiver.get())) return;
    if (session != nullptr && bringsSoundSets(session->getCore().mClipboard.mItems, soundSetDrops)) {
        if (soundSetDrops == nullptr) {
            GS_STD::printf("GS_ViewMan::updateDropReceiver: no receiver of sound sets in this program");
            setWholeViewReceiver(nullptr);
            return;
        }
        installArchiveReceiver(soundSetDrops->makeReceiver(this));
        wholeViewReceiver->dragEntered(session);
    } else {
        setWholeViewReceiver(nullptr);
    }
}

bool GS_ViewMan::getBackgroundOperationState()
{
    if (soundSetDrops != nullptr && soundSetDrops->hasRunningJob(wholeViewReceiver.get())) return true;
    const GS_EditorPresetList* list = editorInterface != nullptr ? editorInterface->findPresetList("Presets") : nullptr;
    return list == nullptr || list->getDatabaseState() != GS_Presets::Ready;
}

void GS_ViewMan::makeClipboardItemsForPaths(const std::vector<std::filesystem::path>& paths,
                                            std::vector<std::unique_ptr<GS_Clipboard::Item>>& items)
{
    appendFileItems(paths, items, true);
}

void GS_ViewMan::appendFileItems(const std::vector<std::filesystem::path>& paths, GS_Clipboard::Items& items,
                                 bool offered)
{
    struct Group {
        GS_Parser::TypeScanResult kind;
        std::vector<std::filesystem::path> paths;
        GS_Clipboard::DroppedLinks links;
    };
    std::vector<Group> groups;
    std::unordered_set<std::string> seen;
    std::size_t repeated = 0;
    for (const std::filesystem::path& given : paths) {
        const std::optional<std::filesystem::path> followed = followedLink(given);
        if (!followed) continue;
        const std::filesystem::path& path = *followed;
        // A file named twice (by a link and by itself, through a linked folder) is one file:
        // planned once, copied once, from the path that named it first.
        if (!seen.insert(sameFileKey(path)).second) {
            ++repeated;
            continue;
        }
        GS_Parser::TypeScanResult kind = determinteTypeFromFile(path.string(), processDescription.sub);
        if (kind.type == GS_Clipboard::Unknown) {
            GS_STD::printf("clipboard items: leaving out %s, no file of a known kind", path.string().c_str());
            continue;
        }
        auto group = std::find_if(groups.begin(), groups.end(), [&](const Group& g) {
            return g.kind.type == kind.type && g.kind.product == kind.product && g.kind.module == kind.module;
        });
        if (group == groups.end()) group = groups.insert(groups.end(), Group{std::move(kind), {}, {}});
        group->paths.push_back(path);
        if (path != given) group->links.emplace(path, given);
    }
    if (repeated != 0) GS_STD::printf("clipboard items: %d repeated paths taken once", repeated);
    for (Group& group : groups) {
        auto item = std::make_unique<GS_Clipboard::Item>();
        item->kind = GS_Clipboard::kFilePaths;
        item->type = group.kind.type;
        item->promised = false;
        item->content = std::move(group.paths);
        if (offered) item->setUserData("DropSource", GS_Clipboard::DropSource{});
        item->setUserData("Product", group.kind.product);
        item->setUserData("ShortModuleType", group.kind.module);
        if (!group.links.empty()) item->setUserData("DroppedLinks", std::move(group.links));
        items.push_back(std::move(item));
    }
}
