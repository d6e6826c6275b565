#include "tests/support/PlainSaturationPath.h"
#include "tests/support/ProcessingHelpers.h"
#include "tests/support/ProcessorInternals.h"

#include <gtest/gtest.h>

#include <memory>

using namespace ProcessingHelpers;

namespace
{
    constexpr int blockSize = 256;

    // Stage index to processing mode, as the "oversample" choice lists them.
    constexpr int stages[] { 0, 1, 2, 3, 4 };
    constexpr int oversamplingStages[] { 1, 2, 3, 4 };

    // Sets the stage and the voicing, with some drive so that the curve bends, and prepares.
    void prepareAt (OrvekAudioProcessor& processor, int stage, float colorIndex)
    {
        setParameter (processor, oversampleParamId, (float) stage);
        setParameter (processor, colorParamId, colorIndex);
        setParameter (processor, driveParamId, 9.0f);
        setParameter (processor, textureParamId, 70.0f);
        processor.prepareToPlay (48000.0, blockSize);
    }

    std::unique_ptr<OrvekAudioProcessor> makeProcessor (int numChannels, int stage, float colorIndex = 0.0f)
    {
        auto processor = std::make_unique<OrvekAudioProcessor>();

        if (numChannels == 1)
            setMono (*processor);

        prepareAt (*processor, stage, colorIndex);
        return processor;
    }

    // Runs consecutive blocks of the signal, each at its own stage, and returns the output.
    juce::AudioBuffer<float> runStages (OrvekAudioProcessor& processor, const juce::AudioBuffer<float>& signal,
                                        const std::vector<int>& stagePerBlock)
    {
        auto output = signal;

        for (size_t i = 0; i < stagePerBlock.size(); ++i)
        {
            setParameter (processor, oversampleParamId, (float) stagePerBlock[i]);
            juce::AudioBuffer<float> view (output.getArrayOfWritePointers(), output.getNumChannels(), (int) i * blockSize, blockSize);
            processBlock (processor, view);
        }

        return output;
    }

    juce::AudioBuffer<float> blocks (const juce::AudioBuffer<float>& signal, const std::vector<int>& indexes)
    {
        juce::AudioBuffer<float> result (signal.getNumChannels(), (int) indexes.size() * blockSize);
        int target = 0;

        for (const auto index : indexes)
        {
            for (int channel = 0; channel < signal.getNumChannels(); ++channel)
                result.copyFrom (channel, target, signal, channel, index * blockSize, blockSize);

            target += blockSize;
        }

        return result;
    }

    // Accepts a mono input under a stereo output, which the plug-in itself refuses, so that
    // the clearing of outputs without an input can run.
    class WideOutputProcessor : public OrvekAudioProcessor
    {
    public:
        bool isBusesLayoutSupported (const BusesLayout& layouts) const override
        {
            return layouts.getMainInputChannelSet() == juce::AudioChannelSet::mono()
                && layouts.getMainOutputChannelSet() == juce::AudioChannelSet::stereo();
        }
    };
}

TEST (BlockProcessing, OutputChannelsWithoutAnInputAreCleared)
{
    for (const auto stage : { 0, 2, 4 })
    {
        SCOPED_TRACE (stage);
        WideOutputProcessor processor;
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (juce::AudioChannelSet::mono());
        layout.outputBuses.add (juce::AudioChannelSet::stereo());
        ASSERT_TRUE (processor.setBusesLayout (layout));
        ASSERT_EQ (processor.getTotalNumInputChannels(), 1);
        ASSERT_EQ (processor.getTotalNumOutputChannels(), 2);

        prepareAt (processor, stage, 1.0f);

        auto buffer = makeNoise (2, blockSize, 5, 0.5f);
        const auto input = channelCopy (buffer, 0);
        processBlock (processor, buffer);

        // Left over from whatever the host had in that channel: must not reach the output.
        EXPECT_TRUE (allZero (buffer, 1));

        auto mono = makeProcessor (1, stage, 1.0f);
        auto expected = input;
        processBlock (*mono, expected);
        EXPECT_EQ (maxDifference (channelCopy (buffer, 0), expected), 0.0);
    }
}

TEST (BlockProcessing, OffRunsTheEngineAtTheHostRate)
{
    auto processor = makeProcessor (2, 0, 1.0f);
    const auto signal = makeNoise (2, 4 * blockSize, 61, 0.8f);
    auto output = signal;
    processInBlocks (*processor, output, blockSize);

    SaturationEngine engine;
    prepareEngine (engine, 48000.0, blockSize, 2);
    applySettings (engine, { 0.0f, 9.0f, 70.0f, 1.0f, 100.0f, 0.0f });
    auto expected = signal;

    for (int start = 0; start < expected.getNumSamples(); start += blockSize)
        processRange (engine, expected, start, blockSize);

    EXPECT_EQ (maxDifference (output, expected), 0.0);
    EXPECT_EQ (processor->getLatencySamples(), 0);
}

TEST (BlockProcessing, EachStageRunsTheEngineInsideItsOversampler)
{
    // The stage changes from block to block; the engine's "R" filters carry on across
    // the changes, at the rate of whatever block they get, while an oversampler taken up
    // again starts from cleared state.
    const std::vector<int> stagePerBlock { 0, 1, 2, 3, 4, 0, 2, 4, 1 };
    const auto signal = makeNoise (2, (int) stagePerBlock.size() * blockSize, 71, 0.8f);

    auto processor = makeProcessor (2, 0, 1.0f);
    const auto output = runStages (*processor, signal, stagePerBlock);

    SaturationEngine engine;
    prepareEngine (engine, 48000.0, blockSize, 2);
    applySettings (engine, { 0.0f, 9.0f, 70.0f, 1.0f, 100.0f, 0.0f });

    std::vector<std::unique_ptr<juce::dsp::Oversampling<float>>> oversamplers;

    for (size_t factorExponent = 1; factorExponent <= 4; ++factorExponent)
    {
        oversamplers.push_back (std::make_unique<juce::dsp::Oversampling<float>> (
            2, factorExponent, juce::dsp::Oversampling<float>::filterHalfBandPolyphaseIIR, true));
        oversamplers.back()->initProcessing (blockSize);
        oversamplers.back()->setUsingIntegerLatency (true);
    }

    auto expected = signal;
    juce::ScopedNoDenormals noDenormals;

    for (size_t i = 0; i < stagePerBlock.size(); ++i)
    {
        auto block = juce::dsp::AudioBlock<float> (expected).getSubBlock (i * blockSize, blockSize);

        if (i > 0 && stagePerBlock[i] != stagePerBlock[i - 1] && stagePerBlock[i] != 0)
            oversamplers[(size_t) stagePerBlock[i] - 1]->reset();

        if (stagePerBlock[i] == 0)
        {
            engine.process (juce::dsp::ProcessContextReplacing<float> (block));
        }
        else
        {
            auto& oversampler = *oversamplers[(size_t) stagePerBlock[i] - 1];
            auto upsampled = oversampler.processSamplesUp (block);
            engine.process (juce::dsp::ProcessContextReplacing<float> (upsampled));
            oversampler.processSamplesDown (block);
        }
    }

    EXPECT_EQ (maxDifference (output, expected), 0.0);
}

TEST (BlockProcessing, AnOversamplerTakenUpAgainStartsFromClearedState)
{
    // Voicing "N" keeps the engine free of state, so only the oversamplers can carry any:
    // each run of blocks at one stage sounds as a fresh instance at that stage makes it,
    // with nothing left over from the last time that stage ran.
    const std::vector<int> stagePerBlock { 2, 2, 1, 1, 2, 2, 0, 0, 2, 2, 4, 4, 1, 4, 4 };
    const auto signal = makeNoise (2, (int) stagePerBlock.size() * blockSize, 91, 0.8f);

    auto switching = makeProcessor (2, 2);
    const auto latency = switching->getLatencySamples();
    const auto output = runStages (*switching, signal, stagePerBlock);

    // The latency told to the host is the one of the last prepareToPlay.
    EXPECT_EQ (switching->getLatencySamples(), latency);

    for (size_t first = 0; first < stagePerBlock.size();)
    {
        auto end = first;
        std::vector<int> run;

        for (; end < stagePerBlock.size() && stagePerBlock[end] == stagePerBlock[first]; ++end)
            run.push_back ((int) end);

        SCOPED_TRACE (testing::Message() << "stage " << stagePerBlock[first] << " from block " << first);
        auto fresh = makeProcessor (2, stagePerBlock[first]);
        auto expected = blocks (signal, run);
        processInBlocks (*fresh, expected, blockSize);

        EXPECT_EQ (maxDifference (blocks (output, run), expected), 0.0);
        first = end;
    }
}

TEST (BlockProcessing, PrepareToPlayReportsTheStagesLatency)
{
    for (const auto stage : oversamplingStages)
    {
        for (const auto numChannels : { 1, 2 })
        {
            SCOPED_TRACE (testing::Message() << "stage " << stage << ", " << numChannels << " channels");
            auto processor = makeProcessor (numChannels, stage);
            const auto* oversampler = ProcessorInternals::oversampler (*processor, stage);

            ASSERT_NE (oversampler, nullptr);
            EXPECT_EQ (oversampler->getOversamplingFactor(), (size_t) 1 << stage);
            EXPECT_EQ (processor->getLatencySamples(), (int) oversampler->getLatencyInSamples());
            EXPECT_GT (processor->getLatencySamples(), 0);
        }
    }
}

TEST (BlockProcessing, LatencyReachesTheOutput)
{
    // An impulse comes out of each stage the reported number of samples late, give or take
    // the spread of the half-band filters' response.
    for (const auto stage : oversamplingStages)
    {
        SCOPED_TRACE (stage);
        auto processor = makeProcessor (1, stage);
        setParameter (*processor, driveParamId, 0.0f);
        auto signal = makeImpulse (1, 8 * blockSize, 1.0e-3f);
        processInBlocks (*processor, signal, blockSize);

        const auto* samples = signal.getReadPointer (0);
        const auto peak = (int) (std::max_element (samples, samples + signal.getNumSamples(),
                                                   [] (float a, float b) { return std::abs (a) < std::abs (b); }) - samples);
        EXPECT_NEAR (peak, processor->getLatencySamples(), 2);
    }
}

TEST (BlockProcessing, EveryPrepareToPlayReportsTheLatencyOfTheStageInUse)
{
    // "OFF" delays nothing, whatever an earlier stage reported: a host compensating for a
    // latency that is not there would shift the track early.
    auto processor = makeProcessor (2, 0);
    EXPECT_EQ (processor->getLatencySamples(), 0);

    for (const auto stage : { 2, 0, 1, 4, 0, 3, 3, 1, 0, 0, 2 })
    {
        SCOPED_TRACE (stage);
        setParameter (*processor, oversampleParamId, (float) stage);
        processor->prepareToPlay (48000.0, blockSize);

        EXPECT_EQ (processor->getLatencySamples(), makeProcessor (2, stage)->getLatencySamples());

        if (stage == 0)
            EXPECT_EQ (processor->getLatencySamples(), 0);
        else
            EXPECT_EQ (processor->getLatencySamples(), (int) ProcessorInternals::oversampler (*processor, stage)->getLatencyInSamples());
    }
}

TEST (BlockProcessing, SecondPrepareToPlayReplacesEveryOversamplerAndClearsAllState)
{
    const auto history = makeNoise (2, 3 * blockSize, 101, 0.9f);
    const auto probe = makeNoise (2, 2 * blockSize, 102, 0.9f);

    for (const auto stage : stages)
    {
        SCOPED_TRACE (stage);
        auto processor = makeProcessor (2, stage, 1.0f);

        std::vector<const juce::dsp::Oversampling<float>*> before;

        for (const auto mode : oversamplingStages)
            before.push_back (ProcessorInternals::oversampler (*processor, mode));

        auto played = history;
        processInBlocks (*processor, played, blockSize);
        processor->prepareToPlay (48000.0, blockSize);

        for (const auto mode : oversamplingStages)
        {
            ASSERT_NE (ProcessorInternals::oversampler (*processor, mode), nullptr);
            EXPECT_NE (ProcessorInternals::oversampler (*processor, mode), before[(size_t) mode - 1]) << "mode " << mode;
        }

        auto afterSecondPrepare = probe;
        processInBlocks (*processor, afterSecondPrepare, blockSize);

        auto fresh = makeProcessor (2, stage, 1.0f);
        auto expected = probe;
        processInBlocks (*fresh, expected, blockSize);

        EXPECT_EQ (maxDifference (afterSecondPrepare, expected), 0.0);
    }
}

TEST (BlockProcessing, BlocksLongerThanPreparedArePiecedTogether)
{
    const auto signal = makeNoise (2, 5 * blockSize + 37, 111, 0.9f);

    for (const auto stage : stages)
    {
        SCOPED_TRACE (stage);
        auto whole = makeProcessor (2, stage, 2.0f);
        auto output = signal;
        processBlock (*whole, output);

        auto pieces = makeProcessor (2, stage, 2.0f);
        auto expected = signal;
        processInBlocks (*pieces, expected, blockSize);

        EXPECT_EQ (maxDifference (output, expected), 0.0);
    }
}

TEST (BlockProcessing, BlockBeforeAnyPrepareToPlayPassesUnchanged)
{
    for (const auto stage : stages)
    {
        SCOPED_TRACE (stage);
        OrvekAudioProcessor processor;
        setParameter (processor, oversampleParamId, (float) stage);
        setParameter (processor, driveParamId, 12.0f);

        auto signal = makeNoise (2, blockSize, 121, 0.9f);
        auto output = signal;
        output.setSample (1, 7, std::numeric_limits<float>::quiet_NaN());
        signal.setSample (1, 7, 0.0f);
        processBlock (processor, output);

        // Only the NaN changed: to 0.
        EXPECT_EQ (maxDifference (output, signal), 0.0);
    }
}

TEST (BlockProcessing, NonFiniteInputSpoilsNoLaterBlock)
{
    // One bad sample in the left channel, inside the third block: not a number, or finite but
    // so large that 12 dB of drive overflows the wet path at every stage. The output must
    // never be non-finite, and from the fourth block on it must be what a fresh instance
    // makes of the same input: no state keeps the bad value (or the overflow) alive.
    struct Case { int stage; float colorIndex; };
    const Case cases[] { { 0, 0.0f }, { 0, 1.0f }, { 1, 1.0f }, { 2, 3.0f }, { 3, 0.0f }, { 4, 2.0f } };

    const float badValues[] { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                              -std::numeric_limits<float>::infinity(), 3.0e38f, -3.0e38f };

    constexpr int numBlocks = 6, badBlock = 2, badSample = badBlock * blockSize + 100;
    juce::AudioBuffer<float> sine (2, numBlocks * blockSize);

    for (int channel = 0; channel < 2; ++channel)
        for (int i = 0; i < sine.getNumSamples(); ++i)
            sine.setSample (channel, i, 0.3f * std::sin (juce::MathConstants<float>::twoPi * 220.0f * (float) i / 48000.0f + (float) channel));

    for (const auto& c : cases)
    {
        for (const auto bad : badValues)
        {
            SCOPED_TRACE (testing::Message() << "stage " << c.stage << ", voicing " << c.colorIndex << ", bad sample " << bad);

            auto processor = makeProcessor (2, c.stage, c.colorIndex);
            setParameter (*processor, driveParamId, 12.0f);
            setParameter (*processor, mixParamId, 80.0f);

            auto output = sine;
            output.setSample (0, badSample, bad);
            const auto input = output;
            processInBlocks (*processor, output, blockSize);

            for (int channel = 0; channel < 2; ++channel)
                for (int i = 0; i < output.getNumSamples(); ++i)
                    ASSERT_TRUE (std::isfinite (output.getSample (channel, i))) << "channel " << channel << ", sample " << i;

            const auto freshFrom = [&] (int firstBlock)
            {
                auto fresh = makeProcessor (2, c.stage, c.colorIndex);
                setParameter (*fresh, driveParamId, 12.0f);
                setParameter (*fresh, mixParamId, 80.0f);
                auto expected = slice (input, firstBlock * blockSize, (numBlocks - firstBlock) * blockSize);
                processInBlocks (*fresh, expected, blockSize);
                return expected;
            };

            // Before the bad block nothing changes; after it, both channels start afresh.
            EXPECT_EQ (maxDifference (slice (output, 0, badBlock * blockSize),
                                      slice (freshFrom (0), 0, badBlock * blockSize)), 0.0);
            EXPECT_EQ (maxDifference (slice (output, (badBlock + 1) * blockSize, (numBlocks - badBlock - 1) * blockSize),
                                      freshFrom (badBlock + 1)), 0.0);

            // The block that held the bad sample keeps its finite part up to it.
            EXPECT_EQ (maxDifference (slice (output, badBlock * blockSize, 50), slice (freshFrom (0), badBlock * blockSize, 50)), 0.0);
        }
    }
}

TEST (BlockProcessing, AfterAResetOrBypassedBlocksTheNextBlockStartsFromClearedStates)
{
    // reset() may come from another thread and bypassed blocks leave every state still: the
    // next processed block sounds as the first block of a fresh instance, while bypassed
    // audio passes unchanged.
    const auto history = makeNoise (2, 6 * blockSize, 141, 0.9f);
    const auto next = makeNoise (2, 2 * blockSize, 142, 0.9f);

    for (const auto stage : stages)
    {
        for (const auto bypass : { false, true })
        {
            SCOPED_TRACE (testing::Message() << "stage " << stage << (bypass ? ", bypassed block" : ", reset"));
            auto processor = makeProcessor (2, stage, 1.0f);
            auto played = history;
            processInBlocks (*processor, played, blockSize);

            if (bypass)
            {
                auto bypassed = makeNoise (2, blockSize, 143, 0.9f);
                const auto unchanged = bypassed;
                juce::MidiBuffer midi;
                processor->processBlockBypassed (bypassed, midi);
                EXPECT_EQ (maxDifference (bypassed, unchanged), 0.0);
            }
            else
            {
                processor->reset();
            }

            auto output = next;
            processInBlocks (*processor, output, blockSize);

            auto expected = next;
            processInBlocks (*makeProcessor (2, stage, 1.0f), expected, blockSize);
            EXPECT_EQ (maxDifference (output, expected), 0.0);
        }
    }
}

TEST (BlockProcessing, EveryHostRateGivesStableOutputAndValidDesignsKeepTheirSound)
{
    // Below 30 kHz some designs lie at or above the Nyquist frequency and are left out of
    // their voicings. At every rate the processor must sound exactly as the plain path
    // inside JUCE's oversamplers does, with the same filters left out; where every design
    // is valid (32 kHz and above) that is the sound it always had.
    const double rates[] { 8000.0, 11025.0, 16000.0, 22050.0, 24000.0, 32000.0, 44100.0, 48000.0, 96000.0, 192000.0, 384000.0 };
    constexpr int hostBlockSize = 512;

    for (const auto rate : rates)
    {
        const auto length = juce::jmax (16384, (int) rate / 8);
        juce::AudioBuffer<float> sine (2, length);

        for (int channel = 0; channel < 2; ++channel)
            for (int i = 0; i < length; ++i)
                sine.setSample (channel, i, 0.3f * (float) std::sin (juce::MathConstants<double>::twoPi * 1000.0 * i / rate + channel));

        for (const auto voicing : { 0, 1, 2, 3 })
        {
            for (const auto stage : { 0, 2, 4 })
            {
                SCOPED_TRACE (testing::Message() << rate << " Hz, voicing " << voicing << ", stage " << stage);

                OrvekAudioProcessor processor;
                setParameter (processor, colorParamId, (float) voicing);
                setParameter (processor, oversampleParamId, (float) stage);
                processor.prepareToPlay (rate, hostBlockSize);

                auto output = sine;
                processInBlocks (processor, output, hostBlockSize);

                auto peak = 0.0f;
                for (int channel = 0; channel < 2; ++channel)
                    for (int i = 0; i < length; ++i)
                        peak = juce::jmax (peak, std::isfinite (output.getSample (channel, i)) ? std::abs (output.getSample (channel, i))
                                                                                               : std::numeric_limits<float>::infinity());

                EXPECT_LT (peak, 0.4f);

                // And no drop-outs: the tone comes through at about its level, also at "16x",
                // where the low cuts act at 16 times their frequencies.
                const auto half = length / 2;
                EXPECT_NEAR (output.getRMSLevel (0, half, half) / sine.getRMSLevel (0, half, half), 1.0f, 0.2f);
                EXPECT_NEAR (output.getRMSLevel (1, half, half) / sine.getRMSLevel (1, half, half), 1.0f, 0.2f);

                juce::ScopedNoDenormals noDenormals;
                PlainSaturationPath plain;
                plain.prepare (rate, 2);
                juce::dsp::Oversampling<float> oversampler (2, (size_t) juce::jmax (1, stage),
                                                            juce::dsp::Oversampling<float>::filterHalfBandPolyphaseIIR, true);
                oversampler.initProcessing (hostBlockSize);
                oversampler.setUsingIntegerLatency (true);

                const EngineSettings settings { 0.0f, 0.0f, 50.0f, (float) voicing, 100.0f, 0.0f };
                auto expected = sine;

                for (int start = 0; start < length; start += hostBlockSize)
                {
                    auto block = juce::dsp::AudioBlock<float> (expected).getSubBlock ((size_t) start, (size_t) juce::jmin (hostBlockSize, length - start));
                    auto inner = stage == 0 ? block : oversampler.processSamplesUp (block);
                    float* channels[] { inner.getChannelPointer (0), inner.getChannelPointer (1) };
                    juce::AudioBuffer<float> view (channels, 2, (int) inner.getNumSamples());
                    plain.process (view, settings);

                    if (stage != 0)
                        oversampler.processSamplesDown (block);
                }

                EXPECT_EQ (maxDifference (output, expected), 0.0);
            }
        }
    }
}

TEST (BlockProcessing, AnOverflowLeftInTheFiltersByABlocksLastSampleSpoilsNoLaterBlock)
{
    // A huge but finite last sample, without drive: "R"'s filters overflow on it, and only
    // their states show it when the block ends (the flush of tiny values even turns the NaN
    // states into 0). The next block must still sound as a fresh instance's, whose filters
    // start cleared. ("S" and "O" take the same sample without overflowing: their next
    // block rings with it, as the algorithm says.)
    constexpr float voicingR = 1.0f;

    for (const auto bad : { 3.0e38f, -3.0e38f })
    {
        SCOPED_TRACE (bad);
        auto processor = makeProcessor (2, 0, voicingR);
        setParameter (*processor, driveParamId, 0.0f);

        auto output = makeNoise (2, 4 * blockSize, 151, 0.5f);
        output.setSample (0, 2 * blockSize - 1, bad);
        output.setSample (1, 2 * blockSize - 1, bad);
        const auto input = output;
        processInBlocks (*processor, output, blockSize);

        auto fresh = makeProcessor (2, 0, voicingR);
        setParameter (*fresh, driveParamId, 0.0f);
        auto expected = slice (input, 2 * blockSize, 2 * blockSize);
        processInBlocks (*fresh, expected, blockSize);

        EXPECT_EQ (maxDifference (slice (output, 2 * blockSize, 2 * blockSize), expected), 0.0);
    }
}
