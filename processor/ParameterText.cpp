#include "processor/ParameterText.h"

#include <cmath>

juce::String formatDecimal (float value, int)
{
    // Same test as truncating value * 100 to an integer and comparing with 0,
    // without the undefined conversion for values that do not fit an int.
    if (std::abs (value * 100.0f) < 1.0f)
        return "0";

    return juce::String ((double) value, 2, false);
}

float parseDecimal (const juce::String& text)
{
    const auto value = text.getFloatValue();
    return std::isnan (value) ? 0.0f : value;
}

juce::String formatListName (const juce::StringArray& names, float value, int)
{
    // Truncation toward zero lands inside the list exactly for -1 < value < size.
    if (! (value > -1.0f && value < (float) names.size()))
        return {};

    return names[(int) value];
}

float parseListName (const juce::StringArray& names, const juce::String& text)
{
    return (float) names.indexOf (text);
}
