// The audio a host gets back from the loaded plug-in, and the latency it is told: the hosted
// VST3 must sound exactly like the plug-in's processor driven directly, at every
// oversampling stage and voicing, in mono and stereo.
#include "tests/support/HostedPlugin.h"

#include "processor/OrvekAudioProcessor.h"
#include "tests/support/ProcessingHelpers.h"

#include <array>
#include <cmath>

namespace
{
    constexpr double sampleRate = 48000.0;
    constexpr int blockSize = 512;
    constexpr int numBlocks = 4;

    const char* const stageNames[] { "OFF", "2x", "4x", "8x", "16x" };
    const char* const voicingNames[] { "N", "R", "S", "O" };

    struct Settings
    {
        int stage = 0;
        int voicing = 0;
    };

    // Normalised values shared by both sides: drive 12 dB, texture 70, mix 80, output -3 dB.
    std::array<float, 7> normalisedValuesFor (Settings settings)
    {
        return { 0.5f, 0.5f, 0.7f, (float) settings.voicing / 3.0f, (float) settings.stage / 4.0f,
                 0.8f, 21.0f / 48.0f };
    }

    // 440 Hz and 3 kHz together, peaking near 0.8; the second channel starts at another
    // phase so that swapped channels would show.
    juce::AudioBuffer<float> makeInput (int numChannels)
    {
        juce::AudioBuffer<float> input (numChannels, blockSize * numBlocks);

        for (int channel = 0; channel < numChannels; ++channel)
        {
            const auto phase = 0.7 * channel;

            for (int i = 0; i < input.getNumSamples(); ++i)
            {
                const auto t = i / sampleRate;
                input.setSample (channel, i, (float) (0.4 * std::sin (juce::MathConstants<double>::twoPi * 440.0 * t + phase)
                                                      + 0.4 * std::sin (juce::MathConstants<double>::twoPi * 3000.0 * t + 2.0 * phase)));
            }
        }

        return input;
    }

    // Runs the whole input through a prepared processor in host-sized blocks.
    juce::AudioBuffer<float> processInBlocks (juce::AudioProcessor& processor, const juce::AudioBuffer<float>& input)
    {
        auto output = input;
        ProcessingHelpers::processInBlocks (processor, output, blockSize);
        return output;
    }

    using ProcessingHelpers::maxDifference;

    struct DirectRun
    {
        juce::AudioBuffer<float> output;
        int latency = 0;
    };

    DirectRun runDirect (Settings settings, int numChannels, const juce::AudioBuffer<float>& input)
    {
        OrvekAudioProcessor processor;
        EXPECT_TRUE (ProcessingHelpers::setChannels (processor, numChannels));

        const auto values = normalisedValuesFor (settings);
        for (int i = 0; i < 7; ++i)
            processor.getParameters()[i]->setValueNotifyingHost (values[(size_t) i]);

        processor.prepareToPlay (sampleRate, blockSize);
        return { processInBlocks (processor, input), processor.getLatencySamples() };
    }

    std::unique_ptr<juce::AudioPluginInstance> createPreparedInstance (Settings settings, int numChannels)
    {
        auto instance = HostedPlugin::createInstance (sampleRate, blockSize);

        if (instance == nullptr)
            return {};

        EXPECT_TRUE (ProcessingHelpers::setChannels (*instance, numChannels));

        const auto values = normalisedValuesFor (settings);
        for (int i = 0; i < 7; ++i)
            HostedPlugin::setNormalised (*instance, i, values[(size_t) i]);

        instance->prepareToPlay (sampleRate, blockSize);
        return instance;
    }
}

TEST (HostProcessing, HostedOutputMatchesTheProcessorAtEveryStageAndVoicing)
{
    // An instance kept open for the whole loop keeps the plug-in's own JUCE running, as in a
    // DAW session; otherwise every case pays for its start-up and display connection again.
    const auto sessionInstance = HostedPlugin::createInstance();

    for (const auto numChannels : { 2, 1 })
    {
        const auto input = makeInput (numChannels);

        for (int stage = 0; stage < 5; ++stage)
        {
            for (int voicing = 0; voicing < 4; ++voicing)
            {
                SCOPED_TRACE (juce::String (numChannels) + " channel(s), stage " + stageNames[stage]
                              + ", voicing " + voicingNames[voicing]);

                const Settings settings { stage, voicing };
                const auto direct = runDirect (settings, numChannels, input);

                auto instance = createPreparedInstance (settings, numChannels);
                ASSERT_NE (instance, nullptr);
                const auto hosted = processInBlocks (*instance, input);
                instance->releaseResources();

                // Both must really have processed: the settings shape a loud signal audibly.
                EXPECT_GT (maxDifference (direct.output, input), 0.05);
                EXPECT_EQ (maxDifference (hosted, direct.output), 0.0);
            }
        }
    }
}

TEST (HostProcessing, HostReadsTheLatencyOfTheCurrentStage)
{
    const auto sessionInstance = HostedPlugin::createInstance();
    const auto input = makeInput (2);

    for (int stage = 0; stage < 5; ++stage)
    {
        SCOPED_TRACE (stageNames[stage]);

        const Settings settings { stage, 1 };
        const auto direct = runDirect (settings, 2, input);

        auto instance = createPreparedInstance (settings, 2);
        ASSERT_NE (instance, nullptr);

        // The wrapper reports its new latency through the host's message loop.
        HostedPlugin::runMessageLoop();

        EXPECT_EQ (instance->getLatencySamples(), direct.latency);

        // A fresh instance at "OFF" keeps the initial latency of 0; every oversampler delays.
        if (stage == 0)
            EXPECT_EQ (instance->getLatencySamples(), 0);
        else
            EXPECT_GT (instance->getLatencySamples(), 0);

        instance->releaseResources();
    }
}

TEST (HostProcessing, BypassedHostPassesTheAudioThrough)
{
    const auto input = makeInput (2);
    auto instance = createPreparedInstance ({ 0, 1 }, 2);
    ASSERT_NE (instance, nullptr);

    auto* bypass = instance->getBypassParameter();
    ASSERT_NE (bypass, nullptr);
    bypass->setValueNotifyingHost (1.0f);

    const auto output = processInBlocks (*instance, input);
    EXPECT_EQ (maxDifference (output, input), 0.0);
}

TEST (HostProcessing, OneBadSampleLeavesLaterBlocksAsAFreshInstanceMakesThem)
{
    // A NaN or an infinity from an upstream plug-in, inside the second block of the left
    // channel: the host never gets a non-finite sample back, and from the third block on
    // the output is what a fresh instance makes of the same audio.
    const auto sessionInstance = HostedPlugin::createInstance();
    const auto clean = makeInput (2);
    const auto afterBadBlock = 2 * blockSize;

    const std::pair<Settings, float> cases[] {
        { { 0, 1 }, std::numeric_limits<float>::quiet_NaN() },
        { { 4, 2 }, std::numeric_limits<float>::quiet_NaN() },
        { { 2, 1 }, std::numeric_limits<float>::infinity() },
    };

    for (const auto& [settings, bad] : cases)
    {
        SCOPED_TRACE (juce::String ("stage ") + stageNames[settings.stage] + ", voicing " + voicingNames[settings.voicing]
                      + ", bad sample " + juce::String (bad));

        auto input = clean;
        input.setSample (0, blockSize + 300, bad);

        auto instance = createPreparedInstance (settings, 2);
        ASSERT_NE (instance, nullptr);
        const auto output = processInBlocks (*instance, input);
        instance->releaseResources();

        for (int channel = 0; channel < 2; ++channel)
            for (int i = 0; i < output.getNumSamples(); ++i)
                ASSERT_TRUE (std::isfinite (output.getSample (channel, i))) << "channel " << channel << ", sample " << i;

        const auto tailLength = input.getNumSamples() - afterBadBlock;
        auto fresh = createPreparedInstance (settings, 2);
        ASSERT_NE (fresh, nullptr);
        const auto expected = processInBlocks (*fresh, ProcessingHelpers::slice (input, afterBadBlock, tailLength));
        fresh->releaseResources();

        EXPECT_EQ (maxDifference (ProcessingHelpers::slice (output, afterBadBlock, tailLength), expected), 0.0);
    }
}
