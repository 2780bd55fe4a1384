// The processor's integer vector extensions, detected once when the library
// is loaded, and the switch that keeps every stage on its portable kernels.
//
// Each stage has portable kernels, which are the reference, and may have
// vector kernels in files of their own (named *_avx2.cpp, *_sse2.cpp,
// *_neon.cpp) that compute exactly the same results. A stage uses a vector
// kernel when the build has it and the processor runs it.
#ifndef ORVO_CORE_CPU_FEATURES_H
#define ORVO_CORE_CPU_FEATURES_H

namespace orvo {

struct CpuFeatures {
  bool avx2 = false;  // x86-64 AVX2 with the operating system saving its registers
  bool sse2 = false;  // x86-64 SSE2 (part of every x86-64 processor)
  bool neon = false;  // ARM Advanced SIMD (always there on AArch64)
};

// What the processor offers, as detected at load.
const CpuFeatures& DetectedCpu();

// When true, every stage runs its portable kernels whatever the processor
// offers (tests compare both; the tools can measure both). Not part of the
// exported interface; set it only while no recognition runs.
extern bool g_portableKernelsOnly;

// When true, the stages use no AVX2 kernel, as on an x86-64 processor
// without AVX2: those that have SSE2 kernels run them, the others their
// portable kernels (tests compare them; the benchmarks can measure them).
// Set it only while no recognition runs.
extern bool g_avx2KernelsOff;

// Whether the stages use their AVX2 / SSE2 / NEON kernels now. SSE2 kernels
// are used only where AVX2 ones are not.
bool UseAvx2Kernels();
bool UseSse2Kernels();
bool UseNeonKernels();

// "avx2", "sse2", "neon" or "portable": the kernel set the stages use now
// ("sse2": the stages that have SSE2 kernels run them, the others their
// portable kernels).
const char* ActiveKernelName();

}  // namespace orvo

#endif  // ORVO_CORE_CPU_FEATURES_H
