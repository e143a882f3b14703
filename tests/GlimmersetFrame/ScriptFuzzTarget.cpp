// The fuzz target over the script compiler and machine. Whatever the bytes, reading them as the
// script blocks of one preset text must end in log lines and a clean refusal or a finished run:
// no crash, no read or write outside the machine, no endless loop, no leak.
//
// The bytes are one preset text's scripts: the first block starts at the first byte, each
// further block behind the characters the previous one consumed, all on one machine, as the
// preset reader hands them over. Names reach the test objects of ScriptTestObjects.h and,
// for every other name, a resolver without an engine.
//
// Built as an ordinary function into gs_script_compiler_tests, which replays the checked-in
// corpus (tests/GlimmersetFrame/script_corpus) through it; with clang and GS_SCRIPT_FUZZER it
// becomes a libFuzzer program.

#include "GlimmersetFrame/GS_ScriptMachine.h"
#include "GlimmersetFrame/GS_STD.h"

#include "tests/GlimmersetFrame/ScriptFuzzLimits.h"
#include "tests/GlimmersetFrame/ScriptTestObjects.h"

#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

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
    // At most this many blocks per text, so that one input cannot run for minutes.
    constexpr int kMaxBlocks = 16;

    std::vector<char> text(bytes, bytes + size);
    text.push_back(0);
    const std::size_t length = std::strlen(text.data());

    gs::test::TestKeyWords keyWords;
    auto machine = std::make_unique<GS_MachineCompiler>(&keyWords);
    std::size_t position = 0;
    std::int32_t line = 1;
    for (int block = 0; block < kMaxBlocks && position < length; ++block) {
        const std::int32_t consumed = machine->compileAndRun(text.data() + position, line, 0);
        if (consumed < 0 || static_cast<std::size_t>(consumed) > length - position) __builtin_trap();
        // An error at the very first character consumes nothing: the reader skips it.
        position += consumed > 0 ? static_cast<std::size_t>(consumed) : 1u;
        line = machine->lineNumber;
    }
    // The text is given back exactly as it came.
    if (std::memcmp(text.data(), bytes, length) != 0) __builtin_trap();
    machine.reset();
    keyWords.clear();
    return 0;
}
