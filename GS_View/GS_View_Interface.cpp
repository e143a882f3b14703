#include "GS_View/GS_View_Interface.h"

#include "GS_View/GS_EditorPresetList.h"
#include "GS_View/GS_GuiObject.h"
#include "GS_View/GS_ViewControl.h"
#include "GS_View/GS_ViewMan.h"

#include "GlimmersetFrame/GS_AudioManager.h"
#include "GlimmersetFrame/GS_InterCom.h"
#include "GlimmersetFrame/GS_MemoryRecord.h"
#include "GlimmersetFrame/GS_ParaMan.h"
#include "GlimmersetFrame/GS_STD.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <mutex>

namespace {

constexpr std::size_t kLongestName = GS_InterComMessage::kFieldSize - 1;
constexpr std::size_t kSlotSize = GS_InterComObject::kSlotSize;
constexpr std::int32_t kViewManBit = 8;
constexpr const char* kDispatcher = "GS_View_Interface::processInterComMessages";

}  // namespace

bool splitPresetFileName(const char* fileName, std::string& name, std::string& extension)
{
    if (fileName == nullptr) return false;
    const std::string text(fileName);
    if (text.size() < 5) return false;
    // A leading dot belongs to the name: ".abcd" is a name without extension.
    const std::size_t dot = text.rfind('.');
    if (dot == std::string::npos || dot == 0) {
        name = text;
        extension.clear();
    } else {
        name = text.substr(0, dot);
        extension = text.substr(dot + 1);
    }
    return true;
}

GS_View_Interface::GS_View_Interface(GS_AudioMan* audioManager) : engine(audioManager) {}

GS_View_Interface::~GS_View_Interface()
{
    deleteModulePresetLists();
    if (ModSourceString != nullptr) GS_MemoryRecord::release(ModSourceString, "GS_View/GS_View_Interface", 1);
}

void GS_View_Interface::externSetPresetName(const char*) {}

void GS_View_Interface::getPresetnameFromState(GS_ViewMan* viewMan, char* buffer, std::size_t size, bool keepExtension)
{
    if (viewMan == nullptr || buffer == nullptr || size == 0) return;
    GS_View_Interface* editor = viewMan->getEditorInterface();
    GS_parameter* record = editor != nullptr ? editor->findParameter("PCore", "PFile") : nullptr;
    if (record == nullptr) return;
    // The text is the parameter's own bytes: read no further than their size, terminated or not.
    std::size_t limit = size - 1;
    if ((record->type & 0xFF) == 4 && record->maxValue > 0.0f)
        limit = std::min(limit, static_cast<std::size_t>(record->maxValue));
    const char* text = static_cast<const char*>(editor->getParameterValuePointer(record->ParamID));
    std::size_t length = 0;
    while (text != nullptr && length < limit && text[length] != '\0') ++length;
    if (length > 0) std::memcpy(buffer, text, length);
    buffer[length] = '\0';
    // Short names and names whose only dot leads them keep their text whole.
    std::string name;
    std::string extension;
    if (keepExtension || !splitPresetFileName(buffer, name, extension)) return;
    buffer[name.size()] = '\0';
}

GS_parameter* GS_View_Interface::getParamInfo(std::int32_t index, bool customOrder)
{
    GS_AudioMan* audioMan = getAudioMan();
    return audioMan != nullptr ? audioMan->getParamInfo(index, customOrder) : nullptr;
}

std::int32_t GS_View_Interface::getNumParameters() { return getNumParametersOfKind(0); }

std::int32_t GS_View_Interface::getNumParametersOfKind(std::int32_t kind)
{
    GS_AudioMan* audioMan = getAudioMan();
    if (audioMan == nullptr) {
        noEngineLine.log("GS_View_Interface::getNumParameters() failed...");
        return 0;
    }
    return audioMan->getNumParametersOfKind(kind & 0xFF);
}



bool GS_View_Interface::hasBypassParameter() { return false; }

float GS_View_Interface::getParameterValue(std::int32_t index, bool)
{
    const void* pointer = getParameterValuePointer(index);
    if (pointer == nullptr) return 0;
    float value;
    std::memcpy(&value, pointer, sizeof value);
    return value;
}

void GS_View_Interface::setParameterValue(std::int32_t, bool, float) {}

void GS_View_Interface::resizeView(float, float) {}
void GS_View_Interface::onNativeEvent() {}
void GS_View_Interface::buildNativeConnections() { GS_STD::printf("WTF 1?!?"); }
void GS_View_Interface::removeNativeConnections() { GS_STD::printf("WTF 2?!?"); }
bool GS_View_Interface::isConnected() { return true; }


GS_ViewMan* GS_View_Interface::getViewMan() { return viewMan; }
GS_AudioMan* GS_View_Interface::getAudioMan() { return engine; }


void* GS_View_Interface::getParameterExtra() { return nullptr; }
void* GS_View_Interface::getParameterValuePointer(std::int32_t) { return nullptr; }


void GS_View_Interface::setParameterGesture(std::int32_t, bool) {}




void* GS_View_Interface::getPluginInfo() { return nullptr; }
void GS_View_Interface::getProcessDescription(GS_ProcessDescription&) {}

void GS_View_Interface::onMidiLearnControllerChanged(std::int32_t)
{
    if (viewMan != nullptr) viewMan->clearMidiLearnList();
}

namespace {

// Set once by the program before its first editor opens; read on the editor's thread.
GS_PresetListMaker presetListMaker = nullptr;

}  // namespace

void installPresetListMaker(GS_PresetListMaker maker) { presetListMaker = maker; }

GS_EditorPresetList* GS_View_Interface::makePresetList(const char* moduleName, const char* moduleShortName,
                                                       std::int32_t kind, std::uint64_t extra)
{
    if (presetListMaker == nullptr) {
        GS_STD::printf("GS_View_Interface: no preset lists in this program, %s not opened",
                       moduleName != nullptr ? moduleName : "");
        return nullptr;
    }
    GS_EditorPresetList* list = presetListMaker(viewMan, moduleName, moduleShortName, kind, extra);
    if (list != nullptr) presetLists.push_back(list);
    return list;
}

void GS_View_Interface::openPresetManager(const char* moduleName, const char* moduleShortName, std::int32_t kind,
                                          std::uint64_t extra)
{
    makePresetList(moduleName, moduleShortName, kind, extra);
}

GS_EditorPresetList* GS_View_Interface::findPresetList(const char* name)
{
    if (name == nullptr || name[0] == '\0') return nullptr;
    for (GS_EditorPresetList* list : presetLists)
        if (list->getModuleName() == name) return list;
    return nullptr;
}

ModulePresetList* GS_View_Interface::findModulePresetList(const char* name)
{
    GS_EditorPresetList* list = findPresetList(name);
    return list != nullptr ? list->modulePresetList() : nullptr;
}

bool GS_View_Interface::arePresetListsSettled() const
{
    return std::all_of(presetLists.begin(), presetLists.end(), [](const GS_EditorPresetList* list) { return list->isSettled(); });
}

void GS_View_Interface::deleteModulePresetLists()
{
    while (!presetLists.empty()) {
        delete presetLists.back();
        presetLists.pop_back();
    }
}

void GS_View_Interface::detachPresetLists(GS_ViewMan* goingViewMan)
{
    for (GS_EditorPresetList* list : presetLists)
        if (list->getViewMan() == goingViewMan) list->detachViewMan();
}

const char* GS_View_Interface::getPresetFileExtension() { return presetExtension; }

void GS_View_Interface::setPresetFlag(std::int32_t flag) { presetFlag = flag; }
std::int32_t GS_View_Interface::getPresetFlag() { return presetFlag; }
std::int32_t GS_View_Interface::getNativeOption() { return 0; }

void GS_View_Interface::sendInterComMessage(const char* addressees, const char* subject, const char* text)
{
    if (addressees == nullptr) addressees = "";
    if (subject == nullptr) subject = "";
    if (text == nullptr) text = "";

    // Bound, the interface finds "iMSG" among its own records; before binding it asks the
    // engine, so that the view manager's construction may already send.
    const GS_parameter* record = moduleFirstParam ? findParameter("iCom", "iMSG") : nullptr;
    std::int32_t index = record != nullptr ? record->ParamID : -1;
    if (index < 0 && !moduleFirstParam && engine != nullptr) index = engine->getParameterIndex("iCom", "iMSG");
    // The engine keeps each name and the subject in fields of 31 characters.
    if (std::strlen(subject) > kLongestName) {
        GS_STD::printf("this subject string will explode in your face (32 chars max). will return instead.. it's for "
                       "your own good. trust me.");
        return;
    }
    if (std::strlen(addressees) > kLongestName) {
        GS_STD::printf("this addressee string will explode in your face (32 chars max). will return instead.. it's "
                       "for your own good. trust me.");
        return;
    }
    if (index < 0) {
        GS_STD::printf("CAN'T FIND iCom:iMSG");
        return;
    }
    // The parameter holds what the engine reads (its declared length with the terminator): a
    // longer message is cut to that, and said so.
    std::string message = "\\@";
    message.append(addressees).append("\\#").append(subject).append("\\+").append(text);
    const GS_parameter* declared = getParamInfo(index, false);
    std::size_t limit = kSlotSize - 2;
    if (declared != nullptr && declared->maxValue >= 1.0f && declared->maxValue <= kSlotSize)
        limit = static_cast<std::size_t>(declared->maxValue) - 1;
    if (message.size() > limit) {
        GS_STD::printf("GS_View_Interface::sendInterComMessage: message \"%s\" cut to %d characters", subject,
                       static_cast<int>(limit));
        message.resize(limit);
    }
    // In process the engine is the instance: the text goes to it at once, on this thread, so
    // the engine's answer may already be queued when this returns. A bridge that reaches the
    // instance only through its host hands the string on in its view_setParameter.
    if (GS_AudioMan* audioMan = getAudioMan())
        audioMan->setParameterValueComplex(index, message.c_str(), 0);
    else if (declared != nullptr)
        setStringParameter(this, declared, message.c_str());  // the parameter's whole length, zero-filled
}

void GS_View_Interface::processInterComMessages()
{
    if (engine == nullptr) return;
    std::int32_t count = 0;
    {
        std::lock_guard<std::mutex> lock(GS_InterComObject::mutex());
        // The engine's message queue is the GS_InterComObject it made at engage, and the engine
        // casts it so itself: no type lookup on every tick.
        if (auto* queue = static_cast<GS_InterComObject*>(engine->getInterCom())) queue->adoptParkedMessage();

        if (interComQueued < 0) interComQueued = engine->getParameterIndex("iCom", "MSGqd");
        const std::int32_t queued = interComQueued;
        if (queued < 0) {
            GS_STD::printf("can't find InterCom message queue parameter");
            return;
        }
        GS_ParaMan* paraMan = engine->getParaMan();
        const auto* value = paraMan != nullptr ? static_cast<const float*>(paraMan->getValuePointer(queued)) : nullptr;
        if (value == nullptr) {
            GS_STD::printf("can't get InterCom message queue value");
            return;
        }
        std::int32_t waiting = static_cast<std::int32_t>(*value);
        if (waiting > GS_InterComObject::kCapacity) waiting = GS_InterComObject::kCapacity;
        if (waiting <= 0) return;

        if (interComTransmit < 0) interComTransmit = engine->getParameterIndex("iCom", "iMSGt");
        const std::int32_t transmit = interComTransmit;
        if (transmit < 0) {
            GS_STD::printf("CAN'T FIND iCom:iMSG");
            return;
        }
        taken.resize(static_cast<std::size_t>(waiting) * kSlotSize);
        for (; count < waiting; ++count) {
            const auto* slot = static_cast<const char*>(engine->getParameterValueComplex(transmit));
            if (slot == nullptr) break;
            char* copy = taken.data() + static_cast<std::size_t>(count) * kSlotSize;
            const std::size_t length = strnlen(slot, kSlotSize - 1);
            std::memcpy(copy, slot, length);
            copy[length] = '\0';
        }
    }

    // Handed on without the mutex: a receiver may send to the engine, and the engine may
    // post in return.
    for (std::int32_t m = 0; m < count; ++m) {
        GS_InterComMessage message;
        message.split(taken.data() + static_cast<std::size_t>(m) * kSlotSize, kSlotSize);
        message.logCuts(kDispatcher);
        comSubject = message.subject;
        comText = message.text;

        bool byKind[GS_InterComMessage::kMaxAddressees] = {};
        bool viewManager = false;
        std::uint32_t mask = 0;
        for (std::int32_t i = 0; i < message.addresseeCount; ++i) {
            const std::int32_t bit = findInterComGroup(message.addressees[i]);
            if (bit < 0) continue;
            byKind[i] = true;
            mask |= 1u << bit;
            if (bit == kViewManBit) viewManager = true;
        }
        if (viewManager) {
            viewManagerReceiveCom(message.subject, message.text);
        } else if (mask != 0) {
            sendKindMessage(mask);
        }
        for (std::int32_t i = 0; i < message.addresseeCount; ++i) {
            if (!byKind[i]) controlReceiveCom(message.addressees[i], message.subject, message.text);
        }

        comSubject = nullptr;
        comText = nullptr;
    }
}

const char* GS_View_Interface::getInterComSubject() { return comSubject; }

const char* GS_View_Interface::getInterComText() { return comText; }

void GS_View_Interface::viewManagerReceiveCom(const char* subject, const char* text)
{
    if (viewMan != nullptr) viewMan->receiveCom(subject, text);
}

void GS_View_Interface::sendKindMessage(std::uint32_t kindMask)
{
    if (viewMan != nullptr) viewMan->sendToHost(kindMask, GS_Message::kTextCommand, 0, nullptr);
}

void GS_View_Interface::controlReceiveCom(const char* name, const char* subject, const char* text)
{
    if (viewMan == nullptr || name == nullptr || name[0] == '\0') return;
    if (GS_GuiObject* control = findChildByName(viewMan->getRootControl(), name)) control->receiveCom(subject, text);
}
