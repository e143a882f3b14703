#pragma once
// The multi-selection of a preset list: full preset file paths in the order they were
// selected (the most recent last), without duplicates, with a hash index beside them. Whether a
// path is selected costs one hash look-up, so that a Shift range over thousands of rows and
// every row a preset view draws test membership in constant time, never by walking the list.
//
// It reads like the vector it stands in for (iteration, find, erase, push_back, clear); every
// write keeps the index in step.
//
// THREADS: the editor's thread (as its list).

#include <algorithm>
#include <cstddef>
#include <string>
#include <unordered_set>
#include <vector>

class PresetSelection {
public:
    using const_iterator = std::vector<std::string>::const_iterator;

    const std::vector<std::string>& paths() const { return ordered; }
    const_iterator begin() const { return ordered.begin(); }
    const_iterator end() const { return ordered.end(); }
    bool empty() const { return ordered.empty(); }
    std::size_t size() const { return ordered.size(); }
    const std::string& back() const { return ordered.back(); }

    bool contains(const std::string& path) const { return index.count(path) != 0; }

    // Appends `path` unless it is selected already; whether it was appended.
    bool push_back(const std::string& path)
    {
        if (!index.insert(path).second) return false;
        ordered.push_back(path);
        return true;
    }
    const_iterator erase(const_iterator at)
    {
        index.erase(*at);
        return ordered.erase(at);
    }
    // Takes `path` out; whether it was selected. A path that is not selected costs one look-up.
    bool remove(const std::string& path)
    {
        if (index.erase(path) == 0) return false;
        ordered.erase(std::find(ordered.begin(), ordered.end(), path));
        return true;
    }
    void pop_back()
    {
        index.erase(ordered.back());
        ordered.pop_back();
    }
    void clear()
    {
        ordered.clear();
        index.clear();
    }
    // Removes every path `drop` answers true for, keeping the order of the rest.
    template <typename Predicate>
    void eraseIf(Predicate drop)
    {
        std::erase_if(ordered, [&](const std::string& path) {
            if (!drop(path)) return false;
            index.erase(path);
            return true;
        });
    }

private:
    std::vector<std::string> ordered;
    std::unordered_set<std::string> index;
};
