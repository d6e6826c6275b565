// What a host hears after a loud passage, once the input is silent and the user has moved
// away from a stage or voicing and come back, bypassed the plug-in for a while, or stopped
// and restarted processing: silence, never audio kept from before.
#include "tests/support/HostedPlugin.h"

// The SDK's own headers are not written for our warning flags.
JUCE_BEGIN_IGNORE_WARNINGS_GCC_LIKE ("-Wshadow", "-Wshadow-field", "-Wnon-virtual-dtor", "-Wzero-as-null-pointer-constant")
#include <pluginterfaces/vst/ivstaudioprocessor.h>
#include <pluginterfaces/vst/ivstcomponent.h>
JUCE_END_IGNORE_WARNINGS_GCC_LIKE

#include <cmath>
#include <functional>

namespace
{
    // Fixed for every instance and session, so a block count maps to a known duration: one block
    // of 512 samples at 48 kHz lasts about 10.7 ms.
    constexpr double sampleRate = 48000.0;
    constexpr int blockSize = 512;

    // How the user leaves the prepared setting and comes back to it; each Case picks one, and the
    // test body switches on it.
    enum class Transition { stage, voicing, bypass, processingRestart };

    // One scenario: the stage and voicing the instance is prepared and played at, plus the
    // transition to run. Stage indexes the five oversampling choices and voicing the four colour
    // choices, as describe and setChoice read them.
    struct Case
    {
        Transition transition;
        int stage, voicing;
        int otherStage, otherVoicing; // where the user goes meanwhile, for the first two
    };

    // Builds the SCOPED_TRACE label so that a failure names its scenario; { stage, 4, 1, 0, 1 }
    // gives "16x R, stage away to OFF and back". The indices must stay within 0–4 and 0–3, the
    // sizes of the two name arrays.
    juce::String describe (const Case& c)
    {
        const char* const stages[] { "OFF", "2x", "4x", "8x", "16x" };
        const char* const voicings[] { "N", "R", "S", "O" };
        const juce::String at = juce::String (stages[c.stage]) + " " + voicings[c.voicing];

        switch (c.transition)
        {
            case Transition::stage:             return at + ", stage away to " + stages[c.otherStage] + " and back";
            case Transition::voicing:           return at + ", voicing away to " + voicings[c.otherVoicing] + " and back";
            case Transition::bypass:            return at + ", bypassed and back";
            case Transition::processingRestart: return at + ", processing stopped and started";
        }

        // Reached only for a transition value outside the four enumerators.
        return at;
    }

    // Drives the hosted instance through one reused stereo buffer of blockSize samples. It keeps a
    // running sample position so that the test signal continues in phase from block to block;
    // playLoud and playSilence both go through process() and so share that position.
    class Session
    {
    public:
        Session (juce::AudioPluginInstance& pluginInstance) : instance (pluginInstance) {}

        // A loud passage near full program level with 12 dB of drive.
        void playLoud (int numBlocks)
        {
            for (int b = 0; b < numBlocks; ++b)
            {
                // A sine of 0.0288 rad per sample (about 220 Hz at 48 kHz), one radian later on
                // the second channel, under an envelope of 0.6 + 0.4 sin that swings between 0.2
                // and 1.0 at about 16 Hz, so the peak stays at 0.33.
                for (int channel = 0; channel < 2; ++channel)
                    for (int i = 0; i < blockSize; ++i)
                        buffer.setSample (channel, i, 0.33f * std::sin ((float) (position + i) * 0.0288f + (float) channel)
                                                      * (0.6f + 0.4f * std::sin ((float) (position + i) * 0.0021f)));

                process();
            }
        }

        // Silent blocks; the largest output sample.
        float playSilence (int numBlocks)
        {
            auto peak = 0.0f;

            for (int b = 0; b < numBlocks; ++b)
            {
                // processBlock writes its output into the same buffer, so without this clear the
                // previous block's output would be fed back in as input.
                buffer.clear();
                process();

                // A non-finite sample counts as infinity, because jmax would skip a NaN (every
                // comparison with it is false) and a NaN block would then pass as silence.
                for (int channel = 0; channel < 2; ++channel)
                    for (int i = 0; i < blockSize; ++i)
                        peak = juce::jmax (peak, std::isfinite (buffer.getSample (channel, i)) ? std::abs (buffer.getSample (channel, i))
                                                                                               : std::numeric_limits<float>::infinity());
            }

            return peak;
        }

    private:
        void process()
        {
            instance.processBlock (buffer, midi);
            // Advanced for silent blocks too, so a later playLoud picks up at the current time.
            position += blockSize;
        }

        juce::AudioPluginInstance& instance;
        juce::AudioBuffer<float> buffer { 2, blockSize };
        juce::MidiBuffer midi;
        int position = 0;
    };

    // Maps a choice index onto the normalised range by dividing by the last index: stage 2 of 4
    // gives 0.5, voicing 1 of 3 about 0.333. lastChoice must not be zero.
    void setChoice (juce::AudioPluginInstance& instance, int index, int choice, int lastChoice)
    {
        HostedPlugin::setNormalised (instance, index, (float) choice / (float) lastChoice);
    }

    // What a VST3 host does when the transport stops and starts: setProcessing (false), then
    // (true), on the audio component.
    void restartProcessing (juce::AudioPluginInstance& instance)
    {
        // Its VST3 callback runs only when the instance is hosted through a VST3 wrapper; for any
        // other format component stays null and the assertion below fails.
        struct ComponentFinder : juce::ExtensionsVisitor
        {
            void visitVST3Client (const VST3Client& client) override
            {
                component = static_cast<Steinberg::Vst::IComponent*> (client.getIComponentPtr());
            }

            Steinberg::Vst::IComponent* component = nullptr;
        };

        ComponentFinder finder;
        instance.getExtensions (finder);
        auto* component = finder.component;
        // In a void helper a failing ASSERT returns from the helper only; the calling test goes on
        // with the failure recorded.
        ASSERT_NE (component, nullptr);

        Steinberg::Vst::IAudioProcessor* processor = nullptr;
        // On success queryInterface adds a reference, which release() drops at the end; the
        // EXPECTs between do not return early, so that release always runs.
        ASSERT_EQ (component->queryInterface (Steinberg::Vst::IAudioProcessor::iid, (void**) &processor), Steinberg::kResultOk);
        ASSERT_NE (processor, nullptr);

        EXPECT_EQ (processor->setProcessing (false), Steinberg::kResultOk);
        EXPECT_EQ (processor->setProcessing (true), Steinberg::kResultOk);
        processor->release();
    }
}

// For each scenario, a fresh instance is prepared, fed 24 loud blocks (about 0.26 s), taken
// through its transition, then given 16 silent blocks whose every sample must be exactly 0.0f, so
// a decaying tail, a denormal or a NaN all fail.
TEST (HostStaleAudio, SilenceAfterATransitionComesOutAsExactZeros)
{
    // Fields in order: transition, stage, voicing, otherStage, otherVoicing; the last two are zero
    // and ignored for bypass and processing restarts. Stage 4 is 16x and voicing 1 is R.
    const Case cases[] {
        { Transition::stage, 4, 0, 0, 0 },
        { Transition::stage, 4, 1, 0, 1 },
        { Transition::stage, 2, 2, 1, 2 },
        { Transition::stage, 1, 3, 3, 3 },
        { Transition::voicing, 4, 1, 4, 0 },
        { Transition::voicing, 0, 1, 0, 0 },
        { Transition::voicing, 4, 2, 4, 3 },
        { Transition::voicing, 0, 3, 0, 1 },
        { Transition::bypass, 4, 1, 0, 0 },
        { Transition::bypass, 0, 1, 0, 0 },
        { Transition::bypass, 3, 2, 0, 0 },
        { Transition::processingRestart, 4, 1, 0, 0 },
        { Transition::processingRestart, 2, 0, 0, 0 },
        { Transition::processingRestart, 0, 3, 0, 0 },
    };

    const auto sessionInstance = HostedPlugin::createInstance();

    for (const auto& c : cases)
    {
        SCOPED_TRACE (describe (c));

        // A new instance per case, so that no state from an earlier case can reach this one.
        auto instance = HostedPlugin::createInstance (sampleRate, blockSize);
        ASSERT_NE (instance, nullptr);
        HostedPlugin::setNormalised (*instance, HostedPlugin::drive, 0.5f); // 12 dB
        setChoice (*instance, HostedPlugin::oversample, c.stage, 4);
        setChoice (*instance, HostedPlugin::color, c.voicing, 3);
        // Parameters are set first, so the instance is prepared at the case's own stage and
        // voicing.
        instance->prepareToPlay (sampleRate, blockSize);

        Session session (*instance);
        session.playLoud (24);

        switch (c.transition)
        {
            case Transition::stage:
            case Transition::voicing:
                // Long enough in silence for whatever runs meanwhile to ring out completely.
                setChoice (*instance, HostedPlugin::oversample, c.otherStage, 4);
                setChoice (*instance, HostedPlugin::color, c.otherVoicing, 3);
                // 100 blocks are 51200 samples, about 1.07 s, of the other setting running on
                // silence; its peak is not checked.
                session.playSilence (100);
                setChoice (*instance, HostedPlugin::oversample, c.stage, 4);
                setChoice (*instance, HostedPlugin::color, c.voicing, 3);
                break;

            case Transition::bypass:
                instance->getBypassParameter()->setValueNotifyingHost (1.0f);
                // Bypassed output must itself be exact silence over 4 blocks, 2048 samples.
                EXPECT_EQ (session.playSilence (4), 0.0f) << "while bypassed";
                instance->getBypassParameter()->setValueNotifyingHost (0.0f);
                break;

            case Transition::processingRestart:
                // The restart then falls between two silent blocks, as a transport stop between
                // blocks would.
                session.playSilence (1);
                restartProcessing (*instance);
                break;
        }

        // 16 blocks are 8192 samples, about 0.17 s, every one of which must be exactly zero.
        EXPECT_EQ (session.playSilence (16), 0.0f);
        instance->releaseResources();
    }
}

// The latency reported after prepareToPlay must depend only on the stage being prepared, never on
// which stages the same instance was prepared at before.
TEST (HostStaleAudio, EveryRePrepareReportsTheLatencyAFreshInstanceReports)
{
    const auto sessionInstance = HostedPlugin::createInstance();

    // Sets the stage, prepares, runs the message loop before reading the latency, then releases,
    // so that the next call prepares an instance that has been released.
    const auto latencyAfterPrepare = [] (juce::AudioPluginInstance& instance, int stage)
    {
        setChoice (instance, HostedPlugin::oversample, stage, 4);
        instance.prepareToPlay (sampleRate, blockSize);
        HostedPlugin::runMessageLoop (100);
        const auto latency = instance.getLatencySamples();
        instance.releaseResources();
        return latency;
    };

    // freshLatency[s] comes from a new instance prepared once at stage s and is the reference for
    // every re-prepare below.
    std::array<int, 5> freshLatency {};

    for (int stage = 0; stage < 5; ++stage)
    {
        auto fresh = HostedPlugin::createInstance (sampleRate, blockSize);
        ASSERT_NE (fresh, nullptr);
        freshLatency[(size_t) stage] = latencyAfterPrepare (*fresh, stage);
    }

    // Stage 0, OFF, must add no latency.
    EXPECT_EQ (freshLatency[0], 0);

    auto instance = HostedPlugin::createInstance (sampleRate, blockSize);
    ASSERT_NE (instance, nullptr);

    // The order goes up and down, repeats a stage twice in a row (3, 3 and 0, 0) and returns to 0
    // between higher stages, so a value left over from the previous prepare would show.
    for (const auto stage : { 2, 0, 4, 1, 0, 3, 3, 0, 0, 4, 2 })
    {
        SCOPED_TRACE (stage);
        EXPECT_EQ (latencyAfterPrepare (*instance, stage), freshLatency[(size_t) stage]);
    }
}
