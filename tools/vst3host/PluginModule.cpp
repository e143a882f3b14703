/*
 * Opens a VST 3 module's shared object and takes its factory, in the order a Linux host uses. The
 * constructor resolves a bundle folder to its library, dlopens it, calls ModuleEntry when the
 * library exports it, then looks up and calls GetPluginFactory. Any failure stops the sequence
 * with its reason, and the destructor undoes only the steps that succeeded, releasing the factory
 * before ModuleExit and closing the library last.
 */
#include "tools/vst3host/PluginModule.h"

#include <dlfcn.h>

namespace gs::vst3host {

namespace {

using ModuleEntry = bool (*)(void*);
using ModuleExit = bool (*)();

}  // namespace

std::filesystem::path PluginModule::libraryPath(const std::filesystem::path& path)
{
    std::error_code error;
    // A path that is not a folder, including one that does not exist, is returned unchanged.
    if (!std::filesystem::is_directory(path, error)) return path;
    std::filesystem::path bundle = path;
    // A trailing separator gives an empty filename; with the parent taken, "/plugins/Reverb.vst3/"
    // becomes "/plugins/Reverb.vst3/Contents/x86_64-linux/Reverb.so", stem having removed ".vst3".
    if (bundle.filename().empty()) bundle = bundle.parent_path();
    return bundle / "Contents" / "x86_64-linux" / bundle.stem().concat(".so");
}

PluginModule::PluginModule(const std::filesystem::path& path)
{
    const std::filesystem::path library = libraryPath(path);
    // The library stays mapped after dlclose: objects the framework makes once per process
    // (named enumerations, name tables) live as long as the library's globals point to them.
    handle = dlopen(library.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
    if (handle == nullptr) {
        const char* reason = dlerror();
        failure = reason != nullptr ? reason : "dlopen failed";
        return;
    }
    // ModuleEntry is optional: without it loading goes on and entered stays false, so ModuleExit
    // is never called.
    if (auto entry = reinterpret_cast<ModuleEntry>(dlsym(handle, "ModuleEntry"))) {
        if (!entry(handle)) {
            failure = "ModuleEntry failed";
            return;
        }
        entered = true;
    }
    getPluginFactory = reinterpret_cast<GetFactory>(dlsym(handle, "GetPluginFactory"));
    if (getPluginFactory == nullptr) {
        failure = "no GetPluginFactory";
        return;
    }
    factory = getPluginFactory();
    if (factory == nullptr) failure = "GetPluginFactory answered null";
}

PluginModule::~PluginModule()
{
    // The factory reference goes before ModuleExit, and both come before dlclose, so no call
    // reaches code the library has already shut down.
    if (factory != nullptr) factory->release();
    if (entered) {
        if (auto exit = reinterpret_cast<ModuleExit>(dlsym(handle, "ModuleExit"))) exit();
    }
    if (handle != nullptr) dlclose(handle);
}

vst3::IPluginFactory* PluginModule::callGetPluginFactory() const
{
    return getPluginFactory != nullptr ? getPluginFactory() : nullptr;
}

}  // namespace gs::vst3host
