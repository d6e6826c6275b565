#pragma once

#include "processor/SaturationCurve.h"

// SaturationCurve::apply over whole arrays, several samples at once in SIMD lanes. Every
// path gives exactly the bits of the scalar apply (same operations in the same order, no
// fused multiply-adds, IEEE square roots, float <-> double conversions per lane), so the
// engine may pick any of them.
#if (defined (__x86_64__) || defined (_M_X64)) && ! defined (_M_ARM64EC)
 #define VELVANE_CURVE_KERNEL_X86 1
#else
 #define VELVANE_CURVE_KERNEL_X86 0
#endif

namespace CurveKernel
{
    enum class Path
    {
        scalar, // SaturationCurve::apply sample by sample; every target and CPU
        avx2,   // four doubles per register; only where the CPU and the OS support AVX2
        avx512  // eight doubles per register; only where they support AVX-512F and AVX512_VBMI2 (see CurveKernel.cpp)
    };

    // Every path, narrowest first.
    constexpr Path allPaths[] { Path::scalar, Path::avx2, Path::avx512 };

    // "scalar", "avx2" or "avx512".
    const char* getName (Path path) noexcept;

    // True when this build contains the path and the CPU running it can execute it.
    bool isAvailable (Path path) noexcept;

    // The widest available path, found once and then remembered.
    Path getFastestPath() noexcept;

    // out[i] = SaturationCurve::apply (wet[i], texture[i]) for i in [0, numSamples).
    // out may be the same array as wet or texture, but must not overlap them otherwise.
    // A path that isAvailable() denies is replaced by the next narrower one that it allows.
    void process (Path path, const float* wet, const float* texture, float* out, int numSamples) noexcept;
}
