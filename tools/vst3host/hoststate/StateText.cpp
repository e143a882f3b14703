/*
 * Reads the FDN module's model code out of a saved plug-in state. paramsRecord scans the state
 * text line by line for the record number that "Params=" gives within the "#cm=FDN" section; the
 * packed section is then unpacked with the framework's reader, and its records are walked header
 * by header until that number is reached. Every record size is checked against the unpacked row
 * before use, and "?" stands for any state that does not yield a code.
 */
#include "tools/vst3host/hoststate/StateText.h"

#include "GlimmersetFrame/GS_MemoryRecord.h"
#include "GlimmersetFrame/GS_ParaManState.h"
#include "ObjectLibrary/GS_DelayNetModel.h"

#include <charconv>
#include <cstring>
#include <string_view>

namespace gs::vst3host {

namespace {

// The source name and line constant are passed with the buffer's release below.
constexpr const char* kSource = "tools/vst3host/StateText";
constexpr int kLineUnpackedRelease = 59;  // the unpacked state's buffer

// The record number of "Params" in the "FDN" module's section, or -1.
int paramsRecord(std::string_view text)
{
    bool inReverb = false;
    std::size_t position = 0;
    while (position < text.size()) {
        const std::size_t end = std::min(text.find('\n', position), text.size());
        const std::string_view line = text.substr(position, end - position);
        position = end + 1;
        // Each "#cm=" line opens a new module section, so inReverb holds only until the next
        // section begins.
        if (line.starts_with("#cm=")) inReverb = line == "#cm=FDN";
        if (!inReverb || !line.starts_with("Params=")) continue;
        int record = -1;
        const std::string_view digits = line.substr(7);
        // Digits that do not parse give -1; a negative number such as "-3" parses but is turned
        // into "?" by the caller.
        if (std::from_chars(digits.data(), digits.data() + digits.size(), record).ec != std::errc()) return -1;
        return record;
    }
    return -1;
}

}  // namespace

std::string modelCodeFromState(const std::vector<char>& state)
{
    // The first 4 bytes are the length prefix and are skipped unread; a state of 4 bytes or fewer
    // has no text.
    if (state.size() <= 4) return "?";
    return modelCodeFromStateText(std::string_view(state.data() + 4, state.size() - 4));
}

std::string modelCodeFromStateText(std::string_view text)
{
    const int record = paramsRecord(text);
    if (record < 0) return "?";

    GS_StateRecordBuffer buffer;
    const GS_PackedSection::Unpacked unpacked =
        GS_PackedSection::unpack(text.data(), static_cast<std::int32_t>(text.size()), 0, buffer);
    std::string code = "?";
    std::int32_t offset = 0;
    // When unpack yields no row the loop never runs and the code stays "?".
    for (int k = 0; unpacked.row != nullptr; ++k) {
        if (offset + GS_StateRecord::kHeadBytes > unpacked.rowLength) break;
        std::int32_t size = 0;
        // The size is copied rather than read through a cast because the header need not be
        // aligned.
        std::memcpy(&size, unpacked.row + offset + 4, sizeof size);
        // A negative size or one running past the row ends the walk, so a damaged state gives "?"
        // instead of reading beyond the buffer.
        if (size < 0 || size > unpacked.rowLength - offset - GS_StateRecord::kHeadBytes) break;
        if (k == record) {
            const auto* data = reinterpret_cast<const char*>(unpacked.row + offset + GS_StateRecord::kHeadBytes);
            // The code ends at the first null within the record, or at its size if there is none.
            code.assign(data, strnlen(data, static_cast<std::size_t>(size)));
            break;
        }
        offset += GS_StateRecord::kHeadBytes + size;
    }
    if (buffer.bytes != nullptr) GS_MemoryRecord::release(buffer.bytes, kSource, kLineUnpackedRelease);
    return code;
}

std::string modelInWords(const std::string& code)
{
    if (code == "?") return code;
    // A code whose parse sets setUpNetwork is reported as the default model rather than as its
    // text.
    if (DelayNetModelCode::parse(code.c_str(), code.size()).setUpNetwork) return "the default model (no code set)";
    return code;
}

}  // namespace gs::vst3host
