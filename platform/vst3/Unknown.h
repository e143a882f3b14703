#pragma once
// The base of the VST 3 binary interface: the scalar types every interface uses, the result
// codes, 16-byte interface ids, FUnknown (interface lookup and reference counting) and
// FObject, the reference-counted base that the plug-in's own objects build on, and Owned,
// the holder of one reference.
//
// Everything here is laid out exactly as a host expects: interfaces are classes of pure
// virtual functions in the documented method order, records use natural alignment, strings
// are UTF-16 units. On Linux an interface id is stored as its four 32-bit words, each most
// significant byte first.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <utility>

namespace gs::vst3 {

using int8 = std::int8_t;
using uint8 = std::uint8_t;
using int16 = std::int16_t;
using uint16 = std::uint16_t;
using int32 = std::int32_t;
using uint32 = std::uint32_t;
using int64 = std::int64_t;
using uint64 = std::uint64_t;
using TBool = std::uint8_t;
using TChar = char16_t;
using char8 = char;
using char16 = char16_t;
using tresult = std::int32_t;
using FIDString = const char*;
using TUID = char[16];
using String128 = TChar[128];
using CString = const char*;

// Result codes. kResultTrue and kResultOk are the same value.
inline constexpr tresult kNoInterface = -1;
inline constexpr tresult kResultOk = 0;
inline constexpr tresult kResultTrue = 0;
inline constexpr tresult kResultFalse = 1;
inline constexpr tresult kInvalidArgument = 2;
inline constexpr tresult kNotImplemented = 3;
inline constexpr tresult kInternalError = 4;
inline constexpr tresult kNotInitialized = 5;
inline constexpr tresult kOutOfMemory = 6;

// A 16-byte interface or class id.
struct FUID {
    char bytes[16];

    // The id from its four 32-bit words. [any thread]
    static constexpr FUID fromWords(uint32 l1, uint32 l2, uint32 l3, uint32 l4)
    {
        FUID id{};
        const uint32 words[4] = {l1, l2, l3, l4};
        for (int w = 0; w < 4; ++w) {
            for (int b = 0; b < 4; ++b) id.bytes[w * 4 + b] = static_cast<char>((words[w] >> (24 - 8 * b)) & 0xFF);
        }
        return id;
    }
    // Whether the 16 bytes at `other` are this id; null never is. [any thread]
    bool matches(const void* other) const noexcept
    {
        return other != nullptr && std::memcmp(bytes, other, sizeof bytes) == 0;
    }
    // The bytes, as the interfaces pass ids. [any thread]
    const char* data() const noexcept { return bytes; }
};
static_assert(sizeof(FUID) == 16);

class FUnknown {
public:
    // Stores a pointer to the interface `iid` with a reference added and answers kResultOk,
    // or stores null and answers kNoInterface. [any thread]
    virtual tresult queryInterface(const TUID iid, void** object) = 0;
    // Adds a reference; answers the new count. [any thread]
    virtual uint32 addRef() = 0;
    // Drops a reference, destroying the object at zero; answers the new count. [any thread]
    virtual uint32 release() = 0;

    static constexpr FUID iid = FUID::fromWords(0x00000000, 0x00000000, 0xC0000000, 0x00000046);

protected:
    ~FUnknown() = default;
};

// Told that an object it depends on has changed.
class IDependent : public FUnknown {
public:
    virtual void update(FUnknown* changedUnknown, int32 message) = 0;

    static constexpr FUID iid = FUID::fromWords(0xF52B7AAE, 0xDE72416D, 0x8AF18ACE, 0x9DD7BD5E);

protected:
    ~IDependent() = default;
};

// The reference-counted base of the plug-in's objects: an atomic count that starts at 1,
// destruction at zero, and class-name queries.
class FObject : public IDependent {
public:
    FObject() = default;
    FObject(const FObject&) = delete;
    FObject& operator=(const FObject&) = delete;
    virtual ~FObject() = default;

    // Answers FObject, IDependent and FUnknown with this object. [any thread]
    tresult queryInterface(const TUID iid, void** object) override;
    // Atomic; answers the new count. [any thread]
    uint32 addRef() override;
    // Atomic. At zero the count becomes -1000, so that a release during destruction cannot
    // start a second one, and the object is deleted; answers 0 then. [any thread]
    uint32 release() override;
    // Does nothing. [any thread]
    void update(FUnknown* changedUnknown, int32 message) override;

    // The class's own name. [any thread]
    virtual const char* isA() const;
    // isTypeOf(name, true). [any thread]
    virtual bool isA(const char* className) const;
    // Whether `className` is this class's name or, with `askBaseClass`, a base's. [any thread]
    virtual bool isTypeOf(const char* className, bool askBaseClass = true) const;

    // The current count, for tests and diagnostics. [any thread]
    int32 getRefCount() const noexcept { return refCount.load(); }

    // The id FObject answers to; only the plug-in's own code asks for it.
    static constexpr FUID iid = FUID::fromWords(0x4E6F6C74, 0x46426A65, 0x63740000, 0x00000001);

    // This object as its one FUnknown. [any thread]
    FUnknown* unknown() noexcept { return static_cast<IDependent*>(this); }

private:
    std::atomic<int32> refCount{1};
};

// Answers `target` for `iid` when it is `Interface`'s id, with a reference added.
template <typename Interface, typename Object>
bool answerInterface(const TUID iid, void** object, Object* target)
{
    if (!Interface::iid.matches(iid)) return false;
    *object = static_cast<Interface*>(target);
    target->addRef();
    return true;
}

// One reference to a counted object, released with the holder: a host's object that a call
// asks for is let go of on every way out of the call, a throw included.
template <typename T>
class Owned {
public:
    Owned() = default;
    // Takes over the reference `object` already carries.
    explicit Owned(T* object) : pointer(object) {}
    Owned(const Owned&) = delete;
    Owned& operator=(const Owned&) = delete;
    Owned(Owned&& other) noexcept : pointer(std::exchange(other.pointer, nullptr)) {}
    Owned& operator=(Owned&& other) noexcept
    {
        if (this != &other) {
            reset();
            pointer = std::exchange(other.pointer, nullptr);
        }
        return *this;
    }
    ~Owned() { reset(); }

    // Lets go of the reference; the holder is empty before the object hears of it.
    void reset()
    {
        if (pointer != nullptr) std::exchange(pointer, nullptr)->release();
    }
    T* get() const noexcept { return pointer; }
    T* operator->() const noexcept { return pointer; }
    T& operator*() const noexcept { return *pointer; }
    explicit operator bool() const noexcept { return pointer != nullptr; }

private:
    T* pointer = nullptr;
};

// Asks `unknown` for `Interface`; empty when it has none. [any thread]
template <typename Interface>
Owned<Interface> queryInterface(FUnknown* unknown)
{
    void* object = nullptr;
    if (unknown == nullptr || unknown->queryInterface(Interface::iid.data(), &object) != kResultOk ||
        object == nullptr) {
        return {};
    }
    return Owned<Interface>(static_cast<Interface*>(object));
}

}  // namespace gs::vst3
