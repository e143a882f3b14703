// State and preset entry points of the engine: the frame around the state handler's writer
// and reader (overlap warnings, the zero-terminated copy, the load mute), the two-phase cache
// of the outgoing state, the preset name and folder texts of "PCore", and preset files by
// extension.
//
// Nothing here throws to its caller: hosts call these entries directly.

#include "GlimmersetFrame/GS_AudioManager.h"
#include "GlimmersetFrame/GS_EngineParts.h"

#include "GlimmersetFrame/GS_FileView.h"
#include "GlimmersetFrame/GS_MemoryRecord.h"
#include "GlimmersetFrame/GS_NksStateReader.h"
#include "GlimmersetFrame/GS_ParaMan.h"
#include "GlimmersetFrame/GS_Parameter.h"
#include "GlimmersetFrame/GS_STD.h"
#include "GlimmersetFrame/GS_TextUtils.h"
#include "platform/cf/PropertyList.h"

#include <boost/filesystem/operations.hpp>
#include <boost/filesystem/path.hpp>
#include <fmt/format.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <limits>
#include <memory>
#include <stdexcept>
#include <string>

namespace {

constexpr int kStateCacheAllocateLine = 3286;
constexpr int kStateCacheReleaseLine = 3287;

std::atomic<GS_NksStateReader> nksStateReader{nullptr};

// The value of a text parameter of "PCore" as a zero-terminated text of at most its
// capacity, or null when the parameter or its value is missing.
const char* pcoreText(GS_AudioMan& engine, const char* name, const GS_parameter** recordOut)
{
    const GS_parameter* record = engine.findParameter("PCore", name);
    if (recordOut != nullptr) *recordOut = record;
    if (record == nullptr) return nullptr;
    return static_cast<const char*>(engine.getParameterValueComplex(record->ParamID));
}

// strnlen within the parameter's capacity, so that a value without terminator stays inside.
std::size_t boundedLength(const char* text, const GS_parameter& record)
{
    const auto capacity = static_cast<std::size_t>(std::max(record.maxValue, 0.0f));
    return strnlen(text, capacity);
}

void logLoadError(const boost::filesystem::path& file, const char* reason)
{
    GS_STD::printf("%s", fmt::format("ERROR: Could not load preset at '{}' - {}", file.string(), reason).c_str());
}

}  // namespace

void GS_setNksStateReader(GS_NksStateReader reader) noexcept
{
    nksStateReader.store(reader);
}

GS_NksStateReader GS_getNksStateReader() noexcept
{
    return nksStateReader.load();
}

// --- state blob ------------------------------------------------------------------------------

char* GS_AudioMan::getStateInfo(std::int32_t* length, std::int32_t flag, const char* header)
{
    if (fades_.inRender.load()) GS_STD::printf("ALERT getStateInfo INTERRUPTS RENDER");
    if (stateHandler == nullptr) {
        GS_STD::printf("ALERT! GS_AudioMan::getStateInfo without a state handler");
        if (length != nullptr) *length = 0;
        return nullptr;
    }
    std::int32_t size = 0;
    char* blob = stateHandler->getStateInfo(&size, flag, header);
    if (blob == nullptr || size < 0) size = 0;
    if (length != nullptr) *length = size;
    return blob;
}

std::int32_t GS_AudioMan::prepareStateInfo(const char* header)
{
    if (stateCachePhase != 0) GS_STD::printf("stateInfoCachePhase not 0 during prepare");
    if (stateCache != nullptr) {
        GS_MemoryRecord::release(stateCache, GS_AudioMan::kMemorySource, kStateCacheReleaseLine);
        stateCache = nullptr;
    }
    std::int32_t length = 0;
    const char* blob = getStateInfo(&length, 1, header);
    if (blob == nullptr) length = 0;
    auto* cache = static_cast<char*>(
        GS_MemoryRecord::allocate(static_cast<std::uint64_t>(length) + 1, GS_AudioMan::kMemorySource, kStateCacheAllocateLine));
    if (length > 0) std::memcpy(cache, blob, static_cast<std::size_t>(length));
    cache[length] = '\0';
    stateCache = cache;
    stateCacheLength = length;
    stateCachePhase = 1;
    return length;
}

char* GS_AudioMan::fetchStateInfo(std::int32_t* length)
{
    if (stateCachePhase != 1) GS_STD::printf("stateInfoCachePhase not 1 during fetch");
    if (stateCache != nullptr && stateCacheLength > 0) {
        if (length != nullptr) *length = stateCacheLength;
        stateCachePhase = 0;
        return static_cast<char*>(stateCache);
    }
    GS_STD::printf("stateInfoCache was empty during fetchStateInfo");
    if (length != nullptr) *length = 0;
    return nullptr;
}

void GS_AudioMan::setStateInfo(const char* blob, std::int32_t length, bool mode)
{
    // A host reads the length from its own stream; a negative one (or bytes that are not
    // there) is refused before the output is muted, so a refused call changes nothing.
    if (length < 0 || (blob == nullptr && length > 0)) {
        GS_STD::printf("ALERT! GS_AudioMan::setStateInfo refused: %d bytes at %s", length,
                       blob == nullptr ? "null" : "a pointer");
        return;
    }
    // The one cap of every interface's state chunk (a VST 2 chunk arrives here unchecked).
    if (static_cast<std::uint64_t>(length) > GS_FileView::kStateChunkCap) {
        GS_STD::printf("ALERT! GS_AudioMan::setStateInfo refused: %d bytes, more than a state can hold", length);
        return;
    }
    fades_.fadeGain.store(0.0f);
    fades_.fadePhase.store(0);
    if (fades_.stateLoading.load()) GS_STD::printf("ALERT: setStateInfo interrupts setStateInfo");
    fades_.stateLoading.store(true);
    if (fades_.inRender.load()) GS_STD::printf("ALERT PRESET INTERRUPTS RENDER");

    try {
        // The reader wants a zero-terminated text and may be handed its own buffer back
        // (reloadState), so it always reads a copy.
        std::unique_ptr<char[]> copy(new char[static_cast<std::size_t>(length) + 1]);
        if (length > 0) std::memcpy(copy.get(), blob, static_cast<std::size_t>(length));
        copy[static_cast<std::size_t>(length)] = '\0';
        if (stateHandler != nullptr) {
            stateHandler->setStateInfo(copy.get(), length, mode ? 1 : 0);
        } else {
            GS_STD::printf("ALERT! GS_AudioMan::setStateInfo without a state handler");
        }
    } catch (const std::exception& error) {
        GS_STD::printf("ALERT! GS_AudioMan::setStateInfo failed: %s", error.what());
    } catch (...) {
        GS_STD::printf("ALERT! GS_AudioMan::setStateInfo failed");
    }
    // Whatever happened, the render fades the output back in.
    fades_.stateLoading.store(false);
    fades_.fadePhase.store(1);
}

void GS_AudioMan::reloadState()
{
    std::int32_t length = 0;
    const char* blob = getStateInfo(&length, 0, nullptr);
    setStateInfo(blob, blob != nullptr ? length : 0, true);
}

// --- preset name and folder ------------------------------------------------------------------

void GS_AudioMan::getPresetName(char* buffer, std::int32_t size)
{
    const GS_parameter* record = nullptr;
    const char* value = pcoreText(*this, "PFile", &record);
    if (value == nullptr || buffer == nullptr || size <= 0) return;

    char name[256] = {};
    std::memcpy(name, value, std::min<std::size_t>(boundedLength(value, *record), sizeof name - 1));
    GS_STD::removeExtension(name, GS_STD::kPresetExtensions);
    const std::size_t length = std::strlen(name);
    const auto room = static_cast<std::size_t>(size - 1);
    if (room <= length) name[GS_STD::cutAtCharacter({name, length}, GS_STD::kNoNameLengthLimit, room)] = '\0';

    const bool unnamed = length == 0 || (name[0] == '.' && length < 3) || std::strncmp(name, "..", 2) == 0;
    GS_STD::sprintf(buffer, static_cast<std::size_t>(size), "%s", unnamed ? "initialize" : name);
}

void GS_AudioMan::setPresetName(const char* name)
{
    const GS_parameter* record = findParameter("PCore", "PFile");
    if (record == nullptr || name == nullptr) return;

    char text[256] = {};
    std::memcpy(text, name, strnlen(name, sizeof text - 1));
    GS_STD::removeExtension(text, GS_STD::kPresetExtensions);
    // The parameter refuses a text that does not fit whole, which would leave the previous
    // preset's name standing; a long name is cut to the parameter's capacity instead.
    const auto capacity = static_cast<std::int32_t>(std::clamp(record->maxValue, 0.0f, 256.0f));
    if (capacity <= 0) return;
    const std::size_t kept =
        GS_STD::cutAtCharacter(text, GS_STD::kNoNameLengthLimit, static_cast<std::size_t>(capacity - 1));
    std::memset(text + kept, 0, sizeof text - kept);
    setParameterValueComplex(record->ParamID, text, capacity);
}

void GS_AudioMan::getPresetFolder(char* buffer, std::int32_t size)
{
    const GS_parameter* record = nullptr;
    const char* value = pcoreText(*this, "PFold", &record);
    if (value == nullptr || buffer == nullptr || size <= 0) return;
    const std::size_t length = std::min(boundedLength(value, *record), static_cast<std::size_t>(size - 1));
    std::memcpy(buffer, value, length);
    buffer[length] = '\0';
}

// --- preset files ----------------------------------------------------------------------------

bool GS_AudioMan::loadPreset(const boost::filesystem::path& file)
{
    GS_STD::printf("%s", fmt::format("void GS_AudioMan::loadPreset({})", file.string()).c_str());
    // Every failure answers false, so that callers (the MIDI bank builder) skip the file
    // instead of filing the previous state under its name.
    try {
        // Only a regular file within the preset cap is read.
        std::string refusal;
        const std::unique_ptr<GS_FileView::Buffer::Impl> mapped =
            GS_FileView::FileMap::Impl::load(file, GS_FileView::kPresetFileCap, &refusal);
        if (!mapped) {
            logLoadError(file, refusal.c_str());
            return false;
        }
        const char* data = mapped->data();
        const auto size = static_cast<std::size_t>(mapped->size());
        const std::string extension = file.extension().string();
        if (extension == ".qvp") {
            setStateInfo(data, static_cast<std::int32_t>(size), false);
            return true;
        }
        if (extension == ".fxp") {
            // The state is the chunk after the program file's header.
            if (size < kFxpProgramHeaderSize) return false;
            setStateInfo(data + kFxpProgramHeaderSize, static_cast<std::int32_t>(size - kFxpProgramHeaderSize), false);
            return true;
        }
        if (extension == ".nksf" || extension == ".nksfx") {
            const GS_NksStateReader reader = GS_getNksStateReader();
            if (reader == nullptr) {
                logLoadError(file, "NKS files cannot be read: no NKS reader installed");
                return false;
            }
            const std::string state = reader(file, getPluginID());
            if (state.size() > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max() - 1)) {
                logLoadError(file, "plug-in state too large");
                return false;
            }
            setStateInfo(state.data(), static_cast<std::int32_t>(state.size()), false);
            return true;
        }
        if (extension == ".aupreset") {
            const auto state = gs::plat::propertyListDictionaryData(data, size, "GS_STATE");
            if (!state) return false;
            setStateInfo(reinterpret_cast<const char*>(state->data()), static_cast<std::int32_t>(state->size()),
                         false);
            return true;
        }
        return false;
    } catch (const std::exception& error) {
        logLoadError(file, error.what());
    } catch (...) {
        logLoadError(file, "unknown error");
    }
    return false;
}
