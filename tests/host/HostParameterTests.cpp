// The parameter list a host sees through the VST3 wrapper: the seven parameters in order,
// their VST3 IDs, defaults and flags, the wrapper's own bypass last, and the value texts
// that the host gets from the edit controller in both directions.
#include "processor/ParameterIds.h"
#include "tests/support/HostedPlugin.h"

namespace
{
    // The wrapper derives each VST3 parameter ID from the ID text (not from the index), with
    // the top bit cleared, so saved automation follows the ID texts.
    juce::String expectedVst3Id (const juce::String& parameterId)
    {
        // The signed hash is reinterpreted as unsigned before masking, so a negative hash keeps
        // its low 31 bits: -5 is 0xfffffffb as unsigned and becomes 0x7ffffffb. The expected text
        // is therefore always a non-negative decimal.
        return juce::String ((juce::uint32) parameterId.hashCode() & 0x7fffffffu);
    }
}

TEST (HostParameters, SevenParametersInOrderThenTheWrappersBypass)
{
    auto instance = HostedPlugin::createInstance();
    ASSERT_NE (instance, nullptr);

    const auto& parameters = instance->getParameters();
    // The seven plug-in parameters plus the bypass that the wrapper adds make eight.
    ASSERT_EQ (parameters.size(), 8);

    // Normalised defaults in index order. For example, input 0.5 is 0 dB on its -24 to 24 dB
    // range, texture 0.5 is 50, and mix 1.0 is 100.
    const float defaults[] { 0.5f, 0.0f, 0.5f, 0.0f, 0.0f, 1.0f, 0.5f };

    for (int i = 0; i < 7; ++i)
    {
        SCOPED_TRACE (HostedPlugin::parameterNames[i]);
        auto* parameter = parameters[i];

        EXPECT_EQ (parameter->getParameterIndex(), i);
        EXPECT_EQ (parameter->getName (128), HostedPlugin::parameterNames[i]);
        EXPECT_EQ (parameter->getLabel(), juce::String());
        EXPECT_TRUE (parameter->isAutomatable());
        // All seven, color and oversample included, report as continuous to the host; their texts
        // still step between named values, as the value-to-text cases show.
        EXPECT_FALSE (parameter->isDiscrete());
        EXPECT_FLOAT_EQ (parameter->getDefaultValue(), defaults[i]);
        EXPECT_FLOAT_EQ (parameter->getValue(), defaults[i]);

        // Only a hosted parameter exposes its VST3 ID, so the cast must succeed before the ID can
        // be compared.
        auto* hosted = dynamic_cast<juce::HostedAudioProcessorParameter*> (parameter);
        ASSERT_NE (hosted, nullptr);
        EXPECT_EQ (hosted->getParameterID(), expectedVst3Id (*parameterIds[(size_t) i]));
    }

    auto* bypass = instance->getBypassParameter();
    ASSERT_NE (bypass, nullptr) << "the wrapper must offer its bypass to the host";
    EXPECT_EQ (bypass, parameters[7]);
    EXPECT_EQ (bypass->getName (128), "Bypass");
    EXPECT_TRUE (bypass->isDiscrete());
    EXPECT_EQ (bypass->getNumSteps(), 2);
    EXPECT_EQ (bypass->getDefaultValue(), 0.0f);
    EXPECT_EQ (bypass->getValue(), 0.0f);

    // The wrapper's own bypass keeps the fixed VST3 ID 'byps'.
    auto* hostedBypass = dynamic_cast<juce::HostedAudioProcessorParameter*> (bypass);
    ASSERT_NE (hostedBypass, nullptr);
    // The four-character code is compared as the decimal text of its 32-bit value, the same form
    // getParameterID gives for every ID.
    EXPECT_EQ (hostedBypass->getParameterID(), juce::String (0x62797073u));
}

TEST (HostParameters, ValueToTextThroughTheEditController)
{
    auto instance = HostedPlugin::createInstance();
    ASSERT_NE (instance, nullptr);

    using namespace HostedPlugin;

    struct Case { int index; float normalised; const char* text; };

    // Input and output map 0 to 1 linearly onto -24 to 24 dB, so 0.75 gives -24 + 0.75 × 48 =
    // 12.00. Drive spans 0 to 24 dB, so 0.5 gives 12.00. An exact zero prints as "0" without
    // decimals. Color names sit at thirds and oversampling stages at quarters.
    const Case cases[] {
        { input,      0.5f,      "0" },
        { input,      0.75f,     "12.00" },
        { input,      0.0f,      "-24.00" },
        { input,      1.0f,      "24.00" },
        { input,      0.25f,     "-12.00" },
        { drive,      0.0f,      "0" },
        { drive,      0.5f,      "12.00" },
        { texture,    0.12346f,  "12.35" },
        { texture,    0.5f,      "50.00" },
        { color,      0.0f,      "N" },
        { color,      1.0f / 3,  "R" },
        { color,      2.0f / 3,  "S" },
        { color,      1.0f,      "O" },
        { oversample, 0.0f,      "OFF" },
        { oversample, 0.25f,     "2x" },
        { oversample, 0.5f,      "4x" },
        { oversample, 0.75f,     "8x" },
        { oversample, 1.0f,      "16x" },
        { mix,        1.0f,      "100.00" },
        { mix,        0.0f,      "0" },
        { output,     0.5f,      "0" },
        { output,     0.0f,      "-24.00" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (parameterNames[c.index] + " at " + juce::String (c.normalised));
        EXPECT_EQ (getParameter (*instance, c.index).getText (c.normalised, 128), c.text);
    }
}

TEST (HostParameters, TextToValueThroughTheEditController)
{
    auto instance = HostedPlugin::createInstance();
    ASSERT_NE (instance, nullptr);

    using namespace HostedPlugin;

    struct Case { int index; const char* text; float normalised; };

    // Numbers are read up to any trailing unit such as "dB" or "%", out-of-range numbers are
    // limited, and "abc" reads as the minimum. For example, "12.5 dB" gives (12.5 + 24) / 48,
    // about 0.7604. A choice text must match a name exactly, case and spaces included; otherwise
    // the first entry is taken.
    const Case cases[] {
        { input,      "12.5 dB", (12.5f + 24.0f) / 48.0f },
        { input,      "-24",     0.0f },
        { input,      "30",      1.0f },   // limited to the range
        { drive,      "abc",     0.0f },
        { drive,      "6",       0.25f },
        { texture,    "50 %",    0.5f },
        { color,      "N",       0.0f },
        { color,      "R",       1.0f / 3 },
        { color,      "S",       2.0f / 3 },
        { color,      "O",       1.0f },
        { color,      "R ",      0.0f },   // not a name: the first entry
        { color,      "r",       0.0f },
        { color,      "2",       0.0f },
        { oversample, "OFF",     0.0f },
        { oversample, "2x",      0.25f },
        { oversample, "4x",      0.5f },
        { oversample, "8x",      0.75f },
        { oversample, "16x",     1.0f },
        { oversample, "16X",     0.0f },
        { mix,        "25",      0.25f },
        { output,     "-6 dB",   18.0f / 48.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (parameterNames[c.index] + " from '" + c.text + "'");
        // The tolerance absorbs float rounding in the range conversion, such as 36.5 / 48.
        EXPECT_NEAR (getParameter (*instance, c.index).getValueForText (c.text), c.normalised, 1.0e-6f);
    }
}

TEST (HostParameters, CurrentValueTextFollowsValuesSetByTheHost)
{
    auto instance = HostedPlugin::createInstance();
    ASSERT_NE (instance, nullptr);

    using namespace HostedPlugin;

    // Defaults first, as a host's generic editor shows them when the plug-in opens.
    const char* defaults[] { "0", "0", "50.00", "N", "OFF", "100.00", "0" };

    for (int i = 0; i < 7; ++i)
        EXPECT_EQ (getParameter (*instance, i).getCurrentValueAsText(), defaults[i]) << parameterNames[i];

    struct Case { int index; float normalised; const char* text; };

    // Values between choice points still land on a name: color 0.5 shows S and oversample 0.9
    // shows 16x. Drive 0.25 gives 0.25 × 24 = 6.00.
    const Case cases[] {
        { input,      0.75f, "12.00" },
        { drive,      0.25f, "6.00" },
        { texture,    0.7f,  "70.00" },
        { color,      0.5f,  "S" },
        { oversample, 0.9f,  "16x" },
        { mix,        0.4f,  "40.00" },
        { output,     0.25f, "-12.00" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (parameterNames[c.index]);
        // The value is set from the host side, so the text read next shows the value the plug-in
        // actually took.
        setNormalised (*instance, c.index, c.normalised);
        EXPECT_EQ (getParameter (*instance, c.index).getCurrentValueAsText(), c.text);
    }
}
