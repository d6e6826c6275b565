// Prints how fast processBlock runs at each oversampling stage, next to the bare
// oversampler round trip (up then down, no engine) that bounds what any engine can reach,
// and whether the speed targets are met. It reports figures only and always exits with 0
// when it ran.
//
//     velvane_benchmark [seconds per measurement, default 0.25] [curve path: scalar, avx2, avx512]
//
// The curve path defaults to the widest this CPU runs, as in the plug-in; a path the CPU
// cannot run falls back to the next narrower one.

#include "processor/OrvekAudioProcessor.h"
#include "processor/ParameterIds.h"
#include "tests/support/ProcessingHelpers.h"
#include "tests/support/ProcessorInternals.h"

#include <juce_events/juce_events.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace
{
    // Sizes the one-second input and turns ns/frame into a real-time factor: at 48000 Hz, 20
    // ns/frame gives 1e9 / (20 * 48000) ≈ 1041.7x.
    constexpr double sampleRate = 48000.0;
    constexpr int blockSize = 512;
    constexpr int repetitions = 7;

    // Indexed by stage, the value given to oversampleParamId and the oversampler's factor; five
    // entries match the five rows of the result tables in main.
    const char* const stageNames[] { "OFF", "2x", "4x", "8x", "16x" };

    struct Figures
    {
        // Per frame, meaning one sample on every channel: measure divides by blocks times
        // blockSize whatever the channel count.
        double nanosecondsPerFrame = 0.0;
        double realTimeFactor = 0.0;
    };

    // Runs processOneBlock over and over, and gives the median of several timed runs.
    Figures measure (const std::function<void (int)>& processOneBlock, double secondsPerRun)
    {
        using Clock = std::chrono::steady_clock;

        // Warm-up blocks, so that first-call costs do not land in the timed runs.
        for (int i = 0; i < 200; ++i)
            processOneBlock (i);

        // Calibrate the number of blocks to one run's length.
        int blocksPerRun = 64;

        // Doubles from 64 blocks until a run takes at least half the target, then scales linearly:
        // with 0.25 s, if 8192 blocks take 0.128 s, the count becomes 8192 * 0.25 / 0.128 = 16000.
        for (;;)
        {
            const auto start = Clock::now();

            for (int i = 0; i < blocksPerRun; ++i)
                processOneBlock (i);

            const auto seconds = std::chrono::duration<double> (Clock::now() - start).count();

            if (seconds >= secondsPerRun * 0.5 || blocksPerRun > (1 << 24))
            {
                // The 1 ns floor avoids dividing by zero, and the outer jmax keeps at least one
                // block per run.
                blocksPerRun = juce::jmax (1, (int) (blocksPerRun * secondsPerRun / juce::jmax (seconds, 1.0e-9)));
                break;
            }

            blocksPerRun *= 2;
        }

        std::vector<double> nanosecondsPerFrame;

        for (int run = 0; run < repetitions; ++run)
        {
            const auto start = Clock::now();

            // Every run restarts blockIndex at 0, so all runs replay the same input blocks.
            for (int i = 0; i < blocksPerRun; ++i)
                processOneBlock (i);

            const auto nanoseconds = std::chrono::duration<double, std::nano> (Clock::now() - start).count();
            nanosecondsPerFrame.push_back (nanoseconds / ((double) blocksPerRun * blockSize));
        }

        std::sort (nanosecondsPerFrame.begin(), nanosecondsPerFrame.end());
        // With seven runs, index 3 is the middle of the sorted list, so a few runs slowed by
        // interruptions do not move the result.
        const auto median = nanosecondsPerFrame[nanosecondsPerFrame.size() / 2];
        // Seconds of audio per second of work: 1e9 ns divided by the time one second of frames
        // takes.
        return { median, 1.0e9 / (median * sampleRate) };
    }

    // One second of program-like input: two partials and some noise, at about -6 dBFS.
    juce::AudioBuffer<float> makeInput (int numChannels)
    {
        // 48000 samples hold 93 whole blocks of 512; nextBlock never reads the last 384 samples.
        juce::AudioBuffer<float> input (numChannels, (int) sampleRate);
        // A fixed seed gives every measurement the same noise.
        juce::Random random (1);

        for (int channel = 0; channel < numChannels; ++channel)
        {
            for (int i = 0; i < input.getNumSamples(); ++i)
            {
                const auto t = (float) i / (float) sampleRate;
                // Peaks sum to 0.3 + 0.15 + 0.05 = 0.5, about -6 dBFS; the channel index shifts
                // the 110 Hz phase so stereo channels differ.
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
        // Wraps around the input: block 100 gives 100 % 93 = 7, starting at sample 3584.
        const auto start = (blockIndex % blocksInInput) * blockSize;

        // Overwrites the previous in-place output, so each processBlock call gets new input rather
        // than its own result.
        for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
            buffer.copyFrom (channel, 0, input, channel, start, blockSize);
    }

    Figures measureProcessBlock (int stage, int numChannels, CurveKernel::Path curvePath, double secondsPerRun)
    {
        // A fresh processor per measurement; channel layout, curve path and parameters are all set
        // before prepareToPlay.
        OrvekAudioProcessor processor;
        ProcessingHelpers::setChannels (processor, numChannels);
        ProcessorInternals::engine (processor).setCurvePath (curvePath);

        ParameterHelpers::setParameter (processor, oversampleParamId, (float) stage);
        ParameterHelpers::setParameter (processor, colorParamId, 1.0f); // "R"
        ParameterHelpers::setParameter (processor, textureParamId, 50.0f);
        ParameterHelpers::setParameter (processor, driveParamId, 12.0f);
        processor.prepareToPlay (sampleRate, blockSize);

        const auto input = makeInput (numChannels);
        juce::AudioBuffer<float> buffer (numChannels, blockSize);
        juce::MidiBuffer midi;

        // The lambda holds processor, buffer and input by reference; they outlive it because
        // measure returns before this function does.
        return measure ([&] (int blockIndex)
        {
            nextBlock (buffer, input, blockIndex);
            processor.processBlock (buffer, midi);
        }, secondsPerRun);
    }

    Figures measureOversamplerRoundTrip (int stage, int numChannels, double secondsPerRun)
    {
        // JUCE's factor argument is the number of 2x stages, so stage 4 gives 2^4 = 16x, matching
        // stageNames; true selects maximum quality filters.
        juce::dsp::Oversampling<float> oversampler ((size_t) numChannels, (size_t) stage,
                                                    juce::dsp::Oversampling<float>::filterHalfBandPolyphaseIIR, true);
        oversampler.initProcessing (blockSize);
        oversampler.setUsingIntegerLatency (true);

        const auto input = makeInput (numChannels);
        juce::AudioBuffer<float> buffer (numChannels, blockSize);

        return measure ([&] (int blockIndex)
        {
            // Flushes denormals for the duration of each block.
            juce::ScopedNoDenormals noDenormals;
            nextBlock (buffer, input, blockIndex);
            juce::dsp::AudioBlock<float> block (buffer);
            // Nothing runs between up and down, so this is the cost the oversampler alone adds at
            // this stage; down writes back into block.
            oversampler.processSamplesUp (block);
            oversampler.processSamplesDown (block);
        }, secondsPerRun);
    }

    // The path that process() takes for a requested one: the widest available at or below it.
    CurveKernel::Path effectivePath (CurveKernel::Path requested)
    {
        using Path = CurveKernel::Path;

        // The <= relies on Path's integer values rising from scalar to avx2 to avx512. Requesting
        // avx512 on a CPU that lacks it but has AVX2 skips avx512 and returns avx2.
        for (auto path : { Path::avx512, Path::avx2, Path::scalar })
            if ((int) path <= (int) requested && CurveKernel::isAvailable (path))
                return path;

        return Path::scalar;
    }

    std::optional<CurveKernel::Path> pathNamed (const char* name)
    {
        // Exact, case-sensitive match against getName's "scalar", "avx2" and "avx512".
        for (auto path : CurveKernel::allPaths)
            if (std::strcmp (name, CurveKernel::getName (path)) == 0)
                return path;

        return std::nullopt;
    }

    struct Target
    {
        const char* description;
        double value;
        double limit;
        bool atMost; // a ratio at most the limit, or a real-time factor at least it
        const char* unit;
    };
}

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juceInitialiser;

    // atof gives 0 for text that is not a number, which jlimit raises to 1 ms; the range is 1 ms
    // to 10 s.
    const auto secondsPerRun = argc > 1 ? juce::jlimit (0.001, 10.0, std::atof (argv[1])) : 0.25;
    auto curvePath = CurveKernel::getFastestPath();

    if (argc > 2)
    {
        if (const auto named = pathNamed (argv[2]))
        {
            // Narrows the request to what this CPU runs, so the header names the path actually
            // timed.
            curvePath = effectivePath (*named);
        }
        else
        {
            std::fprintf (stderr, "unknown curve path '%s' (scalar, avx2 or avx512)\n", argv[2]);
            // The only non-zero exit: an unknown path name.
            return 1;
        }
    }

    // The note appears only when the chosen path equals the fastest available one.
    std::printf ("Velvane processBlock at %.0f Hz, blocks of %d, voicing \"R\", texture 50, drive 12 dB\n"
                 "curve: %s path%s; voicing filters: %s\n"
                 "(median of %d runs of %.2f s each; one thread)\n\n",
                 sampleRate, blockSize, CurveKernel::getName (curvePath),
                 curvePath == CurveKernel::getFastestPath() ? " (the widest this CPU runs)" : "",
                 VELVANE_BIQUAD_CHAIN_SSE ? "SSE2 lanes" : "plain C++", repetitions, secondsPerRun);
    std::printf ("%-6s %-7s | %14s %12s | %22s %12s | %7s\n", "stage", "buses", "processBlock", "",
                 "oversampler round trip", "", "ratio");
    std::printf ("%-6s %-7s | %14s %12s | %22s %12s | %7s\n", "", "", "ns/frame", "x real time", "ns/frame", "x real time", "");

    // [stage][mono, stereo]
    Figures processing[5][2], roundTrip[5][2];

    // Stage 0 has no round trip, so roundTrip[0] stays at its zero defaults; only stages 1 and 4
    // are read later.
    for (int stage = 0; stage < 5; ++stage)
    {
        for (const auto numChannels : { 1, 2 })
        {
            // Column 0 holds mono, column 1 stereo.
            auto& measured = processing[stage][numChannels - 1];
            measured = measureProcessBlock (stage, numChannels, curvePath, secondsPerRun);

            std::printf ("%-6s %-7s | %14.1f %12.1f | ", stageNames[stage], numChannels == 1 ? "mono" : "stereo",
                         measured.nanosecondsPerFrame, measured.realTimeFactor);

            if (stage == 0)
            {
                std::printf ("%22s %12s | %7s\n", "-", "-", "-");
            }
            else
            {
                auto& floor = roundTrip[stage][numChannels - 1];
                floor = measureOversamplerRoundTrip (stage, numChannels, secondsPerRun);
                // The ratio column: processBlock time over round-trip time, e.g. 300 ns against
                // 200 ns prints 1.50.
                std::printf ("%22.1f %12.1f | %7.2f\n", floor.nanosecondsPerFrame, floor.realTimeFactor,
                             measured.nanosecondsPerFrame / floor.nanosecondsPerFrame);
            }

            // Flushed per row so each result shows before the next, slower measurement starts.
            std::fflush (stdout);
        }
    }

    // Reads the stereo column only; stage must be 1 to 4, since stage 0 has no round trip.
    const auto ratio = [&] (int stage) { return processing[stage][1].nanosecondsPerFrame / roundTrip[stage][1].nanosecondsPerFrame; };

    const Target targets[] {
        { "\"16x\" stereo processBlock / round trip", ratio (4), 1.5, true, "" },
        { "\"2x\" stereo processBlock / round trip", ratio (1), 1.7, true, "" },
        { "\"OFF\" stereo real-time factor", processing[0][1].realTimeFactor, 1500.0, false, "x" },
        { "\"OFF\" mono real-time factor", processing[0][0].realTimeFactor, 3000.0, false, "x" },
    };

    std::printf ("\nTargets:\n");

    for (const auto& target : targets)
    {
        // Both comparisons include the limit itself.
        const auto met = target.atMost ? target.value <= target.limit : target.value >= target.limit;
        std::printf ("  %-42s %s %7.2f%s: %8.2f%s, %s\n", target.description, target.atMost ? "at most " : "at least",
                     target.limit, target.unit, target.value, target.unit, met ? "met" : "missed");
    }

    // Missed targets do not change the exit status.
    return 0;
}
