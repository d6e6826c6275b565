// Prints how fast processBlock runs at each oversampling stage, next to the bare
// oversampler round trip (up then down, no engine) that bounds what any engine can reach.
// It reports figures only and always exits with 0 when it ran.
//
//     velvane_benchmark [seconds per measurement, default 0.25]

#include "processor/OrvekAudioProcessor.h"
#include "processor/ParameterIds.h"
#include "tests/support/ProcessingHelpers.h"

#include <juce_events/juce_events.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

namespace
{
    constexpr double sampleRate = 48000.0;
    constexpr int blockSize = 512;
    constexpr int repetitions = 7;

    const char* const stageNames[] { "OFF", "2x", "4x", "8x", "16x" };

    struct Figures
    {
        double nanosecondsPerFrame = 0.0;
        double realTimeFactor = 0.0;
    };

    // Runs processOneBlock over and over, and gives the median of several timed runs.
    Figures measure (const std::function<void (int)>& processOneBlock, double secondsPerRun)
    {
        using Clock = std::chrono::steady_clock;

        for (int i = 0; i < 200; ++i)
            processOneBlock (i);

        // Calibrate the number of blocks to one run's length.
        int blocksPerRun = 64;

        for (;;)
        {
            const auto start = Clock::now();

            for (int i = 0; i < blocksPerRun; ++i)
                processOneBlock (i);

            const auto seconds = std::chrono::duration<double> (Clock::now() - start).count();

            if (seconds >= secondsPerRun * 0.5 || blocksPerRun > (1 << 24))
            {
                blocksPerRun = juce::jmax (1, (int) (blocksPerRun * secondsPerRun / juce::jmax (seconds, 1.0e-9)));
                break;
            }

            blocksPerRun *= 2;
        }

        std::vector<double> nanosecondsPerFrame;

        for (int run = 0; run < repetitions; ++run)
        {
            const auto start = Clock::now();

            for (int i = 0; i < blocksPerRun; ++i)
                processOneBlock (i);

            const auto nanoseconds = std::chrono::duration<double, std::nano> (Clock::now() - start).count();
            nanosecondsPerFrame.push_back (nanoseconds / ((double) blocksPerRun * blockSize));
        }

        std::sort (nanosecondsPerFrame.begin(), nanosecondsPerFrame.end());
        const auto median = nanosecondsPerFrame[nanosecondsPerFrame.size() / 2];
        return { median, 1.0e9 / (median * sampleRate) };
    }

    // One second of program-like input: two partials and some noise, at about -6 dBFS.
    juce::AudioBuffer<float> makeInput (int numChannels)
    {
        juce::AudioBuffer<float> input (numChannels, (int) sampleRate);
        juce::Random random (1);

        for (int channel = 0; channel < numChannels; ++channel)
        {
            for (int i = 0; i < input.getNumSamples(); ++i)
            {
                const auto t = (float) i / (float) sampleRate;
                input.setSample (channel, i, 0.3f * std::sin (juce::MathConstants<float>::twoPi * 110.0f * t + (float) channel)
                                           + 0.15f * std::sin (juce::MathConstants<float>::twoPi * 1870.0f * t)
                                           + 0.05f * (2.0f * random.nextFloat() - 1.0f));
            }
        }

        return input;
    }

    // Copies the next block of the input into the host's buffer, as a host hands over new audio.
    void nextBlock (juce::AudioBuffer<float>& buffer, const juce::AudioBuffer<float>& input, int blockIndex)
    {
        const auto blocksInInput = input.getNumSamples() / blockSize;
        const auto start = (blockIndex % blocksInInput) * blockSize;

        for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
            buffer.copyFrom (channel, 0, input, channel, start, blockSize);
    }

    Figures measureProcessBlock (int stage, int numChannels, double secondsPerRun)
    {
        OrvekAudioProcessor processor;
        ProcessingHelpers::setChannels (processor, numChannels);

        ParameterHelpers::setParameter (processor, oversampleParamId, (float) stage);
        ParameterHelpers::setParameter (processor, colorParamId, 1.0f); // "R"
        ParameterHelpers::setParameter (processor, textureParamId, 50.0f);
        ParameterHelpers::setParameter (processor, driveParamId, 12.0f);
        processor.prepareToPlay (sampleRate, blockSize);

        const auto input = makeInput (numChannels);
        juce::AudioBuffer<float> buffer (numChannels, blockSize);
        juce::MidiBuffer midi;

        return measure ([&] (int blockIndex)
        {
            nextBlock (buffer, input, blockIndex);
            processor.processBlock (buffer, midi);
        }, secondsPerRun);
    }

    Figures measureOversamplerRoundTrip (int stage, int numChannels, double secondsPerRun)
    {
        juce::dsp::Oversampling<float> oversampler ((size_t) numChannels, (size_t) stage,
                                                    juce::dsp::Oversampling<float>::filterHalfBandPolyphaseIIR, true);
        oversampler.initProcessing (blockSize);
        oversampler.setUsingIntegerLatency (true);

        const auto input = makeInput (numChannels);
        juce::AudioBuffer<float> buffer (numChannels, blockSize);

        return measure ([&] (int blockIndex)
        {
            juce::ScopedNoDenormals noDenormals;
            nextBlock (buffer, input, blockIndex);
            juce::dsp::AudioBlock<float> block (buffer);
            oversampler.processSamplesUp (block);
            oversampler.processSamplesDown (block);
        }, secondsPerRun);
    }
}

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juceInitialiser;

    const auto secondsPerRun = argc > 1 ? juce::jlimit (0.001, 10.0, std::atof (argv[1])) : 0.25;

    std::printf ("Velvane processBlock at %.0f Hz, blocks of %d, voicing \"R\", texture 50, drive 12 dB\n"
                 "(median of %d runs of %.2f s each; one thread)\n\n",
                 sampleRate, blockSize, repetitions, secondsPerRun);
    std::printf ("%-6s %-7s | %14s %12s | %22s %12s\n", "stage", "buses", "processBlock", "",
                 "oversampler round trip", "");
    std::printf ("%-6s %-7s | %14s %12s | %22s %12s\n", "", "", "ns/frame", "x real time", "ns/frame", "x real time");

    Figures offStereo, sixteenStereo;

    for (int stage = 0; stage < 5; ++stage)
    {
        for (const auto numChannels : { 1, 2 })
        {
            const auto processing = measureProcessBlock (stage, numChannels, secondsPerRun);

            std::printf ("%-6s %-7s | %14.1f %12.1f | ", stageNames[stage], numChannels == 1 ? "mono" : "stereo",
                         processing.nanosecondsPerFrame, processing.realTimeFactor);

            if (stage == 0)
            {
                std::printf ("%22s %12s\n", "-", "-");
            }
            else
            {
                const auto roundTrip = measureOversamplerRoundTrip (stage, numChannels, secondsPerRun);
                std::printf ("%22.1f %12.1f\n", roundTrip.nanosecondsPerFrame, roundTrip.realTimeFactor);
            }

            std::fflush (stdout);

            if (numChannels == 2 && stage == 0) offStereo = processing;
            if (numChannels == 2 && stage == 4) sixteenStereo = processing;
        }
    }

    const auto verdict = [] (double factor, double target) { return factor >= target ? "met" : "missed"; };
    std::printf ("\nTargets: \"OFF\" stereo at least 400x real time: %.1fx, %s; \"16x\" stereo at least 25x: %.1fx, %s\n",
                 offStereo.realTimeFactor, verdict (offStereo.realTimeFactor, 400.0),
                 sixteenStereo.realTimeFactor, verdict (sixteenStereo.realTimeFactor, 25.0));
    return 0;
}
