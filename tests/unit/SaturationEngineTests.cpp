/*
 * White-box tests of SaturationEngine that reach its members directly. They cover the IIR
 * coefficients, the Linkwitz-Riley low cuts, the per-channel state counts and the seven atomic
 * caches that OrvekAudioProcessor fills. iirDesigns pairs each IIR member, through a member
 * pointer, with a lambda that builds JUCE's expected design at a given rate; lowCutDesigns does
 * the same for the two Linkwitz-Riley members. The EngineCaches tests drive the processor through
 * setParameter and prepareToPlay and compare the caches with the tree's raw values. scrambleCaches
 * runs first, so a value that was never rewritten cannot pass.
 */
#include "ProcessingTestHelpers.h"

#include <gtest/gtest.h>

#include <functional>

using namespace ProcessingTest;

namespace
{
    using Coefficients = juce::dsp::IIR::Coefficients<float>;
    using IirMember = VoicingFilter SaturationEngine::*;

    // Gain factor of the voicing designs: 10^(dB * 0.05) in single precision.
    float designGain (float decibels)
    {
        // For example, -1 dB gives 10^-0.05, about 0.891.
        return std::pow (10.0f, decibels * 0.05f);
    }

    struct IirDesign
    {
        const char* name;
        IirMember member;
        float frequency;
        // Builds the expected coefficients for the rate it is given; the tests pass the rate as
        // the engine stores it.
        std::function<Coefficients::Ptr (double)> make;
    };

    const IirDesign iirDesigns[] {
        { "peak2k",      &SaturationEngine::peak2k,      2000.0f,  [] (double rate) { return Coefficients::makePeakFilter (rate, 2000.0f, 0.35f, designGain (0.2f)); } },
        { "peak120",     &SaturationEngine::peak120,     120.0f,   [] (double rate) { return Coefficients::makePeakFilter (rate, 120.0f, 1.1f, designGain (-0.2f)); } },
        { "peak15k",     &SaturationEngine::peak15k,     15000.0f, [] (double rate) { return Coefficients::makePeakFilter (rate, 15000.0f, 0.8f, designGain (0.5f)); } },
        { "shelf10k",    &SaturationEngine::shelf10k,    10000.0f, [] (double rate) { return Coefficients::makeHighShelf (rate, 10000.0f, 0.707f, designGain (-1.0f)); } },
        { "shelf8kSoft", &SaturationEngine::shelf8kSoft, 8000.0f,  [] (double rate) { return Coefficients::makeHighShelf (rate, 8000.0f, 0.4f, designGain (-2.0f)); } },
        { "shelf8kHard", &SaturationEngine::shelf8kHard, 8000.0f,  [] (double rate) { return Coefficients::makeHighShelf (rate, 8000.0f, 0.4f, designGain (-4.0f)); } },
        { "highPass35",  &SaturationEngine::highPass35,  35.0f,    [] (double rate) { return Coefficients::makeHighPass (rate, 35.0f, 0.85f); } },
    };

    struct LowCutDesign
    {
        const char* name;
        // A member pointer, so one loop can reach both low cuts of any engine.
        juce::dsp::LinkwitzRileyFilter<float> SaturationEngine::* member;
        float cutoff;
    };

    const LowCutDesign lowCutDesigns[] {
        { "lowCut25", &SaturationEngine::lowCut25, 25.0f },
        { "lowCut30", &SaturationEngine::lowCut30, 30.0f },
    };

    // The number of channel states that a voicing filter keeps.
    int perChannelFilters (const VoicingFilter& filter)
    {
        return (int) filter.getNumChannels();
    }

    // The first samples of each channel's impulse response through a Linkwitz-Riley filter.
    std::vector<std::vector<float>> impulseResponses (juce::dsp::LinkwitzRileyFilter<float>& filter, int numChannels, int length)
    {
        // One response vector per channel.
        std::vector<std::vector<float>> responses ((size_t) numChannels);

        // Channels run one after another through the filter's own per-channel state, and state
        // left from earlier calls carries into the response.
        for (int channel = 0; channel < numChannels; ++channel)
            for (int i = 0; i < length; ++i)
                responses[(size_t) channel].push_back (filter.processSample (channel, i == 0 ? 1.0f : 0.0f));

        return responses;
    }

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

    struct CacheValues
    {
        // Laid out in the parameter layout's order, so expectCaches compares field by field.
        float input, drive, texture, color, oversample, mix, output;
    };

    CacheValues caches (const SaturationEngine& engine)
    {
        // Each cache is an atomic, read here with load().
        return { engine.inputDb.load(), engine.driveDb.load(), engine.texturePercent.load(), engine.colorIndex.load(),
                 engine.oversampleIndex.load(), engine.mixPercent.load(), engine.outputDb.load() };
    }

    CacheValues treeValues (OrvekAudioProcessor& processor)
    {
        // rawValue reads each parameter in its own units, the same units the caches hold.
        return { rawValue (processor, inputParamId), rawValue (processor, driveParamId), rawValue (processor, textureParamId),
                 rawValue (processor, colorParamId), rawValue (processor, oversampleParamId), rawValue (processor, mixParamId),
                 rawValue (processor, outputParamId) };
    }

    void expectCaches (const CacheValues& actual, const CacheValues& expected)
    {
        EXPECT_EQ (actual.input, expected.input);
        EXPECT_EQ (actual.drive, expected.drive);
        EXPECT_EQ (actual.texture, expected.texture);
        EXPECT_EQ (actual.color, expected.color);
        EXPECT_EQ (actual.oversample, expected.oversample);
        EXPECT_EQ (actual.mix, expected.mix);
        EXPECT_EQ (actual.output, expected.output);
    }

    void scrambleCaches (SaturationEngine& engine)
    {
        // -1234.5 lies outside every parameter's range, so any cache left unrefreshed shows up.
        for (auto* cache : { &engine.inputDb, &engine.driveDb, &engine.texturePercent, &engine.colorIndex,
                             &engine.oversampleIndex, &engine.mixPercent, &engine.outputDb })
            cache->store (-1234.5f);
    }

    // Non-default values for every parameter, in the layout's order.
    void setAllParameters (OrvekAudioProcessor& processor)
    {
        // Every value differs from its default, so a cache still holding a default would fail.
        setParameter (processor, inputParamId, -3.5f);
        setParameter (processor, driveParamId, 7.25f);
        setParameter (processor, textureParamId, 20.0f);
        setParameter (processor, colorParamId, 2.0f);
        setParameter (processor, oversampleParamId, 3.0f);
        setParameter (processor, mixParamId, 61.0f);
        setParameter (processor, outputParamId, 4.5f);
    }
}

TEST (SaturationEngine, NewEngineHasItsNamesAndStartValues)
{
    SaturationEngine engine;

    EXPECT_EQ (engine.colorNames, juce::StringArray ("N", "R", "S", "O"));
    EXPECT_EQ (engine.oversampleNames, juce::StringArray ("OFF", "2x", "4x", "8x", "16x"));
    EXPECT_EQ (engine.sampleRate, 44100.0f);
    // The caches start at zero, not at the parameter defaults.
    expectCaches (caches (engine), { 0, 0, 0, 0, 0, 0, 0 });
    EXPECT_EQ (engine.dryBuffer.getNumChannels(), 0);
    EXPECT_EQ (engine.dryBuffer.getNumSamples(), 0);

    // No channel states exist before prepare.
    for (const auto& design : iirDesigns)
    {
        SCOPED_TRACE (design.name);
        EXPECT_EQ (perChannelFilters (engine.*design.member), 0);
    }
}

TEST (SaturationEngine, PrepareDesignsEveryIirFilterWithJucesMakers)
{
    // 44100.3 is not a float: the designs must use the rate as the engine stores it. At the
    // low rates a filter at or above the Nyquist frequency passes the signal unchanged.
    for (const auto rate : { 44100.0, 48000.0, 96000.0, 44100.3, 30000.0, 22050.0, 16000.0, 11025.0, 8000.0 })
    {
        SCOPED_TRACE (rate);
        SaturationEngine engine;
        prepareEngine (engine, rate, 512, 2);

        // The rate is kept as a float, so 44100.3 is stored rounded.
        EXPECT_EQ (engine.sampleRate, (float) rate);

        for (const auto& design : iirDesigns)
        {
            SCOPED_TRACE (design.name);
            // The design uses the rate rounded to float and back. A frequency at or above Nyquist
            // expects a pass-through row with b0 = a0 = 1 and the rest 0. At 22050 Hz (Nyquist
            // 11025) only peak15k is left out; at 16000 Hz (Nyquist 8000) both 8 kHz shelves,
            // shelf10k and peak15k are.
            const auto expected = design.frequency < rate * 0.5 ? design.make ((double) (float) rate)
                                                                : Coefficients::Ptr (new Coefficients (1.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f));
            const auto& actual = (engine.*design.member).state->coefficients;

            // ASSERT stops before the loop could index past the shorter array.
            ASSERT_EQ (actual.size(), expected->coefficients.size());

            // Exact float equality: the same maker with the same arguments must give the same
            // bits.
            for (int i = 0; i < actual.size(); ++i)
                EXPECT_EQ (actual[i], expected->coefficients[i]) << "coefficient " << i;
        }
    }
}

TEST (SaturationEngine, PrepareMakesTheLowCutsLinkwitzRileyHighPasses)
{
    for (const auto numChannels : { 1, 2 })
    {
        SCOPED_TRACE (numChannels);
        SaturationEngine engine;
        // Rate, maximum block size and channel count, shared by the engine and the reference
        // filter.
        const juce::dsp::ProcessSpec spec { 44100.0, 512, (juce::uint32) numChannels };
        engine.prepare (spec);

        for (const auto& design : lowCutDesigns)
        {
            SCOPED_TRACE (design.name);
            auto& filter = engine.*design.member;

            EXPECT_EQ (filter.getType(), juce::dsp::LinkwitzRileyFilterType::highpass);
            EXPECT_EQ (filter.getCutoffFrequency(), design.cutoff);

            juce::dsp::LinkwitzRileyFilter<float> reference;
            reference.prepare (spec);
            reference.setType (juce::dsp::LinkwitzRileyFilterType::highpass);
            reference.setCutoffFrequency (design.cutoff);

            // Both filters start freshly prepared, so 2000 samples of impulse response must match
            // exactly.
            EXPECT_EQ (impulseResponses (filter, numChannels, 2000), impulseResponses (reference, numChannels, 2000));
        }
    }
}

TEST (SaturationEngine, PrepareGivesEachIirFilterOneInstancePerChannel)
{
    SaturationEngine engine;

    // The sequence grows, shrinks and repeats channel counts, so the number of states must follow
    // each prepare.
    for (const auto numChannels : { 2, 1, 2, 1, 1 })
    {
        SCOPED_TRACE (numChannels);
        prepareEngine (engine, 44100.0, 512, numChannels);

        for (const auto& design : iirDesigns)
        {
            SCOPED_TRACE (design.name);
            EXPECT_EQ (perChannelFilters (engine.*design.member), numChannels);
        }
    }

    // After 2 -> 1 -> 2 both channels filter again, each with its own state.
    prepareEngine (engine, 44100.0, 512, 2);

    for (const auto colorIndex : { 1.0f, 2.0f, 3.0f })
    {
        SCOPED_TRACE (colorIndex);
        const auto response = voicingImpulseResponse (engine, colorIndex, 2);

        // Channel 1 must match channel 0 sample for sample, which holds only if each channel
        // filters from a cleared state of its own.
        for (int i = 0; i < response.getNumSamples(); ++i)
            ASSERT_EQ (response.getSample (1, i), response.getSample (0, i)) << "sample " << i;
    }
}

TEST (SaturationEngine, RepeatedPrepareRedesignsIdenticallyAndClearsEveryVoicing)
{
    SaturationEngine engine;
    prepareEngine (engine, 48000.0, 256, 2);

    // Coefficients from the first prepare, for comparison after the second.
    std::vector<juce::Array<float>> firstDesigns;

    for (const auto& design : iirDesigns)
        firstDesigns.push_back ((engine.*design.member).state->coefficients);

    // Leave signal in the filters of every voicing.
    for (const auto colorIndex : { 1.0f, 2.0f, 3.0f })
    {
        EngineSettings settings;
        settings.colorIndex = colorIndex;
        applySettings (engine, settings);
        auto noise = makeNoise (2, 1000, 7, 0.8f);
        processAll (engine, noise);
    }

    // The same spec again: the coefficients must come out identical and the signal left above must
    // be gone.
    prepareEngine (engine, 48000.0, 256, 2);

    for (size_t i = 0; i < std::size (iirDesigns); ++i)
    {
        SCOPED_TRACE (iirDesigns[i].name);
        EXPECT_EQ ((engine.*iirDesigns[i].member).state->coefficients, firstDesigns[i]);
    }

    SaturationEngine fresh;
    prepareEngine (fresh, 48000.0, 256, 2);

    for (const auto colorIndex : { 1.0f, 2.0f, 3.0f })
    {
        SCOPED_TRACE (colorIndex);
        // A fresh engine is the reference for cleared state; any leftover signal would make the
        // responses differ.
        EXPECT_EQ (maxDifference (voicingImpulseResponse (engine, colorIndex, 2),
                                  voicingImpulseResponse (fresh, colorIndex, 2)), 0.0);
    }
}

TEST (EngineCaches, StayZeroUntilPrepareToPlayThenHoldTheDefaults)
{
    OrvekAudioProcessor processor;
    expectCaches (caches (processor.engine), { 0, 0, 0, 0, 0, 0, 0 });

    processor.prepareToPlay (44100.0, 512);
    // After prepareToPlay the caches hold the defaults: texture 50, mix 100, all else 0.
    expectCaches (caches (processor.engine), { 0, 0, 50, 0, 0, 100, 0 });
}

TEST (EngineCaches, PrepareToPlayCopiesTheCurrentValues)
{
    OrvekAudioProcessor processor;
    setAllParameters (processor);
    scrambleCaches (processor.engine);

    processor.prepareToPlay (48000.0, 256);
    expectCaches (caches (processor.engine), treeValues (processor));
    // The exact comparison uses the tree's values; this bound also shows the tree kept the 7.25
    // that was set.
    EXPECT_NEAR (processor.engine.driveDb.load(), 7.25f, 1.0e-4f);
}

TEST (EngineCaches, AnyParameterChangeRefreshesAllSeven)
{
    OrvekAudioProcessor processor;
    setAllParameters (processor);
    scrambleCaches (processor.engine);

    // Only texture changes, yet every scrambled cache must be rewritten from the tree.
    setParameter (processor, textureParamId, 75.0f);

    expectCaches (caches (processor.engine), treeValues (processor));
    EXPECT_NEAR (processor.engine.texturePercent.load(), 75.0f, 1.0e-4f);
    EXPECT_NEAR (processor.engine.outputDb.load(), 4.5f, 1.0e-4f);
}

TEST (EngineCaches, ParameterChangedIgnoresItsArgumentsAndReadsTheTree)
{
    OrvekAudioProcessor processor;
    setAllParameters (processor);

    // The processor is the tree's listener through a private base.
    auto& listener = (juce::AudioProcessorValueTreeState::Listener&) processor;

    // A wrong value, an unknown ID and an empty ID; none may change what the caches end up
    // holding.
    const std::pair<const char*, float> calls[] { { "texture", 99.0f }, { "drive", -40.0f }, { "not-a-parameter", 3.0f }, { "", 0.0f } };

    for (const auto& [id, value] : calls)
    {
        SCOPED_TRACE (id);
        scrambleCaches (processor.engine);
        listener.parameterChanged (id, value);
        expectCaches (caches (processor.engine), treeValues (processor));
        // Texture stays at the 20 from setAllParameters despite the 99 passed, so the value
        // argument is not used.
        EXPECT_NEAR (processor.engine.texturePercent.load(), 20.0f, 1.0e-4f);
    }
}
