/*
 * Checks the text helpers that the processor's parameters use for display and typed entry, and
 * then checks the parameters themselves. Decimals print with two places, and any magnitude below
 * 0.01 prints as 0. Parsing reads only a leading number, turns not-a-number into 0 and passes
 * infinities through. List values are truncated to an index and read back only on an exact,
 * case-sensitive name match, otherwise as -1; the last two tests show the parameters snapping
 * values before formatting and clamping what parsing returns.
 */
#include "processor/OrvekAudioProcessor.h"
#include "processor/ParameterIds.h"
#include "processor/ParameterText.h"
#include "processor/SaturationEngine.h"
#include "tests/support/ParameterHelpers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{
    // The lengths a caller may ask for: the editor passes 0, the VST3 wrapper 128.
    // None of them may shorten a text.
    constexpr int maximumLengths[] { 0, 2, 128 };

    constexpr auto infinity = std::numeric_limits<float>::infinity();

    // Quotes the text, so an empty or space-padded input is visible in the trace.
    juce::String describe (const juce::String& text)
    {
        return "text \"" + text + "\"";
    }
}

// Any magnitude below 0.01 prints as 0, including 0.005, which two-place rounding alone would make
// 0.01. From 0.01 up the text has two decimals, so 12.345 becomes 12.35 and 23.999 becomes 24.00.
TEST (ParameterText, FormatDecimalShowsTwoDecimalsAndZeroNearZero)
{
    const struct
    {
        float value;
        const char* text;
    } cases[] {
        { 0.0f,      "0" },
        { -0.0f,     "0" },
        { 0.004f,    "0" },
        { -0.004f,   "0" },
        { 0.005f,    "0" },
        { -0.005f,   "0" },
        { 0.0099f,   "0" },
        { -0.0099f,  "0" },
        { 0.01f,     "0.01" },
        { -0.01f,    "-0.01" },
        { 0.015f,    "0.01" },   // the nearest float lies just below 0.015
        { 0.5f,      "0.50" },
        { 12.345f,   "12.35" },
        { -12.345f,  "-12.35" },
        { 23.999f,   "24.00" },
        { 24.0f,     "24.00" },
        { -24.0f,    "-24.00" },
        { 100.0f,    "100.00" },
    };

    for (const auto& c : cases)
    {
        for (const auto maximumLength : maximumLengths)
        {
            SCOPED_TRACE ("value " + juce::String (c.value, 6) + ", maximum length " + juce::String (maximumLength));
            EXPECT_EQ (formatDecimal (c.value, maximumLength), c.text);
        }
    }
}

// Reading stops at the first character that cannot continue a number, so "1,5" gives 1. Leading
// spaces are skipped, text with no leading number gives 0, and 1e39 overflows float to infinity.
TEST (ParameterText, ParseDecimalReadsTheLeadingNumber)
{
    const struct
    {
        const char* text;
        float value;
    } cases[] {
        { "0",       0.0f },
        { "12.5",    12.5f },
        { "12.5 dB", 12.5f },
        { "50 %",    50.0f },
        { "-3.25",   -3.25f },
        { "+6",      6.0f },
        { ".5",      0.5f },
        { "1,5",     1.0f },
        { "2e1",     20.0f },
        { "abc",     0.0f },
        { "dB 12",   0.0f },
        { "",        0.0f },
        { "  7",     7.0f },
        // Not-a-number is read as 0, so that no parameter can ever hold it.
        { "nan",     0.0f },
        { "NaN",     0.0f },
        { "-nan",    0.0f },
        { "nan dB",  0.0f },
        // Infinity is passed on; the parameter clamps it to the end of its range.
        { "inf",     infinity },
        { "INF",     infinity },
        { "-inf",    -infinity },
        { "1e39",    infinity },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (describe (c.text));
        EXPECT_EQ (parseDecimal (c.text), c.value);
    }
}

// The value is truncated toward zero before lookup, so 2.9 gives index 2 and -0.5 gives index 0.
// An index outside the list, such as 4 for the four colours or -1, gives empty text.
TEST (ParameterText, FormatListNameTruncatesToAnIndex)
{
    const SaturationEngine engine;

    const struct
    {
        const juce::StringArray& names;
        float value;
        const char* text;
    } cases[] {
        { engine.colorNames,      0.0f,  "N" },
        { engine.colorNames,      1.0f,  "R" },
        { engine.colorNames,      2.0f,  "S" },
        { engine.colorNames,      3.0f,  "O" },
        { engine.colorNames,      2.9f,  "S" },
        { engine.colorNames,      -0.5f, "N" },
        { engine.colorNames,      4.0f,  "" },
        { engine.colorNames,      -1.0f, "" },
        { engine.oversampleNames, 0.0f,  "OFF" },
        { engine.oversampleNames, 1.0f,  "2x" },
        { engine.oversampleNames, 2.0f,  "4x" },
        { engine.oversampleNames, 3.0f,  "8x" },
        { engine.oversampleNames, 4.0f,  "16x" },
        { engine.oversampleNames, 4.99f, "16x" },
        { engine.oversampleNames, 5.0f,  "" },
        { engine.oversampleNames, 1.0e9f, "" },
        { engine.oversampleNames, -infinity, "" },
    };

    for (const auto& c : cases)
    {
        for (const auto maximumLength : maximumLengths)
        {
            SCOPED_TRACE ("value " + juce::String (c.value, 2) + " over " + c.names.joinIntoString (",")
                          + ", maximum length " + juce::String (maximumLength));
            EXPECT_EQ (formatListName (c.names, c.value, maximumLength), c.text);
        }
    }
}

// Lookup is exact and case-sensitive, with no trimming, and digits are never read as indices; any
// miss returns -1.
TEST (ParameterText, ParseListNameFindsOnlyExactNames)
{
    const SaturationEngine engine;

    const struct
    {
        const juce::StringArray& names;
        const char* text;
        float value;
    } cases[] {
        { engine.colorNames,      "N",   0.0f },
        { engine.colorNames,      "R",   1.0f },
        { engine.colorNames,      "S",   2.0f },
        { engine.colorNames,      "O",   3.0f },
        { engine.colorNames,      "r",   -1.0f },
        { engine.colorNames,      "R ",  -1.0f },
        { engine.colorNames,      " R",  -1.0f },
        { engine.colorNames,      "1",   -1.0f },
        { engine.colorNames,      "OFF", -1.0f },
        { engine.colorNames,      "",    -1.0f },
        { engine.oversampleNames, "OFF", 0.0f },
        { engine.oversampleNames, "2x",  1.0f },
        { engine.oversampleNames, "4x",  2.0f },
        { engine.oversampleNames, "8x",  3.0f },
        { engine.oversampleNames, "16x", 4.0f },
        { engine.oversampleNames, "off", -1.0f },
        { engine.oversampleNames, "16X", -1.0f },
        { engine.oversampleNames, "N",   -1.0f },
        { engine.oversampleNames, "2",   -1.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (describe (c.text) + " over " + c.names.joinIntoString (","));
        EXPECT_EQ (parseListName (c.names, c.text), c.value);
    }
}

TEST (ParameterText, ListNamesSurviveARoundTrip)
{
    const SaturationEngine engine;

    // Every index of both lists must format and then parse back to itself.
    for (const auto* names : { &engine.colorNames, &engine.oversampleNames })
    {
        for (int index = 0; index < names->size(); ++index)
        {
            SCOPED_TRACE ((*names)[index]);
            EXPECT_EQ (parseListName (*names, formatListName (*names, (float) index, 0)), (float) index);
        }
    }
}

TEST (ParameterText, DecimalsSurviveARoundTripToTheNearestHundredth)
{
    // Below 0.01 in magnitude the expected result is 0; otherwise it is the value rounded to
    // hundredths in double, so 12.346 expects 12.35.
    const auto expectRoundTrip = [] (float value)
    {
        SCOPED_TRACE ("value " + juce::String (value, 6));
        const auto expected = std::abs (value) < 0.01f ? 0.0f
                                                       : (float) (std::round ((double) value * 100.0) / 100.0);
        EXPECT_FLOAT_EQ (parseDecimal (formatDecimal (value, 0)), expected);
    };

    // Every value on the grid of the widest decimal ranges, as the parameters snap them...
    const juce::Range<float> ranges[] { { -24.0f, 24.0f }, { 0.0f, 100.0f } };

    // Steps of 0.01 from the range start stop once they pass the end; float error in start + 0.01
    // * step can leave the exact end point out.
    for (const auto& range : ranges)
        for (int step = 0; range.getStart() + 0.01f * (float) step <= range.getEnd(); ++step)
            expectRoundTrip (range.getStart() + 0.01f * (float) step);

    // ...and values off the grid.
    for (const auto value : { 12.346f, -12.344f, 0.004f, -0.0099f, 0.0101f, 23.996f, 99.999f })
        expectRoundTrip (value);
}

// getText maps to the plain value and snaps it before formatting. Input 0.25 of -24 to 24 gives
// -12. Color 0.3 of 0 to 3 gives 0.9, which snaps to 1. Oversample 0.9 of 0 to 4 gives 3.6, which
// snaps to 4.
TEST (ParameterText, ParametersFormatTheirSnappedValue)
{
    const struct
    {
        const char* id;
        float normalised;
        const char* text;
    } cases[] {
        { "input",      0.25f,            "-12.00" },
        { "input",      0.5f,             "0" },
        { "input",      0.0f,             "-24.00" },
        { "output",     1.0f,             "24.00" },
        { "drive",      3.333f / 24.0f,   "3.33" },
        { "texture",    0.00006f,         "0.01" },   // 0.006 snaps up to 0.01 before it is formatted
        { "mix",        0.00004f,         "0" },      // 0.004 snaps down to 0
        { "mix",        1.0f,             "100.00" },
        { "color",      0.3f,             "R" },      // 0.9 snaps to 1 rather than truncating to 0
        { "color",      1.0f,             "O" },
        { "oversample", 0.1f,             "OFF" },
        { "oversample", 0.9f,             "16x" },
    };

    OrvekAudioProcessor processor;

    for (const auto& c : cases)
    {
        for (const auto maximumLength : maximumLengths)
        {
            SCOPED_TRACE (juce::String (c.id) + " at " + juce::String (c.normalised, 6)
                          + ", maximum length " + juce::String (maximumLength));
            auto* parameter = ParameterHelpers::findParameter (processor, c.id);
            ASSERT_NE (parameter, nullptr);
            EXPECT_EQ (parameter->getText (c.normalised, maximumLength), c.text);
        }
    }
}

// getValueForText parses, clamps and normalises. 100 clamps to the top of input's range. nan reads
// as 0, which is input's midpoint 0.5. An unknown list name reads as -1, which clamps to index 0.
TEST (ParameterText, ParametersClampWhatTheirTextsRead)
{
    const struct
    {
        const char* id;
        const char* text;
        float normalised;
    } cases[] {
        { "input",      "-12",      0.25f },
        { "input",      "12 dB",    0.75f },
        { "input",      "100",      1.0f },
        { "input",      "-100",     0.0f },
        { "input",      "inf",      1.0f },
        { "input",      "-inf",     0.0f },
        { "input",      "nan",      0.5f },
        { "input",      "abc",      0.5f },
        { "drive",      "NaN",      0.0f },
        { "drive",      "inf",      1.0f },
        { "texture",    "12.346",   0.1235f },
        { "mix",        "50 %",     0.5f },
        { "mix",        "-5",       0.0f },
        { "output",     "-nan",     0.5f },
        { "color",      "S",        2.0f / 3.0f },
        { "color",      "s",        0.0f },
        { "color",      "2",        0.0f },
        { "oversample", "16x",      1.0f },
        { "oversample", "8x",       0.75f },
        { "oversample", "OFF",      0.0f },
        { "oversample", "16X",      0.0f },
    };

    OrvekAudioProcessor processor;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.id) + ", " + describe (c.text));
        auto* parameter = ParameterHelpers::findParameter (processor, c.id);
        ASSERT_NE (parameter, nullptr);
        const auto normalised = parameter->getValueForText (c.text);
        // No text, however malformed, may produce a NaN normalised value.
        EXPECT_FALSE (std::isnan (normalised));
        // For texture, 12.346 snaps to 12.35, which is 0.1235 of its 0 to 100 range.
        EXPECT_NEAR (normalised, c.normalised, 1.0e-6f);
    }
}
