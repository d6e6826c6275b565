/*
 * Gives editor tests a table of knob layouts, an editor built the way a host builds it, and colour
 * checks for drawn pixels. controlFor finds a row of the table by parameter ID. OpenEditor uses
 * that ID to reach the editor's slider or the processor's parameter, and throws
 * std::invalid_argument when nothing matches, so a wrong ID fails the test at once. The colour
 * checks return gtest AssertionResults, so a failed check prints the colour it found.
 */
#pragma once

#include "editor/OrvekAudioProcessorEditor.h"
#include "processor/OrvekAudioProcessor.h"
#include "processor/ParameterIds.h"
#include "tests/support/ParameterHelpers.h"

#include <gtest/gtest.h>

#include <memory>

namespace EditorHelpers
{
    // One row per knob, in the editor's member order: its parameter, its suffix and
    // bounds, and the skin's disc that it sits over (editor coordinates).
    struct Control
    {
        // controlFor compares the string this points at, so the rows share the IDs the processor
        // uses.
        const juce::String* parameterId;
        const char* suffix;
        juce::Rectangle<int> bounds;
        juce::Point<int> discCentre;
        int discDiameter;
        juce::Colour discColour;
    };

    inline const juce::Colour largeDisc { (juce::uint8) 171, (juce::uint8) 10, (juce::uint8) 34 };
    inline const juce::Colour smallDisc { (juce::uint8) 20, (juce::uint8) 139, (juce::uint8) 36 };

    inline const Control controls[] {
        { &inputParamId,      " dB", { 79, 82, 174, 174 },  { 166, 180 }, 152, largeDisc },
        { &driveParamId,      " dB", { 548, 82, 174, 174 }, { 634, 180 }, 152, largeDisc },
        { &textureParamId,    " %",  { 121, 292, 80, 80 },  { 161, 342 }, 58,  smallDisc },
        { &colorParamId,      "",    { 241, 292, 80, 80 },  { 280, 342 }, 58,  smallDisc },
        { &oversampleParamId, "",    { 360, 292, 80, 80 },  { 400, 342 }, 58,  smallDisc },
        { &mixParamId,        " %",  { 480, 292, 80, 80 },  { 520, 342 }, 58,  smallDisc },
        { &outputParamId,     " dB", { 599, 292, 80, 80 },  { 639, 342 }, 58,  smallDisc },
    };

    // Scans the rows in table order and returns the first whose ID equals the argument; for
    // example, driveParamId gives the row whose bounds start at x 548.
    inline const Control& controlFor (const juce::String& parameterId)
    {
        for (const auto& control : controls)
            if (parameterId == *control.parameterId)
                return control;

        throw std::invalid_argument (parameterId.toStdString());
    }

    // A processor with an editor made the way a host gets it, through createEditor; the
    // editor goes first, as a host's wrapper deletes it before the processor.
    struct OpenEditor
    {
        // Members are set up in declaration order: the processor, then ownedEditor from it, then
        // the reference cast from that editor. A reference dynamic_cast throws std::bad_cast if
        // createEditor gives another type. Members are destroyed in reverse order, so the editor
        // is deleted first.
        OpenEditor()
            : ownedEditor (processor.createEditor()),
              editor (dynamic_cast<OrvekAudioProcessorEditor&> (*ownedEditor))
        {
        }

        juce::Slider& slider (const Control& control) const         { return slider (*control.parameterId); }

        // Asks the editor for its slider and turns a null result into an exception that carries
        // the ID.
        juce::Slider& slider (const juce::String& parameterId) const
        {
            auto* slider = editor.getSliderFor (parameterId);

            if (slider == nullptr)
                throw std::invalid_argument (parameterId.toStdString());

            return *slider;
        }

        juce::RangedAudioParameter& parameter (const juce::String& parameterId) const
        {
            auto* parameter = ParameterHelpers::findParameter (processor, parameterId);

            if (parameter == nullptr)
                throw std::invalid_argument (parameterId.toStdString());

            return *parameter;
        }

        // Converts the plain value to the parameter's 0 to 1 range first, so the value is snapped
        // to its range as a host would set it.
        void setParameter (const juce::String& parameterId, float plainValue) const
        {
            ParameterHelpers::setParameter (processor, parameterId, plainValue);
        }

        // It is mutable so that the const accessors can pass the non-const processor that the
        // helpers require.
        mutable OrvekAudioProcessor processor;
        std::unique_ptr<juce::AudioProcessorEditor> ownedEditor;
        OrvekAudioProcessorEditor& editor;
    };

    // The value box that a slider shows above its knob.
    inline juce::Label* findValueBox (juce::Slider& slider)
    {
        // Returns the slider's first Label child, or null when the slider has none.
        for (auto* child : slider.getChildren())
            if (auto* label = dynamic_cast<juce::Label*> (child))
                return label;

        return nullptr;
    }

    // Red, green, blue and alpha are each checked on their own; with tolerance 2, a channel of 171
    // matches 173 but not 174.
    inline ::testing::AssertionResult coloursMatch (juce::Colour actual, juce::Colour expected, int tolerance)
    {
        const auto near = [tolerance] (juce::uint8 a, juce::uint8 b) { return std::abs ((int) a - (int) b) <= tolerance; };

        if (near (actual.getRed(), expected.getRed()) && near (actual.getGreen(), expected.getGreen())
            && near (actual.getBlue(), expected.getBlue()) && near (actual.getAlpha(), expected.getAlpha()))
            return ::testing::AssertionSuccess();

        return ::testing::AssertionFailure() << "colour " << actual.toDisplayString (true) << " is not within "
                                             << tolerance << " of " << expected.toDisplayString (true);
    }

    // The skin's very dark blue.
    inline ::testing::AssertionResult isBackground (juce::Colour c)
    {
        // Alpha is not checked. For example, (5, 15, 30) passes, but (5, 15, 50) fails because its
        // blue is above 44.
        if (c.getRed() <= 11 && c.getGreen() >= 12 && c.getGreen() <= 22 && c.getBlue() >= 21 && c.getBlue() <= 44)
            return ::testing::AssertionSuccess();

        return ::testing::AssertionFailure() << "colour " << c.toDisplayString (true) << " is not the dark blue background";
    }
}
