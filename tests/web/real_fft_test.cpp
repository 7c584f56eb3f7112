// The web build's FFT against its plain definition and against FFTW, which
// the native host's analyser uses, on the window sizes the host picks.
#include <fftw3.h>
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <random>
#include <vector>

#include "web/real_fft.h"

namespace skelmir::web {
namespace {

std::vector<double> signal(int size, unsigned seed) {
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> sample(-1.0, 1.0);
    std::vector<double> x(static_cast<std::size_t>(size));
    for (int i = 0; i < size; ++i) {
        // Noise and a loud low tone, as music windows hold them.
        x[static_cast<std::size_t>(i)] = 0.3 * sample(random) + 0.6 * std::sin(0.05 * i);
    }
    return x;
}

double worstError(const std::vector<std::complex<double>>& a, const std::vector<std::complex<double>>& b) {
    double worst = 0;
    for (std::size_t k = 0; k < a.size(); ++k) worst = std::max(worst, std::abs(a[k] - b[k]));
    return worst;
}

TEST(RealFft, MatchesThePlainDefinition) {
    for (int size : {2, 4, 256, 1024}) {
        SCOPED_TRACE(size);
        const auto x = signal(size, 7u + static_cast<unsigned>(size));
        std::vector<std::complex<double>> fast(static_cast<std::size_t>(size / 2 + 1)), plain(fast.size());
        RealFft fft(size);
        fft.transform(x.data(), fast.data());
        plainDft(x.data(), size, plain.data());
        EXPECT_LT(worstError(fast, plain), 1e-12 * size);
    }
}

TEST(RealFft, MatchesFftw) {
    for (int size : {256, 512, 1024, 2048, 4096, 65536}) {
        SCOPED_TRACE(size);
        const auto x = signal(size, 11u);
        std::vector<std::complex<double>> ours(static_cast<std::size_t>(size / 2 + 1)), theirs(ours.size());
        RealFft fft(size);
        fft.transform(x.data(), ours.data());

        std::vector<double> in(x);
        fftw_plan plan =
            fftw_plan_dft_r2c_1d(size, in.data(), reinterpret_cast<fftw_complex*>(theirs.data()), FFTW_ESTIMATE);
        fftw_execute(plan);
        fftw_destroy_plan(plan);
        // Both round each operation; their errors grow with log2(size).
        EXPECT_LT(worstError(ours, theirs), 1e-13 * size);
    }
}

}  // namespace
}  // namespace skelmir::web
