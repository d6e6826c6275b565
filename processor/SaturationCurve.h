#pragma once

#include <cmath>

namespace SaturationCurve
{
    // -4 dB ahead of the curve; with the curve's slope of pi/2 at zero the wet path's
    // small-signal gain is just under unity.
    inline const float preGain = std::pow (10.0f, -0.2f);

    constexpr double halfPi = 3.141592653589793 * 0.5;

    // The terms of sin (r) / r as a power series in u = r^2: (-1)^k / (2k + 1)!. For
    // 0 <= u <= (pi/2)^2 the terms left out are below 1e-18.
    constexpr double sinOverRootTerms[] { 1.0,
                                          -1.0 / 6.0,
                                          1.0 / 120.0,
                                          -1.0 / 5040.0,
                                          1.0 / 362880.0,
                                          -1.0 / 39916800.0,
                                          1.0 / 6227020800.0,
                                          -1.0 / 1307674368000.0,
                                          1.0 / 355687428096000.0,
                                          -1.0 / 121645100408832000.0,
                                          1.0 / 51090942171709440000.0,
                                          -1.0 / 25852016738884976640000.0 };

    // sin (r) / r for u = r^2 in that range. The SIMD paths (CurveKernel) repeat these
    // operations in this order exactly.
    inline double sinOverRoot (double u) noexcept
    {
        const auto* c = sinOverRootTerms;

        // Pairs of terms first, then the pairs in powers of u^2: a short chain of
        // dependent operations, so that several samples' curves can run at once.
        const auto u2 = u * u;
        const auto u4 = u2 * u2;
        const auto u8 = u4 * u4;
        const auto p0 = c[0] + c[1] * u;
        const auto p1 = c[2] + c[3] * u;
        const auto p2 = c[4] + c[5] * u;
        const auto p3 = c[6] + c[7] * u;
        const auto p4 = c[8] + c[9] * u;
        const auto p5 = c[10] + c[11] * u;
        return (p0 + p1 * u2) + (p2 + p3 * u2) * u4 + (p4 + p5 * u2) * u8;
    }

    // One wet sample through the sine-based curve. The negative half is always the
    // rounded sine shape A = sin (a) / |x|^0.25 with a = x * |x|^0.25 * pi / 2; texture
    // (0..1) bends the positive half toward the straight line B = pi * x / 2, which makes
    // the curve asymmetric.
    inline float apply (float wet, float texture) noexcept
    {
        const float y = preGain * wet;
        const float x = y < -1.0f ? -1.0f : (y > 1.0f ? 1.0f : y);

        // A = (pi/2) x * sin (a) / a, where a^2 = (pi/2)^2 |x|^2.5: this needs neither a
        // sine nor a division, and agrees with the direct form to double rounding, so both
        // give the same float. At x = 0 it gives A = B = x, as the direct form's special case.
        const auto linear = (double) x * halfPi;
        const auto magnitude = (double) std::abs (x);
        const auto a = (float) (linear * sinOverRoot (halfPi * halfPi * magnitude * magnitude * std::sqrt (magnitude)));
        const auto b = x > 0.0f ? (float) linear : a;

        return (1.0f - texture) * a + texture * b;
    }
}
