/*
 * Runs the saturation engine as an audio plug-in. The constructor builds a tree of seven float
 * parameters and listens to each of them, and every change copies all values into the engine's
 * atomics. prepareToPlay builds four oversamplers (2x to 16x) and prepares the engine. Each block
 * reads the oversample stage once, clears filter states if a reset, a bypass or a mode change asks
 * for it, then runs the engine either at the host rate or inside the chosen oversampler, in pieces
 * no longer than the prepared block size. Any NaN or infinity in a piece's output silences those
 * samples and resets the states in use.
 */
#include "processor/OrvekAudioProcessor.h"
#include "editor/OrvekAudioProcessorEditor.h"
#include "processor/NonFiniteGuard.h"
#include "processor/ParameterIds.h"
#include "processor/ParameterText.h"
#include "processor/StateBlock.h"

#ifndef VELVANE_PLUGIN_NAME
 #error "VELVANE_PLUGIN_NAME must come from the build"
#endif

namespace
{
    // Stops at the first channel holding a non-finite sample; a block with no channels or no
    // samples counts as finite.
    bool isFinite (const juce::dsp::AudioBlock<float>& block) noexcept
    {
        for (size_t channel = 0; channel < block.getNumChannels(); ++channel)
            if (NonFiniteGuard::containsNonFinite (block.getChannelPointer (channel), (int) block.getNumSamples()))
                return false;

        return true;
    }

    // What is not a number a host can use becomes silence.
    void silenceNonFinite (const juce::dsp::AudioBlock<float>& block) noexcept
    {
        for (size_t channel = 0; channel < block.getNumChannels(); ++channel)
            NonFiniteGuard::replaceNonFiniteWithZero (block.getChannelPointer (channel), (int) block.getNumSamples());
    }
}

// Both buses are stereo and enabled by default, and the tree has no undo manager. oversampleValue
// binds to a value that the tree owns, which works because parameters is declared before it and is
// therefore built first.
OrvekAudioProcessor::OrvekAudioProcessor()
    : juce::AudioProcessor (BusesProperties()
                                .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                                .withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      parameters (*this, nullptr, juce::Identifier ("PARAMETERS"), createParameterLayout()),
      oversampleValue (*parameters.getRawParameterValue (oversampleParamId))
{
    // Registered last, so that a parameter change only ever meets a complete processor.
    for (const auto* id : parameterIds)
        parameters.addParameterListener (*id, this);
}

OrvekAudioProcessor::~OrvekAudioProcessor()
{
    // Removed first: parameterChanged writes into the engine, which goes before the tree.
    for (const auto* id : parameterIds)
        parameters.removeParameterListener (*id, this);
}

juce::AudioProcessorValueTreeState::ParameterLayout OrvekAudioProcessor::createParameterLayout()
{
    using Attributes = juce::AudioParameterFloatAttributes;

    // Every parameter has ID version 1, a linear range (skew 1), no unit label and the generic
    // category, so the value text alone carries the units.
    const auto makeParameter = [] (const juce::String& id, const juce::String& name, float start, float end,
                                   float interval, float defaultValue, const Attributes& texts)
    {
        return std::make_unique<juce::AudioParameterFloat> (
            juce::ParameterID { id, 1 }, name, juce::NormalisableRange<float> (start, end, interval, 1.0f), defaultValue,
            texts.withLabel (juce::String()).withCategory (juce::AudioProcessorParameter::genericParameter));
    };

    // A continuous parameter in steps of 0.01, shown and parsed through formatDecimal and
    // parseDecimal.
    const auto decimal = [&makeParameter] (const juce::String& id, const juce::String& name,
                                           float start, float end, float defaultValue)
    {
        return makeParameter (id, name, start, end, 0.01f, defaultValue,
                              Attributes().withStringFromValueFunction (formatDecimal)
                                          .withValueFromStringFunction (parseDecimal));
    };

    // The list texts read the engine's names when they run, not when the layout is built:
    // the engine does not exist yet at this point.
    const auto list = [this, &makeParameter] (const juce::String& id, const juce::String& name, float end,
                                              const juce::StringArray SaturationEngine::* names)
    {
        // A choice stored as a float from 0 to end in steps of 1, defaulting to the first name.
        // For example, colour with end 3 has indices 0 to 3, and oversample with end 4 has indices
        // 0 to 4, matching the five oversamplingModes.
        return makeParameter (id, name, 0.0f, end, 1.0f, 0.0f,
                              Attributes().withStringFromValueFunction ([this, names] (float value, int maximumLength)
                                                                        { return formatListName (engine.*names, value, maximumLength); })
                                          .withValueFromStringFunction ([this, names] (const juce::String& text)
                                                                        { return parseListName (engine.*names, text); }));
    };

    // The push order sets each parameter's index as the host sees it.
    std::vector<std::unique_ptr<juce::RangedAudioParameter>> layout;
    // Input and output span ±24 dB and default to 0 dB. Drive spans 0 to 24 dB, texture defaults
    // to 50 % and mix defaults to 100 %, which is fully wet.
    layout.push_back (decimal (inputParamId, inputParamName, -24.0f, 24.0f, 0.0f));
    layout.push_back (decimal (driveParamId, driveParamName, 0.0f, 24.0f, 0.0f));
    layout.push_back (decimal (textureParamId, textureParamName, 0.0f, 100.0f, 50.0f));
    layout.push_back (list (colorParamId, colorParamName, 3.0f, &SaturationEngine::colorNames));
    layout.push_back (list (oversampleParamId, oversampleParamName, 4.0f, &SaturationEngine::oversampleNames));
    layout.push_back (decimal (mixParamId, mixParamName, 0.0f, 100.0f, 100.0f));
    layout.push_back (decimal (outputParamId, outputParamName, -24.0f, 24.0f, 0.0f));

    return { layout.begin(), layout.end() };
}

// The name comes from the build through VELVANE_PLUGIN_NAME; the file does not compile without it.
const juce::String OrvekAudioProcessor::getName() const     { return VELVANE_PLUGIN_NAME; }
void OrvekAudioProcessor::releaseResources()                {}
double OrvekAudioProcessor::getTailLengthSeconds() const    { return 0.0; }
bool OrvekAudioProcessor::acceptsMidi() const               { return false; }
bool OrvekAudioProcessor::producesMidi() const              { return false; }
bool OrvekAudioProcessor::isMidiEffect() const              { return false; }
// There is a single nameless program, and the calls that would switch or rename it do nothing.
int OrvekAudioProcessor::getNumPrograms()                   { return 1; }
int OrvekAudioProcessor::getCurrentProgram()                { return 0; }
void OrvekAudioProcessor::setCurrentProgram (int)           {}
const juce::String OrvekAudioProcessor::getProgramName (int) { return {}; }
void OrvekAudioProcessor::changeProgramName (int, const juce::String&) {}

juce::AudioProcessorEditor* OrvekAudioProcessor::createEditor()
{
    return new OrvekAudioProcessorEditor (*this, parameters);
}

bool OrvekAudioProcessor::hasEditor() const { return true; }

// Accepts mono to mono and stereo to stereo only. Mono in with stereo out is rejected, and so is a
// disabled input, because its empty set never equals the output.
bool OrvekAudioProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto output = layouts.getMainOutputChannelSet();

    if (output != juce::AudioChannelSet::mono() && output != juce::AudioChannelSet::stereo())
        return false;

    return layouts.getMainInputChannelSet() == output;
}

void OrvekAudioProcessor::updateParameters()
{
    // Looks each ID up in the tree and stores its value with relaxed ordering. The colour and
    // oversample indices travel as floats like the rest.
    const auto copy = [this] (const juce::String& id, std::atomic<float>& cache)
    {
        cache.store (parameters.getRawParameterValue (id)->load(), std::memory_order_relaxed);
    };

    copy (inputParamId, engine.inputDb);
    copy (driveParamId, engine.driveDb);
    copy (textureParamId, engine.texturePercent);
    copy (colorParamId, engine.colorIndex);
    copy (oversampleParamId, engine.oversampleIndex);
    copy (mixParamId, engine.mixPercent);
    copy (outputParamId, engine.outputDb);
}

void OrvekAudioProcessor::parameterChanged (const juce::String&, float)
{
    // Every change refreshes all seven copies from the tree, never from the argument.
    updateParameters();
}

// Mode n uses the oversampler of factor 2^n; mode 0 and any other value get null.
juce::dsp::Oversampling<float>* OrvekAudioProcessor::getOversampler (int mode) const noexcept
{
    switch (mode)
    {
        case 1:  return oversampler2x.get();
        case 2:  return oversampler4x.get();
        case 3:  return oversampler8x.get();
        case 4:  return oversampler16x.get();
        default: return nullptr;
    }
}

// The float stage is truncated and then clamped to 0 to 4. For example, 2.0 gives 2, and a stray 7
// gives 4.
int OrvekAudioProcessor::currentStage() const noexcept
{
    const auto stage = (int) oversampleValue.load();
    return juce::jlimit (0, (int) oversamplingModes.size() - 1, stage);
}

// All four oversamplers are rebuilt every time, whatever the current stage is. A later stage
// change then needs no allocation on the audio thread.
void OrvekAudioProcessor::prepareToPlay (double sampleRate, int samplesPerBlock)
{
    const auto numChannels = getTotalNumOutputChannels();

    const auto rebuild = [&] (std::unique_ptr<juce::dsp::Oversampling<float>>& oversampler, size_t factorExponent)
    {
        // Each oversampler uses polyphase IIR half-band filters with the maximum-quality flag set.
        // Integer latency keeps the value reported to the host a whole number of samples.
        oversampler = std::make_unique<juce::dsp::Oversampling<float>> (
            (size_t) numChannels, factorExponent,
            juce::dsp::Oversampling<float>::filterHalfBandPolyphaseIIR, true);
        oversampler->initProcessing ((size_t) samplesPerBlock);
        oversampler->setUsingIntegerLatency (true);
    };

    rebuild (oversampler2x, 1);
    rebuild (oversampler4x, 2);
    rebuild (oversampler8x, 3);
    rebuild (oversampler16x, 4);
    // A nonzero value here is what lets processWithOversampling run at all.
    preparedBlockSize = samplesPerBlock;

    engine.prepare ({ sampleRate, (juce::uint32) samplesPerBlock, (juce::uint32) numChannels });

    // "OFF" delays nothing, whatever an earlier stage reported.
    const auto* oversampler = getOversampler (oversamplingModes[(size_t) currentStage()]);
    // The reported latency follows the stage chosen at preparation time.
    setLatencySamples (oversampler != nullptr ? (int) oversampler->getLatencyInSamples() : 0);

    // Refreshes the engine's copies even if no listener has fired since construction.
    updateParameters();
}

void OrvekAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    // Output channels with no matching input are cleared. The accepted layouts keep the counts
    // equal, so normally nothing is cleared.
    for (auto channel = getTotalNumInputChannels(); channel < getTotalNumOutputChannels(); ++channel)
        buffer.clear (channel, 0, buffer.getNumSamples());

    processWithOversampling (buffer);
}

void OrvekAudioProcessor::processWithOversampling (juce::AudioBuffer<float>& buffer)
{
    // Denormals flush to zero for the rest of this call.
    juce::ScopedNoDenormals noDenormals;

    // Never prepared (a host that skips activation): leave the audio untouched, but for
    // anything that is not a number a host can use.
    if (preparedBlockSize <= 0)
    {
        silenceNonFinite (juce::dsp::AudioBlock<float> (buffer));
        return;
    }

    // The mode is read once, so every piece of the block uses the same mode even if the parameter
    // moves meanwhile.
    const auto mode = oversamplingModes[(size_t) currentStage()];
    clearStatesForMode (mode);

    juce::dsp::AudioBlock<float> block (buffer);

    // The oversamplers' buffers hold preparedBlockSize samples; a longer block from a
    // misbehaving host goes through in pieces rather than overrunning them.
    for (size_t start = 0; start < block.getNumSamples(); start += (size_t) preparedBlockSize)
    {
        const auto length = juce::jmin ((size_t) preparedBlockSize, block.getNumSamples() - start);
        processChunk (block.getSubBlock (start, length), mode);
    }
}

void OrvekAudioProcessor::processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midiMessages)
{
    // The filters sit still while bypassed; what they hold is long gone when processing resumes.
    statesNeedClearing.store (true);
    juce::AudioProcessor::processBlockBypassed (buffer, midiMessages);
}

void OrvekAudioProcessor::reset()
{
    statesNeedClearing.store (true);
}

void OrvekAudioProcessor::clearStatesForMode (int mode) noexcept
{
    // exchange takes the request and clears it in one atomic step. A request made after this point
    // survives for the next block.
    if (statesNeedClearing.exchange (false))
    {
        // This runs only after the preparedBlockSize check, so all four pointers are set.
        for (auto* oversampler : { oversampler2x.get(), oversampler4x.get(), oversampler8x.get(), oversampler16x.get() })
            oversampler->reset();

        engine.reset();
    }
    else if (mode != previousMode)
    {
        // Only the oversampler being taken up is cleared; mode 0 has none. previousMode starts at
        // -1, so the first block's oversampler is always cleared.
        if (auto* oversampler = getOversampler (mode))
            oversampler->reset();
    }

    previousMode = mode;
}

void OrvekAudioProcessor::processChunk (juce::dsp::AudioBlock<float> block, int mode) noexcept
{
    // The input and output are the same block, so processing happens in place.
    const juce::dsp::ProcessContextReplacing<float> context (block);
    auto* oversampler = getOversampler (mode);
    auto finite = true;

    if (oversampler != nullptr)
    {
        // The engine works in place on the oversampler's own upsampled buffer, and
        // processSamplesDown writes the result back into the host block.
        auto upsampled = oversampler->processSamplesUp (context.getInputBlock());
        engine.process (juce::dsp::ProcessContextReplacing<float> (upsampled));
        oversampler->processSamplesDown (context.getOutputBlock());

        // The engine checks its own output; the down-sampler's could still overflow.
        finite = isFinite (block);
    }
    else
    {
        engine.process (context);
    }

    // At the host rate, only the engine's own check decides whether recovery runs.
    if (! (finite && engine.lastProcessWasFinite()))
        recoverFromNonFiniteSignal (block, oversampler);
}

void OrvekAudioProcessor::recoverFromNonFiniteSignal (juce::dsp::AudioBlock<float> block,
                                                      juce::dsp::Oversampling<float>* oversampler) noexcept
{
    // A NaN or an infinity from upstream, or an overflow, would otherwise stay in the filter
    // states and silence or poison every later block. This block is lost in part; the next
    // one starts from the states that prepareToPlay leaves.
    silenceNonFinite (block);

    // Only the oversampler used for this piece is cleared; the others hold no state from it.
    if (oversampler != nullptr)
        oversampler->reset();

    engine.reset();
}

void OrvekAudioProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    // The tree is saved as XML inside JUCE's binary wrapper. If createXml yields nothing, destData
    // is left as it was.
    const auto state = parameters.copyState();

    if (const auto xml = state.createXml())
        copyXmlToBinary (*xml, destData);
}

void OrvekAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    const auto xml = StateBlock::readXml (data, sizeInBytes);

    // Data that cannot be read, or whose root tag differs from the tree's type ignoring case,
    // leaves the current state unchanged.
    if (xml == nullptr || ! xml->getTagName().equalsIgnoreCase (parameters.state.getType().toString()))
        return;

    // The restored tree replaces the whole state at once after StateBlock has adjusted it against
    // the current parameters.
    auto restored = juce::ValueTree::fromXml (*xml);
    StateBlock::keepUnnamedParameters (restored, parameters);
    parameters.replaceState (restored);
}

// The entry point that JUCE's wrappers call. Each call returns a new instance, and the caller owns
// it.
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new OrvekAudioProcessor();
}
