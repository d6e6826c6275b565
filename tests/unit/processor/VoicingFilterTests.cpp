#include "processor/VoicingFilter.h"
#include "tests/support/ProcessingHelpers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace ProcessingHelpers;

namespace
{
    using Coefficients = juce::dsp::IIR::Coefficients<float>;

    // Runs a chain of the given filters over blocks of the given lengths, one or two channels
    // at a time, and JUCE's own IIR::Filter per filter and channel beside it, block by block
    // (each with its flush of tiny states at the block's end): the same floats throughout.
    template <int numChannels, int numSections>
    void expectChainMatchesJuce (const std::array<Coefficients::Ptr, (size_t) numSections>& designs, const std::vector<int>& blockLengths)
    {
        std::array<VoicingFilter, (size_t) numSections> filters;
        std::array<VoicingFilter*, (size_t) numSections> order {};
        std::vector<juce::dsp::IIR::Filter<float>> reference;

        for (size_t section = 0; section < (size_t) numSections; ++section)
        {
            filters[section].prepare ({ 48000.0, 512, (juce::uint32) numChannels });
            filters[section].setDesign (*designs[section]);
            order[section] = &filters[section];

            for (int channel = 0; channel < numChannels; ++channel)
                reference.emplace_back (designs[section]);
        }

        const auto total = std::accumulate (blockLengths.begin(), blockLengths.end(), 0);
        auto output = makeNoise (numChannels, total, 5, 0.9f);
        auto expected = output;
        int start = 0;

        for (const auto length : blockLengths)
        {
            {
                VoicingFilter::Chain<numChannels, numSections> chain (order, 0);
                float* channels[] { output.getWritePointer (0, start), output.getWritePointer (numChannels - 1, start) };
                chain.process (channels, length);
            }

            for (int channel = 0; channel < numChannels; ++channel)
            {
                for (size_t section = 0; section < (size_t) numSections; ++section)
                {
                    float* samples[] { expected.getWritePointer (channel, start) };
                    juce::dsp::AudioBlock<float> block (samples, 1, (size_t) length);
                    reference[section * (size_t) numChannels + (size_t) channel].process (juce::dsp::ProcessContextReplacing<float> (block));
                }
            }

            start += length;
        }

        for (int channel = 0; channel < numChannels; ++channel)
            for (int i = 0; i < total; ++i)
                ASSERT_TRUE (exactlyEqual (output.getSample (channel, i), expected.getSample (channel, i)))
                    << "channel " << channel << ", sample " << i;
    }
}

TEST (VoicingFilter, ChainsFilterAsJucesIirFiltersBlockAfterBlock)
{
    const std::vector<int> blockLengths { 512, 1, 2, 3, 4, 5, 1000, 0, 37, 256 };
    const std::array<Coefficients::Ptr, 5> voicingR {
        Coefficients::makePeakFilter (48000.0, 2000.0f, 0.35f, 1.1f), Coefficients::makePeakFilter (48000.0, 120.0f, 1.1f, 0.9f),
        Coefficients::makePeakFilter (48000.0, 15000.0f, 0.8f, 1.05f), Coefficients::makeHighPass (48000.0, 35.0f, 0.85f),
        Coefficients::makeHighShelf (48000.0, 10000.0f, 0.707f, 0.9f) };
    const std::array<Coefficients::Ptr, 1> shelf { Coefficients::makeHighShelf (48000.0, 8000.0f, 0.4f, 0.8f) };
    const std::array<Coefficients::Ptr, 3> three { voicingR[0], voicingR[3], voicingR[4] };

    expectChainMatchesJuce<2, 5> (voicingR, blockLengths);
    expectChainMatchesJuce<1, 5> (voicingR, blockLengths);
    expectChainMatchesJuce<2, 1> (shelf, blockLengths);
    expectChainMatchesJuce<1, 1> (shelf, blockLengths);
    expectChainMatchesJuce<2, 3> (three, blockLengths);
    expectChainMatchesJuce<1, 3> (three, blockLengths);
}

TEST (VoicingFilter, ReportsAStateThatWentNonFiniteUntilReset)
{
    // The last sample of a block leaves the overflow in the states only, where the output
    // does not show it. Design (1, 4, 0, 1, 0, 0) turns 1e38 into an infinite state; a NaN
    // input gives NaN states, which the flush of tiny values at the block's end sets to 0,
    // and which must still be reported.
    using Coefficients = juce::dsp::IIR::Coefficients<float>;
    const struct { const char* what; Coefficients design; float lastSample; } cases[] {
        { "infinite state", Coefficients (1.0f, 4.0f, 0.0f, 1.0f, 0.0f, 0.0f), 1.0e38f },
        { "NaN state",      *Coefficients::makeHighPass (48000.0, 35.0f, 0.85f), std::numeric_limits<float>::quiet_NaN() },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        VoicingFilter filter;
        filter.prepare ({ 48000.0, 512, 2 });
        filter.setDesign (c.design);
        EXPECT_TRUE (filter.hasFiniteStates());

        float samples[] { 0.5f, c.lastSample };
        float* channel[] { samples };

        {
            VoicingFilter::Chain<1, 1> chain ({ &filter }, 1);
            chain.process (channel, 2);
        }

        EXPECT_FALSE (filter.hasFiniteStates());

        // Still reported after a later block, until a reset.
        {
            VoicingFilter::Chain<1, 1> chain ({ &filter }, 1);
            chain.process (channel, 1);
        }

        EXPECT_FALSE (filter.hasFiniteStates());
        filter.reset();
        EXPECT_TRUE (filter.hasFiniteStates());

        // Cleared means silent: nothing of the earlier input comes back.
        float silence[] { 0.0f, 0.0f };
        float* silentChannel[] { silence };
        VoicingFilter::Chain<1, 1> chain ({ &filter }, 1);
        chain.process (silentChannel, 2);
        EXPECT_TRUE (allZero (juce::AudioBuffer<float> (silentChannel, 1, 2), 0));
    }
}
