#pragma once

#include "processor/CurveKernel.h"
#include "processor/VoicingFilter.h"

#include <juce_dsp/juce_dsp.h>

#include <atomic>

// The saturation path: input gain, drive, voicing filters, the curve, drive compensation,
// dry/wet mix and output gain, on one block in place. Its inputs are the seven parameter
// copies below; the filters, the scratch buffers and the rate are its own.
class SaturationEngine
{
public:
    // The "color" choices, by their index in colorNames.
    enum Voicing
    {
        voicingN = 0, // no filtering
        voicingR = 1,
        voicingS = 2,
        voicingO = 3
    };

    SaturationEngine();

    // Sizes the filters for the channel count, designs them for the rate and clears their
    // states. process() works on any block length without allocating: its scratch space is
    // a few arrays on the stack, about 9 KB.
    void prepare (const juce::dsp::ProcessSpec& spec);

    void process (const juce::dsp::ProcessContextReplacing<float>& context) noexcept;

    // Clears every filter's state, as prepare() leaves it; the designs stay.
    void reset() noexcept;

    // False when the latest process() met a value that is not finite in the wet path, in its
    // output, or in the state of a second-order voicing filter (JUCE's Linkwitz-Riley filters
    // keep theirs private): the block's output is spoiled, and the filters must be reset
    // before they can carry on.
    bool lastProcessWasFinite() const noexcept { return lastBlockFinite; }

    // Plain parameter values in their own units (dB, percent, choice number), written
    // from any thread that changes a parameter. process() reads each that it uses once for
    // every frame (sample index), for the channels of a pair together, and "color" once per
    // call; nothing here reads "oversample", which the processor takes from the parameter
    // itself once per block.
    std::atomic<float> inputDb { 0.0f };
    std::atomic<float> driveDb { 0.0f };
    std::atomic<float> texturePercent { 0.0f };
    std::atomic<float> colorIndex { 0.0f };
    std::atomic<float> oversampleIndex { 0.0f };
    std::atomic<float> mixPercent { 0.0f };
    std::atomic<float> outputDb { 0.0f };
    static_assert (std::atomic<float>::is_always_lock_free, "the audio thread must never wait for a parameter copy");

    // The value texts of "color" and "oversample" look their names up here, from any thread.
    const juce::StringArray colorNames { "N", "R", "S", "O" };
    const juce::StringArray oversampleNames { "OFF", "2x", "4x", "8x", "16x" };

    // The curve's SIMD path: the widest this CPU runs, unless a test asks for another.
    // Every path gives the same bits.
    void setCurvePath (CurveKernel::Path path) noexcept { curvePath = path; }

private:
    void designFilters();
    void resetVoicing (int voicing) noexcept;

    // One or two channels from firstChannel on, all with filter states or all without.
    template <int numChannels>
    void processChannels (float* const* channels, size_t firstChannel, int voicing, int numSamples) noexcept;

    // Every stage, piece by piece; filterWet runs the voicing over a piece's wet signal.
    template <int numChannels, typename FilterWet>
    void processPieces (float* const* channels, int numSamples, FilterWet&& filterWet) noexcept;

    float sampleRate = 44100.0f;
    CurveKernel::Path curvePath = CurveKernel::getFastestPath();

    VoicingFilter peak2k;
    VoicingFilter peak120;
    VoicingFilter peak15k;
    VoicingFilter shelf10k;
    VoicingFilter shelf8kSoft;
    VoicingFilter shelf8kHard;
    VoicingFilter highPass35;
    juce::dsp::LinkwitzRileyFilter<float> lowCut25;
    juce::dsp::LinkwitzRileyFilter<float> lowCut30;

    int preparedChannels = 0;
    bool lastBlockFinite = true;

    // The voicing of the previous process(): a voicing selected again starts from cleared
    // filters rather than resuming audio from before it was left.
    int activeVoicing = voicingN;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SaturationEngine)
};
