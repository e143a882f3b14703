#pragma once
// An editor interface for tests that attach no host format: the operations only a bridge
// can carry out (its host object, a preset made current by name, state to and from the
// instance) do nothing and answer none. Test interfaces derive from it and override what
// they observe.

#include "GS_View/GS_View_Interface.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace gs::test {

class TestViewInterface : public GS_View_Interface {
public:
    using GS_View_Interface::GS_View_Interface;

    void* getNativeHandle() override { return nullptr; }
    void nativePresetChanged(const char*) override {}
    void setStateInfo(const void*, std::size_t, const char*) override {}
    std::vector<std::uint8_t> getStateInfo() override { return {}; }
};

}  // namespace gs::test
