// Detection of the vector extensions at load.
#include "core/cpu_features.h"

namespace orvo {

namespace {

CpuFeatures Detect() {
  CpuFeatures f;
#if defined(ORVO_HAVE_AVX2_KERNELS) && (defined(__x86_64__) || defined(__i386__)) && \
    (defined(__GNUC__) || defined(__clang__))
  __builtin_cpu_init();
  // The compiler's check covers the processor's flag and the operating
  // system's saving of the 256-bit registers.
  f.avx2 = __builtin_cpu_supports("avx2") != 0;
#endif
#if defined(ORVO_HAVE_SSE2_KERNELS) && defined(__x86_64__)
  // SSE2 is part of the x86-64 baseline.
  f.sse2 = true;
#endif
#if defined(ORVO_HAVE_NEON_KERNELS)
  // Advanced SIMD is part of every AArch64 processor.
  f.neon = true;
#endif
  return f;
}

const CpuFeatures g_cpu = Detect();

}  // namespace

bool g_portableKernelsOnly = false;

const CpuFeatures& DetectedCpu() { return g_cpu; }

bool g_avx2KernelsOff = false;

bool UseAvx2Kernels() { return g_cpu.avx2 && !g_portableKernelsOnly && !g_avx2KernelsOff; }

bool UseSse2Kernels() { return g_cpu.sse2 && !g_portableKernelsOnly && !UseAvx2Kernels(); }

bool UseNeonKernels() { return g_cpu.neon && !g_portableKernelsOnly; }

const char* ActiveKernelName() {
  if (UseAvx2Kernels()) return "avx2";
  if (UseSse2Kernels()) return "sse2";
  if (UseNeonKernels()) return "neon";
  return "portable";
}

}  // namespace orvo
