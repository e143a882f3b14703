#pragma once
// Named user data of an object: text keys with values of any type. Setting a key replaces its
// earlier value. Clipboard items carry where they come from this way ("DropSource", "Product",
// "ShortModuleType"), so that a receiver can tell the editor's own drags from others.
//
// THREADS: the owner's thread.

#include <any>
#include <map>
#include <optional>
#include <string>
#include <utility>

class GS_UserDataMixIn {
public:
    template <typename T>
    void setUserData(const std::string& key, T value)
    {
        userData[key] = std::any(std::move(value));
    }
    bool hasUserData(const std::string& key) const { return userData.find(key) != userData.end(); }
    // The value under `key` when it is of type T; none otherwise.
    template <typename T>
    const T* getUserData(const std::string& key) const
    {
        const auto found = userData.find(key);
        return found != userData.end() ? std::any_cast<T>(&found->second) : nullptr;
    }
    // The text under `key`; none for a missing key or a value that is not a std::string.
    std::optional<std::string> getUserDataString(const std::string& key) const
    {
        const auto* text = getUserData<std::string>(key);
        return text != nullptr ? std::optional<std::string>(*text) : std::nullopt;
    }
    void removeUserData(const std::string& key) { userData.erase(key); }

private:
    std::map<std::string, std::any, std::less<>> userData;
};
