// Setting values and running blocks must not allocate: both run on the audio thread. This
// program replaces the global allocation functions to count every allocation made while the
// manager works, so it is a test program of its own.

#include "GlimmersetFrame/GS_ParaMan.h"
#include "tests/GlimmersetFrame/ParaManTestRig.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>

namespace {

std::atomic<bool> counting{false};
std::atomic<long> allocations{0};

void* allocate(std::size_t size)
{
    if (counting.load(std::memory_order_relaxed)) allocations.fetch_add(1, std::memory_order_relaxed);
    return std::malloc(size == 0 ? 1 : size);
}

void* allocateAligned(std::size_t size, std::align_val_t alignment)
{
    if (counting.load(std::memory_order_relaxed)) allocations.fetch_add(1, std::memory_order_relaxed);
    const auto align = static_cast<std::size_t>(alignment);
    return std::aligned_alloc(align, (size + align - 1) / align * align);
}

}  // namespace

void* operator new(std::size_t size)
{
    if (void* p = allocate(size)) return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t size)
{
    if (void* p = allocate(size)) return p;
    throw std::bad_alloc();
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept
{
    return allocate(size);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept
{
    return allocate(size);
}
void* operator new(std::size_t size, std::align_val_t alignment)
{
    if (void* p = allocateAligned(size, alignment)) return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t size, std::align_val_t alignment)
{
    if (void* p = allocateAligned(size, alignment)) return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept
{
    std::free(p);
}
void operator delete[](void* p) noexcept
{
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept
{
    std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept
{
    std::free(p);
}
void operator delete(void* p, const std::nothrow_t&) noexcept
{
    std::free(p);
}
void operator delete[](void* p, const std::nothrow_t&) noexcept
{
    std::free(p);
}
void operator delete(void* p, std::align_val_t) noexcept
{
    std::free(p);
}
void operator delete[](void* p, std::align_val_t) noexcept
{
    std::free(p);
}
void operator delete(void* p, std::size_t, std::align_val_t) noexcept
{
    std::free(p);
}
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept
{
    std::free(p);
}

namespace {

using gs::test::ParaManRig;
using gs::test::RigModule;
using gs::test::RigOptions;

struct Listener : GS_ParameterChangeListener {
    void parameterChanged(std::int32_t, float) override { ++calls; }
    int calls = 0;
};

TEST(ParaManAllocation, SettingValuesAndRunningBlocksAllocateNothing)
{
    RigOptions options;
    options.rows = 2;
    options.columns = 1;
    ParaManRig rig(options);
    RigModule* lfo = rig.addModule("LFO: Lfo");
    lfo->modulationSourceCount = 2;
    lfo->modulationSectionCount = 2;
    lfo->sources = {{"Lfo 0", 0x2}, {"Lfo 1", 0x2}};
    RigModule* module = rig.addModule("Tst: Test");
    module->add("Smooth", "Smooth", k_float, 0, 1, 0, GS_ParamFlags::smoothed);
    module->add("Angle", "Angle", k_float, 0, 360, 0, GS_ParamFlags::smoothed | GS_ParamFlags::cyclic);
    module->add("Mode", "Mode", k_int, 0, 4, 0);
    module->add("Src", "Source", k_int, 0, 0, 0, GS_ParamFlags::sourceSelector);
    module->add("Wide", "Wide", k_float, -100, 100, 0, GS_ParamFlags::meta);
    module->add("Level", "Level", k_meter, 0, 1, 0);
    rig.engage();
    Listener listener;
    rig.paraMan->setParameterChangeListener(&listener);

    GS_ParaMan& pm = *rig.paraMan;
    pm.setMatrixEntry(0, 0, rig.index(module, 4));
    pm.setMatrixEntry(1, 0, rig.index(module, 4));
    const std::int32_t axisX = pm.ownIndex(0);
    const std::int32_t axisY = pm.ownIndex(1);

    // The counter sees allocations at all.
    counting = true;
    int* volatile probe = new int(1);
    delete probe;
    counting = false;
    ASSERT_EQ(allocations.exchange(0), 1);

    counting = true;
    for (int i = 0; i < 1000; ++i) {
        const float phase = static_cast<float>(i % 100) * 0.01f;
        pm.setParam(rig.index(module, 0), phase, false, 44100.0f);
        pm.setParam(rig.index(module, 1), phase * 360.0f, i % 250 == 0, 44100.0f);
        pm.setParam(rig.index(module, 2), static_cast<float>(i % 5), false, 44100.0f);
        pm.setParam(rig.index(module, 3), static_cast<float>(i % 3), false, 44100.0f);
        pm.setParam(axisX, phase * 100.0f, false, 44100.0f);
        pm.setParam(axisY, -phase * 50.0f, true, 44100.0f);
        module->setFloat(5, phase);
        std::int32_t first = 0;
        std::int32_t frames = 4;
        pm.processBlock(&first, &frames, nullptr, rig.sync);
        pm.pollMeterParameters(512);
        (void)pm.getParameterValue(rig.index(module, 0), false);
    }
    counting = false;

    EXPECT_EQ(allocations.load(), 0);
    EXPECT_GT(listener.calls, 0);
    EXPECT_EQ(module->intValue(2), 4);  // (999 % 5)
}

}  // namespace
