/*
 * Implements MemoryStream over a vector of bytes and an int64 cursor. read copies from the cursor
 * up to the end, write grows the vector as needed, and seek may move the cursor anywhere from 0
 * up, even past the end. A read past the end yields no bytes; a write there fills the gap with
 * zeros first.
 */
#include "platform/vst3/Stream.h"

#include <algorithm>
#include <limits>

namespace gs::vst3 {

MemoryStream::MemoryStream(const void* data, int32 size)
{
    // A null pointer or a size of zero or less leaves the stream empty.
    if (data != nullptr && size > 0) {
        const char* bytes = static_cast<const char*>(data);
        content.assign(bytes, bytes + size);
    }
}

tresult MemoryStream::queryInterface(const TUID iid, void** object)
{
    if (object == nullptr) return kInvalidArgument;
    // Only IBStream is answered here; every other id goes on to FObject.
    if (answerInterface<IBStream>(iid, object, this)) return kResultOk;
    return FObject::queryInterface(iid, object);
}

tresult MemoryStream::read(void* buffer, int32 numBytes, int32* numBytesRead)
{
    // It is zeroed first, so a refused call still reports 0 bytes.
    if (numBytesRead != nullptr) *numBytesRead = 0;
    if (numBytes < 0 || (buffer == nullptr && numBytes > 0)) return kInvalidArgument;
    // After a seek past the end the difference goes negative and is clamped: with 10 bytes and the
    // cursor at 14, count is 0 and the cursor stays at 14.
    const int64 available = std::max<int64>(0, static_cast<int64>(content.size()) - cursor);
    const auto count = static_cast<int32>(std::min<int64>(numBytes, available));
    if (count > 0) std::memcpy(buffer, content.data() + cursor, static_cast<std::size_t>(count));
    cursor += count;
    if (numBytesRead != nullptr) *numBytesRead = count;
    return kResultOk;
}

tresult MemoryStream::write(void* buffer, int32 numBytes, int32* numBytesWritten)
{
    if (numBytesWritten != nullptr) *numBytesWritten = 0;
    if (numBytes < 0 || (buffer == nullptr && numBytes > 0)) return kInvalidArgument;
    int64 end = 0;
    // The end is kept within int32, so the stream never exceeds that many bytes. A cursor 5 below
    // the int32 maximum with 10 bytes to write is refused before anything changes.
    if (__builtin_add_overflow(cursor, static_cast<int64>(numBytes), &end) || end > std::numeric_limits<int32>::max()) {
        return kOutOfMemory;
    }
    // resize zero-fills any gap: with 4 bytes, the cursor at 8 and 2 bytes written, the size
    // becomes 10 and bytes 4 to 7 are zero.
    if (end > static_cast<int64>(content.size())) content.resize(static_cast<std::size_t>(end));
    if (numBytes > 0) std::memcpy(content.data() + cursor, buffer, static_cast<std::size_t>(numBytes));
    cursor = end;
    if (numBytesWritten != nullptr) *numBytesWritten = numBytes;
    return kResultOk;
}

tresult MemoryStream::seek(int64 position, int32 mode, int64* result)
{
    int64 base = 0;
    switch (mode) {
    case kIBSeekSet: base = 0; break;
    case kIBSeekCur: base = cursor; break;
    case kIBSeekEnd: base = static_cast<int64>(content.size()); break;
    default: return kInvalidArgument;
    }
    int64 target = 0;
    // A target below zero, or one that overflows, is refused and leaves the cursor where it was.
    if (__builtin_add_overflow(base, position, &target) || target < 0) return kInvalidArgument;
    cursor = target;
    if (result != nullptr) *result = cursor;
    return kResultOk;
}

tresult MemoryStream::tell(int64* position)
{
    if (position == nullptr) return kInvalidArgument;
    *position = cursor;
    return kResultOk;
}

bool MemoryStream::isTypeOf(const char* className, bool askBaseClass) const
{
    // Only with askBaseClass does the question go on to FObject.
    if (className != nullptr && std::strcmp(className, "MemoryStream") == 0) return true;
    return askBaseClass && FObject::isTypeOf(className, true);
}

}  // namespace gs::vst3
