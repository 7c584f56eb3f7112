// The part of FFTW's interface that the host's analyser uses, over RealFft:
// the web build compiles host/analysis/fft_analyzer.cpp unchanged against
// this header instead of FFTW's.
#pragma once

#include <cstddef>

extern "C" {

typedef double fftw_complex[2];
typedef struct skelmir_fftw_plan* fftw_plan;

#define FFTW_ESTIMATE (1U << 6)

double* fftw_alloc_real(std::size_t n);
fftw_complex* fftw_alloc_complex(std::size_t n);
void fftw_free(void* p);
fftw_plan fftw_plan_dft_r2c_1d(int n, double* in, fftw_complex* out, unsigned flags);
void fftw_execute(const fftw_plan plan);
void fftw_destroy_plan(fftw_plan plan);
}
