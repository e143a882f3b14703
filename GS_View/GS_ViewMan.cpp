#include "GS_View/GS_ViewMan.h"

#include "GS_View/GS_Colour.h"
#include "GS_View/GS_Graphic.h"
#include "GlimmersetFrame/GS_STD.h"

#include <atomic>
#include <cstring>
#include <cstdint>

namespace {

std::int32_t liveViewManagers = 0;
char authorName[127] = {};
bool constructing = false;
bool destructing = false;

}  // namespace

GS_ViewMan::GS_ViewMan(GS_View_Interface* editor, HostCallback callback, void* data)
{
    if (constructing) GS_STD::printf("ALERT: MultiThreaded UI constrcution");
    constructing = true;
    if (destructing) GS_STD::printf("ALERT: MultiThreaded UI deconstrcution/constrcution");
    ++liveViewManagers;
    editorInterface = editor;
    hostCallback = callback;
    hostData = data;
    typeMask = kViewManBit;
    objectHost = std::make_unique<GS_ObjectHost>(10000);
    objectHost->name = "ObjectHost";
    setHost(objectHost.get());
    objectHost->name = "ViewHost";
    GS_STD::printf("create viewMan %d", static_cast<std::int32_t>(reinterpret_cast<std::uintptr_t>(this)));
    constructing = false;
}

GS_ViewMan::~GS_ViewMan()
{
    if (destructing) GS_STD::printf("ALERT: MultiThreaded UI deconstruction");
    destructing = true;
    if (constructing) GS_STD::printf("ALERT: MultiThreaded UI constrcution/deconstruction");
    // A view manager deleted without beforeDelete still owns its colours and host.
    if (!deleting) beforeDelete();
    destructing = false;
}

const char* GS_ViewMan::getName() const { return "ViewMan"; }

void GS_ViewMan::beforeDelete()
{
    if (deleting) return;
    GS_STD::printf("GS_ViewMan::beforeDelete()");
    deleting = true;
    delete firstGraphic;
    firstGraphic = lastGraphic = nullptr;
    delete firstColour;
    firstColour = nullptr;
    --liveViewManagers;
    if (objectHost) {
        objectHost->remove(this);
        objectHost.reset();
    }
}

GS_Context* GS_ViewMan::getContext() { return nullptr; }

std::int32_t GS_ViewMan::nextUniqueId() { return uniqueIdCounter++; }

void GS_ViewMan::addColour(GS_Colour* colour)
{
    if (colour == nullptr) return;
    if (objectHost) colour->setHost(objectHost.get());
    if (firstColour == nullptr) firstColour = colour;
    else firstColour->addSibling(colour);
}

GS_Colour* GS_ViewMan::findColour(const char* name)
{
    if (firstColour == nullptr) return nullptr;
    if (name == nullptr) return firstColour;
    return dynamic_cast<GS_Colour*>(findChildByName(firstColour, name));
}

void GS_ViewMan::addGraphic(GS_Graphic* graphic)
{
    if (graphic == nullptr) return;
    if (objectHost) graphic->setHost(objectHost.get());
    if (firstGraphic == nullptr) firstGraphic = graphic;
    else firstGraphic->addSibling(graphic);
    lastGraphic = graphic;
}

GS_Graphic* GS_ViewMan::findGraphic(const char* name)
{
    if (GS_Graphic* inTheme = findGraphicInTheme(name, currentTheme)) return inTheme;
    return findGraphicInTheme(name, 0);
}

GS_Graphic* GS_ViewMan::findGraphicInTheme(const char* name, std::int32_t themeIndex)
{
    return firstGraphic != nullptr ? firstGraphic->findGraphic(name, themeIndex) : nullptr;
}

GS_Graphic* GS_ViewMan::getGraphicsRoot() { return firstGraphic; }

std::int32_t GS_ViewMan::getNumInstances() { return liveViewManagers; }

void GS_ViewMan::setProcessDescription(const GS_ProcessDescription& description) { processDescription = description; }

const char* GS_ViewMan::getAuthorName() { return authorName; }

void GS_ViewMan::setAuthorName(const char* name)
{
    std::strncpy(authorName, name != nullptr ? name : "", sizeof authorName - 1);
    authorName[sizeof authorName - 1] = '\0';
}

void GS_ViewMan::setNativeOverlayActive(bool active) { nativeOverlayActive = active; }
bool GS_ViewMan::isNativeOverlayActive() { return nativeOverlayActive; }
GS_ViewControl* GS_ViewMan::getActiveControl() { return activeControl; }

GS_parameter* GS_ViewMan::getRecentParameter(std::int32_t i)
{
    return recentParameters[(((recentPosition - i) % 10) + 10) % 10];
}

GS_ViewControl* GS_ViewMan::getSelection() { return firstSelected; }
void GS_ViewMan::setSelection(GS_ViewControl* control) { firstSelected = control; }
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
