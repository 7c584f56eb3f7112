/*
 * Computes the spectrum of a real signal in two ways, a fast transform and a slow direct sum. The
 * constructor prepares the index order and the factors once, and each transform then only reads
 * them. The working buffer belongs to the object and is overwritten by every call, so one object
 * must not run two transforms at the same time.
 */
#include "web/real_fft.h"

#include <cmath>

namespace skelmir::web {

namespace {
constexpr long double kTwoPi = 6.283185307179586476925286766559005768L;
}

RealFft::RealFft(int size)
    : size_(size),
      reversed_(static_cast<std::size_t>(size)),
      twiddle_(static_cast<std::size_t>(size / 2)),
      work_(static_cast<std::size_t>(size)) {
    // Ends as the base-2 logarithm of size: 3 for 8.
    int bits = 0;
    while ((1 << bits) < size) ++bits;
    for (int i = 0; i < size; ++i) {
        int r = 0;
        // Mirrors the index's bits: with size 8, 3 (011) goes to 6 (110).
        for (int b = 0; b < bits; ++b) r |= ((i >> b) & 1) << (bits - 1 - b);
        reversed_[static_cast<std::size_t>(i)] = r;
    }
    // Each factor from its own angle, so that no error builds up along the table.
    for (int k = 0; k < size / 2; ++k) {
        const long double angle = kTwoPi * k / size;
        twiddle_[static_cast<std::size_t>(k)] = {static_cast<double>(std::cos(angle)),
                                                 static_cast<double>(-std::sin(angle))};
    }
}

void RealFft::transform(const double* in, std::complex<double>* out) {
    // Iterative radix-2, decimation in time, on the signal as complex numbers.
    for (int i = 0; i < size_; ++i) work_[static_cast<std::size_t>(reversed_[static_cast<std::size_t>(i)])] = in[i];
    // Each pass joins neighbouring transforms of length half into ones twice as long, so the order
    // of the passes is fixed.
    for (int half = 1; half < size_; half *= 2) {
        // The stride through the one table: with size 8 and half 2 it is 2, so factors 0 and 2 are
        // used.
        const int step = size_ / (2 * half);
        for (int start = 0; start < size_; start += 2 * half) {
            for (int j = 0; j < half; ++j) {
                std::complex<double>& a = work_[static_cast<std::size_t>(start + j)];
                std::complex<double>& b = work_[static_cast<std::size_t>(start + j + half)];
                const std::complex<double> w = twiddle_[static_cast<std::size_t>(j * step)];
                // Written out: std::complex's operator* checks for infinities.
                const std::complex<double> t{w.real() * b.real() - w.imag() * b.imag(),
                                             w.real() * b.imag() + w.imag() * b.real()};
                // b first, because both results need the old a.
                b = a - t;
                a += t;
            }
        }
    }
    // The remaining outputs would be complex conjugates of these, as the signal is real.
    for (int k = 0; k <= size_ / 2; ++k) out[k] = work_[static_cast<std::size_t>(k)];
}

void plainDft(const double* in, int size, std::complex<double>* out) {
    for (int k = 0; k <= size / 2; ++k) {
        long double re = 0, im = 0;
        for (int n = 0; n < size; ++n) {
            // k * n reduced modulo size keeps the angle small and exact.
            const long double angle = kTwoPi * static_cast<long double>((static_cast<long long>(k) * n) % size) / size;
            re += in[n] * std::cos(angle);
            im -= in[n] * std::sin(angle);
        }
        out[k] = {static_cast<double>(re), static_cast<double>(im)};
    }
}

}  // namespace skelmir::web
