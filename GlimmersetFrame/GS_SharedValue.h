#pragma once
// Parameter values that one thread writes while another reads them: a parameter change on
// the host's or the editor's thread stores into a module's field, the audio thread reads it
// mid-block. Each is one machine word (1 to 8 bytes), written and read as an atomic (relaxed
// unless the caller orders); a reader sees the old value or the new one, never a torn one.
//
// THREADS: any.

#include <atomic>
#include <cstddef>
#include <cstdint>

namespace gs {

template <typename T>
inline T readShared(const T& field, std::memory_order order = std::memory_order_relaxed) noexcept
{
    static_assert(std::atomic_ref<T>::is_always_lock_free);
    return std::atomic_ref<T>(const_cast<T&>(field)).load(order);
}

template <typename T>
inline void writeShared(T& field, T value, std::memory_order order = std::memory_order_relaxed) noexcept
{
    static_assert(std::atomic_ref<T>::is_always_lock_free);
    std::atomic_ref<T>(field).store(value, order);
}

// Copies `bytes` into or out of a data value that other threads may write or read meanwhile, byte by
// byte as relaxed atomics: a reader may see a mixture of old and new bytes, never undefined
// ones. The data values are small (texts and key states of a few hundred bytes).
inline void copyToShared(void* to, const void* from, std::size_t bytes) noexcept
{
    auto* target = static_cast<unsigned char*>(to);
    const auto* source = static_cast<const unsigned char*>(from);
    for (std::size_t i = 0; i < bytes; ++i) {
        std::atomic_ref<unsigned char>(target[i]).store(source[i], std::memory_order_relaxed);
    }
}

inline void copyFromShared(void* to, const void* from, std::size_t bytes) noexcept
{
    auto* target = static_cast<unsigned char*>(to);
    auto* source = static_cast<unsigned char*>(const_cast<void*>(from));
    for (std::size_t i = 0; i < bytes; ++i) {
        target[i] = std::atomic_ref<unsigned char>(source[i]).load(std::memory_order_relaxed);
    }
}

// Sets or clears `bits` of a flag word that other threads read meanwhile.
inline void setSharedBits(std::uint32_t& field, std::uint32_t bits) noexcept
{
    std::atomic_ref<std::uint32_t>(field).fetch_or(bits, std::memory_order_relaxed);
}

inline void clearSharedBits(std::uint32_t& field, std::uint32_t bits) noexcept
{
    std::atomic_ref<std::uint32_t>(field).fetch_and(~bits, std::memory_order_relaxed);
}

}  // namespace gs
