// The engine's link to its wrapper and host: the notification function, host and interface
// names with their host rules, engine options, the GUI page, the render mode, the reported
// latency and when it is reported, and the listeners.

#include "GlimmersetFrame/GS_AudioManager.h"

#include "GlimmersetFrame/GS_AudioObject.h"
#include "GlimmersetFrame/GS_HostSyncInfo.h"
#include "GlimmersetFrame/GS_InterCom.h"
#include "GlimmersetFrame/GS_RenderSupport.h"
#include "GlimmersetFrame/GS_STD.h"

#include <cstdio>
#include <cstring>

namespace {

constexpr std::int32_t kEngineOptionCount = 6;
constexpr std::int32_t kListenerPlaces = 16;

// The report mode of the hosts that must hear of latency changes only at a reset or a
// transport start or stop: flags 8 and 16.
constexpr std::int32_t kSafeReportMode = 24;

// Copies at most capacity - 1 bytes of `text` and terminates; null counts as empty.
void copyHostText(char* target, std::size_t capacity, const char* text)
{
    const std::size_t length = text != nullptr ? strnlen(text, capacity - 1) : 0;
    if (length > 0) std::memcpy(target, text, length);
    target[length] = '\0';
}

}  // namespace

// --- notifications ---------------------------------------------------------------------------

void GS_AudioMan::setHostCallback(GS_HostCallback callback, void* userData)
{
    hostCallback = callback;
    hostUserData = userData;
}

void GS_AudioMan::notifyHost(std::int32_t code, std::int32_t value)
{
    // Nothing reaches the host while the engine is still being built.
    if (hostCallback != nullptr && runState == 2) hostCallback(code, value, hostUserData);
}

// --- GUI page --------------------------------------------------------------------------------

std::int32_t GS_AudioMan::getCurrentPage()
{
    return currentPage;
}

void GS_AudioMan::setCurrentPage(std::int32_t page)
{
    if (page == currentPage) return;
    currentPage = page;

    const GS_parameter* pageParameter = findParameter("PCore", "PAGE");
    if (pageParameter == nullptr) return;
    const std::int32_t index = pageParameter->ParamID;
    setParameterValue(index, false, static_cast<float>(page));
    // Sent directly: a page change while the engine is engaging reaches the host too.
    if (hostCallback != nullptr) {
        hostCallback(1, index, hostUserData);
        hostCallback(0, page, hostUserData);
    }
}

// --- engine options --------------------------------------------------------------------------

void GS_AudioMan::setEngineOption(std::int32_t option, std::int32_t value)
{
    if (option < 0 || option >= kEngineOptionCount) {
        GS_STD::printf("ALERT! GS_AudioMan::setEngineOption unknown option %d", option);
        return;
    }
    switch (option) {
    case 0:
        if (value == 1) description.editorEnabled = true;
        break;
    case 1:
        // The reported latency gains or loses the buffer at once.
        engineOptions[1] = value;
        setLatency(baseLatency);
        break;
    case 2:
        printPublishedParameters();
        break;
    case 4:
        if (processRecord != nullptr) processRecord->controllerSmoothing = value;
        break;
    default:
        break;
    }
    engineOptions[option] = value;
}

std::int32_t GS_AudioMan::getEngineOption(std::int32_t option)
{
    if (option < 0 || option >= kEngineOptionCount) {
        GS_STD::printf("ALERT! GS_AudioMan::getEngineOption unknown option %d", option);
        return 0;
    }
    return engineOptions[option];
}

void GS_AudioMan::printPublishedParameters()
{
    if (mainLoop == nullptr) return;
    const std::int32_t published = getNumParametersOfKind(1);
    for (std::int32_t i = 0; i < published; ++i) {
        const GS_parameter* record = getParamInfo(i, true);
        if (record == nullptr) continue;
        GS_AudioObject* module = mainLoop->findByModuleID(record->moduleID);
        if (module == nullptr) continue;
        if (record->publishedIndex != i) GS_STD::printf("WRONG! %d != %d", record->publishedIndex, i);
        char line[512];
        GS_STD::sprintf(line, "%d: %s:%s:\"%s\"\t\t//%s->%s\n", i, module->shortID, record->shortName,
                        record->longName, module->getName(), record->longName);
        GS_STD::printOut(line);
    }
}

// --- host and interface ----------------------------------------------------------------------

void GS_AudioMan::setHostName(const char* name)
{
    GS_STD::printf("Hostname: '%s'", name != nullptr ? name : "");
    copyHostText(hostName, sizeof hostName, name);
    if (std::strcmp(hostName, "Cuba") == 0 || std::strcmp(hostName, "Nuen") == 0) {
        GS_STD::printf("Cubase/Nuendo safe reporting activated");
        latencyReportMode = kSafeReportMode;
    }
    // This host treats every used modulation source of an always-active module as its own.
    if (std::strcmp(hostName, "Bitwig Studio") == 0) modulationSourceFlag = 0;
}

const char* GS_AudioMan::getHostName()
{
    return hostName;
}

void GS_AudioMan::setPluginAPI(const char* api)
{
    GS_STD::printf("Plugin API: '%s'", api != nullptr ? api : "");
    copyHostText(pluginAPI, sizeof pluginAPI, api);
}

const char* GS_AudioMan::getPluginAPI()
{
    return pluginAPI;
}

// --- render mode -----------------------------------------------------------------------------

void GS_AudioMan::setRenderMode(std::int32_t mode)
{
    if (renderMode.exchange(mode) == mode) return;
    // Wrappers call this from the host's process call: the line waits for the idle step.
    audioThreadNotices.fetch_or(kNoticeRenderMode);
    sendToHost(0, GS_Message::kRenderModeChanged, mode, nullptr);
}

std::int32_t GS_AudioMan::getRenderMode()
{
    return renderMode.load();
}

void GS_AudioMan::logAudioThreadNotices()
{
    const std::uint32_t notices = audioThreadNotices.exchange(0);
    if ((notices & kNoticeRenderMode) != 0) GS_STD::printf("GS_Message_RenderModeChanged! %d", renderMode.load());
    if ((notices & kNoticeHostileInput) != 0 && !hostileInputLogged) {
        hostileInputLogged = true;
        GS_STD::printf("ALERT! The host sent samples that are not numbers, infinite or beyond 1e30: they were "
                       "taken as silence");
    }
    if ((notices & kNoticeHostNumbers) != 0 && !hostNumbersLogged) {
        hostNumbersLogged = true;
        GS_STD::printf("ALERT! The host sent parameter values that are not numbers: they were ignored");
    }
}

// --- latency ---------------------------------------------------------------------------------

void GS_AudioMan::setLatency(std::int32_t samples)
{
    baseLatency = samples;
    // The latency buffer adds its own frames to what the modules report.
    const std::int32_t reported = samples + (engineOptions[1] != 0 ? gs::render::kLatencyFrames : 0);
    if (static_cast<std::uint32_t>(reported) != description.latencySamples) {
        description.latencySamples = static_cast<std::uint32_t>(reported);
        latencyChanged = 1;
    }
}

void GS_AudioMan::notifyLatencyChange()
{
    if (latencyReportMode == 0 || latencyChanged == 0) return;
    latencyChanged = 0;
    notifyHost(3, static_cast<std::int32_t>(description.latencySamples));
}

// --- small services --------------------------------------------------------------------------

void GS_AudioMan::requestAutomationMapUpdate()
{
    automationMapRequested = true;
}

bool GS_AudioMan::hasBypassParameter()
{
    return hostLink_.bypassValue != nullptr;
}

// --- what the wrappers tell the engine about the host -----------------------------------------

void GS_AudioMan::setHostBypass(bool bypassed) noexcept
{
    if (float* value = hostLink_.bypassValue) {
        const bool current = *value < 0.5f;
        if (bypassed != current) *value = bypassed ? 0.0f : 1.0f;
        return;
    }
    hostLink_.renderBypassed.store(bypassed);
}

bool GS_AudioMan::isHostBypassed() const noexcept
{
    return hostLink_.renderBypassed.load();
}

void GS_AudioMan::bindBypassParameter(float* value) noexcept
{
    hostLink_.bypassValue = value;
}

void GS_AudioMan::markTransportChanged() noexcept
{
    hostLink_.transportChanged.store(1);
}

bool GS_AudioMan::takeTransportChange() noexcept
{
    return hostLink_.transportChanged.exchange(0) != 0;
}

void GS_AudioMan::noteRefusedHostNumber() noexcept
{
    audioThreadNotices.fetch_or(kNoticeHostNumbers, std::memory_order_relaxed);
}

std::int32_t GS_AudioMan::getMidiBank() const noexcept
{
    return hostLink_.midiBank.load(std::memory_order_relaxed);
}

void GS_AudioMan::messageToInterCom(const char* addressees, const char* subject, const char* text)
{
    if (interCom == nullptr) {
        GS_STD::printf("GS_AudioMan::messageToInterCom can't send InterCom is NULL");
        return;
    }
    static_cast<GS_InterComObject*>(interCom)->postMessage(addressees, subject, text);
}

void GS_AudioMan::addListener(GS_Object* listener)
{
    if (listener == nullptr) return;
    for (GS_Object*& place : listeners) {
        if (place == nullptr) {
            place = listener;
            return;
        }
    }
    GS_STD::printf("ALERT! GS_AudioMan::addListener all %d places are taken, %s is not kept", kListenerPlaces,
                   listener->getName());
}

GS_Object* GS_AudioMan::findListener(const char* name)
{
    if (name == nullptr) return nullptr;
    for (GS_Object* listener : listeners) {
        if (listener == nullptr) break;
        if (std::strcmp(listener->getName(), name) == 0) return listener;
    }
    return nullptr;
}

void GS_AudioMan::importStateInfo(const void*, std::int32_t)
{
    GS_STD::printf("Call to deprecated method GS_AudioMan::importStateInfo()");
}

void GS_AudioMan::setStateHandler(GS_ParaMan* handler)
{
    stateHandler = handler;
}

GS_ParaMan* GS_AudioMan::getParaMan()
{
    return paraMan;
}
