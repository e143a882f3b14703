#pragma once
// A VST 3 module loaded the way a Linux host loads one: the shared object inside the bundle
// (<bundle>/Contents/x86_64-linux/<name>.so) opened with dlopen, ModuleEntry called, the
// factory taken from GetPluginFactory by its C name; on destruction the factory is released,
// ModuleExit called and the library closed (it stays mapped, as many hosts keep modules).
// [the host's main thread]

#include "platform/vst3/PluginFactory.h"

#include <filesystem>
#include <string>

namespace gs::vst3host {

class PluginModule {
public:
    // Loads `path`: a bundle folder or the shared object itself. Failures leave the module
    // unloaded with a reason in error().
    explicit PluginModule(const std::filesystem::path& path);
    ~PluginModule();
    PluginModule(const PluginModule&) = delete;
    PluginModule& operator=(const PluginModule&) = delete;

    bool loaded() const noexcept { return factory != nullptr; }
    const std::string& error() const noexcept { return failure; }
    // The module's factory (the module holds one reference). Null when not loaded.
    vst3::IPluginFactory* getFactory() const noexcept { return factory; }
    // GetPluginFactory again, for a reference of the caller's own. Null when not loaded.
    vst3::IPluginFactory* callGetPluginFactory() const;

    // The shared object of a bundle folder; any other path is returned as it is.
    static std::filesystem::path libraryPath(const std::filesystem::path& path);

private:
    using GetFactory = vst3::IPluginFactory* (*)();

    void* handle = nullptr;
    GetFactory getPluginFactory = nullptr;
    vst3::IPluginFactory* factory = nullptr;
    bool entered = false;
    std::string failure;
};

}  // namespace gs::vst3host
