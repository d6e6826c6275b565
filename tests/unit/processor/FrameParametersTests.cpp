/*
 * Checks the two ways FrameParameterReader fills a FrameParameters block. derive converts
 * per-frame dB and percent values already written into the arrays, and the block is left not
 * constant. read takes one value from each of five atomics and sets constant; the tests check
 * index 0 of each gain and mix, but every frame of texture. Expected values come from gainOf, so
 * exact equality holds only if the reader computes gains with the same formula and float
 * operations.
 */
#include "processor/FrameParameters.h"
#include "tests/support/ProcessingHelpers.h"

#include <gtest/gtest.h>

namespace
{
    // Converts dB to linear gain as 10^(dB/20), and gives exactly 0 at -100 dB and below. So -100
    // and -120 both give 0, while -99.99 gives about 1.0e-5.
    float gainOf (float decibels)
    {
        return decibels > -100.0f ? std::pow (10.0f, decibels * 0.05f) : 0.0f;
    }

    // Five atomics that another thread could store to, handed to the reader in the order input,
    // drive, texture, mix, output. The final check in the second test relies on the reader seeing
    // stores made after it was built.
    struct EngineCopies
    {
        std::atomic<float> inputDb { 0.0f }, driveDb { 0.0f }, texturePercent { 0.0f }, mixPercent { 0.0f }, outputDb { 0.0f };

        FrameParameterReader makeReader()
        {
            return FrameParameterReader ({ inputDb, driveDb, texturePercent, mixPercent, outputDb });
        }
    };
}

TEST (FrameParameters, ValuesThatMoveWithinAPieceAreWorkedOutFrameByFrame)
{
    // As read from copies that another thread moves during a piece: every frame gets the
    // gain rule, the drive's inverse and the fractions of its own values, also where a
    // value returns to an earlier one or sits at the -100 dB floor.
    constexpr int numFrames = 7;
    // Frame 3's -100 dB and frame 4's -120 dB both sit at the floor, so their input gain must be
    // exactly 0.
    const float inputDb[numFrames]  { 0.0f, 0.0f, 6.0f, -100.0f, -120.0f, 6.0f, 0.0f };
    // Frame 5's 100 dB drive makes the compensation gainOf(-100), which is 0 because the floor
    // test is strict.
    const float driveDb[numFrames]  { 12.0f, 12.5f, 12.5f, 0.0f, 24.0f, 100.0f, 12.0f };
    const float texture[numFrames]  { 50.0f, 50.0f, 0.0f, 100.0f, 33.0f, 50.0f, 12.5f };
    const float mix[numFrames]      { 100.0f, 80.0f, 0.0f, 100.0f, 61.0f, 61.0f, 100.0f };
    const float outputDb[numFrames] { -3.0f, -3.0f, -3.0f, 24.0f, -24.0f, -99.99f, -3.0f };

    EngineCopies copies;
    auto reader = copies.makeReader();
    FrameParameters parameters;

    for (int i = 0; i < numFrames; ++i)
    {
        parameters.inputGain[i] = inputDb[i];
        parameters.driveGain[i] = driveDb[i];
        parameters.texture[i] = texture[i];
        parameters.mix[i] = mix[i];
        parameters.outputGain[i] = outputDb[i];
    }

    // derive overwrites each array in place, so the comparisons below use the source arrays, not
    // the values written above.
    reader.derive (parameters, numFrames);
    EXPECT_FALSE (parameters.constant);

    for (int i = 0; i < numFrames; ++i)
    {
        SCOPED_TRACE (i);
        EXPECT_EQ (parameters.inputGain[i], gainOf (inputDb[i]));
        EXPECT_EQ (parameters.driveGain[i], gainOf (driveDb[i]));
        EXPECT_EQ (parameters.compensationGain[i], gainOf (-driveDb[i]));
        EXPECT_EQ (parameters.texture[i], texture[i] / 100.0f);
        EXPECT_EQ (parameters.mix[i], mix[i] / 100.0f);
        EXPECT_EQ (parameters.outputGain[i], gainOf (outputDb[i]));
    }
}

TEST (FrameParameters, SteadyCopiesFillOneValueAndTheWholeTextureArray)
{
    EngineCopies copies;
    copies.inputDb = -6.0f;
    copies.driveDb = 9.0f;
    copies.texturePercent = 70.0f;
    copies.mixPercent = 25.0f;
    copies.outputDb = 3.0f;

    auto reader = copies.makeReader();
    FrameParameters parameters;

    // maxLength makes sure texture is filled across the largest block, not only across the frames
    // a short read covers.
    for (const auto numFrames : { 1, 5, FrameParameters::maxLength })
    {
        SCOPED_TRACE (numFrames);
        reader.read (parameters, numFrames);

        EXPECT_TRUE (parameters.constant);
        EXPECT_EQ (parameters.inputGain[0], gainOf (-6.0f));
        EXPECT_EQ (parameters.driveGain[0], gainOf (9.0f));
        EXPECT_EQ (parameters.compensationGain[0], gainOf (-9.0f));
        EXPECT_EQ (parameters.mix[0], 0.25f);
        EXPECT_EQ (parameters.outputGain[0], gainOf (3.0f));

        for (int i = 0; i < numFrames; ++i)
            ASSERT_EQ (parameters.texture[i], 70.0f / 100.0f) << "frame " << i;
    }

    // A change between pieces is taken up by the next one.
    copies.driveDb = 0.0f;
    reader.read (parameters, 4);
    // 0 dB gives pow(10, 0) = 1 exactly, so drive and compensation both compare equal to 1.
    EXPECT_EQ (parameters.driveGain[0], 1.0f);
    EXPECT_EQ (parameters.compensationGain[0], 1.0f);
}
