#pragma once
// A log line that would come with every call of something frequent (a paint, a tick, a drag,
// a render call, a parameter set, a state load, a registration): logged the first time, then
// only counted, and "<line> repeated N times" when the run ends (the gesture is over, the
// condition changed) or when the owner goes. A run is one format: a line of another format
// ends the run before it and is logged. `log` counts the same format with other arguments
// (a count in a loop); `logDistinct` logs a new text of the same format anew (a new model
// code, another product's preset), as the start of a new run. So one object per condition logs
// each condition once per run, however often it is met.
//
// It allocates nothing, takes no lock and keeps the line in a fixed buffer: on the audio
// thread the lines go through the log's real-time queue like every other (GS_STD.h).
// THREADS: one object is used by one thread at a time, the one its owner runs on.

#include "GlimmersetFrame/GS_STD.h"

#include <cstddef>
#include <cstdint>

class GS_LogOnce {
public:
    // Longer lines are cut at this length (terminator included), in the log and in comparing.
    static constexpr std::size_t kLineCapacity = 256;

    // Where the lines go: the log, or standard output (flushed at once) for the diagnostics
    // that are written there.
    enum class Sink { log, standardOutput };

    GS_LogOnce() noexcept = default;
    explicit GS_LogOnce(Sink to) noexcept : sink(to) {}
    // The run ends with its owner: the repeats are reported.
    ~GS_LogOnce();
    // A copy starts without a run: the original alone reports what it counted.
    GS_LogOnce(const GS_LogOnce& other) noexcept : sink(other.sink) {}
    GS_LogOnce& operator=(const GS_LogOnce&) noexcept { return *this; }

    // Logs the line when its format is new, else counts it. True when it was logged.
    template <typename... Args>
    bool log(const char* format, const Args&... args) noexcept
    {
        // The run's own format again is only counted, before its arguments are packed: the
        // pack is large, and a tick or a paint may come here every time.
        if (count > 0 && format == runFormat) return counted();
        return logArgs(format, GS_STD::makeFormatArgs(args...), false);
    }

    // Logs the line when its format or its text is new, else counts it. True when it was
    // logged.
    template <typename... Args>
    bool logDistinct(const char* format, const Args&... args) noexcept
    {
        return logArgs(format, GS_STD::makeFormatArgs(args...), true);
    }

    // Ends the run: "<line> repeated N times" when the line came N more times after it was
    // logged; the next line is logged again.
    void end() noexcept;

private:
    bool logArgs(const char* format, GS_STD::VarArgs args, bool textCounts) noexcept;
    bool counted() noexcept;
    void emit(const char* text) noexcept;

    Sink sink = Sink::log;
    const char* runFormat = nullptr;
    std::int32_t count = 0;
    char line[kLineCapacity] = {};
};
