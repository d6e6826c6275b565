// Signals, comparisons and ways of running the engine and the processor, shared by the
// tests of the audio path.
#pragma once

#include "processor/OrvekAudioProcessor.h"
#include "processor/ParameterIds.h"
#include "processor/SaturationEngine.h"
#include "tests/support/ParameterHelpers.h"

#include <juce_dsp/juce_dsp.h>

#include <cmath>
#include <numeric>
#include <vector>

namespace ProcessingHelpers
{
    using ParameterHelpers::setParameter;
    using ParameterHelpers::plainValue;

    // The six values the engine reads while processing, in their own units.
    struct EngineSettings
    {
        float inputDb = 0.0f;
        float driveDb = 0.0f;
        float texturePercent = 50.0f;
        float colorIndex = 0.0f;
        float mixPercent = 100.0f;
        float outputDb = 0.0f;
    };

    inline void applySettings (SaturationEngine& engine, const EngineSettings& settings)
    {
        engine.inputDb = settings.inputDb;
        engine.driveDb = settings.driveDb;
        engine.texturePercent = settings.texturePercent;
        engine.colorIndex = settings.colorIndex;
        engine.mixPercent = settings.mixPercent;
        engine.outputDb = settings.outputDb;
    }

    inline void prepareEngine (SaturationEngine& engine, double sampleRate, int blockSize, int numChannels)
    {
        engine.prepare ({ sampleRate, (juce::uint32) blockSize, (juce::uint32) numChannels });
    }

    // Runs the engine in place on samples [start, start + length) of every channel.
    inline void processRange (SaturationEngine& engine, juce::AudioBuffer<float>& buffer, int start, int length)
    {
        auto block = juce::dsp::AudioBlock<float> (buffer).getSubBlock ((size_t) start, (size_t) length);
        engine.process (juce::dsp::ProcessContextReplacing<float> (block));
    }

    inline void processAll (SaturationEngine& engine, juce::AudioBuffer<float>& buffer)
    {
        processRange (engine, buffer, 0, buffer.getNumSamples());
    }

    // Uniform noise in [-amplitude, amplitude), the same for the same seed.
    inline juce::AudioBuffer<float> makeNoise (int numChannels, int numSamples, juce::int64 seed, float amplitude)
    {
        juce::AudioBuffer<float> buffer (numChannels, numSamples);
        juce::Random random (seed);

        for (int channel = 0; channel < numChannels; ++channel)
            for (int i = 0; i < numSamples; ++i)
                buffer.setSample (channel, i, amplitude * (2.0f * random.nextFloat() - 1.0f));

        return buffer;
    }

    inline juce::AudioBuffer<float> makeImpulse (int numChannels, int numSamples, float amplitude)
    {
        juce::AudioBuffer<float> buffer (numChannels, numSamples);
        buffer.clear();

        for (int channel = 0; channel < numChannels; ++channel)
            buffer.setSample (channel, 0, amplitude);

        return buffer;
    }

    // Copies samples [start, start + length) of every channel.
    inline juce::AudioBuffer<float> slice (const juce::AudioBuffer<float>& source, int start, int length)
    {
        juce::AudioBuffer<float> result (source.getNumChannels(), length);

        for (int channel = 0; channel < source.getNumChannels(); ++channel)
            result.copyFrom (channel, 0, source, channel, start, length);

        return result;
    }

    inline juce::AudioBuffer<float> channelCopy (const juce::AudioBuffer<float>& source, int channel)
    {
        juce::AudioBuffer<float> result (1, source.getNumSamples());
        result.copyFrom (0, 0, source, channel, 0, source.getNumSamples());
        return result;
    }

    // Largest absolute difference between two buffers of the same shape; infinity if
    // the shapes differ or a sample is not finite.
    inline double maxDifference (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
    {
        if (a.getNumChannels() != b.getNumChannels() || a.getNumSamples() != b.getNumSamples())
            return std::numeric_limits<double>::infinity();

        double largest = 0.0;

        for (int channel = 0; channel < a.getNumChannels(); ++channel)
        {
            for (int i = 0; i < a.getNumSamples(); ++i)
            {
                const auto difference = std::abs ((double) a.getSample (channel, i) - (double) b.getSample (channel, i));

                if (! std::isfinite (difference))
                    return std::numeric_limits<double>::infinity();

                largest = juce::jmax (largest, difference);
            }
        }

        return largest;
    }

    // IEEE equality (false for NaN), written so that -Wfloat-equal stays quiet where
    // exactness is the point.
    inline bool exactlyEqual (float a, float b) noexcept
    {
        return a >= b && a <= b;
    }

    inline bool allZero (const juce::AudioBuffer<float>& buffer, int channel)
    {
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            if (! exactlyEqual (buffer.getSample (channel, i), 0.0f))
                return false;

        return true;
    }

    // Mono or stereo main buses on both sides, as a host sets them; false if refused.
    inline bool setChannels (juce::AudioProcessor& processor, int numChannels)
    {
        const auto set = numChannels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (set);
        layout.outputBuses.add (set);
        return processor.setBusesLayout (layout);
    }

    inline void setMono (OrvekAudioProcessor& processor)
    {
        setChannels (processor, 1);
    }

    inline void processBlock (juce::AudioProcessor& processor, juce::AudioBuffer<float>& buffer)
    {
        juce::MidiBuffer midi;
        processor.processBlock (buffer, midi);
    }

    // Runs the processor (or a hosted plug-in) over a whole signal in blocks of the given
    // size, in place.
    inline void processInBlocks (juce::AudioProcessor& processor, juce::AudioBuffer<float>& signal, int blockSize)
    {
        juce::MidiBuffer midi;

        for (int start = 0; start < signal.getNumSamples(); start += blockSize)
        {
            const auto length = juce::jmin (blockSize, signal.getNumSamples() - start);
            juce::AudioBuffer<float> view (signal.getArrayOfWritePointers(), signal.getNumChannels(), start, length);
            processor.processBlock (view, midi);
        }
    }

    // Magnitude spectrum of the first channel, 2^order points (the signal is cut or padded).
    inline std::vector<float> magnitudeSpectrum (const juce::AudioBuffer<float>& signal, int order)
    {
        juce::dsp::FFT fft (order);
        const auto size = fft.getSize();
        std::vector<float> data ((size_t) size * 2, 0.0f);

        for (int i = 0; i < juce::jmin (size, signal.getNumSamples()); ++i)
            data[(size_t) i] = signal.getSample (0, i);

        fft.performFrequencyOnlyForwardTransform (data.data());
        data.resize ((size_t) size / 2 + 1);
        return data;
    }
}
