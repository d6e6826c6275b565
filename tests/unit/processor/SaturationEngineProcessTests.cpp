#include "processor/SaturationCurve.h"
#include "tests/support/ProcessingHelpers.h"
#include "tests/support/VoicingDesignTable.h"

#include <gtest/gtest.h>

using namespace ProcessingHelpers;

namespace
{
    constexpr double pi = 3.141592653589793;

    float decibelGain (float decibels)
    {
        return VoicingDesignTable::gainFactor (decibels);
    }

    juce::AudioBuffer<float> runEngine (const EngineSettings& settings, juce::AudioBuffer<float> signal)
    {
        SaturationEngine engine;
        prepareEngine (engine, 44100.0, 512, signal.getNumChannels());
        applySettings (engine, settings);
        processAll (engine, signal);
        return signal;
    }

    EngineSettings withVoicing (float colorIndex)
    {
        EngineSettings settings;
        settings.colorIndex = colorIndex;
        return settings;
    }

    using VoicingDesignTable::voicingMagnitude;

    // The wet path's gain for small signals: the pre-gain times the curve's slope at zero.
    const double smallSignalGain = (double) SaturationCurve::preGain * pi * 0.5;
}

//==============================================================================
TEST (AudioPath, WorkedExamplesAtTheDefaults)
{
    // Input, drive and output 0 dB, voicing "N", mix 100, texture 50.
    const struct { float input, expected; double tolerance; } examples[] {
        {  2.0f,   1.285398f,    1.0e-6 },
        { -2.0f,  -1.0f,         1.0e-6 },
        {  0.001f, 0.000991106f, 1.0e-9 },
    };

    juce::AudioBuffer<float> signal (1, (int) std::size (examples));

    for (int i = 0; i < signal.getNumSamples(); ++i)
        signal.setSample (0, i, examples[i].input);

    const auto output = runEngine ({}, signal);

    for (int i = 0; i < signal.getNumSamples(); ++i)
        EXPECT_NEAR (output.getSample (0, i), examples[i].expected, examples[i].tolerance) << "input " << examples[i].input;
}

TEST (AudioPath, SilenceGivesExactZerosInEveryVoicing)
{
    const EngineSettings settings[] {
        {},
        { 24.0f, 24.0f, 100.0f, 0.0f, 50.0f, 24.0f },
        { -24.0f, 6.0f, 0.0f, 0.0f, 0.0f, -6.0f },
    };

    for (const auto colorIndex : { 0.0f, 1.0f, 2.0f, 3.0f })
    {
        for (auto setting : settings)
        {
            SCOPED_TRACE (testing::Message() << "voicing " << colorIndex << ", drive " << setting.driveDb);
            setting.colorIndex = colorIndex;

            auto silence = makeNoise (2, 3000, 1, 0.0f);
            const auto output = runEngine (setting, silence);

            EXPECT_TRUE (allZero (output, 0));
            EXPECT_TRUE (allZero (output, 1));
        }
    }
}

TEST (AudioPath, MixZeroGivesTheGainedDrySignalWhileTheFiltersAdvance)
{
    const EngineSettings dryOnly { 6.5f, 12.0f, 30.0f, 1.0f, 0.0f, -3.0f };
    auto wetOnly = dryOnly;
    wetOnly.mixPercent = 100.0f;

    const auto first = makeNoise (2, 2000, 11, 0.9f);
    const auto second = makeNoise (2, 2000, 12, 0.9f);

    SaturationEngine engine;
    prepareEngine (engine, 44100.0, 512, 2);
    applySettings (engine, dryOnly);
    auto output = first;
    processAll (engine, output);

    for (int channel = 0; channel < 2; ++channel)
        for (int i = 0; i < first.getNumSamples(); ++i)
            ASSERT_EQ (output.getSample (channel, i),
                       decibelGain (-3.0f) * (decibelGain (6.5f) * first.getSample (channel, i))) << "sample " << i;

    // The "R" filters ran during the dry-only block: the next wet block carries on from them.
    applySettings (engine, wetOnly);
    auto afterDryBlock = second;
    processAll (engine, afterDryBlock);

    SaturationEngine wetThroughout;
    prepareEngine (wetThroughout, 44100.0, 512, 2);
    applySettings (wetThroughout, wetOnly);
    auto discarded = first;
    processAll (wetThroughout, discarded);
    auto afterWetBlock = second;
    processAll (wetThroughout, afterWetBlock);

    EXPECT_EQ (maxDifference (afterDryBlock, afterWetBlock), 0.0);
    EXPECT_GT (maxDifference (afterDryBlock, runEngine (wetOnly, second)), 1.0e-3);
}

TEST (AudioPath, MixHundredHasNoDryPart)
{
    // Far past the clamp the wet sample is the curve's end value, whatever the input.
    const struct { float input, texture, outputDb; float wet; } cases[] {
        {  10.0f,   0.0f,   0.0f,  1.0f },
        {  10.0f,  50.0f,  -6.0f,  1.285398f },
        {  40.0f, 100.0f,  12.0f,  1.570796f },
        { -10.0f,  50.0f,   0.0f, -1.0f },
        { -40.0f, 100.0f, -24.0f, -1.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "input " << c.input << ", texture " << c.texture);
        EngineSettings settings;
        settings.texturePercent = c.texture;
        settings.outputDb = c.outputDb;

        juce::AudioBuffer<float> signal (1, 64);

        for (int i = 0; i < signal.getNumSamples(); ++i)
            signal.setSample (0, i, c.input);

        const auto output = runEngine (settings, signal);

        for (int i = 0; i < output.getNumSamples(); ++i)
            ASSERT_NEAR (output.getSample (0, i), decibelGain (c.outputDb) * c.wet, 2.0e-6) << "sample " << i;
    }
}

TEST (AudioPath, VoicingNumberIsTruncated)
{
    const std::pair<float, float> cases[] {
        { 0.99f, 0.0f }, { 1.5f, 1.0f }, { 1.999f, 1.0f }, { 2.9f, 2.0f }, { 3.7f, 3.0f },
        { 4.0f, 0.0f }, { 9.0f, 0.0f }, { -0.5f, 0.0f }, { -1.0f, 0.0f },
    };

    const auto input = makeNoise (2, 4000, 21, 0.7f);

    std::vector<juce::AudioBuffer<float>> voicings;

    for (const auto colorIndex : { 0.0f, 1.0f, 2.0f, 3.0f })
        voicings.push_back (runEngine (withVoicing (colorIndex), input));

    // The four voicings do sound different.
    for (size_t a = 0; a < voicings.size(); ++a)
        for (size_t b = a + 1; b < voicings.size(); ++b)
            EXPECT_GT (maxDifference (voicings[a], voicings[b]), 1.0e-3) << a << " vs " << b;

    for (const auto& [colorIndex, selected] : cases)
    {
        SCOPED_TRACE (colorIndex);
        EXPECT_EQ (maxDifference (runEngine (withVoicing (colorIndex), input), voicings[(size_t) selected]), 0.0);
    }
}

TEST (AudioPath, AVoicingSelectedAgainStartsFromClearedFilters)
{
    const std::pair<float, float> switches[] { { 1.0f, 2.0f }, { 2.0f, 3.0f }, { 3.0f, 1.0f }, { 1.0f, 0.0f } };

    const auto first = makeNoise (2, 1500, 31, 0.8f);
    const auto between = makeNoise (2, 1500, 32, 0.8f);
    const auto third = makeNoise (2, 1500, 33, 0.8f);

    for (const auto& [voicing, other] : switches)
    {
        SCOPED_TRACE (testing::Message() << voicing << " -> " << other << " -> " << voicing);

        SaturationEngine switching;
        prepareEngine (switching, 44100.0, 512, 2);
        auto a = first, b = between, c = third;
        applySettings (switching, withVoicing (voicing));
        processAll (switching, a);
        applySettings (switching, withVoicing (other));
        processAll (switching, b);
        applySettings (switching, withVoicing (voicing));
        processAll (switching, c);

        // Nothing of the first block comes back: the third sounds as from a fresh engine,
        // where resuming the old states would differ audibly.
        SaturationEngine steady;
        prepareEngine (steady, 44100.0, 512, 2);
        applySettings (steady, withVoicing (voicing));
        auto steadyFirst = first, steadyThird = third;
        processAll (steady, steadyFirst);
        processAll (steady, steadyThird);

        EXPECT_EQ (maxDifference (c, runEngine (withVoicing (voicing), third)), 0.0);
        EXPECT_GT (maxDifference (c, steadyThird), 1.0e-4);
    }
}

TEST (AudioPath, ChannelsAreProcessedIndependently)
{
    const auto left = makeNoise (1, 3000, 41, 0.9f);
    const auto right = makeNoise (1, 3000, 42, 0.9f);

    for (const auto colorIndex : { 0.0f, 1.0f, 2.0f, 3.0f })
    {
        SCOPED_TRACE (colorIndex);
        EngineSettings settings { 3.0f, 9.0f, 70.0f, colorIndex, 80.0f, -2.0f };

        juce::AudioBuffer<float> leftOnly (2, 3000);
        leftOnly.clear();
        leftOnly.copyFrom (0, 0, left, 0, 0, 3000);
        const auto leftOnlyOut = runEngine (settings, leftOnly);

        EXPECT_TRUE (allZero (leftOnlyOut, 1));
        EXPECT_EQ (maxDifference (channelCopy (leftOnlyOut, 0), runEngine (settings, left)), 0.0);

        juce::AudioBuffer<float> both (2, 3000);
        both.copyFrom (0, 0, left, 0, 0, 3000);
        both.copyFrom (1, 0, right, 0, 0, 3000);
        const auto bothOut = runEngine (settings, both);

        EXPECT_EQ (maxDifference (channelCopy (bothOut, 0), runEngine (settings, left)), 0.0);
        EXPECT_EQ (maxDifference (channelCopy (bothOut, 1), runEngine (settings, right)), 0.0);
    }
}

TEST (AudioPath, BlockLengthsDoNotChangeTheResult)
{
    // 9000 and the whole signal exceed the storage reserved for 512-sample host blocks at 16x.
    const int lengths[] { 1, 7, 512, 3, 8192, 100, 9000, 2, 1000 };
    const auto total = std::accumulate (std::begin (lengths), std::end (lengths), 0);
    const auto input = makeNoise (2, total, 51, 0.9f);

    for (const auto colorIndex : { 0.0f, 1.0f, 2.0f, 3.0f })
    {
        SCOPED_TRACE (colorIndex);
        const EngineSettings settings { -2.0f, 15.0f, 40.0f, colorIndex, 75.0f, 1.0f };

        SaturationEngine pieces;
        prepareEngine (pieces, 44100.0, 512, 2);
        applySettings (pieces, settings);
        auto output = input;
        int start = 0;

        for (const auto length : lengths)
        {
            processRange (pieces, output, start, length);
            start += length;
        }

        EXPECT_EQ (maxDifference (output, runEngine (settings, input)), 0.0);
    }
}

namespace
{
    constexpr int responseFftOrder = 16;
    constexpr int responseLength = 1 << responseFftOrder;

    std::vector<double> responseFrequencies (double rate)
    {
        return { 25.0, 35.0, 60.0, 120.0, 500.0, 2000.0, 5000.0, 8000.0, 10000.0, 15000.0, 20000.0, 0.45 * rate };
    }
    // Compares the spectrum of a voicing's impulse response (through the whole path, at a
    // level where the curve is linear) with the voicing's designs at the given rate.
    void expectResponseFollowsDesigns (const juce::AudioBuffer<float>& response, float level, int voicing, double rate,
                                       double relativeTolerance)
    {
        const auto spectrum = magnitudeSpectrum (response, responseFftOrder);

        for (const auto f : responseFrequencies (rate))
        {
            const auto bin = (int) std::lround (f * responseLength / rate);
            const auto binFrequency = bin * rate / responseLength;
            const auto expected = voicingMagnitude (voicing, binFrequency, rate, rate);
            const auto measured = spectrum[(size_t) bin] / (level * smallSignalGain);

            EXPECT_NEAR (measured, expected, relativeTolerance * expected) << binFrequency << " Hz";
        }
    }
}

TEST (AudioPath, VoicingFrequencyResponsesFollowTheirDesigns)
{
    constexpr double rate = 44100.0;

    for (const auto voicing : { 0, 1, 2, 3 })
    {
        SCOPED_TRACE (voicing);
        SaturationEngine engine;
        prepareEngine (engine, rate, responseLength, 1);
        applySettings (engine, withVoicing ((float) voicing));

        auto response = makeImpulse (1, responseLength, 1.0e-4f);
        processAll (engine, response);
        // Single-precision filters at low frequencies keep a little round-off noise.
        expectResponseFollowsDesigns (response, 1.0e-4f, voicing, rate, 1.0e-3);
    }
}

TEST (AudioPath, ASecondPrepareToPlayRedesignsEveryVoicingForTheNewRate)
{
    for (const auto voicing : { 1, 2, 3 })
    {
        SCOPED_TRACE (voicing);
        OrvekAudioProcessor processor;
        setMono (processor);
        setParameter (processor, colorParamId, (float) voicing);
        processor.prepareToPlay (44100.0, 512);

        auto history = makeNoise (1, 8 * 512, 131, 0.7f);
        processInBlocks (processor, history, 512);

        // Loud enough that the filters' tails stay above the flush of tiny states at the end
        // of each block, quiet enough that the curve stays linear.
        processor.prepareToPlay (96000.0, 512);
        auto response = makeImpulse (1, responseLength, 1.0e-2f);
        processInBlocks (processor, response, 512);
        // More of it at the higher rate, where the low filters' poles crowd the unit circle;
        // still, the 44.1 kHz designs would miss by far more.
        expectResponseFollowsDesigns (response, 1.0e-2f, voicing, 96000.0, 1.0e-2);

        // The check above can tell the rates apart: the old designs would be far off.
        auto largestGap = 0.0;

        for (const auto f : responseFrequencies (96000.0))
            largestGap = juce::jmax (largestGap, std::abs (voicingMagnitude (voicing, f, 44100.0, 96000.0)
                                                           / voicingMagnitude (voicing, f, 96000.0, 96000.0) - 1.0));

        EXPECT_GT (largestGap, 0.1);
    }
}

TEST (AudioPath, AtTwiceTheRateTheVoicingActsAtTwiceItsFrequencies)
{
    // Through the processor at "2x" the engine runs on an up-sampled block with the
    // designs of the host rate: "R" relative to "N" is the designs' response read at 88200 Hz.
    // (Read at 44100 Hz instead, it is off by 5e-3 to 6e-2 at the frequencies below.)
    constexpr int fftOrder = 16;
    constexpr int length = 1 << fftOrder;
    constexpr double rate = 44100.0;

    const auto responseAtTwoX = [&] (float colorIndex)
    {
        OrvekAudioProcessor processor;
        setMono (processor);
        setParameter (processor, oversampleParamId, 1.0f);
        setParameter (processor, colorParamId, colorIndex);
        processor.prepareToPlay (rate, 512);

        auto signal = makeImpulse (1, length, 1.0e-4f);
        processInBlocks (processor, signal, 512);
        return magnitudeSpectrum (signal, fftOrder);
    };

    const auto voicingR = responseAtTwoX (1.0f);
    const auto neutral = responseAtTwoX (0.0f);

    for (const auto f : { 100.0, 1000.0, 2000.0, 4000.0, 8000.0, 12000.0, 16000.0 })
    {
        const auto bin = (int) std::lround (f * length / rate);
        const auto binFrequency = bin * rate / length;
        const auto measured = (double) voicingR[(size_t) bin] / (double) neutral[(size_t) bin];

        EXPECT_NEAR (measured, voicingMagnitude (1, binFrequency, rate, 2.0 * rate), 2.0e-3) << binFrequency << " Hz";
    }

    // What the host-rate "R" does at 2000 Hz, the "2x" run does at 4000 Hz.
    const auto bin4k = (size_t) std::lround (4000.0 * length / rate);
    EXPECT_NEAR ((double) voicingR[bin4k] / (double) neutral[bin4k],
                 voicingMagnitude (1, (double) bin4k * rate / length / 2.0, rate, rate), 2.0e-3);
}
