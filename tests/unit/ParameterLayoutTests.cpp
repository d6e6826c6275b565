/*
 * Checks that the processor exposes exactly seven float parameters in host order, each with the
 * ID, name, range, flags and default of the table row at the same index. The test walks the
 * processor's parameter list by index and casts each entry to AudioParameterFloat through
 * floatParameter. It then compares that entry with expectedParameters at the same index, so the
 * table's row order is the host order the test demands.
 */
#include "processor/OrvekAudioProcessor.h"
#include "processor/ParameterIds.h"

#include <gtest/gtest.h>

namespace
{
    struct ExpectedParameter
    {
        const char* id;
        const char* name;
        // normalisedDefault is defaultValue mapped into 0..1 over start..end; for input, (0 -
        // (-24)) / 48 = 0.5, and for mix, 100 on 0..100 gives 1.
        float start, end, interval, defaultValue, normalisedDefault;
    };

    // Color and oversample step by 1 over 0..3 and 0..4, yet the loop below still expects them to
    // report as not discrete.
    const ExpectedParameter expectedParameters[] {
        { "input",      "Input",      -24.0f, 24.0f,  0.01f, 0.0f,   0.5f },
        { "drive",      "Drive",      0.0f,   24.0f,  0.01f, 0.0f,   0.0f },
        { "texture",    "Texture",    0.0f,   100.0f, 0.01f, 50.0f,  0.5f },
        { "color",      "Color",      0.0f,   3.0f,   1.0f,  0.0f,   0.0f },
        { "oversample", "Oversample", 0.0f,   4.0f,   1.0f,  0.0f,   0.0f },
        { "mix",        "Mix",        0.0f,   100.0f, 0.01f, 100.0f, 1.0f },
        { "output",     "Output",     -24.0f, 24.0f,  0.01f, 0.0f,   0.5f },
    };

    juce::AudioParameterFloat& floatParameter (OrvekAudioProcessor& processor, int index)
    {
        // A parameter of any other type makes the cast yield null and the expectation fail.
        auto* parameter = dynamic_cast<juce::AudioParameterFloat*> (processor.getParameters()[index]);
        EXPECT_NE (parameter, nullptr);
        return *parameter;
    }
}

TEST (ParameterLayout, ExposesSevenFloatParametersInHostOrder)
{
    OrvekAudioProcessor processor;
    // ASSERT ends the test here, so the fixed seven indices below stay in range of both the
    // parameter list and the table.
    ASSERT_EQ (processor.getParameters().size(), 7);

    for (int i = 0; i < 7; ++i)
    {
        const auto& expected = expectedParameters[i];
        SCOPED_TRACE (expected.id);
        auto& parameter = floatParameter (processor, i);
        const auto& range = parameter.getNormalisableRange();

        EXPECT_EQ (parameter.getParameterID(), expected.id);
        // A limit of 100 characters lets the full name be compared rather than a shortened one.
        EXPECT_EQ (parameter.getName (100), expected.name);
        EXPECT_EQ (parameter.getLabel(), "");
        EXPECT_EQ (parameter.getCategory(), juce::AudioProcessorParameter::genericParameter);
        EXPECT_TRUE (parameter.isAutomatable());
        EXPECT_FALSE (parameter.isDiscrete());
        EXPECT_FALSE (parameter.isMetaParameter());
        EXPECT_FALSE (parameter.isOrientationInverted());
        EXPECT_EQ (parameter.getVersionHint(), 1);
        EXPECT_FLOAT_EQ (range.start, expected.start);
        EXPECT_FLOAT_EQ (range.end, expected.end);
        EXPECT_FLOAT_EQ (range.interval, expected.interval);
        EXPECT_FLOAT_EQ (range.skew, 1.0f);
        EXPECT_FALSE (range.symmetricSkew);
        EXPECT_FLOAT_EQ (parameter.get(), expected.defaultValue);
        // Called through the base class, which gives the default in normalised 0..1 form rather
        // than in the parameter's own units.
        EXPECT_FLOAT_EQ (static_cast<juce::AudioProcessorParameter&> (parameter).getDefaultValue(), expected.normalisedDefault);
    }
}
