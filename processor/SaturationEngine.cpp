/*
 * Runs the saturation path over one block in place. prepare() sizes the voicing filters and
 * designs them for the rate. process() reads the color choice once and clears the filters of a
 * newly chosen voicing. It then sends the channels through in pairs, or one at a time, to
 * processChannels, which builds that voicing's filter chain and hands it to processPieces.
 * processPieces cuts the block into pieces of at most FrameParameters::maxLength frames and, for
 * each piece, reads the parameters, drives, filters, curves and mixes back into the block; any
 * non-finite value it meets clears lastBlockFinite for the call.
 */
#include "processor/SaturationEngine.h"
#include "processor/NonFiniteGuard.h"
#include "processor/PieceStages.h"

namespace
{
    using Coefficients = juce::dsp::IIR::Coefficients<float>;

    // JUCE's Linkwitz-Riley filter keeps its states per channel: the channels' recurrences
    // interleave sample by sample.
    void applyLowCut (juce::dsp::LinkwitzRileyFilter<float>& filter, size_t firstChannel,
                      float* const* wet, int numChannels, int numFrames) noexcept
    {
        // Frames outer, channels inner, each through processSample with its own channel index, so
        // firstChannel + offset selects the state that belongs to that channel.
        for (int i = 0; i < numFrames; ++i)
            for (int offset = 0; offset < numChannels; ++offset)
                wet[offset][i] = filter.processSample ((int) firstChannel + offset, wet[offset][i]);
    }

    float designGain (float decibels)
    {
        // Designs take linear factors: -1 dB gives about 0.891, -4 dB about 0.631.
        return juce::Decibels::decibelsToGain (decibels);
    }

    // JUCE's second-order designs turn unstable at and above the Nyquist frequency. A filter
    // whose frequency lies there has nothing of its band to act on at this rate, so it is
    // left out of its voicing: it gets a design that passes every sample unchanged.
    template <typename MakeDesign>
    void design (VoicingFilter& filter, double rate, float frequency, MakeDesign&& makeDesign)
    {
        // At 44.1 kHz the limit is 22050 Hz and every frequency here gets its design; at 24 kHz
        // the 15 kHz peak is at or above 12 kHz and gets the pass-through.
        if ((double) frequency < rate * 0.5)
            filter.setDesign (*makeDesign (rate, frequency));
        else
            filter.setDesign (Coefficients (1.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f));
    }
}

SaturationEngine::SaturationEngine() = default;

void SaturationEngine::prepare (const juce::dsp::ProcessSpec& spec)
{
    // Kept as float; designFilters() reads it back as a double.
    sampleRate = (float) spec.sampleRate;

    // Each second-order filter is cleared and sized for spec before any design is set on it.
    for (auto* filter : { &peak2k, &peak120, &peak15k, &shelf10k, &shelf8kSoft, &shelf8kHard, &highPass35 })
    {
        filter->reset();
        filter->prepare (spec);
    }

    for (auto* filter : { &lowCut25, &lowCut30 })
    {
        filter->reset();
        filter->prepare (spec);
        // Both Linkwitz-Riley filters act as the low cuts of voicings S and O, so both are
        // high-pass; their cutoffs are set in designFilters().
        filter->setType (juce::dsp::LinkwitzRileyFilterType::highpass);
    }

    designFilters();

    // A later block with more channels than this runs the extra ones with voicingN.
    preparedChannels = (int) spec.numChannels;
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
    // Clears only what the newly chosen voicing uses; voicingN and any number outside the list use
    // nothing, so nothing is cleared.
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
    // The cutoff goes straight to the filter, which works at the rate given to its prepare().
    lowCut25.setCutoffFrequency (25.0f);
    design (shelf8kSoft, rate, 8000.0f, [] (double r, float f) { return Coefficients::makeHighShelf (r, f, 0.4f, designGain (-2.0f)); });
    lowCut30.setCutoffFrequency (30.0f);
    design (shelf8kHard, rate, 8000.0f, [] (double r, float f) { return Coefficients::makeHighShelf (r, f, 0.4f, designGain (-4.0f)); });
}

void SaturationEngine::process (const juce::dsp::ProcessContextReplacing<float>& context) noexcept
{
    auto& block = context.getOutputBlock();
    const auto numChannels = (int) block.getNumChannels();
    const auto numSamples = (int) block.getNumSamples();

    // Set before the early return so that an empty block reports finite; every later step can only
    // clear it.
    lastBlockFinite = true;

    if (numChannels == 0 || numSamples == 0)
        return;

    // The copy is a float; truncation picks the voicing, so 2.0 gives voicingS.
    const auto voicing = (int) colorIndex.load (std::memory_order_relaxed);

    if (voicing != activeVoicing)
    {
        resetVoicing (voicing);
        activeVoicing = voicing;
    }

    // Channels are independent. They go through in pairs, whose filters run side by side;
    // the filters hold one state per prepared channel, and channels beyond those pass
    // unfiltered.
    const auto isFiltered = [this] (int channel) { return channel < preparedChannels; };

    // With three channels and two prepared, channels 0 and 1 run as a filtered pair, and channel
    // 2, with no partner, runs alone as voicingN.
    for (int first = 0; first < numChannels; first += 2)
    {
        float* channels[] { block.getChannelPointer ((size_t) first),
                            first + 1 < numChannels ? block.getChannelPointer ((size_t) first + 1) : nullptr };

        // A pair splits when one member has filter states and the other does not: with one
        // prepared channel and a stereo block, channel 0 runs the voicing and channel 1 runs
        // voicingN.
        if (channels[1] != nullptr && isFiltered (first) == isFiltered (first + 1))
        {
            processChannels<2> (channels, (size_t) first, isFiltered (first) ? voicing : voicingN, numSamples);
        }
        else
        {
            processChannels<1> (channels, (size_t) first, isFiltered (first) ? voicing : voicingN, numSamples);

            if (channels[1] != nullptr)
                processChannels<1> (channels + 1, (size_t) first + 1, isFiltered (first + 1) ? voicing : voicingN, numSamples);
        }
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

template <int numChannels>
void SaturationEngine::processChannels (float* const* channels, size_t firstChannel, int voicing, int numSamples) noexcept
{
    switch (voicing)
    {
        case voicingR: // the high-pass runs fourth and the 10 kHz shelf last
        {
            // The chain is built once per call; the lambda captures it by reference, so every
            // piece goes through the same chain.
            VoicingFilter::Chain<numChannels, 5> chain ({ &peak2k, &peak120, &peak15k, &highPass35, &shelf10k }, firstChannel);
            processPieces<numChannels> (channels, numSamples, [&] (float* const* wet, int numFrames)
            {
                chain.process (wet, numFrames);
            });
            break;
        }

        case voicingS:
        case voicingO:
        {
            // S and O share one shape, a Linkwitz-Riley low cut and then an 8 kHz shelf: S takes
            // the 25 Hz cut and the -2 dB shelf, O the 30 Hz cut and the -4 dB shelf.
            auto& lowCut = voicing == voicingS ? lowCut25 : lowCut30;
            VoicingFilter::Chain<numChannels, 1> shelf ({ voicing == voicingS ? &shelf8kSoft : &shelf8kHard }, firstChannel);
            processPieces<numChannels> (channels, numSamples, [&] (float* const* wet, int numFrames)
            {
                applyLowCut (lowCut, firstChannel, wet, numChannels, numFrames);
                shelf.process (wet, numFrames);
            });
            break;
        }

        default: // voicingN, and any number outside the list, runs no filter
            // Pieces still go through drive, curve, mix and output; only the filtering is empty.
            processPieces<numChannels> (channels, numSamples, [] (float* const*, int) {});
            break;
    }
}

template <int numChannels, typename FilterWet>
void SaturationEngine::processPieces (float* const* channels, int numSamples, FilterWet&& filterWet) noexcept
{
    // Filled once per piece and shared by every channel of this call, so both channels of a pair
    // see the same values at each frame.
    FrameParameterReader reader ({ inputDb, driveDb, texturePercent, mixPercent, outputDb });
    FrameParameters parameters;
    constexpr auto channelCount = (size_t) numChannels;
    // Stack scratch, one row of maxLength floats per channel, holding a piece's wet signal.
    float wet[channelCount][FrameParameters::maxLength];
    float* wetChannels[channelCount];

    for (size_t offset = 0; offset < channelCount; ++offset)
        wetChannels[offset] = wet[offset];

    auto nonFinite = false;

    // A block one and a half pieces long gives one full piece and then one of half the length;
    // numFrames is never above maxLength.
    for (int start = 0; start < numSamples; start += FrameParameters::maxLength)
    {
        const auto numFrames = juce::jmin (FrameParameters::maxLength, numSamples - start);
        reader.read (parameters, numFrames);

        // Only the wet signal is written here; the block keeps its input until applyMixAndOutput,
        // which forms the dry signal from it.
        for (size_t offset = 0; offset < channelCount; ++offset)
        {
            if (parameters.constant)
                PieceStages::applyInputAndDrive<true> (channels[offset] + start, wet[offset], parameters, numFrames);
            else
                PieceStages::applyInputAndDrive<false> (channels[offset] + start, wet[offset], parameters, numFrames);
        }

        // Runs after every channel of the piece has its wet signal, so the filters of a pair can
        // work on both channels side by side.
        filterWet (wetChannels, numFrames);

        for (size_t offset = 0; offset < channelCount; ++offset)
        {
            // The curve maps +/-inf to finite values, so an overflow in the wet path would
            // not show in the output: look before the curve.
            nonFinite = nonFinite || NonFiniteGuard::containsNonFinite (wet[offset], numFrames);

            // In place: the curve reads and writes the same wet row.
            CurveKernel::process (curvePath, wet[offset], parameters.texture, wet[offset], numFrames);
            const auto finite = parameters.constant ? PieceStages::applyMixAndOutput<true> (channels[offset] + start, wet[offset], parameters, numFrames)
                                                    : PieceStages::applyMixAndOutput<false> (channels[offset] + start, wet[offset], parameters, numFrames);
            nonFinite = nonFinite || ! finite;
        }
    }

    // Joins with the value process() set before, so one spoiled pair marks the whole call as not
    // finite.
    lastBlockFinite = lastBlockFinite && ! nonFinite;
}
