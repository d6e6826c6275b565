#include "tests/support/PlainSaturationPath.h"
#include "tests/support/ProcessingHelpers.h"

#include <gtest/gtest.h>

using namespace ProcessingHelpers;

namespace
{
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

                if (! exactlyEqual (a, e) && agreement.differingSamples++ == 0)
                    agreement.firstDifference << "channel " << c << ", sample " << i << ": "
                                              << juce::String (a, 9) << " instead of " << juce::String (e, 9);

                ++agreement.samples;
            }
        }
    }

    // Feeds both paths the same noise, block after block, each block with its own settings.
    Agreement compareOverBlocks (const std::vector<EngineSettings>& settingsPerBlock, int numChannels, juce::int64 seed, float amplitude,
                                 CurveKernel::Path curvePath = CurveKernel::getFastestPath())
    {
        SaturationEngine engine;
        engine.setCurvePath (curvePath);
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
    // Every SIMD path of the curve that this CPU runs, each with the same settings and noise.
    for (const auto curvePath : CurveKernel::allPaths)
    {
        if (! CurveKernel::isAvailable (curvePath))
            continue;

        juce::Random random (2024);

        for (const auto numChannels : { 1, 2, 3 })
        {
            for (const auto amplitude : { 0.05f, 1.0f, 4.0f })
            {
                SCOPED_TRACE (testing::Message() << "curve path " << CurveKernel::getName (curvePath) << ", " << numChannels
                                                 << " channels, amplitude " << amplitude);

                // The settings change from block to block, as automation does, and the filter
                // states carry over.
                std::vector<EngineSettings> settingsPerBlock;

                for (int i = 0; i < 40; ++i)
                    settingsPerBlock.push_back (randomSettings (random));

                expectAgreement (compareOverBlocks (settingsPerBlock, numChannels, random.nextInt64(), amplitude, curvePath));
            }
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
