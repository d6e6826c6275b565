#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>

class OrvekAudioProcessor;

// The fixed 800 x 400 window: the skin image with seven rotary sliders over its knob
// faces, each bound to its parameter by ID.
class OrvekAudioProcessorEditor : public juce::AudioProcessorEditor
{
public:
    OrvekAudioProcessorEditor (OrvekAudioProcessor& ownerProcessor, juce::AudioProcessorValueTreeState& state);
    ~OrvekAudioProcessorEditor() override;

    void paint (juce::Graphics& g) override;
    void resized() override;

    // The control bound to a parameter, or null for an ID that has none.
    juce::Slider* getSliderFor (const juce::String& parameterId) noexcept;

private:
    using Attachment = juce::AudioProcessorValueTreeState::SliderAttachment;

    void attachParameterControls();
    std::array<juce::Slider*, 7> getSliders() noexcept;

    juce::Slider inputSlider, driveSlider, textureSlider, colorSlider, oversampleSlider, mixSlider, outputSlider;

    // Declared after the sliders so that they go first.
    std::unique_ptr<Attachment> inputAttachment, driveAttachment, textureAttachment, colorAttachment,
                                oversampleAttachment, mixAttachment, outputAttachment;

    juce::AudioProcessorValueTreeState& valueTreeState;
    // The editor talks to its processor only through the attachments.
    [[maybe_unused]] OrvekAudioProcessor& audioProcessor;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OrvekAudioProcessorEditor)
};
