/*
 * Builds and reads the controller-assignment chunk as MessagePack: a map with the single key
 * "ni8", whose value is an array of pages, each an array of up to eight slot maps. Building from
 * layout pages fills each page's slots from its sections' parameters. validateState refuses
 * layouts whose section groups would run together, and write validates before it emits anything.
 * parseArray reads the same shape back into pages.
 */
#include "nks/ControllerAssignmentChunk.h"

#include "GlimmersetFrame/GS_STD.h"

#include <msgpack.hpp>

// The key objects live for the whole process (a SmartEnum is never destroyed) and are made on
// first use, so no start-up order between units matters.
#define GS_SLOT_KEY(function, type, text, required)                                                      \
    ParameterAssignmetChunkProperty* ParameterAssignmetChunkProperty::function()                        \
    {                                                                                                   \
        static ParameterAssignmetChunkProperty& key = *new ParameterAssignmetChunkProperty(type, text, required); \
        return &key;                                                                                    \
    }

// Each key has its MessagePack type and its text, and its last argument is true only for name.
// Each is one heap object that every slot shares.
GS_SLOT_KEY(id, kMsgPackInteger, "id", false)
GS_SLOT_KEY(name, kMsgPackText, "name", true)
GS_SLOT_KEY(section, kMsgPackText, "section", false)
GS_SLOT_KEY(autoname, kMsgPackBoolean, "autoname", false)
GS_SLOT_KEY(vflag, kMsgPackBoolean, "vflag", false)

#undef GS_SLOT_KEY

ParameterAssignmetChunkProperty::~ParameterAssignmetChunkProperty() = default;

void ParameterAssignmetChunkProperty::registerMembers()
{
    add(id());
    add(name());
    add(section());
    add(autoname());
    add(vflag());
}

// The outer map's only key, typed as an array; like the slot keys, it is made once and never
// destroyed.
ControllerAssignmetChunkProperty* ControllerAssignmetChunkProperty::ni8()
{
    static ControllerAssignmetChunkProperty& key = *new ControllerAssignmetChunkProperty(kMsgPackArray, "ni8", true);
    return &key;
}

ControllerAssignmetChunkProperty::~ControllerAssignmetChunkProperty() = default;

void ControllerAssignmetChunkProperty::registerMembers() { add(ni8()); }

// ---------------------------------------------------------------------------------------------
// One slot

ParameterAssignmetChunk::ParameterAssignmetChunk() : MsgPackChunk(ParameterAssignmetChunkProperty::name())
{
    // A new slot starts out named "unassigned", so even a slot that no parameter fills still has a
    // name.
    setStringProperty(ParameterAssignmetChunkProperty::name(), "unassigned");
}

std::uint64_t ParameterAssignmetChunk::write(std::stringstream& stream)
{
    // Answers the number of bytes this slot added, as the stream's length after writing minus its
    // length before. The map header's count comes from properties, so it has to agree with what
    // writeProperties emits.
    const std::uint64_t before = contentLength(stream);
    writeMapHeader(stream, static_cast<std::uint32_t>(properties.size()));
    writeProperties(stream);
    return contentLength(stream) - before;
}

// A slot has no rule of its own, no sub-chunks and no arrays, so these three accept whatever they
// are given.
bool ParameterAssignmetChunk::validateState() { return true; }

MsgPackChunk* ParameterAssignmetChunk::getSubChunk(const std::string&) { return nullptr; }

bool ParameterAssignmetChunk::parseArray(const std::string&, const msgpack::object&) { return true; }

// ---------------------------------------------------------------------------------------------
// Pages

namespace {
// The page width: building throws past it, and parsing drops the slots beyond it.
constexpr int kSlotsPerPage = 8;
}

ControllerAssignmentChunk::ControllerAssignmentChunk() : MsgPackChunk(ControllerAssignmetChunkProperty::ni8()) {}

ControllerAssignmentChunk::ControllerAssignmentChunk(std::vector<GS_ControllerLayoutPage>::const_iterator firstPage,
                                                     std::vector<GS_ControllerLayoutPage>::const_iterator endOfPages)
    : ControllerAssignmentChunk()
{
    // p and j serve only as the numbers in the messages and as slot positions. j runs across all
    // the sections of a page, so sections of 3 and 6 parameters throw at the ninth parameter, j =
    // 8.
    int p = 0;
    for (auto layoutPage = firstPage; layoutPage != endOfPages; ++layoutPage, ++p) {
        // Each page is made with eight slots, so the slots after the last parameter keep their
        // default name.
        Page& page = pages.emplace_back(kSlotsPerPage);
        int j = 0;
        for (const GS_ControllerLayoutPageSection& section : layoutPage->sections) {
            // A section's heading goes on its first filled slot; empty slots pass it on.
            bool sectionPending = true;
            for (const GS_ControllerLayoutParameter& parameter : section.parameters) {
                if (j >= kSlotsPerPage) {
                    GS_STD::printf("Too many param on page %d, param %d", p, j);
                    throw IndexOutOfBoundsException(formatString("Error: index %d out of bounds, only 8 params exist", j));
                }
                ParameterAssignmetChunk& slot = page[static_cast<std::size_t>(j)];
                // A null parameter is an empty controller slot: it is named "unset" and gets no id
                // and no section, so the section's heading passes to the next filled slot.
                if (parameter.parameter != nullptr) {
                    slot.setIntProperty(ParameterAssignmetChunkProperty::id(), parameter.parameter->publishedIndex);
                    slot.setStringProperty(ParameterAssignmetChunkProperty::name(), parameter.name);
                    // For example, a section "Filter" of [empty, Cutoff, Reso] puts its heading on
                    // Cutoff alone.
                    if (sectionPending) {
                        slot.setStringProperty(ParameterAssignmetChunkProperty::section(), section.name);
                        sectionPending = false;
                    }
                    slot.setBoolProperty(ParameterAssignmetChunkProperty::autoname(), false);
                    slot.setBoolProperty(ParameterAssignmetChunkProperty::vflag(), false);
                    GS_STD::printf("added %s to section %s on page %s", parameter.name, section.name, layoutPage->name);
                } else {
                    slot.setStringProperty(ParameterAssignmetChunkProperty::name(), "unset");
                    slot.setBoolProperty(ParameterAssignmetChunkProperty::autoname(), false);
                    slot.setBoolProperty(ParameterAssignmetChunkProperty::vflag(), false);
                    GS_STD::printf("added empty controller slot section %s on page %s", section.name, layoutPage->name);
                }
                ++j;
            }
        }
    }
}

std::uint64_t ControllerAssignmentChunk::write(std::stringstream& stream)
{
    // Validating first means a layout that validateState refuses has written nothing.
    doValidateState();
    const std::uint64_t before = contentLength(stream);
    // One map entry, "ni8", whose value is the array of pages, each of them an array of its slots'
    // maps.
    writeMapHeader(stream, 1);
    writeText(stream, "ni8");
    writeArrayHeader(stream, static_cast<std::uint32_t>(pages.size()));
    for (Page& page : pages) {
        writeArrayHeader(stream, static_cast<std::uint32_t>(page.size()));
        for (ParameterAssignmetChunk& slot : page) slot.write(stream);
    }
    return contentLength(stream) - before;
}

bool ControllerAssignmentChunk::validateState()
{
    // A chunk with no pages is refused outright.
    if (pages.empty()) throw ValueNotSetException("no pages!");
    for (Page& page : pages) {
        // Two equal headings with only unheaded slots between them would merge into one group.
        std::string previousSection;
        for (ParameterAssignmetChunk& slot : page) {
            slot.doValidateState();
            const MsgPackKeyValuePair* section = slot.findProperty(ParameterAssignmetChunkProperty::section());
            if (section == nullptr) continue;
            const std::string& text = section->getStringValue();
            // previousSection changes only at headed slots, so the headings "Filter", none,
            // "Filter" throw, while "Filter", "Env", "Filter" pass. It starts empty on each page,
            // so equal headings on neighbouring pages are allowed.
            if (!previousSection.empty() && previousSection == text) {
                throw NotStandardConformException(formatString(
                    "Two controllers with same section name \"%s\" next to each other, on the same page. NI really "
                    "doesn't like that.. Death by snu snu!!",
                    text));
            }
            previousSection = text;
        }
    }
    return true;
}

MsgPackChunk* ControllerAssignmentChunk::getSubChunk(const std::string&) { return nullptr; }

bool ControllerAssignmentChunk::parseArray(const std::string& key, const msgpack::object& array)
{
    // Array keys other than "ni8" are ignored.
    if (key != "ni8") return true;
    const msgpack::object_array& filePages = array.via.array;
    // Every page is checked to be an array before any page is added, so a bad entry throws and
    // adds no pages.
    for (std::uint32_t i = 0; i < filePages.size; ++i) {
        if (filePages.ptr[i].type != msgpack::type::ARRAY) throw msgpack::type_error();
    }
    for (std::uint32_t i = 0; i < filePages.size; ++i) {
        const msgpack::object_array& slots = filePages.ptr[i].via.array;
        pages.emplace_back();
        // A page in the file keeps at most eight slots, and a shorter page keeps only the slots it
        // has.
        for (std::uint32_t j = 0; j < slots.size && j < kSlotsPerPage; ++j) {
            ParameterAssignmetChunk slot;
            slot.parseMap(slots.ptr[j]);
            pages.back().push_back(std::move(slot));
        }
    }
    return true;
}
