#include "processor/CurveKernel.h"

#include <algorithm>

#if VELVANE_CURVE_KERNEL_X86
 #if defined (__GNUC__) && ! defined (__clang__) && __GNUC__ < 13
  // GCC 12's avx512fintrin.h warns about its own _mm512_undefined_ps() in _mm512_min_ps.
  #pragma GCC diagnostic push
  #pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
  #include <immintrin.h>
  #pragma GCC diagnostic pop
 #else
  #include <immintrin.h>
 #endif

 #if defined (_MSC_VER) && ! defined (__clang__)
  #include <intrin.h>
  // MSVC compiles AVX intrinsics in any function and has no per-function targets.
  #define VELVANE_TARGET_AVX2
  #define VELVANE_TARGET_AVX512
 #else
  #define VELVANE_TARGET_AVX2 __attribute__ ((target ("avx2")))
  #define VELVANE_TARGET_AVX512 __attribute__ ((target ("avx512f")))
 #endif
#endif

// This file must be compiled as the scalar curve is: without contraction of multiplies and
// adds into fused operations (-ffp-contract=off; on MSVC /fp:precise without /fp:contract)
// and without fast-math.
#if defined (__FAST_MATH__)
 #error "The curve kernel must give the scalar curve's exact bits: compile it without fast-math"
#endif

namespace CurveKernel
{
namespace
{
    void processScalar (const float* wet, const float* texture, float* out, int begin, int end) noexcept
    {
        for (int i = begin; i < end; ++i)
            out[i] = SaturationCurve::apply (wet[i], texture[i]);
    }

   #if VELVANE_CURVE_KERNEL_X86
    using SaturationCurve::halfPi;
    constexpr double halfPiSquared = halfPi * halfPi;

    VELVANE_TARGET_AVX2 inline __m256d term4 (int index) noexcept
    {
        return _mm256_set1_pd (SaturationCurve::sinOverRootTerms[index]);
    }

    VELVANE_TARGET_AVX512 inline __m512d term8 (int index) noexcept
    {
        return _mm512_set1_pd (SaturationCurve::sinOverRootTerms[index]);
    }

    // The scalar code reads linear * sinOverRoot (u); here the series comes first. For a
    // NaN x both factors are NaN (linear with x's sign, the series positive), x86 returns
    // the first operand's NaN, and GCC compiles the scalar product with the series first.
    // Only the sign of the NaN that a NaN input gives depends on this, and the processor
    // silences non-finite output anyway.

    // The square roots are slow and not pipelined, and everything else waits on them: run
    // them (pass 1) for a chunk of samples ahead of the series (pass 2), so that the series'
    // operations never fill the scheduler while waiting for a root.
    constexpr int chunkSize = 64;

    //==============================================================================
    // AVX2: the float steps eight samples to a register, the double steps four.
    VELVANE_TARGET_AVX2 inline __m256 clampedAvx2 (__m256 wet) noexcept
    {
        const auto y = _mm256_mul_ps (_mm256_set1_ps (SaturationCurve::preGain), wet);
        return _mm256_max_ps (_mm256_set1_ps (-1.0f), _mm256_min_ps (_mm256_set1_ps (1.0f), y));
    }

    VELVANE_TARGET_AVX2 inline __m256d rootArgumentAvx2 (__m256d x) noexcept
    {
        const auto magnitude = _mm256_andnot_pd (_mm256_set1_pd (-0.0), x);
        return _mm256_mul_pd (_mm256_mul_pd (_mm256_mul_pd (_mm256_set1_pd (halfPiSquared), magnitude), magnitude),
                              _mm256_sqrt_pd (magnitude));
    }

    VELVANE_TARGET_AVX2 inline __m256d sinOverRootAvx2 (__m256d u) noexcept
    {
        const auto u2 = _mm256_mul_pd (u, u);
        const auto u4 = _mm256_mul_pd (u2, u2);
        const auto u8 = _mm256_mul_pd (u4, u4);
        const auto p0 = _mm256_add_pd (term4 (0), _mm256_mul_pd (term4 (1), u));
        const auto p1 = _mm256_add_pd (term4 (2), _mm256_mul_pd (term4 (3), u));
        const auto p2 = _mm256_add_pd (term4 (4), _mm256_mul_pd (term4 (5), u));
        const auto p3 = _mm256_add_pd (term4 (6), _mm256_mul_pd (term4 (7), u));
        const auto p4 = _mm256_add_pd (term4 (8), _mm256_mul_pd (term4 (9), u));
        const auto p5 = _mm256_add_pd (term4 (10), _mm256_mul_pd (term4 (11), u));
        return _mm256_add_pd (_mm256_add_pd (_mm256_add_pd (p0, _mm256_mul_pd (p1, u2)),
                                             _mm256_mul_pd (_mm256_add_pd (p2, _mm256_mul_pd (p3, u2)), u4)),
                              _mm256_mul_pd (_mm256_add_pd (p4, _mm256_mul_pd (p5, u2)), u8));
    }

    VELVANE_TARGET_AVX2 inline __m256 curveAvx2 (__m256 wet, __m256 texture, __m256d uLow, __m256d uHigh) noexcept
    {
        const auto x = clampedAvx2 (wet);
        const auto linearLow = _mm256_mul_pd (_mm256_cvtps_pd (_mm256_castps256_ps128 (x)), _mm256_set1_pd (halfPi));
        const auto linearHigh = _mm256_mul_pd (_mm256_cvtps_pd (_mm256_extractf128_ps (x, 1)), _mm256_set1_pd (halfPi));

        const auto aLow = _mm256_cvtpd_ps (_mm256_mul_pd (sinOverRootAvx2 (uLow), linearLow));
        const auto aHigh = _mm256_cvtpd_ps (_mm256_mul_pd (sinOverRootAvx2 (uHigh), linearHigh));
        const auto a = _mm256_insertf128_ps (_mm256_castps128_ps256 (aLow), aHigh, 1);
        const auto linear = _mm256_insertf128_ps (_mm256_castps128_ps256 (_mm256_cvtpd_ps (linearLow)),
                                                  _mm256_cvtpd_ps (linearHigh), 1);
        const auto positive = _mm256_cmp_ps (x, _mm256_setzero_ps(), _CMP_GT_OQ);
        const auto b = _mm256_blendv_ps (a, linear, positive);

        const auto oneMinusTexture = _mm256_sub_ps (_mm256_set1_ps (1.0f), texture);
        return _mm256_add_ps (_mm256_mul_ps (oneMinusTexture, a), _mm256_mul_ps (texture, b));
    }

    // Whole groups of eight; returns how many samples it processed.
    VELVANE_TARGET_AVX2 int processAvx2 (const float* wet, const float* texture, float* out, int numSamples) noexcept
    {
        alignas (32) double u[chunkSize];
        const auto numGroups = numSamples / 8;

        for (int start = 0; start < numGroups * 8; start += chunkSize)
        {
            const auto length = std::min (chunkSize, numGroups * 8 - start);

            for (int i = 0; i < length; i += 8)
            {
                const auto x = clampedAvx2 (_mm256_loadu_ps (wet + start + i));
                _mm256_store_pd (u + i, rootArgumentAvx2 (_mm256_cvtps_pd (_mm256_castps256_ps128 (x))));
                _mm256_store_pd (u + i + 4, rootArgumentAvx2 (_mm256_cvtps_pd (_mm256_extractf128_ps (x, 1))));
            }

            for (int i = 0; i < length; i += 8)
                _mm256_storeu_ps (out + start + i, curveAvx2 (_mm256_loadu_ps (wet + start + i), _mm256_loadu_ps (texture + start + i),
                                                              _mm256_load_pd (u + i), _mm256_load_pd (u + i + 4)));
        }

        return numGroups * 8;
    }


    //==============================================================================
    // AVX-512 (foundation instructions only): the float steps sixteen samples to a
    // register, the double steps eight.
    //
    // AVX-512F has fused multiply-adds, and GCC would fuse plain _mm512_mul/_mm512_add
    // intrinsics into them wherever contraction is left on. The explicit-rounding forms with
    // the current rounding mode are the same instructions but are never fused, so this path
    // keeps the scalar bits whatever -ffp-contract says.
    constexpr int currentRounding = _MM_FROUND_CUR_DIRECTION;

    VELVANE_TARGET_AVX512 inline __m512d mul (__m512d a, __m512d b) noexcept  { return _mm512_mul_round_pd (a, b, currentRounding); }
    VELVANE_TARGET_AVX512 inline __m512d add (__m512d a, __m512d b) noexcept  { return _mm512_add_round_pd (a, b, currentRounding); }
    VELVANE_TARGET_AVX512 inline __m512 mul (__m512 a, __m512 b) noexcept     { return _mm512_mul_round_ps (a, b, currentRounding); }
    VELVANE_TARGET_AVX512 inline __m512 add (__m512 a, __m512 b) noexcept     { return _mm512_add_round_ps (a, b, currentRounding); }
    VELVANE_TARGET_AVX512 inline __m512 sub (__m512 a, __m512 b) noexcept     { return _mm512_sub_round_ps (a, b, currentRounding); }

    VELVANE_TARGET_AVX512 inline __m512 clampedAvx512 (__m512 wet) noexcept
    {
        const auto y = mul (_mm512_set1_ps (SaturationCurve::preGain), wet);
        return _mm512_max_ps (_mm512_set1_ps (-1.0f), _mm512_min_ps (_mm512_set1_ps (1.0f), y));
    }

    VELVANE_TARGET_AVX512 inline __m256 lowHalf (__m512 v) noexcept
    {
        return _mm512_castps512_ps256 (v);
    }

    VELVANE_TARGET_AVX512 inline __m256 highHalf (__m512 v) noexcept
    {
        return _mm256_castpd_ps (_mm512_extractf64x4_pd (_mm512_castps_pd (v), 1));
    }

    VELVANE_TARGET_AVX512 inline __m512 joinHalves (__m256 low, __m256 high) noexcept
    {
        return _mm512_castpd_ps (_mm512_insertf64x4 (_mm512_castpd256_pd512 (_mm256_castps_pd (low)), _mm256_castps_pd (high), 1));
    }

    VELVANE_TARGET_AVX512 inline __m512d rootArgumentAvx512 (__m512d x) noexcept
    {
        const auto magnitude = _mm512_abs_pd (x);
        return mul (mul (mul (_mm512_set1_pd (halfPiSquared), magnitude), magnitude), _mm512_sqrt_pd (magnitude));
    }

    VELVANE_TARGET_AVX512 inline __m512d sinOverRootAvx512 (__m512d u) noexcept
    {
        const auto u2 = mul (u, u);
        const auto u4 = mul (u2, u2);
        const auto u8 = mul (u4, u4);
        const auto p0 = add (term8 (0), mul (term8 (1), u));
        const auto p1 = add (term8 (2), mul (term8 (3), u));
        const auto p2 = add (term8 (4), mul (term8 (5), u));
        const auto p3 = add (term8 (6), mul (term8 (7), u));
        const auto p4 = add (term8 (8), mul (term8 (9), u));
        const auto p5 = add (term8 (10), mul (term8 (11), u));
        return add (add (add (p0, mul (p1, u2)),
                         mul (add (p2, mul (p3, u2)), u4)),
                    mul (add (p4, mul (p5, u2)), u8));
    }

    VELVANE_TARGET_AVX512 inline __m512 curveAvx512 (__m512 wet, __m512 texture, __m512d uLow, __m512d uHigh) noexcept
    {
        const auto x = clampedAvx512 (wet);
        const auto linearLow = mul (_mm512_cvtps_pd (lowHalf (x)), _mm512_set1_pd (halfPi));
        const auto linearHigh = mul (_mm512_cvtps_pd (highHalf (x)), _mm512_set1_pd (halfPi));

        const auto a = joinHalves (_mm512_cvtpd_ps (mul (sinOverRootAvx512 (uLow), linearLow)),
                                   _mm512_cvtpd_ps (mul (sinOverRootAvx512 (uHigh), linearHigh)));
        const auto linear = joinHalves (_mm512_cvtpd_ps (linearLow), _mm512_cvtpd_ps (linearHigh));
        const auto positive = _mm512_cmp_ps_mask (x, _mm512_setzero_ps(), _CMP_GT_OQ);
        const auto b = _mm512_mask_blend_ps (positive, a, linear);

        const auto oneMinusTexture = sub (_mm512_set1_ps (1.0f), texture);
        return add (mul (oneMinusTexture, a), mul (texture, b));
    }

    // Whole groups of sixteen; returns how many samples it processed.
    VELVANE_TARGET_AVX512 int processAvx512 (const float* wet, const float* texture, float* out, int numSamples) noexcept
    {
        alignas (64) double u[chunkSize];
        const auto numGroups = numSamples / 16;

        for (int start = 0; start < numGroups * 16; start += chunkSize)
        {
            const auto length = std::min (chunkSize, numGroups * 16 - start);

            for (int i = 0; i < length; i += 16)
            {
                const auto x = clampedAvx512 (_mm512_loadu_ps (wet + start + i));
                _mm512_store_pd (u + i, rootArgumentAvx512 (_mm512_cvtps_pd (lowHalf (x))));
                _mm512_store_pd (u + i + 8, rootArgumentAvx512 (_mm512_cvtps_pd (highHalf (x))));
            }

            for (int i = 0; i < length; i += 16)
                _mm512_storeu_ps (out + start + i, curveAvx512 (_mm512_loadu_ps (wet + start + i), _mm512_loadu_ps (texture + start + i),
                                                                _mm512_load_pd (u + i), _mm512_load_pd (u + i + 8)));
        }

        return numGroups * 16;
    }

    //==============================================================================
    // Whether the CPU has the instructions and the OS saves the registers they use. 512-bit
    // work is taken only on CPUs that also have AVX512_VBMI2 (Intel from Ice Lake on, AMD from
    // Zen 4 on), a stand-in for cores on which it costs little clock: the earlier Intel
    // server and workstation cores slow down markedly while they run it, which would slow
    // everything else on the host's audio thread.
    bool cpuSupports (Path path) noexcept
    {
       #if defined (_MSC_VER) && ! defined (__clang__)
        int info[4] {};
        __cpuid (info, 0);

        if (info[0] < 7)
            return false;

        __cpuid (info, 1);

        if ((info[2] & (1 << 27)) == 0 || (info[2] & (1 << 28)) == 0) // OSXSAVE, AVX
            return false;

        const auto savedState = _xgetbv (0);
        __cpuidex (info, 7, 0);

        if (path == Path::avx2)
            return (savedState & 0x06) == 0x06 && (info[1] & (1 << 5)) != 0;  // XMM and YMM state, AVX2

        if (path == Path::avx512)
            return (savedState & 0xe6) == 0xe6 && (info[1] & (1 << 16)) != 0   // and opmask and ZMM state, AVX512F,
                && (info[2] & (1 << 6)) != 0;                                   // and AVX512_VBMI2 (see below)

        return true;
       #else
        // GCC's and Clang's checks include the OS's saving of the YMM and ZMM state.
        __builtin_cpu_init();

        if (path == Path::avx2)
            return __builtin_cpu_supports ("avx2") != 0;

        if (path == Path::avx512)
            return __builtin_cpu_supports ("avx512f") != 0 && __builtin_cpu_supports ("avx512vbmi2") != 0;

        return true;
       #endif
    }
   #endif
}

//==============================================================================
const char* getName (Path path) noexcept
{
    switch (path)
    {
        case Path::scalar: return "scalar";
        case Path::avx2:   return "avx2";
        case Path::avx512: return "avx512";
    }

    return "";
}

bool isAvailable (Path path) noexcept
{
    switch (path)
    {
        case Path::scalar:
            return true;

       #if VELVANE_CURVE_KERNEL_X86
        case Path::avx2:
        {
            static const bool supported = cpuSupports (Path::avx2);
            return supported;
        }

        case Path::avx512:
        {
            static const bool supported = cpuSupports (Path::avx512);
            return supported;
        }
       #endif

        default:
            return false;
    }
}

Path getFastestPath() noexcept
{
    static const Path fastest = isAvailable (Path::avx512) ? Path::avx512
                              : isAvailable (Path::avx2)   ? Path::avx2
                                                           : Path::scalar;
    return fastest;
}

void process (Path path, const float* wet, const float* texture, float* out, int numSamples) noexcept
{
    int done = 0;

   #if VELVANE_CURVE_KERNEL_X86
    if (path == Path::avx512 && ! isAvailable (Path::avx512))
        path = Path::avx2;

    if (path == Path::avx2 && ! isAvailable (Path::avx2))
        path = Path::scalar;

    if (path == Path::avx512)
        done = processAvx512 (wet, texture, out, numSamples);

    // All of it, or what is left after the groups of sixteen, in groups of eight.
    if (path != Path::scalar && isAvailable (Path::avx2))
        done += processAvx2 (wet + done, texture + done, out + done, numSamples - done);
   #else
    (void) path;
   #endif

    processScalar (wet, texture, out, done, numSamples);
}
}
