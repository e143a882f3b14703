// The NKS extension of the VST 2 effect and the entry points.

#include "GS_VST/common/GS_VST_edit.h"

#include "GS_VST/common/GS_VST_Editor.h"
#include "GlimmersetFrame/GS_AudioManager.h"
#include "GlimmersetFrame/GS_ControllerLayout.h"
#include "GlimmersetFrame/GS_MemoryRecord.h"
#include "GlimmersetFrame/GS_Parameter.h"
#include "GlimmersetFrame/GS_STD.h"
#include "nks/ControllerAssignmentChunk.h"
#include "platform/runloop/RunLoop.h"

#include <algorithm>
#include <cstring>
#include <exception>
#include <sstream>
#include <string>
#include <vector>

using namespace gs::vst2;

namespace {

constexpr const char* kSourceTag = "GS_VST/common/GS_VST_edit";
constexpr int kLineNksChunkDestroy = 51;
constexpr int kLineNksChunkRelease = 94;
constexpr int kLineNksChunkAllocate = 96;
constexpr const char* kNksCapability = "NKSCallbacks";
constexpr const char* kHostNksCapability = "NIMKPIVendorSpecificCallbacks";

// High halves of the vendor-specific codes.
constexpr std::uint32_t kPropertyGet = 0x4E49;   // 'N' 'I'
constexpr std::uint32_t kPropertyInfo = 0x4E69;  // 'N' 'i'
constexpr std::uint32_t kPropertySet = 0x6E69;   // 'n' 'i'
constexpr std::uint32_t kNotification = 0x4B49;  // 'K' 'I'

constexpr std::int32_t kPropertyVersionA = 12;
constexpr std::int32_t kPropertyViewMode = 13;
constexpr std::int32_t kPropertyFlag = 28;
constexpr std::int32_t kPropertyNksVersion = 32;
constexpr std::int32_t kPropertyControllerAssignments = 34;
constexpr std::int32_t kPropertyKeyState = 19;
constexpr std::int32_t kPropertyKeyValue = 20;

constexpr std::int32_t kKeyCount = 128;
constexpr std::size_t kKeyStateBytes = 16;

VstInt32 notificationCode(std::int32_t property)
{
    return static_cast<VstInt32>((kNotification << 16) | static_cast<std::uint32_t>(property));
}

// Writes an info record {int64 size, one byte settable}, field by field: the host's record
// need not have room for padding.
void writeInfo(void* ptr, std::int64_t size, bool settable)
{
    auto* bytes = static_cast<unsigned char*>(ptr);
    std::memcpy(bytes, &size, sizeof size);
    bytes[sizeof size] = settable ? 1 : 0;
}

}  // namespace

GS_VST_Edit::GS_VST_Edit(audioMasterCallback host, const GS_VST_Construction& construction)
    : GS_VST_base(host, construction)
{
    setEditor(new GS_VST_Editor(this, static_cast<std::int16_t>(getSizedWidth()),
                                static_cast<std::int16_t>(getSizedHeight())));
    // Attaching the editor tells hosts there is one: it opens in their X11 windows.
}

GS_VST_Edit::~GS_VST_Edit()
{
    if (nksChunkBuffer != nullptr) {
        GS_MemoryRecord::release(nksChunkBuffer, kSourceTag, kLineNksChunkDestroy);
        nksChunkBuffer = nullptr;
    }
}

VstIntPtr GS_VST_Edit::dispatcher(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt)
{
    // Hosts without our editor never run the engine's timers otherwise, and files that MIDI
    // learn changed on the audio thread are written here, on the main thread.
    if (opcode != kEffProcessEvents) {
        gs::plat::RunLoop::pumpIfOwner();
        if (engine != nullptr) engine->storePendingMidiSettings();
    }
    // The idle call comes with every frame of the host: straight to the editor.
    if (opcode == kEffEditIdle) {
        if (AEffEditor* view = getEditor()) view->idle();
        return 0;
    }
    if (opcode == kEffCanDo && ptr != nullptr && std::strcmp(static_cast<const char*>(ptr), kNksCapability) == 0) {
        GS_STD::printf("nks::vse::effect_can_nks_string()");
        return 1;
    }
    return GS_VST_base::dispatcher(opcode, index, value, ptr, opt);
}

VstIntPtr GS_VST_Edit::vendorSpecific(VstInt32 code, VstIntPtr value, void* ptr, float)
{
    const std::uint32_t request = static_cast<std::uint32_t>(code) >> 16;
    const std::int32_t property = static_cast<std::int32_t>(static_cast<std::uint32_t>(code) & 0xFFFF);
    const bool answered = property == kPropertyVersionA || property == kPropertyViewMode ||
                          property == kPropertyFlag || property == kPropertyNksVersion;

    switch (request) {
    case kPropertyGet:
        GS_STD::printf("nks::vse::PROPERTY_GET");
        if (!answered || ptr == nullptr) return 0;
        if (property == kPropertyVersionA) {
            const std::int32_t answer = 3;
            std::memcpy(ptr, &answer, sizeof answer);
        } else if (property == kPropertyViewMode) {
            const std::int32_t answer = 0;
            std::memcpy(ptr, &answer, sizeof answer);
        } else if (property == kPropertyFlag) {
            *static_cast<unsigned char*>(ptr) = 1;
        } else {
            const std::int64_t answer = 1;
            std::memcpy(ptr, &answer, sizeof answer);
        }
        return 1;

    case kPropertyInfo:
        GS_STD::printf("nks::vse::PROPERTY_INFO");
        if (!answered) return 0;
        // Unlike a get, an info without a record is answered: a host may probe that way.
        if (ptr == nullptr) return 1;
        if (property == kPropertyVersionA) writeInfo(ptr, 4, false);
        if (property == kPropertyViewMode) writeInfo(ptr, 4, true);
        if (property == kPropertyFlag) writeInfo(ptr, 1, false);
        if (property == kPropertyNksVersion) writeInfo(ptr, 8, true);
        return 1;

    case kPropertySet:
        GS_STD::printf("nks::vse::PROPERTY_SET");
        if (property == kPropertyViewMode) {
            if (value != 4 || ptr == nullptr) return 0;
            std::int32_t mode = 0;
            std::memcpy(&mode, ptr, sizeof mode);
            GS_STD::printf("Set the plugin to %s view", mode == 2 ? "compact" : mode == 1 ? "big" : "not embedded");
            return 1;
        }
        if (property == kPropertyNksVersion) {
            if (value != 8 || ptr == nullptr) return 0;
            std::int64_t version = 0;
            std::memcpy(&version, ptr, sizeof version);
            GS_STD::printf("Current nks version of the host is: %d", static_cast<std::int32_t>(version));
            return 1;
        }
        if (property == kPropertyControllerAssignments) {
            if (value != 0) {
                GS_STD::printf("nks::vse::CONTROLLER_ASSIGNMENTS_CHANGED %d", static_cast<std::int32_t>(value));
            }
            return 1;
        }
        return 0;

    default:
        return 0;
    }
}

void GS_VST_Edit::handleHostNotification(std::int32_t kind, std::int32_t value)
{
    GS_VST_base::handleHostNotification(kind, value);
    if (engine == nullptr) return;
    switch (kind) {
    case 4:
        sendKeyValues(value);
        break;
    case 5:
        sendControllerAssignments();
        break;
    case 7:
        sendKeyState();
        break;
    default:
        break;
    }
}

bool GS_VST_Edit::hostTakesNotifications() const
{
    return canHostDo(kHostNksCapability) != 0;
}

void GS_VST_Edit::sendKeyValues(std::int32_t value)
{
    // The record carries 0 to 15.
    const auto level = static_cast<std::uint8_t>(std::clamp(value * 15 / 100, 0, 15));
    for (std::int32_t key = 0; key < kKeyCount; ++key) {
        if (!hostTakesNotifications()) continue;
        unsigned char record[2] = {static_cast<unsigned char>(key), level};
        hostVendorSpecific(notificationCode(kPropertyKeyValue), 2, record, 0.0f);
    }
}

void GS_VST_Edit::sendKeyState()
{
    if (!hostTakesNotifications() || keyParamIndex <= 0) return;
    const GS_parameter* record = engine->getParamInfo(keyParamIndex, false);
    const void* value = engine->getParameterValueComplex(keyParamIndex);
    if (record == nullptr || value == nullptr) return;
    // The key state is 128 bits; a shorter parameter holds none.
    if (record->maxValue < static_cast<float>(kKeyStateBytes)) {
        GS_STD::printf("ALERT! GS_VST_Edit: key parameter %d holds %d bytes, not 16", keyParamIndex,
                       static_cast<std::int32_t>(record->maxValue));
        return;
    }
    const auto* keys = static_cast<const std::uint8_t*>(value);
    for (std::size_t j = 0; j < kKeyStateBytes; ++j) {
        const std::uint8_t now = keys[j];
        if (now == keyState[j]) continue;
        for (std::int32_t bit = 0; bit < 8; ++bit) {
            const std::uint8_t mask = static_cast<std::uint8_t>(1u << bit);
            if (((now ^ keyState[j]) & mask) == 0) continue;
            unsigned char keyRecord[2] = {static_cast<unsigned char>(8 * j + bit),
                                          static_cast<unsigned char>((now & mask) != 0 ? 127 : 0)};
            if (hostTakesNotifications()) hostVendorSpecific(notificationCode(kPropertyKeyState), 2, keyRecord, 0.0f);
        }
        keyState[j] = now;
    }
}

void GS_VST_Edit::sendControllerAssignments()
{
    if (!hostTakesNotifications() || editor == nullptr) return;
    std::string chunkBytes;
    try {
        std::vector<GS_ControllerLayoutPage> layout;
        engine->getControllerLayout(5, 8, layout);
        ControllerAssignmentChunk chunk(layout.begin(), layout.end());
        std::stringstream stream;
        chunk.write(stream);
        chunkBytes = stream.str();
    } catch (const std::exception& error) {
        // The notifier is a plain callback: nothing may unwind into the engine.
        GS_STD::printf("ALERT! GS_VST_Edit: controller assignments not sent: %s", error.what());
        return;
    } catch (...) {
        GS_STD::printf("ALERT! GS_VST_Edit: controller assignments not sent");
        return;
    }

    if (nksChunkBuffer != nullptr) GS_MemoryRecord::release(nksChunkBuffer, kSourceTag, kLineNksChunkRelease);
    nksChunkBuffer = GS_MemoryRecord::allocate(chunkBytes.size(), kSourceTag, kLineNksChunkAllocate);
    if (nksChunkBuffer == nullptr) return;
    std::memcpy(nksChunkBuffer, chunkBytes.data(), chunkBytes.size());
    hostVendorSpecific(notificationCode(kPropertyControllerAssignments), static_cast<VstIntPtr>(chunkBytes.size()),
                       nksChunkBuffer, 0.0f);
}

// --- entry points ----------------------------------------------------------------------------

GS_VST_Edit* createVstEffect(audioMasterCallback host)
{
    return new GS_VST_Edit(host);
}

namespace {

AEffect* createForHost(audioMasterCallback host)
{
    if (host == nullptr) {
        GS_STD::printf("ALERT! VSTPluginMain: no host callback, no effect");
        return nullptr;
    }
    if (host(nullptr, kHostVersion, 0, 0, nullptr, 0.0f) == 0) return nullptr;
    try {
        return createVstEffect(host)->getAeffect();
    } catch (const std::exception& error) {
        GS_STD::printf("ALERT! VSTPluginMain: the effect could not be created: %s", error.what());
    } catch (...) {
        GS_STD::printf("ALERT! VSTPluginMain: the effect could not be created");
    }
    return nullptr;
}

}  // namespace

extern "C" AEffect* VSTPluginMain(audioMasterCallback host)
{
    return createForHost(host);
}

extern "C" AEffect* VSTPluginMain12001(audioMasterCallback host)
{
    return createForHost(host);
}
