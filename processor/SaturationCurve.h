#pragma once

#include <cmath>

namespace SaturationCurve
{
    // -4 dB ahead of the curve; with the curve's slope of pi/2 at zero the wet path's
    // small-signal gain is just under unity.
    inline const float preGain = std::pow (10.0f, -0.2f);

    // One wet sample through the sine-based curve. The negative half is always the
    // rounded sine shape; texture (0..1) bends the positive half toward the straight
    // line pi * x / 2, which makes the curve asymmetric.
    inline float apply (float wet, float texture) noexcept
    {
        constexpr double pi = 3.141592653589793;

        const float y = preGain * wet;
        const float x = y < -1.0f ? -1.0f : (y > 1.0f ? 1.0f : y);

        // |x|^0.25 as two square roots: exact to double rounding and far cheaper than pow.
        const double e = std::sqrt (std::sqrt ((double) std::abs (x)));

        float a = x;
        float b = x;

        if (e > 0.0)
        {
            const double angle = (double) x * e * pi * 0.5;
            const double sineShape = std::sin (angle) / e;
            a = (float) sineShape;
            b = x > 0.0f ? (float) (angle / e) : a;
        }

        return (1.0f - texture) * a + texture * b;
    }
}
