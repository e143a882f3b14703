#pragma once
// Text held as 16-bit units (UTF-16), converted from and to the system's narrow encoding.
// The framework's printf prints it with %S. The buffer lives on the plain heap.
// Any thread may use a string; a string that changes is not shared between threads.

#include <cstddef>

class GS_String {
public:
    // Converts `text` from the system encoding; text that cannot be read in it becomes one
    // '?' per byte, and a null text is read as empty. An exhausted heap leaves the string
    // without buffer.
    explicit GS_String(const char* text);
    GS_String(const GS_String& other);
    GS_String& operator=(const GS_String& other);
    virtual ~GS_String();

    // "GS_String:" followed by the first 32 characters (a surrogate pair cut at the 32nd unit
    // is left out), in an area shared by all strings: each call overwrites the previous
    // result. A string without buffer stops the process. [one thread at a time]
    virtual const char* getDescription() const;

    // Converts the text into the system encoding: at most `size` bytes and a terminator
    // (the target holds size + 1 bytes); never splits a character. Characters the encoding
    // cannot represent become '?'. A string without buffer stops the process.
    void getCString(char* target, int size) const;

    // Appends a zero-terminated 16-bit text (a piece of this string's own text included).
    // A null argument, or a string without buffer, stops the process. When the heap cannot
    // grow the buffer, the string is left without buffer.
    void append(const char16_t* text);

    // Number of 16-bit units before the terminator. A string without buffer stops the process.
    int length() const;

    // The units, or null when the string has no buffer.
    const char16_t* units() const { return buffer; }

private:
    void checkValid() const;

    char16_t* buffer = nullptr;
};
