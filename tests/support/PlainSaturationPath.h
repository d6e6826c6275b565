#pragma once

#include "tests/unit/ProcessingTestHelpers.h"

#include <juce_dsp/juce_dsp.h>

#include <cmath>

namespace ProcessingTest
{
    // The saturation path written out plainly, stage by stage, with every gain evaluated
    // at every sample, |x|^0.25 by pow, and a fresh wet buffer per call. The engine's
    // optimised path must give the same floats. It holds at rates where every design lies
    // below the Nyquist frequency (32 kHz and above).
    class PlainSaturationPath
    {
    public:
        using Iir = juce::dsp::ProcessorDuplicator<juce::dsp::IIR::Filter<float>, juce::dsp::IIR::Coefficients<float>>;
        using Coefficients = juce::dsp::IIR::Coefficients<float>;

        void prepare (double rate, int numChannels)
        {
            const juce::dsp::ProcessSpec spec { rate, 512, (juce::uint32) numChannels };
            const auto designRate = (double) (float) rate;

            for (auto* filter : { &peak2k, &peak120, &peak15k, &shelf10k, &shelf8kSoft, &shelf8kHard, &highPass35 })
                filter->prepare (spec);

            for (auto* filter : { &lowCut25, &lowCut30 })
            {
                filter->prepare (spec);
                filter->setType (juce::dsp::LinkwitzRileyFilterType::highpass);
            }

            *peak2k.state = *Coefficients::makePeakFilter (designRate, 2000.0f, 0.35f, gain (0.2f));
            *peak120.state = *Coefficients::makePeakFilter (designRate, 120.0f, 1.1f, gain (-0.2f));
            *peak15k.state = *Coefficients::makePeakFilter (designRate, 15000.0f, 0.8f, gain (0.5f));
            *shelf10k.state = *Coefficients::makeHighShelf (designRate, 10000.0f, 0.707f, gain (-1.0f));
            *highPass35.state = *Coefficients::makeHighPass (designRate, 35.0f, 0.85f);
            lowCut25.setCutoffFrequency (25.0f);
            *shelf8kSoft.state = *Coefficients::makeHighShelf (designRate, 8000.0f, 0.4f, gain (-2.0f));
            lowCut30.setCutoffFrequency (30.0f);
            *shelf8kHard.state = *Coefficients::makeHighShelf (designRate, 8000.0f, 0.4f, gain (-4.0f));
        }

        void process (juce::AudioBuffer<float>& block, const EngineSettings& settings)
        {
            const auto numChannels = block.getNumChannels();
            const auto numSamples = block.getNumSamples();

            juce::AudioBuffer<float> dry (numChannels, numSamples);
            juce::AudioBuffer<float> wet (numChannels, numSamples);

            for (int c = 0; c < numChannels; ++c)
            {
                for (int i = 0; i < numSamples; ++i)
                {
                    block.setSample (c, i, gain (settings.inputDb) * block.getSample (c, i));
                    dry.setSample (c, i, block.getSample (c, i));
                    wet.setSample (c, i, block.getSample (c, i));
                }
            }

            for (int c = 0; c < numChannels; ++c)
                for (int i = 0; i < numSamples; ++i)
                    wet.setSample (c, i, gain (settings.driveDb) * wet.getSample (c, i));

            juce::dsp::AudioBlock<float> wetBlock (wet);
            const juce::dsp::ProcessContextReplacing<float> context (wetBlock);

            const auto voicing = (int) settings.colorIndex;

            // A voicing selected again starts from cleared filters.
            if (voicing != previousVoicing)
            {
                previousVoicing = voicing;

                switch (voicing)
                {
                    case 1:
                        for (auto* filter : { &peak2k, &peak120, &peak15k, &highPass35, &shelf10k })
                            filter->reset();
                        break;
                    case 2:
                        lowCut25.reset();
                        shelf8kSoft.reset();
                        break;
                    case 3:
                        lowCut30.reset();
                        shelf8kHard.reset();
                        break;
                    default:
                        break;
                }
            }

            switch (voicing)
            {
                case 1:
                    peak2k.process (context);
                    peak120.process (context);
                    peak15k.process (context);
                    highPass35.process (context);
                    shelf10k.process (context);
                    break;
                case 2:
                    lowCut25.process (context);
                    shelf8kSoft.process (context);
                    break;
                case 3:
                    lowCut30.process (context);
                    shelf8kHard.process (context);
                    break;
                default:
                    break;
            }

            for (int c = 0; c < numChannels; ++c)
                for (int i = 0; i < numSamples; ++i)
                    wet.setSample (c, i, curve (wet.getSample (c, i), settings.texturePercent / 100.0f));

            for (int c = 0; c < numChannels; ++c)
                for (int i = 0; i < numSamples; ++i)
                    wet.setSample (c, i, gain (-settings.driveDb) * wet.getSample (c, i));

            for (int c = 0; c < numChannels; ++c)
            {
                for (int i = 0; i < numSamples; ++i)
                {
                    const float m = settings.mixPercent / 100.0f;
                    const float dryPart = (1.0f - m) * dry.getSample (c, i);
                    const float wetPart = m * wet.getSample (c, i);
                    block.setSample (c, i, dryPart + wetPart);
                }
            }

            for (int c = 0; c < numChannels; ++c)
                for (int i = 0; i < numSamples; ++i)
                    block.setSample (c, i, gain (settings.outputDb) * block.getSample (c, i));
        }

    private:
        static float gain (float decibels)
        {
            return decibels > -100.0f ? powf (10.0f, decibels * 0.05f) : 0.0f;
        }

        static float curve (float w, float t)
        {
            const float p = powf (10.0f, -0.2f);
            const float y = p * w;
            const float x = y < -1.0f ? -1.0f : (y > 1.0f ? 1.0f : y);
            const double e = std::pow ((double) std::fabs (x), 0.25);

            float a = x, b = x;

            if (e > 0.0)
            {
                const double angle = (double) x * e * 3.141592653589793 * 0.5;
                a = (float) (std::sin (angle) / e);
                b = x > 0.0f ? (float) (angle / e) : a;
            }

            return (1.0f - t) * a + t * b;
        }

        Iir peak2k, peak120, peak15k, shelf10k, shelf8kSoft, shelf8kHard, highPass35;
        juce::dsp::LinkwitzRileyFilter<float> lowCut25, lowCut30;
        int previousVoicing = 0;
    };
}
