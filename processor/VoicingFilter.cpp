#include "processor/VoicingFilter.h"
#include "processor/NonFiniteGuard.h"

void VoicingFilter::prepare (const juce::dsp::ProcessSpec& spec)
{
    channelStates.resize (spec.numChannels);
    reset();
}

void VoicingFilter::setDesign (const Coefficients& newDesign)
{
    jassert (newDesign.getFilterOrder() == 2);
    design = newDesign;
}

void VoicingFilter::reset() noexcept
{
    std::fill (channelStates.begin(), channelStates.end(), ChannelState {});
}

bool VoicingFilter::hasFiniteStates() const noexcept
{
    for (const auto& channel : channelStates)
        if (NonFiniteGuard::isNonFinite (channel.s1) || NonFiniteGuard::isNonFinite (channel.s2))
            return false;

    return true;
}

VoicingFilter::ChannelPass::ChannelPass (VoicingFilter& filter, size_t channel) noexcept
    : storedS1 (filter.channelStates[channel].s1),
      storedS2 (filter.channelStates[channel].s2)
{
    // Raw coefficients of a second-order design: b0, b1, b2, a1, a2 (normalised by a0).
    const auto* c = filter.design.getRawCoefficients();
    b0 = c[0];
    b1 = c[1];
    b2 = c[2];
    a1 = c[3];
    a2 = c[4];
    s1 = storedS1;
    s2 = storedS2;
}

VoicingFilter::ChannelPass::~ChannelPass()
{
    juce::dsp::util::snapToZero (s1);
    juce::dsp::util::snapToZero (s2);
    storedS1 = s1;
    storedS2 = s2;
}
