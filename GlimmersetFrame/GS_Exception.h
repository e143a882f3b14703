#pragma once
// The exception family of the chunk and NKS file code.

#include <exception>
#include <string>

class GS_Exception : public std::exception {
public:
    explicit GS_Exception(std::string message);
    ~GS_Exception() override;

    // The message; valid while the exception lives. [any thread]
    const char* what() const noexcept override;

private:
    std::string message;
};

// A value that a chunk or file must hold is missing.
class ValueNotSetException : public GS_Exception {
public:
    using GS_Exception::GS_Exception;
};

// A value has another type than the reader expects.
class ValueTypeException : public GS_Exception {
public:
    using GS_Exception::GS_Exception;
};

// Data that does not follow the format's rules.
class NotStandardConformException : public GS_Exception {
public:
    using GS_Exception::GS_Exception;
};

// An index outside the container it addresses.
class IndexOutOfBoundsException : public GS_Exception {
public:
    using GS_Exception::GS_Exception;
};

// A required object is missing.
class NullPointerException : public GS_Exception {
public:
    using GS_Exception::GS_Exception;
};

// Text or data in an unreadable form.
class FormatException : public GS_Exception {
public:
    using GS_Exception::GS_Exception;
};

class GS_LogOnce;

// Logs what escaped a host's call into a wrapper: "ALERT! <entry> failed: <what>". [any
// thread; on the audio thread only inside a RealTimeLogScope, which queues the line]
void GS_logEscapedException(const char* entry, const std::exception* error) noexcept;
// The same line through `failures`: the same failure again is only counted. [the thread that
// uses `failures`]
void GS_logEscapedException(GS_LogOnce& failures, const char* entry, const std::exception* error) noexcept;
// A call that did not fail: a run of identical failures ends with its count.
void GS_endEscapedRun(GS_LogOnce& failures) noexcept;

// The guard at a binary-interface entry: runs `body` and answers its result; whatever it
// throws is logged and becomes `failure`, the interface's failure value. Nothing thrown ever
// reaches a host.
template <typename Result, typename Body>
Result GS_guardEntry(const char* entry, Result failure, Body&& body) noexcept
{
    try {
        return body();
    } catch (const std::exception& error) {
        GS_logEscapedException(entry, &error);
    } catch (...) {
        GS_logEscapedException(entry, nullptr);
    }
    return failure;
}

// The guard at an entry a host calls over and over (a block function): as above, but a
// failure identical to the one before it is counted rather than logged again, and the next
// call that does not fail logs "<line> repeated N times". `failures` belongs to the entry's
// object: its fixed buffer makes this allocation-free on the audio thread.
template <typename Result, typename Body>
Result GS_guardEntry(GS_LogOnce& failures, const char* entry, Result failure, Body&& body) noexcept
{
    try {
        Result result = body();
        GS_endEscapedRun(failures);
        return result;
    } catch (const std::exception& error) {
        GS_logEscapedException(failures, entry, &error);
    } catch (...) {
        GS_logEscapedException(failures, entry, nullptr);
    }
    return failure;
}
