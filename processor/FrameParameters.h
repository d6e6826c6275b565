#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>

// The engine works through a block in pieces of up to maxLength frames. For each frame of a
// piece it reads its parameter copies once and keeps the values the stages multiply by in
// small arrays, so that the stages themselves are plain loops without a branch.
struct FrameParameters
{
    static constexpr int maxLength = 256;

    // Usually no copy moves during a piece. Then only the first element of each array holds
    // its value (the rest still hold the copies as read, and a stage built for steady
    // values never looks at them), except for texture, which the curve takes as a whole
    // array.
    bool constant = false;

    // The value for a frame, as a stage built for constant or moving values reads it.
    template <bool isConstant>
    static float at (const float* values, int frame) noexcept
    {
        return values[isConstant ? 0 : frame];
    }

    float inputGain[maxLength];
    float driveGain[maxLength];
    float texture[maxLength];          // 0 to 1
    float compensationGain[maxLength]; // the drive's inverse
    float mix[maxLength];              // the wet share, 0 to 1
    float outputGain[maxLength];
};

// Fills FrameParameters from the engine's copies, reading each copy it uses once per frame.
// A value derived from a copy (a gain, a fraction) is worked out again only when the copy's
// bits differ from those it was last worked out for, which gives the same floats as working
// it out at every frame.
class FrameParameterReader
{
public:
    struct Copies
    {
        const std::atomic<float>& inputDb;
        const std::atomic<float>& driveDb;
        const std::atomic<float>& texturePercent;
        const std::atomic<float>& mixPercent;
        const std::atomic<float>& outputDb;
    };

    explicit FrameParameterReader (const Copies& engineCopies) noexcept : copies (engineCopies) {}

    void read (FrameParameters& parameters, int numFrames) noexcept
    {
        // One read of each copy per frame, kept in the arrays as read (decibels, percent)...
        for (int i = 0; i < numFrames; ++i)
        {
            parameters.inputGain[i] = load (copies.inputDb);
            parameters.driveGain[i] = load (copies.driveDb);
            parameters.texture[i] = load (copies.texturePercent);
            parameters.mix[i] = load (copies.mixPercent);
            parameters.outputGain[i] = load (copies.outputDb);
        }

        derive (parameters, numFrames);
    }

    // Turns the values as read (the arrays hold decibels and percent) into what the stages
    // use, in place. The compensation comes first, while the drive array still holds decibels.
    void derive (FrameParameters& parameters, int numFrames) noexcept
    {
        parameters.constant = isConstant (parameters.inputGain, numFrames) && isConstant (parameters.driveGain, numFrames)
                           && isConstant (parameters.texture, numFrames) && isConstant (parameters.mix, numFrames)
                           && isConstant (parameters.outputGain, numFrames);

        const auto length = parameters.constant ? 1 : numFrames;
        deriveEach (parameters.driveGain, parameters.compensationGain, compensationGain, length);
        deriveEach (parameters.inputGain, parameters.inputGain, inputGain, length);
        deriveEach (parameters.driveGain, parameters.driveGain, driveGain, length);
        deriveEach (parameters.texture, parameters.texture, texture, length);
        deriveEach (parameters.mix, parameters.mix, mix, length);
        deriveEach (parameters.outputGain, parameters.outputGain, outputGain, length);

        if (parameters.constant)
            std::fill (parameters.texture + 1, parameters.texture + numFrames, parameters.texture[0]);
    }

private:
    static float load (const std::atomic<float>& copy) noexcept
    {
        return copy.load (std::memory_order_relaxed);
    }

    // 10^(dB * 0.05), and silence at or below -100 dB; the drive's inverse; percent as 0 to 1.
    static float gainOf (float decibels) noexcept              { return juce::Decibels::decibelsToGain (decibels); }
    static float compensationGainOf (float driveDb) noexcept   { return juce::Decibels::decibelsToGain (-driveDb); }
    static float fractionOf (float percent) noexcept           { return percent / 100.0f; }

    static std::uint32_t bitsOf (float value) noexcept
    {
        std::uint32_t bits;
        std::memcpy (&bits, &value, sizeof (bits));
        return bits;
    }

    // Whether every frame read the same value: usually so, as parameters move rarely.
    static bool isConstant (const float* values, int numFrames) noexcept
    {
        const auto first = bitsOf (values[0]);
        std::uint32_t differences = 0;

        for (int i = 1; i < numFrames; ++i)
            differences |= bitsOf (values[i]) ^ first;

        return differences == 0;
    }

    template <typename Derived>
    static void deriveEach (const float* source, float* destination, Derived& derived, int numFrames) noexcept
    {
        for (int i = 0; i < numFrames; ++i)
            destination[i] = derived (source[i]);
    }

    template <float (*derive) (float) noexcept>
    class DerivedValue
    {
    public:
        float operator() (float source) noexcept
        {
            const auto bits = bitsOf (source);

            if (bits != sourceBits || ! valid)
            {
                sourceBits = bits;
                valid = true;
                value = derive (source);
            }

            return value;
        }

    private:
        std::uint32_t sourceBits = 0;
        bool valid = false;
        float value = 0.0f;
    };

    Copies copies;
    DerivedValue<gainOf> inputGain, driveGain, outputGain;
    DerivedValue<compensationGainOf> compensationGain;
    DerivedValue<fractionOf> texture, mix;
};
