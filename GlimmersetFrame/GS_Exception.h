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
