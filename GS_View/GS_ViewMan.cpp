/*
 * Creates, runs and tears down one editor's view manager. It owns the root of the control tree,
 * the colour and graphic lists, the z-ordered top-level array, the timer and layout client lists,
 * the MIDI learn state, the file paths and the GUI scale. Process-wide state is shared by all view
 * managers: a live count, the shared controls registrar and a linked list of instance records, one
 * per product sub name. The last beforeDelete to bring the live count to zero releases that state.
 * Controls that go away call forgetControl, which clears every pointer the manager holds to them
 * and drops any chain that contains them.
 */
#include "GS_View/GS_ViewMan.h"

#include "GS_View/GS_Colour.h"
#include "GS_View/GS_Context.h"
#include "GS_View/GS_ControlsRegistrar.h"
#include "GlimmersetFrame/GS_ValueMenus.h"
#include "GS_View/GS_ValueToString.h"
#include "GS_View/GS_ViewControl.h"
#include "GS_View/GS_View_Interface.h"
#include "GlimmersetFrame/GS_NameTables.h"
#include "GlimmersetFrame/GS_Parameter.h"
#include "GS_View/GS_Graphic.h"
#include "GlimmersetFrame/GS_Messages.h"
#include "GS_View/GS_PreferencesView.h"
#include "GS_View/GS_ScriptReader.h"
#include "GlimmersetFrame/GS_STD.h"
#include "GlimmersetFrame/GS_SpecialFolders.h"

#include <atomic>
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <system_error>

namespace {

// Counts view managers that have been constructed and have not yet run beforeDelete. beforeDelete
// decrements it, and the call that brings it to zero releases the registrar and the instance
// records.
std::int32_t liveViewManagers = 0;
// These flags are raised only while a constructor or destructor runs, so an overlapping one prints
// an alert; they do not lock anything.
bool constructing = false;
bool destructing = false;

// The process's instance records, in creation order.
GS_ViewInstanceRecord* firstInstanceRecord = nullptr;

// A named colour packed as RGBA, with red in the top byte and alpha in the low byte; 0xff000080,
// for example, is half-transparent red.
struct DefaultColour {
    const char* name;
    std::uint32_t rgba;
};

// Made for every editor; the first twenty are never written back into a saved script.
constexpr DefaultColour kUnsavedColours[] = {
    {"black", 0x000000ffu},       {"white", 0xffffffffu},       {"grey", 0x7f7f7fffu},
    {"red", 0xff0000ffu},         {"green", 0x00ff00ffu},       {"blue", 0x0000ffffu},
    {"yellow", 0xffff00ffu},      {"orange", 0xff8800ffu},      {"trans white", 0xffffff80u},
    {"trans black", 0x00000080u}, {"trans red", 0xff000080u},   {"trans green", 0x00ff0080u},
    {"trans blue", 0x0000ff80u},  {"trans grey", 0x7f7f7f80u},  {"invisible", 0x00000000u},
    {"grey20", 0x202020ffu},      {"grey40", 0x404040ffu},      {"grey60", 0x606060ffu},
    {"greyA0", 0xa0a0a0ffu},      {"greyC0", 0xc0c0c0ffu},
};
// These colours are added to the same list after the ownership call on the list head in
// registerControlTypes.
constexpr DefaultColour kSavedColours[] = {
    {"WireC1", 0xff8800ffu}, {"WireC2", 0x8080ffffu},   {"WireC3", 0xff0000ffu},
    {"WireC4", 0xffff00ffu}, {"WireC5", 0x60ff60ffu},   {"WireC6", 0xafafafffu},
    {"CC unset", 0x00ff003fu}, {"CC set", 0x00ff005fu}, {"CC select", 0x00ff00ffu},
};

}  // namespace

// The current thread's id is stored as the editor's thread, and redrawAll later checks against it.
GS_ViewMan::GS_ViewMan(GS_View_Interface* editor, HostCallback callback, void* data)
{
    // The overlap checks only print; construction goes on regardless.
    if (constructing) GS_STD::printf("ALERT: MultiThreaded UI constrcution");
    constructing = true;
    if (destructing) GS_STD::printf("ALERT: MultiThreaded UI deconstrcution/constrcution");
    ++liveViewManagers;
    editorInterface = editor;
    hostCallback = callback;
    hostData = data;
    editorThread = std::this_thread::get_id();
    typeMask = kViewManBit;
    objectHost = std::make_unique<GS_ObjectHost>(10000);
    objectHost->name = "ObjectHost";
    setHost(objectHost.get());
    // The host is renamed after setHost, so the name it keeps is ViewHost.
    objectHost->name = "ViewHost";
    registrar = GS_View_ControlsRegistrar::getInstance();

    if (editorInterface != nullptr) {
        // The parameter connections are built first; then a partial modulator update is requested.
        editorInterface->buildParameterConnections(this);
        modulatorUpdateRequested = true;
        fullModulatorUpdate = false;
        if (GS_parameter* record = editorInterface->findParameter("PCore", "UI_op")) {
            if (const void* value = editorInterface->getParameterValuePointer(record->ParamID)) {
                const float v = readFloat(value);
                // Only a finite value in the range 0 to 2^32 becomes the option word; anything
                // else gives 0. For example, a stored 3.0 gives word 3 and writes back 4, so each
                // construction raises the parameter by one.
                uiOptionWord = std::isfinite(v) && v >= 0 && v < 4294967296.0f ? static_cast<std::uint32_t>(v) : 0;
                const float raised = static_cast<float>(uiOptionWord + 1);
                editorInterface->view_setParameter(record->ParamID, &raised);
            }
        }
        // Only the parameter's ID is kept. Without that parameter, complexRefreshParameter keeps
        // its default.
        if (GS_parameter* record = editorInterface->findParameter("PCore", "updCplx"))
            complexRefreshParameter = record->ParamID;
    }

    // All learn slots are emptied to -1.
    for (std::int32_t& entry : midiLearnList) entry = -1;
    midiLearnCount = 0;
    constructing = false;
    nativeOverlayActive = false;
}

GS_ViewMan::~GS_ViewMan()
{
    // Like the constructor, these checks only alert; a destruction that overlaps another, or that
    // starts during a tick, still proceeds.
    if (destructing) GS_STD::printf("ALERT: MultiThreaded UI deconstruction");
    if (inTick) GS_STD::printf("ALERT: UI deconstruction druing timer");
    destructing = true;
    if (constructing) GS_STD::printf("ALERT: MultiThreaded UI constrcution/deconstruction");
    // A view manager deleted without beforeDelete still owns its colours and host.
    if (!deleting) beforeDelete();
    destructing = false;
    // The members go in reverse order of declaration: the known scripts, the paths, the
    // dialog delegate and the lists; no control, graphic, colour or box is left by now.
}

const char* GS_ViewMan::getName() const { return "ViewMan"; }

// Runs the teardown once: the deleting flag makes later calls return at once, including the one
// from the destructor. The order matters: the loader stops first, then listeners and undo records
// go, then the menu, the tree, the graphics, the colours and the boxes, and last the object host
// and the shared state.
void GS_ViewMan::beforeDelete()
{
    if (deleting) return;
    // The loader's passes reach the view's objects: it ends before anything is deleted.
    stopImageLoader();
    deleting = true;
    // Preset lists may be deleted after this view manager: they leave it now.
    if (editorInterface != nullptr) editorInterface->detachPresetLists(this);
    // The whole-view receiver leaves the timer clients while they are still there.
    wholeViewReceiver.reset();
    dragSession.reset();
    // The preference store outlives this editor when another editor of the product is open:
    // the view manager and the controls leave its listener lists while it is still reachable.
    unregisterViewsPreferenceListeners();
    if (rootControl != nullptr) rootControl->unregisterPreferenceListeners(true);
    // So does the view manager itself, whichever preferences it followed.
    GS_PreferencesView::forgetListener(this);
    // This editor's use of the instance record is given back here, which may write the preferences
    // file, before the tree is deleted.
    releaseInstanceRecord();
    if (editorInterface != nullptr) editorInterface->onNativeEvent();
    // The records may point at controls: they go before the tree.
    flushUndoHistory();
    if (menuOpen || heldMenuModel != nullptr) endMenu();
    // The tree goes first: its controls disconnect their ports and forget themselves here.
    GS_ViewControl* root = rootControl;
    // The root and both chains are cleared before the delete, so the forgetControl calls of the
    // dying controls neither clear the root again nor walk a chain of freed controls.
    rootControl = nullptr;
    timerChainHead = valuePollers = nullptr;
    displayChainHead = nullptr;
    delete root;
    // Only the list heads are deleted here. The pointers, copiedGraphic included, are then cleared
    // so nothing keeps pointing into the freed lists.
    delete firstGraphic;
    firstGraphic = lastGraphic = copiedGraphic = nullptr;
    delete firstColour;
    firstColour = nullptr;
    topLevel.reset();
    overlaps.reset();
    for (GS_Rect& d : dirtyRects) d = {};
    dirtyRegionHeld = false;
    // Boxes may hold controls of the tree's panes: waiting ones first, then the one shown.
    messageBoxQueue.clear();
    messageBoxOnScreen.reset();
    // The live count drops here rather than in the destructor, so whichever beforeDelete reaches
    // zero releases the shared state.
    --liveViewManagers;
    if (objectHost) {
        // This view manager leaves its host before the host itself is destroyed.
        objectHost->remove(this);
        objectHost.reset();
    }
    if (liveViewManagers == 0) {
        GS_View_ControlsRegistrar::releaseInstance();
        deleteInstanceRecords();
    }
    registrar = nullptr;
}

// --- instance records -------------------------------------------------------------------------

namespace {

GS_ViewInstanceRecord* findInstanceRecord(const char* moduleName)
{
    // At most sizeof name - 1 characters are compared, so a longer module name matches the stored
    // name, which is cut to that length.
    for (GS_ViewInstanceRecord* record = firstInstanceRecord; record != nullptr; record = record->next)
        if (std::strncmp(record->name, moduleName, sizeof record->name - 1) == 0) return record;
    return nullptr;
}

}  // namespace

// Each record's preferences view is destroyed with the record. beforeDelete calls this once the
// live count reaches zero.
void GS_ViewMan::deleteInstanceRecords()
{
    while (firstInstanceRecord != nullptr) {
        GS_ViewInstanceRecord* record = firstInstanceRecord;
        firstInstanceRecord = record->next;
        GS_PreferencesView::destroy(record->preferencesView);
        delete record;
    }
}

std::int32_t GS_ViewMan::getInstanceRecordCount()
{
    std::int32_t count = 0;
    for (GS_ViewInstanceRecord* record = firstInstanceRecord; record != nullptr; record = record->next) ++count;
    return count;
}

// Finds or makes the record for this product's sub name. A new record gets its preferences view
// and is appended at the tail, which keeps the list in creation order.
GS_ViewInstanceRecord* GS_ViewMan::getInstanceRecord()
{
    if (GS_ViewInstanceRecord* found = findInstanceRecord(processDescription.sub)) return found;
    auto* record = new GS_ViewInstanceRecord;
    GS_STD::sprintf(record->name, sizeof record->name, "%s", processDescription.sub);
    record->preferencesView = GS_PreferencesView::findOrMake(record->name, nullptr);
    GS_ViewInstanceRecord** end = &firstInstanceRecord;
    while (*end != nullptr) end = &(*end)->next;
    *end = record;
    return record;
}

// Both getters create the record on first use.
std::int32_t GS_ViewMan::getInstanceRecordUseCount() { return getInstanceRecord()->useCount; }
GS_PreferencesView* GS_ViewMan::getPreferencesView() { return getInstanceRecord()->preferencesView; }

void GS_ViewMan::acquireInstanceRecord()
{
    // A view manager holds at most one use: the flag makes repeated acquires count once.
    if (holdsInstanceRecord) return;
    ++getInstanceRecord()->useCount;
    holdsInstanceRecord = true;
}

void GS_ViewMan::releaseInstanceRecord()
{
    // Only a use this editor holds is given back: a second release (detach, then close)
    // would otherwise take another editor's use and its later changes would never be written.
    if (!holdsInstanceRecord) return;
    holdsInstanceRecord = false;
    // The record is found again by name. If none is found, only a note is printed, and the use
    // still counts as released.
    GS_ViewInstanceRecord* record = findInstanceRecord(processDescription.sub);
    if (record == nullptr) {
        GS_STD::printf("NO RECORD");
        return;
    }
    // The product's last use ended: its editors' preferences go to the file now.
    if (--record->useCount == 0 && record->preferencesView != nullptr) record->preferencesView->writeFile(&processDescription);
}

void GS_ViewMan::storePreferencesOnDetach()
{
    // The editor-closes message goes out through the root before the use is released, and the
    // release may write the preferences file.
    if (rootControl != nullptr)
        rootControl->sendToHost(GS_GuiObject::kControlBit, GS_Message::kEditorCloses, 0, nullptr);
    releaseInstanceRecord();
    if (editorInterface != nullptr) editorInterface->onNativeEvent();
}

// --- control types and formatters -------------------------------------------------------------

GS_ControlTypeRecord* GS_ViewMan::getControlTypeList() { return registrar != nullptr ? registrar->typeList : nullptr; }

// The record's instanceSize serves as the tag of the matching factory. A null factory, or one that
// matches nothing, gives 0.
std::int32_t GS_ViewMan::getControlTypeTag(GS_ViewControl* (*factory)(GS_ViewMan*, GS_Rect*))
{
    for (GS_ControlTypeRecord* record = getControlTypeList(); record != nullptr; record = record->next)
        if (record->factory == factory && factory != nullptr) return record->instanceSize;
    return 0;
}

void GS_ViewMan::registerControlTypes()
{
    for (const DefaultColour& c : kUnsavedColours) addColour(new GS_Colour(this, c.name, c.rgba));
    // This call is made while the list holds only the unsaved colours, before the saved ones are
    // added.
    if (firstColour != nullptr) firstColour->setScriptOwnership(true, true, true);
    for (const DefaultColour& c : kSavedColours) addColour(new GS_Colour(this, c.name, c.rgba));

    if (registrar != nullptr) registrar->registerStandardTypes();

    // Each formatter name is kept once per process; the copies that later editors register are
    // deleted by registerValueToStringObject.
    registerValueToStringObject(new GS_ValueToStringObject("generic"));
    registerValueToStringObject(new GS_RatioValueToStringObject("ratio"));
    registerValueToStringObject(new GS_HertzValueToStringObject("hertz"));
    registerValueToStringObject(new GS_MsecValueToStringObject("msec"));
    registerValueToStringObject(new GS_PercentValueToStringObject("percent"));
    registerValueToStringObject(new GS_MixValueToStringObject("mix"));
    registerValueToStringObject(new GS_BalanceValueToStringObject("balance"));
    registerValueToStringObject(new GS_DBValueToStringObject("dbval"));
    registerValueToStringObject(new GS_IpsValueToStringObject("ips"));
    registerValueToStringObject(new GS_BtnValueToStringObject("onoff", "Off", "On"));
    registerValueToStringObject(new GS_EmptyValueToStringObject("empty"));
    registerValueToStringObject(new GS_BtnValueToStringObject("onetwo", "1", "2"));
    registerValueToStringObject(new GS_BtnValueToStringObject("bipolarUnipolar", "Bipolar", "Unipolar"));
}

void GS_ViewMan::registerValueToStringObject(GS_ValueToStringObject* formatter)
{
    // The formatter is deleted on every refusal, so a caller must not use the pointer after this
    // call.
    if (formatter == nullptr || registrar == nullptr) {
        delete formatter;
        return;
    }
    if (registrar->firstFormatter == nullptr) {
        registrar->firstFormatter = formatter;
    } else if (registrar->firstFormatter->findByName(FixedString32(formatter->getName())) != nullptr) {
        // Every editor after the first registers its formatters again. Nobody else holds a
        // refused one: it goes now rather than leak.
        delete formatter;
        return;
    } else {
        registrar->firstFormatter->addSibling(formatter);
    }
    // Accepted formatters are hosted by the shared registrar's object host, not by this editor's
    // host.
    formatter->setHost(registrar->objectHost.get());
}

GS_ValueToStringObject* GS_ViewMan::findValueToStringObject(const char* name)
{
    // A null name or an empty formatter list gives null, with a warning.
    GS_ValueToStringObject* found = nullptr;
    if (registrar != nullptr && registrar->firstFormatter != nullptr && name != nullptr)
        found = registrar->firstFormatter->findByName(FixedString32(name));
    if (found == nullptr) GS_STD::printf("WARNING: NO SUCH VALUE TO STRING OBJECT KNOWN: %s", name ? name : "");
    return found;
}

GS_ViewControl* GS_ViewMan::createControl(const char* typeName, const GS_Rect* bounds)
{
    GS_ControlTypeRecord* record = registrar != nullptr ? registrar->findType(typeName) : nullptr;
    if (record == nullptr) {
        GS_STD::printf("WARNING:  NO SUCH CONTROL TYPE INFO KNOWN: %s", typeName ? typeName : "");
        return nullptr;
    }
    if (record->factory == nullptr) {
        GS_STD::printf("WARNING: no factory installed for control type %s", record->name);
        return nullptr;
    }
    // With null bounds, the control gets a rect at 0,0 with its type's default size. Whatever the
    // factory returns is passed on.
    GS_Rect rect = bounds != nullptr ? *bounds : GS_Rect{0, 0, record->defaultWidth, record->defaultHeight};
    return record->factory(this, &rect);
}

// --- MIDI learn --------------------------------------------------------------------------------

bool GS_ViewMan::hasMidiLearnParameter()
{
    return editorInterface != nullptr && editorInterface->findParameter("PCore", "MidiC") != nullptr;
}

// Writes two int32 values to the MidiC parameter: the parameter index and the command code. The
// callers below change the local list only when this send succeeds.
bool GS_ViewMan::sendMidiLearnCommand(std::int32_t parameterIndex, std::int32_t command)
{
    GS_parameter* record = editorInterface != nullptr ? editorInterface->findParameter("PCore", "MidiC") : nullptr;
    if (record == nullptr) return false;
    const std::int32_t value[2] = {parameterIndex, command};
    editorInterface->view_setParameter(record->ParamID, value);
    return true;
}

// Clears the list locally only and sends no command. A count of 0 leaves the other slots unread.
void GS_ViewMan::clearMidiLearnList()
{
    if (!hasMidiLearnParameter()) return;
    midiLearnList[0] = -1;
    midiLearnCount = 0;
}

void GS_ViewMan::cancelMidiLearn()
{
    if (!sendMidiLearnCommand(-1, 1)) return;
    midiLearnList[0] = -1;
    midiLearnCount = 0;
}

void GS_ViewMan::startMidiLearn(std::int32_t parameterIndex)
{
    if (!sendMidiLearnCommand(parameterIndex, 1)) return;
    midiLearnList[0] = parameterIndex;
    midiLearnCount = 1;
}

void GS_ViewMan::addMidiLearn(std::int32_t parameterIndex)
{
    if (!sendMidiLearnCommand(parameterIndex, 3)) return;
    // At most eight entries are kept. At count 8 the command is still sent, but the index is not
    // recorded.
    if (midiLearnCount <= 7) midiLearnList[midiLearnCount++] = parameterIndex;
}

void GS_ViewMan::midiUnlearn(std::int32_t parameterIndex)
{
    if (!sendMidiLearnCommand(parameterIndex, 0)) return;
    midiLearnList[0] = -1;
    midiLearnCount = 0;
}

void GS_ViewMan::clearAllMidiAssigns()
{
    if (!sendMidiLearnCommand(0, 4)) return;
    midiLearnList[0] = -1;
    midiLearnCount = 0;
}

// Changes the local state only and sends no command; all eight slots are reset first.
void GS_ViewMan::setMidiLearnParameter(std::int32_t parameterIndex)
{
    for (std::int32_t& entry : midiLearnList) entry = -1;
    midiLearnList[0] = parameterIndex;
    midiLearnCount = 1;
}

bool GS_ViewMan::isMidiLearnParameter(std::int32_t parameterIndex)
{
    // Only the first midiLearnCount entries are checked, capped at 8.
    for (std::int32_t i = 0; i < midiLearnCount && i < 8; ++i)
        if (midiLearnList[i] == parameterIndex) return true;
    return false;
}

// --- tick side -----------------------------------------------------------------------------------

void GS_ViewMan::scheduleParameterRefresh() { parameterRefreshScheduled = true; }
bool GS_ViewMan::isParameterRefreshScheduled() { return parameterRefreshScheduled; }

void GS_ViewMan::receiveMessage(GS_Object* sender, GS_Message message, std::int32_t argument, void* data)
{
    if (message == GS_Message::kPresetChanged) {
        scheduleParameterRefresh();
    } else if (message == GS_Message::kEditorKey) {
        if (data == nullptr) return;
        const char* key = static_cast<const char*>(data);
        std::uint32_t modifiers = 0;
        for (;; ++key) {
            if (*key == '^') modifiers |= GS_Modifiers::kShift;
            else if (*key == '@') modifiers |= GS_Modifiers::kCommand;
            else break;
        }
        handleKeyEvent(static_cast<unsigned char>(*key), modifiers);
    } else {
        GS_Object::receiveMessage(sender, message, argument, data);
    }
}

// collectTimerChain fills two lists through the cursors. The main list's tail is then linked to
// the pollers, so one walk from timerChainHead reaches both, with the pollers last.
void GS_ViewMan::updateTimerChain()
{
    // The flag is lowered and both chains are emptied first, so with no root they stay empty.
    timerChainUpdateScheduled = false;
    timerChainHead = valuePollers = nullptr;
    // Controls that joined the chain read their values at once.
    pollValuesAtNextTick();
    if (rootControl == nullptr) return;
    GS_ViewControl** cursor = &timerChainHead;
    GS_ViewControl** pollerCursor = &valuePollers;
    GS_ViewControl::collectTimerChain(rootControl, cursor, pollerCursor);
    *cursor = valuePollers;
}

void GS_ViewMan::scheduleTimerChainUpdate() { timerChainUpdateScheduled = true; }

void GS_ViewMan::updateDisplayChain()
{
    // Unlike updateTimerChain, with no root the old display chain is kept.
    if (rootControl == nullptr) return;
    displayChainHead = nullptr;
    GS_ViewControl** cursor = &displayChainHead;
    GS_ViewControl::collectDisplayChain(rootControl, cursor);
}

void GS_ViewMan::setDisplayInfoState(std::int32_t index, bool state)
{
    // Only indexes 0 and 1 exist. The change is sent only to the head of the display chain, with
    // the info record as data.
    if (index < 0 || index > 1) return;
    displayInfo[index].state = state;
    if (displayChainHead != nullptr) displayChainHead->receiveMessage(this, GS_Message::kDisplayInfoChanged, index, &displayInfo[index]);
}

void GS_ViewMan::scheduleModulatorActivityUpdate(bool full)
{
    modulatorUpdateRequested = true;
    // A full request stays raised until it is consumed; a later partial request does not lower it.
    if (full) fullModulatorUpdate = true;
}

void GS_ViewMan::redrawAll()
{
    // Off the editor's thread only a flag is raised: the next tick adds the whole view to the
    // dirty region.
    if (!onEditorThread()) {
        redrawRequested.store(true, std::memory_order_relaxed);
        return;
    }
    if (rootControl != nullptr) drawRect(rootControl->getBounds());
}

// --- pages, files, geometry ----------------------------------------------------------------------

void GS_ViewMan::selectPage(const char* pageName)
{
    char wanted[32];
    const char* source = pageName != nullptr ? pageName : "";
    // For example, a 40-character name is stored and compared as its first 31 characters.
    const std::size_t n = strnlen(source, sizeof wanted - 1);  // longer names are cut
    std::memcpy(wanted, source, n);
    wanted[n] = '\0';
    // On a change, the old page first gets kSelectPage with argument 0. The current page then gets
    // argument 1 on every call, even when it is unchanged.
    if (std::strcmp(wanted, currentPage) != 0) {
        if (currentPage[0] != '\0' && rootControl != nullptr)
            rootControl->sendToHost(GS_GuiObject::kControlBit, GS_Message::kSelectPage, 0, currentPage);
        std::memcpy(currentPage, wanted, sizeof currentPage);
    }
    if (rootControl != nullptr) rootControl->sendToHost(GS_GuiObject::kControlBit, GS_Message::kSelectPage, 1, currentPage);
}

std::FILE* GS_ViewMan::openFile(std::int32_t kind, bool forWriting)
{
    std::optional<std::filesystem::path> path = getPath(kind);
    if (!path) {
        GS_STD::printf("ERROR(GS_ViewMan::openFile): path(%d) not defined.", kind);
        return nullptr;
    }
    GS_STD::printf("(GS_ViewMan::openFile) path is '%s'.", path->c_str());
    // An unset path kind gives null. Opening for writing uses "wb+", which truncates an existing
    // file.
    return std::fopen(path->c_str(), forWriting ? "wb+" : "rb");
}

void GS_ViewMan::setPath(std::int32_t kind, const std::filesystem::path& path)
{
    if (kind >= 0 && kind < kPathKinds) paths[kind] = path;
}

void GS_ViewMan::clearPath(std::int32_t kind)
{
    if (kind >= 0 && kind < kPathKinds) paths[kind].clear();
}

namespace {

// Whether `path` lies in the user's own data folder, the only place where the editor makes
// folders: a skin installed for the machine is the installation's, which the editor only reads.
bool inUsersDataFolder(const std::filesystem::path& path)
{
    // The check is lexical, component by component, and no symlinks are resolved. It is true when
    // every non-empty component of the data folder matches the path in turn, so the folder itself
    // also counts.
    const auto userData = SFindDirectory(SDirectoryType::UserLibrary, kUserDomain, {}, {}, {}, SDirectoryMode::AllowMissing);
    if (!userData) return false;
    const std::filesystem::path root = std::filesystem::path(userData->string()).lexically_normal();
    const std::filesystem::path normal = path.lexically_normal();
    auto part = normal.begin();
    for (auto rootPart = root.begin(); rootPart != root.end(); ++rootPart, ++part) {
        if (rootPart->empty()) continue;  // a trailing separator
        if (part == normal.end() || *part != *rootPart) return false;
    }
    return true;
}

}  // namespace

void GS_ViewMan::createFolderPath(const std::filesystem::path& base, const char* folderName, std::int32_t kind)
{
    const char* nameText = folderName != nullptr ? folderName : "";
    const std::filesystem::path path = base / nameText;
    std::error_code error;
    // Any existing entry is taken as the path, even a file or a dangling link, because
    // symlink_status does not follow the link.
    if (std::filesystem::symlink_status(path, error).type() != std::filesystem::file_type::not_found && !error) {
        setPath(kind, path);
        return;
    }
    // A skin without this folder needs none of it (the vector skin has no Images folder).
    if (!inUsersDataFolder(path)) {
        clearPath(kind);
        return;
    }
    error.clear();
    // create_directory makes only the last level, so base must already exist. Any failure clears
    // the path, and getPath then reports the kind as unset.
    if (std::filesystem::create_directory(path, error) && !error) {
        GS_STD::printf("created %s folder at %s\n", nameText, path.c_str());
        setPath(kind, path);
    } else {
        GS_STD::printf("ERROR: could not create %s folder at %s\n", nameText, path.c_str());
        clearPath(kind);
    }
}

std::optional<std::filesystem::path> GS_ViewMan::getPath(std::int32_t kind)
{
    // An empty path counts as unset.
    if (kind < 0 || kind >= kPathKinds || paths[kind].empty()) return std::nullopt;
    return paths[kind];
}

void GS_ViewMan::setGUIScale(float scale)
{
    // Zero, negative, NaN and infinite scales are refused.
    if (!(scale > 0) || !std::isfinite(scale)) {
        GS_STD::printf("GS_ViewMan::setGUIScale: refused scale %f", scale);
        return;
    }
    guiScale = scale;
    inverseGuiScale = 1.0f / scale;
    float width = 0;
    float height = 0;
    if (rootControl != nullptr) {
        const GS_Rect* rect = rootControl->getBounds();
        // For example, a root of 801.5 by 600 at scale 1.5 asks for 1202 by 900. With no root the
        // view is asked for 0 by 0.
        width = std::floor(rect->width * scale);
        height = std::floor(rect->height * scale);
    }
    // The editor draws through the context: without its new scale an open editor's larger
    // window would show the old frame in its corner.
    if (GS_Context* context = getContext()) context->setScale(scale);
    if (editorInterface != nullptr) editorInterface->resizeView(width, height);
    // The host is told of the resize, and then the whole view is redrawn.
    sendToHost(0, GS_Message::kViewResized, 0, nullptr);
    redrawAll();
}

float GS_ViewMan::getGUIScale() { return guiScale; }
float GS_ViewMan::getInverseGUIScale() { return inverseGuiScale; }

void GS_ViewMan::setViewOrigin(float x, float y)
{
    // Stores the offset from the root's position. Without a root, the old origin stays.
    if (rootControl != nullptr) {
        const GS_Rect* rect = rootControl->getBounds();
        viewOrigin = {x - rect->x, y - rect->y};
    }
}

void GS_ViewMan::notifyGraphicsRoot(float value)
{
    if (firstGraphic != nullptr) firstGraphic->setFrameValue(value);
}

void GS_ViewMan::setGraphicsGamma(std::int32_t index)
{
    // The unsigned compare sends negative indexes here too; any index outside 0 to 4 becomes 2.
    if (static_cast<std::uint32_t>(index) > 4) {
        GS_STD::printf("inGamma %d", index);
        index = 2;
    }
    const char* option = graphicsGammaOptions[index].c_str();
    const char* stored = getPreference("AllViews", "Graphics Gamma", 0);
    // An unchanged option does nothing. Otherwise the graphics unload their images, and the reload
    // picks up the new gamma.
    if (stored != nullptr && std::strcmp(stored, option) == 0) return;
    setPreference("AllViews", "Graphics Gamma", option, 0, 1, true);
    if (firstGraphic != nullptr) {
        GS_STD::printf("RELOAD INITIATED");
        firstGraphic->unloadImages(true);
    }
}

std::int32_t GS_ViewMan::getGraphicsGamma()
{
    const char* value = getPreference("AllViews", "Graphics Gamma", 0);
    if (value == nullptr) {
        GS_STD::printf("ALERT! int\tGS_ViewMan::getGraphicsGamma() value undefined");
        return 2;
    }
    for (std::int32_t i = 0; i < graphicsGammaOptionCount; ++i)
        if (std::strcmp(value, graphicsGammaOptions[i].c_str()) == 0) return i;
    // Otherwise the whole text must be a decimal number from 0 to 4.
    std::int32_t number = 0;
    std::size_t digits = 0;
    // Parsing stops once the number exceeds 4. For example, "03" gives 3, while "12" reaches 12
    // and falls back to 2.
    for (; value[digits] >= '0' && value[digits] <= '9' && number <= 4; ++digits) number = number * 10 + (value[digits] - '0');
    if (digits > 0 && value[digits] == '\0' && number <= 4) return number;
    GS_STD::printf("ALERT! int\tGS_ViewMan::getGraphicsGamma() undefined value");
    return 2;
}

// Always null here, so setGUIScale's context step does nothing for this definition.
GS_Context* GS_ViewMan::getContext() { return nullptr; }

std::int32_t GS_ViewMan::nextUniqueId()
{
    // A script may set the counter (V_PROPERTY "ObjectInstance"): at the top it stays there
    // rather than overflow.
    return uniqueIdCounter < INT32_MAX ? uniqueIdCounter++ : uniqueIdCounter;
}

// --- registries ------------------------------------------------------------------------------------

void GS_ViewMan::addControl(GS_ViewControl* control, GS_ViewControl* parent)
{
    if (control == nullptr) return;
    if (objectHost) control->setHost(objectHost.get());
    // A parentless control becomes the root, or else the root's sibling; a control with a parent
    // is only hosted here. Adding a timer- or display-chain control rebuilds that chain at once.
    if (parent == nullptr) {
        if (rootControl == nullptr) rootControl = control;
        else if (rootControl != control) rootControl->addSibling(control);
    }
    if (control->isDesignatedControl()) designatedControl = control;
    if ((control->getObjectFlags() & GS_ViewControl::kTimerChainBit) != 0) updateTimerChain();
    if ((control->getObjectFlags() & GS_ViewControl::kDisplayChainBit) != 0) updateDisplayChain();
}

void GS_ViewMan::addColour(GS_Colour* colour)
{
    if (colour == nullptr) return;
    if (objectHost) colour->setHost(objectHost.get());
    if (firstColour == nullptr) firstColour = colour;
    else firstColour->addSibling(colour);
}

void GS_ViewMan::setTopLevelControl(GS_ViewControl* control, bool insert, bool flag)
{
    if (control == nullptr) return;
    // Both arrays are made on first use and start all null.
    if (!topLevel) {
        topLevel = std::make_unique<GS_ViewControl*[]>(kTopLevelCapacity);
        overlaps = std::make_unique<GS_ViewControl*[]>(kTopLevelCapacity);
        for (std::int32_t i = 0; i < kTopLevelCapacity; ++i) topLevel[i] = overlaps[i] = nullptr;
    }
    // The control is removed first, so it never stands in the array twice.
    removeTopLevelControl(control);
    if (!insert) {
        control->resolveOverlaps(topLevel.get(), overlaps.get(), false, flag);
        return;
    }
    const std::int32_t z = control->getZLayer();
    for (std::int32_t position = 0; position < kTopLevelCapacity; ++position) {
        GS_ViewControl* here = topLevel[position];
        // The control goes before the first entry with a higher z, so equal z values keep their
        // order of insertion. For example, with z values 1, 2, 2, 5 a new z of 2 lands at index 3,
        // and 5 moves to index 4. When every slot holds a z lower than or equal to the new one,
        // nothing is placed.
        if (here != nullptr && here->getZLayer() <= z) continue;
        if (here != nullptr && position < kTopLevelCapacity - 1) {
            std::int32_t last = position;
            while (last + 1 < kTopLevelCapacity && topLevel[last + 1] != nullptr) ++last;
            if (last == kTopLevelCapacity - 1) --last;  // the entry at 127 drops out
            for (std::int32_t k = last; k >= position; --k) topLevel[k + 1] = topLevel[k];
        }
        topLevel[position] = control;
        control->resolveOverlaps(topLevel.get(), overlaps.get(), true, flag);
        return;
    }
}

// Removes the first occurrence and closes the gap by shifting the later entries down, up to the
// first null; it returns whether one was found.
bool GS_ViewMan::removeTopLevelControl(GS_ViewControl* control)
{
    if (!topLevel || control == nullptr) return false;
    for (std::int32_t position = 0; position < kTopLevelCapacity; ++position) {
        if (topLevel[position] != control) continue;
        std::int32_t k = position;
        for (; k + 1 < kTopLevelCapacity && topLevel[k + 1] != nullptr; ++k) topLevel[k] = topLevel[k + 1];
        topLevel[k] = nullptr;
        return true;
    }
    return false;
}

std::int32_t GS_ViewMan::indexOfTopLevelControl(GS_ViewControl* control)
{
    if (!topLevel) return -1;
    // The search stops at the first null, because the entries are kept packed.
    for (std::int32_t position = 0; position < kTopLevelCapacity && topLevel[position] != nullptr; ++position)
        if (topLevel[position] == control) return position;
    return -1;
}

void GS_ViewMan::suspendTopLevelControls(bool suspend)
{
    const std::int32_t old = topLevelSuspension;
    // A nesting count floored at 0, so an extra resume cannot go negative. A redraw happens only
    // when the count crosses between 0 and suspended.
    std::int32_t now = old + (suspend ? 1 : -1);
    if (now < 0) now = 0;
    topLevelSuspension = now;
    if ((old > 0) != (now > 0)) redrawAll();
}

void GS_ViewMan::addGraphic(GS_Graphic* graphic)
{
    if (graphic == nullptr) return;
    if (objectHost) graphic->setHost(objectHost.get());
    if (firstGraphic == nullptr) firstGraphic = graphic;
    else firstGraphic->addSibling(graphic);
    // lastGraphic is the graphic most recently added.
    lastGraphic = graphic;
}

GS_Graphic* GS_ViewMan::findGraphic(const char* name)
{
    // The current theme is searched first, with theme 0 as the fallback.
    if (GS_Graphic* inTheme = findGraphicInTheme(name, currentTheme)) return inTheme;
    return findGraphicInTheme(name, 0);
}

GS_Graphic* GS_ViewMan::findGraphicInTheme(const char* name, std::int32_t themeIndex)
{
    if (firstGraphic == nullptr || name == nullptr) return nullptr;
    // Names are stored cut to 31 characters; a longer name from a script must find them.
    return firstGraphic->findGraphic(FixedString32(name).c_str(), themeIndex);
}

GS_Graphic* GS_ViewMan::getGraphicsRoot() { return firstGraphic; }

GS_Colour* GS_ViewMan::findColour(const char* name)
{
    if (firstColour == nullptr) return nullptr;
    // A null name returns the first colour, not null.
    if (name == nullptr) return firstColour;
    // Names are stored cut to 31 characters; a longer name from a script must find them.
    return dynamic_cast<GS_Colour*>(findChildByName(firstColour, FixedString32(name).c_str()));
}

const GS_ValueMenu* GS_ViewMan::findValueMenu(const char* menuName)
{
    return ::findValueMenu(menuName, processDescription.sub);
}

// --- offscreen contexts -----------------------------------------------------------------------------

std::int32_t GS_ViewMan::offscreenPixels(float side)
{
    // Truncates toward zero, so 100.7 gives 100. Negative, NaN, infinite and values above
    // INT32_MAX / 2 give -1.
    return std::isfinite(side) && side >= 0 && side <= static_cast<float>(INT32_MAX / 2) ? static_cast<std::int32_t>(side)
                                                                                          : -1;
}

GS_Context* GS_ViewMan::createContext(const GS_Rect* rect)
{
    if (rect == nullptr) return nullptr;
    // The caller owns the returned context.
    auto* context = new GS_PixelContext();
    context->setSize(offscreenPixels(rect->width), offscreenPixels(rect->height));
    return context;
}

// --- display, focus, selection, editor flags ---------------------------------------------------

GS_displayInfo* GS_ViewMan::getDisplayInfo(std::int32_t index)
{
    return index >= 0 && index <= 1 ? &displayInfo[index] : nullptr;
}

GS_ViewControl* GS_ViewMan::getActiveControl() { return activeControl; }

GS_parameter* GS_ViewMan::getRecentParameter(std::int32_t i)
{
    // A ring of ten slots. Index 1 is the most recent record, and index 0 is the slot written
    // next. Negative indexes wrap as well: at position 3, index 5 gives slot 8.
    const std::int32_t slot = ((recentPosition - i) % 10 + 10) % 10;
    return recentParameters[slot];
}

void GS_ViewMan::recordRecentParameter(GS_parameter* record)
{
    recentParameters[recentPosition] = record;
    recentPosition = (recentPosition + 1) % 10;
}

GS_ViewControl* GS_ViewMan::getSelection() { return firstSelected; }
void GS_ViewMan::setSelection(GS_ViewControl* control) { firstSelected = control; }
bool GS_ViewMan::hasMultipleSelection() { return firstSelected != nullptr && firstSelected->getNextSelected() != nullptr; }
// The selection is editable only in edit mode with at most one control selected.
bool GS_ViewMan::isSelectionEditable() { return editMode && !hasMultipleSelection(); }
GS_ViewControl* GS_ViewMan::getRootControl() { return rootControl; }
GS_ViewControl* GS_ViewMan::getEditRootControl() { return setupRoot; }
bool GS_ViewMan::isEditorFlag1() { return handles; }
bool GS_ViewMan::isEditorFlag2() { return firstClickSelects; }
void GS_ViewMan::setEditMode(bool on) { editMode = on; }
void GS_ViewMan::setEditorFlag1(bool on) { handles = on; }
void GS_ViewMan::setEditorFlag2(bool on) { firstClickSelects = on; }
bool GS_ViewMan::isEditorFlag3() { return cloneKeepsConnections; }
std::int32_t GS_ViewMan::getEditorValue() { return editorValue; }
void GS_ViewMan::setEditorValue(std::int32_t value) { editorValue = value; }
bool GS_ViewMan::isEditorFlag4() { return editorModeOn; }
bool GS_ViewMan::isEditorVisible() { return editorVisible; }

// Clears every pointer this manager keeps to a control that is going away, so it must run before
// the control is freed.
void GS_ViewMan::forgetControl(GS_ViewControl* control)
{
    if (control == nullptr) return;
    GS_ScriptReader::forget(control);
    if (activeControl == control) activeControl = nullptr;
    if (menuControl == control) menuControl = nullptr;
    if (wheelGestureControl == control) {
        wheelGestureControl = nullptr;
        gestureCountdown = 0;
    }
    forgetControlInUndoRecords(control);
    if (designatedControl == control) designatedControl = nullptr;
    if (navigationAnchor == control) navigationAnchor = nullptr;
    // The text input's buffer may be the control's own name: the platform layer must not
    // write into it once the control is gone.
    if (textInputTarget == static_cast<GS_Object*>(control)) {
        textInputTarget = nullptr;
        textInputBuffer = nullptr;
        textInputBufferSize = 0;
        textInputUserData = nullptr;
    }
    if (hoverInfo.control == control) {
        hoverInfo.control = nullptr;
        hoverInfo.inside = false;
    }
    // The selection head moves on to the next selected control, so the rest of the selection
    // stays.
    if (firstSelected == control) firstSelected = control->getNextSelected();
    if (setupRoot == control) setupRoot = nullptr;
    if (rootControl == control) rootControl = nullptr;  // its later siblings go with it
    // The loop removes the control until none remains, however often it appears.
    if (topLevel)
        while (removeTopLevelControl(control)) {
        }
    // A chain that held the control is dropped and rebuilt before the tick uses it again.
    std::int32_t steps = 0;  // a chain that loops is walked once at most
    for (GS_ViewControl* c = timerChainHead; c != nullptr && steps < 100000; c = c->getNextTimer(), ++steps) {
        if (c == control) {
            timerChainHead = valuePollers = nullptr;
            timerChainUpdateScheduled = true;
            break;
        }
    }
    steps = 0;
    for (GS_ViewControl* c = displayChainHead; c != nullptr && steps < 100000; c = c->getNextDisplay(), ++steps) {
        if (c == control) {
            displayChainHead = nullptr;
            break;
        }
    }
    // Display info records that point at the control, compared as a GUI object pointer, lose the
    // pointer.
    for (GS_displayInfo& info : displayInfo)
        if (info.object == static_cast<const void*>(static_cast<GS_GuiObject*>(control))) info.object = nullptr;
}

std::int32_t GS_ViewMan::getNumInstances() { return liveViewManagers; }

void GS_ViewMan::setProcessDescription(const GS_ProcessDescription& description) { processDescription = description; }

const char* GS_ViewMan::getAuthorName()
{
    getInstanceRecord();  // a store made now empties the name first
    return GS_PreferencesView::authorName();
}

void GS_ViewMan::setAuthorName(const char* name)
{
    getInstanceRecord();
    GS_PreferencesView::setAuthorName(name);
}

void GS_ViewMan::setNativeOverlayActive(bool active) { nativeOverlayActive = active; }
bool GS_ViewMan::isNativeOverlayActive() { return nativeOverlayActive; }

// --- timer clients ------------------------------------------------------------------------

void GS_ViewMan::addTimerClient(GS_TimerClient* client)
{
    // A pending deferred removal or a park is cancelled, and the client is added once. A client
    // added during a round is first called in the next round.
    if (!client) return;
    std::erase(deferredTimerRemovals, client);
    std::erase(parkedTimerClients, client);
    if (std::find(timerClients.begin(), timerClients.end(), client) == timerClients.end())
        timerClients.push_back(client);
}

void GS_ViewMan::removeTimerClient(GS_TimerClient* client)
{
    std::erase(parkedTimerClients, client);
    // During a round the removal waits for the round's end, so a client with a later index can
    // still be called in that same round.
    if (tickingTimerClients) {
        deferredTimerRemovals.push_back(client);
        timerRemovalsDeferred = true;
        return;
    }
    std::erase(timerClients, client);
}

void GS_ViewMan::parkTimerClient(GS_TimerClient* client)
{
    // Only a client that is currently listed can be parked. It waits in the parked list until a
    // wake brings it back at the start of a tick.
    if (client == nullptr || std::find(timerClients.begin(), timerClients.end(), client) == timerClients.end()) return;
    removeTimerClient(client);
    parkedTimerClients.push_back(client);
}

void GS_ViewMan::parkTimerControl(GS_ViewControl* control)
{
    if (control == nullptr) return;
    // Controls are parked apart from the clients: their timer wish is turned off, each is listed
    // once, and wakeParkedTimerControls turns the wish back on for all of them.
    control->setWantsTimer(false);
    if (std::find(parkedTimerControls.begin(), parkedTimerControls.end(), control) == parkedTimerControls.end())
        parkedTimerControls.push_back(control);
}

void GS_ViewMan::wakeParkedTimerControls()
{
    for (GS_ViewControl* control : parkedTimerControls) control->setWantsTimer(true);
    parkedTimerControls.clear();
}

void GS_ViewMan::tickTimerClients()
{
    // A tick is skipped during teardown and when a tick is already running.
    if (deleting || tickingTimerClients) return;
    // Lowered before the round: a wake raised while it runs brings back a client parked in it.
    if (parkedClientsWake.load(std::memory_order_relaxed) && parkedClientsWake.exchange(false, std::memory_order_acq_rel)) {
        for (GS_TimerClient* client : parkedTimerClients)
            if (std::find(timerClients.begin(), timerClients.end(), client) == timerClients.end())
                timerClients.push_back(client);
        parkedTimerClients.clear();
    }
    tickingTimerClients = true;
    // By index: a client may add others during its tick; they are called from the next round on.
    const std::size_t count = timerClients.size();
    for (std::size_t i = 0; i < count; ++i) {
        GS_TimerClient* client = timerClients[i];
        // A client whose tick returns false is removed after the round.
        if (!client->timerTick()) {
            deferredTimerRemovals.push_back(client);
            timerRemovalsDeferred = true;
        }
    }
    tickingTimerClients = false;
    // The list of removals is looked at only when there are some: an idle round leaves it cold.
    if (!timerRemovalsDeferred) return;
    timerRemovalsDeferred = false;
    // std::erase removes every copy of the client.
    for (GS_TimerClient* client : deferredTimerRemovals) std::erase(timerClients, client);
    deferredTimerRemovals.clear();
}

// --- layout clients -----------------------------------------------------------------------

void GS_ViewMan::addLayoutClient(GS_LayoutClient* client)
{
    // There is no duplicate check here, so a client added twice is called twice in each pass.
    if (client != nullptr) layoutClients.push_back(client);
}

void GS_ViewMan::removeLayoutClient(GS_LayoutClient* client)
{
    if (client == nullptr) return;
    // During a pass the entries stay in place, so the pass's walk by index keeps its way.
    if (layoutPass) std::replace(layoutClients.begin(), layoutClients.end(), client, static_cast<GS_LayoutClient*>(nullptr));
    else std::erase(layoutClients, client);
}

void GS_ViewMan::runLayoutPass()
{
    // A nested call returns at once. Nulled entries are skipped during the pass and swept out
    // after it.
    if (layoutPass) return;
    layoutPass = true;
    // Clients added during the pass are called from the next pass on.
    const std::size_t count = layoutClients.size();
    for (std::size_t i = 0; i < count; ++i)
        if (GS_LayoutClient* client = layoutClients[i]) client->updateLayout();
    layoutPass = false;
    std::erase(layoutClients, nullptr);
}
