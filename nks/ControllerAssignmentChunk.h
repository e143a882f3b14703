#pragma once
// The controller assignment chunk (RIFF id NICA): pages of eight controller slots, each slot
// one parameter assignment; and the page builder that makes one from the engine's controller
// layout.
// Threads: like every chunk, one thread at a time, never the audio thread.

#include "nks/MsgPackChunk.h"

#include "GlimmersetFrame/GS_ControllerLayout.h"

#include <string>
#include <vector>

// The keys of one parameter assignment, in their fixed order (also the write order).
class ParameterAssignmetChunkProperty : public MsgPackKeyValuePairDefinition {
public:
    using MsgPackKeyValuePairDefinition::MsgPackKeyValuePairDefinition;
    ~ParameterAssignmetChunkProperty() override;
    void registerMembers() override;

    static ParameterAssignmetChunkProperty* id();        // "id", integer: the parameter's index
    static ParameterAssignmetChunkProperty* name();      // "name", text, required
    static ParameterAssignmetChunkProperty* section();   // "section", text: starts a group of slots
    static ParameterAssignmetChunkProperty* autoname();  // "autoname", boolean
    static ParameterAssignmetChunkProperty* vflag();     // "vflag", boolean
};

// The one key of the controller assignment chunk.
class ControllerAssignmetChunkProperty : public MsgPackKeyValuePairDefinition {
public:
    using MsgPackKeyValuePairDefinition::MsgPackKeyValuePairDefinition;
    ~ControllerAssignmetChunkProperty() override;
    void registerMembers() override;

    static ControllerAssignmetChunkProperty* ni8();  // "ni8", array of pages, checked by validateState
};

// One controller slot. A new one already holds "name" = "unassigned".
class ParameterAssignmetChunk : public MsgPackChunk {
public:
    ParameterAssignmetChunk();

    // Appends the map of the set keys; no validation.
    std::uint64_t write(std::stringstream& stream) override;
    bool validateState() override;  // always true
    MsgPackChunk* getSubChunk(const std::string& key) override;
    bool parseArray(const std::string& key, const msgpack::object& array) override;  // ignored, true
};

class ControllerAssignmentChunk : public MsgPackChunk {
public:
    using Page = std::vector<ParameterAssignmetChunk>;

    // No pages.
    ControllerAssignmentChunk();

    // The page builder: one page of 8 slots per layout page, the layout's parameters filling the
    // slots in order across the page's sections. Throws IndexOutOfBoundsException (after a log
    // line) when a page holds more than 8 layout parameters, empty slots included.
    ControllerAssignmentChunk(std::vector<GS_ControllerLayoutPage>::const_iterator firstPage,
                              std::vector<GS_ControllerLayoutPage>::const_iterator endOfPages);

    // Validates, then appends {"ni8": [[slot maps]...]}; on a validation error nothing is
    // appended.
    std::uint64_t write(std::stringstream& stream) override;
    // Throws ValueNotSetException "no pages!" without pages, the slots' own validation errors,
    // and NotStandardConformException when two slots of one page carry the same section with no
    // other section between them.
    bool validateState() override;
    MsgPackChunk* getSubChunk(const std::string& key) override;
    // "ni8": appends one page per inner array, with at most its first 8 maps. Other keys are
    // ignored. Answers true.
    bool parseArray(const std::string& key, const msgpack::object& array) override;

    const std::vector<Page>& getPages() const { return pages; }

private:
    std::vector<Page> pages;
};
