#include "processor/VoicingFilter.h"
#include "tests/support/ProcessingHelpers.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace ProcessingHelpers;

TEST (VoicingFilter, EachChannelFiltersAsJucesIirFilterBlockAfterBlock)
{
    // The same design in JUCE's own filter, one per channel, run block by block (with its
    // flush of tiny states at each block end): the same floats, channel by channel.
    using Coefficients = juce::dsp::IIR::Coefficients<float>;
    const auto design = Coefficients::makePeakFilter (48000.0, 2000.0f, 0.35f, 1.5f);

    VoicingFilter filter;
    filter.prepare ({ 48000.0, 512, 2 });
    filter.setDesign (*design);

    juce::dsp::IIR::Filter<float> left (design), right (design);
    const auto input = makeNoise (2, 3000, 5, 0.9f);

    for (const auto& [start, length] : { std::pair { 0, 512 }, { 512, 1 }, { 513, 1000 }, { 1513, 1487 } })
    {
        for (int channel = 0; channel < 2; ++channel)
        {
            auto& reference = channel == 0 ? left : right;
            auto expected = channelCopy (slice (input, start, length), channel);
            juce::dsp::AudioBlock<float> block (expected);
            reference.process (juce::dsp::ProcessContextReplacing<float> (block));

            VoicingFilter::ChannelPass pass (filter, (size_t) channel);

            for (int i = 0; i < length; ++i)
                ASSERT_EQ (pass.processSample (input.getSample (channel, start + i)), expected.getSample (0, i))
                    << "channel " << channel << ", sample " << start + i;
        }
    }
}

TEST (VoicingFilter, ReportsAStateThatOverflowedAndResetClearsIt)
{
    // A NaN in a state is flushed at the block's end like any tiny value; an infinity is
    // not. This design (b1 = 4) turns a large but finite sample into an infinite state.
    VoicingFilter filter;
    filter.prepare ({ 48000.0, 512, 2 });
    filter.setDesign (juce::dsp::IIR::Coefficients<float> (1.0f, 4.0f, 0.0f, 1.0f, 0.0f, 0.0f));
    EXPECT_TRUE (filter.hasFiniteStates());

    {
        VoicingFilter::ChannelPass pass (filter, 1);
        pass.processSample (0.5f);
        EXPECT_TRUE (std::isfinite (pass.processSample (1.0e38f))); // the overflow hides in the state
    }

    EXPECT_FALSE (filter.hasFiniteStates());
    filter.reset();
    EXPECT_TRUE (filter.hasFiniteStates());

    // Cleared means silent: nothing of the earlier input comes back.
    VoicingFilter::ChannelPass pass (filter, 1);
    EXPECT_EQ (pass.processSample (0.0f), 0.0f);
    EXPECT_EQ (pass.processSample (0.0f), 0.0f);
}
