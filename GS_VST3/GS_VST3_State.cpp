// The VST 3 object's state and the engine's notifications: the state stream (a 4-byte length,
// then the engine's state blob), the project-load rule, the preset name a host's stream
// attributes give, and the restarts and parameter reports that engine notifications become.

#include "GS_VST3/GS_VST3_Processor.h"

#include "GS_VST3/GS_VST3_Text.h"
#include "GS_VST3/GS_VST3_ViewInterface.h"
#include "GS_VST3/NoltParameter.h"
#include "GlimmersetFrame/GS_AudioManager.h"
#include "GlimmersetFrame/GS_FileView.h"
#include "GlimmersetFrame/GS_Exception.h"
#include "GlimmersetFrame/GS_STD.h"
#include "GlimmersetFrame/GS_TextUtils.h"
#include "platform/machine/WallClock.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <string_view>

using namespace gs::vst3;

namespace {

// A length below this is refused before any buffer is made.
constexpr std::int32_t kSmallestState = 9;
// This caps the program name taken from a "#pgm=" header to 28 bytes when it is logged.
constexpr std::size_t kProgramNameChars = 28;
constexpr std::size_t kPathUnits = 1024;  // at most 1023 characters and the terminator

// Reads exactly `count` bytes: a host stream may deliver fewer per call. Only an error
// result, or a read that delivers nothing before the end, fails.
tresult readFully(IBStream* stream, void* buffer, std::int32_t count)
{
    auto* target = static_cast<char*>(buffer);
    std::int32_t done = 0;
    while (done < count) {
        std::int32_t got = 0;
        const tresult result = stream->read(target + done, count - done, &got);
        if (result != kResultOk) return result;
        // An ok read that delivers nothing would otherwise loop forever; a count above what was
        // asked is refused too.
        if (got <= 0 || got > count - done) return kResultFalse;
        done += got;
    }
    return kResultOk;
}

tresult writeFully(IBStream* stream, const void* buffer, std::int32_t count)
{
    const auto* source = static_cast<const char*>(buffer);
    std::int32_t done = 0;
    while (done < count) {
        std::int32_t put = 0;
        const tresult result = stream->write(const_cast<char*>(source + done), count - done, &put);
        if (result != kResultOk) return result;
        // As in readFully, a write that reports no progress or more than asked ends the loop as a
        // failure.
        if (put <= 0 || put > count - done) return kResultFalse;
        done += put;
    }
    return kResultOk;
}

// The bytes from the stream's position to its end, or -1 when the stream cannot tell.
std::int64_t bytesLeft(IBStream* stream)
{
    std::int64_t position = 0;
    std::int64_t end = 0;
    if (stream->tell(&position) != kResultOk) return -1;
    if (stream->seek(0, IBStream::kIBSeekEnd, &end) != kResultOk) return -1;
    std::int64_t back = 0;
    // The stream is sought back to where it was, so the next read starts at the state blob; if it
    // cannot return there, -1 is given. For example, position 4 and end 104 give 100.
    if (stream->seek(position, IBStream::kIBSeekSet, &back) != kResultOk || back != position) return -1;
    return std::max<std::int64_t>(0, end - position);
}

// What a host attached to a state stream, read before the state is applied.
struct StreamAttributes {
    // One reference, let go of also when the host's object throws while it is read.
    Owned<IStreamAttributes> object;
    IAttributeList* list = nullptr;  // the object's
    bool hasStateType = false;
    // Each UTF-16 unit gives at most 3 UTF-8 bytes, so 128 units fit in 384 bytes.
    char stateType[128 * 3] = {};
    bool hasPath = false;
    char path[kPathUnits * 3] = {};

    explicit StreamAttributes(IBStream* stream) : object(queryInterface<IStreamAttributes>(stream))
    {
        if (!object) return;
        list = object->getAttributes();
        if (list == nullptr) return;
        String128 type{};
        if (list->getString("StateType", type, sizeof type) == kResultOk) {
            // The terminator is forced in case the host filled all 128 units.
            type[127] = 0;
            gs::vst3text::toUtf8(type, 128, stateType, sizeof stateType);
            hasStateType = true;
        }
        // The 1024 units live on the heap rather than the stack; the size below is passed in
        // bytes, as getString expects.
        auto wide = std::make_unique<TChar[]>(kPathUnits);
        if (list->getString("FilePathString", wide.get(), kPathUnits * sizeof(TChar)) == kResultOk) {
            wide[kPathUnits - 1] = 0;
            gs::vst3text::toUtf8(wide.get(), kPathUnits, path, sizeof path);
            hasPath = true;
        }
    }

    // Any state type that begins with "Project" counts.
    bool projectState() const { return hasStateType && std::string_view(stateType).starts_with("Project"); }
};

// The text of "PCore" "PFile", bounded by its capacity.
std::string_view presetFileText(GS_AudioMan& engine)
{
    const GS_parameter* record = engine.findParameter("PCore", "PFile");
    if (record == nullptr) return {};
    const auto* text = static_cast<const char*>(engine.getParameterValueComplex(record->ParamID));
    // The parameter's maximum is its byte capacity, clamped to 0..4096, and strnlen keeps within
    // it when the text has no terminator.
    const auto capacity = static_cast<std::size_t>(std::clamp(record->maxValue, 0.0f, 4096.0f));
    if (text == nullptr) return {};
    return std::string_view(text, strnlen(text, capacity));
}

}  // namespace

tresult GS_VST3_Processor::getState(IBStream* stream)
{
    return GS_guardEntry("VST 3 getState", kInternalError, [&] { return writeState(stream); });
}

tresult GS_VST3_Processor::writeState(IBStream* stream)
{
    if (stream == nullptr) return kInvalidArgument;
    if (engine == nullptr) return kResultFalse;
    const std::string_view presetFile = presetFileText(*engine);
    char header[96];
    char name[72] = {};
    // At most 71 bytes are copied, so the name stays terminated and "#pgm=" plus it fits the
    // 96-byte header.
    std::memcpy(name, presetFile.data(), std::min(presetFile.size(), sizeof name - 1));
    GS_STD::sprintf(header, "#pgm=%s", name);

    std::int32_t length = 0;
    const char* blob = engine->getStateInfo(&length, 1, header);
    if (blob == nullptr || length <= 0) {
        GS_STD::printf("Failed to write plugin state");
        return kResultFalse;
    }
    // The length goes first, little-endian. For example, 300 is written as 0x2C 0x01 0x00 0x00.
    const unsigned char size[4] = {static_cast<unsigned char>(length & 0xFF),
                                   static_cast<unsigned char>((length >> 8) & 0xFF),
                                   static_cast<unsigned char>((length >> 16) & 0xFF),
                                   static_cast<unsigned char>((length >> 24) & 0xFF)};
    // A host that cannot take the whole state must hear so, or it saves a broken project.
    if (writeFully(stream, size, 4) != kResultOk || writeFully(stream, blob, length) != kResultOk) {
        GS_STD::printf("Failed to write plugin state");
        return kResultFalse;
    }
    return kResultOk;
}

tresult GS_VST3_Processor::setState(IBStream* stream)
{
    return GS_guardEntry("VST 3 setState", kInternalError, [&] { return readState(stream); });
}

tresult GS_VST3_Processor::readState(IBStream* stream)
{
    GS_STD::printf("setState called on processor");
    if (stream == nullptr) return kInvalidArgument;
    if (engine == nullptr) return kResultFalse;

    unsigned char size[4] = {};
    tresult result = readFully(stream, size, 4);
    if (result != kResultOk) {
        GS_STD::printf("Failed to read plugin state");
        return result;
    }
    // The little-endian prefix is reassembled. A top byte of 0x80 or above makes the length
    // negative, which the check below refuses.
    const auto length = static_cast<std::int32_t>(static_cast<std::uint32_t>(size[0]) |
                                                  (static_cast<std::uint32_t>(size[1]) << 8) |
                                                  (static_cast<std::uint32_t>(size[2]) << 16) |
                                                  (static_cast<std::uint32_t>(size[3]) << 24));
    // The length is outside input: it must fit what the stream still holds (when the stream
    // can tell) and the state cap of every interface before any buffer is made for it.
    const std::int64_t left = bytesLeft(stream);
    // The length must be at least kSmallestState, no more than kStateChunkCap, and no more than
    // the bytes left whenever bytesLeft could tell (a -1 skips that test).
    if (length < kSmallestState || static_cast<std::uint64_t>(length) > GS_FileView::kStateChunkCap || (left >= 0 && length > left)) {
        GS_STD::printf("Incorrect plugin state, byteSize: %d", length);
        return kInvalidArgument;
    }
    // nothrow turns a failed allocation into kOutOfMemory instead of an exception.
    std::unique_ptr<char[]> blob(new (std::nothrow) char[static_cast<std::size_t>(length)]);
    if (blob == nullptr) {
        GS_STD::printf("Incorrect plugin state, byteSize: %d", length);
        return kOutOfMemory;
    }
    result = readFully(stream, blob.get(), length);
    if (result != kResultOk) {
        GS_STD::printf("Failed to read plugin state");
        return result;
    }

    // The host's own word that this is a project counts as much as the timing: a project may
    // be restored more than a second after initialize.
    const StreamAttributes attributes(stream);
    // initTime is in wall-clock seconds, so a setState within the same second as initialize counts
    // as a project load.
    const bool sameSecond = gs::plat::wallClockSeconds() - initTime <= 0;
    // A host named "Cakewalk", in any ASCII case, always counts as a project load.
    const bool cakewalk = gs::vst3text::equalsIgnoringAsciiCase(engine->getHostName(), "Cakewalk");
    const bool projectLoad = sameSecond || cakewalk || attributes.projectState();
    if (projectLoad) {
        // The flag is set before the engine applies the blob below.
        engine->getProcessDescription()->stored = true;
        GS_STD::printf("IN SONG!");
    }

    const std::string_view text(blob.get(), static_cast<std::size_t>(length));
    if (text.starts_with("#pgm=")) {
        const std::string_view rest = text.substr(5);
        // The name ends at the first newline, at the blob's end, or after 28 bytes, whichever
        // comes first. For example, "#pgm=Lead\n..." gives "Lead"; with no newline, npos loses the
        // min.
        const std::size_t end = std::min({rest.find('\n'), rest.size(), kProgramNameChars});
        char name[kProgramNameChars + 1] = {};
        std::memcpy(name, rest.data(), end);
        GS_STD::printf("hasProgramName %s", name);
    } else {
        GS_STD::printf("hasProgramName false");
    }

    // projectLoad tells the engine whether this state comes with a project.
    engine->setStateInfo(blob.get(), length, projectLoad);

    if (!attributes.object) {
        GS_STD::printf("No streamAttributes pointer");
    } else if (attributes.list == nullptr) {
        GS_STD::printf("No streamAttributes attributes");
    } else {
        if (!attributes.hasStateType) {
            GS_STD::printf("No PresetAttributes::kStateType");
        } else if (attributes.projectState()) {
            // A project state type sets the flag again after the engine has applied the state.
            engine->getProcessDescription()->stored = true;
        } else {
            GS_STD::printf("Not StateType::kProject");
        }
        if (!attributes.hasPath) {
            GS_STD::printf("No PresetAttributes::kFilePathStringType");
        } else {
            // The path is copied because `attributes` is const and removeExtension edits its text
            // in place.
            char path[sizeof attributes.path];
            std::memcpy(path, attributes.path, sizeof path);
            GS_STD::printf("Preset path: '%s'", path);
            GS_STD::removeExtension(path, "vstpreset,fxp,fxb,qvp");
            const char* name = path;
            // The name is what follows the last '/' or '\\'. For example, "/a/b/Pad.vstpreset"
            // becomes "Pad" once the extension is gone.
            for (const char* c = path; *c != '\0'; ++c) {
                if (*c == '/' || *c == '\\') name = c + 1;
            }
            GS_STD::printf("Preset name: '%s'", name);
            engine->setPresetName(name);
        }
    }
    // An attached editor is told, so its preset list can show the preset just loaded.
    if (view != nullptr) view->presentPresetChanged();
    GS_STD::printf("done with setState on processor");
    return kResultOk;
}

// --- engine notifications --------------------------------------------------------------------------

void GS_VST3_Processor::hostCallback(std::int32_t code, std::int32_t value, void* user)
{
    // `user` is the processor handed to the engine with this callback; a null one is ignored.
    if (user != nullptr) static_cast<GS_VST3_Processor*>(user)->handleNotification(code, value);
}

void GS_VST3_Processor::handleNotification(std::int32_t code, std::int32_t value)
{
    if (engine == nullptr) return;
    switch (code) {
    // Here `value` is a parameter index. Complex parameters reach only an attached view. A number
    // goes to the host when the parameter is automatable and published, and otherwise to an
    // attached view.
    case 1: {
        const GS_parameter* record = engine->parameterRecord(value);
        if (record == nullptr) return;
        if (kindOf(*record) == k_complex) {
            if (view == nullptr) return;
            const void* text = engine->getParameterValueComplex(value);
            if (view->isAttached()) view->extern_setParameter(record->ParamID, text, 0);
            return;
        }
        float current = engine->getParameterValue(value, false);
        // A publishedIndex of 0 or more is the parameter's VST 3 ID; setParamNormalized expects
        // the value in 0..1.
        if (isAutomatable(*record) && record->publishedIndex >= 0) {
            const ParamValue normalized = NoltParameter(*record).toNormalized(current);
            setParamNormalized(static_cast<ParamID>(record->publishedIndex), normalized);
        } else if (view != nullptr && view->isAttached()) {
            view->extern_setParameter(record->ParamID, &current, 0);
        }
        return;
    }
    case 2: restart(kParamValuesChanged); return;
    case 3:
        GS_STD::printf("%s VST3 telling %s host about latency change, host should request number of latency "
                       "samples next",
                       engine->getProcessDescription()->sub, engine->getHostName());
        // The flag is raised before the restart, which is what makes the host ask for the latency.
        latencyLogPending = true;
        restart(kLatencyChanged);
        return;
    case 8: restart(kMidiCCAssignmentChanged); return;
    default: return;
    }
}

void GS_VST3_Processor::restart(std::int32_t flags)
{
    // Without a component handler the restart is dropped.
    if (componentHandler != nullptr) componentHandler->restartComponent(flags);
}
