#include "tests/support/StateHelpers.h"
#include "tests/support/ProcessorInternals.h"
#include "tests/support/ParameterHelpers.h"

#include <atomic>
#include <thread>

using namespace StateHelpers;

// Hosts may restore a state on their own thread while the audio thread keeps processing.
TEST (StateConcurrency, RestoreWhileProcessing)
{
    constexpr int blockSize = 128;
    constexpr int numRestores = 400;

    OrvekAudioProcessor processor;
    processor.prepareToPlay (44100.0, blockSize);
    setAll (processor, knownValues());

    // Every oversampling stage and voicing, a partial block, a damaged one and one with values that are not numbers.
    std::vector<std::string> blocks;

    for (int stage = 0; stage < 5; ++stage)
        blocks.push_back (makeBlock (fullText ({ (float) (stage % 4), 6.0f * (float) stage, 3.0f * (float) stage - 6.0f,
                                                 100.0f - 20.0f * (float) stage, 2.0f - (float) stage, (float) stage,
                                                 25.0f * (float) stage })));

    blocks.push_back (makeBlock (declaration + "<PARAMETERS>" + paramElement ("mix", "10") + "</PARAMETERS>"));
    blocks.push_back (makeBlock (declaration + "<PARAMETERS>" + paramElement ("input", "nan") + paramElement ("output", "-nan")
                                 + paramElement ("drive", "inf") + "</PARAMETERS>"));
    blocks.push_back (makeBlock ("<?\?><S><?\?>\""));

    std::atomic<bool> restoring { true };
    std::atomic<int> blocksProcessed { 0 };
    std::atomic<int> nonFiniteSamples { 0 };

    std::thread audioThread ([&]
    {
        juce::AudioBuffer<float> buffer (2, blockSize);
        juce::MidiBuffer midi;
        juce::Random random (7);

        // Keeps going until the restores are over, and at least a few blocks past that.
        for (int afterwards = 0; restoring.load() || afterwards < 8; afterwards += restoring.load() ? 0 : 1)
        {
            for (int channel = 0; channel < 2; ++channel)
                for (int i = 0; i < blockSize; ++i)
                    buffer.setSample (channel, i, random.nextFloat() - 0.5f);

            processor.processBlock (buffer, midi);

            for (int channel = 0; channel < 2; ++channel)
                for (int i = 0; i < blockSize; ++i)
                    if (! std::isfinite (buffer.getSample (channel, i)))
                        ++nonFiniteSamples;

            ++blocksProcessed;
        }
    });

    for (int i = 0; i < numRestores; ++i)
    {
        restore (processor, blocks[(size_t) i % blocks.size()]);

        // Saving goes on beside the audio thread too.
        if (i % 16 == 0)
        {
            EXPECT_FALSE (save (processor).empty());
        }

        // Give the audio thread a share of the time between restores.
        if (i % 4 == 0)
            std::this_thread::yield();
    }

    restoring = false;
    audioThread.join();

    EXPECT_EQ (nonFiniteSamples.load(), 0);
    EXPECT_GT (blocksProcessed.load(), 0);
    EXPECT_EQ (checkFiniteAndInRange (processor), "");

    // The restores ran in order: the last full block (stage 4), then "mix", then the block
    // with values that are not numbers (only "drive" changes), then the refused one.
    static_assert (numRestores % 8 == 0, "the last restore must be the refused block");
    //                       color  drive  input mix    output oversample texture
    expectValues (processor, { 0.0f, 24.0f, 6.0f, 10.0f, -2.0f, 4.0f,      100.0f });
    EXPECT_FLOAT_EQ (ProcessorInternals::engine (processor).mixPercent.load(), ParameterHelpers::plainValue (processor, "mix"));
    EXPECT_FLOAT_EQ (ProcessorInternals::engine (processor).inputDb.load(), ParameterHelpers::plainValue (processor, "input"));
}
