#pragma once
// The controls registrar: one object per process, shared by every open editor. It holds the
// registry of control types (name, default size, name-label placement, factory, object size),
// the chain of registered value formatters and an object host of its own.
//
// The control classes live in the controls library above this one; it installs a factory per
// type name (installFactory) before the first editor registers its types. A type without an
// installed factory is still registered, and creating it is refused with a log line.
//
// THREADS: the editor's thread (the host's main thread); all editors of the process share it
// and nothing locks.

#include "GS_View/GS_ViewControl.h"

#include <cstdint>
#include <functional>
#include <memory>

class GS_ObjectHost;
class GS_ValueToStringObject;

struct GS_ControlTypeRecord {
    char name[32];
    float defaultWidth;
    float defaultHeight;
    std::uint64_t labelFlags;  // bits 0x3f00 >> 8: the alignment of the automatic name label
    GS_ViewControl::Factory factory;
    GS_ControlTypeRecord* next;
    std::int32_t instanceSize;
};

class GS_View_ControlsRegistrar {
public:
    // One row of the standard type table, in registration order.
    struct TypeTemplate {
        const char* name;
        float defaultWidth;
        float defaultHeight;
        std::uint64_t labelFlags;
    };
    static constexpr std::int32_t kStandardTypeCount = 83;
    static const TypeTemplate kStandardTypes[kStandardTypeCount];

    // The process's registrar, made (and counted, with a log line) on first use.
    static GS_View_ControlsRegistrar* getInstance();
    // Deletes the process's registrar; the last view manager calls it at teardown.
    static void releaseInstance();
    static bool hasInstance();
    // How many registrars the process has made.
    static std::int32_t getInstanceCounter();

    // Installs the factory of `typeName` (replacing an earlier one of that name). Takes
    // effect for registrations made afterwards.
    static void installFactory(const char* typeName, GS_ViewControl::Factory factory, std::int32_t instanceSize);
    // The factory installed under `typeName`, or null. Factories of the editor's own frame
    // (the setup root "root") are installed too but never registered as script types.
    static GS_ViewControl::Factory installedFactory(const char* typeName);

    ~GS_View_ControlsRegistrar();
    GS_View_ControlsRegistrar(const GS_View_ControlsRegistrar&) = delete;
    GS_View_ControlsRegistrar& operator=(const GS_View_ControlsRegistrar&) = delete;

    // Appends the standard types; a name already present logs the warning and is skipped.
    void registerStandardTypes();
    GS_ControlTypeRecord* findType(const char* typeName) const;
    // Calls `visit` on every registered value formatter in registration order (the chain,
    // depth first); nothing when the process has no registrar.
    static void forEachFormatter(const std::function<void(GS_ValueToStringObject*)>& visit);

    GS_ControlTypeRecord* typeList = nullptr;
    GS_ValueToStringObject* firstFormatter = nullptr;  // owns the chain
    std::unique_ptr<GS_ObjectHost> objectHost;

private:
    GS_View_ControlsRegistrar();
};
