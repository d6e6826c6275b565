#include "tests/support/ProcessingHelpers.h"
#include "tests/support/ParameterHelpers.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>

using namespace ProcessingHelpers;

// Automation and host resets on one thread while another processes: meant for the
// ThreadSanitizer build, where any unsynchronised access between the two fails the run.
TEST (ProcessingConcurrency, AutomatingEveryParameterWhileProcessing)
{
    for (const auto numChannels : { 1, 2 })
    {
        SCOPED_TRACE (numChannels);
        OrvekAudioProcessor processor;

        if (numChannels == 1)
            setMono (processor);

        processor.prepareToPlay (48000.0, 256);

        std::vector<juce::RangedAudioParameter*> automated;

        for (const auto* id : parameterIds)
            automated.push_back (ParameterHelpers::findParameter (processor, *id));

        std::atomic<bool> processing { true };
        std::atomic<int> automationSteps { 0 };

        std::thread automation ([&]
        {
            juce::Random random (numChannels);

            while (processing.load())
            {
                for (auto* parameter : automated)
                    parameter->setValueNotifyingHost (random.nextFloat());

                // A host stopping its transport, from a thread of its own.
                if (random.nextInt (8) == 0)
                    processor.reset();

                automationSteps.fetch_add (1);
            }
        });

        bool allFinite = true;
        auto buffer = makeNoise (numChannels, 256, 1, 0.5f);
        juce::MidiBuffer midi;

        // Bounded by blocks, not by time, and long enough to cross many stage changes.
        for (int block = 0; (block < 1500 || automationSteps.load() < 100) && allFinite; ++block)
        {
            for (int channel = 0; channel < numChannels; ++channel)
                for (int i = 0; i < buffer.getNumSamples(); ++i)
                    buffer.setSample (channel, i, 0.5f * std::sin (0.05f * (float) (block * 256 + i) + (float) channel));

            processor.processBlock (buffer, midi);

            for (int channel = 0; channel < numChannels; ++channel)
                for (int i = 0; i < buffer.getNumSamples(); ++i)
                    allFinite = allFinite && std::isfinite (buffer.getSample (channel, i));
        }

        processing = false;
        automation.join();

        EXPECT_TRUE (allFinite);
        EXPECT_GT (automationSteps.load(), 0);
    }
}
