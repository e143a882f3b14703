// The modulation assigner's depth watch. BM1: one timer tick of an assigner that shows the
// depths of its source in 16 matrix modules (two routes each) to 100 registered knobs, with
// nothing changed since the tick before: the routes' hash is computed and each client's depth
// compared, nothing is sent and nothing repainted. Budget about 0.1 floor
// (bench/SurfaceFloor.h).

#include "GS_View/Controls/common/GS_EditorInstall.h"
#include "GS_View/Controls/text/GS_View_ModAssigner.h"
#include "GS_View/Controls/common/GS_View_ModClient.h"
#include "GS_View/GS_Context.h"
#include "GS_View/GS_ViewControl.h"
#include "GS_View/GS_ViewMan.h"
#include "GlimmersetFrame/GS_AudioObject.h"
#include "GlimmersetFrame/GS_Parameter.h"
#include "bench/support/SurfaceFloor.h"
#include "tests/support/TestViewInterface.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int kWatchedMatrixModules = 16;
constexpr int kWatchedTargets = 2 * kWatchedMatrixModules;
constexpr int kWatchingClients = GS_View_ModAssigner::kMaxClients;

// Modules and float parameters held in memory: "FDN" with the targets, then MM1..MM16 with
// "Source", "Via", "Dest1", "Depth1", "Dest2", "Depth2".
class DepthWatchView : public gs::test::TestViewInterface {
public:
    DepthWatchView() : TestViewInterface(nullptr)
    {
        const std::int32_t fdn = addModule("FDN");
        // Parameter 0 is no target: a Dest of 0 marks an empty slot.
        add(fdn, "Mix", 50);
        for (int t = 1; t <= kWatchedTargets; ++t) add(fdn, std::to_string(t).insert(0, 1, 'T'), 50, 0x8);
        for (int m = 0; m < kWatchedMatrixModules; ++m) {
            const std::int32_t module = addModule(("MM" + std::to_string(m + 1)).c_str());
            add(module, "Source", 3);
            add(module, "Via", 0);
            add(module, "Dest1", static_cast<float>(1 + m));
            add(module, "Depth1", 10);
            add(module, "Dest2", static_cast<float>(1 + kWatchedMatrixModules + m));
            add(module, "Depth2", 20);
        }
        static const char kList[5 * 32] = "none\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0"
                                          "Env 1\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0"
                                          "Env 2\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0"
                                          "LFO 1";
        std::memcpy(modulators, kList, sizeof kList);
        ModSourceString = modulators;
        numModulators = 4;
    }
    ~DepthWatchView() override { ModSourceString = nullptr; }

    GS_parameter* getParamInfo(std::int32_t index, bool) override
    {
        return index >= 0 && index < static_cast<std::int32_t>(records.size()) ? &records[static_cast<std::size_t>(index)]
                                                                              : nullptr;
    }
    std::int32_t getNumParametersOfKind(std::int32_t) override { return static_cast<std::int32_t>(records.size()); }
    std::int32_t getNumModules() override { return static_cast<std::int32_t>(ModuleInfo.size()); }
    void* getParameterValuePointer(std::int32_t index) override
    {
        return index >= 0 && index < static_cast<std::int32_t>(values.size()) ? &values[static_cast<std::size_t>(index)]
                                                                             : nullptr;
    }
    void view_setParameter(std::int32_t index, const void* value) override
    {
        if (getParamInfo(index, false) == nullptr || value == nullptr) return;
        std::memcpy(&values[static_cast<std::size_t>(index)], value, sizeof(float));
        GS_View_Interface::view_setParameter(index, value);
    }

private:
    std::int32_t addModule(const char* name)
    {
        GS_parameterModuleInfo info{};
        std::strncpy(info.shortID, name, sizeof info.shortID - 1);
        info.moduleID = static_cast<std::int32_t>(ModuleInfo.size());
        ModuleInfo.push_back(info);
        return info.moduleID;
    }
    void add(std::int32_t module, const std::string& name, float value, std::uint32_t flags = 0)
    {
        GS_parameter r{};
        r.ParamID = static_cast<std::int32_t>(records.size());
        std::strncpy(r.shortName, name.c_str(), sizeof r.shortName - 1);
        std::strncpy(r.longName, name.c_str(), sizeof r.longName - 1);
        r.type = 1;
        r.minValue = -100;
        r.maxValue = 100;
        r.flags = flags;
        r.moduleID = module;
        records.push_back(r);
        values.push_back(value);
    }

    std::vector<GS_parameter> records;
    std::vector<float> values;
    char modulators[5 * 32] = {};
};

void BM_MOD1_DepthWatchTickUnchanged(benchmark::State& state)
{
    installEditor();
    DepthWatchView view;
    auto viewMan = std::make_unique<GS_ViewMan>(&view, nullptr, nullptr);
    viewMan->registerControlTypes();
    GS_Rect rootBounds{0, 0, 1200, 600};
    GS_ViewControl* root = viewMan->createControl("Pane", &rootBounds);
    viewMan->addControl(root, nullptr);
    GS_Rect assignerBounds{0, 0, 64, 12};
    auto* assigner = dynamic_cast<GS_View_ModAssigner*>(viewMan->createControl("ModAssigner", &assignerBounds));
    root->addChildControl(assigner, 0xFFFFFFFFu, false);
    assigner->setProperty("ModSource", 0, "LFO 1");
    std::vector<GS_View_ModClient*> clients;
    for (int i = 0; i < kWatchingClients; ++i) {
        GS_Rect r{static_cast<float>(i % 20) * 50, 20 + static_cast<float>(i / 20) * 50, 40, 40};
        auto* knob = dynamic_cast<GS_View_ModClient*>(viewMan->createControl("Knob", &r));
        root->addChildControl(knob, 0xFFFFFFFFu, false);
        knob->setVisible(true, 0xFFFFFFFFu, false);
        knob->setEditMode(false);
        knob->connectParameterPort(0, view.getParamInfo(1 + i % kWatchedTargets, false));
        clients.push_back(knob);
    }
    assigner->showDepthsOnTargets();
    assigner->timer();  // learns the routes' hash
    GS_PixelContext context;
    context.setSize(64, 64);
    for (GS_View_ModClient* client : clients) client->postDraw(&context);
    gs::bench::runAgainstFloor(
        state, [&] { assigner->timer(); }, 20);
    state.counters["clients"] = assigner->getNumClients();
    viewMan->beforeDelete();
}
BENCHMARK(BM_MOD1_DepthWatchTickUnchanged)->Unit(benchmark::kMicrosecond);

}  // namespace
