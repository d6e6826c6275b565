#pragma once

#include <cstdint>
#include <cstring>

// Finds and silences samples that are not numbers a host can use (NaN, +inf, -inf).
// Both loops compare bit patterns rather than floats, so that they vectorise and cost
// little next to the processing they guard.
namespace NonFiniteGuard
{
    // A float is non-finite exactly when all its exponent bits are set.
    inline bool isNonFinite (float sample) noexcept
    {
        std::uint32_t bits;
        std::memcpy (&bits, &sample, sizeof (bits));
        return (bits & 0x7f800000u) == 0x7f800000u;
    }

    inline bool containsNonFinite (const float* samples, int numSamples) noexcept
    {
        std::uint32_t found = 0;

        for (int i = 0; i < numSamples; ++i)
            found |= isNonFinite (samples[i]) ? 1u : 0u;

        return found != 0;
    }

    inline void replaceNonFiniteWithZero (float* samples, int numSamples) noexcept
    {
        for (int i = 0; i < numSamples; ++i)
            if (isNonFinite (samples[i]))
                samples[i] = 0.0f;
    }
}
