/*
 * Runs FFTW-style plans on RealFft: planning records the caller's buffers and allocates a
 * spectrum, and each execute transforms into that spectrum, then copies it out.
 */
#include <complex>
#include <cstdlib>
#include <cstring>

#include "fftw3.h"
#include "web/real_fft.h"

// The plan owns spectrum but only borrows in and out, which must stay valid through the last
// execute.
struct skelmir_fftw_plan {
    skelmir::web::RealFft fft;
    double* in;
    fftw_complex* out;
    std::complex<double>* spectrum;
};

extern "C" {

double* fftw_alloc_real(std::size_t n) { return static_cast<double*>(std::calloc(n, sizeof(double))); }

fftw_complex* fftw_alloc_complex(std::size_t n) {
    return static_cast<fftw_complex*>(std::calloc(n, sizeof(fftw_complex)));
}

void fftw_free(void* p) { std::free(p); }

fftw_plan fftw_plan_dft_r2c_1d(int n, double* in, fftw_complex* out, unsigned) {
    // Real input needs only n / 2 + 1 bins: 1024 samples give 513.
    return new skelmir_fftw_plan{skelmir::web::RealFft(n), in, out, new std::complex<double>[n / 2 + 1]};
}

void fftw_execute(const fftw_plan plan) {
    plan->fft.transform(plan->in, plan->spectrum);
    // std::complex<double> is laid out as double[2].
    std::memcpy(plan->out, plan->spectrum, sizeof(fftw_complex) * static_cast<std::size_t>(plan->fft.size() / 2 + 1));
}

void fftw_destroy_plan(fftw_plan plan) {
    delete[] plan->spectrum;
    delete plan;
}
}
