#include "tests/support/PlainSaturationPath.h"
#include "tests/support/ProcessingHelpers.h"
#include "tests/support/ProcessorInternals.h"

#include <gtest/gtest.h>

using namespace ProcessingHelpers;

namespace
{
    // The engine's output for an impulse at the given voicing, everything else neutral.
    juce::AudioBuffer<float> voicingImpulseResponse (SaturationEngine& engine, float colorIndex, int numChannels)
    {
        EngineSettings settings;
        settings.colorIndex = colorIndex;
        applySettings (engine, settings);

        auto buffer = makeImpulse (numChannels, 4096, 0.01f);
        processAll (engine, buffer);
        return buffer;
    }

    EngineSettings withVoicingR()
    {
        EngineSettings settings;
        settings.colorIndex = 1.0f;
        return settings;
    }

    // The same, from the plain path with JUCE's filters and the table's designs.
    juce::AudioBuffer<float> plainImpulseResponse (double rate, float colorIndex, int numChannels)
    {
        PlainSaturationPath plain;
        plain.prepare (rate, numChannels);
        EngineSettings settings;
        settings.colorIndex = colorIndex;

        auto buffer = makeImpulse (numChannels, 4096, 0.01f);
        plain.process (buffer, settings);
        return buffer;
    }
}

TEST (SaturationEngine, NewEngineHasItsNamesAndStartValues)
{
    SaturationEngine engine;

    EXPECT_EQ (engine.colorNames, juce::StringArray ("N", "R", "S", "O"));
    EXPECT_EQ (engine.oversampleNames, juce::StringArray ("OFF", "2x", "4x", "8x", "16x"));

    for (auto* copy : ProcessorInternals::parameterCopies (engine))
        EXPECT_EQ (copy->load(), 0.0f);

    // Never prepared, it holds no filter state for any channel: every voicing passes the
    // signal unfiltered, as "N" does.
    for (const auto colorIndex : { 1.0f, 2.0f, 3.0f })
    {
        SCOPED_TRACE (colorIndex);
        SaturationEngine unprepared, neutral;
        EXPECT_EQ (maxDifference (voicingImpulseResponse (unprepared, colorIndex, 2),
                                  voicingImpulseResponse (neutral, 0.0f, 2)), 0.0);
    }
}

TEST (SaturationEngine, PrepareDesignsEveryVoicingWithJucesFiltersForTheRate)
{
    // Each voicing sounds exactly as JUCE's duplicated IIR filters and Linkwitz-Riley
    // high-passes with the makers' designs. 44100.3 is not a float: the designs must use
    // the rate as the engine stores it. At the low rates a filter at or above the Nyquist
    // frequency is left out of its voicing.
    for (const auto rate : { 44100.0, 48000.0, 96000.0, 44100.3, 30000.0, 22050.0, 16000.0, 11025.0, 8000.0 })
    {
        for (const auto colorIndex : { 1.0f, 2.0f, 3.0f })
        {
            SCOPED_TRACE (testing::Message() << rate << " Hz, voicing " << colorIndex);
            SaturationEngine engine;
            prepareEngine (engine, rate, 512, 2);

            const auto response = voicingImpulseResponse (engine, colorIndex, 2);
            EXPECT_EQ (maxDifference (response, plainImpulseResponse (rate, colorIndex, 2)), 0.0);
            EXPECT_GT (maxDifference (response, voicingImpulseResponse (engine, 0.0f, 2)), 1.0e-4);
        }
    }
}

TEST (SaturationEngine, PrepareGivesEachFilterOneStatePerChannel)
{
    SaturationEngine engine;
    const auto input = makeNoise (2, 2000, 3, 0.5f);

    for (const auto numChannels : { 2, 1, 2, 1, 1 })
    {
        SCOPED_TRACE (numChannels);
        prepareEngine (engine, 44100.0, 512, numChannels);

        // A channel beyond the prepared ones has no filter state and passes unfiltered.
        auto output = input;
        applySettings (engine, withVoicingR());
        processAll (engine, output);

        SaturationEngine reference;
        prepareEngine (reference, 44100.0, 512, 2);
        applySettings (reference, withVoicingR());
        auto filtered = input;
        processAll (reference, filtered);

        EXPECT_EQ (maxDifference (channelCopy (output, 0), channelCopy (filtered, 0)), 0.0);

        if (numChannels == 2)
        {
            EXPECT_EQ (maxDifference (channelCopy (output, 1), channelCopy (filtered, 1)), 0.0);
        }
        else
        {
            SaturationEngine neutral;
            prepareEngine (neutral, 44100.0, 512, 2);
            applySettings (neutral, EngineSettings {});
            auto unfiltered = input;
            processAll (neutral, unfiltered);
            EXPECT_EQ (maxDifference (channelCopy (output, 1), channelCopy (unfiltered, 1)), 0.0);
        }
    }

    // After 2 -> 1 -> 2 both channels filter again, each with its own state.
    prepareEngine (engine, 44100.0, 512, 2);

    for (const auto colorIndex : { 1.0f, 2.0f, 3.0f })
    {
        SCOPED_TRACE (colorIndex);
        const auto response = voicingImpulseResponse (engine, colorIndex, 2);

        for (int i = 0; i < response.getNumSamples(); ++i)
            ASSERT_EQ (response.getSample (1, i), response.getSample (0, i)) << "sample " << i;
    }
}

TEST (SaturationEngine, RepeatedPrepareRedesignsIdenticallyAndClearsEveryVoicing)
{
    SaturationEngine engine;
    prepareEngine (engine, 48000.0, 256, 2);

    // Leave signal in the filters of every voicing.
    for (const auto colorIndex : { 1.0f, 2.0f, 3.0f })
    {
        EngineSettings settings;
        settings.colorIndex = colorIndex;
        applySettings (engine, settings);
        auto noise = makeNoise (2, 1000, 7, 0.8f);
        processAll (engine, noise);
    }

    prepareEngine (engine, 48000.0, 256, 2);

    SaturationEngine fresh;
    prepareEngine (fresh, 48000.0, 256, 2);

    for (const auto colorIndex : { 1.0f, 2.0f, 3.0f })
    {
        SCOPED_TRACE (colorIndex);
        EXPECT_EQ (maxDifference (voicingImpulseResponse (engine, colorIndex, 2),
                                  voicingImpulseResponse (fresh, colorIndex, 2)), 0.0);
    }
}
