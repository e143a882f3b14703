#pragma once
// Signal checks shared by the wrapper tests. What a glitching upstream plug-in sends: a table
// of hostile bursts, a test signal that carries one between two clean impulses, and the check
// that the burst changed nothing: every output sample is finite, the output after the burst
// equals the one rendered with silence in the burst's place, the later impulse comes through
// dry and wet, and a finite burst beyond any signal still passes the dry path. And the check that an impulse came through dry and wet at all.

#include <cstdint>
#include <functional>
#include <vector>

namespace gs::test {

struct HostileBurst {
    const char* what;
    float value;  // every sample of the burst
};

// NaN, both infinities, a value far beyond any signal, and a subnormal burst.
const std::vector<HostileBurst>& hostileBursts();

inline constexpr std::int32_t kHostileSignalFrames = 24576;  // 48 blocks of 512 at 48 kHz
inline constexpr std::int32_t kBurstAt = 4800;
inline constexpr std::int32_t kBurstFrames = 300;
inline constexpr std::int32_t kLaterImpulseAt = 12000;

// An impulse at 0, the burst at kBurstAt, an impulse at kLaterImpulseAt, silence elsewhere.
std::vector<float> hostileSignal(float burst);

// Renders one mono signal (fed to every input) through a fresh instance and answers the
// left output.
using SignalRenderer = std::function<std::vector<float>(const std::vector<float>& input)>;

// Runs every burst of the table through `render` and checks it against the render with
// silence in its place (gtest expectations, `wrapper` names the case).
void expectHostileInputIgnored(const char* wrapper, const SignalRenderer& render);

// An impulse at frame 0 came out of `output` dry (within the engine's latency) and as
// reverb after it.
void expectImpulseDryAndWet(const char* side, const std::vector<float>& output);

}  // namespace gs::test
