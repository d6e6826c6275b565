/*
 * A step-by-step reference for the saturation path that the engine's output is compared against.
 * prepare builds one Filter for each row of the voicing design table. process then applies input
 * gain, copies the signal to dry and wet, applies drive, runs the filters of the chosen voicing,
 * shapes the wet signal with curve, removes the drive, mixes dry and wet, and applies output gain.
 * Filter histories and previousVoicing carry over from one call to the next, so prepare must run
 * first.
 */
#pragma once

#include "tests/support/ProcessingHelpers.h"
#include "tests/support/VoicingDesignTable.h"

#include <juce_dsp/juce_dsp.h>

#include <cmath>
#include <memory>
#include <vector>

// The saturation path written out plainly, stage by stage, with every gain evaluated at
// every sample, |x|^0.25 by pow and sin by the library, a fresh wet buffer per call, and
// the voicing filters as JUCE's own duplicated IIR filters and Linkwitz-Riley filters
// designed from the design table. The engine's faster path must give the same floats.
class PlainSaturationPath
{
public:
    using EngineSettings = ProcessingHelpers::EngineSettings;

    // Calling prepare again rebuilds every filter, which drops their histories.
    void prepare (double rate, int numChannels)
    {
        const juce::dsp::ProcessSpec spec { rate, 512, (juce::uint32) numChannels };
        const auto designRate = (double) (float) rate; // the rate as the engine stores it

        filters.clear();

        for (const auto& row : VoicingDesignTable::filters)
        {
            auto filter = std::make_unique<Filter>();
            filter->row = &row;
            filter->designed = VoicingDesignTable::isDesignedAt (row, designRate);

            // Linkwitz-Riley rows are always prepared, whether or not they are designed at this
            // rate. Other rows get IIR coefficients only when designed at this rate; otherwise
            // process skips them.
            if (row.kind == VoicingDesignTable::Kind::linkwitzRileyHighPass)
            {
                filter->lowCut.prepare (spec);
                filter->lowCut.setType (juce::dsp::LinkwitzRileyFilterType::highpass);
                filter->lowCut.setCutoffFrequency (row.frequency);
            }
            else if (filter->designed)
            {
                // The duplicator holds one coefficient state that every channel's filter uses.
                filter->iir.prepare (spec);
                *filter->iir.state = *VoicingDesignTable::makeDesign (row, designRate);
            }

            filters.push_back (std::move (filter));
        }

        // Voicing 0 counts as already selected, so a first call with colorIndex 0 does not reset
        // filters that are already fresh.
        previousVoicing = 0;
    }

    // Processes the block in place. Input gain is applied before the copies, so the dry part of
    // the mix is the input-gained signal and not the raw input.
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

        // Drive scales only the wet copy, and it is removed again after the curve.
        for (int c = 0; c < numChannels; ++c)
            for (int i = 0; i < numSamples; ++i)
                wet.setSample (c, i, gain (settings.driveDb) * wet.getSample (c, i));

        juce::dsp::AudioBlock<float> wetBlock (wet);
        const juce::dsp::ProcessContextReplacing<float> context (wetBlock);
        // Truncates toward zero, so a colorIndex of 2.7 selects voicing 2.
        const auto voicing = (int) settings.colorIndex;

        // A voicing selected again starts from cleared filters.
        if (voicing != previousVoicing)
        {
            // Only the newly chosen voicing's filters are cleared. Switching from 0 to 2 and back
            // to 0 clears voicing 2's filters, then voicing 0's.
            previousVoicing = voicing;

            for (auto& filter : filters)
                if (filter->row->voicing == voicing)
                    filter->reset();
        }

        // The voicing's filters run in table order, and each one replaces the wet block.
        for (auto& filter : filters)
            if (filter->row->voicing == voicing)
                filter->process (context);

        // A texture of 50% gives t = 0.5, an even blend of the two shapes.
        for (int c = 0; c < numChannels; ++c)
            for (int i = 0; i < numSamples; ++i)
                wet.setSample (c, i, curve (wet.getSample (c, i), settings.texturePercent / 100.0f));

        // With drive at 6 dB, the wet signal is scaled by about 1.995 before the curve and about
        // 0.501 after it.
        for (int c = 0; c < numChannels; ++c)
            for (int i = 0; i < numSamples; ++i)
                wet.setSample (c, i, gain (-settings.driveDb) * wet.getSample (c, i));

        for (int c = 0; c < numChannels; ++c)
        {
            for (int i = 0; i < numSamples; ++i)
            {
                // A mix of 40% gives 0.6 of dry plus 0.4 of wet.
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

    // The curve for one wet sample w at texture t (0 to 1), by pow and sin.
    static float curve (float w, float t)
    {
        // p is about 0.631, which is gain(-4). The scaled sample is then clamped to the range -1
        // to 1.
        const float p = powf (10.0f, -0.2f);
        const float y = p * w;
        const float x = y < -1.0f ? -1.0f : (y > 1.0f ? 1.0f : y);
        // For x = 0.0625, e = 0.5 and the angle is about 0.0491. That gives a ≈ 0.09814 and b ≈
        // 0.09818. For x = 1, a = 1 and b ≈ 1.5708.
        const double e = std::pow ((double) std::fabs (x), 0.25);

        float a = x, b = x;

        // When x is 0, e is 0 as well, so a and b stay at x and there is no division by zero.
        if (e > 0.0)
        {
            const double angle = (double) x * e * 3.141592653589793 * 0.5;
            a = (float) (std::sin (angle) / e);
            // Negative samples use the sine form for both a and b, so texture changes only
            // positive samples.
            b = x > 0.0f ? (float) (angle / e) : a;
        }

        return (1.0f - t) * a + t * b;
    }

private:
    // At -100 dB and below the gain is exactly zero. For example, gain(-6) is about 0.501.
    static float gain (float decibels)
    {
        return decibels > -100.0f ? powf (10.0f, decibels * 0.05f) : 0.0f;
    }

    struct Filter
    {
        // Clears both filters, whichever one the row uses.
        void reset()
        {
            iir.reset();
            lowCut.reset();
        }

        // A row left out at this rate passes the signal unchanged.
        void process (const juce::dsp::ProcessContextReplacing<float>& context)
        {
            if (row->kind == VoicingDesignTable::Kind::linkwitzRileyHighPass)
                lowCut.process (context);
            else if (designed)
                iir.process (context);
        }

        // The row's voicing decides when this filter runs, and its kind decides which member does
        // the processing.
        const VoicingDesignTable::Filter* row = nullptr;
        bool designed = false;
        juce::dsp::ProcessorDuplicator<juce::dsp::IIR::Filter<float>, juce::dsp::IIR::Coefficients<float>> iir;
        juce::dsp::LinkwitzRileyFilter<float> lowCut;
    };

    // Holds one entry for each design-table row, in table order.
    std::vector<std::unique_ptr<Filter>> filters;
    int previousVoicing = 0;
};
