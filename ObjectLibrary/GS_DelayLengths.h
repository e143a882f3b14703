#pragma once
// The delay-length models: 64 lengths drawn from a seeded generator, reworked by one of five
// collision laws so that echoes of different lines coincide as little as possible, then
// optionally sorted and spread over the groups of the active matrix set. Lengths are never
// stored: the same code always draws the same lengths.
//
// Each object carries its own working arrays (160 kB), so a law never puts them on a
// thread's stack and never allocates. The laws are expensive (up to about 100 ms for
// CollisionSecondOrder): they run on the main thread or the model worker, never on the
// audio thread.
//
// THREADS: one thread at a time per object (the model builder holds its lock).

#include <cstdint>
#include <memory>

struct DelayNetModel;

class DelayLengthModels {
public:
    static constexpr std::int32_t kOccupancySize = 80000;
    static constexpr std::int32_t kPrimeCountSize = 8192;

    // Allocates the working arrays. [main thread]
    DelayLengthModels();
    ~DelayLengthModels();
    DelayLengthModels(const DelayLengthModels&) = delete;
    DelayLengthModels& operator=(const DelayLengthModels&) = delete;

    // Starts the generator: seed = seed base = the hash of the code's seed text.
    void setSeed(std::uint32_t seedText) noexcept;
    // A value in [min, max) from the Lehmer generator modulo 2^32 - 5. A value equal to the
    // previous one reseeds from seed base + 1 (logged). [builder thread]
    float getRandom(float min, float max);
    // Draws the 64 lengths with law `law` (0 DoublettesInRange, 1 CollisionFirstOrder,
    // 2 CollisionSecondOrder, 3 Collision Primer, 4 Chromatic, any other the first) and
    // ordering `order` (0 as drawn) into model.length, for the model's set. Every call starts
    // the repeat test afresh, so a code gives the same lengths in any instance and process.
    // [builder thread]
    void setDelays(DelayNetModel& model, std::int32_t law, std::int32_t order);

    // primeCount[n]: the number of primes p <= 89, p < n, that divide n. Built once.
    // [any thread]
    static const std::uint16_t* primeCount();

    std::uint32_t seed = 0;
    std::uint32_t seedBase = 0;

private:
    std::int32_t draw(float minLength, float maxLength);
    // Draws until the length's occupancy counter is 0; the draws that miss are not tests.
    std::int32_t drawFree(float minLength, float maxLength);
    std::int32_t doublettesInRange(float minLength, float maxLength);
    std::int32_t collisionFirstOrder(float minLength, float maxLength);
    std::int32_t collisionSecondOrder(float minLength, float maxLength);
    std::int32_t collisionPrimer(float minLength, float maxLength);
    void chromatic();
    void arrange(const DelayNetModel& model, std::int32_t order);

    float lastValue = 0.0f;
    std::int32_t delays[64] = {};
    std::int32_t sorted[64] = {};
    std::unique_ptr<std::uint16_t[]> occupancy;
};
