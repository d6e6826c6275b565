#pragma once

#include "processor/SaturationEngine.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_dsp/juce_dsp.h>

#include <array>
#include <atomic>
#include <memory>

// The plug-in instance that JUCE's wrappers create: parameters, buses, block processing
// around the saturation engine (with optional oversampling), state and editor.
class OrvekAudioProcessor : public juce::AudioProcessor,
                            private juce::AudioProcessorValueTreeState::Listener
{
public:
    OrvekAudioProcessor();
    ~OrvekAudioProcessor() override;

    const juce::String getName() const override;

    void prepareToPlay (double sampleRate, int samplesPerBlock) override;
    void releaseResources() override;
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midiMessages) override;
    using juce::AudioProcessor::processBlock;

    // Both only ask for a clean start: the next processBlock clears every oversampler and
    // filter state before it runs, on the audio thread that owns them.
    void processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midiMessages) override;
    using juce::AudioProcessor::processBlockBypassed;
    void reset() override;

    double getTailLengthSeconds() const override;
    bool acceptsMidi() const override;
    bool producesMidi() const override;
    bool isMidiEffect() const override;

    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override;

    int getNumPrograms() override;
    int getCurrentProgram() override;
    void setCurrentProgram (int index) override;
    const juce::String getProgramName (int index) override;
    void changeProgramName (int index, const juce::String& newName) override;

    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;

    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

private:
    // The unit tests' one way in (tests/support/ProcessorInternals.h): it reads the engine's
    // parameter copies and the oversamplers, which nothing outside the processor touches.
    friend struct ProcessorInternals;

    juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();

    // Copies the seven current parameter values into the engine.
    void updateParameters();
    void parameterChanged (const juce::String& parameterID, float newValue) override;

    void processWithOversampling (juce::AudioBuffer<float>& buffer);
    void processChunk (juce::dsp::AudioBlock<float> block, int mode) noexcept;
    void clearStatesForMode (int mode) noexcept;
    void recoverFromNonFiniteSignal (juce::dsp::AudioBlock<float> block, juce::dsp::Oversampling<float>* oversampler) noexcept;
    int currentStage() const noexcept;

    // The oversampler behind a processing mode (1 to 4), or null for 0 and before the
    // first prepareToPlay.
    juce::dsp::Oversampling<float>* getOversampler (int mode) const noexcept;

    juce::AudioProcessorValueTreeState parameters;

    // The live value of "oversample", which every block reads once: found by ID once here
    // rather than in every block.
    const std::atomic<float>& oversampleValue;

    SaturationEngine engine;

    // Stage index ("OFF", "2x" ... "16x") to processing mode: 0 runs at the host rate,
    // 1 to 4 run inside the oversampler of that factor exponent.
    const std::array<int, 5> oversamplingModes { 0, 1, 2, 3, 4 };

    // Declared after the engine, so that they go first, 16x to 2x.
    std::unique_ptr<juce::dsp::Oversampling<float>> oversampler2x;
    std::unique_ptr<juce::dsp::Oversampling<float>> oversampler4x;
    std::unique_ptr<juce::dsp::Oversampling<float>> oversampler8x;
    std::unique_ptr<juce::dsp::Oversampling<float>> oversampler16x;

    // The block size the oversamplers were initialised for; longer blocks are split.
    int preparedBlockSize = 0;

    // Set from any thread by reset() and by bypassed blocks, taken by the next processBlock.
    std::atomic<bool> statesNeedClearing { false };

    // The processing mode of the previous block (audio thread only): an oversampler taken
    // up again starts from cleared state instead of resuming long-gone audio.
    int previousMode = -1;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OrvekAudioProcessor)
};
