#pragma once

#include <algorithm>
#include <cstddef>
#include <utility>

// A chain of second-order filter sections (peaks, shelves, high-passes) for one or two
// channels, run so that independent work fills the SIMD lanes: the same arithmetic as
// JUCE's IIR::Filter, operation for operation, so every channel gets exactly its bits.
//
// SSE2 is part of every x86-64 CPU, so no run-time dispatch is needed; other targets run the
// same arithmetic in plain C++.
#if (defined (__x86_64__) || defined (_M_X64)) && ! defined (_M_ARM64EC)
 #define VELVANE_BIQUAD_CHAIN_SSE 1
 #include <emmintrin.h>
#else
 #define VELVANE_BIQUAD_CHAIN_SSE 0
#endif

#if defined (__FAST_MATH__)
 #error "The filter chain must give JUCE's filters' exact bits: compile without fast-math"
#endif

//==============================================================================
// Raw coefficients of a second-order design normalised by a0, in the order of JUCE's
// IIR::Coefficients::getRawCoefficients(): b0, b1, b2, a1, a2.
struct BiquadCoefficients
{
    float b0 = 0.0f, b1 = 0.0f, b2 = 0.0f, a1 = 0.0f, a2 = 0.0f;

    static BiquadCoefficients fromRaw (const float* raw) noexcept
    {
        return { raw[0], raw[1], raw[2], raw[3], raw[4] };
    }
};

// One channel's state of a second-order section.
struct BiquadState
{
    float s1 = 0.0f;
    float s2 = 0.0f;
};

//==============================================================================
// A chain of numSections second-order sections for numChannels (1 or 2) channels, with the
// (section, channel) pairs packed into the four lanes of SSE registers: lane
// section * numChannels + channel. Each section runs one sample behind the section before
// it, so one step of the loop runs every section of every channel at once.
template <int numChannels, int numSections>
class BiquadChain
{
public:
    static_assert (numChannels == 1 || numChannels == 2, "one or two channels");
    static_assert (numSections >= 1, "at least one section");

    // The design of one section, shared by the channels.
    void setCoefficients (int section, const BiquadCoefficients& c) noexcept
    {
        for (int channel = 0; channel < numChannels; ++channel)
        {
            const auto lane = laneOf (section, channel);
            b0[lane] = c.b0;
            b1[lane] = c.b1;
            b2[lane] = c.b2;
            a1[lane] = c.a1;
            a2[lane] = c.a2;
        }
    }

    void setState (int section, int channel, const BiquadState& state) noexcept
    {
        s1[laneOf (section, channel)] = state.s1;
        s2[laneOf (section, channel)] = state.s2;
    }

    BiquadState getState (int section, int channel) const noexcept
    {
        return { s1[laneOf (section, channel)], s2[laneOf (section, channel)] };
    }

    // Filters channels[0 .. numChannels - 1], numSamples each, in place.
    void process (float* const* channels, int numSamples) noexcept
    {
        if (numSamples <= 0)
            return;

       #if VELVANE_BIQUAD_CHAIN_SSE
        processLanes (channels, numSamples);
       #else
        for (int channel = 0; channel < numChannels; ++channel)
        {
            for (int i = 0; i < numSamples; ++i)
            {
                auto sample = channels[channel][i];

                for (int section = 0; section < numSections; ++section)
                {
                    const auto lane = laneOf (section, channel);
                    const auto output = (sample * b0[lane]) + s1[lane];
                    s1[lane] = (sample * b1[lane]) - (output * a1[lane]) + s2[lane];
                    s2[lane] = (sample * b2[lane]) - (output * a2[lane]);
                    sample = output;
                }

                channels[channel][i] = sample;
            }
        }
       #endif
    }

private:
    static constexpr size_t numLanes = (size_t) (numChannels * numSections);
    static constexpr size_t numRegisters = (numLanes + 3) / 4;

    static constexpr size_t laneOf (int section, int channel) noexcept { return (size_t) (section * numChannels + channel); }

    // Unused lanes keep zero coefficients and states.
    alignas (16) float b0[numRegisters * 4] {};
    alignas (16) float b1[numRegisters * 4] {};
    alignas (16) float b2[numRegisters * 4] {};
    alignas (16) float a1[numRegisters * 4] {};
    alignas (16) float a2[numRegisters * 4] {};
    alignas (16) float s1[numRegisters * 4] {};
    alignas (16) float s2[numRegisters * 4] {};

   #if VELVANE_BIQUAD_CHAIN_SSE
    template <typename Function, std::size_t... index>
    static void forEachRegister (Function&& function, std::index_sequence<index...>) noexcept
    {
        (function (std::integral_constant<size_t, index>()), ...);
    }

    template <typename Function>
    static void forEachRegister (Function&& function) noexcept
    {
        forEachRegister (function, std::make_index_sequence<numRegisters>());
    }

    struct Lanes
    {
        __m128 b0[numRegisters], b1[numRegisters], b2[numRegisters], a1[numRegisters], a2[numRegisters];
        __m128 s1[numRegisters], s2[numRegisters];
        __m128 latest[numRegisters]; // each lane's output of the previous step
    };

    // Each lane's input for this step: the new sample(s) for the first section, and for
    // every other lane the output of the lane numChannels below it.
    static __m128 laneInput (const Lanes& l, size_t registerIndex, __m128 newSamples) noexcept
    {
        if (numChannels == 2)
        {
            return registerIndex == 0 ? _mm_movelh_ps (newSamples, l.latest[0])
                                      : _mm_shuffle_ps (l.latest[registerIndex - 1], l.latest[registerIndex], _MM_SHUFFLE (1, 0, 3, 2));
        }

        if (registerIndex == 0)
            return _mm_move_ss (_mm_castsi128_ps (_mm_slli_si128 (_mm_castps_si128 (l.latest[0]), 4)), newSamples);

        const auto below = l.latest[registerIndex - 1];
        const auto self = l.latest[registerIndex];
        return _mm_shuffle_ps (_mm_shuffle_ps (below, self, _MM_SHUFFLE (0, 0, 3, 3)), self, _MM_SHUFFLE (2, 1, 2, 0));
    }

    template <bool masked>
    static void step (Lanes& l, __m128 newSamples, const __m128i* laneSections, int stepIndex, int numSamples) noexcept
    {
        __m128 inputs[numRegisters];
        forEachRegister ([&] (auto r) { inputs[r] = laneInput (l, r, newSamples); });

        forEachRegister ([&] (auto r)
        {
            const auto input = inputs[r];
            const auto output = _mm_add_ps (_mm_mul_ps (input, l.b0[r]), l.s1[r]);
            const auto newS1 = _mm_add_ps (_mm_sub_ps (_mm_mul_ps (input, l.b1[r]), _mm_mul_ps (output, l.a1[r])), l.s2[r]);
            const auto newS2 = _mm_sub_ps (_mm_mul_ps (input, l.b2[r]), _mm_mul_ps (output, l.a2[r]));

            if constexpr (masked)
            {
                // A lane's section works on sample stepIndex - section, if the block has it.
                const auto first = _mm_cmplt_epi32 (laneSections[r], _mm_set1_epi32 (stepIndex + 1));
                const auto last = _mm_cmpgt_epi32 (laneSections[r], _mm_set1_epi32 (stepIndex - numSamples));
                const auto active = _mm_castsi128_ps (_mm_and_si128 (first, last));
                l.s1[r] = _mm_or_ps (_mm_and_ps (active, newS1), _mm_andnot_ps (active, l.s1[r]));
                l.s2[r] = _mm_or_ps (_mm_and_ps (active, newS2), _mm_andnot_ps (active, l.s2[r]));
            }
            else
            {
                l.s1[r] = newS1;
                l.s2[r] = newS2;
            }

            l.latest[r] = output;
        });
    }

    // The last section's output, channel by channel from lane 0 on.
    static __m128 lastSectionOutput (const Lanes& l) noexcept
    {
        constexpr auto lane = laneOf (numSections - 1, 0);
        constexpr auto position = lane % 4;
        const auto v = l.latest[lane / 4];

        if constexpr (position == 0)
            return v;
        else if constexpr (numChannels == 2)
            return _mm_movehl_ps (v, v);
        else
            return _mm_shuffle_ps (v, v, _MM_SHUFFLE (position, position, position, position));
    }

    static __m128 loadSamples (float* const* channels, int index) noexcept
    {
        if (numChannels == 2)
            return _mm_unpacklo_ps (_mm_load_ss (channels[0] + index), _mm_load_ss (channels[1] + index));

        return _mm_load_ss (channels[0] + index);
    }

    static void storeSamples (float* const* channels, int index, __m128 samples) noexcept
    {
        _mm_store_ss (channels[0] + index, samples);

        if (numChannels == 2)
            _mm_store_ss (channels[1] + index, _mm_shuffle_ps (samples, samples, _MM_SHUFFLE (1, 1, 1, 1)));
    }

    void processLanes (float* const* channels, int numSamples) noexcept
    {
        constexpr int lastSection = numSections - 1;

        Lanes l;
        __m128i laneSections[numRegisters];

        forEachRegister ([&] (auto r)
        {
            l.b0[r] = _mm_load_ps (b0 + 4 * r);
            l.b1[r] = _mm_load_ps (b1 + 4 * r);
            l.b2[r] = _mm_load_ps (b2 + 4 * r);
            l.a1[r] = _mm_load_ps (a1 + 4 * r);
            l.a2[r] = _mm_load_ps (a2 + 4 * r);
            l.s1[r] = _mm_load_ps (s1 + 4 * r);
            l.s2[r] = _mm_load_ps (s2 + 4 * r);
            l.latest[r] = _mm_setzero_ps();
            const auto firstLane = (int) (4 * r);
            laneSections[r] = _mm_setr_epi32 (firstLane / numChannels, (firstLane + 1) / numChannels,
                                              (firstLane + 2) / numChannels, (firstLane + 3) / numChannels);
        });

        const auto endOfFilling = std::min (lastSection, numSamples);
        int n = 0;

        for (; n < endOfFilling; ++n)
            step<true> (l, loadSamples (channels, n), laneSections, n, numSamples);

        for (; n < numSamples; ++n)
        {
            step<false> (l, loadSamples (channels, n), laneSections, n, numSamples);
            storeSamples (channels, n - lastSection, lastSectionOutput (l));
        }

        for (; n < numSamples + lastSection; ++n)
        {
            step<true> (l, _mm_setzero_ps(), laneSections, n, numSamples);

            if (n >= lastSection)
                storeSamples (channels, n - lastSection, lastSectionOutput (l));
        }

        forEachRegister ([&] (auto r)
        {
            _mm_store_ps (s1 + 4 * r, l.s1[r]);
            _mm_store_ps (s2 + 4 * r, l.s2[r]);
        });
    }
   #endif
};
