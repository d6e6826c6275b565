// The unit tests' one way into OrvekAudioProcessor's private parts, and the only user of its
// friend declaration: the parameter tree (for listeners of its own), the engine whose
// parameter copies the processor fills, its refresh of those copies, and the oversamplers.
// Everything else the tests reach through the public interface, as a host does. (The
// benchmark uses it too, to pick the engine's curve path.)
#pragma once

#include "processor/OrvekAudioProcessor.h"

#include <array>

struct ProcessorInternals
{
    static juce::AudioProcessorValueTreeState& parameters (OrvekAudioProcessor& processor) { return processor.parameters; }
    static SaturationEngine& engine (OrvekAudioProcessor& processor)                        { return processor.engine; }
    static void updateParameters (OrvekAudioProcessor& processor)                           { processor.updateParameters(); }

    static juce::dsp::Oversampling<float>* oversampler (const OrvekAudioProcessor& processor, int mode)
    {
        return processor.getOversampler (mode);
    }

    // The engine's seven parameter copies, in the order of parameterIds.
    static std::array<std::atomic<float>*, 7> parameterCopies (SaturationEngine& engine)
    {
        return { &engine.inputDb, &engine.driveDb, &engine.texturePercent, &engine.colorIndex,
                 &engine.oversampleIndex, &engine.mixPercent, &engine.outputDb };
    }
};
