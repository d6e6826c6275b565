#pragma once

#include "processor/FrameParameters.h"
#include "processor/NonFiniteGuard.h"

#include <cstdint>

// The saturation path's stages that work sample by sample on one channel of a piece, with
// the values FrameParameters holds for each frame. Built for steady values (constant =
// true: one value for the whole piece) or for values that move from frame to frame.
namespace PieceStages
{
    // The dry signal: the block after the input gain. The block itself stays untouched until
    // the mix writes it, so the dry signal is formed where it is used, never stored.
    template <bool constant>
    inline float drySample (const float* io, const FrameParameters& parameters, int frame) noexcept
    {
        return FrameParameters::at<constant> (parameters.inputGain, frame) * io[frame];
    }

    // The drive, on the dry signal, into the wet signal.
    template <bool constant>
    inline void applyInputAndDrive (const float* io, float* wet, const FrameParameters& parameters, int numFrames) noexcept
    {
        for (int i = 0; i < numFrames; ++i)
            wet[i] = FrameParameters::at<constant> (parameters.driveGain, i) * drySample<constant> (io, parameters, i);
    }

    // Drive compensation, the dry/wet mix (both products formed before the sum) and the
    // output gain, back into the block. False if any output sample is not finite.
    template <bool constant>
    inline bool applyMixAndOutput (float* io, const float* wet, const FrameParameters& parameters, int numFrames) noexcept
    {
        std::uint32_t nonFinite = 0;

        for (int i = 0; i < numFrames; ++i)
        {
            const auto mix = FrameParameters::at<constant> (parameters.mix, i);
            const auto compensated = FrameParameters::at<constant> (parameters.compensationGain, i) * wet[i];
            const auto dryPart = (1.0f - mix) * drySample<constant> (io, parameters, i);
            const auto wetPart = mix * compensated;
            io[i] = FrameParameters::at<constant> (parameters.outputGain, i) * (dryPart + wetPart);
            nonFinite |= NonFiniteGuard::isNonFinite (io[i]) ? 1u : 0u;
        }

        return nonFinite == 0;
    }
}
