/*
 * Pins down the processor's parameter set as a host sees it: seven float parameters in a fixed
 * order, with their ids, names, ranges, steps and defaults. It also checks the id and name
 * constants they are built from, and how set values snap to each range's interval. The two list
 * parameters, color and oversample, must round to whole choices and show matching texts. The last
 * test checks that two instances share the constants but own separate parameter objects and
 * separate name arrays behind the list texts.
 */
#include "processor/OrvekAudioProcessor.h"
#include "processor/ParameterIds.h"
#include "tests/support/ProcessorInternals.h"
#include "tests/support/ParameterHelpers.h"

#include <gtest/gtest.h>

namespace
{
    // Each row describes one parameter in host order. normalisedDefault is (defaultValue - start)
    // / (end - start), so input's 0 in -24..24 gives 0.5 and mix's 100 in 0..100 gives 1.
    struct ExpectedParameter
    {
        const char* id;
        const char* name;
        float start, end, interval, defaultValue, normalisedDefault;
    };

    const ExpectedParameter expectedParameters[] {
        { "input",      "Input",      -24.0f, 24.0f,  0.01f, 0.0f,   0.5f },
        { "drive",      "Drive",      0.0f,   24.0f,  0.01f, 0.0f,   0.0f },
        { "texture",    "Texture",    0.0f,   100.0f, 0.01f, 50.0f,  0.5f },
        { "color",      "Color",      0.0f,   3.0f,   1.0f,  0.0f,   0.0f },
        { "oversample", "Oversample", 0.0f,   4.0f,   1.0f,  0.0f,   0.0f },
        { "mix",        "Mix",        0.0f,   100.0f, 0.01f, 100.0f, 1.0f },
        { "output",     "Output",     -24.0f, 24.0f,  0.01f, 0.0f,   0.5f },
    };

    // Looks a parameter up by position rather than by id, so the order the host sees is what gets
    // tested.
    juce::AudioParameterFloat& floatParameter (OrvekAudioProcessor& processor, int index)
    {
        auto* parameter = dynamic_cast<juce::AudioParameterFloat*> (processor.getParameters()[index]);
        EXPECT_NE (parameter, nullptr);
        return *parameter;
    }
}

TEST (ParameterLayout, ExposesSevenFloatParametersInHostOrder)
{
    OrvekAudioProcessor processor;
    // Stops the test on a wrong count, since the loop below indexes exactly seven entries.
    ASSERT_EQ (processor.getParameters().size(), 7);

    for (int i = 0; i < 7; ++i)
    {
        const auto& expected = expectedParameters[i];
        SCOPED_TRACE (expected.id);
        auto& parameter = floatParameter (processor, i);
        const auto& range = parameter.getNormalisableRange();

        EXPECT_EQ (parameter.getParameterID(), expected.id);
        // getName takes a maximum length, and 100 leaves every name whole.
        EXPECT_EQ (parameter.getName (100), expected.name);
        EXPECT_EQ (parameter.getLabel(), "");
        EXPECT_EQ (parameter.getCategory(), juce::AudioProcessorParameter::genericParameter);
        EXPECT_TRUE (parameter.isAutomatable());
        // Even color and oversample, with interval 1, report themselves as not discrete. Their
        // whole-step behaviour comes from the range alone, as the later tests show.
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
        // Called through the base class, whose getDefaultValue answers in normalised form, unlike
        // get() above, which gives the plain value.
        EXPECT_FLOAT_EQ (static_cast<juce::AudioProcessorParameter&> (parameter).getDefaultValue(), expected.normalisedDefault);
    }
}

// Each constant must match its text exactly.
TEST (ParameterLayout, ConstantsCarryTheirTexts)
{
    const struct
    {
        const juce::String& constant;
        const char* text;
    } constants[] {
        { inputParamId,      "input" },      { inputParamName,      "Input" },
        { driveParamId,      "drive" },      { driveParamName,      "Drive" },
        { textureParamId,    "texture" },    { textureParamName,    "Texture" },
        { colorParamId,      "color" },      { colorParamName,      "Color" },
        { oversampleParamId, "oversample" }, { oversampleParamName, "Oversample" },
        { mixParamId,        "mix" },        { mixParamName,        "Mix" },
        { outputParamId,     "output" },     { outputParamName,     "Output" },
    };

    for (const auto& c : constants)
    {
        SCOPED_TRACE (c.text);
        // Exact and case-sensitive: saved states and automation find parameters by these texts.
        EXPECT_EQ (c.constant, juce::String (c.text));
    }
}

TEST (ParameterLayout, SnapsValuesToTheRangeInterval)
{
    // A value either arrives normalised, as from a host, or as a plain value that is
    // normalised without snapping, so that only the parameter itself snaps it.
    enum class Given { normalised, plain };

    // Normalised cases are scaled across the range first. Input 0.25 gives -24 + 0.25 × 48 = -12,
    // color 0.5 gives 1.5, which snaps up to 2, and oversample 0.9 gives 3.6, which snaps to 4.
    const struct
    {
        const char* id;
        Given given;
        float value;
        float stored;
    } cases[] {
        { "input",   Given::normalised, 0.25f,    -12.0f },
        { "input",   Given::normalised, 0.0f,     -24.0f },
        { "input",   Given::normalised, 1.0f,      24.0f },
        { "output",  Given::normalised, 0.75f,     12.0f },
        { "drive",   Given::plain,      3.333f,    3.33f },
        { "texture", Given::plain,      12.346f,   12.35f },
        { "texture", Given::plain,      0.004f,    0.0f },
        { "mix",     Given::plain,      99.996f,   100.0f },
        { "color",   Given::normalised, 0.5f,      2.0f },
        { "oversample", Given::normalised, 0.5f,   2.0f },
        { "oversample", Given::normalised, 0.1f,   0.0f },
        { "oversample", Given::normalised, 0.9f,   4.0f },
    };

    OrvekAudioProcessor processor;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.id) + " given " + juce::String (c.value, 4));
        auto* parameter = ParameterHelpers::findParameter (processor, c.id);
        ASSERT_NE (parameter, nullptr);

        // Plain cases go through convertTo0to1 only, so any rounding seen in stored comes from the
        // parameter. On the 0.01 grid, drive 3.333 becomes 3.33, texture 0.004 becomes 0 and mix
        // 99.996 becomes 100.
        const auto normalised = c.given == Given::normalised ? c.value
                                                             : parameter->getNormalisableRange().convertTo0to1 (c.value);
        parameter->setValueNotifyingHost (normalised);

        // The tolerance absorbs float error in snapped values such as 3.33, which have no exact
        // float form.
        EXPECT_NEAR (ParameterHelpers::plainValue (processor, c.id), c.stored, 1.0e-4f);
    }
}

TEST (ParameterLayout, ListParametersOnlyHoldWholeChoices)
{
    // Each normalised value goes to both list parameters. Color spans 0..3 and oversample 0..4, so
    // the same input lands on different steps.
    const struct
    {
        float normalised;
        float color;
        const char* colorText;
        float oversample;
        const char* oversampleText;
    } cases[] {
        { 0.0f,          0.0f, "N", 0.0f, "OFF" },
        { 0.124f,        0.0f, "N", 0.0f, "OFF" },
        { 0.125f,        0.0f, "N", 1.0f, "2x" },
        { 1.0f / 6.0f,   1.0f, "R", 1.0f, "2x" },
        { 0.374f,        1.0f, "R", 1.0f, "2x" },
        { 0.375f,        1.0f, "R", 2.0f, "4x" },
        { 0.5f,          2.0f, "S", 2.0f, "4x" },
        { 0.624f,        2.0f, "S", 2.0f, "4x" },
        { 0.625f,        2.0f, "S", 3.0f, "8x" },
        { 5.0f / 6.0f,   3.0f, "O", 3.0f, "8x" },
        { 0.874f,        3.0f, "O", 3.0f, "8x" },
        { 0.875f,        3.0f, "O", 4.0f, "16x" },
        { 1.0f,          3.0f, "O", 4.0f, "16x" },
    };

    OrvekAudioProcessor processor;
    auto* color = ParameterHelpers::findParameter (processor, colorParamId);
    auto* oversample = ParameterHelpers::findParameter (processor, oversampleParamId);
    ASSERT_NE (color, nullptr);
    ASSERT_NE (oversample, nullptr);

    // Rows sit just below and exactly on halfway points. 0.124 gives oversample 0.496, which stays
    // 0, while 0.125 gives 0.5, which rounds up to 1 ("2x"). On color's scale, 1/6 lands at 0.5
    // and comes out as 1 ("R").
    for (const auto& c : cases)
    {
        SCOPED_TRACE ("normalised " + juce::String (c.normalised, 6));
        color->setValueNotifyingHost (c.normalised);
        oversample->setValueNotifyingHost (c.normalised);

        EXPECT_EQ (ParameterHelpers::plainValue (processor, colorParamId), c.color);
        EXPECT_EQ (ParameterHelpers::plainValue (processor, oversampleParamId), c.oversample);
        // The texts follow the stored whole choice, so each step shows exactly one name.
        EXPECT_EQ (color->getCurrentValueAsText(), c.colorText);
        EXPECT_EQ (oversample->getCurrentValueAsText(), c.oversampleText);
    }
}

TEST (ParameterLayout, InstancesShareConstantsButOwnTheirParameters)
{
    OrvekAudioProcessor first, second;
    const auto& firstParameters = first.getParameters();
    const auto& secondParameters = second.getParameters();
    ASSERT_EQ (firstParameters.size(), 7);
    ASSERT_EQ (secondParameters.size(), 7);

    const juce::String* ids[] { &inputParamId, &driveParamId, &textureParamId, &colorParamId,
                                &oversampleParamId, &mixParamId, &outputParamId };

    for (int i = 0; i < 7; ++i)
    {
        SCOPED_TRACE (*ids[i]);
        // Each instance builds its own parameter objects. findParameter by id returns the same
        // object that getParameters holds at that position.
        EXPECT_NE (firstParameters[i], secondParameters[i]);
        EXPECT_EQ (ParameterHelpers::findParameter (first, *ids[i]), firstParameters[i]);
        EXPECT_EQ (ParameterHelpers::findParameter (second, *ids[i]), secondParameters[i]);
    }

    // Normalised 0.5 on drive's 0..24 range gives 12 in the first instance only. The second keeps
    // its default of 0, so no value leaks between instances.
    ParameterHelpers::findParameter (first, driveParamId)->setValueNotifyingHost (0.5f);
    EXPECT_FLOAT_EQ (ParameterHelpers::plainValue (first, driveParamId), 12.0f);
    EXPECT_FLOAT_EQ (ParameterHelpers::plainValue (second, driveParamId), 0.0f);

    // A copied juce::String shares its text buffer with the original, so the buffer's
    // address tells which engine's name array a list text was taken from.
    const auto textAddress = [] (const juce::String& s) { return (const void*) s.getCharPointer().getAddress(); };

    const struct
    {
        const juce::String& id;
        // A pointer to a SaturationEngine data member, so one loop can read either name array from
        // each instance's engine.
        const juce::StringArray SaturationEngine::* names;
    } lists[] {
        { colorParamId,      &SaturationEngine::colorNames },
        { oversampleParamId, &SaturationEngine::oversampleNames },
    };

    for (const auto& list : lists)
    {
        SCOPED_TRACE (list.id);
        // Applies the member pointer to each instance's engine to reach that instance's own array.
        const auto& firstNames = ProcessorInternals::engine (first).*list.names;
        const auto& secondNames = ProcessorInternals::engine (second).*list.names;
        auto* firstParameter = ParameterHelpers::findParameter (first, list.id);
        auto* secondParameter = ParameterHelpers::findParameter (second, list.id);

        for (int index = 0; index < firstNames.size(); ++index)
        {
            // Turns each list index into the normalised value getText expects; for example,
            // oversample index 2 in 0..4 gives 0.5.
            const auto normalised = firstParameter->convertTo0to1 ((float) index);
            const auto firstText = firstParameter->getText (normalised, 0);
            const auto secondText = secondParameter->getText (normalised, 0);

            EXPECT_EQ (firstText, secondText);
            // The text each parameter gives is taken from its own instance's engine name array.
            EXPECT_EQ (textAddress (firstText), textAddress (firstNames[index]));
            EXPECT_EQ (textAddress (secondText), textAddress (secondNames[index]));
            // The texts are equal but their buffers differ, so the two instances hold separate
            // name arrays rather than one shared list.
            EXPECT_NE (textAddress (firstText), textAddress (secondText));
        }
    }
}
