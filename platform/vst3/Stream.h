#pragma once
// Byte streams of the VST 3 interface (IBStream, through which hosts hand over states), the
// attributes a host may attach to a state stream (IStreamAttributes and IAttributeList), and
// MemoryStream, a stream over a growable block of memory.
//
// THREADS: hosts hand states over on their main thread; a stream is used by one thread at a
// time.

#include "platform/vst3/Unknown.h"

#include <vector>

namespace gs::vst3 {

class IBStream : public FUnknown {
public:
    enum SeekMode : int32 { kIBSeekSet = 0, kIBSeekCur = 1, kIBSeekEnd = 2 };

    // Reads at most `numBytes`; a stream may deliver fewer than asked and still succeed.
    virtual tresult read(void* buffer, int32 numBytes, int32* numBytesRead = nullptr) = 0;
    virtual tresult write(void* buffer, int32 numBytes, int32* numBytesWritten = nullptr) = 0;
    virtual tresult seek(int64 position, int32 mode, int64* result = nullptr) = 0;
    virtual tresult tell(int64* position) = 0;

    static constexpr FUID iid = FUID::fromWords(0xC3BF6EA2, 0x30994752, 0x9B6BF990, 0x1EE33E9B);

protected:
    ~IBStream() = default;
};

using AttrID = const char*;

// Typed values by key.
class IAttributeList : public FUnknown {
public:
    virtual tresult setInt(AttrID id, int64 value) = 0;
    virtual tresult getInt(AttrID id, int64& value) = 0;
    virtual tresult setFloat(AttrID id, double value) = 0;
    virtual tresult getFloat(AttrID id, double& value) = 0;
    virtual tresult setString(AttrID id, const TChar* string) = 0;
    // Copies the string with its terminator into `string`, at most `sizeInBytes` bytes.
    virtual tresult getString(AttrID id, TChar* string, uint32 sizeInBytes) = 0;
    virtual tresult setBinary(AttrID id, const void* data, uint32 sizeInBytes) = 0;
    virtual tresult getBinary(AttrID id, const void*& data, uint32& sizeInBytes) = 0;

    static constexpr FUID iid = FUID::fromWords(0x1E5F0AEB, 0xCC7F4533, 0xA2544011, 0x38AD5EE4);

protected:
    ~IAttributeList() = default;
};

// What a host says about a state stream: the file it comes from and typed attributes, among
// them "StateType" and "FilePathString".
class IStreamAttributes : public FUnknown {
public:
    virtual tresult getFileName(String128 name) = 0;
    // The attribute list, owned by the stream (no reference is added), or null.
    virtual IAttributeList* getAttributes() = 0;

    static constexpr FUID iid = FUID::fromWords(0xD6CE2FFC, 0xEFAF4B8C, 0x9E74F1BB, 0x12DA44B4);

protected:
    ~IStreamAttributes() = default;
};

// A stream over memory it owns: writes grow it, reads stop at its end. [one thread at a time]
class MemoryStream : public FObject, public IBStream {
public:
    MemoryStream() = default;
    // A stream that starts with a copy of `size` bytes, positioned at 0.
    MemoryStream(const void* data, int32 size);

    tresult queryInterface(const TUID iid, void** object) override;
    uint32 addRef() override { return FObject::addRef(); }
    uint32 release() override { return FObject::release(); }

    tresult read(void* buffer, int32 numBytes, int32* numBytesRead = nullptr) override;
    tresult write(void* buffer, int32 numBytes, int32* numBytesWritten = nullptr) override;
    tresult seek(int64 position, int32 mode, int64* result = nullptr) override;
    tresult tell(int64* position) override;

    const char* isA() const override { return "MemoryStream"; }

    using FObject::isA;
    bool isTypeOf(const char* className, bool askBaseClass = true) const override;

    const std::vector<char>& bytes() const noexcept { return content; }
    int64 position() const noexcept { return cursor; }

private:
    std::vector<char> content;
    int64 cursor = 0;
};

}  // namespace gs::vst3
