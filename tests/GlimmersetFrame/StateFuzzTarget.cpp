// The fuzz target over the state reader. Whatever the bytes, reading them as a state blob or
// preset text must end in log lines and a partly applied state: no crash, no read or write
// outside the text or the manager's buffers, no endless loop, no leak, no allocation of what a
// size in the text claims.
//
// The bytes are read at one of the three levels (a preset, a project restore, one module's
// settings through message kSelectedState), chosen by the input's length so that every byte stays part of
// the text, into one engine of the state tests' rig, which has a parameter of every kind; then
// the state that results is written and read back, so that whatever the reader accepted also
// passes through the writer and the packer. The engine is built once per process and put back
// to its first state after each input, so that no input depends on the ones before it.
//
// Built as an ordinary function into gs_state_tests, which replays the checked-in corpus
// (tests/GlimmersetFrame/state_corpus) through it; with clang and GS_STATE_FUZZER it becomes a
// libFuzzer program.

#include "GlimmersetFrame/GS_ParaMan.h"
#include "GlimmersetFrame/GS_STD.h"

#include "tests/GlimmersetFrame/ScriptFuzzLimits.h"
#include "tests/GlimmersetFrame/StateTestRig.h"

#include <cstdint>
#include <cstring>
#include <vector>

namespace {

// The rig engaged, with the state it started in (written once, read back after each input).
struct FuzzRig {
    gs::test::StateRig rig;
    std::vector<char> firstState;

    FuzzRig()
    {
        rig.engage();
        std::int32_t length = 0;
        const char* blob = rig.paraMan->getStateInfo(&length, 0, nullptr);
        firstState.assign(blob, blob + length);
        firstState.push_back('\0');
    }
};

FuzzRig& fuzzRig()
{
    static FuzzRig* instance = new FuzzRig();
    return *instance;
}

// The text in a buffer of exactly its size and a terminator, as the engine hands it over.
std::vector<char> terminated(const void* bytes, std::size_t size)
{
    std::vector<char> text(size + 1, '\0');
    std::memcpy(text.data(), bytes, size);
    return text;
}

void readAt(GS_ParaMan& paraMan, const void* bytes, std::size_t size, std::int32_t level)
{
    const std::vector<char> text = terminated(bytes, size);
    paraMan.setStateInfo(text.data(), static_cast<std::int32_t>(size), level);
}

}  // namespace

// libFuzzer calls this once before the first input: the log is switched off, so that each
// run costs the reading and not the writing of its log lines, and the scripts' run guards are
// lowered, so that a script that loops or declares huge arrays stops within milliseconds
// instead of at the product's limits (the corpus replay in the test suite keeps those).
extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    GS_STD::setLogSink(GS_STD::discardLog);
    GS_MachineCompiler::setRunLimits(gs::test::kFuzzRunLimits);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size)
{
    if (size == 0 || size > 0x100000) return 0;
    FuzzRig& f = fuzzRig();
    GS_ParaMan& paraMan = *f.rig.paraMan;

    switch (size % 3) {
    case 0:
        readAt(paraMan, bytes, size, 0);
        break;
    case 1:
        readAt(paraMan, bytes, size, 1);
        break;
    default: {
        std::vector<char> text = terminated(bytes, size);
        paraMan.receiveMessage(nullptr, GS_Message::kSelectedState, f.rig.fdn->getModuleID(), text.data());
        break;
    }
    }

    std::int32_t length = 0;
    // readAt copies the blob before the reader can change the manager's text buffer.
    const char* blob = paraMan.getStateInfo(&length, 0, "#pgm=fuzz");
    readAt(paraMan, blob, static_cast<std::size_t>(length), 1);

    // Back to the first state; what the engine recorded of the host calls goes too.
    paraMan.setStateInfo(f.firstState.data(), static_cast<std::int32_t>(f.firstState.size() - 1), 1);
    f.rig.engine->notifications.clear();
    f.rig.engine->midiCalls.clear();
    return 0;
}
