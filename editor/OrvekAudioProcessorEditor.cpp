/*
 * Builds the plug-in window: seven rotary sliders laid over a stretched skin image, each given a
 * value suffix and tied to its parameter through a SliderAttachment. controlPlacements, getSliders
 * and the attachments array share one order, so index i names the same parameter, slider and
 * bounds in attachParameterControls, getSliderFor and resized. The constructor attaches the
 * controls first, then sets the look-and-feel colours, then calls setSize, which calls resized to
 * place the sliders.
 */
#include "editor/OrvekAudioProcessorEditor.h"
#include "processor/OrvekAudioProcessor.h"
#include "processor/ParameterIds.h"

#include <BinaryData.h>

namespace
{
    struct ControlPlacement
    {
        // Points at the ID string itself, so comparisons in getSliderFor are by the ID's contents.
        // An empty suffix means the slider gets none.
        const juce::String* parameterId;
        const char* suffix;
        juce::Rectangle<int> bounds;
    };

    // Each knob sits over its disc in the skin, with its value box just above it; in the
    // order of the sliders, which is the parameters' order.
    constexpr int numControls = 7;
    // Bounds are in pixels of the fixed 800 x 400 window: input and drive get the two large 174 px
    // knobs, the other five get 80 px knobs.
    const ControlPlacement controlPlacements[numControls] {
        { &inputParamId,      " dB", { 79, 82, 174, 174 } },
        { &driveParamId,      " dB", { 548, 82, 174, 174 } },
        { &textureParamId,    " %",  { 121, 292, 80, 80 } },
        { &colorParamId,      "",    { 241, 292, 80, 80 } },
        { &oversampleParamId, "",    { 360, 292, 80, 80 } },
        { &mixParamId,        " %",  { 480, 292, 80, 80 } },
        { &outputParamId,     " dB", { 599, 292, 80, 80 } },
    };
}

OrvekAudioProcessorEditor::OrvekAudioProcessorEditor (OrvekAudioProcessor& ownerProcessor,
                                                      juce::AudioProcessorValueTreeState& state)
    : juce::AudioProcessorEditor (ownerProcessor),
      valueTreeState (state),
      audioProcessor (ownerProcessor)
{
    attachParameterControls();

    // Set on the shared default look-and-feel: the knob bodies are the skin's discs, so
    // the slider arcs are hidden and only a white thumb shows each knob's position.
    auto& defaultLookAndFeel = getLookAndFeel();
    // 0xffffffff is opaque white; the two arc colours have alpha 0x00, so they draw nothing.
    defaultLookAndFeel.setColour (juce::Slider::thumbColourId, juce::Colour (0xffffffff));
    defaultLookAndFeel.setColour (juce::Slider::rotarySliderOutlineColourId, juce::Colour (0x00ffffff));
    defaultLookAndFeel.setColour (juce::Slider::rotarySliderFillColourId, juce::Colour (0x00ffffff));

    setSize (800, 400);
}

OrvekAudioProcessorEditor::~OrvekAudioProcessorEditor() = default;

void OrvekAudioProcessorEditor::attachParameterControls()
{
    const auto sliders = getSliders();
    // Must follow the order of controlPlacements and getSliders, or a slider would be bound to
    // another control's parameter.
    std::unique_ptr<Attachment>* attachments[numControls] { &inputAttachment, &driveAttachment, &textureAttachment,
                                                            &colorAttachment, &oversampleAttachment, &mixAttachment,
                                                            &outputAttachment };

    for (int i = 0; i < numControls; ++i)
    {
        auto& slider = *sliders[(size_t) i];
        const auto& placement = controlPlacements[i];

        slider.setSliderStyle (juce::Slider::RotaryVerticalDrag);
        // Keeps the slider's current text box size and changes only its position; false leaves the
        // box editable.
        slider.setTextBoxStyle (juce::Slider::TextBoxAbove, false, slider.getTextBoxWidth(), slider.getTextBoxHeight());

        // A first character of 0 means an empty suffix, as for colour and oversample.
        if (*placement.suffix != 0)
            slider.setTextValueSuffix (placement.suffix);

        addAndMakeVisible (slider);
        *attachments[i] = std::make_unique<Attachment> (valueTreeState, *placement.parameterId, slider);
    }
}

// The array size must stay equal to numControls, since callers index it from 0 to numControls - 1.
std::array<juce::Slider*, 7> OrvekAudioProcessorEditor::getSliders() noexcept
{
    return { &inputSlider, &driveSlider, &textureSlider, &colorSlider, &oversampleSlider, &mixSlider, &outputSlider };
}

juce::Slider* OrvekAudioProcessorEditor::getSliderFor (const juce::String& parameterId) noexcept
{
    const auto sliders = getSliders();

    // A linear search over the seven placements; any ID not among them gives null.
    for (int i = 0; i < numControls; ++i)
        if (*controlPlacements[i].parameterId == parameterId)
            return sliders[(size_t) i];

    return nullptr;
}

void OrvekAudioProcessorEditor::paint (juce::Graphics& g)
{
    // ImageCache hands back the decoded image it keeps after the first call, so painting does not
    // decode the PNG each time.
    const auto skin = juce::ImageCache::getFromMemory (BinaryData::Velvane_Skin_png, BinaryData::Velvane_Skin_pngSize);
    // stretchToFit ignores the image's aspect ratio and fills the whole window.
    g.drawImage (skin, getLocalBounds().toFloat(), juce::RectanglePlacement::stretchToFit);
}

void OrvekAudioProcessorEditor::resized()
{
    const auto sliders = getSliders();

    // The bounds are fixed pixels and do not scale if the window's size changes.
    for (int i = 0; i < numControls; ++i)
        sliders[(size_t) i]->setBounds (controlPlacements[i].bounds);
}
