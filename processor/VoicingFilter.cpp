/*
 * Holds one biquad state per channel for a shared second-order design, and latches a flag when any
 * state written back by a Chain turns non-finite.
 */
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
    // Only reset clears the latch; noteState can set it but never clears it.
    stateWentNonFinite = false;
}

bool VoicingFilter::hasFiniteStates() const noexcept
{
    return ! stateWentNonFinite;
}

void VoicingFilter::noteState (const BiquadState& state) noexcept
{
    if (NonFiniteGuard::isNonFinite (state.s1) || NonFiniteGuard::isNonFinite (state.s2))
        stateWentNonFinite = true;
}

void VoicingFilter::setDesign (const Coefficients& newDesign)
{
    jassert (newDesign.getFilterOrder() == 2);
    design = newDesign;
}
