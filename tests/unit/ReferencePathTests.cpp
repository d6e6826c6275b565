#include "ProcessingTestHelpers.h"

#include <gtest/gtest.h>

using namespace ProcessingTest;

namespace
{
    // The saturation path written out plainly, stage by stage, with every gain evaluated
    // at every sample, |x|^0.25 by pow, and a fresh wet buffer per call. The engine's
    // optimised path must give the same floats.
    class PlainSaturationPath
    {
    public:
        using Iir = juce::dsp::ProcessorDuplicator<juce::dsp::IIR::Filter<float>, juce::dsp::IIR::Coefficients<float>>;
        using Coefficients = juce::dsp::IIR::Coefficients<float>;

        void prepare (double rate, int numChannels)
        {
            const juce::dsp::ProcessSpec spec { rate, 512, (juce::uint32) numChannels };
            const auto designRate = (double) (float) rate;

            for (auto* filter : { &peak2k, &peak120, &peak15k, &shelf10k, &shelf8kSoft, &shelf8kHard, &highPass35 })
                filter->prepare (spec);

            for (auto* filter : { &lowCut25, &lowCut30 })
            {
                filter->prepare (spec);
                filter->setType (juce::dsp::LinkwitzRileyFilterType::highpass);
            }

            *peak2k.state = *Coefficients::makePeakFilter (designRate, 2000.0f, 0.35f, gain (0.2f));
            *peak120.state = *Coefficients::makePeakFilter (designRate, 120.0f, 1.1f, gain (-0.2f));
            *peak15k.state = *Coefficients::makePeakFilter (designRate, 15000.0f, 0.8f, gain (0.5f));
            *shelf10k.state = *Coefficients::makeHighShelf (designRate, 10000.0f, 0.707f, gain (-1.0f));
            *highPass35.state = *Coefficients::makeHighPass (designRate, 35.0f, 0.85f);
            lowCut25.setCutoffFrequency (25.0f);
            *shelf8kSoft.state = *Coefficients::makeHighShelf (designRate, 8000.0f, 0.4f, gain (-2.0f));
            lowCut30.setCutoffFrequency (30.0f);
            *shelf8kHard.state = *Coefficients::makeHighShelf (designRate, 8000.0f, 0.4f, gain (-4.0f));
        }

        void process (juce::AudioBuffer<float>& block, const EngineSettings& settings)
        {
            const auto numChannels = block.getNumChannels();
            const auto numSamples = block.getNumSamples();

            juce::AudioBuffer<float> dry (numChannels, numSamples);
            juce::AudioBuffer<float> wet (numChannels, numSamples);

            for (int c = 0; c < numChannels; ++c)
            {
                for (int i = 0; i < numSamples; ++i)
                {
                    block.setSample (c, i, gain (settings.inputDb) * block.getSample (c, i));
                    dry.setSample (c, i, block.getSample (c, i));
                    wet.setSample (c, i, block.getSample (c, i));
                }
            }

            for (int c = 0; c < numChannels; ++c)
                for (int i = 0; i < numSamples; ++i)
                    wet.setSample (c, i, gain (settings.driveDb) * wet.getSample (c, i));

            juce::dsp::AudioBlock<float> wetBlock (wet);
            const juce::dsp::ProcessContextReplacing<float> context (wetBlock);

            switch ((int) settings.colorIndex)
            {
                case 1:
                    peak2k.process (context);
                    peak120.process (context);
                    peak15k.process (context);
                    highPass35.process (context);
                    shelf10k.process (context);
                    break;
                case 2:
                    lowCut25.process (context);
                    shelf8kSoft.process (context);
                    break;
                case 3:
                    lowCut30.process (context);
                    shelf8kHard.process (context);
                    break;
                default:
                    break;
            }

            for (int c = 0; c < numChannels; ++c)
                for (int i = 0; i < numSamples; ++i)
                    wet.setSample (c, i, curve (wet.getSample (c, i), settings.texturePercent / 100.0f));

            for (int c = 0; c < numChannels; ++c)
                for (int i = 0; i < numSamples; ++i)
                    wet.setSample (c, i, gain (-settings.driveDb) * wet.getSample (c, i));

            for (int c = 0; c < numChannels; ++c)
            {
                for (int i = 0; i < numSamples; ++i)
                {
                    const float m = settings.mixPercent / 100.0f;
                    const float dryPart = (1.0f - m) * dry.getSample (c, i);
                    const float wetPart = m * wet.getSample (c, i);
                    block.setSample (c, i, dryPart + wetPart);
                }
            }

            for (int c = 0; c < numChannels; ++c)
                for (int i = 0; i < numSamples; ++i)
                    block.setSample (c, i, gain (settings.outputDb) * block.getSample (c, i));
        }

    private:
        static float gain (float decibels)
        {
            return decibels > -100.0f ? powf (10.0f, decibels * 0.05f) : 0.0f;
        }

        static float curve (float w, float t)
        {
            const float p = powf (10.0f, -0.2f);
            const float y = p * w;
            const float x = y < -1.0f ? -1.0f : (y > 1.0f ? 1.0f : y);
            const double e = std::pow ((double) std::fabs (x), 0.25);

            float a = x, b = x;

            if (e > 0.0)
            {
                const double angle = (double) x * e * 3.141592653589793 * 0.5;
                a = (float) (std::sin (angle) / e);
                b = x > 0.0f ? (float) (angle / e) : a;
            }

            return (1.0f - t) * a + t * b;
        }

        Iir peak2k, peak120, peak15k, shelf10k, shelf8kSoft, shelf8kHard, highPass35;
        juce::dsp::LinkwitzRileyFilter<float> lowCut25, lowCut30;
    };

    EngineSettings randomSettings (juce::Random& random)
    {
        const auto between = [&] (float low, float high) { return low + (high - low) * random.nextFloat(); };
        return { between (-24.0f, 24.0f), between (0.0f, 24.0f), between (0.0f, 100.0f),
                 between (0.0f, 3.99f), between (0.0f, 100.0f), between (-24.0f, 24.0f) };
    }

    // Where the engine and the plain path part, if anywhere: the first differing sample.
    struct Agreement
    {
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

                if (a != e && agreement.differingSamples++ == 0)
                    agreement.firstDifference << "channel " << c << ", sample " << i << ": "
                                              << juce::String (a, 9) << " instead of " << juce::String (e, 9);

                ++agreement.samples;
            }
        }
    }

    // Feeds both paths the same noise, block after block, each block with its own settings.
    Agreement compareOverBlocks (const std::vector<EngineSettings>& settingsPerBlock, int numChannels, juce::int64 seed, float amplitude)
    {
        SaturationEngine engine;
        prepareEngine (engine, 48000.0, 512, numChannels);
        PlainSaturationPath reference;
        reference.prepare (48000.0, numChannels);

        juce::Random random (seed);
        Agreement agreement;

        for (const auto& settings : settingsPerBlock)
        {
            const auto length = 1 + random.nextInt (2048);
            auto input = makeNoise (numChannels, length, random.nextInt64(), amplitude);

            auto expected = input;
            reference.process (expected, settings);

            applySettings (engine, settings);
            processAll (engine, input);

            accumulate (agreement, input, expected);
        }

        return agreement;
    }

    // Every sample equal: the engine's faster forms must not move a single rounding step.
    void expectAgreement (const Agreement& agreement)
    {
        EXPECT_GT (agreement.samples, 0);
        EXPECT_EQ (agreement.differingSamples, 0) << "of " << agreement.samples << " samples; first at "
                                                  << agreement.firstDifference;
    }
}

TEST (ReferencePath, EngineAgreesWithThePlainPathOverRandomSettings)
{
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

    expectAgreement (compareOverBlocks (edges, 2, 99, 1.0f));
}
