/*
 * Holds SaturationEngine to exact, sample-for-sample agreement with PlainSaturationPath, and
 * checks the whole processor at host rates from 8 kHz to 384 kHz. compareOverBlocks feeds both
 * paths the same noise in blocks of random length, each with its own settings, while filter states
 * carry over. accumulate counts the differing samples and keeps the first one, and expectAgreement
 * allows none. The rate test runs OrvekAudioProcessor for each voicing and oversampling stage and
 * checks its peak and level. Where every design lies below Nyquist, it rebuilds the expected
 * output with the plain path inside a JUCE oversampler and demands an exact match.
 */
#include "ProcessingTestHelpers.h"
#include "tests/support/PlainSaturationPath.h"

#include <gtest/gtest.h>

using namespace ProcessingTest;

namespace
{
    // Fields run input, drive, texture, color, mix, output; color is drawn below 3.99, so
    // non-integer color values also reach both paths.
    EngineSettings randomSettings (juce::Random& random)
    {
        // nextFloat lies in [0, 1), so each value lies in [low, high).
        const auto between = [&] (float low, float high) { return low + (high - low) * random.nextFloat(); };
        return { between (-24.0f, 24.0f), between (0.0f, 24.0f), between (0.0f, 100.0f),
                 between (0.0f, 3.99f), between (0.0f, 100.0f), between (-24.0f, 24.0f) };
    }

    // Where the engine and the plain path part, if anywhere: the first differing sample.
    struct Agreement
    {
        // Count of samples where the two paths' floats differ at all; no tolerance is applied.
        int differingSamples = 0;
        int samples = 0;
        juce::String firstDifference;
    };

    void accumulate (Agreement& agreement, const juce::AudioBuffer<float>& actual, const juce::AudioBuffer<float>& expected)
    {
        for (int c = 0; c < expected.getNumChannels(); ++c)
        {
            for (int i = 0; i < expected.getNumSamples(); ++i)
            {
                const auto a = actual.getSample (c, i);
                const auto e = expected.getSample (c, i);

                // The post-increment tests the count before adding to it, so only the first
                // difference writes the message and later ones are only counted; values print with
                // 9 decimals so close floats stay distinguishable.
                if (a != e && agreement.differingSamples++ == 0)
                    agreement.firstDifference << "channel " << c << ", sample " << i << ": "
                                              << juce::String (a, 9) << " instead of " << juce::String (e, 9);

                // Counted for every compared sample, so expectAgreement can report how many were
                // compared.
                ++agreement.samples;
            }
        }
    }

    // Feeds both paths the same noise, block after block, each block with its own settings.
    Agreement compareOverBlocks (const std::vector<EngineSettings>& settingsPerBlock, int numChannels, juce::int64 seed, float amplitude)
    {
        // Both paths are prepared for the same rate and channel count, so their filters are
        // designed alike.
        SaturationEngine engine;
        prepareEngine (engine, 48000.0, 512, numChannels);
        PlainSaturationPath reference;
        reference.prepare (48000.0, numChannels);

        juce::Random random (seed);
        Agreement agreement;

        for (const auto& settings : settingsPerBlock)
        {
            // Lengths run from 1 to 2048 samples; the lengths and the noise seeds come from the
            // one seeded generator, so a given seed repeats the whole run.
            const auto length = 1 + random.nextInt (2048);
            auto input = makeNoise (numChannels, length, random.nextInt64(), amplitude);

            // The copy is taken before either path runs, so both start from identical samples; the
            // engine then overwrites input in place.
            auto expected = input;
            reference.process (expected, settings);

            // The block's settings are applied just before it is processed, as automation changes
            // between host blocks.
            applySettings (engine, settings);
            processAll (engine, input);

            accumulate (agreement, input, expected);
        }

        return agreement;
    }

    // Every sample equal: the engine's faster forms must not move a single rounding step.
    void expectAgreement (const Agreement& agreement)
    {
        // Guards against a vacuous pass in which no samples were compared.
        EXPECT_GT (agreement.samples, 0);
        EXPECT_EQ (agreement.differingSamples, 0) << "of " << agreement.samples << " samples; first at "
                                                  << agreement.firstDifference;
    }
}

TEST (ReferencePath, EngineAgreesWithThePlainPathOverRandomSettings)
{
    // The fixed seed makes all six channel and amplitude cases repeatable; each case draws 40
    // settings and then a noise seed from this generator.
    juce::Random random (2024);

    for (const auto numChannels : { 1, 2 })
    {
        for (const auto amplitude : { 0.05f, 1.0f, 4.0f })
        {
            SCOPED_TRACE (testing::Message() << numChannels << " channels, amplitude " << amplitude);

            // The settings change from block to block, as automation does, and the filter
            // states carry over.
            std::vector<EngineSettings> settingsPerBlock;

            for (int i = 0; i < 40; ++i)
                settingsPerBlock.push_back (randomSettings (random));

            expectAgreement (compareOverBlocks (settingsPerBlock, numChannels, random.nextInt64(), amplitude));
        }
    }
}

TEST (ReferencePath, EngineAgreesWithThePlainPathAtTheEdgesOfTheGainRule)
{
    // -100 dB and below is silence; a drive of 100 dB silences the wet path through its compensation.
    const std::vector<EngineSettings> edges {
        { 0.0f, 0.0f, 0.0f, 1.0f, 100.0f, 0.0f },
        { -100.0f, 0.0f, 50.0f, 1.0f, 100.0f, 0.0f },
        { 0.0f, 0.0f, 50.0f, 2.0f, 100.0f, -100.0f },
        { 0.0f, 100.0f, 50.0f, 3.0f, 60.0f, 0.0f },
        { -99.99f, 24.0f, 100.0f, 1.0f, 30.0f, -120.0f },
        { 24.0f, 24.0f, 100.0f, 2.0f, 100.0f, 24.0f },
        { -24.0f, 0.0f, 0.0f, 3.0f, 0.0f, -24.0f },
    };

    // Two channels at full scale; the fixed seed 99 keeps the block lengths and noise repeatable.
    expectAgreement (compareOverBlocks (edges, 2, 99, 1.0f));
}

TEST (ReferencePath, EveryHostRateGivesStableOutputAndValidDesignsKeepTheirSound)
{
    // Below 30 kHz some designs lie at or above the Nyquist frequency and are left out of
    // their voicings; everywhere else the processor must still sound exactly as the plain
    // path inside JUCE's oversamplers does.
    const double rates[] { 8000.0, 11025.0, 16000.0, 22050.0, 24000.0, 32000.0, 44100.0, 48000.0, 96000.0, 192000.0, 384000.0 };
    // The host block size, used both for the processor and for the hand-built expected path below.
    constexpr int blockSize = 512;

    for (const auto rate : rates)
    {
        // At least 16384 samples, or one eighth of a second at high rates; for example, 192000 / 8
        // = 24000, and below 131072 Hz the 16384 floor wins.
        const auto length = juce::jmax (16384, (int) rate / 8);
        juce::AudioBuffer<float> sine (2, length);

        // A 1 kHz tone at 0.3; channel 1 is shifted by one radian, so a channel mix-up would show.
        for (int channel = 0; channel < 2; ++channel)
            for (int i = 0; i < length; ++i)
                sine.setSample (channel, i, 0.3f * (float) std::sin (juce::MathConstants<double>::twoPi * 1000.0 * i / rate + channel));

        // Voicings 0 to 3 are "N", "R", "S" and "O"; stages 0, 2 and 4 are "OFF", "4x" and "16x"
        // in the engine's oversample names.
        for (const auto voicing : { 0, 1, 2, 3 })
        {
            for (const auto stage : { 0, 2, 4 })
            {
                SCOPED_TRACE (testing::Message() << rate << " Hz, voicing " << voicing << ", stage " << stage);

                // A fresh processor for each case, with its parameters set before prepareToPlay.
                OrvekAudioProcessor processor;
                setParameter (processor, colorParamId, (float) voicing);
                setParameter (processor, oversampleParamId, (float) stage);
                processor.prepareToPlay (rate, blockSize);

                auto output = sine;
                processInBlocks (processor, output, blockSize);

                // Any non-finite sample counts as infinite, so a NaN fails the peak check below
                // instead of slipping past jmax.
                auto peak = 0.0f;
                for (int channel = 0; channel < 2; ++channel)
                    for (int i = 0; i < length; ++i)
                        peak = juce::jmax (peak, std::isfinite (output.getSample (channel, i)) ? std::abs (output.getSample (channel, i))
                                                                                               : std::numeric_limits<float>::infinity());

                // The input peaks at 0.3, so 0.4 leaves room for the voicing filters but not for
                // blow-ups.
                EXPECT_LT (peak, 0.4f);

                // And no drop-outs: the tone comes through at about its level, also at "16x",
                // where the low cuts act at 16 times their frequencies.
                const auto half = length / 2;
                // Only the second half is measured, so the start, where the filters and
                // oversampler settle, does not count.
                EXPECT_NEAR (output.getRMSLevel (0, half, half) / sine.getRMSLevel (0, half, half), 1.0f, 0.2f);
                EXPECT_NEAR (output.getRMSLevel (1, half, half) / sine.getRMSLevel (1, half, half), 1.0f, 0.2f);

                // 15 kHz is the highest design frequency, that of peak15k, so from 32 kHz (Nyquist
                // 16 kHz) upward every design is valid; rates up to 30 kHz are skipped, 24 kHz
                // among them.
                if (rate * 0.5 <= 15000.0)
                    continue;

                // Denormals are flushed for this scope, so the reference runs under that
                // floating-point mode.
                juce::ScopedNoDenormals noDenormals;
                PlainSaturationPath plain;
                plain.prepare (rate, 2);
                // The second argument counts halving stages, so a stage of 2 gives 2^2 = 4x and 4
                // gives 16x; for stage 0 an unused factor-1 oversampler is built only so the
                // object exists.
                juce::dsp::Oversampling<float> oversampler (2, (size_t) juce::jmax (1, stage),
                                                            juce::dsp::Oversampling<float>::filterHalfBandPolyphaseIIR, true);
                oversampler.initProcessing (blockSize);
                // Integer latency keeps the delay a whole number of samples.
                oversampler.setUsingIntegerLatency (true);

                // The processor's defaults, with texture at 50 and mix at 100, and only the
                // voicing changed.
                const EngineSettings settings { 0.0f, 0.0f, 50.0f, (float) voicing, 100.0f, 0.0f };
                auto expected = sine;

                for (int start = 0; start < length; start += blockSize)
                {
                    // Block-sized slices of expected, with the last one shorter when length is not
                    // a multiple of 512.
                    auto block = juce::dsp::AudioBlock<float> (expected).getSubBlock ((size_t) start, (size_t) juce::jmin (blockSize, length - start));
                    auto inner = stage == 0 ? block : oversampler.processSamplesUp (block);
                    float* channels[] { inner.getChannelPointer (0), inner.getChannelPointer (1) };
                    // The view wraps the oversampled channel pointers without copying, so the
                    // plain path writes straight into the oversampler's buffer.
                    juce::AudioBuffer<float> view (channels, 2, (int) inner.getNumSamples());
                    plain.process (view, settings);

                    // Downsamples back into block, which is a view into expected.
                    if (stage != 0)
                        oversampler.processSamplesDown (block);
                }

                // Exact equality: the processor must equal plain path plus oversampler to the last
                // bit.
                EXPECT_EQ (maxDifference (output, expected), 0.0);
            }
        }
    }
}
