#pragma once
// A prepared reverb network outside the engine, and the measurements the signal tests share.

#include "ObjectLibrary/GS_DelayNetCore.h"
#include "ObjectLibrary/GS_DelayNetHandover.h"
#include "tests/support/LogCapture.h"

#include <cmath>
#include <complex>
#include <cstdint>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

namespace gs::test {

struct StereoSignal {
    std::vector<float> left;
    std::vector<float> right;

    explicit StereoSignal(std::size_t n = 0) : left(n, 0.0f), right(n, 0.0f) {}
    std::size_t size() const { return left.size(); }
};

inline StereoSignal whiteNoise(std::size_t n, std::uint32_t seed = 1)
{
    StereoSignal s(n);
    std::mt19937 generator(seed);
    std::uniform_real_distribution<float> uniform(-0.5f, 0.5f);
    for (std::size_t i = 0; i < n; ++i) {
        s.left[i] = uniform(generator);
        s.right[i] = uniform(generator);
    }
    return s;
}

inline StereoSignal impulse(std::size_t n)
{
    StereoSignal s(n);
    s.left[0] = 1.0f;
    s.right[0] = 1.0f;
    return s;
}

// The model a model code describes, built as the worker builds it (its log swallowed).
inline DelayNetModel modelFor(const char* code)
{
    DelayNetModelBuilder builder;
    captureLog([&] { builder.apply(code, std::strlen(code) + 1); });
    return *builder.takeNewModel();
}

// One network in its own zeroed storage, prepared like the module prepares it.
class PreparedNetwork {
public:
    enum class Path { Shipped, Ringwise, Reference };

    PreparedNetwork() : storage(new DelayNetData()) { DelayNet::prepare(*storage); }
    ~PreparedNetwork() { DelayNet::release(*storage); }
    PreparedNetwork(const PreparedNetwork&) = delete;
    PreparedNetwork& operator=(const PreparedNetwork&) = delete;

    DelayNetData& data() { return *storage; }

    void block(Path path, const DelayNetControls& controls, const float* inL, const float* inR, float* outL,
               float* outR, std::int32_t n)
    {
        const DelayNetBuffers buffers{inL, inR, outL, outR, n};
        switch (path) {
        case Path::Shipped: DelayNet::process(*storage, controls, buffers); break;
        case Path::Ringwise: DelayNet::processRingwise(*storage, controls, buffers); break;
        case Path::Reference: DelayNet::processReference(*storage, controls, buffers); break;
        }
    }

    // Renders `input` in blocks of `blockSize` samples.
    StereoSignal render(const StereoSignal& input, const DelayNetControls& controls, Path path = Path::Shipped,
                        std::int32_t blockSize = 64)
    {
        StereoSignal output(input.size());
        for (std::size_t at = 0; at < input.size(); at += static_cast<std::size_t>(blockSize)) {
            const auto n = static_cast<std::int32_t>(std::min<std::size_t>(static_cast<std::size_t>(blockSize),
                                                                           input.size() - at));
            block(path, controls, &input.left[at], &input.right[at], &output.left[at], &output.right[at], n);
        }
        return output;
    }

private:
    std::unique_ptr<DelayNetData> storage;
};

// Seconds of a decay of 60 dB, measured as 2 x (t(-35 dB) - t(-5 dB)) of the backward
// integrated energy of an impulse response; 0 when it never falls that far.
inline double reverberationTime(const StereoSignal& response, double rate)
{
    const std::size_t n = response.size();
    std::vector<double> energy(n + 1, 0.0);
    for (std::size_t i = n; i-- > 0;) {
        energy[i] = energy[i + 1] + double(response.left[i]) * response.left[i] +
                    double(response.right[i]) * response.right[i];
    }
    const double total = energy[0];
    double t5 = -1.0;
    double t35 = -1.0;
    for (std::size_t i = 0; i < n; ++i) {
        const double level = 10.0 * std::log10(energy[i] / total);
        if (t5 < 0.0 && level <= -5.0) t5 = double(i) / rate;
        if (level <= -35.0) {
            t35 = double(i) / rate;
            break;
        }
    }
    return t5 < 0.0 || t35 < 0.0 ? 0.0 : 2.0 * (t35 - t5);
}

// Energy of both channels over samples [from, to).
inline double energyBetween(const StereoSignal& s, std::size_t from, std::size_t to)
{
    double sum = 0.0;
    for (std::size_t i = from; i < to && i < s.size(); ++i) {
        sum += double(s.left[i]) * s.left[i] + double(s.right[i]) * s.right[i];
    }
    return sum;
}

// In-place radix-2 FFT of a power-of-two length.
inline void fft(std::vector<std::complex<double>>& x)
{
    const std::size_t n = x.size();
    for (std::size_t i = 1, j = 0; i < n; ++i) {
        std::size_t bit = n >> 1;
        for (; (j & bit) != 0; bit >>= 1) j ^= bit;
        j ^= bit;
        if (i < j) std::swap(x[i], x[j]);
    }
    for (std::size_t length = 2; length <= n; length <<= 1) {
        const double angle = -2.0 * 3.14159265358979323846 / double(length);
        const std::complex<double> step(std::cos(angle), std::sin(angle));
        for (std::size_t i = 0; i < n; i += length) {
            std::complex<double> w(1.0, 0.0);
            for (std::size_t k = 0; k < length / 2; ++k) {
                const std::complex<double> u = x[i + k];
                const std::complex<double> v = x[i + k + length / 2] * w;
                x[i + k] = u + v;
                x[i + k + length / 2] = u - v;
                w *= step;
            }
        }
    }
}

// Averaged power spectrum of both channels (Hann-windowed segments of `size` samples, half
// overlapping); bin k lies at k x rate / size.
inline std::vector<double> powerSpectrum(const StereoSignal& s, std::size_t from, std::size_t size)
{
    std::vector<double> power(size / 2, 0.0);
    std::vector<std::complex<double>> segment(size);
    for (std::size_t at = from; at + size <= s.size(); at += size / 2) {
        for (const std::vector<float>* channel : {&s.left, &s.right}) {
            for (std::size_t i = 0; i < size; ++i) {
                const double w = 0.5 - 0.5 * std::cos(2.0 * 3.14159265358979323846 * double(i) / double(size));
                segment[i] = w * (*channel)[at + i];
            }
            fft(segment);
            for (std::size_t k = 0; k < size / 2; ++k) power[k] += std::norm(segment[k]);
        }
    }
    return power;
}

// Mean power density between two frequencies, in dB.
inline double bandLevel(const std::vector<double>& power, double rate, double low, double high)
{
    const double binWidth = rate / double(power.size() * 2);
    double sum = 0.0;
    int bins = 0;
    for (std::size_t k = 0; k < power.size(); ++k) {
        const double f = double(k) * binWidth;
        if (f >= low && f < high) {
            sum += power[k];
            ++bins;
        }
    }
    return 10.0 * std::log10(sum / bins);
}

}  // namespace gs::test
