#pragma once

#include "processor/BiquadChain.h"

#include <juce_dsp/juce_dsp.h>

#include <array>
#include <vector>

// A second-order IIR design shared by every channel, with a state per channel: what JUCE's
// ProcessorDuplicator of IIR::Filter holds. A voicing runs its filters through a Chain, which
// takes every section of one or two channels at once; the arithmetic, and the flushing of
// tiny states at the end of a block, are JUCE's own, so the output equals JUCE's block-wise
// filtering sample for sample.
class VoicingFilter
{
public:
    using Coefficients = juce::dsp::IIR::Coefficients<float>;

    // Keeps exactly spec.numChannels channel states, all cleared.
    void prepare (const juce::dsp::ProcessSpec& spec);

    // Clears every channel's state.
    void reset() noexcept;

    // False when an overflow or a non-finite input has left any channel's state unusable
    // since the last reset(), even if the flush at a block's end has since turned a NaN
    // into 0: the other states are spoiled with it.
    bool hasFiniteStates() const noexcept;

    // Re-designs every channel at once; the states carry on. Designs are second order
    // (peaks, shelves and high-passes), made by JUCE's coefficient makers.
    void setDesign (const Coefficients& newDesign);

    // A voicing's filters, in the order they run, on channels firstChannel onwards of one
    // block: it takes up their designs and states when made, and puts the states back, with
    // tiny values flushed as JUCE's filters do at a block's end, when it goes.
    template <int numChannels, int numSections>
    class Chain
    {
    public:
        Chain (const std::array<VoicingFilter*, (size_t) numSections>& filtersInOrder, size_t firstChannel) noexcept
            : filters (filtersInOrder), channel (firstChannel)
        {
            for (int section = 0; section < numSections; ++section)
            {
                const auto& filter = *filters[(size_t) section];
                chain.setCoefficients (section, BiquadCoefficients::fromRaw (filter.design.getRawCoefficients()));

                for (int offset = 0; offset < numChannels; ++offset)
                    chain.setState (section, offset, filter.channelStates[channel + (size_t) offset]);
            }
        }

        ~Chain()
        {
            for (int section = 0; section < numSections; ++section)
            {
                auto& filter = *filters[(size_t) section];

                for (int offset = 0; offset < numChannels; ++offset)
                {
                    auto state = chain.getState (section, offset);
                    filter.noteState (state);
                    juce::dsp::util::snapToZero (state.s1);
                    juce::dsp::util::snapToZero (state.s2);
                    filter.channelStates[channel + (size_t) offset] = state;
                }
            }
        }

        // The next numSamples samples of each channel, in place.
        void process (float* const* channels, int numSamples) noexcept
        {
            chain.process (channels, numSamples);
        }

    private:
        std::array<VoicingFilter*, (size_t) numSections> filters;
        size_t channel;
        BiquadChain<numChannels, numSections> chain;

        JUCE_DECLARE_NON_COPYABLE (Chain)
    };

private:
    void noteState (const BiquadState& state) noexcept;

    // The design that every channel shares.
    Coefficients design;
    std::vector<BiquadState> channelStates;
    bool stateWentNonFinite = false;
};
