// The product's editor shown in a host's X11 window, on a virtual X server of the program's own
// (Xvfb, started once on a free display number): a parent window of 1200 × 600 as a host makes
// it, the editor's headless window embedded in it through the X11 presenter. Each row reports
// its thread's CPU time per call in floors beside one full-surface source-over pass
// (bench/SurfaceFloor.h), and "wall_ms", the time until the server has drawn what was sent,
// which counts the server's work as well:
// - the renderer's full redraw of the product editor, headless, the yardstick of the others;
// - one full frame of the product editor shown through shared memory and through plain
//   put-image requests (show, then wait until the server has drawn it), also as a share of the
//   full redraw ("of_full_redraw");
// - one knob following the host and one knob moved from the editor, as a host's GUI thread
//   shows them: the tick, the embedding's pump (the window draws what is dirty and sends
//   exactly that), waiting for the server, once the editor and the window have settled
//   after opening.
//   "bytes_sent" counts the pixels the presenter sent per change (4 bytes each),
//   "bytes_sent_max" those of the largest change, and "of_full_frame" their share of a whole
//   frame: a knob sends only its region (and, moved from the editor, the information
//   display's).
// - the editor with nothing changing, as the host's GUI thread runs it at the default 30 frames
//   per second: the tick and the embedding's pump, and what that costs per second
//   ("cpu_ms_per_s"); "bytes_sent" counts what was sent meanwhile (nothing, when nothing
//   changed).
// Where Xvfb cannot start, the rows that need it are reported as errors with the reason, and
// the program still ends normally.

#include "bench/HostedEditor.h"
#include "bench/SurfaceFloor.h"
#include "platform/x11/X11Embedding.h"
#include "platform/x11/X11Presenter.h"
#include "tests/support/XvfbDisplay.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

namespace {

namespace ak = gs::plat::appkit;
using gs::bench::HostedEditor;

constexpr int kFrameWidth = 1200;
constexpr int kFrameHeight = 600;
constexpr double kFrameBytes = static_cast<double>(kFrameWidth) * kFrameHeight * 4;
constexpr int kSmallBatch = 16;

// The virtual display, started on first use and ended when the program ends.
gs::test::XvfbDisplay& display()
{
    static gs::test::XvfbDisplay server(gs::test::XvfbDisplay::Options{"1280x720x24", {}});
    return server;
}

// The product editor at scale 1 embedded in a host's 1200 × 600 parent window. `failure` says
// why not when the embedding could not be made.
class ShownEditor {
public:
    explicit ShownEditor(bool sharedMemory) : host_(display().name())
    {
        editor.settle();
        if (!host_.ok()) {
            failure = "the host cannot connect to " + display().name();
            return;
        }
        const std::uint32_t parent = host_.makeParent(kFrameWidth, kFrameHeight);
        if (editor.window->surfaceWidth() != kFrameWidth || editor.window->surfaceHeight() != kFrameHeight) {
            failure = "the editor is not 1200 x 600";
            return;
        }
        ak::X11Presenter::Options options;
        options.useSharedMemory = sharedMemory;
        embedding = ak::X11Embedding::open(display().name().c_str(), parent, *editor.window, options);
        if (embedding == nullptr) {
            failure = "the presenter did not open (its reason is in the log)";
        } else if (embedding->presenter().usesSharedMemory() != sharedMemory) {
            failure = sharedMemory ? "the server did not take shared memory" : "the presenter used shared memory";
        } else {
            // The server's expose of the new window asks for the whole frame once more.
            embedding->presenter().waitUntilShown();
            embedding->pump();
            embedding->presenter().waitUntilShown();
        }
    }
    // The presenter closes while the host's window is still there, as a host closes an editor.
    ~ShownEditor() { embedding.reset(); }
    ShownEditor(const ShownEditor&) = delete;
    ShownEditor& operator=(const ShownEditor&) = delete;

    ak::X11Presenter& presenter() { return embedding->presenter(); }

    HostedEditor editor{1.0, true};
    std::unique_ptr<ak::X11Embedding> embedding;
    std::string failure;

private:
    gs::test::X11TestHost host_;
};

// False, with the row marked as an error that says why, when the display or the embedding is
// missing.
bool ready(benchmark::State& state, const ShownEditor* shown)
{
    if (!display().running()) {
        state.SkipWithError(("skipped: no virtual X server: " + display().failure()).c_str());
        return false;
    }
    if (shown != nullptr && !shown->failure.empty()) {
        state.SkipWithError(("skipped: " + shown->failure).c_str());
        return false;
    }
    return true;
}

// runAgainstFloor, with the wall-clock time per call beside it ("wall_ms").
template <typename Work>
double runTimed(benchmark::State& state, Work&& work, int callsPerIteration = 1)
{
    double wall = 0;
    const double perCall = gs::bench::runAgainstFloor(
        state,
        [&] {
            const auto start = std::chrono::steady_clock::now();
            work();
            wall += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        },
        callsPerIteration);
    if (state.iterations() > 0)
        state.counters["wall_ms"] = wall * 1000 / (static_cast<double>(state.iterations()) * callsPerIteration);
    return perCall;
}

double fullRedrawSeconds = 0;

void BM_X11_FullRedrawProductSkin(benchmark::State& state)
{
    HostedEditor editor(1.0, true);
    fullRedrawSeconds = runTimed(state, [&] {
        editor.viewMan->redrawAll();
        editor.frame();
    });
}
BENCHMARK(BM_X11_FullRedrawProductSkin)->Unit(benchmark::kMillisecond);

void showFullFrame(benchmark::State& state, bool sharedMemory)
{
    if (!ready(state, nullptr)) return;
    ShownEditor shown(sharedMemory);
    if (!ready(state, &shown)) return;
    const ak::Window& window = *shown.editor.window;
    const ak::PixelRect whole{0, 0, kFrameWidth, kFrameHeight};
    const double perCall = runTimed(state, [&] {
        shown.presenter().show(window.surface(), window.surfaceWidth(), window.surfaceHeight(), {&whole, 1});
        shown.presenter().waitUntilShown();
    });
    if (perCall > 0 && fullRedrawSeconds > 0) state.counters["of_full_redraw"] = perCall / fullRedrawSeconds;
}

void BM_X11_ShowFullFrame_SharedMemory(benchmark::State& state) { showFullFrame(state, true); }
BENCHMARK(BM_X11_ShowFullFrame_SharedMemory)->Unit(benchmark::kMillisecond);

void BM_X11_ShowFullFrame_PutImage(benchmark::State& state) { showFullFrame(state, false); }
BENCHMARK(BM_X11_ShowFullFrame_PutImage)->Unit(benchmark::kMillisecond);

// The FB knob set to a new value per call through `change` (editor, value), then the tick and
// the embedding's pump as the host's GUI thread runs them, until the server has drawn it.
template <typename Change>
void knobRow(benchmark::State& state, Change change)
{
    if (!ready(state, nullptr)) return;
    ShownEditor shown(true);
    if (!ready(state, &shown)) return;
    HostedEditor& editor = shown.editor;
    int i = 0;
    std::uint64_t largest = 0;
    const auto changeAndShow = [&] {
        const std::uint64_t before = shown.presenter().pixelBytesSent();
        const float value = static_cast<float>(++i % 100);
        change(editor, value);
        editor.viewMan->timerTick();
        shown.embedding->pump();
        shown.presenter().waitUntilShown();
        largest = std::max(largest, shown.presenter().pixelBytesSent() - before);
    };
    const std::uint64_t sentBefore = shown.presenter().pixelBytesSent();
    const int changesBefore = i;
    const double perCall = runTimed(state, changeAndShow, kSmallBatch);
    if (i == changesBefore) return;
    const double bytes = static_cast<double>(shown.presenter().pixelBytesSent() - sentBefore) / (i - changesBefore);
    state.counters["bytes_sent"] = bytes;
    state.counters["bytes_sent_max"] = static_cast<double>(largest);
    state.counters["of_full_frame"] = bytes / kFrameBytes;
    if (perCall > 0 && fullRedrawSeconds > 0) state.counters["of_full_redraw"] = perCall / fullRedrawSeconds;
}

void BM_X11_KnobFollowsHost(benchmark::State& state)
{
    knobRow(state, [](HostedEditor& editor, float value) { editor.editorInterface->extern_setParameter(editor.fb, &value, 0); });
}
BENCHMARK(BM_X11_KnobFollowsHost)->Unit(benchmark::kMillisecond);

void BM_X11_OneKnobMoved(benchmark::State& state)
{
    knobRow(state, [](HostedEditor& editor, float value) { editor.editorInterface->view_setParameter(editor.fb, &value); });
}
BENCHMARK(BM_X11_OneKnobMoved)->Unit(benchmark::kMillisecond);

constexpr double kDefaultFramesPerSecond = 30;

void BM_X11_IdleFrame(benchmark::State& state)
{
    if (!ready(state, nullptr)) return;
    ShownEditor shown(true);
    if (!ready(state, &shown)) return;
    HostedEditor& editor = shown.editor;
    const std::uint64_t sentBefore = shown.presenter().pixelBytesSent();
    const double perCall = runTimed(
        state,
        [&] {
            editor.viewMan->timerTick();
            shown.embedding->pump();
        },
        kSmallBatch);
    state.counters["cpu_ms_per_s"] = perCall * kDefaultFramesPerSecond * 1000;
    state.counters["bytes_sent"] = static_cast<double>(shown.presenter().pixelBytesSent() - sentBefore);
}
BENCHMARK(BM_X11_IdleFrame)->Unit(benchmark::kMillisecond);

}  // namespace
