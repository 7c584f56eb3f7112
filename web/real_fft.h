// The discrete Fourier transform of a real signal whose length is a power of
// two, for the web build's audio analysis (the native host uses FFTW, which
// is not built for the web). Unnormalised, with FFTW's sign convention:
//   out[k] = sum over n of in[n] * exp(-2 pi i k n / size),  k = 0..size/2.
#pragma once

#include <complex>
#include <vector>

namespace skelmir::web {

class RealFft {
public:
    // size: a power of two, at least 2.
    explicit RealFft(int size);
    int size() const { return size_; }
    // in[0..size-1] to out[0..size/2].
    void transform(const double* in, std::complex<double>* out);

private:
    int size_;
    std::vector<int> reversed_;                         // bit-reversed index of each index
    std::vector<std::complex<double>> twiddle_, work_;  // exp(-2 pi i k / size), k < size/2
};

// The definition itself, O(size^2) in long double: what RealFft is held to.
void plainDft(const double* in, int size, std::complex<double>* out);

}  // namespace skelmir::web
