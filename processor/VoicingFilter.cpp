#include "processor/VoicingFilter.h"
#include "processor/NonFiniteGuard.h"

void VoicingFilter::prepare (const juce::dsp::ProcessSpec& spec)
{
    channelStates.resize (spec.numChannels);
    reset();
}

void VoicingFilter::reset() noexcept
{
    std::fill (channelStates.begin(), channelStates.end(), BiquadState {});
}

bool VoicingFilter::hasFiniteStates() const noexcept
{
    for (const auto& channel : channelStates)
        if (NonFiniteGuard::isNonFinite (channel.s1) || NonFiniteGuard::isNonFinite (channel.s2))
            return false;

    return true;
}

void VoicingFilter::setDesign (const Coefficients& newDesign)
{
    jassert (newDesign.getFilterOrder() == 2);
    design = newDesign;
}
