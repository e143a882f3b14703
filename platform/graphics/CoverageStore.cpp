#include "platform/graphics/CoverageStore.h"

#include <algorithm>
#include <cstring>

namespace gs::plat::graphics {

std::uint64_t coverageHash(const void* data, std::size_t bytes, std::uint64_t hash)
{
    const auto* p = static_cast<const unsigned char*>(data);
    std::size_t i = 0;
    // Long keys (the points of a path) in four independent lanes, so that the multiplies
    // overlap instead of waiting for each other; folded into one afterwards.
    if (bytes >= 64) {
        std::uint64_t lanes[4] = {hash, hash ^ 0x9e3779b97f4a7c15ull, hash ^ 0xc2b2ae3d27d4eb4full, hash ^ 0x165667b19e3779f9ull};
        for (; i + 32 <= bytes; i += 32)
            for (int lane = 0; lane < 4; ++lane) {
                std::uint64_t word;
                std::memcpy(&word, p + i + 8 * static_cast<std::size_t>(lane), 8);
                lanes[lane] = (lanes[lane] ^ word) * 0x100000001b3ull;
                lanes[lane] ^= lanes[lane] >> 29;
            }
        hash = lanes[0];
        for (int lane = 1; lane < 4; ++lane) {
            hash = (hash ^ lanes[lane]) * 0x100000001b3ull;
            hash ^= hash >> 29;
        }
    }
    for (; i + 8 <= bytes; i += 8) {
        std::uint64_t word;
        std::memcpy(&word, p + i, 8);
        hash = (hash ^ word) * 0x100000001b3ull;
        hash ^= hash >> 29;
    }
    for (; i < bytes; ++i) hash = (hash ^ p[i]) * 0x100000001b3ull;
    return hash;
}

void CoverageKey::append(const void* data, std::size_t bytes)
{
    const std::size_t at = bytes_.size();
    bytes_.resize(at + bytes);
    std::memcpy(bytes_.data() + at, data, bytes);
}

std::uint64_t CoverageKey::hash() const { return coverageHash(bytes_.data(), bytes_.size()); }

CoverageStore::Entry* CoverageStore::find(const CoverageKey& key)
{
    const auto found = byHash_.find(key.hash());
    if (found == byHash_.end()) return nullptr;
    Entry& entry = entries_[found->second];
    if (entry.key != key.bytes()) return nullptr;
    entry.lastUse = ++uses_;
    return &entry;
}

void CoverageStore::dropLeastRecent()
{
    const auto oldest =
        std::min_element(entries_.begin(), entries_.end(), [](const Entry& a, const Entry& b) { return a.lastUse < b.lastUse; });
    runCount_ -= oldest->runs.size();
    byHash_.erase(oldest->hash);
    std::swap(spare_, *oldest);
    if (oldest != entries_.end() - 1) {
        *oldest = std::move(entries_.back());
        byHash_[oldest->hash] = static_cast<std::size_t>(oldest - entries_.begin());
    }
    entries_.pop_back();
}

void CoverageStore::keep(const CoverageKey& key, std::shared_ptr<const void> held, const std::vector<CoverageRow>& rows,
                         const std::vector<Run>& runs)
{
    if (runs.size() > kLargestRuns) return;
    const std::uint64_t hash = key.hash();
    // Two keys of one hash: the newer shape takes the place of the older.
    if (const auto same = byHash_.find(hash); same != byHash_.end()) {
        Entry& old = entries_[same->second];
        runCount_ -= old.runs.size();
        byHash_.erase(same);
        std::swap(spare_, old);
        if (&old != &entries_.back()) {
            old = std::move(entries_.back());
            byHash_[old.hash] = static_cast<std::size_t>(&old - entries_.data());
        }
        entries_.pop_back();
    }
    while (!entries_.empty() && (entries_.size() >= kEntries || runCount_ + runs.size() > kRuns)) dropLeastRecent();
    if (entries_.capacity() < kEntries) entries_.reserve(kEntries);
    spare_.hash = hash;
    spare_.key = key.bytes();
    spare_.held = std::move(held);
    spare_.rows = rows;
    spare_.runs = runs;
    spare_.sources.clear();
    spare_.paintedWith = {};
    spare_.lastUse = ++uses_;
    byHash_[hash] = entries_.size();
    entries_.push_back(std::move(spare_));
    spare_ = Entry{};
    runCount_ += runs.size();
}

}  // namespace gs::plat::graphics
