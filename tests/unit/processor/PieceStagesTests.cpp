/*
 * Checks the two per-frame stages of a piece against sample-by-sample formulas written out here.
 * applyInputAndDrive turns the input into the driven signal. applyMixAndOutput blends a shaped
 * signal with the input-gained dry signal, applies the output gain and returns whether the result
 * stayed finite. Each stage has a per-frame form (template argument false) and a steady form
 * (true) that reads only element 0 of every parameter array. Comparisons are exact, so each
 * formula here must multiply in the same order as the stages do.
 */
#include "processor/PieceStages.h"
#include "tests/support/ProcessingHelpers.h"

#include <gtest/gtest.h>

#include <limits>

using ProcessingHelpers::exactlyEqual;

namespace
{
    // Every frame with values of its own, as when parameters move within a piece.
    FrameParameters movingParameters (int numFrames)
    {
        FrameParameters parameters;
        parameters.constant = false;
        // A fixed seed gives every run the same parameter values.
        juce::Random random (41);

        for (int i = 0; i < numFrames; ++i)
        {
            parameters.inputGain[i] = 0.25f + 2.0f * random.nextFloat();
            parameters.driveGain[i] = 1.0f + 15.0f * random.nextFloat();
            parameters.texture[i] = random.nextFloat();
            // Compensation is the exact reciprocal of drive, so a drive of 4 gives a compensation
            // of 0.25.
            parameters.compensationGain[i] = 1.0f / parameters.driveGain[i];
            parameters.mix[i] = random.nextFloat();
            parameters.outputGain[i] = 0.1f + 3.0f * random.nextFloat();
        }

        return parameters;
    }
}

TEST (PieceStages, MovingValuesApplyFrameByFrame)
{
    constexpr int numFrames = 64;
    const auto parameters = movingParameters (numFrames);
    const auto input = ProcessingHelpers::makeNoise (1, numFrames, 43, 0.9f);
    const auto shaped = ProcessingHelpers::makeNoise (1, numFrames, 44, 1.5f);

    float wet[numFrames];
    PieceStages::applyInputAndDrive<false> (input.getReadPointer (0), wet, parameters, numFrames);

    // The mix stage works in place on the raw input and applies the input gain itself, as the
    // expected value below shows.
    auto io = input;
    EXPECT_TRUE (PieceStages::applyMixAndOutput<false> (io.getWritePointer (0), shaped.getReadPointer (0), parameters, numFrames));

    for (int i = 0; i < numFrames; ++i)
    {
        SCOPED_TRACE (i);
        const auto dry = parameters.inputGain[i] * input.getSample (0, i);
        // Exact equality holds only if the stage forms drive times (input gain times sample) in
        // this order.
        EXPECT_TRUE (exactlyEqual (wet[i], parameters.driveGain[i] * dry));

        const auto compensated = parameters.compensationGain[i] * shaped.getSample (0, i);
        const auto dryPart = (1.0f - parameters.mix[i]) * dry;
        const auto wetPart = parameters.mix[i] * compensated;
        EXPECT_TRUE (exactlyEqual (io.getSample (0, i), parameters.outputGain[i] * (dryPart + wetPart)));
    }
}

TEST (PieceStages, SteadyValuesComeFromTheFirstFrameAlone)
{
    // Built for steady values, the stages read element 0 only; the rest of each array may
    // hold anything, here the moving values.
    constexpr int numFrames = 37;
    auto steady = movingParameters (numFrames);
    steady.constant = true;
    auto expectedParameters = steady;

    // Spreading element 0 over each array makes the per-frame form a reference that the steady
    // form must match bit for bit.
    for (auto* values : { expectedParameters.inputGain, expectedParameters.driveGain, expectedParameters.compensationGain,
                          expectedParameters.mix, expectedParameters.outputGain })
        std::fill (values + 1, values + numFrames, values[0]);

    const auto input = ProcessingHelpers::makeNoise (1, numFrames, 45, 0.9f);
    float wet[numFrames], expectedWet[numFrames];
    PieceStages::applyInputAndDrive<true> (input.getReadPointer (0), wet, steady, numFrames);
    PieceStages::applyInputAndDrive<false> (input.getReadPointer (0), expectedWet, expectedParameters, numFrames);

    auto io = input, expectedIo = input;
    // The wet signal from the drive stage is mixed here in place of a separate shaped signal, and
    // both pairs still see identical inputs.
    PieceStages::applyMixAndOutput<true> (io.getWritePointer (0), wet, steady, numFrames);
    PieceStages::applyMixAndOutput<false> (expectedIo.getWritePointer (0), expectedWet, expectedParameters, numFrames);

    for (int i = 0; i < numFrames; ++i)
    {
        EXPECT_TRUE (exactlyEqual (wet[i], expectedWet[i])) << i;
        EXPECT_TRUE (exactlyEqual (io.getSample (0, i), expectedIo.getSample (0, i))) << i;
    }
}

TEST (PieceStages, TheMixReportsANonFiniteOutput)
{
    constexpr int numFrames = 16;
    auto parameters = movingParameters (numFrames);
    auto io = ProcessingHelpers::makeNoise (1, numFrames, 46, 0.5f);
    auto wet = ProcessingHelpers::makeNoise (1, numFrames, 47, 0.5f);
    EXPECT_TRUE (PieceStages::applyMixAndOutput<false> (io.getWritePointer (0), wet.getReadPointer (0), parameters, numFrames));

    // The second call runs over the io already processed by the first. A NaN in the wet signal at
    // frame 9 must make it report a non-finite output.
    wet.setSample (0, 9, std::numeric_limits<float>::quiet_NaN());
    // A fixed nonzero mix makes frame 9 weight the NaN wet sample instead of leaving it to the
    // random mix value.
    parameters.mix[9] = 0.5f;
    EXPECT_FALSE (PieceStages::applyMixAndOutput<false> (io.getWritePointer (0), wet.getReadPointer (0), parameters, numFrames));
}
