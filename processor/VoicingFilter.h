#pragma once

#include <juce_dsp/juce_dsp.h>

#include <vector>

// A second-order IIR design shared by every channel, with a state per channel: what JUCE's
// ProcessorDuplicator of IIR::Filter holds, but run through a ChannelPass so that a voicing
// passes each sample through its whole chain of filters before the next sample, with every
// state in registers. The arithmetic and the flushing of tiny states at the end of a block
// are JUCE's own, so the output equals JUCE's block-wise filtering sample for sample.
class VoicingFilter
{
public:
    using Coefficients = juce::dsp::IIR::Coefficients<float>;

    // Keeps exactly spec.numChannels channel states, all cleared.
    void prepare (const juce::dsp::ProcessSpec& spec);

    // Clears every channel's state.
    void reset() noexcept;

    size_t getNumChannels() const noexcept { return channelStates.size(); }

    // False when an overflow or a non-finite input has left any channel's state unusable.
    bool hasFiniteStates() const noexcept;

    // Re-designs every channel at once; the states carry on. Designs are second order
    // (peaks, shelves and high-passes), made by JUCE's coefficient makers.
    void setDesign (const Coefficients& newDesign);

    // One block of one channel through the filter.
    class ChannelPass
    {
    public:
        ChannelPass (VoicingFilter& filter, size_t channel) noexcept;
        ~ChannelPass();

        float processSample (float input) noexcept
        {
            const auto output = (input * b0) + s1;
            s1 = (input * b1) - (output * a1) + s2;
            s2 = (input * b2) - (output * a2);
            return output;
        }

    private:
        float& storedS1;
        float& storedS2;
        float b0, b1, b2, a1, a2;
        float s1, s2;

        JUCE_DECLARE_NON_COPYABLE (ChannelPass)
    };

private:
    // The design that every channel shares.
    Coefficients design;

    struct ChannelState
    {
        float s1 = 0.0f;
        float s2 = 0.0f;
    };

    std::vector<ChannelState> channelStates;
};
