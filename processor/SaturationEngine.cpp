#include "processor/SaturationEngine.h"
#include "processor/NonFiniteGuard.h"
#include "processor/SaturationCurve.h"

#include <cstring>

namespace
{
    using Coefficients = juce::dsp::IIR::Coefficients<float>;

    // The decibel-to-gain rule (silence at or below -100 dB), evaluated again only when
    // the decibel value differs from the previous sample's. The values are compared as
    // bit patterns: any change recomputes, and no float is tested for equality.
    struct GainFromDecibels
    {
        float operator() (float decibels) noexcept
        {
            std::uint32_t bits;
            std::memcpy (&bits, &decibels, sizeof (bits));

            if (bits != lastBits || ! valid)
            {
                lastBits = bits;
                valid = true;
                gain = juce::Decibels::decibelsToGain (decibels);
            }

            return gain;
        }

        std::uint32_t lastBits = 0;
        bool valid = false;
        float gain = 0.0f;
    };

    float load (const std::atomic<float>& value) noexcept
    {
        return value.load (std::memory_order_relaxed);
    }

    // Takes the block's shape without giving up storage that is already large enough.
    void shapeScratch (juce::AudioBuffer<float>& buffer, int numChannels, int numSamples)
    {
        if (buffer.getNumChannels() != numChannels || buffer.getNumSamples() != numSamples)
            buffer.setSize (numChannels, numSamples, false, false, true);
    }

    float designGain (float decibels)
    {
        return juce::Decibels::decibelsToGain (decibels);
    }

    // JUCE's second-order designs turn unstable at and above the Nyquist frequency. A filter
    // whose frequency lies there has nothing of its band to act on at this rate, so it is
    // left out of its voicing: it gets a design that passes every sample unchanged.
    template <typename MakeDesign>
    void design (VoicingFilter& filter, double rate, float frequency, MakeDesign&& makeDesign)
    {
        if ((double) frequency < rate * 0.5)
            filter.setDesign (*makeDesign (rate, frequency));
        else
            filter.setDesign (Coefficients (1.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f));
    }
}

SaturationEngine::SaturationEngine() = default;

void SaturationEngine::prepare (const juce::dsp::ProcessSpec& spec)
{
    sampleRate = (float) spec.sampleRate;

    for (auto* filter : { &peak2k, &peak120, &peak15k, &shelf10k, &shelf8kSoft, &shelf8kHard, &highPass35 })
    {
        filter->reset();
        filter->prepare (spec);
    }

    for (auto* filter : { &lowCut25, &lowCut30 })
    {
        filter->reset();
        filter->prepare (spec);
        filter->setType (juce::dsp::LinkwitzRileyFilterType::highpass);
    }

    designFilters();

    preparedChannels = (int) spec.numChannels;

    // Reserve the largest block the processor can hand over, then let the buffers
    // shrink to a block's shape in process() without releasing that storage.
    const auto capacity = (int) spec.maximumBlockSize * maximumOversamplingFactor;
    dryBuffer.setSize (preparedChannels, capacity, false, true, false);
    wetBuffer.setSize (preparedChannels, capacity, false, true, false);
}

void SaturationEngine::reset() noexcept
{
    for (auto* filter : { &peak2k, &peak120, &peak15k, &shelf10k, &shelf8kSoft, &shelf8kHard, &highPass35 })
        filter->reset();

    lowCut25.reset();
    lowCut30.reset();
}

void SaturationEngine::resetVoicing (int voicing) noexcept
{
    switch (voicing)
    {
        case voicingR:
            for (auto* filter : { &peak2k, &peak120, &peak15k, &highPass35, &shelf10k })
                filter->reset();
            break;

        case voicingS:
            lowCut25.reset();
            shelf8kSoft.reset();
            break;

        case voicingO:
            lowCut30.reset();
            shelf8kHard.reset();
            break;

        default:
            break;
    }
}

void SaturationEngine::designFilters()
{
    const auto rate = (double) sampleRate;

    design (peak2k, rate, 2000.0f, [] (double r, float f) { return Coefficients::makePeakFilter (r, f, 0.35f, designGain (0.2f)); });
    design (peak120, rate, 120.0f, [] (double r, float f) { return Coefficients::makePeakFilter (r, f, 1.1f, designGain (-0.2f)); });
    design (peak15k, rate, 15000.0f, [] (double r, float f) { return Coefficients::makePeakFilter (r, f, 0.8f, designGain (0.5f)); });
    design (shelf10k, rate, 10000.0f, [] (double r, float f) { return Coefficients::makeHighShelf (r, f, 0.707f, designGain (-1.0f)); });
    design (highPass35, rate, 35.0f, [] (double r, float f) { return Coefficients::makeHighPass (r, f, 0.85f); });
    lowCut25.setCutoffFrequency (25.0f);
    design (shelf8kSoft, rate, 8000.0f, [] (double r, float f) { return Coefficients::makeHighShelf (r, f, 0.4f, designGain (-2.0f)); });
    lowCut30.setCutoffFrequency (30.0f);
    design (shelf8kHard, rate, 8000.0f, [] (double r, float f) { return Coefficients::makeHighShelf (r, f, 0.4f, designGain (-4.0f)); });
}

void SaturationEngine::applyVoicing (int voicing, size_t channel, float* wet, int numSamples) noexcept
{
    using Pass = VoicingFilter::ChannelPass;
    const auto linkwitzRileyChannel = (int) channel;

    switch (voicing)
    {
        case voicingR: // the high-pass runs fourth and the 10 kHz shelf last
        {
            Pass first (peak2k, channel), second (peak120, channel), third (peak15k, channel),
                 fourth (highPass35, channel), fifth (shelf10k, channel);

            for (int i = 0; i < numSamples; ++i)
                wet[i] = fifth.processSample (fourth.processSample (third.processSample (second.processSample (first.processSample (wet[i])))));

            break;
        }

        case voicingS:
        {
            Pass shelf (shelf8kSoft, channel);

            for (int i = 0; i < numSamples; ++i)
                wet[i] = shelf.processSample (lowCut25.processSample (linkwitzRileyChannel, wet[i]));

            break;
        }

        case voicingO:
        {
            Pass shelf (shelf8kHard, channel);

            for (int i = 0; i < numSamples; ++i)
                wet[i] = shelf.processSample (lowCut30.processSample (linkwitzRileyChannel, wet[i]));

            break;
        }

        default: // voicingN, and any number outside the list, runs no filter
            break;
    }
}

void SaturationEngine::process (const juce::dsp::ProcessContextReplacing<float>& context) noexcept
{
    auto& block = context.getOutputBlock();
    const auto numChannels = (int) block.getNumChannels();
    const auto numSamples = (int) block.getNumSamples();

    lastBlockFinite = true;

    if (numChannels == 0 || numSamples == 0)
        return;

    shapeScratch (dryBuffer, numChannels, numSamples);
    shapeScratch (wetBuffer, numChannels, numSamples);

    const auto voicing = (int) load (colorIndex);

    if (voicing != activeVoicing)
    {
        resetVoicing (voicing);
        activeVoicing = voicing;
    }

    // The filters hold one state per prepared channel; channels beyond those pass unfiltered.
    const auto filteredChannels = (size_t) juce::jmin (numChannels, preparedChannels);

    GainFromDecibels inputGain, driveGain, compensationGain, outputGain;

    // Channels are independent, so each goes through every stage before the next channel.
    for (size_t channel = 0; channel < (size_t) numChannels; ++channel)
    {
        auto* io = block.getChannelPointer (channel);
        auto* dry = dryBuffer.getWritePointer ((int) channel);
        auto* wet = wetBuffer.getWritePointer ((int) channel);

        for (int i = 0; i < numSamples; ++i)
        {
            const auto gained = inputGain (load (inputDb)) * io[i];
            io[i] = gained;
            dry[i] = gained;
            wet[i] = driveGain (load (driveDb)) * gained;
        }

        if (channel < filteredChannels)
            applyVoicing (voicing, channel, wet, numSamples);

        // The curve maps +/-inf to finite values, so an overflow in the wet path would not
        // show in the output: look before the curve.
        auto nonFinite = NonFiniteGuard::containsNonFinite (wet, numSamples);

        for (int i = 0; i < numSamples; ++i)
        {
            const auto shaped = SaturationCurve::apply (wet[i], load (texturePercent) / 100.0f);
            const auto compensated = compensationGain (-load (driveDb)) * shaped;

            const auto mix = load (mixPercent) / 100.0f;
            const auto dryPart = (1.0f - mix) * dry[i];
            const auto wetPart = mix * compensated;
            io[i] = outputGain (load (outputDb)) * (dryPart + wetPart);
        }

        nonFinite = nonFinite || NonFiniteGuard::containsNonFinite (io, numSamples);
        lastBlockFinite = lastBlockFinite && ! nonFinite;
    }

    // A state that overflowed on the block's last sample has not reached any output yet.
    for (auto* filter : { &peak2k, &peak120, &peak15k, &shelf10k, &shelf8kSoft, &shelf8kHard, &highPass35 })
        lastBlockFinite = lastBlockFinite && filter->hasFiniteStates();

   #if JUCE_DSP_ENABLE_SNAP_TO_ZERO
    // As JUCE's own block processing of these filters does.
    if (voicing == voicingS)
        lowCut25.snapToZero();
    else if (voicing == voicingO)
        lowCut30.snapToZero();
   #endif
}
